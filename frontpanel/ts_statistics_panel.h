#pragma once
// The TS bitrate views (received per tick and since the start, the demodulator's packet count,
// and what the FEC implies), the payload shares per PID and the pie chart. The window places
// the frames they go on; the bitrate texts and scope it shares with the FEC display are lent.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

#include "receiver/receiver_core.h"

class QChartView;
class QLabel;
class QPieSeries;
class QTimer;

namespace controls {
class RadioGroup;
class TzGradBtn;
class TzScope;
}  // namespace controls

namespace receiver {
struct Readouts;
}

namespace frontpanel {

class DebugPanel;
class ExtraSettingsPanel;
class PanelHost;

class TsStatisticsPanel : public QObject {
    Q_OBJECT

  public:
    // What the panel reads and asks of the rest of the window.
    struct Host {
        // The statistics the core decided with the tick shown now, if it did.
        std::function<const receiver::TsStatisticsOutcome*()> tickOutcome;
        // The facts a tick of the statistics is decided with.
        std::function<std::uint32_t()> tickPeriodMs;
        std::function<std::uint32_t()> nowMs;
        std::function<bool()> audioPidFound;
        // The window's read-outs and their setters.
        std::function<const receiver::Readouts&()> readouts;
        std::function<void(const QString&)> showTsBitrate;
        std::function<void(const QString&)> showInputBitrate;
        std::function<int()> vlcInstances;
        std::function<bool()> expertView;
        // The standard decoded is DVB-S2, or chosen so.
        std::function<bool()> dvbs2;
        std::function<bool()> lowSymbolRate;
        std::function<double()> computedBitrateKbps;
        // The demodulator path as it is now: its address and offset.
        std::function<receiver::TickRequest()> demodPath;
        // The window's deferred wait, and whether one holds the tick.
        std::function<bool()> waitPending;
        std::function<void(std::uint32_t ms, std::function<void(bool)> then)> deferWait;
    };
    // Widgets of the window the panel writes to.
    struct Lent {
        controls::RadioGroup* tsDisplayMode;
        controls::TzScope* bitrateScope;
        QLabel* tsBitrate;
        QLabel* averageBitrate;
        QLabel* bytesReceived;
    };

    // The shares and the reset go on `decoding`, the packet-rate button and the chart on
    // `settings`.
    TsStatisticsPanel(PanelHost& host, Host callbacks, Lent lent, DebugPanel& debug,
                      ExtraSettingsPanel& extra, QWidget* decoding, QWidget* settings,
                      QObject* parent);

    void TsStatisticsStep();
    // The window's facts a tick of the statistics is decided with, as they stand now.
    receiver::TsStatisticsRequest tsStatisticsRequest();
    // The statistics the core keeps of what the TS reader counted.
    receiver::TsStatistics tsStatistics() const;
    void TSdisplayModeRgClick();
    void TmrfaitMesureTSrateTimer();
    void ResetPurcentBtnClick();
    void AfficheFIFOTsBitrate();
    void AfficheTsSpeed();
    void clearStatistics();
    // The shares and their bitrates as unknown.
    void showSharesUnknown();
    void setPayloadTitle(const QString& station);
    // The pie's size, a fraction of the chart's.
    void setPieSize(double size);
    void stopPacketRate();

    // The bytes the last tick counted.
    std::int32_t bytesThisTick() const { return BytesThisTick; }
    // The widgets the window's layout places.
    QWidget* packetRateButton() const;
    QChartView* payloadChart() const { return Chart1; }

  signals:
    // The MODCOD display is due again: counting started, or the extra panel asks for it.
    void modcodDue();
    // The shares were shown: the bitrate may have crossed the limit.
    void sharesShown();
    // The "TS from" choice: the error counter of the demodulator's view, or the others.
    void errorCountViewChanged(bool demodView);
    // The percentages were reset: the PID analysis starts again.
    void percentagesReset();

  private:
    void showDemodPacketRate(std::uint8_t address, std::uint16_t offset);
    void showDemodPacketCount(std::uint8_t e12, std::uint8_t e11, std::uint8_t e10);

    PanelHost& m_host;
    Host m_callbacks;
    Lent m_lent;
    DebugPanel& m_debug;
    ExtraSettingsPanel& m_extra;
    QWidget* m_settings;

    QLabel* NullPacketsPourcentMoyenTxt;
    QLabel* VideoPacketsPourcentMoyenTxt;
    QLabel* AudioPacketsPourcentMoyenTxt;
    QLabel* VideoPacketsBitrateTxt;
    QLabel* AudioPacketsBitrateTxt;
    QLabel* NullPacketHappy;
    controls::TzGradBtn* RestPurcentBtn;
    controls::TzGradBtn* zGradBtn1;
    QTimer* TmrfaitMesureTSrate;
    QPieSeries* PayloadPie;
    QChartView* Chart1;
    std::int32_t BytesThisTick = 0;
};

}  // namespace frontpanel
