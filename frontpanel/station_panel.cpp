// Station messages on the front panel: the multicast listener, the station memo of the
// external panel, and the applications of an accepted message.

#include <QChart>
#include <QChartView>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "stream/loopback_guard.h"

namespace frontpanel {
namespace {

// The interface that carries `address`, or an invalid one (the system's choice) when none does.
QNetworkInterface interfaceWithAddress(const QString& address) {
    const QHostAddress wanted(address);
    for (const QNetworkInterface& candidate : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : candidate.addressEntries()) {
            if (entry.ip() == wanted) {
                return candidate;
            }
        }
    }
    return {};
}

QNetworkInterface loopbackInterface() {
    for (const QNetworkInterface& candidate : QNetworkInterface::allInterfaces()) {
        if (candidate.flags().testFlag(QNetworkInterface::IsLoopBack)) {
            return candidate;
        }
    }
    return {};
}

}  // namespace

void TfrmMain::buildStationControls() {
    ExternalPanel->setMaxStationLines(kStationMemoMaxLines);
    connect(ExternalPanel, &ExternalSetupPanel::applyStationRequested, this,
            &TfrmMain::ConfigStationBtnClick);
    TimerSendMessage = new QTimer(this);
    TimerSendMessage->setInterval(500);
    connect(TimerSendMessage, &QTimer::timeout, this, &TfrmMain::TimerSendMessageTimer);
}

void TfrmMain::SetUDPClientmulticast() {
    const QStringList addresses = stream::LocalIpv4Addresses();
    if (LocalAddressCount == 0 ||
        (!addresses.isEmpty() && addresses.first() == QStringLiteral("127.0.0.1"))) {
        UdpStatusText = QStringLiteral("No Config_Messages IP Interface found!");
        ExternalPanel->showMulticastGroup(QStringLiteral(">>No Net Interface<<"));
        Log(UdpStatusText);
        return;
    }
    delete IdIPMCastClient1;
    IdIPMCastClient1 = nullptr;

    const auto port = parseWholeNumber(config.Conf_Port);
    const QHostAddress group(config.Conf_AddrUDP);
    bool listening = false;
    if (!port || *port < 1 || *port > 65535) {
        Log(QStringLiteral("Conf_Port is not a port: ") + config.Conf_Port);
    } else {
        auto* socket = new QUdpSocket(this);
        const auto bindMode = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
        const auto portNumber = static_cast<quint16>(*port);
        // Bound to the group itself, the socket sees nothing but the group's datagrams.
        listening = group.protocol() == QAbstractSocket::IPv4Protocol && group.isMulticast() &&
                    socket->bind(group, portNumber, bindMode);
        if (listening) {
            // Under KELVARIONE_LOOPBACK_ONLY the join (and its IGMP report) stays on lo.
            const QNetworkInterface iface = stream::LoopbackOnly()
                                                ? loopbackInterface()
                                                : interfaceWithAddress(config.TsLocalIp);
            listening = iface.isValid()
                            ? socket->joinMulticastGroup(group, iface)
                            : !stream::LoopbackOnly() && socket->joinMulticastGroup(group);
            Log(QStringLiteral("Interface address used by UDP Client: ") + config.TsLocalIp);
        }
        if (listening) {
            IdIPMCastClient1 = socket;
            connect(socket, &QUdpSocket::readyRead, this, [this, socket] {
                while (socket == IdIPMCastClient1 && socket->hasPendingDatagrams()) {
                    IdIPMCastClient1IPMCastRead(socket->receiveDatagram().data());
                }
            });
            ExternalPanel->showMulticastGroup(QStringLiteral("Msg IP:") + config.Conf_AddrUDP +
                                              QStringLiteral(":") + config.Conf_Port +
                                              QStringLiteral(" "));
            UdpStatusText = QStringLiteral(" Config_Messages UDP RX Multicast set OK");
        } else {
            delete socket;
        }
    }
    if (!listening) {
        UdpStatusText =
            QStringLiteral("no Socket, Config_Messages UDP RX Multicast is Impossible!");
    }
    Log(UdpStatusText);
}

void TfrmMain::refuseStationMessage(const QString& reason) {
    // One line per reason until a message is accepted: a sender repeating a bad message does
    // not fill the log.
    if (reason != m_lastStationRefusal) {
        Log(reason);
        m_lastStationRefusal = reason;
    }
}

void TfrmMain::IdIPMCastClient1IPMCastRead(const QByteArray& datagram) {
    const StationDatagram d = parseStationDatagram(datagram);
    if (d.reading.refusal != QLatin1String(kRefusedTooLong)) {
        debugLog(QString::fromUtf8("message UDP reçu avec mode: ") + d.fields[0]);
    }
    if (!d.reading.setting) {
        refuseStationMessage(d.reading.refusal);
        return;
    }
    const StationKind kind = d.reading.setting->kind;
    // A solo message is for the manual FEC mode only; one that comes otherwise is dropped and
    // leaves a waiting message as it was.
    if (kind == StationKind::Solo && SelectModRg->itemIndex() != 1) {
        return;
    }
    m_lastStationRefusal.clear();
    StationMessage = d.text;
    StationFields = d.fields;
    int lastLine = 19;
    if (kind == StationKind::Global) {
        // Back to the automatic FEC mode; its handler empties the fields and the memo.
        SelectModRg->setItemIndex(0);
        SplitStationMessage(StationMessage, StationFields);
        lastLine = 10;
    }
    QStringList lines;
    for (int i = 0; i <= lastLine; ++i) {
        lines.append(StationFields[i]);
    }
    ExternalPanel->appendStationLines(lines);
    StationMsgPending = true;
    TimerSendMessage->start();
}

void TfrmMain::TimerSendMessageTimer() {
    if (ExternalPanel->autoApply()) {
        ConfigStationBtnClick();
    }
}

void TfrmMain::ConfigStationBtnClick() {
    if (!StationMsgPending) {
        return;
    }
    StationMsgPending = false;
    TimerSendMessage->stop();
    if (stationKind(StationFields[0]) == StationKind::Solo) {
        ConfigureSoloStation();
    } else {
        ConfigureGlobalStation();
    }
}

void TfrmMain::clearStationMessage() {
    for (QString& field : StationFields) {
        field.clear();
    }
    ExternalPanel->clearStationLines();
    // Emptied fields are no message: nothing is left to apply.
    StationMsgPending = false;
}

// The message's frequency, LNB offset and symbol rate (those it gives) and the retune; the memo
// says what was done.
void TfrmMain::retuneFromStationMessage(const StationSetting& s, const QString& done) {
    if (s.frequencyKhz) {
        mskFrequency->setText(
            platform::delphiFormat(QStringLiteral("%.8d"), {qlonglong{*s.frequencyKhz}}));
    }
    if (s.lnbOffsetKhz) {
        MskLNBOffset->setText(
            platform::delphiFormat(QStringLiteral("%.8d"), {qlonglong{*s.lnbOffsetKhz}}));
    }
    mskFrequencyChange();
    if (s.symbolRateKs) {
        mskSymbolRate->setText(
            platform::delphiFormat(QStringLiteral("%.5d"), {qlonglong{*s.symbolRateKs}}));
    }
    mskSymbolRateChange();
    ExternalPanel->appendStationLines(
        {QStringLiteral("***  message ") + done + QStringLiteral("  ***")});
}

void TfrmMain::ConfigureGlobalStation() {
    const StationReading reading = readStationMessage(StationFields);
    if (!reading.setting) {
        return;
    }
    const StationSetting& s = *reading.setting;
    if (s.kind != StationKind::Global) {
        Log(QStringLiteral("not Global message"));
    }
    if (const int item = rfInputItem(s.rfInput); item >= 0) {
        FplugChoiceRg->setItemIndex(item);
    }
    if (RgLNB->isEnabled()) {
        if (const int item = lnbVoltItem(s.lnbVolt); item >= 0) {
            RgLNB->setItemIndex(item);
        }
    }
    applyToneChoice(s.tone);
    if (const int mode = dvbModeItem(s.dvbMode, true); mode >= 0) {
        forceDvbMode(mode);
    }
    WideSRScan->setChecked(s.wideScan == QStringLiteral("yes"));
    LowSRcheck->setChecked(s.lowSr == QStringLiteral("yes"));
    DopplerCheckbox->setChecked(s.doppler == QStringLiteral("yes") ||
                                s.doppler == QStringLiteral("1"));
    retuneFromStationMessage(s, QStringLiteral("applied"));
}

void TfrmMain::ConfigureSoloStation() {
    const StationReading reading = readStationMessage(StationFields);
    if (!reading.setting) {
        return;
    }
    const StationSetting& s = *reading.setting;
    if (const int item = rfInputItem(s.rfInput); item >= 0) {
        FplugChoiceRg->setItemIndex(item);
    }
    // The LNB supply is not switched from the network against the user's setting.
    if (RgLNB->isEnabled()) {
        if (const int item = lnbVoltItem(s.lnbVolt); item >= 0) {
            RgLNB->setItemIndex(item);
        }
    }
    applyToneChoice(s.tone);
    if (const int mode = dvbModeItem(s.dvbMode, false); mode >= 0) {
        forceDvbMode(mode);
        if (mode == 0) {
            if (const int fec = dvbsFecItem(s.dvbsFec); fec >= 0) {
                FecSQPSKrg->setItemIndex(fec);
            }
        }
    }
    if (s.videoPid && s.audioPid) {
        if (AutoPIDbtn->Tag != 0) {
            AutoPIDbtn->setPressed(false);
            ButtonGetPidSwitched();
        }
        mskVideoPid->setText(
            platform::delphiFormat(QStringLiteral("%.5d"), {qlonglong{*s.videoPid}}));
        mskAudioPid->setText(
            platform::delphiFormat(QStringLiteral("%.5d"), {qlonglong{*s.audioPid}}));
        if (const int item = videoCodecItem(s.videoCodec); item >= 0) {
            ChoixCodecVideo->setItemIndex(item);
        }
        if (const int item = audioCodecItem(s.audioCodec); item >= 0) {
            ChoixCodecAudio->setItemIndex(item);
        }
        mskPidChange();
    }
    if (const int item = pictureFormatItem(s.pictureFormat); item >= 0) {
        RgFormat->setItemIndex(item);
    }
    retuneFromStationMessage(s, QStringLiteral("sent"));
    // After the retune, which clears the last station's name.
    ProgramRcvTxt->setText(s.programName);
    setPayloadTitle(s.programName);
}

}  // namespace frontpanel
