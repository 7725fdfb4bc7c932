// The exit sequence: stop the work, switch the board's supplies and indicators off, reset the
// NIM and close both USB channels, once, whatever fails on the way.

#include <QCoreApplication>
#include <QUdpSocket>

#include "frontpanel/exit_signals.h"
#include "frontpanel/tfrmmain.h"
#include "receiver/startup/exit_steps.h"

namespace frontpanel {

namespace {

// Each worker stops within one of its own read or poll steps; this bound only catches one
// stuck in a driver call, so that the exit goes on without it.
constexpr int kThreadStopBoundMs = 1000;

}  // namespace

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
    // Quit, the window's close, a signal and the destructor may all ask: the first one runs it.
    if (m_exitSequenceRuns > 0) {
        return;
    }
    ++m_exitSequenceRuns;
    // In the program, a hung step cannot keep the process alive past the deadline.
    startExitDeadline();

    // 1, 2: stop feeding and the timers; nothing started from here on touches the board.
    m_reader->playerFeed().FeedGraph = false;
    m_clock.sleepMs(200);
    m_programs->stopAnalysis();
    tmrUpdate->stop();
    m_constellation->stopConstellationSampler();
    // The TS watchdog would reset the NIM, the packet-rate timer reads the demodulator, and a
    // station message applied after this would switch the LNB supply on again.
    m_tick->stopTsWatchdog();
    m_tsStatistics->stopPacketRate();
    m_station->stopSendingMessages();
    // The reader's requests (the analysis timer among them) are no longer taken up.
    m_reader->stopMailTimer();
    m_reader->setReaderRunning(false);
    // A tick the core is reading, and the chip writes queued to it, end before the exit's own.
    core->drain();

    // 3: the TS reader ends between two blocks or within one read time-out; as it ends it
    // writes out and closes the recording and drops its UDP socket. A failed wait does not end
    // the sequence: the board must be switched off all the same.
    const bool recording = m_reader->recording().RecordFileOpen.load();
    bool readerStopped = true;
    if (m_reader->tsReader()) {
        readerStopped = m_reader->stopTsReaderWithin(kThreadStopBoundMs);
        if (!readerStopped) {
            Log(QStringLiteral("The TS reader did not end"));
        }
    }

    // 4: the graph, once the reader no longer feeds it, and libVLC. The station listener goes
    // too: a message taken in now would tune and switch the LNB supply on again.
    m_playback->FreePlaybackGraph();
    m_renderer->VLC_btnStopClick();
    m_station->closeListener();

    // 5: the recording, written whole by the reader as it ended.
    if (recording) {
        m_streamOutputs->showRecordingEnded();
    }

    // 6: the photo timer and the output buttons off.
    m_reports->stopPhotoTimer();
    ClickPhoto->setEnabled(false);
    m_streamOutputs->switchOffForExit();
    m_reports->showSaveOff();

    // 7: supplies and indicators off, when a board was there; on the core's thread, which the
    // sequence waits for before it ends.
    receiver::ExitBoardInputs board;
    board.UsbDeviceCount = startup.UsbDeviceCount;
    board.ChannelAAccepted = startup.ChannelAAccepted;
    board.UsbClosed = startup.UsbClosed;
    board.TwoOutputs = m_link.receiverState().IsNox2Board || m_link.receiverState().IsGBoard;
    board.DebugPanelVisible = debugPanelVisible();
    board.ReaderStopped = readerStopped;
    const receiver::ExitBoardPlan plan = receiver::PlanExitBoardSteps(board);
    receiver::ReceiverCore* const c = core.get();
    if (plan.SwitchOff) {
        core->post([c, p = *plan.SwitchOff] { receiver::switchBoardOff(c->i2c, p); });
        if (plan.LnbVoltagesOff) {
            m_link.changeReceiverState([](ReceiverState& s) { s.LnbVoltageA = s.LnbVoltageB = 0; });
        }
    }

    // 8: the web report thread ends within one poll step; a picture post in flight is dropped.
    m_reports->stopReportsForExit(kThreadStopBoundMs);

    // 9: the USB channels, once. Channel B stays to a reader that is still in its read.
    if (plan.Close) {
        core->post([c, p = *plan.Close] { receiver::closeBoard(c->usb, c->i2c, p); });
        startup.UsbClosed = true;
    }
    // The board's last steps end before the window does.
    if (!core->drain(kThreadStopBoundMs)) {
        Log(QStringLiteral("The board's last steps did not end"));
    }

    // 10.
    m_programs->requestAnalysisReset(false);

    // 11: the CSV log gets its empty line and is flushed and closed.
    m_reports->closeCsvLog();

    // 12: the analysis tables, the video background, and libVLC's slots (its player was
    // released in step 4).
    m_programs->DestroyDvbTables();
    m_views->releaseVideoBackground();
    m_renderer->unloadLibrary();
    exitSequenceDone(m_exitCode);
}

}  // namespace frontpanel
