// The tuning the receiver core keeps: its ticks read it instead of a copy in the request, a tick
// it measures whole applies its lock decisions to it, and a change sent between two ticks is the
// one the second reads; without a window.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "boardlink/stv09xx_regs.h"
#include "receiver/measurements/lock_status.h"
#include "receiver/measurements/measurements.h"
#include "receiver/receiver_core.h"
#include "receiver/tuning/tuning_logic.h"
#include "sim/sim_library.h"
#include "tests/inline_core.h"
#include "tests/sim_fixture.h"

namespace {

namespace reg = boardlink::reg;
using receiver::ReceiverCore;
using receiver::TickStep;
using receiver::TuningState;

constexpr std::uint8_t kNimType = 1;
// A calibration other than 0, so that the frequency received depends on the IF asked for.
constexpr double kPpm = 40;

// A DVB-S2 signal locked to the end, its MODCOD steady, TS locked; a carrier 0x012345 words off,
// an AGC2 integrator away from its rest.
void writeLockedStation(sim::ChipModel& chip) {
    for (const auto& [address, value] :
         {std::pair{reg::DMDSTATE, 0x40}, std::pair{reg::DSTATUS, 0xE8},
          std::pair{reg::PDELSTATUS1, 0x03}, std::pair{reg::TSSTATUS, 0x81},
          std::pair{reg::DMDMODCOD, 0x2C}, std::pair{reg::PLHMODCOD, 0x2C},
          std::pair{reg::PDELSTATUS2, 0x2C}, std::pair{reg::CFR2, 0x01}, std::pair{reg::CFR1, 0x23},
          std::pair{reg::CFR0, 0x45}, std::pair{reg::AGC2I1, 0x12}}) {
        chip.setReg(address, static_cast<std::uint8_t>(value));
    }
}

struct LockedStv0903 : kvtest::InlineCore {
    LockedStv0903() : InlineCore("1", 0xD0) { writeLockedStation(*chip); }
};

// What the window asks for, without any tuning fact.
receiver::TickRequest untunedRequest() {
    receiver::TickRequest q;
    q.nimType = kNimType;
    q.agc2Ref = 87;
    q.ppmCalibration = kPpm;
    q.dvbModeIndex = 1;
    q.lockTimeDue = false;
    q.lock.searchAlgoItem = receiver::kColdStartItem;
    q.lock.warmTextHidden = true;
    return q;
}

TuningState station(std::uint32_t tunerKhz, std::uint32_t ifKhz, std::uint32_t lnbKhz,
                    std::uint32_t rateKs, bool firstLockPending) {
    TuningState t;
    t.TunerFrequencyKhz = tunerKhz;
    t.IfDemandedKhz = ifKhz;
    t.LnbOffsetKhz = lnbKhz;
    t.SymbolRateKs = rateKs;
    t.SymbolRateSps = rateKs * 1000;
    t.FirstLockPending = firstLockPending;
    t.CarrierTargetKhz = -7;
    return t;
}

TEST(CoreTuning, ATickOnTheKeptTuningMeasuresAsOneWhoseRequestCarriedIt) {
    const struct Case {
        const char* what;
        TuningState tuning;
    } cases[] = {
        {"narrow station through an LNB, first lock pending",
         station(1'254'800, 1'255'000, 9'750'000, 250, true)},
        {"wide station without LNB, already locked",
         station(1'100'000, 1'100'000, 0, 27'500, false)},
        {"rate 0, tuner above the IF asked for",
         station(1'300'020, 1'300'000, 10'600'000, 0, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TuningState& t = c.tuning;
        receiver::TickRequest carried = untunedRequest();
        carried.symbolRateKs = t.SymbolRateKs;
        carried.symbolRateSps = t.SymbolRateSps;
        carried.tunerFrequencyKhz = t.TunerFrequencyKhz;
        carried.ifDemandedKhz = t.IfDemandedKhz;
        carried.lnbOffsetKhz = t.LnbOffsetKhz;
        carried.lock.firstLockPending = t.FirstLockPending;
        LockedStv0903 byRequest;
        const receiver::TickReadings want = byRequest.core.measure(carried);

        LockedStv0903 byCore;
        byCore.core.setTuning(t);
        const receiver::TickReadings got = byCore.core.measureTuned(untunedRequest());

        ASSERT_TRUE(got.ok(TickStep::CarrierOffset));
        EXPECT_EQ(got.measured.deviation.realFrequencyKhz,
                  want.measured.deviation.realFrequencyKhz);
        EXPECT_EQ(got.measured.deviation.deviationKhz, want.measured.deviation.deviationKhz);
        EXPECT_EQ(got.agc2Gain, want.agc2Gain);
        EXPECT_EQ(got.measured.cn.cnrTenths, want.measured.cn.cnrTenths);
        ASSERT_TRUE(got.decided.demod && want.decided.demod);
        EXPECT_EQ(got.decided.demod->from, want.decided.demod->from);
        EXPECT_EQ(got.decided.demod->decision, want.decided.demod->decision);

        // The first lock's decisions are applied to the kept tuning and published with the tick:
        // the carrier target is the first lock's offset in the tuner's sense.
        TuningState after = t;
        after.FirstLockPending = false;
        if (t.FirstLockPending) {
            after.CarrierTargetKhz = static_cast<std::int32_t>(
                receiver::demodulatorSenseKhz(kNimType, got.carrierOffsetKhz));
            EXPECT_NE(after.CarrierTargetKhz, t.CarrierTargetKhz);
        }
        if (got.decided.warm && got.decided.warm->decision.possible) {
            after.WarmStartPossible = true;
            after.WarmStartArmed = got.decided.warm->decision.arm;
        }
        EXPECT_EQ(got.tuning, after);
        EXPECT_EQ(byCore.core.tuning(), after);
        // A tick measured from the request alone leaves the kept tuning as it was.
        EXPECT_EQ(byRequest.core.tuning(), TuningState{});
    }
}

TEST(CoreTuning, AStepReadForTheWindowReadsTheKeptTuningAndLeavesItsDecisionsToTheWindow) {
    LockedStv0903 rig;
    const TuningState t = station(1'254'800, 1'255'000, 9'750'000, 250, true);
    rig.core.setTuning(t);
    receiver::TickReadings status;
    rig.core.readTunedStep(TickStep::DemodStatus, untunedRequest(), status);
    ASSERT_TRUE(status.decided.demod);
    EXPECT_TRUE(status.decided.demod->from.firstLockPending);
    EXPECT_TRUE(status.decided.demod->decision.firstLock);
    // The window applies the step's decisions itself, and sends them back with its change.
    EXPECT_EQ(rig.core.tuning(), t);

    receiver::TickReadings carrier;
    rig.core.readTunedStep(TickStep::CarrierOffset, untunedRequest(), carrier);
    ASSERT_TRUE(carrier.ok(TickStep::CarrierOffset));
    EXPECT_EQ(carrier.measured.deviation.realFrequencyKhz,
              receiver::AfficheCarrierDeviation(carrier.carrierOffsetKhz, kNimType, t, kPpm, true)
                  .realFrequencyKhz);
}

TEST(CoreTuning, AChangeSentBetweenTwoTicksIsTheOneTheSecondReads) {
    kvtest::ThreadedCore rig("1");
    ReceiverCore& core = rig.core;
    sim::SimLibrary& library = rig.library;
    core.post([&library] { writeLockedStation(*library.board(0).chip(0xD0)); });
    ASSERT_TRUE(core.drain());

    const TuningState first = station(1'254'800, 1'255'000, 9'750'000, 250, true);
    const TuningState second = station(1'100'000, 1'100'000, 0, 27'500, false);
    std::optional<receiver::TickReadings> firstTick;
    core.post([&core, first] { core.setTuning(first); });
    core.requestTick(untunedRequest());
    core.post([&core, &firstTick] { firstTick = core.takeReadings(); });
    core.post([&core, second] { core.setTuning(second); });
    core.requestTick(untunedRequest());
    ASSERT_TRUE(core.drain());
    const std::optional<receiver::TickReadings> secondTick = core.takeReadings();
    ASSERT_TRUE(firstTick && secondTick);

    const auto received = [](const receiver::TickReadings& r, const TuningState& t) {
        return receiver::AfficheCarrierDeviation(r.carrierOffsetKhz, kNimType, t, kPpm, true)
            .realFrequencyKhz;
    };
    ASSERT_NE(received(*firstTick, first), received(*secondTick, second));
    EXPECT_EQ(firstTick->measured.deviation.realFrequencyKhz, received(*firstTick, first));
    EXPECT_EQ(secondTick->measured.deviation.realFrequencyKhz, received(*secondTick, second));
    ASSERT_TRUE(firstTick->decided.demod && secondTick->decided.demod);
    EXPECT_TRUE(firstTick->decided.demod->decision.firstLock);
    EXPECT_FALSE(secondTick->decided.demod->decision.firstLock);
    EXPECT_EQ(secondTick->tuning.TunerFrequencyKhz, second.TunerFrequencyKhz);
    EXPECT_EQ(core.tuning(), secondTick->tuning);
    core.stop();
}

}  // namespace
