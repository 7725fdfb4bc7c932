#pragma once
// The arithmetic of a retune: from the entered frequency, LNB offset and symbol rate to the
// tuner's target, the narrow-signal offset, and the limits that follow from the symbol rate.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "receiver/receiver_state.h"
#include "receiver/settings/config_setup.h"
#include "receiver/startup/nim_profile.h"

namespace receiver {

// The tuner's crystal error at a frequency: what a tuner asked for khz lands short of, in kHz
// (rounded). The tuner is asked for khz plus this; what it gives back is read with it taken
// off.
std::int64_t ppmCorrectionKhz(std::uint32_t khz, double ppm);
// Where the carrier is expected against the frequency the tuner set, in the sky's sense: the
// frequency wanted, corrected for the crystal, less the one set.
std::int32_t carrierTargetKhz(std::uint32_t ifDemandedKhz, std::uint32_t tunerSetKhz, double ppm);
// The frequency found by the demodulator, back at the intermediate frequency: the tuner's
// read-back plus the measured deviation, less the crystal correction.
std::int64_t foundFrequencyKhz(std::uint32_t tunerKhz, std::int32_t deviationKhz,
                               std::uint32_t ifDemandedKhz, double ppm);

struct TuningInput {
    std::uint32_t enteredKhz = 0;
    std::uint32_t lnbOffsetKhz = 0;
    bool offsetSubtracted = true;  // the sign button reads "-"
    std::uint32_t symbolRateKs = 0;
    std::uint8_t nimType = 0;
    double ppm = 0;
    std::uint32_t rangeMinKhz = 0;
    std::uint32_t rangeMaxKhz = 0;
};

struct TuningPlan {
    std::uint32_t ifDemandedKhz = 0;
    std::uint32_t tunerTargetKhz = 0;
    std::int32_t narrowOffsetHz = 0;
    int offsetBarPosition = 0;  // the offset per kS/s the slider shows
    bool inRange = false;
};

TuningPlan planTuning(const TuningInput& input);

// The TS reader's capture limit in TS blocks for a symbol rate.
std::uint16_t captureLimit(std::uint32_t symbolRateKs);
// The tuner bandwidth slider position for a symbol rate (2.25 x the rate).
int bandwidthPosition(std::uint32_t symbolRateKs, std::uint8_t nimType, int sliderMaximum);
// The item of the frequency-scan width selector ("+/- 8000 kHz" .. "+/-125 kHz").
int frequencyScanWidthItem(std::uint32_t symbolRateKs);
// A carrier offset as the demodulator sees it: mirrored on the NIMs whose spectrum reaches it
// inverted (the STV0913 and the STV0910 ones). Every search starts the derotator through this;
// the mirror is its own inverse, so an offset read back goes through it too.
std::int64_t demodulatorSenseKhz(std::uint8_t nimType, std::int64_t khz);

// A digits entry as the user left it: decimal, its low 32 bits kept; nothing when it is not a
// number.
std::optional<std::uint32_t> entryNumber(const QString& text);

// Any new frequency is a new station: a first lock is awaited again and the warm start is no
// longer possible (the search goes back to the cold start).
TuningState newStation(TuningState tuning);

// The frequency entries as the window holds them when they are applied.
struct FrequencyEntry {
    QString frequencyText;
    QString offsetText;
    bool offsetSubtracted = true;
    std::uint8_t nimType = 0;
    double ppm = 0;
    std::uint32_t rangeMinKhz = 0;
    std::uint32_t rangeMaxKhz = 0;
    // The out-of-range entry already told, so that retunes of it do not repeat the line.
    QString badFrequencyLogged;
};

struct FrequencyChange {
    TuningState tuning;
    // Empty when an entry is not a number: nothing is tuned and `log` says which.
    std::optional<TuningPlan> plan;
    // The plan is in the NIM's range: the tuner is set and the search follows. Otherwise both
    // entries are refused.
    bool tune = false;
    QString log;  // empty when there is nothing to say
    QString badFrequencyLogged;
};

// mskFrequencyChange: whether the entries are accepted, and the tuner's target when they are.
FrequencyChange mskFrequencyChange(const FrequencyEntry& entry, TuningState tuning);

struct TunerSetDecision {
    // The frequency the tuner driver set is kept only when the write succeeded.
    TuningState tuning;
    // The entries turn green and the search starts; grey and no search otherwise.
    bool searchStarts = false;
    // Where the carrier is expected once the tuner is set; applied after the search.
    std::int32_t carrierTargetKhz = 0;
};

// tunerSet: what a tuner write's outcome changes.
TunerSetDecision tunerSet(bool ok, std::uint32_t actualKhz, double ppm, TuningState tuning);

// The entered frequency that puts the found carrier in the tuner's centre (CopyFreqBtnClick).
std::int64_t CopyFreqBtnClick(const TuningState& tuning, bool offsetSubtracted, double ppm);

struct LnbOffsetCorrection {
    bool offsetSubtracted = true;
    std::int64_t offsetKhz = 0;
};

// CorrectLNBFreqBtnClick: the LNB offset that makes the entered frequency the one found; only
// on a definitive lock, when what was found means something.
std::optional<LnbOffsetCorrection> CorrectLNBFreqBtnClick(bool definitiveLock,
                                                          const TuningState& tuning, double ppm);

struct FreqPresetChoice {
    // The preset remembered, and a first lock awaited.
    TuningState tuning;
    // The preset's LNB offset, unless the offset is kept or the preset has no number.
    std::optional<LnbOffsetCorrection> offset;
    // Nothing when the preset's frequency is not a number: the preset stops there.
    std::optional<std::uint32_t> frequencyKhz;
    bool doppler = false;
    int fplugItem = 0;       // RF input A or B
    int lnbVoltageItem = 0;  // 0 V, 13 V, 18 V
    int toneItem = 0;        // off, on, tone burst
};

// btnConfigureFreqClick: what frequency preset n (1..8) of the settings puts in the entries
// and the selectors. The offset's sign in the file is the opposite of the button's: a
// negative or zero offset is subtracted.
FreqPresetChoice btnConfigureFreqClick(int n, const ConfigSetup& config, bool keepOffset,
                                       TuningState tuning);

// btnConfigureSRClick: what symbol-rate preset n (1..8) puts in the symbol-rate entry, as five
// digits; nothing when the preset is not a whole number (the entry stays). Every preset keeps
// its whole value: cut to 16 bits, 70000 would enter 04464.
std::optional<QString> btnConfigureSRClick(int n, const ConfigSetup& config);

// OffsetSignBtnClick: the LNB offset's sign after a click of its button, the other one.
bool OffsetSignBtnClick(bool offsetSubtracted);

struct SymbolRateChangeStart {
    TuningState tuning;
    bool hideTracePanel = false;
};

// The start of a symbol-rate change: it is running, a first lock is awaited, and in the
// expert view the trace panel makes room the first four times.
SymbolRateChangeStart symbolRateChangeStarts(TuningState tuning, bool expertView);

// What a symbol-rate change does to the low-symbol-rate box, in order. Changing the box's
// state runs its own handler, so the window applies these one by one.
enum class LowSrStep { Check, Uncheck, Enable, Disable, NarrowestRange };
std::vector<LowSrStep> lowSymbolRateBoxSteps(std::uint32_t rateSps, bool stv0910, bool checked);

struct AcceptedSymbolRate {
    TuningState tuning;
    // The item of the maximum-range selector ("mclk/2", "mclk/4", "mclk/8").
    int rangeItem = 0;
};

// Whether the entered rate is accepted (below the minimum it is refused and the previous one
// stays in force), and the range the demodulator searches it in.
std::optional<AcceptedSymbolRate> acceptSymbolRate(std::uint32_t rateKs,
                                                   std::uint32_t symbolRateMin, bool stv0910,
                                                   bool lowSrChecked, TuningState tuning);

struct TsDisplayMode {
    int item = 0;
    bool shown = true;
    // The user's choice, kept while a fast rate forces the 8-block reads.
    int savedItem = 0;
};

// The TS rate display's mode once a symbol rate is set: above 4000 kS/s the rate is taken
// from the 8-block reads only (item 1, the choice hidden); at or below it the user's choice
// comes back. `shownItem` is empty while the choice is hidden.
TsDisplayMode tsDisplayModeFor(std::uint32_t symbolRateKs, std::optional<int> shownItem,
                               int savedItem);

struct LowSymbolRateLimits {
    std::optional<std::uint32_t> symbolRateMin;
    std::optional<int> agc2Reference;
};

// lowSymbolRateClockSet: the smallest rate accepted and the AGC2 reference once the master
// clock has moved for the low-symbol-rate mode (on) or back (off).
LowSymbolRateLimits lowSymbolRateClockSet(bool low, bool stv0910, bool debug, int dvbModeItem);

}  // namespace receiver
