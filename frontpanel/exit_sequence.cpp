// The exit sequence: stop the work, switch the board's supplies and indicators off, reset the
// NIM and close both USB channels, once.

#include <QCoreApplication>

#include "demod_settings.h"
#include "tfrmmain.h"

namespace frontpanel {

void TfrmMain::btnExitClick() {
    exitSequence();
    // The destroy handler must not run the sequence a second time.
    m_destroyDetached = true;
    m_exitCode = 0;
    close();
    QCoreApplication::exit(0);
}

void TfrmMain::FormDestroy() {
    exitSequence();
    QCoreApplication::exit(m_exitCode);
}

void TfrmMain::exitSequence() {
    ++m_exitSequenceRuns;
    // 1, 2: stop feeding and the timers.
    playerFeed.FeedGraph = false;
    m_clock.sleepMs(200);
    TmrAnalyseDVB->stop();
    tmrUpdate->stop();
    TmrConstell->stop();
    // A station message applied after this would switch the LNB supply on again.
    TimerSendMessage->stop();
    TsThreadRunning = false;

    // 3: the TS reader stops between two blocks or within one read time-out.
    stopTsReader();

    // 4: the graph, once the reader no longer feeds it, and libVLC.
    FreePlaybackGraph();
    VLC_btnStopClick();

    // 6: the photo timer and the output buttons off.
    TimerPhoto->stop();
    ClickPhoto->setEnabled(false);
    UDPOnOff->setPressed(false);
    RecordOnOffBtn->setPressed(false);
    SaveOnOffBtn->setPressed(false);
    udpOutput.UdpOutputOn = false;

    // 7: supplies and indicators off, when a board was there.
    if (startup.UsbDeviceCount > 0) {
        boardlink::SetBoardLeds(i2c, false, false);
        i2c.WriteGpioHigh(1, false, true);
        if (state.IsNox2Board || state.IsGBoard) {
            state.LnbVoltageA = 0;
            i2c.WriteGpioLowUpper(0);
            state.LnbVoltageB = 0;
        }
    }

    // 8: the web report thread ends within one poll step; a picture post in flight is dropped.
    stopWebThread();
    if (m_photoPost) {
        m_photoPost->disconnect(this);
        m_photoPost->abort();
    }

    // 9: the USB channels, once.
    if (startup.ChannelAAccepted && startup.UsbDeviceCount > 0 && !startup.UsbClosed) {
        if (!debugPanelVisible()) {
            i2c.ResetNim();
        }
        usb.PurgeRxA();
        usb.PurgeRxB();
        usb.PurgeTxA();
        usb.PurgeTxB();
        i2c.CloseChannelA();
        i2c.CloseChannelB();
        startup.UsbClosed = true;
    }

    // 11: the CSV log.
    if (CsvLogOpen()) {
        CsvLogFile.close();
    }

    // 12: libVLC's slots go; its player was released in step 4.
    VlcLibrary.unload();
}

}  // namespace frontpanel
