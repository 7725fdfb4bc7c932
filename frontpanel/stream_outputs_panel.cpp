// The stream's outputs on the decoding column.

#include "frontpanel/stream_outputs_panel.h"

#include "controls/picture_button.h"
#include "controls/picture_led.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/panel_widgets.h"
#include "platform/delphi_format.h"
#include "receiver/settings/config_setup.h"
#include "receiver/ts/ts_output_status.h"
#include "stream/recorder.h"
#include "stream/ts_reader.h"
#include "stream/udp_output.h"

namespace frontpanel {

using controls::PictureButton;

// Keeps references to the host, the settings and the three sinks without owning them, so they must
// outlive the panel. Every widget is parented to the decoding column, which deletes them.
StreamOutputsPanel::StreamOutputsPanel(PanelHost& host, receiver::ConfigSetup& settings,
                                       Sinks sinks, std::function<int()> renderer,
                                       QWidget* decodingColumn, QObject* parent)
    : QObject(parent),
      m_host(host),
      config(settings),
      udpOutput(sinks.udpOutput),
      recorder(sinks.recorder),
      tsState(sinks.readerState),
      m_renderer(std::move(renderer)) {
    setObjectName(QStringLiteral("StreamOutputsPanel"));
    QWidget* const PanelDecodage = decodingColumn;
    // The rest of the panel reads this button's Tag as the UDP switch state: udpSwitchOn treats 1
    // as on, and UDPswitch treats 0 as off.
    UDPOnOff = new PictureButton(QStringLiteral("UDPOnOff"), PictureButton::Pictures::Orange,
                                 QStringLiteral("UDP"), PanelDecodage);
    UDPOnOff->setGeometry(8, 372, 50, 22);
    // Every click toggles the output through UDPswitch.
    connect(UDPOnOff, &PictureButton::clicked, this, &StreamOutputsPanel::UDPswitch);
    TS_IPTxt = panelLabel(PanelDecodage, "TS_IPTxt", 62, 374, 110);

    RecordOnOffBtn =
        new PictureButton(QStringLiteral("RecordOnOffBtn"), PictureButton::Pictures::Orange,
                          QStringLiteral("REC"), PanelDecodage);
    RecordOnOffBtn->setGeometry(8, 396, 50, 22);
    // A single click already runs the record handler.
    connect(RecordOnOffBtn, &PictureButton::clicked, this,
            &StreamOutputsPanel::RecordOnOffBtnDblClick);
    LedRecord = new controls::PictureLed(QStringLiteral("LedRecord"),
                                         controls::PictureLed::Family::Sky, PanelDecodage);
    LedRecord->move(62, 399);

    StopPacketsCountChk = panelCheck(PanelDecodage, "StopPacketsCountChk", "Stop Stat", 8, 419);
    connect(StopPacketsCountChk, &controls::TzcCheckBox::OnClick, this,
            &StreamOutputsPanel::StopPacketsCountChkClick);
}

// Only a Tag of exactly 1 counts as on; any other value reads as off.
bool StreamOutputsPanel::udpSwitchOn() const {
    return UDPOnOff->Tag == 1;
}

void StreamOutputsPanel::InitTS_UDP() {
    m_host.Log(QString(70, QLatin1Char('x')));
    m_host.Log(QStringLiteral("            ------TS  IP and UDP detection ------"));
    // Cleared first so that the report describes only this detection run.
    UdpStatusText.clear();

    const QStringList addresses = stream::LocalIpv4Addresses();
    // The count is narrowed to 8 bits, so 256 addresses would be stored as 0.
    LocalAddressCount = static_cast<std::uint8_t>(addresses.size());
    m_host.Log(
        platform::delphiFormat(QStringLiteral("nbr of local IP: %d "), {int(LocalAddressCount)}));
    // Addresses are numbered from 1 in the log, so the first one is logged as "IP n° 1".
    for (int n = 0; n < addresses.size(); ++n) {
        m_host.Log(
            platform::delphiFormat(QString::fromUtf8("IP n° %d = %s"), {n + 1, addresses[n]}));
    }
    const stream::UdpInterfaceChoice choice =
        stream::ChooseUdpInterface(addresses, config.TsUdpAddress, config.TsLocalIp);
    // The chosen address and local IP are written back into the settings before connecting, so the
    // connection and its description both use them.
    config.TsUdpAddress = choice.TsUdpAddress;
    config.TsLocalIp = choice.TsLocalIp;

    // QString::toUShort yields 0 when the port text is not a number or exceeds 65535.
    const bool connected =
        udpOutput.connectTo(config.TsUdpAddress, config.TsUdpPortText.toUShort(), config.TsLocalIp);
    const receiver::UdpOutputStatus status = receiver::DescribeUdpOutput(
        config.TsUdpAddress, config.TsUdpPortText, config.TsLocalIp, connected);
    UdpStatusText += status.StatusText;
    // The label keeps its previous text when the status offers no address to show.
    if (status.ShownAddress) {
        TS_IPTxt->setText(*status.ShownAddress);
    }
    m_host.Log(UdpStatusText);
    m_host.Log(QString(70, QLatin1Char('x')));
}

void StreamOutputsPanel::applyUdpSwitchSetting() {
    // libVLC plays what the UDP output sends.
    const bool on = config.udp_switch == QStringLiteral("1") || m_renderer() > 0;
    UDPOnOff->setPressed(on);
    udpOutput.UdpOutputOn = on;
}

// A Tag of 0 switches the output on; any other value switches it off. Only this user path emits
// udpSwitchedOff: applyUdpSwitchSetting and switchOffForExit turn it off silently.
void StreamOutputsPanel::UDPswitch() {
    if (UDPOnOff->Tag == 0) {
        UDPOnOff->setPressed(true);
        udpOutput.UdpOutputOn = true;
    } else {
        UDPOnOff->setPressed(false);
        udpOutput.UdpOutputOn = false;
        emit udpSwitchedOff();
    }
}

void StreamOutputsPanel::RecordOnOffBtnDblClick() {
    // Inverts the pressed state from the current Tag; imgRecordClick then reads the Tag to arm or
    // disarm the recorder.
    RecordOnOffBtn->setPressed(RecordOnOffBtn->Tag == 0);
    imgRecordClick();
}

void StreamOutputsPanel::showRecordSwitch(bool pressed) {
    RecordOnOffBtn->setPressed(pressed);
}

void StreamOutputsPanel::showRecordLamp(bool on) {
    // Not a lock level's lamp: only its picture follows.
    if (LedRecord->isOn() != on) {
        LedRecord->toggle();
    }
}

void StreamOutputsPanel::imgRecordClick() {
    // A Tag of 1 arms the recorder; any other value disarms it.
    if (RecordOnOffBtn->Tag == 1) {
        recorder.RecordArmed = true;
        m_host.Log(QStringLiteral("Recording ready to start  "));
        showRecordLamp(true);
    } else {
        // The reader closes an open file when it sees the recording disarmed.
        recorder.RecordArmed = false;
        m_host.Log(QStringLiteral("Recording stopped."));
        showRecordLamp(false);
    }
}

void StreamOutputsPanel::followRecording() {
    // The reader disarms the recording itself when the channel fails or no file can be made:
    // the switch and its lamp say so rather than promise a recording that is not made.
    if (RecordOnOffBtn->isPressed() && !recorder.RecordArmed.load()) {
        RecordOnOffBtn->setPressed(false);
        m_host.Log(QStringLiteral("Recording stopped."));
        showRecordLamp(false);
    }
}

void StreamOutputsPanel::StopPacketsCountChkClick() {
    // The checkbox means stop, so ticking it turns the reader's PID statistics off.
    tsState.PidStatsOn = !StopPacketsCountChk->isChecked();
}

void StreamOutputsPanel::focusUdpSwitch() {
    UDPOnOff->setFocus();
}

void StreamOutputsPanel::placeStopStatistics(const QRect& where) {
    StopPacketsCountChk->setGeometry(where);
}

void StreamOutputsPanel::showRecordingEnded() {
    // Unlike followRecording, this runs unconditionally, so it logs a stop even when nothing was
    // recording.
    RecordOnOffBtn->setPressed(false);
    recorder.RecordArmed = false;
    showRecordLamp(false);
    m_host.Log(QStringLiteral("Recording stopped."));
}

void StreamOutputsPanel::switchOffForExit() {
    // No udpSwitchedOff is emitted here, and the recorder's arming is left as it was.
    UDPOnOff->setPressed(false);
    RecordOnOffBtn->setPressed(false);
    udpOutput.UdpOutputOn = false;
}

}  // namespace frontpanel
