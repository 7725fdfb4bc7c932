// The tuning's changes as fields: the window and the core each send only what they set, and
// the window puts its unconfirmed changes back on top of what the core answers.

#include <gtest/gtest.h>

#include <initializer_list>

#include "receiver/tuning/tuning_patch.h"

namespace {

using receiver::CoreTuning;
using receiver::TuningField;
using receiver::TuningPatch;
using receiver::TuningState;
using receiver::UnconfirmedTuning;

// Every field away from its default.
TuningState everyFieldSet() {
    TuningState t;
    t.EnteredFrequencyKhz = 10'491'500;
    t.LnbOffsetKhz = 9'750'000;
    t.IfDemandedKhz = 741'500;
    t.TunerTargetKhz = 741'400;
    t.NarrowOffsetHz = -1200;
    t.CarrierTargetKhz = -35;
    t.SymbolRateKs = 1500;
    t.SymbolRateSps = 1'500'000;
    t.FreqMise = 741'380;
    t.SymbolRateChangeActive = true;
    t.TracePanelHideCount = 2;
    t.SearchStartCount = 7;
    t.CarrierInitWord = -4242;
    t.CarrierUpWord = 0x1234;
    t.CarrierLowWord = 0xedcc;
    t.FirstLockPending = true;
    t.WarmStartPossible = true;
    t.WarmStartArmed = true;
    t.LastFreqPreset = 3;
    t.AnalysisLimit = 900;
    t.TunerFrequencyKhz = 741'390;
    t.DeviationKhz = 12;
    return t;
}

TEST(TuningPatch, WholeAndBetweenCarryEveryField) {
    const TuningState all = everyFieldSet();
    TuningState t;
    TuningPatch::whole(all).applyTo(t);
    EXPECT_EQ(t, all);

    TuningState u;
    TuningPatch::between(TuningState{}, all).applyTo(u);
    EXPECT_EQ(u, all);
    EXPECT_TRUE(TuningPatch::between(all, all).empty());
}

// A change sends only what it changed: a field the other side set meanwhile stays.
TEST(TuningPatch, LeavesFieldsItDidNotChange) {
    TuningState before;
    TuningState after = before;
    after.SymbolRateKs = 333;
    TuningState other;
    other.CarrierInitWord = 99;
    other.FirstLockPending = true;
    TuningPatch::between(before, after).applyTo(other);
    EXPECT_EQ(other.SymbolRateKs, 333u);
    EXPECT_EQ(other.CarrierInitWord, 99);
    EXPECT_TRUE(other.FirstLockPending);
}

// A field included by name sends that field, and only it: the names follow the fields' order.
TEST(TuningPatch, IncludedFieldsByName) {
    struct Case {
        TuningField field;
        bool TuningState::*flag;
        std::int32_t TuningState::*number;
    };
    const TuningState all = everyFieldSet();
    for (const Case& c : std::initializer_list<Case>{
             {TuningField::FirstLockPending, &TuningState::FirstLockPending, nullptr},
             {TuningField::WarmStartPossible, &TuningState::WarmStartPossible, nullptr},
             {TuningField::WarmStartArmed, &TuningState::WarmStartArmed, nullptr},
             {TuningField::SymbolRateChangeActive, &TuningState::SymbolRateChangeActive, nullptr},
             {TuningField::CarrierTargetKhz, nullptr, &TuningState::CarrierTargetKhz},
             {TuningField::NarrowOffsetHz, nullptr, &TuningState::NarrowOffsetHz},
             {TuningField::CarrierInitWord, nullptr, &TuningState::CarrierInitWord},
             {TuningField::DeviationKhz, nullptr, &TuningState::DeviationKhz},
         }) {
        TuningPatch p = TuningPatch::between(all, all);
        p.include(c.field);
        TuningState t;
        p.applyTo(t);
        TuningState expected;
        if (c.flag != nullptr) {
            expected.*c.flag = all.*c.flag;
        } else {
            expected.*c.number = all.*c.number;
        }
        EXPECT_EQ(t, expected) << static_cast<int>(c.field);
    }
}

// The core answered a command after the window's first change and before its second: the core's
// decision stays where the window did not change the field since, the second change goes on
// top, and a later answer that holds both leaves nothing to put back.
TEST(UnconfirmedTuning, PutsLaterChangesOnTopOfTheCoresAnswer) {
    UnconfirmedTuning window;
    TuningState shown;
    TuningState next = shown;
    next.SymbolRateKs = 250;
    const std::uint64_t first = window.add(TuningPatch::between(shown, next));
    shown = next;
    next.EnteredFrequencyKhz = 10'499'000;
    next.CarrierInitWord = 5;
    const std::uint64_t second = window.add(TuningPatch::between(shown, next));
    shown = next;
    EXPECT_EQ(window.size(), 2u);

    // The core held the first change and decided a search on it.
    CoreTuning core;
    core.tuning.SymbolRateKs = 250;
    core.tuning.CarrierInitWord = -77;
    core.tuning.SearchStartCount = 1;
    core.windowChange = first;
    core.coreChange = 4;
    const TuningState taken = window.onTop(core).value();
    EXPECT_EQ(taken.SymbolRateKs, 250u);
    EXPECT_EQ(taken.SearchStartCount, 1);
    EXPECT_EQ(taken.EnteredFrequencyKhz, 10'499'000u);
    EXPECT_EQ(taken.CarrierInitWord, 5);
    EXPECT_EQ(window.size(), 1u);

    // Then the second reached the core: the core's tuning is the window's.
    TuningState atCore = core.tuning;
    atCore.EnteredFrequencyKhz = 10'499'000;
    atCore.CarrierInitWord = 5;
    EXPECT_EQ(window.onTop({atCore, second, 5}), taken);
    EXPECT_EQ(window.size(), 0u);

    // A queued command's answer handed over after that one is older: it is not taken, or the
    // window would keep a tuning the core has left.
    CoreTuning late;
    late.tuning.SymbolRateKs = 125;
    late.windowChange = first;
    late.coreChange = 3;
    EXPECT_FALSE(window.onTop(late).has_value());
    EXPECT_EQ(window.size(), 0u);
}

}  // namespace
