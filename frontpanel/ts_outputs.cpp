// The front panel around the TS reader: UDP output set-up and switch, recording switch, PID
// statistics switch, the reader's restart button, and the automatic-PID button with the
// program list from the settings.

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "receiver/nim_steps.h"
#include "receiver/pid_detection.h"
#include "receiver/startup_steps.h"
#include "receiver/ts_output_status.h"

namespace frontpanel {

using controls::PictureButton;

void TfrmMain::buildTsOutputControls() {
    AutoPIDbtn =
        new PictureButton(QStringLiteral("AutoPIDbtn"), PictureButton::Pictures::OrangeCyan,
                          QStringLiteral("AutoPID"), PanelDecodage);
    AutoPIDbtn->setGeometry(8, 40, 78, 22);
    connect(AutoPIDbtn, &PictureButton::clicked, this, &TfrmMain::BasculeAutoPID);
    GetInfoIni = panelButton(PanelDecodage, "GetInfoIni", "Pid from .ini", 90, 40);
    GetInfoIni->setGeometry(90, 40, 84, 22);
    connect(GetInfoIni, &QPushButton::clicked, this, &TfrmMain::PidFromIni);

    UDPOnOff = new PictureButton(QStringLiteral("UDPOnOff"), PictureButton::Pictures::Orange,
                                 QStringLiteral("UDP"), PanelDecodage);
    UDPOnOff->setGeometry(8, 372, 50, 22);
    connect(UDPOnOff, &PictureButton::clicked, this, &TfrmMain::UDPswitch);
    TS_IPTxt = panelLabel(PanelDecodage, "TS_IPTxt", 62, 374, 110);

    RecordOnOffBtn =
        new PictureButton(QStringLiteral("RecordOnOffBtn"), PictureButton::Pictures::Orange,
                          QStringLiteral("REC"), PanelDecodage);
    RecordOnOffBtn->setGeometry(8, 396, 50, 22);
    connect(RecordOnOffBtn, &PictureButton::clicked, this, &TfrmMain::RecordOnOffBtnDblClick);
    LedRecord = new controls::PictureLed(QStringLiteral("LedRecord"),
                                         controls::PictureLed::Family::Sky, PanelDecodage);
    LedRecord->move(62, 399);

    StopPacketsCountChk = panelCheck(PanelDecodage, "StopPacketsCountChk", "Stop Stat", 8, 419);
    connect(StopPacketsCountChk, &controls::TzcCheckBox::OnClick, this,
            &TfrmMain::StopPacketsCountChkClick);
    RestartGetTSbtn = panelButton(PanelDecodage, "RestartGetTSbtn", "RestartGetTS", 82, 396);
    RestartGetTSbtn->setGeometry(82, 396, 90, 22);
    connect(RestartGetTSbtn, &QPushButton::clicked, this, &TfrmMain::StopOldStartNewGetTSbtnClick);
}

void TfrmMain::InitTS_UDP() {
    Log(QString(70, QLatin1Char('x')));
    Log(QStringLiteral("            ------TS  IP and UDP detection ------"));
    UdpStatusText.clear();

    const QStringList addresses = stream::LocalIpv4Addresses();
    LocalAddressCount = static_cast<std::uint8_t>(addresses.size());
    Log(platform::delphiFormat(QStringLiteral("nbr of local IP: %d "), {int(LocalAddressCount)}));
    for (int n = 0; n < addresses.size(); ++n) {
        Log(platform::delphiFormat(QString::fromUtf8("IP n° %d = %s"), {n + 1, addresses[n]}));
    }
    const stream::UdpInterfaceChoice choice =
        stream::ChooseUdpInterface(addresses, config.TsUdpAddress, config.TsLocalIp);
    config.TsUdpAddress = choice.TsUdpAddress;
    config.TsLocalIp = choice.TsLocalIp;

    const bool connected =
        udpOutput.connectTo(config.TsUdpAddress, config.TsUdpPortText.toUShort(), config.TsLocalIp);
    const receiver::UdpOutputStatus status = receiver::DescribeUdpOutput(
        config.TsUdpAddress, config.TsUdpPortText, config.TsLocalIp, connected);
    UdpStatusText += status.StatusText;
    if (status.ShownAddress) {
        TS_IPTxt->setText(*status.ShownAddress);
    }
    Log(UdpStatusText);
    Log(QString(70, QLatin1Char('x')));
}

void TfrmMain::applyUdpSwitchSetting() {
    // libVLC plays what the UDP output sends.
    const bool on = config.udp_switch == QStringLiteral("1") || ExtraPanel->renderer() > 0;
    UDPOnOff->setPressed(on);
    udpOutput.UdpOutputOn = on;
}

void TfrmMain::UDPswitch() {
    if (UDPOnOff->Tag == 0) {
        UDPOnOff->setPressed(true);
        udpOutput.UdpOutputOn = true;
    } else {
        UDPOnOff->setPressed(false);
        udpOutput.UdpOutputOn = false;
        m_renderer->stopVlcForUdpSwitch();
    }
}

void TfrmMain::RecordOnOffBtnDblClick() {
    RecordOnOffBtn->setPressed(RecordOnOffBtn->Tag == 0);
    imgRecordClick();
}

void TfrmMain::imgRecordClick() {
    if (RecordOnOffBtn->Tag == 1) {
        recorder.RecordArmed = true;
        Log(QStringLiteral("Recording ready to start  "));
        ledOn(LedRecord);
    } else {
        // The reader closes an open file when it sees the recording disarmed.
        recorder.RecordArmed = false;
        Log(QStringLiteral("Recording stopped."));
        ledOff(LedRecord);
    }
}

void TfrmMain::followRecording() {
    // The reader disarms the recording itself when the channel fails or no file can be made:
    // the switch and its lamp say so rather than promise a recording that is not made.
    if (RecordOnOffBtn->isPressed() && !recorder.RecordArmed.load()) {
        RecordOnOffBtn->setPressed(false);
        Log(QStringLiteral("Recording stopped."));
        ledOff(LedRecord);
    }
}

void TfrmMain::StopPacketsCountChkClick() {
    tsState.PidStatsOn = !StopPacketsCountChk->isChecked();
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
            deferWait(ms, std::move(then));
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

void TfrmMain::BasculeAutoPID() {
    AutoPIDbtn->setPressed(AutoPIDbtn->Tag == 0);
    ButtonGetPidSwitched();
}

void TfrmMain::rearmAutoPid() {
    if (!AutoPidRearms(config.AutoPID)) {
        return;
    }
    // Armed already (a detection still running when the station changes): armed again, so the
    // capture starts over on the new stream.
    AutoPIDbtn->setPressed(true);
    ButtonGetPidSwitched();
}

void TfrmMain::ButtonGetPidSwitched() {
    const receiver::PidDetectionSwitch plan = receiver::ButtonGetPidSwitched(
        AutoPIDbtn->Tag, tsState.StreamGeneration.load(), config.Langue);
    if (plan.Arm) {
        TmrAnalyseDVB->stop();
        TsPresent = false;
        PanelDebug->clearAnalysisLog();
        m_playback->forgetVideoCodec();
        // Blocks the reader still hands on from before are of the old generation.
        psiCapture.ArmedGeneration = plan.Generation;
        tsState.StreamGeneration = plan.Generation;
        const QString caption = stream::ArmDetection(psiAnalysis, psiCapture, plan.French);
        pnlVideoCaption->setText(caption);
    } else {
        stream::DisarmDetection(psiCapture);
        TmrAnalyseDVB->stop();
    }
    GetInfoIni->setEnabled(plan.IniPidsEnabled);
}

void TfrmMain::PidFromIni() {
    const stream::IniButtons out =
        stream::PidFromIni(programs.ProgramCount, programs.IniProgramList, programTable);
    programs.ProgramCount = out.ProgramCount;
    for (std::size_t i = 0; i < programBtns.size(); ++i) {
        if (out.Buttons[i]) {
            programBtns[i]->setText(out.Buttons[i]->Caption);
            programBtns[i]->setEndColor(controls::tcolor(out.Buttons[i]->EndColour));
            programBtns[i]->setEnabled(true);
        }
    }
}

}  // namespace frontpanel
