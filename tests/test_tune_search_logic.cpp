// The decisions of the tuning entry and the search, without a window: what is accepted or
// refused, what the tuning state becomes and which search mode follows.

#include <gtest/gtest.h>

#include "tests/qt_print.h"

#include "receiver/search/search_logic.h"
#include "receiver/tuning/tuning_logic.h"

using namespace receiver;

namespace {

// Every case shares the accepted range of 650,000 to 2,600,000 kHz and NIM type 5, so the tests
// below vary only the frequency text, the offset text and the offset sign.
FrequencyEntry entryFor(const char* frequency, const char* offset, bool subtracted = true) {
    FrequencyEntry e;
    e.frequencyText = QString::fromLatin1(frequency);
    e.offsetText = QString::fromLatin1(offset);
    e.offsetSubtracted = subtracted;
    e.nimType = 5;
    e.rangeMinKhz = 650'000;
    e.rangeMaxKhz = 2'600'000;
    return e;
}

// A tuned symbol rate of 27,500 kS/s sits above the 2,400 kS/s narrow limit, so the narrow offset
// is 0 and the tuner target equals the plain difference of frequency and offset.
TuningState wideStation() {
    TuningState t;
    t.SymbolRateKs = 27500;
    t.SymbolRateSps = 27'500'000;
    return t;
}

// Traced: 10,400,000 − 9,750,000 = 650,000, the minimum itself; 12,350,000 − 9,750,000 =
// 2,600,000, the maximum; the same first entry with the offset added gives 10,400,000 + 9,750,000
// = 20,150,000, which is refused; 1,500,000 − 100,000 = 1,400,000 shows that a larger offset still
// gives a positive frequency inside the range.
TEST(FrequencyChange, AcceptsTheRangeInclusiveAndRefusesOutsideIt) {
    const struct {
        const char* frequency;
        const char* offset;
        bool subtracted;
        bool tune;
        const char* log;
    } cases[] = {
        {"10400000", "09750000", true, true, ""},  // 650000: the minimum itself
        {"10399999", "09750000", true, false, "Bad frequency: 649999"},
        {"12350000", "09750000", true, true, ""},  // 2600000: the maximum itself
        {"12350001", "09750000", true, false, "Bad frequency: 2600001"},
        // The sign decides: the same entry added lands far above the range.
        {"10400000", "09750000", false, false, "Bad frequency: 20150000"},
        // An offset larger than the frequency gives the positive difference.
        {"00100000", "01500000", true, true, ""},
        {"01500000", "00000000", true, true, ""},  // a direct IF entry
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        const FrequencyChange change =
            mskFrequencyChange(entryFor(c.frequency, c.offset, c.subtracted), wideStation());
        // Even a refused frequency comes back with a plan. Only text that does not convert to a
        // number leaves the plan empty, as the next test shows.
        ASSERT_TRUE(change.plan);
        EXPECT_EQ(change.tune, c.tune);
        EXPECT_EQ(change.log, QString::fromLatin1(c.log));
        // Refused or not, the state says what was entered and asked for.
        EXPECT_EQ(change.tuning.EnteredFrequencyKhz, QString::fromLatin1(c.frequency).toUInt());
        EXPECT_EQ(change.tuning.LnbOffsetKhz, QString::fromLatin1(c.offset).toUInt());
        // In accepted and refused cases alike, the tuning state's target is the plan's target.
        EXPECT_EQ(change.tuning.TunerTargetKhz, change.plan->tunerTargetKhz);
    }
}

// When conversion fails, the previous tuning state must come back unchanged, so these values are
// set to something other than the defaults.
TEST(FrequencyChange, AnEntryThatIsNotANumberChangesNothing) {
    TuningState before = wideStation();
    before.EnteredFrequencyKhz = 10'491'500;
    before.TunerTargetKhz = 741'500;
    const struct {
        const char* frequency;
        const char* offset;
        const char* log;
    } cases[] = {
        {"1049x500", "09750000", "Could not convert frequency 1049x500 ."},
        {"", "09750000", "Could not convert frequency  ."},
        {"10491500", "97-50000", "Could not convert Offset: 97-50000 ."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        FrequencyEntry e = entryFor(c.frequency, c.offset);
        // Some remembered bad-entry text is set here. This proves that a conversion failure leaves
        // it as it was instead of clearing or replacing it.
        e.badFrequencyLogged = QStringLiteral("1 2 -");
        const FrequencyChange change = mskFrequencyChange(e, before);
        EXPECT_FALSE(change.plan);
        EXPECT_FALSE(change.tune);
        // Each log quotes the text exactly as typed. An empty frequency therefore gives two spaces
        // before the full stop.
        EXPECT_EQ(change.log, QString::fromLatin1(c.log));
        EXPECT_EQ(change.tuning.EnteredFrequencyKhz, 10'491'500u);
        EXPECT_EQ(change.tuning.TunerTargetKhz, 741'500u);
        EXPECT_EQ(change.badFrequencyLogged, e.badFrequencyLogged);
    }
}

// The remembered text from the first refusal is fed back the way the window would keep it. The
// same entry is then refused again without any log line.
TEST(FrequencyChange, ABadFrequencyIsToldOnceUntilTheEntryChanges) {
    FrequencyEntry e = entryFor("10399999", "09750000");
    FrequencyChange first = mskFrequencyChange(e, wideStation());
    EXPECT_EQ(first.log, QStringLiteral("Bad frequency: 649999"));

    e.badFrequencyLogged = first.badFrequencyLogged;
    const FrequencyChange again = mskFrequencyChange(e, wideStation());
    EXPECT_FALSE(again.tune);
    EXPECT_TRUE(again.log.isEmpty());

    // The other sign is another entry, and a good entry forgets the bad one.
    FrequencyEntry plus = e;
    // With the offset added, 1 + 2 = 3 kHz lies far below the minimum. It is logged even though a
    // bad entry is remembered, because the sign makes it a different entry.
    plus.frequencyText = QStringLiteral("00000001");
    plus.offsetText = QStringLiteral("00000002");
    plus.offsetSubtracted = false;
    EXPECT_EQ(mskFrequencyChange(plus, wideStation()).log, QStringLiteral("Bad frequency: 3"));
    // 10,491,500 − 9,750,000 = 741,500 lies inside the range. Accepting it empties the remembered
    // bad-entry text, so a later bad entry is logged again.
    FrequencyEntry good = e;
    good.frequencyText = QStringLiteral("10491500");
    const FrequencyChange accepted = mskFrequencyChange(good, wideStation());
    EXPECT_TRUE(accepted.tune);
    EXPECT_TRUE(accepted.badFrequencyLogged.isEmpty());
}

// At 2,400 kS/s or less the tuner is aimed 1,200,000 Hz lower: 900,000 − 1,200 = 898,800 kHz. The
// demanded IF stays 900,000 kHz whatever the rate.
TEST(FrequencyChange, TheTunedSymbolRateDecidesNarrowOrWide) {
    const struct {
        std::uint32_t rateKs;
        std::int32_t narrowHz;
        std::uint32_t target;
    } cases[] = {
        {2400, -1'200'000, 898'800},  // narrow at 900 MHz
        {2401, 0, 900'000},
        {27500, 0, 900'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rateKs);
        TuningState t;
        t.SymbolRateKs = c.rateKs;
        // This is a direct IF entry: a frequency of 900,000 with a zero offset, subtracted.
        const FrequencyChange change = mskFrequencyChange(entryFor("00900000", "00000000"), t);
        EXPECT_EQ(change.tuning.NarrowOffsetHz, c.narrowHz);
        EXPECT_EQ(change.tuning.TunerTargetKhz, c.target);
        EXPECT_EQ(change.tuning.IfDemandedKhz, 900'000u);
    }
}

TEST(FrequencyChange, ANewStationWaitsForAFirstLockAndStartsCold) {
    TuningState t;
    t.FirstLockPending = false;
    t.WarmStartPossible = true;
    t.WarmStartArmed = true;
    t.SearchStartCount = 12;
    // newStation sets the first-lock wait again and drops both warm-start flags. The search
    // counter is kept at 12.
    const TuningState after = newStation(t);
    EXPECT_TRUE(after.FirstLockPending);
    EXPECT_FALSE(after.WarmStartPossible);
    EXPECT_FALSE(after.WarmStartArmed);
    EXPECT_EQ(after.SearchStartCount, 12);
}

TEST(TunerSet, KeepsWhatTheTunerSetAndAimsTheCarrierWithThePpmCorrection) {
    const struct {
        bool ok;
        double ppm;
        std::uint32_t freqMise;
        std::int32_t carrierTarget;
    } cases[] = {
        // 1,255,000 kHz: +20 ppm is 25.1 kHz more asked of the tuner, so the carrier sits
        // that much above what it set.
        {true, 0, 1'254'800, 200},
        {true, 20, 1'254'800, 225},
        {true, -20, 1'254'800, 175},
        // A failed write keeps the previous frequency and starts no search.
        {false, 20, 1'000'000, 255'025},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ppm);
        TuningState t;
        t.IfDemandedKhz = 1'255'000;
        t.FreqMise = 1'000'000;
        // Traced: demanded IF 1,255,000 minus the 1,254,800 that was set gives 200. The correction
        // is 1,255,000 × 20 ppm = 25.1 kHz, giving 225.1 → 225, or 174.9 → 175 at −20 ppm. After a
        // failed write, FreqMise stays 1,000,000, so the target is 255,000 + 25.1 → 255,025.
        const TunerSetDecision d = tunerSet(c.ok, 1'254'800, c.ppm, t);
        EXPECT_EQ(d.searchStarts, c.ok);
        EXPECT_EQ(d.tuning.FreqMise, c.freqMise);
        EXPECT_EQ(d.carrierTargetKhz, c.carrierTarget);
    }
}

TEST(FoundFrequency, CopyAndAdaptKeepTheOffsetSign) {
    TuningState t;
    t.IfDemandedKhz = 741'500;
    t.TunerFrequencyKhz = 741'000;
    t.DeviationKhz = 510;  // found at 741,510 kHz
    t.LnbOffsetKhz = 9'750'000;
    // The found frequency is tuner 741,000 + deviation 510 = 741,510. With the offset subtracted,
    // the copy adds 9,750,000 back; with it added, the copy subtracts it and can go negative. At
    // 20 ppm, 741,510 × 20e-6 ≈ 14.8 rounds to 15 and is taken off.
    EXPECT_EQ(CopyFreqBtnClick(t, true, 0), 10'491'510);
    EXPECT_EQ(CopyFreqBtnClick(t, false, 0), 741'510 - 9'750'000);
    // The crystal's correction is taken back off what was found.
    EXPECT_EQ(CopyFreqBtnClick(t, true, 20), 10'491'510 - 15);

    const struct {
        std::uint32_t entered;
        bool subtracted;
        std::int64_t offset;
    } cases[] = {
        {10'491'500, true, 9'749'990},  // oscillator below the carrier: subtracted
        {741'510, true, 0},             // found where entered: zero offset, "-"
        {500'000, false, 241'510},      // entered below what was found: added
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entered);
        t.EnteredFrequencyKhz = c.entered;
        // The offset is the entered frequency minus the found frequency. 10,491,500 − 741,510 =
        // 9,749,990 gives subtracted. Equal values give 0, which is also treated as subtracted.
        // 500,000 − 741,510 is negative, so its size, 241,510, is added instead.
        const auto correction = CorrectLNBFreqBtnClick(true, t, 0);
        ASSERT_TRUE(correction);
        EXPECT_EQ(correction->offsetSubtracted, c.subtracted);
        EXPECT_EQ(correction->offsetKhz, c.offset);
    }
    // When the first argument is false, no correction comes back, whatever the state holds.
    EXPECT_FALSE(CorrectLNBFreqBtnClick(false, t, 0));
}

TEST(FreqPreset, TakesTheSettingsExactWordsAndTheOffsetSign) {
    const struct {
        const char *offset, *value, *doppler, *fplug, *volt, *tone;
        bool keep;
        std::optional<bool> subtracted;
        std::int64_t offsetKhz;
        std::optional<std::uint32_t> frequency;
        bool dopplerOn;
        int fplugItem, voltItem, toneItem;
    } cases[] = {
        // A negative offset in the file is subtracted, a positive one added, zero subtracted.
        {"-9750000", "10491500", "yes", "B", "18", "TS", false, true, 9'750'000, 10'491'500, true,
         1, 2, 2},
        {"9750000", "10491500", "no", "A", "13", "On", false, false, 9'750'000, 10'491'500, false,
         0, 1, 1},
        {"0", "1255000", "Yes", "b", "14", "on", false, true, 0, 1'255'000, false, 0, 0, 0},
        // A kept offset or one that is not a number leaves the entry as it is.
        {"-9750000", "1255000", "", "", "", "", true, std::nullopt, 0, 1'255'000, false, 0, 0, 0},
        {"x", "1255000", "", "", "", "", false, std::nullopt, 0, 1'255'000, false, 0, 0, 0},
        // No frequency: the preset stops before the entry.
        {"0", "", "", "", "", "", false, true, 0, std::nullopt, false, 0, 0, 0},
    };
    // Preset 3 reads slot 2 of each settings array.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << c.value);
        ConfigSetup config;
        // Only slot 2 is filled, so a lookup at any other index would see empty text.
        config.FreqOffset[2] = QString::fromLatin1(c.offset);
        config.FreqValue[2] = QString::fromLatin1(c.value);
        config.FreqDoppler[2] = QString::fromLatin1(c.doppler);
        config.FreqFplug[2] = QString::fromLatin1(c.fplug);
        config.FreqLNBvoltage[2] = QString::fromLatin1(c.volt);
        config.Freq_22kHz[2] = QString::fromLatin1(c.tone);
        TuningState t;
        t.FirstLockPending = false;
        // Every preset records its number and sets the first-lock wait again, including one that
        // stops for lack of a frequency.
        const FreqPresetChoice choice = btnConfigureFreqClick(3, config, c.keep, t);
        EXPECT_EQ(choice.tuning.LastFreqPreset, 3);
        EXPECT_TRUE(choice.tuning.FirstLockPending);
        // The offset is absent when the kept flag is set or the offset text is not a number.
        ASSERT_EQ(choice.offset.has_value(), c.subtracted.has_value());
        if (choice.offset) {
            EXPECT_EQ(choice.offset->offsetSubtracted, *c.subtracted);
            EXPECT_EQ(choice.offset->offsetKhz, c.offsetKhz);
        }
        // As the cases show, the words are compared without regard to case: "yes" and "Yes" turn
        // Doppler on, and "B" and "b" both give item 1. The voltage "18" gives item 2, "13" gives
        // 1, and "14" or empty gives 0.
        EXPECT_EQ(choice.frequencyKhz, c.frequency);
        EXPECT_EQ(choice.doppler, c.dopplerOn);
        EXPECT_EQ(choice.fplugItem, c.fplugItem);
        EXPECT_EQ(choice.lnbVoltageItem, c.voltItem);
        EXPECT_EQ(choice.toneItem, c.toneItem);
    }
}

TEST(SymbolRatePreset, EntersTheWholeNumberAsFiveDigits) {
    const struct {
        int n;
        const char* value;
        std::optional<QString> entry;
    } cases[] = {
        {1, "250", QStringLiteral("00250")},
        {8, "27500", QStringLiteral("27500")},
        // Above 16 bits the value stays whole, also in presets 1 and 6.
        {1, "70000", QStringLiteral("70000")},
        {6, "70000", QStringLiteral("70000")},
        {3, "123456", QStringLiteral("123456")},
        // Not a number: the entry stays as it is.
        {2, "", std::nullopt},
        {2, "2k", std::nullopt},
        // No such preset.
        {0, "250", std::nullopt},
        {9, "250", std::nullopt},
    };
    // Preset n reads SRValue[n − 1].
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.value);
        ConfigSetup config;
        // Every slot is first set to "x", so reading the wrong slot would give no entry and the
        // case would fail.
        for (QString& v : config.SRValue) {
            v = QStringLiteral("x");
        }
        if (c.n >= 1 && c.n <= 8) {
            config.SRValue[std::size_t(c.n - 1)] = QString::fromLatin1(c.value);
        } else {
            // For a preset number outside 1 to 8, every slot holds the value. A refusal can then
            // only come from the preset number, never from an "x".
            config.SRValue.fill(QString::fromLatin1(c.value));
        }
        // The whole number is zero-padded to five digits, 250 → "00250". Longer values such as
        // 123456 are kept whole, never cut.
        EXPECT_EQ(btnConfigureSRClick(c.n, config), c.entry);
    }
}

TEST(OffsetSign, AClickTurnsToTheOtherSign) {
    EXPECT_FALSE(OffsetSignBtnClick(true));
    EXPECT_TRUE(OffsetSignBtnClick(false));
}

// tsDisplayModeFor takes the rate, the user's choice (or none while it is hidden) and the saved
// item. Above 4,000 kS/s it forces item 1, hides the choice and saves the user's item.
TEST(SymbolRateChange, AFastRateForcesTheTsDisplayAndGivesTheChoiceBack) {
    // The user chose item 2; a fast rate forces item 1 and keeps 2.
    TsDisplayMode mode = tsDisplayModeFor(4001, 2, 0);
    EXPECT_EQ(mode.item, 1);
    EXPECT_FALSE(mode.shown);
    EXPECT_EQ(mode.savedItem, 2);
    // A second fast rate, with the choice hidden, must not keep the forced item.
    mode = tsDisplayModeFor(27500, std::nullopt, mode.savedItem);
    // The choice is hidden on this second call, so it is passed as nullopt, and the saved item
    // must stay 2 rather than become the forced 1.
    EXPECT_EQ(mode.savedItem, 2);
    // 4000 kS/s is slow enough: the choice comes back.
    mode = tsDisplayModeFor(4000, std::nullopt, mode.savedItem);
    // At exactly 4,000 kS/s the choice is shown again and the saved item is restored.
    EXPECT_EQ(mode.item, 2);
    EXPECT_TRUE(mode.shown);
}

// A rate is refused when rate × 1000 is below minSps: 64 × 1000 = 64,000 < 65,000. A minSps of 0
// accepts any rate. The range item is 2 up to 12,000 kS/s, 1 up to 25,000 and 0 above. On the
// STV0910 with the low-rate box checked, the steps fall at 6,000 and 12,000 instead.
TEST(SymbolRateChange, RefusedBelowTheMinimumAndRangedByTheRate) {
    const struct {
        std::uint32_t rateKs, minSps;
        bool stv0910, lowSr;
        bool accepted;
        int rangeItem;
    } cases[] = {
        {0, 65'000, true, false, false, 0},
        {64, 65'000, true, false, false, 0},
        {65, 65'000, true, false, true, 2},
        {20, 22'000, true, true, false, 0},
        {22, 22'000, true, true, true, 2},
        {12000, 0, false, false, true, 2},
        {12001, 0, false, false, true, 1},
        {25000, 0, false, false, true, 1},
        {25001, 0, false, false, true, 0},
        // The STV0910's low-symbol-rate clock steps the ranges down sooner; the box means
        // nothing to the others.
        {6000, 0, true, true, true, 2},
        {6001, 0, true, true, true, 1},
        {12001, 0, true, true, true, 0},
        {6001, 0, false, true, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rateKs);
        TuningState t;
        t.SymbolRateKs = 1500;
        t.SymbolRateSps = 1'500'000;
        const auto accepted = acceptSymbolRate(c.rateKs, c.minSps, c.stv0910, c.lowSr, t);
        ASSERT_EQ(accepted.has_value(), c.accepted);
        if (accepted) {
            EXPECT_EQ(accepted->tuning.SymbolRateKs, c.rateKs);
            // The rate in samples per second is always the accepted rate in kS/s times 1000.
            EXPECT_EQ(accepted->tuning.SymbolRateSps, c.rateKs * 1000);
            EXPECT_EQ(accepted->rangeItem, c.rangeItem);
        }
    }
}

// The low-symbol-rate box as the steps leave it.
struct LowSrBox {
    // The defaults match a box that is unchecked and enabled, with the narrowest range not asked
    // for.
    bool checked = false;
    bool enabled = true;
    bool narrowestRange = false;

    // Steps are applied in order, so a later step on the same flag overrides an earlier one.
    void apply(const std::vector<LowSrStep>& steps) {
        for (const LowSrStep step : steps) {
            switch (step) {
                case LowSrStep::Check:
                    checked = true;
                    break;
                case LowSrStep::Uncheck:
                    checked = false;
                    break;
                case LowSrStep::Enable:
                    enabled = true;
                    break;
                case LowSrStep::Disable:
                    enabled = false;
                    break;
                case LowSrStep::NarrowestRange:
                    narrowestRange = true;
                    break;
            }
        }
    }
};

// The table walks each threshold from both sides, with the box checked and unchecked beforehand.
// This separates forced states from the ones left to the user.
TEST(SymbolRateChange, TheLowSymbolRateBoxFollowsTheRate) {
    const struct {
        std::uint32_t rateSps;
        bool stv0910, checkedBefore;
        bool checked, enabled, narrowestRange;
    } cases[] = {
        // STV0910: forced on below 80 kS/s, forced off above 2 MS/s, the user's between.
        {79'000, true, false, true, false, false},
        {80'000, true, false, false, true, false},
        {80'000, true, true, true, true, false},
        {2'000'000, true, true, true, true, false},
        {2'001'000, true, true, false, true, false},
        // The others: forced on below 180 kS/s, off and locked above 6.5 MS/s.
        {179'000, false, false, true, false, true},
        {179'000, false, true, true, false, true},
        {180'000, false, false, false, true, false},
        {180'000, false, true, true, true, true},
        {6'500'000, false, true, true, true, true},
        {6'500'000, false, false, false, true, false},
        {6'501'000, false, true, false, false, false},
        {6'501'000, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rateSps << (c.stv0910 ? " stv0910" : "")
                                        << (c.checkedBefore ? " checked" : ""));
        LowSrBox box;
        box.checked = c.checkedBefore;
        // The steps act on a box that already holds the previous check. A rate that leaves the
        // check untouched, such as 80,000 on the STV0910, keeps whatever the user had.
        box.apply(lowSymbolRateBoxSteps(c.rateSps, c.stv0910, c.checkedBefore));
        EXPECT_EQ(box.checked, c.checked);
        EXPECT_EQ(box.enabled, c.enabled);
        EXPECT_EQ(box.narrowestRange, c.narrowestRange);
    }
}

TEST(SymbolRateChange, TheTracePanelMakesRoomFourTimesInTheExpertView) {
    TuningState t;
    int hidden = 0;
    // Six symbol-rate changes in the expert view hide the trace panel only on the first four. The
    // count then stays at 4.
    for (int i = 0; i < 6; ++i) {
        const SymbolRateChangeStart start = symbolRateChangeStarts(t, true);
        EXPECT_TRUE(start.tuning.SymbolRateChangeActive);
        EXPECT_TRUE(start.tuning.FirstLockPending);
        hidden += start.hideTracePanel ? 1 : 0;
        t = start.tuning;
    }
    EXPECT_EQ(hidden, 4);
    EXPECT_EQ(t.TracePanelHideCount, 4);
    // Outside the expert view the panel is never hidden and the count does not move.
    EXPECT_FALSE(symbolRateChangeStarts(TuningState{}, false).hideTracePanel);
    EXPECT_EQ(symbolRateChangeStarts(TuningState{}, false).tuning.TracePanelHideCount, 0);
}

TEST(LowSymbolRateMode, SetsTheMinimumRateOnTheStv0910AndTheAgc2Reference) {
    const struct {
        bool low, stv0910, debug;
        int dvbMode;
        std::optional<std::uint32_t> minimum;
        std::optional<int> agc2;
    } cases[] = {
        {true, true, false, 0, 25000, 211},        {true, true, true, 1, 22000, 56},
        {true, false, false, 2, std::nullopt, 87}, {true, true, false, -1, 25000, std::nullopt},
        {false, true, true, 2, 65000, 56},         {false, false, false, 0, std::nullopt, 56},
    };
    // On the STV0910 the minimum is 25,000 or 22,000 when low, and 65,000 when not low. Other
    // chips get no minimum. A DVB mode of −1 gives no AGC2 reference.
    for (const auto& c : cases) {
        const LowSymbolRateLimits limits =
            lowSymbolRateClockSet(c.low, c.stv0910, c.debug, c.dvbMode);
        EXPECT_EQ(limits.symbolRateMin, c.minimum);
        EXPECT_EQ(limits.agc2Reference, c.agc2);
    }
}

TEST(SearchCount, WrapsToZeroPastSixtyFiveThousand) {
    const struct { std::int32_t before, after; } cases[] = {{0, 1}, {64'999, 65'000}, {65'000, 0}};
    // Counting does not depend on the NIM, so type 1 serves for both calls.
    const NimProfile nim = NimProfile::forType(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        TuningState t;
        t.SearchStartCount = c.before;
        // A count of 65,000 wraps to 0, and 64,999 still becomes 65,000. The full search and the
        // short search share this rule.
        EXPECT_EQ(searchStarted(t).SearchStartCount, c.after);
        // The short search counts the same way.
        EXPECT_EQ(OnesearchClick(t, nim, false, kColdStartItem).tuning.SearchStartCount, c.after);
    }
}

TEST(Search, WarmOnlyWhenPossibleAndAskedFor) {
    const struct {
        bool possible, dx;
        int item;
        bool warmSwitch;
        int fullStartItem;
    } cases[] = {
        {true, true, kColdStartItem, true, kWarmStartItem},
        {true, true, kWarmStartItem, false, kWarmStartItem},  // already warm: no second write
        {true, false, kColdStartItem, false, kColdStartItem},
        {false, true, kColdStartItem, false, kColdStartItem},
        {false, false, 0, false, kColdStartItem},
    };
    const NimProfile nim = NimProfile::forType(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.possible << c.dx << c.item);
        TuningState t;
        t.WarmStartPossible = c.possible;
        const OneSearch one = OnesearchClick(t, nim, c.dx, c.item);
        EXPECT_EQ(one.warmSwitch, c.warmSwitch);
        EXPECT_EQ(one.tuning.WarmStartArmed, c.warmSwitch);
        // The full search's start item is warm only when a warm start is possible and asked for.
        // Unlike the short search, it does not skip the case where the item is already warm.
        EXPECT_EQ(StartSearchClick(t, nim, 0, c.dx).searchItem, c.fullStartItem);
    }
}

TEST(Search, TheDerotatorStartsAtTheTargetInTheDemodulatorsSense) {
    TuningState t;
    t.IfDemandedKhz = 1'255'000;
    t.FreqMise = 1'254'800;
    t.CarrierTargetKhz = -40;  // the last lock's measured offset, for the short search
    const struct {
        std::uint8_t nimType;
        double ppm;
        std::int32_t target, fullStart, shortStart;
    } cases[] = {
        {1, 0, 200, 200, -40},
        {1, 20, 225, 225, -40},
        {1, -20, 175, 175, -40},
        // Inverted spectrum: the target keeps the sky's sense, the derotator its mirror.
        {5, 20, 225, -225, 40},
        {2, 0, 200, -200, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.nimType) << " " << c.ppm);
        const NimProfile nim = NimProfile::forType(c.nimType);
        // The full search recomputes the target as demanded IF minus FreqMise plus the ppm
        // correction, the same figure tunerSet gives. For types 5 and 2 the derotator gets the
        // negated value.
        const SearchStart start = StartSearchClick(t, nim, c.ppm, false);
        EXPECT_EQ(start.tuning.CarrierTargetKhz, c.target);
        EXPECT_EQ(start.derotatorKhz, c.fullStart);
        // The short search uses the stored −40 from the last lock without recomputing it, and
        // negates it for the same NIM types. It is given the original state, not the one the full
        // search returned.
        EXPECT_EQ(OnesearchClick(t, nim, false, kColdStartItem).derotatorKhz, c.shortStart);
    }
}

TEST(Search, TheModeItemArmsOrDisarmsTheWarmStart) {
    const struct {
        int item;
        bool written;
        std::optional<bool> shown;
        bool armed;
    } cases[] = {
        {-1, false, std::nullopt, true},
        {kColdStartItem, true, false, false},
        {kWarmStartItem, true, true, true},
        {3, true, std::nullopt, true},  // other modes leave the warm start as it was
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        TuningState t;
        t.WarmStartArmed = true;
        // Item −1 writes nothing. Cold disarms the warm start and reports it hidden, and warm arms
        // it and reports it shown. Any other item is written but leaves the arming as it was and
        // reports nothing.
        const auto mode = ChangeAlgoRecherche(c.item, t);
        ASSERT_EQ(mode.has_value(), c.written);
        if (mode) {
            EXPECT_EQ(mode->warmShown, c.shown);
            EXPECT_EQ(mode->tuning.WarmStartArmed, c.armed);
        }
    }
    // Resetting to cold clears the possibility of a warm start. The warm-scan box only maps to the
    // warm or cold item.
    TuningState warm;
    warm.WarmStartPossible = true;
    EXPECT_FALSE(ResetColdBtnClick(warm).WarmStartPossible);
    EXPECT_EQ(WarmScanCheckClick(true), kWarmStartItem);
    EXPECT_EQ(WarmScanCheckClick(false), kColdStartItem);
}

TEST(Search, TheMiniSearchRunsOnlyWithoutLock) {
    const struct {
        std::uint8_t nimType;
        bool carrier, timing, definitive;
        bool search;
    } cases[] = {
        {1, true, true, false, false},
        {1, true, false, true, true},  // the single-path NIMs go by carrier and timing
        {1, false, true, true, true},
        {5, true, true, false, true},  // the STV0910 by the definitive lock
        {5, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.nimType) << c.carrier << c.timing << c.definitive);
        LockLevels levels;
        levels.CarrierLock = c.carrier;
        levels.TimingLock = c.timing;
        levels.DefinitiveLock = c.definitive;
        // The type 1 NIM searches unless both carrier and timing are locked. Type 5 searches
        // whenever the definitive lock is missing, whatever the other two levels say.
        EXPECT_EQ(MiniSearchClick(levels, NimProfile::forType(c.nimType)), c.search);
    }
}

}  // namespace
