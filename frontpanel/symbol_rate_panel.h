#pragma once
// The symbol-rate chain: the rate entered is checked and written on the core, the demodulator's
// clock ranges and loops follow it, and the rate found is read back and shown. Also the
// low-symbol-rate mode, which moves the master clock and retunes, the rate scan choice, the
// tuner's bandwidth bar the rate positions, and the tuner's frequency read back.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "receiver/measurements/signal_logic.h"

class QLabel;
class QSlider;
class QWidget;

namespace controls {
class RadioGroup;
class TzcCheckBox;
}  // namespace controls

namespace receiver {
struct SymbolRateChange;
struct SymbolRateResult;
struct TickReadings;
struct TickRequest;
}  // namespace receiver

namespace frontpanel {

class DebugPanel;
class ExtraSettingsPanel;
class LnbPanel;
class PanelHost;
class QO100Panel;
class SearchPanel;
class TuningPanel;

class SymbolRatePanel : public QObject {
    Q_OBJECT

  public:
    // What the panel reads of the window and of panels built after it.
    struct Elsewhere {
        std::function<bool()> expertView;
        // The tuner takes RF input A.
        std::function<bool()> inputA;
        std::function<receiver::TickRequest()> tickRequest;
        std::function<int()> dvbModeItem;
        std::function<double()> rollOff;
    };

    // Builds the rate scan choice on `settings`, the low-symbol-rate box and the bandwidth bar
    // on `tunerColumn`; the rest is built by the build* calls, in the window's order.
    SymbolRatePanel(PanelHost& host, QWidget* tunerColumn, QWidget* settings, QWidget& tracePanel,
                    DebugPanel& debug, TuningPanel& tuning, SearchPanel& search, LnbPanel& lnb,
                    QO100Panel& bandPlan, ExtraSettingsPanel& extra, Elsewhere elsewhere,
                    QObject* parent);

    // The minimum range choice and the timing registers on the debug panel.
    void buildClockRangeControls();
    // The rate found, its deviation and the carrier width on the settings panel.
    void buildReadBack();

    // The lowest symbol rate the entry takes, S/s.
    std::uint32_t symbolRateMinSps() const { return SymbolRateMin; }
    // The symbol rate read back and its offset from the rate asked.
    std::uint32_t symbolRateFoundSps() const { return SymbolRateFoundSps; }
    std::int32_t symbolRateOffsetSps() const { return SymbolRateOffsetSps; }
    // Where the automatic baseband gain steps.
    const receiver::BasebandGainThresholds& basebandGainThresholds() const {
        return bbGainThresholds;
    }
    bool lowSymbolRateChecked() const;
    int rateScanItem() const;
    // The tuner's bandwidth bar, which the tuner and AGC panel drives.
    QSlider* bandwidthBar() const { return TBarBandWidth; }
    bool narrowSignal() const;
    // Sets the NIM's tuner to this frequency (kHz); the frequency set goes to FreqMise.
    bool tuneTuner(std::uint32_t khz);

  public slots:
    void mskSymbolRateChange();
    void LowSRonoff();
    void RgSRfixClick();
    void OptimiseParametres();
    void AfficheSymbolrateDeviationAndCarrierWidth();
    // The same from a symbol rate already read.
    void AfficheSymbolrateDeviationAndCarrierWidth(const receiver::TickReadings& rate);
    // The tuner's frequency into FreqMiseTxt.
    void AfficheFrequency();
    // The tuner's frequency, and on the debug panel its registers, read back after a tune.
    void readBackTuner();
    void ApplyFirstSymbolRatePreset();
    // Each runs its handler when it changes.
    void setLowSymbolRateChecked(bool on);
    void setRateScanItem(int item);
    // The detected NIM's smallest symbol rate.
    void setSymbolRateMin(std::uint32_t sps);

  signals:
    // A symbol-rate change begins: the video playing stops.
    void playbackStopNeeded();
    void registerWritten(quint16 address, quint8 value);
    void demodModeConfigRead(quint8 value);
    // The symbol-rate registers are to be read into the register panel.
    void symbolRateRegistersDue();
    // The core's tuning has the capture limit of the new rate: the TS side follows.
    void captureLimitSet();
    // The bandwidth bar is positioned: the bandwidth is written whether it moved or not.
    void bandwidthDue();
    // The new rate is applied: the derotator, external displays and TS reader follow.
    void symbolRateApplied();
    // The tuner's registers are to be shown on the debug panel.
    void tunerContentsDue();
    // The master clock moves: the rates measured with the old one mean nothing.
    void clockChanging();
    void agc2ReferenceChosen(int reference);
    // The low-rate controls are shown on the debug panel: the carrier target's caption too.
    void carrierTargetCaptionShown();

  private:
    bool debugPanelVisible() const;
    void symbolRateChanged(const receiver::SymbolRateChange& change, bool debug, bool stv0910);
    // What the symbol-rate change's chip steps read and wrote, shown, and what follows.
    void symbolRateRangesWritten(const receiver::SymbolRateResult& r);
    // What follows the symbol-rate write of the symbol-rate change, and its settling.
    void symbolRateWritten(bool written);
    // `rate`: the symbol rate the core read after the settling wait, when it has a thread.
    void symbolRateSettled(const std::optional<receiver::TickReadings>& rate);
    // The rest of a symbol-rate change once the core's tuning has its capture limit.
    void analysisLimitSet();
    // The master clock and the symbol-rate ranges it gives, on the debug panel.
    void showClockRanges(bool stv0910);
    // The low-symbol-rate switch once the master clock is set: the limits and the retune.
    void lowSymbolRateClockSet(bool low, bool stv0910);
    void applyTunerBandwidth();

    PanelHost& m_host;
    QWidget* m_settings;
    QWidget& m_tracePanel;
    DebugPanel& m_debug;
    TuningPanel& m_tuning;
    SearchPanel& m_search;
    LnbPanel& m_lnb;
    QO100Panel& m_bandPlan;
    ExtraSettingsPanel& m_extra;
    Elsewhere m_elsewhere;

    std::uint32_t SymbolRateMin = 0;
    std::uint32_t SymbolRateFoundSps = 0;
    std::int32_t SymbolRateOffsetSps = 0;
    receiver::BasebandGainThresholds bbGainThresholds;

    controls::RadioGroup* RgSRfix;
    controls::TzcCheckBox* LowSRcheck;
    QSlider* TBarBandWidth;
    controls::RadioGroup* SRminiTuningRg = nullptr;
    QLabel* TMGCFGtxt = nullptr;
    QLabel* TMGCFG3txt = nullptr;
    QLabel* stSRlu = nullptr;
    QLabel* SRtrouveTxt = nullptr;
    QLabel* CarrierWidthTxt = nullptr;
    QLabel* stDeviationSymbolrate = nullptr;
};

}  // namespace frontpanel
