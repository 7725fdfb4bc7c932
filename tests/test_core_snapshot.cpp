// The receiver state the core publishes once a whole tick: its parts as they stood when the tick
// ended, the board facts the window sent read by the tick, and a command sent after a tick was
// asked for seen only by the next; without a window.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "boardlink/stv09xx_regs.h"
#include "receiver/measurements/lock_status.h"
#include "receiver/measurements/measurements.h"
#include "receiver/receiver_core.h"
#include "receiver/receiver_snapshot.h"
#include "receiver/tuning/tuning_logic.h"
#include "sim/sim_library.h"
#include "stream/ts_reader.h"
#include "tests/inline_core.h"
#include "tests/sim_fixture.h"

namespace {

namespace reg = boardlink::reg;
using receiver::LockLevels;
using receiver::ReceiverCore;
using receiver::ReceiverSnapshot;
using receiver::ReceiverState;
using receiver::TickStep;
using receiver::TuningState;

// One NIM type serves the request and every board fact, so a tick's readings can differ between
// them only through the calibration and the other board values.
constexpr std::uint8_t kNimType = 1;

// DVB-S2 locked to the end with TS lock and a carrier off centre, or nothing found.
void holdLocked(sim::ChipModel& chip, bool locked) {
    // Only the status registers depend on `locked`; the modcod and carrier registers get the same
    // values either way, so a lock change between steps leaves the carrier offset and modcod
    // readings as they were.
    for (const auto& [address, value] :
         {std::pair{reg::DMDSTATE, locked ? 0x40 : 0}, std::pair{reg::DSTATUS, locked ? 0xE8 : 0},
          std::pair{reg::PDELSTATUS1, locked ? 0x03 : 0},
          std::pair{reg::TSSTATUS, locked ? 0x81 : 0x01}, std::pair{reg::DMDMODCOD, 0x2C},
          std::pair{reg::PLHMODCOD, 0x2C}, std::pair{reg::PDELSTATUS2, 0x2C},
          std::pair{reg::CFR2, 0x01}, std::pair{reg::CFR1, 0x23}, std::pair{reg::CFR0, 0x45}}) {
        // The ternaries yield int, so each value is narrowed to the register's byte.
        chip.setReg(address, static_cast<std::uint8_t>(value));
    }
}

// The request carries board facts of its own, which the core's, once sent, replace.
receiver::TickRequest request() {
    receiver::TickRequest q;
    q.nimType = kNimType;
    // A calibration of 0 differs from the 40 and -25 the tests send as board facts, so a reading
    // made with the request's calibration can be told apart from one made with the core's.
    q.ppmCalibration = 0;
    q.dvbModeIndex = 1;
    q.lockTimeDue = false;
    // Every tick asks for the cold-start search, so the only differences between the tests' ticks
    // are what each step sends or sets on the chip.
    q.lock.searchAlgoItem = receiver::kColdStartItem;
    q.lock.warmTextHidden = true;
    return q;
}

// NimType is kNimType, the request's own, so the board facts sent to the core change the
// calibration, voltage and tone but never the NIM type.
ReceiverState board(double ppm, std::uint8_t voltageA, std::uint8_t toneB) {
    ReceiverState s;
    s.IsNox2Board = true;
    s.NimType = kNimType;
    s.PpmCalibration = ppm;
    s.LnbVoltageA = voltageA;
    s.Tone22kB = toneB;
    return s;
}

// The entered frequency is the IF plus the LNB offset, and the tuner sits 200 kHz below the IF:
// for 1'255'000 that gives 11'005'000 entered and 1'254'800 tuned; the rate is 250 kS/s in both
// units.
TuningState station(std::uint32_t khz, bool firstLockPending) {
    TuningState t;
    t.EnteredFrequencyKhz = khz + 9'750'000;
    t.LnbOffsetKhz = 9'750'000;
    t.IfDemandedKhz = khz;
    t.TunerFrequencyKhz = khz - 200;
    t.SymbolRateKs = 250;
    t.SymbolRateSps = 250'000;
    t.FirstLockPending = firstLockPending;
    return t;
}

// The counters are a member of the rig, so the pointer the core keeps lives exactly as long as the
// core.
struct Rig : kvtest::InlineCore {
    Rig() : InlineCore("1", 0xD0) { core.setTsCounters(&counters); }
    stream::TsReaderState counters;
};

// The snapshot equals each of the core's parts as they stand now.
void expectCoresParts(const ReceiverSnapshot& s, const ReceiverCore& core,
                      const stream::TsReaderState& counters) {
    // Before any board facts are sent the core holds none, and the snapshot must then carry a
    // default-constructed state.
    EXPECT_EQ(s.board, core.receiverState().value_or(ReceiverState{}));
    EXPECT_EQ(s.tuning, core.tuning());
    EXPECT_EQ(s.levels, core.lockLevels());
    const receiver::KeptModCod modcod = core.keptModCod();
    EXPECT_EQ(s.modcod.ModcodType, modcod.ModcodType);
    EXPECT_EQ(s.modcod.FrameType, modcod.FrameType);
    EXPECT_EQ(s.modcod.RollOff, modcod.RollOff);
    EXPECT_EQ(s.modcod.CnNeeded, modcod.CnNeeded);
    const receiver::KeptMeasurements kept = core.keptMeasurements();
    EXPECT_EQ(s.measurements.CnrTenths, kept.CnrTenths);
    EXPECT_EQ(s.measurements.CnGaugeMaxDb, kept.CnGaugeMaxDb);
    const receiver::TsStatistics stats = core.keptTsStatistics().Stats;
    EXPECT_EQ(s.tsStatistics.StatsStarted, stats.StatsStarted);
    EXPECT_EQ(s.tsStatistics.TicksWithData, stats.TicksWithData);
    EXPECT_EQ(s.tsStatistics.NullPacketSnapshot, stats.NullPacketSnapshot);
    // The reader's counters are atomics, so each is loaded once for the comparison.
    EXPECT_EQ(s.reader.TotalBytes, counters.TsTotalBytes.load());
    EXPECT_EQ(s.reader.NullPackets, counters.NullPacketCount.load());
    EXPECT_EQ(s.reader.SyncErrors, counters.TsSyncErrors.load());
    EXPECT_EQ(s.reader.Running, counters.TsThreadRunning.load());
}

// Steps run in order on one rig, so each step inherits what earlier ones left: a level set, board
// facts sent, the lock held on the chip.
TEST(CoreSnapshot, EachWholeTickPublishesTheCoresPartsAsTheTickLeftThem) {
    Rig rig;
    // What each step does before its tick, and what the snapshot must then hold.
    const struct Step {
        const char* what;
        std::function<void(Rig&)> before;
        bool locked;
        std::function<void(const ReceiverSnapshot&)> expect;
    } steps[] = {
        {"the board facts sent", [](Rig& r) { r.core.setReceiverState(board(40, 18, 1)); }, false,
         [](const ReceiverSnapshot& s) {
             EXPECT_EQ(s.board, board(40, 18, 1));
             EXPECT_FALSE(s.levels.DefinitiveLock);
         }},
        {"a station tuned, the reader counting",
         [](Rig& r) {
             r.core.setTuning(station(1'255'000, true));
             r.counters.TsThreadRunning = true;
             r.counters.TsTotalBytes = 188 * 70;
             r.counters.NullPacketCount = 12;
         },
         false,
         [](const ReceiverSnapshot& s) {
             EXPECT_EQ(s.tuning.IfDemandedKhz, 1'255'000u);
             EXPECT_TRUE(s.tuning.FirstLockPending);
             EXPECT_EQ(s.reader.TotalBytes, 188 * 70);
             EXPECT_TRUE(s.reader.Running);
         }},
        {"a level the window set", [](Rig& r) { r.core.setLevel(&LockLevels::GraphPlaying, true); },
         false, [](const ReceiverSnapshot& s) { EXPECT_TRUE(s.levels.GraphPlaying); }},
        {"the signal locks",
         [](Rig& r) {
             holdLocked(*r.chip, true);
             r.counters.TsSyncErrors = 3;
         },
         true,
         [](const ReceiverSnapshot& s) {
             // The first lock's decisions are in the tuning the snapshot holds.
             EXPECT_TRUE(s.levels.DefinitiveLock);
             // The level set in the previous step is still on, as nothing since has cleared it.
             EXPECT_TRUE(s.levels.GraphPlaying);
             EXPECT_FALSE(s.tuning.FirstLockPending);
             // The calibration of 40 sent in the first step is still the one the core holds at the
             // lock.
             EXPECT_EQ(s.board.PpmCalibration, 40);
         }},
        {"the voltage and the calibration changed",
         [](Rig& r) { r.core.setReceiverState(board(-25, 13, 0)); }, true,
         [](const ReceiverSnapshot& s) { EXPECT_EQ(s.board, board(-25, 13, 0)); }},
        {"the signal lost",
         [](Rig& r) {
             holdLocked(*r.chip, false);
             r.counters.TsThreadRunning = false;
         },
         false,
         [](const ReceiverSnapshot& s) {
             EXPECT_FALSE(s.levels.DefinitiveLock);
             EXPECT_FALSE(s.reader.Running);
         }},
    };
    // Every run starts with nothing found, so the first ticks publish no definitive lock.
    holdLocked(*rig.chip, false);
    // Snapshots are numbered from 1, one more for each whole tick; the check below compares
    // against this count.
    std::uint64_t tick = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.before(rig);
        // The same request every time: once board facts are sent its own NIM type and calibration
        // must give way to the core's.
        const receiver::TickReadings r = rig.core.measureTuned(request());
        ASSERT_TRUE(r.published);
        const ReceiverSnapshot& s = *r.published;
        EXPECT_EQ(s.tick, ++tick);
        EXPECT_EQ(s.levels.DefinitiveLock, step.locked);
        expectCoresParts(s, rig.core, rig.counters);
        step.expect(s);
        // The core's view is the one it published.
        const ReceiverSnapshot last = rig.core.snapshot();
        EXPECT_EQ(last.tick, s.tick);
        EXPECT_EQ(last.board, s.board);
        EXPECT_EQ(last.tuning, s.tuning);
        EXPECT_EQ(last.levels, s.levels);
    }
}

TEST(CoreSnapshot, ATickReadsTheBoardFactsTheCoreWasSentInsteadOfTheRequests) {
    const TuningState t = station(1'255'000, false);
    // The real frequency the core should show for the tick's carrier offset under a given
    // calibration, worked out with the plain function.
    const auto received = [&t](const receiver::TickReadings& r, double ppm) {
        return receiver::AfficheCarrierDeviation(r.carrierOffsetKhz, kNimType, t, ppm, true)
            .realFrequencyKhz;
    };
    for (const double ppm : {40.0, -25.0}) {
        SCOPED_TRACE(ppm);
        Rig rig;
        holdLocked(*rig.chip, true);
        rig.core.setTuning(t);
        rig.core.setReceiverState(board(ppm, 0, 0));
        const receiver::TickReadings r = rig.core.measureTuned(request());
        ASSERT_TRUE(r.ok(TickStep::CarrierOffset));
        // Unless the two calibrations give different frequencies, the check below could not tell
        // which one the tick used.
        ASSERT_NE(received(r, ppm), received(r, request().ppmCalibration));
        EXPECT_EQ(r.measured.deviation.realFrequencyKhz, received(r, ppm));
    }
}

TEST(CoreSnapshot, ACommandSentAfterATickWasAskedForShowsOnlyInTheNextSnapshot) {
    // The core runs on its own thread here, so every step below is queued and runs in the order it
    // was posted or requested.
    kvtest::ThreadedCore rig("1");
    ReceiverCore& core = rig.core;
    sim::SimLibrary& library = rig.library;
    // The chip is written on the core's thread, and drain waits for it to finish before any facts
    // are sent.
    core.post([&library] { holdLocked(*library.board(0).chip(0xD0), false); });
    ASSERT_TRUE(core.drain());

    const ReceiverState first = board(40, 18, 0);
    const ReceiverState second = board(-25, 13, 1);
    const TuningState tunedFirst = station(1'255'000, true);
    const TuningState tunedSecond = station(1'100'000, true);
    std::optional<receiver::TickReadings> firstTick;
    core.post([&core, first] { core.setReceiverState(first); });
    core.post([&core, tunedFirst] { core.setTuning(tunedFirst); });
    core.requestTick(request());
    // Posted after the first tick's request, so it takes that tick's readings before the second
    // facts arrive.
    core.post([&core, &firstTick] { firstTick = core.takeReadings(); });
    core.post([&core, second] { core.setReceiverState(second); });
    core.post([&core, tunedSecond] { core.setTuning(tunedSecond); });
    // Called directly rather than posted; the test expects it to reach only the second tick, not
    // the first already requested.
    core.setLevel(&LockLevels::VlcPlaying, true);
    core.requestTick(request());
    ASSERT_TRUE(core.drain());
    const std::optional<receiver::TickReadings> secondTick = core.takeReadings();
    // firstTick is filled on the core's thread; drain has returned, so it is read here only after
    // that post has run.
    ASSERT_TRUE(firstTick && firstTick->published);
    ASSERT_TRUE(secondTick && secondTick->published);

    const ReceiverSnapshot& a = *firstTick->published;
    const ReceiverSnapshot& b = *secondTick->published;
    EXPECT_EQ(a.board, first);
    // The station as tuned (the tick's own decisions may change its lock flags).
    EXPECT_EQ(a.tuning.IfDemandedKhz, tunedFirst.IfDemandedKhz);
    EXPECT_FALSE(a.levels.VlcPlaying);
    EXPECT_EQ(b.board, second);
    EXPECT_EQ(b.tuning.IfDemandedKhz, tunedSecond.IfDemandedKhz);
    EXPECT_EQ(b.tuning.TunerFrequencyKhz, tunedSecond.TunerFrequencyKhz);
    EXPECT_TRUE(b.levels.VlcPlaying);
    // The two requests produced consecutive snapshots, with none published between them.
    EXPECT_EQ(b.tick, a.tick + 1);
    EXPECT_EQ(core.snapshot().tick, b.tick);
    EXPECT_EQ(core.snapshot().board, second);
    // Stopped before the rig, whose library and core the posted lambdas refer to, goes out of
    // scope.
    core.stop();
}

}  // namespace
