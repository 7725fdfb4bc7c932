#pragma once
// Station messages and the memories M1 to M4: the multicast listener, the station memo of the
// external panel, the memory buttons, and what an accepted message or a memory puts back on
// the front panel (through the window's `StationActions`).

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "frontpanel/station_actions.h"
#include "receiver/stations/solo_setup.h"
#include "receiver/stations/station_apply.h"
#include "receiver/stations/station_messages.h"

class QByteArray;
class QTimer;
class QUdpSocket;
class QWidget;

namespace receiver {
struct ConfigSetup;
}

namespace controls {
class TzGradBtn;
}

namespace frontpanel {

class ExternalSetupPanel;
class PanelHost;

class StationPanel : public QObject {
    Q_OBJECT

  public:
    // The memory buttons go on `settingsFrame`; the messages are shown on `external`.
    StationPanel(PanelHost& host, std::unique_ptr<StationActions> actions,
                 receiver::ConfigSetup& config, ExternalSetupPanel& external,
                 QWidget* settingsFrame, QObject* parent);
    ~StationPanel() override;

    // The station-message listener; null before one is opened.
    const QUdpSocket* stationListener() const { return IdIPMCastClient1; }
    // A station message waits for the tuning under way.
    bool stationMessagePending() const { return StationMsgPending; }
    const QString& stationListenerStatus() const { return m_listenerStatus; }
    const receiver::SoloMemories& soloMemoryList() const { return soloMemories; }

  public slots:
    void SetUDPClientmulticast();
    // Station messages are read from `socket` from now on (the panel takes it): the set-up's
    // multicast socket, or a test's own.
    void listenForStationsOn(QUdpSocket* socket);
    // One datagram of the station-message group, on the window thread.
    void IdIPMCastClient1IPMCastRead(const QByteArray& datagram);
    void TimerSendMessageTimer();
    void ConfigStationBtnClick();
    void ConfigureGlobalStation();
    void ConfigureSoloStation();
    // The station list has no entries: nothing fills it.
    void ReadRFStationList() {}
    // Empties the fields of the last station message and MemoStation; a message waiting to be
    // applied goes with them.
    void clearStationMessage();
    // A message received before the settings load is not applied.
    void dropPendingMessage() { StationMsgPending = false; }
    // The exit: nothing more is applied, then nothing more is read.
    void stopSendingMessages();
    void closeListener();

    // M1writeBtnClick to M4writeBtnClick, their right-button release, and M1setupBtnClick to
    // M4setupBtnClick.
    void MwriteBtnClick(int n);
    void MwriteBtnMouseUp(int n, Qt::MouseButton button);
    void MsetupBtnClick(int n);
    void MemoriseSoloSetup(std::uint8_t n);
    void ConfigureSoloSetup(std::uint8_t n);

  private:
    void buildMemoryControls(QWidget* settingsFrame);
    void buildStationControls();
    // The tuning entries a memory or message gives, then the retune.
    void retuneFromChoices(const receiver::StationChoices& c);
    // The tone of a station message or memory: off first when asked or with the LNB at 0 V.
    void applyToneChoice(const QString& tone);
    // RF input, LNB supply, tone, standard and code rate, scan and Doppler switches.
    // A solo station message sets the LNB supply even while its choice is disabled.
    void applyReceptionChoices(const receiver::StationChoices& c, bool lnbWhateverEnabled = false);
    // The PID entries and codecs, then the PID change; nothing when the set-up has no PIDs.
    void applyPidChoices(const receiver::StationChoices& c, bool disarmAutoPid);
    // The standard through no item, so that its handler runs whatever the previous one.
    void forceDvbMode(int item);
    void refuseStationMessage(const QString& reason);
    // Whether the retune a message asks for would be taken whole, with the entries, box and
    // limits as they are now; one that would not is refused before it changes anything.
    bool stationRetuneTakes(const receiver::StationSetting& s) const;

    PanelHost& m_host;
    std::unique_ptr<StationActions> m_actions;
    receiver::ConfigSetup& m_config;
    ExternalSetupPanel& m_external;

    QString StationMessage;
    receiver::StationFieldList StationFields;
    bool StationMsgPending = false;
    QUdpSocket* IdIPMCastClient1 = nullptr;
    QTimer* TimerSendMessage = nullptr;
    QString m_listenerStatus;
    QString m_lastStationRefusal;

    receiver::SoloMemories soloMemories{};
    std::array<controls::TzGradBtn*, 4> MwriteBtn{};
    std::array<controls::TzGradBtn*, 4> MsetupBtn{};
};

}  // namespace frontpanel
