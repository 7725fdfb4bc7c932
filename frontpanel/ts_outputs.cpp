// The front panel around the TS reader: its outputs' panel, the reader's restart button, and
// the place of the programs panel's detection buttons.

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "receiver/startup/nim_steps.h"
#include "receiver/startup/startup_steps.h"
#include "receiver/ts/pid_detection.h"
#include "receiver/ts/ts_output_status.h"

namespace frontpanel {

using controls::PictureButton;

void TfrmMain::buildTsOutputControls() {
    m_programs->buildDetectionButtons();

    m_streamOutputs = new StreamOutputsPanel(
        m_link, config, {udpOutput, recorder, tsState},
        [this] { return frames.ExtraPanel->renderer(); }, frames.PanelDecodage, this);
    connect(m_streamOutputs, &StreamOutputsPanel::udpSwitchedOff, this,
            [this] { m_renderer->stopVlcForUdpSwitch(); });
    RestartGetTSbtn = panelButton(frames.PanelDecodage, "RestartGetTSbtn", "RestartGetTS", 82, 396);
    RestartGetTSbtn->setGeometry(82, 396, 90, 22);
    connect(RestartGetTSbtn, &QPushButton::clicked, this, &TfrmMain::StopOldStartNewGetTSbtnClick);
}

void TfrmMain::stopTsReader() {
    if (FGetTSThread) {
        FGetTSThread->stop();
        FGetTSThread.reset();
    }
}

void TfrmMain::StopOldStartNewGetTSbtnClick() {
    using receiver::TsRestartAt;
    using Step = receiver::TsRestartStep;
    const auto next = [](TsRestartAt at, bool readerExists, bool waited) {
        return receiver::StopOldStartNewGetTSbtnClick(at, readerExists, waited);
    };
    // With the core on its thread the window paints through the waits; inline they block as
    // they always did, and a test sees the new reader when the click returns.
    const bool deferred = core->threaded();
    const auto wait = [this, deferred](std::uint32_t ms, std::function<void(bool)> then) {
        if (deferred) {
            m_tick->deferWait(ms, std::move(then));
        } else {
            then(receiver::waitOnBoard(driver, ms * 1000));
        }
    };
    const auto startNew = [this, deferred, wait, next] {
        tsState.TsBytesRead = 0;
        TsThreadRunning = false;
        const auto resumeNew = [this, wait, next] {
            if (next(TsRestartAt::NewReaderMade, tsReaderExists(), false) != Step::ResumeNew) {
                return;
            }
            FGetTSThread->resume();
            wait(500, [this, next](bool waited) {
                if (next(TsRestartAt::NewReaderWaited, true, waited) == Step::MarkRunning) {
                    TsThreadRunning = true;
                }
            });
        };
        if (deferred) {
            StartGetTSThreadThen(resumeNew);
        } else {
            StartGetTSThread();
            resumeNew();
        }
    };
    wait(200, [this, wait, startNew, next](bool) {
        if (next(TsRestartAt::Slept, FGetTSThread != nullptr, false) == Step::StartNew) {
            startNew();
            return;
        }
        wait(500, [this, startNew, next](bool waited) {
            if (next(TsRestartAt::OldReaderWaited, true, waited) != Step::ReplaceOld) {
                return;
            }
            // The old reader is joined before the channel is purged, so the two never overlap.
            stopTsReader();
            receiver::clearChannelB(usb);
            startNew();
        });
    });
}

}  // namespace frontpanel
