/*
 * Turns the window's frequency, offset and symbol-rate entries into tuning decisions without
 * touching the chips. planTuning derives the IF, the narrow-signal offset and the ppm-corrected
 * tuner target. mskFrequencyChange parses the entries, stores that plan in a TuningState copy and
 * decides whether to tune. Each function returns a changed copy or a result for the caller to
 * keep, and the set and found frequencies go back through the same ppm correction.
 */
#include "receiver/tuning/tuning_logic.h"

#include <algorithm>
#include <cmath>

#include "platform/delphi_format.h"

namespace receiver {
namespace {

std::int64_t nearest(double value) {
    return static_cast<std::int64_t>(std::nearbyint(value));
}

}  // namespace

TuningPlan planTuning(const TuningInput& in) {
    TuningPlan plan;
    if (in.offsetSubtracted) {
        // Subtracting takes the absolute difference: 10,491,500 entered with a 9,750,000 offset
        // gives an IF of 741,500 kHz, and swapping the two gives the same.
        plan.ifDemandedKhz = in.enteredKhz > in.lnbOffsetKhz ? in.enteredKhz - in.lnbOffsetKhz
                                                             : in.lnbOffsetKhz - in.enteredKhz;
    } else {
        plan.ifDemandedKhz = in.enteredKhz + in.lnbOffsetKhz;
    }
    std::uint32_t target = plan.ifDemandedKhz;

    // Narrow means at most 4000 kS/s below a 900 MHz IF, and at most 2400 kS/s from there up.
    const bool narrow = (target < 900'000 && in.symbolRateKs <= 4000) ||
                        (target >= 900'000 && in.symbolRateKs <= 2400);
    // A rate of 0 has no offset per symbol: treat it as a wide signal rather than divide by it.
    if (narrow && in.symbolRateKs > 0) {
        const std::int64_t rate = in.symbolRateKs;
        // The tuner sits below the carrier by 500 Hz per kS/s. NIM types above 1 use 1500 Hz at
        // rates up to 100 kS/s and 800 Hz up to 250 kS/s.
        std::int64_t offsetHz = -rate * 500;
        if (in.nimType > 1 && rate <= 100) {
            offsetHz = -rate * 1500;
        } else if (in.nimType > 1 && rate <= 250) {
            offsetHz = -rate * 800;
        }
        plan.offsetBarPosition = static_cast<int>(nearest(static_cast<double>(offsetHz) / rate));
        // For example, 1500 kS/s gives -750,000 Hz, a bar position of -500 and a shift of -750
        // kHz.
        const std::int64_t k = nearest(offsetHz / 1000.0);
        // If the shift would go under rangeMinKhz, a target already below it is clamped with no
        // offset. Otherwise it is clamped and the offset becomes the distance actually moved.
        if (static_cast<std::int64_t>(target) + k >= in.rangeMinKhz) {
            target = static_cast<std::uint32_t>(target + k);
        } else if (target < in.rangeMinKhz) {
            target = in.rangeMinKhz;
            offsetHz = 0;
        } else {
            offsetHz = (static_cast<std::int64_t>(in.rangeMinKhz) - target) * 1000;
            target = in.rangeMinKhz;
        }
        plan.narrowOffsetHz = static_cast<std::int32_t>(offsetHz);
    }

    // The ppm correction comes after the narrow shift, and the range check uses the corrected
    // target.
    target = static_cast<std::uint32_t>(target + ppmCorrectionKhz(target, in.ppm));
    plan.tunerTargetKhz = target;
    plan.inRange = target >= in.rangeMinKhz && target <= in.rangeMaxKhz;
    return plan;
}

std::uint16_t captureLimit(std::uint32_t symbolRateKs) {
    // At most 500 kS/s takes a quarter, up to 5000 a sixth and above that a third, then the result
    // is capped at 9360. So 27,500 gives 9166 and 30,000 gives 9360.
    std::uint32_t limit = symbolRateKs <= 500    ? symbolRateKs / 4
                          : symbolRateKs <= 5000 ? symbolRateKs / 6
                                                 : symbolRateKs / 3;
    limit &= 0xFFFF;
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(limit, 9360));
}

int bandwidthPosition(std::uint32_t symbolRateKs, std::uint8_t nimType, int sliderMaximum) {
    const std::int64_t x = nearest(symbolRateKs * 2.25);
    const int base = NimProfile::forType(nimType).isStv0913() ? 6 : 5;
    int i = 0;
    // Counts the steps whose (i + base) × 2000 fits under 2.25 × rate. For 27,500 kS/s, x is
    // 61,875 and base 5 gives i 26, before the slider maximum clamps it.
    while (i <= sliderMaximum && (i + base) * 2000 <= x) {
        ++i;
    }
    return std::min(i, sliderMaximum);
}

int frequencyScanWidthItem(std::uint32_t symbolRateKs) {
    const std::uint32_t steps[] = {4000, 2000, 1000, 500, 250, 125};
    // Picks the first step not above the rate: 1500 gives item 2, and anything under 125 gives
    // item 6.
    for (int i = 0; i < 6; ++i) {
        if (symbolRateKs >= steps[i]) {
            return i;
        }
    }
    return 6;
}

std::int64_t demodulatorSenseKhz(std::uint8_t nimType, std::int64_t khz) {
    return NimProfile::forType(nimType).demodulatorSenseKhz(khz);
}

std::int64_t ppmCorrectionKhz(std::uint32_t khz, double ppm) {
    // 741,500 kHz at 10 ppm is 7.415, which gives 7 kHz.
    return nearest(khz * ppm / 1'000'000.0);
}

std::int32_t carrierTargetKhz(std::uint32_t ifDemandedKhz, std::uint32_t tunerSetKhz, double ppm) {
    // With an IF of 741,500, 10 ppm and the tuner set at 741,000, the carrier target is 507 kHz.
    return static_cast<std::int32_t>(std::int64_t{ifDemandedKhz} +
                                     ppmCorrectionKhz(ifDemandedKhz, ppm) - tunerSetKhz);
}

std::int64_t foundFrequencyKhz(std::uint32_t tunerKhz, std::int32_t deviationKhz,
                               std::uint32_t ifDemandedKhz, double ppm) {
    return std::int64_t{tunerKhz} + deviationKhz - ppmCorrectionKhz(ifDemandedKhz, ppm);
}

std::optional<std::uint32_t> entryNumber(const QString& text) {
    bool ok = false;
    // Only trimmed decimal text is read, and a value past 32 bits keeps only its low 32 bits.
    const qulonglong value = text.trimmed().toULongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value & 0xFFFFFFFFu);
}

TuningState newStation(TuningState t) {
    t.FirstLockPending = true;
    t.WarmStartPossible = false;
    t.WarmStartArmed = false;
    return t;
}

FrequencyChange mskFrequencyChange(const FrequencyEntry& e, TuningState t) {
    FrequencyChange change;
    change.tuning = t;
    change.badFrequencyLogged = e.badFrequencyLogged;
    const auto entered = entryNumber(e.frequencyText);
    // A parse failure returns the untouched tuning with tune false and a log line.
    if (!entered) {
        change.log = platform::delphiFormat(QStringLiteral("Could not convert frequency %s ."),
                                            {e.frequencyText});
        return change;
    }
    const auto offset = entryNumber(e.offsetText);
    if (!offset) {
        change.log = platform::delphiFormat(QStringLiteral("Could not convert Offset: %s ."),
                                            {e.offsetText});
        return change;
    }
    t.EnteredFrequencyKhz = *entered;
    t.LnbOffsetKhz = *offset;

    TuningInput input;
    input.enteredKhz = *entered;
    input.lnbOffsetKhz = *offset;
    input.offsetSubtracted = e.offsetSubtracted;
    input.symbolRateKs = t.SymbolRateKs;
    input.nimType = e.nimType;
    input.ppm = e.ppm;
    input.rangeMinKhz = e.rangeMinKhz;
    input.rangeMaxKhz = e.rangeMaxKhz;
    const TuningPlan plan = planTuning(input);
    // The plan is stored even when out of range, so the tuning holds the refused target.
    t.IfDemandedKhz = plan.ifDemandedKhz;
    t.NarrowOffsetHz = plan.narrowOffsetHz;
    t.TunerTargetKhz = plan.tunerTargetKhz;
    change.tuning = t;
    change.plan = plan;
    if (!plan.inRange) {
        // Every retune (a new symbol rate moves the target a little) repeats the check: the
        // same bad entry is said once.
        const QString key = QStringLiteral("%1 %2 %3")
                                .arg(*entered)
                                .arg(*offset)
                                .arg(e.offsetSubtracted ? '-' : '+');
        if (key != e.badFrequencyLogged) {
            change.log = QStringLiteral("Bad frequency: ") + QString::number(t.TunerTargetKhz);
            change.badFrequencyLogged = key;
        }
        return change;
    }
    change.tune = true;
    // Clearing the key lets the same bad entry be logged again after a good one.
    change.badFrequencyLogged.clear();
    return change;
}

TunerSetDecision tunerSet(bool ok, std::uint32_t actualKhz, double ppm, TuningState t) {
    TunerSetDecision d;
    if (ok) {
        // A failed set keeps the previous FreqMise, and the carrier target is taken from it.
        t.FreqMise = actualKhz;
    }
    d.tuning = t;
    d.searchStarts = ok;
    d.carrierTargetKhz = carrierTargetKhz(t.IfDemandedKhz, t.FreqMise, ppm);
    return d;
}

std::int64_t CopyFreqBtnClick(const TuningState& t, bool offsetSubtracted, double ppm) {
    const std::int64_t found =
        foundFrequencyKhz(t.TunerFrequencyKhz, t.DeviationKhz, t.IfDemandedKhz, ppm);
    // Brings the found frequency back to the entry's scale: the offset is added back when it was
    // subtracted and taken off when it was added.
    return offsetSubtracted ? found + t.LnbOffsetKhz : found - t.LnbOffsetKhz;
}

std::optional<LnbOffsetCorrection> CorrectLNBFreqBtnClick(bool definitiveLock, const TuningState& t,
                                                          double ppm) {
    if (!definitiveLock) {
        return std::nullopt;
    }
    const std::int64_t found =
        foundFrequencyKhz(t.TunerFrequencyKhz, t.DeviationKhz, t.IfDemandedKhz, ppm);
    // Entered 10,491,500 with found 741,500 gives a d of 9,750,000, which becomes a subtracted
    // offset of that size.
    const auto d = static_cast<std::int32_t>(std::int64_t{t.EnteredFrequencyKhz} - found);
    // A local oscillator above the carrier is subtracted, one below it added.
    return LnbOffsetCorrection{d >= 0, d >= 0 ? std::int64_t{d} : -std::int64_t{d}};
}

std::optional<QString> btnConfigureSRClick(int n, const ConfigSetup& config) {
    // n is 1-based. Out of range or unparsable gives nothing, and the result is padded to at least
    // five digits, so 1500 shows as 01500.
    if (n < 1 || n > static_cast<int>(config.SRValue.size())) {
        return std::nullopt;
    }
    const auto value = parseWholeNumber(config.SRValue[static_cast<std::size_t>(n - 1)]);
    if (!value) {
        return std::nullopt;
    }
    return platform::delphiFormat(QStringLiteral("%.5d"), {*value});
}

bool OffsetSignBtnClick(bool offsetSubtracted) {
    return !offsetSubtracted;
}

FreqPresetChoice btnConfigureFreqClick(int n, const ConfigSetup& config, bool keepOffset,
                                       TuningState t) {
    const auto i = static_cast<std::size_t>(n - 1);
    FreqPresetChoice choice;
    t.LastFreqPreset = static_cast<std::uint8_t>(n);
    t.FirstLockPending = true;
    choice.tuning = t;
    if (!keepOffset) {
        // A stored offset of zero or less reads as subtracted with its magnitude, and a positive
        // one as added.
        if (const auto offset = parseWholeNumber(config.FreqOffset[i])) {
            choice.offset = LnbOffsetCorrection{*offset <= 0, *offset > 0 ? *offset : -*offset};
        }
    }
    if (const auto value = parseWholeNumber(config.FreqValue[i])) {
        choice.frequencyKhz = static_cast<std::uint32_t>(*value);
    }
    choice.doppler = config.FreqDoppler[i] == QStringLiteral("yes");
    choice.fplugItem = config.FreqFplug[i] == QStringLiteral("B") ? 1 : 0;
    const QString& volt = config.FreqLNBvoltage[i];
    // The texts must match exactly, and any other voltage or tone text gives item 0.
    choice.lnbVoltageItem = volt == QStringLiteral("18") ? 2 : volt == QStringLiteral("13") ? 1 : 0;
    const QString& tone = config.Freq_22kHz[i];
    choice.toneItem = tone == QStringLiteral("TS") ? 2 : tone == QStringLiteral("On") ? 1 : 0;
    return choice;
}

SymbolRateChangeStart symbolRateChangeStarts(TuningState t, bool expertView) {
    SymbolRateChangeStart start;
    // The trace panel hides only in the expert view, and at most four times over the tuning's life
    // as counted in TracePanelHideCount.
    start.hideTracePanel = expertView && t.TracePanelHideCount < 4;
    if (start.hideTracePanel) {
        ++t.TracePanelHideCount;
    }
    t.SymbolRateChangeActive = true;
    t.FirstLockPending = true;
    start.tuning = t;
    return start;
}

std::vector<LowSrStep> lowSymbolRateBoxSteps(std::uint32_t rateSps, bool stv0910, bool checked) {
    using enum LowSrStep;
    std::vector<LowSrStep> steps;
    steps.reserve(5);
    if (stv0910) {
        // On the STV0910, under 80,000 S/s the box is checked and locked. Otherwise it stays
        // usable and is unchecked above 2,000,000.
        if (rateSps < 80'000) {
            steps.push_back(Check);
            steps.push_back(Disable);
        } else {
            steps.push_back(Enable);
            if (rateSps > 2'000'000) {
                steps.push_back(Uncheck);
            }
        }
        return steps;
    }
    if (checked) {
        // Checked and over 6,500,000: the box is unchecked and disabled, then judged again below
        // as unchecked.
        if (rateSps > 6'500'000) {
            steps.push_back(Uncheck);
            steps.push_back(Disable);
            checked = false;
        } else {
            steps.push_back(NarrowestRange);
            // Still checked: the narrowest range is chosen, and the box is usable from 180,000 up.
            steps.push_back(rateSps >= 180'000 ? Enable : Disable);
        }
    }
    // Looked at again once unchecked, as the box now stands.
    if (!checked) {
        // Unchecked and under 180,000: the box is checked and locked, and the narrowest range is
        // chosen.
        if (rateSps < 180'000) {
            steps.push_back(Check);
            steps.push_back(Disable);
            steps.push_back(NarrowestRange);
        } else {
            steps.push_back(rateSps <= 6'500'000 ? Enable : Disable);
        }
    }
    return steps;
}

std::optional<AcceptedSymbolRate> acceptSymbolRate(std::uint32_t rateKs,
                                                   std::uint32_t symbolRateMin, bool stv0910,
                                                   bool lowSrChecked, TuningState t) {
    const std::uint32_t rateSps = rateKs * 1000;
    // Below the clock's minimum the rate is refused and the tuning copy is dropped.
    if (rateSps < symbolRateMin) {
        return std::nullopt;
    }
    t.SymbolRateSps = rateSps;
    t.SymbolRateKs = rateKs;
    // The STV0910's low-symbol-rate clock is slower: its ranges step down sooner.
    const int item = stv0910 && lowSrChecked ? (rateSps <= 6'000'000    ? 2
                                                : rateSps <= 12'000'000 ? 1
                                                                        : 0)
                                             : (rateSps <= 12'000'000   ? 2
                                                : rateSps <= 25'000'000 ? 1
                                                                        : 0);
    // For example, 8000 kS/s gives item 1 with the STV0910 at low symbol rate and item 2
    // otherwise.
    return AcceptedSymbolRate{t, item};
}

TsDisplayMode tsDisplayModeFor(std::uint32_t symbolRateKs, std::optional<int> shownItem,
                               int savedItem) {
    // Above 4000 kS/s item 1 is forced and the flag cleared; at or below, the saved item returns
    // with the flag set.
    if (symbolRateKs > 4000) {
        // Kept only while the user's choice shows, or a second fast rate would keep item 1.
        return TsDisplayMode{1, false, shownItem.value_or(savedItem)};
    }
    return TsDisplayMode{savedItem, true, savedItem};
}

LowSymbolRateLimits lowSymbolRateClockSet(bool low, bool stv0910, bool debug, int dvbModeItem) {
    LowSymbolRateLimits limits;
    if (low) {
        // Other demodulators keep the default minimum in both modes, and a DVB mode item outside 0
        // to 2 leaves the AGC2 reference at its default.
        if (stv0910) {
            limits.symbolRateMin = debug ? 22000 : 25000;
        }
        const int positions[] = {211, 56, 87};
        if (dvbModeItem >= 0 && dvbModeItem < 3) {
            limits.agc2Reference = positions[dvbModeItem];
        }
    } else {
        if (stv0910) {
            limits.symbolRateMin = 65000;
        }
        limits.agc2Reference = 56;
    }
    return limits;
}

}  // namespace receiver
