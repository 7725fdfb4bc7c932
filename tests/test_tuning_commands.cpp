// The tuning entries decided on the core's tuning: the same tuning, chip transactions and outcome
// as the window's old sequence of decisions and chip steps, with the core's board facts and lock
// levels instead of the window's copies.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "receiver/measurements/lock_status.h"
#include "receiver/receiver_core.h"
#include "receiver/tuning/tuning_commands.h"
#include "receiver/tuning/tuning_logic.h"
#include "receiver/tuning/tuning_steps.h"
#include "sim/sim_library.h"
#include "tests/inline_core.h"

namespace {

using receiver::FrequencyEntry;
using receiver::NimProfile;
using receiver::ReceiverCore;
using receiver::TuningState;

// Describes a simulated NIM: its type as text, which is given to InlineCore and later parsed with
// std::stoi; the demodulator's bus address; and the path offset copied into each TickRequest.
struct Nim {
    const char* type;
    std::uint8_t demodAddress;
    std::uint16_t pathOffset;
};
constexpr Nim kStv0903{"1", 0xD0, 0};
// Type "7" parses above 4, so the symbol-rate test treats this NIM as an STV0910; kStv0903 with
// type "1" does not.
constexpr Nim kTwoTuners{"7", 0xD6, 512};

// A core on a simulated NIM whose channel-A calls from now on go to a trace of their own.
struct TracedCore : kvtest::InlineCore {
    // The base core is built first, then dir, then path; dir must stay declared before path
    // because path's initializer reads dir.filePath. The trace is switched on only after
    // construction, so setup done by InlineCore stays out of it.
    explicit TracedCore(const Nim& n, const std::string& name)
        : InlineCore(n.type, n.demodAddress), path(dir.filePath(QString::fromStdString(name))) {
        EXPECT_TRUE(library.traceTo(path.toStdString()));
        request.demodAddress = n.demodAddress;
        request.pathOffset = n.pathOffset;
    }
    // Builds a fresh driver from the request, so the demod address and path offset set in the
    // constructor choose which channel the calls reach.
    boardlink::Stv09xxDriver driver() { return core.driverFor(request); }
    // Rereads the whole trace file on every call; an empty string means nothing reached the wire
    // since the constructor.
    std::string trace() const {
        std::ifstream in(path.toStdString());
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Makes the simulated bus NACK each tuner address, passing the count of transactions that
    // address has seen so far; an address of 0 means no such tuner and is skipped.
    void silenceTuners(const NimProfile& nim) {
        for (const std::uint8_t address : {nim.tunerAddress, nim.secondTunerAddress}) {
            if (address != 0) {
                library.board(0).bus().nackFrom(address,
                                                library.board(0).bus().deviceTransactions(address));
            }
        }
    }

    QTemporaryDir dir;
    QString path;
    receiver::TickRequest request;
};

// A station tuned before, with a first lock and a warm start the new one must not inherit.
TuningState lockedBefore() {
    // Every field here is one a retune must reset or overwrite, so comparing against it shows what
    // a new station clears.
    TuningState t;
    t.SymbolRateKs = 27'500;
    t.SymbolRateSps = 27'500'000;
    t.FirstLockPending = false;
    t.WarmStartPossible = true;
    t.WarmStartArmed = true;
    t.FreqMise = 1'100'000;
    t.CarrierTargetKhz = -12;
    return t;
}

// One row of the retune table: the entry text as typed, the board facts, whether the tuner
// answers, and whether the entry should be accepted and tuned.
struct RetuneCase {
    const char* name;
    Nim nim;
    const char* frequency;
    const char* offset;
    bool offsetSubtracted;
    bool inputA;
    // The board facts the core holds; none: the window's (the entry's) decide.
    std::optional<double> corePpm;
    double windowPpm;
    const char* badLogged;  // the bad entry already told
    bool tunerAnswers;
    bool tunes;  // the entries are accepted and the tuner is set
};

// The window's old sequence: a new station, the entries' decision, the tuner set on the accepted
// target and its outcome, each applied to the tuning in turn.
receiver::RetuneResult oldRetune(boardlink::Stv09xxDriver& d, TuningState& t,
                                 const FrequencyEntry& entry, const NimProfile& nim, bool inputA) {
    // The tuning is replaced after each step, so each later step sees what the earlier one
    // decided. A rejected or untuned entry returns before the tuner is touched, leaving r.tuner
    // and r.set empty.
    receiver::RetuneResult r;
    t = receiver::newStation(t);
    r.change = receiver::mskFrequencyChange(entry, t);
    t = r.change.tuning;
    if (!r.change.plan || !r.change.tune) {
        return r;
    }
    r.tuner = receiver::setTunerFrequency(d, {nim, inputA, t.TunerTargetKhz});
    // The tuner's own answer and the entry's ppm decide the carrier target and whether a search
    // starts.
    r.set = receiver::tunerSet(r.tuner->ok, r.tuner->actualKhz, entry.ppm, t);
    t = r.set->tuning;
    return r;
}

// In "core's ppm decides" the entry carries 0 ppm while the core holds 60; the old sequence is fed
// 60, so the retune must take the core's value. In "no board facts yet" the core has no state, and
// the entry's 15 must decide.
TEST(TuningCommands, RetuneOnTheCoreMatchesTheWindowsOldSequence) {
    const RetuneCase cases[] = {
        {"accepted", kStv0903, "10491500", "09750000", true, true, 40, 40, "", true, true},
        {"offset added", kStv0903, "00400000", "00800000", false, true, -25, -25, "", true, true},
        {"core's ppm decides", kStv0903, "10491500", "09750000", true, true, 60, 0, "", true, true},
        {"no board facts yet", kStv0903, "10491500", "09750000", true, true, std::nullopt, 15, "",
         true, true},
        {"second input", kTwoTuners, "11000000", "09750000", true, false, 10, 10, "", true, true},
        {"tuner does not answer", kStv0903, "10491500", "09750000", true, true, 40, 40, "", false,
         true},
        {"out of range", kStv0903, "10100000", "09750000", true, true, 0, 0, "", true, false},
        {"out of range told before", kStv0903, "10100000", "09750000", true, true, 0, 0,
         "10100000 9750000 -", true, false},
        {"frequency not a number", kStv0903, "1049x500", "09750000", true, true, 0, 0, "", true,
         false},
        {"offset not a number", kStv0903, "10491500", "0975 000", true, true, 0, 0, "", true,
         false},
    };
    for (const RetuneCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the NimProfile and the entry's nimType come from the Nim's text, e.g. "7" gives
        // type 7.
        const std::uint8_t type = static_cast<std::uint8_t>(std::stoi(c.nim.type));
        const NimProfile nim = NimProfile::forType(type);
        // Two separate cores each write to their own trace, so the old sequence and the core's
        // retune can be compared transaction for transaction.
        TracedCore before(c.nim, "before.txt");
        TracedCore after(c.nim, "after.txt");
        receiver::ReceiverState board;
        board.NimType = type;
        board.PpmCalibration = c.corePpm.value_or(0);
        // The board state is pushed only when the case has core facts; otherwise the core keeps
        // whatever it started with.
        if (c.corePpm) {
            after.core.setReceiverState(board);
        }
        if (!c.tunerAnswers) {
            before.silenceTuners(nim);
            after.silenceTuners(nim);
        }

        receiver::RetuneRequest request;
        request.entry.frequencyText = QString::fromLatin1(c.frequency);
        request.entry.offsetText = QString::fromLatin1(c.offset);
        request.entry.offsetSubtracted = c.offsetSubtracted;
        request.entry.nimType = type;
        request.entry.ppm = c.windowPpm;
        request.entry.rangeMinKhz = nim.TuningRangeMinKhz;
        request.entry.rangeMaxKhz = nim.TuningRangeMaxKhz;
        request.entry.badFrequencyLogged = QString::fromLatin1(c.badLogged);
        request.nim = nim;
        request.inputA = c.inputA;

        // The old sequence decided with the window's facts, which then were the core's.
        FrequencyEntry oldEntry = request.entry;
        // The old sequence had only the entry's ppm, so the core's calibration is copied into it
        // when the core has one.
        oldEntry.ppm = c.corePpm.value_or(c.windowPpm);
        TuningState expected = lockedBefore();
        boardlink::Stv09xxDriver oldDriver = before.driver();
        const receiver::RetuneResult old = oldRetune(oldDriver, expected, oldEntry, nim, c.inputA);

        // Both runs start from the same locked tuning, so any difference in the result comes from
        // the decision path alone.
        after.core.setTuning(lockedBefore());
        receiver::RetuneResult r;
        boardlink::Stv09xxDriver d = after.driver();
        // decideOnTuning hands the core's own tuning by reference; the retune's changes land in
        // the core with no copy back.
        after.core.decideOnTuning(
            [&](TuningState& t) { r = receiver::retune(after.core, d, t, request); });

        EXPECT_EQ(r.change.tune, c.tunes);
        EXPECT_EQ(after.core.tuning(), expected);
        // Only a tuner set goes on the wire.
        EXPECT_EQ(after.trace().empty(), !c.tunes);
        // Transactions must match byte for byte, not just in count.
        EXPECT_EQ(after.trace(), before.trace());
        EXPECT_EQ(r.change.log, old.change.log);
        EXPECT_EQ(r.change.badFrequencyLogged, old.change.badFrequencyLogged);
        EXPECT_EQ(r.change.tune, old.change.tune);
        EXPECT_EQ(r.change.plan.has_value(), old.change.plan.has_value());
        ASSERT_EQ(r.tuner.has_value(), old.tuner.has_value());
        if (r.tuner) {
            EXPECT_EQ(r.tuner->ok, old.tuner->ok);
            EXPECT_EQ(r.tuner->line, old.tuner->line);
            // A search starts only when the tuner acknowledged the frequency.
            EXPECT_EQ(r.set->searchStarts, c.tunerAnswers);
            EXPECT_EQ(r.set->carrierTargetKhz, old.set->carrierTargetKhz);
        }
        // Every retune is a new station, however far it gets.
        EXPECT_TRUE(after.core.tuning().FirstLockPending);
        EXPECT_FALSE(after.core.tuning().WarmStartArmed);
    }
}

// The tuner is first set directly, outside decideOnTuning, and the read-back must land within 1000
// kHz of the 1,234,000 kHz asked for.
TEST(TuningCommands, TheTunersReadBackIsKeptInTheCoresTuning) {
    TracedCore rig(kStv0903, "trace.txt");
    const NimProfile nim = NimProfile::forType(1);
    boardlink::Stv09xxDriver d = rig.driver();
    ASSERT_TRUE(receiver::setTunerFrequency(d, {nim, true, 1'234'000}).ok);
    std::optional<receiver::TunerFrequency> read;
    rig.core.decideOnTuning([&](TuningState& t) {
        read = receiver::readBackTunerFrequency(d, t, nim, nim.tunerAddress);
    });
    ASSERT_TRUE(read);
    EXPECT_NEAR(double(read->khz), 1'234'000.0, 1000.0);
    EXPECT_EQ(rig.core.tuning().TunerFrequencyKhz, read->khz);

    // A tuner that does not answer leaves the frequency read before.
    rig.silenceTuners(nim);
    // With the tuner silenced, the read-back returns nothing, and the stored frequency must stay
    // the one read earlier.
    rig.core.decideOnTuning([&](TuningState& t) {
        read = receiver::readBackTunerFrequency(d, t, nim, nim.tunerAddress);
    });
    EXPECT_FALSE(read);
    EXPECT_NEAR(double(rig.core.tuning().TunerFrequencyKhz), 1'234'000.0, 1000.0);
}

// The state gives a 300 kHz deviation on a 741,000 kHz tuner frequency, and the core holds a 20
// ppm calibration.
TEST(TuningCommands, TheOffsetIsCorrectedOnlyOnTheCoresDefinitiveLock) {
    kvtest::InlineCore rig("1", 0xD0);
    TuningState t;
    t.EnteredFrequencyKhz = 10'491'500;
    t.IfDemandedKhz = 741'500;
    t.TunerFrequencyKhz = 741'000;
    t.DeviationKhz = 300;
    receiver::ReceiverState board;
    board.NimType = 1;
    board.PpmCalibration = 20;
    rig.core.setReceiverState(board);

    // Before the core reaches DefinitiveLock no correction is offered, whatever the tuning holds.
    EXPECT_FALSE(receiver::correctLnbOffset(rig.core, t, 0));
    rig.core.setLevel(&receiver::LockLevels::DefinitiveLock, true);
    const auto correction = receiver::correctLnbOffset(rig.core, t, 0);
    // The reference is computed with the core's 20 ppm, matching the calibration set on the core
    // above.
    const auto expected = receiver::CorrectLNBFreqBtnClick(true, t, 20);
    ASSERT_TRUE(correction);
    ASSERT_TRUE(expected);
    EXPECT_EQ(correction->offsetKhz, expected->offsetKhz);
    EXPECT_EQ(correction->offsetSubtracted, expected->offsetSubtracted);
    // The window's own ppm would find another offset: the core's calibration decides.
    EXPECT_NE(receiver::CorrectLNBFreqBtnClick(true, t, 0)->offsetKhz, correction->offsetKhz);
}

// symbolRateMin is in S/s while rateKs is in kS/s, so 100,000 means 100 kS/s.
struct SymbolRateCase {
    const char* name;
    Nim nim;
    std::uint32_t rateKs;
    std::uint32_t symbolRateMin;  // in S/s
    bool lowSrChecked;
    bool debug;
    bool wide;
    bool accepted;
};

// The window's old sequence: the rate accepted on the tuning, then written with the range the
// selector was set to.
std::optional<receiver::AcceptedSymbolRate> oldSymbolRate(boardlink::Stv09xxDriver& d,
                                                          TuningState& t,
                                                          const receiver::SymbolRateRequest& q,
                                                          receiver::SymbolRateResult& chips) {
    // A rejected rate returns before any chip write, leaving the chip result untouched and the
    // trace empty.
    const auto accepted =
        receiver::acceptSymbolRate(q.rateKs, q.symbolRateMin, q.stv0910, q.lowSrChecked, t);
    if (!accepted) {
        return accepted;
    }
    t = accepted->tuning;
    receiver::SymbolRateParams p;
    // The selector's item is zero-based while the chip range counts from one, e.g. item 0 is
    // written as range 1.
    p.srRange = static_cast<unsigned>(accepted->rangeItem + 1);
    p.srScan = q.srScan;
    p.debug = q.debug;
    p.stv0910 = q.stv0910;
    p.symbolRateKs = t.SymbolRateKs;
    p.wide = q.wide;
    chips = receiver::writeSymbolRate(d, p);
    return accepted;
}

// "below the minimum" asks for 50 kS/s against a minimum of 100 kS/s and must be rejected.
TEST(TuningCommands, SymbolRateOnTheCoreMatchesTheWindowsOldSequence) {
    const SymbolRateCase cases[] = {
        {"fast", kStv0903, 27'500, 100'000, false, false, false, true},
        {"slow, debug panel", kStv0903, 333, 100'000, true, true, false, true},
        {"wide scan", kStv0903, 2'000, 100'000, false, false, true, true},
        {"STV0910", kTwoTuners, 22'000, 100'000, false, true, false, true},
        {"below the minimum", kStv0903, 50, 100'000, false, false, false, false},
    };
    for (const SymbolRateCase& c : cases) {
        SCOPED_TRACE(c.name);
        TracedCore before(c.nim, "before.txt");
        TracedCore after(c.nim, "after.txt");
        receiver::SymbolRateRequest q;
        q.rateKs = c.rateKs;
        q.symbolRateMin = c.symbolRateMin;
        // The STV0910 path is chosen by NIM type, so kTwoTuners ("7") takes it and kStv0903 ("1")
        // does not.
        q.stv0910 = std::stoi(c.nim.type) > 4;
        q.lowSrChecked = c.lowSrChecked;
        q.srScan = 1;
        q.debug = c.debug;
        q.wide = c.wide;

        TuningState expected = lockedBefore();
        receiver::SymbolRateResult oldChips;
        boardlink::Stv09xxDriver oldDriver = before.driver();
        const auto old = oldSymbolRate(oldDriver, expected, q, oldChips);

        after.core.setTuning(lockedBefore());
        receiver::SymbolRateChange r;
        boardlink::Stv09xxDriver d = after.driver();
        after.core.decideOnTuning([&](TuningState& t) { r = receiver::changeSymbolRate(d, t, q); });

        ASSERT_EQ(r.accepted.has_value(), c.accepted);
        ASSERT_EQ(old.has_value(), c.accepted);
        EXPECT_EQ(after.core.tuning(), expected);
        // Only an accepted rate writes to the chips.
        EXPECT_EQ(after.trace().empty(), !c.accepted);
        EXPECT_EQ(after.trace(), before.trace());
        if (c.accepted) {
            EXPECT_EQ(after.core.tuning().SymbolRateKs, c.rateKs);
            EXPECT_EQ(r.accepted->rangeItem, old->rangeItem);
            EXPECT_EQ(r.chips.rangesWritten, oldChips.rangesWritten);
            EXPECT_EQ(r.chips.symbolRateWritten, oldChips.symbolRateWritten);
            // Clock ranges are reported only when the debug panel is on.
            EXPECT_EQ(r.chips.clockRanges.has_value(), c.debug);
        }
    }
}

}  // namespace
