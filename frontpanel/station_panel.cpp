// Station messages and the memories M1 to M4 on the front panel: the multicast listener, the
// station memo of the external panel, and the applications of an accepted message or a memory.

#include <QEvent>
#include <QHostAddress>
#include <QMouseEvent>
#include <QNetworkInterface>
#include <QUdpSocket>

#include "frontpanel/external_setup_panel.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/panel_widgets.h"
#include "frontpanel/station_listener.h"
#include "frontpanel/station_panel.h"
#include "receiver/settings/config_setup.h"
#include "stream/loopback_guard.h"

namespace frontpanel {

using namespace ::receiver;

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

// Reports the release of a mouse button over a write button, whichever button it was.
class MouseUpFilter : public QObject {
  public:
    MouseUpFilter(QObject* parent, std::function<void(Qt::MouseButton)> onRelease)
        : QObject(parent), m_onRelease(std::move(onRelease)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            m_onRelease(static_cast<QMouseEvent*>(event)->button());
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void(Qt::MouseButton)> m_onRelease;
};

}  // namespace

StationPanel::StationPanel(PanelHost& host, std::unique_ptr<StationActions> actions,
                           receiver::ConfigSetup& config, ExternalSetupPanel& external,
                           QWidget* settingsFrame, QObject* parent)
    : QObject(parent),
      m_host(host),
      m_actions(std::move(actions)),
      m_config(config),
      m_external(external) {
    setObjectName(QStringLiteral("StationPanel"));
    buildMemoryControls(settingsFrame);
    buildStationControls();
}

StationPanel::~StationPanel() = default;

void StationPanel::buildMemoryControls(QWidget* settingsFrame) {
    for (int i = 0; i < 4; ++i) {
        const int n = i + 1;
        const QByteArray number = QByteArray::number(n);
        MwriteBtn[i] = panelButton(settingsFrame, ("M" + number + "writeBtn").constData(),
                                   (">M" + number).constData(), 0, 0);
        MwriteBtn[i]->setGeometry(506 + i * 41, 4, 39, 22);
        connect(MwriteBtn[i], &QPushButton::clicked, this, [this, n] { MwriteBtnClick(n); });
        MwriteBtn[i]->installEventFilter(new MouseUpFilter(
            MwriteBtn[i], [this, n](Qt::MouseButton button) { MwriteBtnMouseUp(n, button); }));
        MsetupBtn[i] = panelButton(settingsFrame, ("M" + number + "setupBtn").constData(),
                                   ("M" + number).constData(), 0, 0);
        MsetupBtn[i]->setGeometry(506 + i * 41, 30, 39, 22);
        MsetupBtn[i]->setEnabled(false);
        connect(MsetupBtn[i], &QPushButton::clicked, this, [this, n] { MsetupBtnClick(n); });
    }
}

void StationPanel::buildStationControls() {
    m_external.setMaxStationLines(kStationMemoMaxLines);
    connect(&m_external, &ExternalSetupPanel::applyStationRequested, this,
            &StationPanel::ConfigStationBtnClick);
    TimerSendMessage = new QTimer(this);
    TimerSendMessage->setObjectName(QStringLiteral("TimerSendMessage"));
    TimerSendMessage->setInterval(500);
    connect(TimerSendMessage, &QTimer::timeout, this, &StationPanel::TimerSendMessageTimer);
}

void StationPanel::SetUDPClientmulticast() {
    const QStringList addresses = stream::LocalIpv4Addresses();
    if (m_actions->localAddressCount() == 0 ||
        (!addresses.isEmpty() && addresses.first() == QStringLiteral("127.0.0.1"))) {
        m_listenerStatus = QStringLiteral("No Config_Messages IP Interface found!");
        m_external.showMulticastGroup(QStringLiteral(">>No Net Interface<<"));
        m_host.Log(m_listenerStatus);
        return;
    }
    delete IdIPMCastClient1;
    IdIPMCastClient1 = nullptr;

    const auto port = parseWholeNumber(m_config.Conf_Port);
    const QHostAddress group(m_config.Conf_AddrUDP);
    bool listening = false;
    if (!port || *port < 1 || *port > 65535) {
        m_host.Log(QStringLiteral("Conf_Port is not a port: ") + m_config.Conf_Port);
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
                                                : interfaceWithAddress(m_config.TsLocalIp);
            listening = iface.isValid()
                            ? socket->joinMulticastGroup(group, iface)
                            : !stream::LoopbackOnly() && socket->joinMulticastGroup(group);
            m_host.Log(QStringLiteral("Interface address used by UDP Client: ") +
                       m_config.TsLocalIp);
        }
        if (listening) {
            listenForStationsOn(socket);
            m_external.showMulticastGroup(QStringLiteral("Msg IP:") + m_config.Conf_AddrUDP +
                                          QStringLiteral(":") + m_config.Conf_Port +
                                          QStringLiteral(" "));
            m_listenerStatus = QStringLiteral(" Config_Messages UDP RX Multicast set OK");
        } else {
            delete socket;
        }
    }
    if (!listening) {
        m_listenerStatus =
            QStringLiteral("no Socket, Config_Messages UDP RX Multicast is Impossible!");
    }
    m_host.Log(m_listenerStatus);
}

void StationPanel::listenForStationsOn(QUdpSocket* socket) {
    if (socket != IdIPMCastClient1) {
        delete IdIPMCastClient1;
    }
    socket->setParent(this);
    IdIPMCastClient1 = socket;
    // Goes with the socket.
    new StationListener(
        socket, [this](const QByteArray& datagram) { IdIPMCastClient1IPMCastRead(datagram); },
        [this](const QString& line) { m_host.Log(line); }, socket);
}

void StationPanel::refuseStationMessage(const QString& reason) {
    // One line per reason until a message is accepted: a sender repeating a bad message does
    // not fill the log.
    if (reason != m_lastStationRefusal) {
        m_host.Log(reason);
        m_lastStationRefusal = reason;
    }
}

bool StationPanel::stationRetuneTakes(const StationSetting& s) const {
    const receiver::StationTuningFacts f = m_actions->stationTuningFacts();
    // Applied as "Apply" applies it: a solo message by the solo application, any other by the
    // global one.
    const StationChoices c = s.kind == StationKind::Solo ? receiver::ConfigureSoloStation(s)
                                                         : receiver::ConfigureGlobalStation(s);
    return StationTuningTakes(c, f);
}

void StationPanel::IdIPMCastClient1IPMCastRead(const QByteArray& datagram) {
    // The board is being switched off: nothing is taken any more.
    if (m_host.exiting()) {
        return;
    }
    const StationDatagram d = parseStationDatagram(datagram);
    if (d.reading.refusal != QLatin1String(kRefusedTooLong)) {
        m_host.debugLog(QString::fromUtf8("message UDP reçu avec mode: ") + d.fields[0]);
    }
    if (!d.reading.setting) {
        refuseStationMessage(d.reading.refusal);
        return;
    }
    // A dropped message leaves a waiting one as it was.
    const StationIntake intake =
        TakeStationMessage(d.reading.setting->kind, m_actions->fecModeItem());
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
        m_actions->chooseFecMode(0);
        SplitStationMessage(StationMessage, StationFields);
    }
    QStringList lines;
    for (int i = 0; i <= intake.LastMemoLine; ++i) {
        lines.append(StationFields[i]);
    }
    m_external.appendStationLines(lines);
    StationMsgPending = true;
    TimerSendMessage->start();
}

void StationPanel::TimerSendMessageTimer() {
    if (m_external.autoApply()) {
        ConfigStationBtnClick();
    }
}

void StationPanel::ConfigStationBtnClick() {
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

void StationPanel::stopSendingMessages() {
    TimerSendMessage->stop();
}

void StationPanel::closeListener() {
    if (IdIPMCastClient1) {
        IdIPMCastClient1->close();
    }
}

void StationPanel::clearStationMessage() {
    for (QString& field : StationFields) {
        field.clear();
    }
    m_external.clearStationLines();
    // Emptied fields are no message: nothing is left to apply.
    StationMsgPending = false;
}

void StationPanel::retuneFromChoices(const StationChoices& c) {
    if (c.FrequencyText) {
        m_actions->setFrequencyEntry(*c.FrequencyText);
    }
    if (c.LnbOffsetText) {
        m_actions->setLnbOffsetEntry(*c.LnbOffsetText);
    }
    m_actions->frequencyEntered();
    if (c.SymbolRateText) {
        m_actions->setSymbolRateEntry(*c.SymbolRateText);
    }
    m_actions->symbolRateEntered();
}

void StationPanel::ConfigureGlobalStation() {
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
        m_host.Log(QStringLiteral("not Global message"));
    }
    const StationChoices c = receiver::ConfigureGlobalStation(s);
    applyReceptionChoices(c);
    retuneFromChoices(c);
    m_external.appendStationLines({QStringLiteral("***  message applied  ***")});
}

void StationPanel::ConfigureSoloStation() {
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
        m_actions->choosePictureFormat(c.PictureFormatItem);
    }
    retuneFromChoices(c);
    m_external.appendStationLines({QStringLiteral("***  message sent  ***")});
    // After the retune, which clears the last station's name.
    m_actions->showStationName(s.programName);
}

void StationPanel::MwriteBtnClick(int n) {
    MemoriseSoloSetup(static_cast<std::uint8_t>(n));
    MsetupBtn[n - 1]->setEnabled(true);
    MsetupBtn[n - 1]->setToolTip(m_actions->stationName());
}

void StationPanel::MwriteBtnMouseUp(int n, Qt::MouseButton button) {
    // A right click makes the memory unreachable until it is written again; its content stays.
    if (button != Qt::RightButton) {
        return;
    }
    MsetupBtn[n - 1]->setEnabled(false);
    MsetupBtn[n - 1]->setToolTip(QString());
}

void StationPanel::MsetupBtnClick(int n) {
    ConfigureSoloSetup(static_cast<std::uint8_t>(n));
}

void StationPanel::MemoriseSoloSetup(std::uint8_t n) {
    if (n < 1 || n > soloMemories.size()) {
        return;
    }
    const MemoryInputs in = m_actions->memoryInputs();
    SoloSetup& m = soloMemories[n - 1];
    m = receiver::MemoriseSoloSetup(m, in);
    if (m_actions->debugPanelVisible()) {
        m_host.Log(QString::fromUtf8("***** mémorisation ************"));
        for (const QString* line : {&m.NomStation, &m.Provider, &m.Freq, &m.offset, &m.SR}) {
            m_host.Log(*line);
        }
    }
}

void StationPanel::applyToneChoice(const QString& tone) {
    for (const int item : ToneItems(tone, m_actions->lnbSupplyItem())) {
        m_actions->chooseTone(item);
    }
}

void StationPanel::forceDvbMode(int item) {
    m_actions->chooseStandard(-1);
    m_actions->chooseStandard(item);
}

void StationPanel::applyReceptionChoices(const StationChoices& c, bool lnbWhateverEnabled) {
    if (c.RfInputItem >= 0) {
        m_actions->chooseRfInput(c.RfInputItem);
    }
    // Otherwise the LNB supply is not switched against the user's setting.
    if ((lnbWhateverEnabled || m_actions->lnbSupplyEnabled()) && c.LnbVoltItem >= 0) {
        m_actions->chooseLnbSupply(c.LnbVoltItem);
    }
    applyToneChoice(c.Tone);
    if (c.DvbModeItem >= 0) {
        forceDvbMode(c.DvbModeItem);
        if (c.DvbsFecItem >= 0) {
            m_actions->chooseDvbsFec(c.DvbsFecItem);
        }
    }
    if (c.WideScan) {
        m_actions->setWideScan(*c.WideScan);
    }
    if (c.LowSr) {
        m_actions->setLowSr(*c.LowSr);
    }
    if (c.Doppler) {
        m_actions->setDoppler(*c.Doppler);
    }
}

void StationPanel::applyPidChoices(const StationChoices& c, bool disarmAutoPid) {
    if (!c.VideoPidText || !c.AudioPidText) {
        return;
    }
    if (disarmAutoPid && m_actions->autoPidArmed()) {
        m_actions->disarmAutoPid();
    }
    m_actions->setPidEntries(*c.VideoPidText, *c.AudioPidText);
    if (c.VideoCodecItem >= 0) {
        m_actions->chooseVideoCodec(c.VideoCodecItem);
    }
    if (c.AudioCodecItem >= 0) {
        m_actions->chooseAudioCodec(c.AudioCodecItem);
    }
    m_actions->pidsEntered();
}

void StationPanel::ConfigureSoloSetup(std::uint8_t n) {
    if (n < 1 || n > soloMemories.size()) {
        return;
    }
    const SoloSetup m = soloMemories[n - 1];
    const StationChoices c = receiver::ConfigureSoloSetup(m);
    // The retune must not arm the PID detection again: the memory names the PIDs.
    const QString savedAutoPid = m_config.AutoPID;
    m_config.AutoPID = QStringLiteral("no");
    if (m_actions->autoPidArmed()) {
        m_actions->disarmAutoPid();
    }
    m_actions->pidsFromSettings();

    applyReceptionChoices(c);
    applyPidChoices(c, false);
    if (c.PictureFormatItem >= 0) {
        m_actions->choosePictureFormat(c.PictureFormatItem);
    }

    m_actions->showStationName(m.NomStation);
    m_actions->showProvider(m.Provider);

    retuneFromChoices(c);

    m_actions->keepAsFirstProgram(m);
    m_config.AutoPID = savedAutoPid;
}

}  // namespace frontpanel
