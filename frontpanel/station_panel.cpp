// Station messages on the front panel: the multicast listener, the station memo of the
// external panel, and the applications of an accepted message.

#include <QChart>
#include <QChartView>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QUdpSocket>

#include "frontpanel/panel_widgets.h"
#include "frontpanel/station_listener.h"
#include "frontpanel/tfrmmain.h"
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
    TimerSendMessage->setObjectName(QStringLiteral("TimerSendMessage"));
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
            listenForStationsOn(socket);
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

void TfrmMain::listenForStationsOn(QUdpSocket* socket) {
    if (socket != IdIPMCastClient1) {
        delete IdIPMCastClient1;
    }
    socket->setParent(this);
    IdIPMCastClient1 = socket;
    // Goes with the socket.
    new StationListener(
        socket, [this](const QByteArray& datagram) { IdIPMCastClient1IPMCastRead(datagram); },
        [this](const QString& line) { Log(line); }, socket);
}

void TfrmMain::refuseStationMessage(const QString& reason) {
    // One line per reason until a message is accepted: a sender repeating a bad message does
    // not fill the log.
    if (reason != m_lastStationRefusal) {
        Log(reason);
        m_lastStationRefusal = reason;
    }
}

bool TfrmMain::stationRetuneTakes(const StationSetting& s) const {
    receiver::StationTuningFacts f;
    f.FrequencyText = m_tuning->frequencyText();
    f.LnbOffsetText = m_tuning->lnbOffsetText();
    f.SymbolRateText = m_tuning->symbolRateText();
    f.OffsetSubtracted = readouts.OffsetSubtracted;
    f.SymbolRateKs = tuning.SymbolRateKs;
    f.LowSrChecked = LowSRcheck->isChecked();
    f.SymbolRateMin = SymbolRateMin;
    f.Stv0910 = nim.isStv0910();
    f.Debug = debugPanelVisible();
    f.NimType = state.NimType;
    f.Ppm = state.PpmCalibration;
    f.RangeMinKhz = TuningRangeMinKhz;
    f.RangeMaxKhz = TuningRangeMaxKhz;
    // Applied as "Apply" applies it: a solo message by the solo application, any other by the
    // global one.
    const StationChoices c = s.kind == StationKind::Solo ? receiver::ConfigureSoloStation(s)
                                                         : receiver::ConfigureGlobalStation(s);
    return StationTuningTakes(c, f);
}

void TfrmMain::IdIPMCastClient1IPMCastRead(const QByteArray& datagram) {
    // The board is being switched off: nothing is taken any more.
    if (exiting()) {
        return;
    }
    const StationDatagram d = parseStationDatagram(datagram);
    if (d.reading.refusal != QLatin1String(kRefusedTooLong)) {
        debugLog(QString::fromUtf8("message UDP reçu avec mode: ") + d.fields[0]);
    }
    if (!d.reading.setting) {
        refuseStationMessage(d.reading.refusal);
        return;
    }
    // A dropped message leaves a waiting one as it was.
    const StationIntake intake =
        TakeStationMessage(d.reading.setting->kind, SelectModRg->itemIndex());
    if (!intake.Take) {
        return;
    }
    if (!stationRetuneTakes(*d.reading.setting)) {
        refuseStationMessage(QLatin1String(kRefusedValue));
        return;
    }
    m_lastStationRefusal.clear();
    StationMessage = d.text;
    StationFields = d.fields;
    if (intake.BackToAutoFec) {
        // Back to the automatic FEC mode; its handler empties the fields and the memo.
        SelectModRg->setItemIndex(0);
        SplitStationMessage(StationMessage, StationFields);
    }
    QStringList lines;
    for (int i = 0; i <= intake.LastMemoLine; ++i) {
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

void TfrmMain::retuneFromChoices(const StationChoices& c) {
    if (c.FrequencyText) {
        m_tuning->setFrequencyText(*c.FrequencyText);
    }
    if (c.LnbOffsetText) {
        m_tuning->setLnbOffsetText(*c.LnbOffsetText);
    }
    m_tuning->mskFrequencyChange();
    if (c.SymbolRateText) {
        m_tuning->setSymbolRateText(*c.SymbolRateText);
    }
    mskSymbolRateChange();
}

void TfrmMain::ConfigureGlobalStation() {
    const StationReading reading = readStationMessage(StationFields);
    if (!reading.setting) {
        return;
    }
    const StationSetting& s = *reading.setting;
    // The entries or the limits may have moved since the message came.
    if (!stationRetuneTakes(s)) {
        refuseStationMessage(QLatin1String(kRefusedValue));
        return;
    }
    if (s.kind != StationKind::Global) {
        Log(QStringLiteral("not Global message"));
    }
    const StationChoices c = receiver::ConfigureGlobalStation(s);
    applyReceptionChoices(c);
    retuneFromChoices(c);
    ExternalPanel->appendStationLines({QStringLiteral("***  message applied  ***")});
}

void TfrmMain::ConfigureSoloStation() {
    const StationReading reading = readStationMessage(StationFields);
    if (!reading.setting) {
        return;
    }
    const StationSetting& s = *reading.setting;
    // The entries or the limits may have moved since the message came.
    if (!stationRetuneTakes(s)) {
        refuseStationMessage(QLatin1String(kRefusedValue));
        return;
    }
    const StationChoices c = receiver::ConfigureSoloStation(s);
    applyReceptionChoices(c, true);
    applyPidChoices(c, true);
    if (c.PictureFormatItem >= 0) {
        RgFormat->setItemIndex(c.PictureFormatItem);
    }
    retuneFromChoices(c);
    ExternalPanel->appendStationLines({QStringLiteral("***  message sent  ***")});
    // After the retune, which clears the last station's name.
    ProgramRcvTxt->setText(s.programName);
    setPayloadTitle(s.programName);
}

}  // namespace frontpanel
