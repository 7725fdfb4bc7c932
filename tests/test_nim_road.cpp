// The NIM's set-up road, the tuner and RF-input choices, the LNB and tone choices and the
// settings load's choices, without a window.

#include <gtest/gtest.h>

#include <algorithm>

#include "receiver/settings/settings_load_logic.h"
#include "receiver/startup/nim_road.h"
#include "receiver/tuning/lnb_logic.h"

using namespace receiver;

namespace {

using Step = NimRoadStep;

// Linear search of the plan; `true` if the step appears anywhere in it.
bool has(const NimRoadPlan& plan, Step step) {
    return std::find(plan.begin(), plan.end(), step) != plan.end();
}

// Every step's position; a step that is not there counts as absent (-1).
long at(const NimRoadPlan& plan, Step step) {
    const auto it = std::find(plan.begin(), plan.end(), step);
    // The iterator difference is the step's index in the plan.
    return it == plan.end() ? -1 : it - plan.begin();
}

// Positions must strictly increase. A missing step is at -1, which is never above the starting
// `last` of -1 or any later position, so an absent step always makes this `false`.
bool inOrder(const NimRoadPlan& plan, std::initializer_list<Step> steps) {
    long last = -1;
    for (const Step step : steps) {
        const long position = at(plan, step);
        if (position <= last) {
            return false;
        }
        last = position;
    }
    return true;
}

// Sets exactly one of R1 and R2, so the road sees a board of one known kind.
ReceiverState boardWithR1(bool r1) {
    ReceiverState board;
    board.IsR1Board = r1;
    board.IsR2Board = !r1;
    return board;
}

// Types 1 to 4 on an R2 board must give exactly this list. The list includes `RfInputToggle`,
// which an R1 board leaves out.
TEST(NimRoad, TheWholeRoadOfASingleTunerNimInOrder) {
    const NimRoadPlan expected{Step::InitDemod,
                               Step::LogSeparator,
                               Step::DetectSynthesiser,
                               Step::TunerSetUp,
                               Step::InitLed,
                               Step::RfInputToggle,
                               Step::LnbOff,
                               Step::LowSymbolRate,
                               Step::SearchAlgorithm,
                               Step::BasebandGain,
                               Step::Bandwidth,
                               Step::Agc1PushPull,
                               Step::Agc1Reference,
                               Step::Agc2Reference,
                               Step::Agc2CoefficientReadBack,
                               Step::Agc1BetaAndPwmReadBack,
                               Step::SearchRangesReadBack,
                               Step::TsOutput,
                               Step::ErrorTypeControl,
                               Step::IqCompensationState,
                               Step::EqualiserConfig,
                               Step::ConstellModeAndPointOfMeasure,
                               Step::ConstellSpeedWritten};
    for (const std::uint8_t type : {1, 2, 3, 4}) {
        SCOPED_TRACE(type);
        // The comparison is on the whole vector, so an extra, missing or reordered step fails it.
        EXPECT_EQ(NimRoad(NimProfile::forType(type), boardWithR1(false)), expected);
    }
}

// Each row says which optional steps the NIM and the board add. The toggle appears only on non-R1
// boards. `EnableRfInputChoice` is placed before the STV6120 paths for types 5 and 6, after
// `Bandwidth` for type 7, and is absent for the rest.
TEST(NimRoad, WhatEachNimAndBoardAddsOrLeaves) {
    const struct {
        std::uint8_t type;
        bool r1;
        bool toggle;           // the RF-input choice runs through B to A
        bool stv6120Paths;     // enabled and written before the gain
        bool enableAfterGain;  // the second tuner's choice enabled after the bandwidth
    } cases[] = {
        {1, false, true, false, false}, {1, true, false, false, false},
        {3, true, false, false, false}, {5, false, true, true, false},
        {6, false, true, true, false},  {6, true, false, true, false},
        {7, false, true, false, true},  {7, true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "NIM " << int(c.type) << " R1 " << c.r1);
        const NimRoadPlan plan = NimRoad(NimProfile::forType(c.type), boardWithR1(c.r1));
        EXPECT_EQ(has(plan, Step::RfInputToggle), c.toggle);
        if (c.toggle) {
            // The toggle must sit between the LED set-up and switching the LNB off.
            EXPECT_TRUE(inOrder(plan, {Step::InitLed, Step::RfInputToggle, Step::LnbOff}));
        }
        EXPECT_EQ(has(plan, Step::Stv6120InputPaths), c.stv6120Paths);
        const long enabled = at(plan, Step::EnableRfInputChoice);
        if (c.stv6120Paths) {
            EXPECT_TRUE(inOrder(plan, {Step::SearchAlgorithm, Step::EnableRfInputChoice,
                                       Step::Stv6120InputPaths, Step::BasebandGain}));
        } else if (c.enableAfterGain) {
            EXPECT_TRUE(
                inOrder(plan, {Step::Bandwidth, Step::EnableRfInputChoice, Step::Agc1PushPull}));
        } else {
            // When neither case applies, `at` returns -1, meaning the step is not in the plan.
            EXPECT_EQ(enabled, -1);
        }
        // The count is checked as well, so a second enable anywhere in the plan fails even when
        // the order checks pass.
        EXPECT_EQ(std::count(plan.begin(), plan.end(), Step::EnableRfInputChoice),
                  c.stv6120Paths || c.enableAfterGain ? 1 : 0);
        // What only the reset does never comes at start-up.
        EXPECT_FALSE(has(plan, Step::DetectDemodulator));
        EXPECT_FALSE(has(plan, Step::FecValues));
        EXPECT_FALSE(has(plan, Step::DisplaysRearm));
        EXPECT_FALSE(has(plan, Step::ConstellSpeedShown));
    }
}

// `ResetNimSteps` takes no profile or board, so the reset plan is the same for every NIM.
TEST(NimRoad, TheResetDetectsAgainAndLeavesTheFirstStartsChoices) {
    const NimRoadPlan plan = ResetNimSteps();
    // The `ASSERT` stops the test before `front()` and `back()` are called on an empty vector.
    ASSERT_FALSE(plan.empty());
    EXPECT_EQ(plan.front(), Step::DetectDemodulator);
    EXPECT_EQ(plan.back(), Step::ConstellSpeedShown);
    // These first-start steps must be absent from the reset. This includes `ConstellSpeedWritten`,
    // which the reset replaces with `ConstellSpeedShown`.
    for (const Step left :
         {Step::InitLed, Step::RfInputToggle, Step::LnbOff, Step::EnableRfInputChoice,
          Step::Stv6120InputPaths, Step::ConstellSpeedWritten}) {
        EXPECT_FALSE(has(plan, left)) << int(left);
    }
    // The restarted chip gets its clock back before anything is measured on it; the FEC
    // values are read between the push-pull and the references; the displays get their
    // chance after the TS output.
    EXPECT_TRUE(inOrder(plan, {Step::DetectDemodulator,
                               Step::InitDemod,
                               Step::LogSeparator,
                               Step::DetectSynthesiser,
                               Step::TunerSetUp,
                               Step::LowSymbolRate,
                               Step::SearchAlgorithm,
                               Step::BasebandGain,
                               Step::Bandwidth,
                               Step::Agc1PushPull,
                               Step::FecValues,
                               Step::Agc1Reference,
                               Step::Agc2Reference,
                               Step::Agc2CoefficientReadBack,
                               Step::Agc1BetaAndPwmReadBack,
                               Step::SearchRangesReadBack,
                               Step::TsOutput,
                               Step::DisplaysRearm,
                               Step::ErrorTypeControl,
                               Step::IqCompensationState,
                               Step::EqualiserConfig,
                               Step::ConstellModeAndPointOfMeasure,
                               Step::ConstellSpeedShown}));
}

// Type 3 uses a gain bar of 2 to 14 starting at 7 and a checked "+3dB" push-pull. Types 1 and 4
// use 0 to 8 with "+1.2dB" unchecked, and only types 5 and 6 probe for an LNA. Type 0 gets no bar
// and no text.
TEST(TunerSetUp, TheGainBarAndPushPullGoWithTheTuner) {
    const struct {
        std::uint8_t type;
        std::optional<int> minimum, maximum, position;
        std::optional<QString> pushPull;
        bool pushPullChecked;
        bool detectLna;
    } cases[] = {
        {1, 0, 8, 0, QStringLiteral("+1.2dB"), false, false},
        {2, 0, 8, 0, std::nullopt, false, false},
        {3, 2, 14, 7, QStringLiteral("+3dB"), true, false},
        {4, 0, 8, 0, QStringLiteral("+1.2dB"), false, false},
        {5, 0, 8, 0, std::nullopt, false, true},
        {6, 0, 8, 0, std::nullopt, false, true},
        {7, 0, 8, 0, std::nullopt, false, false},
        // No NIM known: nothing to set, nothing to probe.
        {0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        // Each row is checked for both start kinds, and only `showAgcPreset` may differ between
        // them.
        for (const bool atStartUp : {true, false}) {
            const TunerSetUpPlan plan = tunerSetUp(NimProfile::forType(c.type), atStartUp);
            ASSERT_EQ(plan.gainBar.has_value(), c.minimum.has_value());
            if (plan.gainBar) {
                EXPECT_EQ(plan.gainBar->minimum, *c.minimum);
                EXPECT_EQ(plan.gainBar->maximum, *c.maximum);
                EXPECT_EQ(plan.gainBar->position, *c.position);
            }
            EXPECT_EQ(plan.pushPullText, c.pushPull);
            EXPECT_EQ(plan.pushPullChecked, c.pushPullChecked);
            EXPECT_EQ(plan.detectLna, c.detectLna);
            // The AGC1 preset the tuner start gives is shown at the first start only.
            EXPECT_EQ(plan.showAgcPreset, atStartUp);
        }
    }
}

// An LNA is started only when three things hold together: the profile has one, it is the first
// start, and the NIM is type 5 or 6.
TEST(TunerSetUp, AFoundLnaIsStartedAtTheFirstStartOnly) {
    NimProfile withLna = NimProfile::forType(5);
    withLna.lnaFound();
    NimProfile sevenWithLna = NimProfile::forType(7);
    // `hasLna` is set directly because `lnaFound` leaves type 7 unchanged. This shows the flag
    // alone does not start an LNA.
    sevenWithLna.hasLna = true;
    const struct {
        NimProfile nim;
        bool atStartUp, due;
    } cases[] = {
        {withLna, true, true},
        {withLna, false, false},
        {NimProfile::forType(5), true, false},
        // Without an STV6120 no LNA is started, whatever the profile says.
        {sevenWithLna, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lnaStartUpDue(c.nim, c.atStartUp), c.due)
            << int(c.nim.NimType) << " " << c.atStartUp;
    }
}

// Even with item 1 (input B) picked on a two-output board, a NIM without an RF-input choice is
// forced to A. It gets no output choice and no path writes.
TEST(FplugChoice, ASingleInputNimGoesBackToAAndDoesNothingElse) {
    for (const std::uint8_t type : {1, 2, 3, 4}) {
        const NimProfile nim = NimProfile::forType(type);
        const FplugChoice choice = FplugChoiceRgClick(
            {.rfInputChoice = nim.hasRfInputChoice(), .twoOutputBoard = true, .item = 1});
        EXPECT_TRUE(choice.forcedToA) << int(type);
        EXPECT_FALSE(choice.output) << int(type);
        EXPECT_FALSE(choice.writeStv6120Paths) << int(type);
    }
}

// Item 0 picks input A with paths 0 and 1, and item 1 picks B with the paths swapped. The output
// choice uses the chosen input's voltage and tone: B gives 18 V (LNB item 2) and tone item 2,
// while A gives 13 V (item 1) and tone item 0.
TEST(FplugChoice, TheChosenInputDrivesPathsAndTheOutputsChoices) {
    const struct {
        std::uint8_t type;
        bool twoOutputs;
        int item;
        bool inputA;
        int path1, path2;
        const char* lnbTitle;  // null: no output choice follows
        std::optional<int> lnbItem;
        int toneItem;
        bool stv6120;
    } cases[] = {
        // One-output board: the output's choices stay as they are.
        {5, false, 0, true, 0, 1, nullptr, std::nullopt, 0, true},
        {5, false, 1, false, 1, 0, nullptr, std::nullopt, 0, true},
        // Two outputs: A has 13 V and no tone kept, B 18 V and the tone on "TS".
        {6, true, 0, true, 0, 1, "A_Volt", 1, 0, true},
        {6, true, 1, false, 1, 0, "B_Volt", 2, 2, true},
        // NIM 7 has two STV6111: no input-path writes.
        {7, true, 1, false, 1, 0, "B_Volt", 2, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "NIM " << int(c.type) << " item " << c.item);
        const NimProfile nim = NimProfile::forType(c.type);
        // The designated initialisers name only these fields, so any other field of the request
        // keeps its default member value.
        const FplugChoice choice = FplugChoiceRgClick({.rfInputChoice = nim.hasRfInputChoice(),
                                                       .stv6120 = nim.hasStv6120(),
                                                       .twoOutputBoard = c.twoOutputs,
                                                       .item = c.item,
                                                       .lnbVoltageA = 13,
                                                       .lnbVoltageB = 18,
                                                       .tone22kA = 0,
                                                       .tone22kB = 2});
        EXPECT_FALSE(choice.forcedToA);
        EXPECT_EQ(choice.inputA, c.inputA);
        EXPECT_EQ(choice.path1Item, c.path1);
        EXPECT_EQ(choice.path2Item, c.path2);
        EXPECT_EQ(choice.writeStv6120Paths, c.stv6120);
        ASSERT_EQ(choice.output.has_value(), c.lnbTitle != nullptr);
        if (choice.output) {
            EXPECT_EQ(choice.output->lnbTitle, QString::fromLatin1(c.lnbTitle));
            EXPECT_EQ(choice.output->lnbItem, c.lnbItem);
            EXPECT_EQ(choice.output->toneTitle,
                      c.inputA ? QStringLiteral("A_22kHz") : QStringLiteral("B_22kHz"));
            EXPECT_EQ(choice.output->toneItem, c.toneItem);
        }
    }
}

// Only 0, 13 and 18 V map to items 0, 1 and 2. Any other voltage gives an empty item, and that
// empty item is passed on unchanged in the output choice.
TEST(FplugChoice, AVoltageNoItemShowsLeavesTheLnbChoice) {
    const struct {
        std::uint8_t volts;
        std::optional<int> item;
    } cases[] = {
        {0, 0}, {13, 1}, {18, 2}, {12, std::nullopt}, {14, std::nullopt}, {255, std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(lnbItemOfVoltage(c.volts), c.item) << int(c.volts);
        const FplugChoice choice = FplugChoiceRgClick(
            {.rfInputChoice = true, .twoOutputBoard = true, .item = 0, .lnbVoltageA = c.volts});
        ASSERT_TRUE(choice.output);
        EXPECT_EQ(choice.output->lnbItem, c.item) << int(c.volts);
    }
}

// Sets exactly one of Nox and Nox2, so one-output and two-output boards are told apart.
ReceiverState boardOf(bool twoOutputs) {
    ReceiverState board;
    board.IsNox2Board = twoOutputs;
    board.IsNoxBoard = !twoOutputs;
    return board;
}

// On a one-output board the voltage always goes to A and nothing is kept, whatever the caption
// says. On two outputs the caption picks the output, and the chosen voltage (item 1 gives 13, item
// 2 gives 18, item 0 gives 0) is kept for that output only.
TEST(LnbChoices, TheVoltageGoesToTheCaptionedOutputAndIsKeptOnTwoOutputs) {
    const struct {
        bool twoOutputs, captionA;
        int item;
        bool outputB;
        std::optional<std::uint8_t> keptA, keptB;
    } cases[] = {
        // One output: always A, nothing kept, whatever the caption says.
        {false, true, 1, false, std::nullopt, std::nullopt},
        {false, false, 2, false, std::nullopt, std::nullopt},
        {true, true, 1, false, 13, std::nullopt},
        {true, false, 2, true, std::nullopt, 18},
        {true, false, 0, true, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.twoOutputs << c.captionA << c.item);
        const LnbVoltageChoice choice =
            setVoltageLNBClick(boardOf(c.twoOutputs), c.item, c.captionA);
        EXPECT_EQ(choice.outputB, c.outputB);
        EXPECT_EQ(choice.voltageA, c.keptA);
        EXPECT_EQ(choice.voltageB, c.keptB);
    }
    // The G board has two outputs too.
    ReceiverState g;
    g.IsGBoard = true;
    EXPECT_TRUE(setVoltageLNBClick(g, 1, false).outputB);
}

// The outcome depends on the board, the demodulator, the caption, the item and whether the TS
// reader runs. With two outputs and an STV0910, the caption picks the output and the item is kept
// for it; for example, caption A with item 1 keeps 1 for A. Item 0 turns the tone off and item 1
// turns it on.
TEST(LnbChoices, TheToneSoundsOnOrWithTheReaderOnItsOutput) {
    const struct {
        bool twoOutputs, stv0910, captionB;
        int item;
        bool readerRunning;
        bool outputB, on;
        std::optional<std::uint8_t> keptA, keptB;
    } cases[] = {
        {false, true, true, 1, false, false, true, std::nullopt, std::nullopt},
        // A single-path demodulator drives one output, whatever the board.
        {true, false, true, 1, false, false, true, std::nullopt, std::nullopt},
        {true, true, true, 0, true, true, false, std::nullopt, 0},
        {true, true, false, 1, false, false, true, 1, std::nullopt},
        // "TS": on only while the TS reader runs.
        {true, true, true, 2, true, true, true, std::nullopt, 2},
        {true, true, true, 2, false, true, false, std::nullopt, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.twoOutputs << c.stv0910 << c.captionB << c.item << c.readerRunning);
        const ToneChoice choice = Switch22kHzOnOffClick(boardOf(c.twoOutputs), c.stv0910, c.item,
                                                        c.captionB, c.readerRunning);
        EXPECT_EQ(choice.outputB, c.outputB);
        EXPECT_EQ(choice.on, c.on);
        EXPECT_EQ(choice.toneA, c.keptA);
        EXPECT_EQ(choice.toneB, c.keptB);
    }
}

// The text "1" means automatic gain, and text that is not a number changes nothing. Type 1 halves
// its value: " 16 " is trimmed to 8, and "18" would be 9, which is above 8, so the bar goes to 0.
// Type 3 does not halve: "14" stays 14, while "16" and "-12" fall back to 7. Only types 5 and 7
// with a manual value ask for the TS crossing again.
TEST(SettingsLoadChoices, BasebandGainFromTheSwitchByTuner) {
    const struct {
        std::uint8_t type;
        const char* text;
        std::optional<bool> automatic;
        std::optional<int> bar;
        bool tsCrossing;
    } cases[] = {
        {1, "abc", std::nullopt, std::nullopt, false},
        {1, "1", true, std::nullopt, false},
        {5, "1", true, std::nullopt, false},
        {1, "0", false, 0, false},
        {1, " 16 ", false, 8, false},
        {1, "18", false, 0, false},
        // Halves go toward zero: -1 is 0 dB, -2 is -1 dB (out of range).
        {2, "-1", false, 0, false},
        {2, "-2", false, 0, false},
        {2, "7", false, 3, false},
        {3, "-10", false, 2, false},
        {3, "-12", false, 7, false},
        {3, "14", false, 14, false},
        {3, "16", false, 7, false},
        {3, "-11", false, 2, false},
        {5, "6", false, 3, true},
        {7, "20", false, 0, true},
        // No tuner known: the box is set, nothing else.
        {0, "6", false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "NIM " << int(c.type) << " '" << c.text << "'");
        const BasebandGainSetting s =
            applyBasebandGainSetting(QString::fromLatin1(c.text), NimProfile::forType(c.type));
        EXPECT_EQ(s.automatic, c.automatic);
        EXPECT_EQ(s.barPosition, c.bar);
        EXPECT_EQ(s.tsCrossingAgain, c.tsCrossing);
    }
}

// The rate is padded to five digits. With the switch "0" a rate counts as low below 180; with "1"
// or an empty switch it counts as low below 6500. Rates above 99999, negative or fractional rates
// and empty text leave the entry as it is.
TEST(SettingsLoadChoices, TheFirstSymbolRateAndTheLowRateBox) {
    const struct {
        const char* rate;
        const char* lowSwitch;
        const char* text;  // null: the entry is left
        bool low;
    } cases[] = {
        {"1500", "0", "01500", false},
        {"179", "0", "00179", true},
        {"180", "0", "00180", false},
        {"6499", "1", "06499", true},
        {"6500", "1", "06500", false},
        {"6499", "", "06499", true},
        {"0", "0", "00000", true},
        {"99999", "0", "99999", false},
        // Not cut to 16 bits.
        {"70000", "1", "70000", false},
        {"100000", "0", nullptr, false},
        {"-1", "0", nullptr, false},
        {"1.5", "0", nullptr, false},
        {"", "0", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " / " << c.lowSwitch);
        const auto first =
            firstSymbolRate(QString::fromLatin1(c.rate), QString::fromLatin1(c.lowSwitch));
        ASSERT_EQ(first.has_value(), c.text != nullptr);
        if (first) {
            EXPECT_EQ(first->text, QString::fromLatin1(c.text));
            EXPECT_EQ(first->lowRate, c.low);
        }
    }
}

TEST(SettingsLoadChoices, ItemsChosenByTheSettingsTexts) {
    // "125", "200" and "300" give items 0, 1 and 2. " 300" is not trimmed and gives item 1, the
    // same as "200".
    EXPECT_EQ(refreshTimingItem(QStringLiteral("125")), 0);
    EXPECT_EQ(refreshTimingItem(QStringLiteral("200")), 1);
    EXPECT_EQ(refreshTimingItem(QStringLiteral("300")), 2);
    EXPECT_EQ(refreshTimingItem(QStringLiteral(" 300")), 1);

    const struct {
        const char* text;
        std::optional<int> item;
    } errorBits[] = {{"0", 0},
                     {"1", 1},
                     {"5", 1},
                     {"65536", 0},
                     {"65537", 1},
                     {" 1 ", 1},
                     {"on", std::nullopt},
                     {"", std::nullopt}};
    // 0 gives item 0 and any other number gives 1, but 65536 gives 0 and 65537 gives 1, which
    // matches the value being cut to 16 bits. Surrounding spaces are trimmed, and text that is not
    // a number gives no item.
    for (const auto& c : errorBits) {
        EXPECT_EQ(tsErrorBitItem(QString::fromLatin1(c.text), 2), c.item) << c.text;
    }

    const struct {
        const char* text;
        std::optional<int> item;
        std::uint8_t zoom;
    } zooms[] = {{"1", 1, 0},
                 {"2", 2, 1},
                 {"4", 2, 3},
                 {"5", 0, 0},
                 {"257", 1, 0},
                 {"0", std::nullopt, 0},
                 {"6", std::nullopt, 0},
                 {"x1", std::nullopt, 0}};
    // "1" gives item 1 with zoom 0, "2" gives item 2 with zoom 1, "4" gives item 2 with zoom 3,
    // and "5" gives item 0. "257" acts as "1". "0", "6" and "x1" give nothing.
    for (const auto& c : zooms) {
        const auto zoom = videoZoomSetting(QString::fromLatin1(c.text));
        ASSERT_EQ(zoom.has_value(), c.item.has_value()) << c.text;
        if (zoom) {
            EXPECT_EQ(zoom->item, *c.item) << c.text;
            EXPECT_EQ(zoom->zoomState, c.zoom) << c.text;
        }
    }

    // Through another item, ending on the wanted one.
    EXPECT_EQ(dvbModeSequence(QStringLiteral("DVBS")), (std::vector<int>{1, 0}));
    EXPECT_EQ(dvbModeSequence(QStringLiteral("DVBS2")), (std::vector<int>{0, 1}));
    EXPECT_EQ(dvbModeSequence(QStringLiteral("AUTO")), (std::vector<int>{0, 2}));
    // The mode names are case-sensitive, so "dvbs" gives an empty sequence.
    EXPECT_TRUE(dvbModeSequence(QStringLiteral("dvbs")).empty());
}

// Nox, Nox2 and R2 GPIO boards have external displays, but only Nox and Nox2 boards have the
// RF-input choice at load. A board with no flag set has neither.
TEST(SettingsLoadChoices, WhatTheBoardModelBringsIntoTheLoad) {
    const struct {
        void (*set)(ReceiverState&);
        bool displays, rfInput;
    } cases[] = {
        {[](ReceiverState& b) { b.IsNoxBoard = true; }, true, true},
        {[](ReceiverState& b) { b.IsNox2Board = true; }, true, true},
        {[](ReceiverState& b) { b.IsR2GpioBoard = true; }, true, false},
        {[](ReceiverState& b) { b.IsR1Board = true; }, false, false},
        {[](ReceiverState& b) { b.IsR2Board = true; }, false, false},
        {[](ReceiverState& b) { b.IsGBoard = true; }, false, false},
        {[](ReceiverState&) {}, false, false},
    };
    // The row index is printed on failure because the setter lambdas cannot be shown.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ReceiverState board;
        cases[i].set(board);
        EXPECT_EQ(externalDisplayBoard(board), cases[i].displays) << i;
        EXPECT_EQ(rfInputChoiceAtLoad(board), cases[i].rfInput) << i;
    }

    const struct {
        const char *oled, *digole;
        bool announced;
    } displays[] = {{"no", "no", false}, {"yes", "no", true}, {"no", "26", true}, {"", "no", true}};
    // Detection is announced unless both settings are "no"; an empty OLED setting counts as
    // announced.
    for (const auto& c : displays) {
        ConfigSetup config;
        config.OLED = QString::fromLatin1(c.oled);
        config.Digole = QString::fromLatin1(c.digole);
        EXPECT_EQ(displayDetectionAnnounced(config), c.announced) << c.oled << "/" << c.digole;
    }
}

// R1 boards always enable the LNB choice. R2 GPIO boards enable it only when the module setting is
// exactly "yes": "YES" does not count, and "yes" on a board without R2 GPIO does not count either.
TEST(SettingsLoadChoices, TheLnbChoiceIsEnabledOnR1AndOnAnR2GpioBoardThatSaysSo) {
    const struct {
        bool r1, r2Gpio;
        const char* module;
        bool enabled;
    } cases[] = {
        {true, false, "no", true},    {false, true, "yes", true},  {false, true, "no", false},
        {false, false, "yes", false}, {false, true, "YES", false},
    };
    for (const auto& c : cases) {
        ReceiverState board;
        board.IsR1Board = c.r1;
        board.IsR2GpioBoard = c.r2Gpio;
        ConfigSetup config;
        config.R2LNBmodule = QString::fromLatin1(c.module);
        EXPECT_EQ(lnbChoiceEnabled(config, board), c.enabled)
            << c.r1 << c.r2Gpio << " " << c.module;
    }
}

}  // namespace
