// The lock decisions the receiver core takes from its own tick's status reads: the status, the
// DVB-S2 code rate from the MODCOD reads, the warm start and the TS lock, each published with the
// state it was taken from, and the lock levels as they stand after them; without a window.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>

#include "boardlink/stv09xx_regs.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "receiver/measurements/lock_status.h"
#include "receiver/measurements/status_steps.h"
#include "receiver/receiver_core.h"
#include "sim/sim_library.h"
#include "sim/sim_time.h"
#include "tests/inline_core.h"
#include "tests/sim_fixture.h"

namespace {

namespace reg = boardlink::reg;
using receiver::ReceiverCore;
using receiver::TickStep;
using receiver::TsStatusStep;

// Status register values.
constexpr std::uint8_t kHeaderDvbs2 = 0x40;
constexpr std::uint8_t kHeaderDvbs = 0x60;
// Carrier lock, timing locked, final lock.
constexpr std::uint8_t kAllLocked = 0xE8;
// The Viterbi decoder locked with its punctured rate known.
constexpr std::uint8_t kViterbiLockedRateKnown = 0x18;
constexpr std::uint8_t kLdpcDelivering = 0x03;
// TS lock with the output on; the output on alone.
constexpr std::uint8_t kTsLocked = 0x81;
constexpr std::uint8_t kTsUnlocked = 0x01;
constexpr std::array<std::uint8_t, 3> kModcodSteady = {0x2C, 0x2C, 0x2C};
constexpr std::array<std::uint8_t, 3> kModcodChanging = {0x2C, 0x2C, 0x30};

constexpr int kDvbsItem = 0;
constexpr int kDvbs2Item = 1;

// The core inline on a simulated STV0903 whose search was never started, so its status registers
// hold what the test writes.
struct CoreOnStv0903 : kvtest::InlineCore {
    CoreOnStv0903() : InlineCore("1", 0xD0) {}
};

struct Status {
    std::uint8_t dmdState = 0;
    std::uint8_t dStatus = 0;
    std::uint8_t vStatusVit = 0;
    std::uint8_t pdelStatus1 = 0;
    std::uint8_t tsStatus = 0;
    std::array<std::uint8_t, 3> modcod = kModcodSteady;
};

receiver::LockLevels lockedLevels() {
    receiver::LockLevels l;
    l.CarrierLock = l.TimingLock = l.DefinitiveLock = true;
    l.FecKnown = l.FecLock = l.TsOk = true;
    return l;
}

// The window's facts a tick's request carries, and the levels the core holds when it comes.
struct LockStart : receiver::LockInputs {
    receiver::LockLevels levels;
};

// The core's levels set to `levels`, as the window's commands would.
void holdLevels(ReceiverCore& core, const receiver::LockLevels& levels) {
    for (const auto level :
         {&receiver::LockLevels::CarrierLock, &receiver::LockLevels::TimingLock,
          &receiver::LockLevels::DefinitiveLock, &receiver::LockLevels::FecKnown,
          &receiver::LockLevels::FecLock, &receiver::LockLevels::TsOk,
          &receiver::LockLevels::TsDataPresent, &receiver::LockLevels::BytesReceived,
          &receiver::LockLevels::TsReaderRunning, &receiver::LockLevels::GraphPlaying,
          &receiver::LockLevels::VlcPlaying}) {
        core.setLevel(level, levels.*level);
    }
    ASSERT_EQ(core.lockLevels(), levels);
}

// Every published decision is what its function gives for the state it names, and that state is
// the request's and the core's levels, carried through the decisions before it in the window's
// order.
void expectConsistent(const receiver::TickRequest& q, const receiver::LockLevels& held,
                      const receiver::TickReadings& r) {
    // The demod decision must be present before anything else is checked, since every later
    // decision is folded from its levels.
    const receiver::TickDecisions& t = r.decided;
    ASSERT_TRUE(t.demod);
    // The demod input is rebuilt from this tick's decoded status reads, the levels held before the
    // tick and the request's flags, so a decision taken from any other state fails the next two
    // checks.
    const receiver::DemodStatusInput in{receiver::decodeDemodStatus(r), held,
                                        q.lock.firstLockPending, q.dvbModeIndex,
                                        q.lock.infoProgramEmpty};
    EXPECT_EQ(t.demod->from, in);
    EXPECT_EQ(t.demod->decision, receiver::AfficheDemodStatus(in));
    // The levels are carried through the decisions in order: the demod decision's levels first,
    // then the code rate, then the warm start and TS decisions that read them.
    receiver::LockLevels levels = t.demod->decision.levels;
    bool armed = q.lock.warmStartArmed;
    if (t.dvbs2Fec) {
        EXPECT_EQ(t.dvbs2Fec->from.levels, levels);
        EXPECT_EQ(t.dvbs2Fec->decision, receiver::fecFromModcod(t.dvbs2Fec->from));
        // An empty `known` leaves FecKnown as the demod decision set it; the case "MODCOD changing
        // with LDPC lock before" expects exactly this, with FecKnown still true afterwards.
        if (t.dvbs2Fec->decision.known) {
            levels.FecKnown = *t.dvbs2Fec->decision.known;
        }
        // Unlike FecKnown, FecLock is always overwritten when a code rate decision was taken.
        levels.FecLock = t.dvbs2Fec->decision.lock;
    }
    if (t.warm) {
        // The warm start reads FecLock after the code rate decision, not the demod decision's
        // value.
        const receiver::WarmStartInput warmIn{q.lock.searchAlgoItem, levels.FecLock,
                                              q.lock.warmTextHidden};
        EXPECT_EQ(t.warm->from, warmIn);
        EXPECT_EQ(t.warm->decision, receiver::warmStartAfterLock(warmIn));
        // The flag only turns on within a tick: it starts from the request and is set when the
        // decision is both possible and armed.
        armed = armed || (t.warm->decision.possible && t.warm->decision.arm);
    }
    ASSERT_TRUE(t.ts);
    // The TS decision sees the armed flag of this same tick, which is why the armedWithData case
    // expects WarmStart rather than Steady.
    const receiver::TsStatusInput tsIn{receiver::tsOutputLocked(r.tsStatus), levels.TsDataPresent,
                                       q.lock.tsReaderRunning, armed};
    EXPECT_EQ(t.ts->from, tsIn);
    EXPECT_EQ(t.ts->decision, receiver::AfficheTSStatus(tsIn));
    EXPECT_EQ(t.levels, levels);
    EXPECT_EQ(t.warmStartArmed, armed);
    EXPECT_EQ(t.firstLockPending, t.demod->decision.firstLockPending);
}

// Each case writes its status registers to a fresh core, holds the case's levels in it, runs one
// tick, and checks that tick's decisions both for internal consistency and against the expected
// outcomes.
TEST(CoreLockDecisions, ATickPublishesTheDecisionsOfItsStatusReads) {
    struct Case {
        const char* what;
        Status status;
        int dvbModeItem;
        LockStart lock;
        // What the decisions must come to.
        bool finalLock;
        bool firstLock;
        bool searchAgain;
        // The DVB-S2 code rate: decided at all, then known (or left) and shown.
        bool dvbs2Fec;
        std::optional<bool> fecKnown;
        bool fecShown;
        // The warm start: decided at all, then armed.
        bool warmDecided;
        bool warmArmed;
        TsStatusStep ts;
        // The levels after them.
        bool fecKnownAfter;
        bool fecLockAfter;
        bool definitiveAfter;
    };
    // No levels held and the first lock still pending, with the cold-start search item; the case
    // expects FirstData and the warm start armed.
    LockStart firstLock;
    firstLock.firstLockPending = true;
    firstLock.searchAlgoItem = receiver::kColdStartItem;
    firstLock.warmTextHidden = true;

    // Fully locked, with data present and the reader running, so a locked tick stays Steady.
    LockStart steady;
    steady.levels = lockedLevels();
    steady.levels.TsDataPresent = true;
    steady.tsReaderRunning = true;
    steady.searchAlgoItem = 0;

    // This copy of steady is used for the loss case; dropping the lock after DefinitiveLock is
    // what makes searchAgain true.
    LockStart lockedWithData = steady;

    // FecLock is off before the tick, so a changing MODCOD clears FecKnown (known = false).
    LockStart unsteadyUnlocked;
    unsteadyUnlocked.levels = lockedLevels();
    unsteadyUnlocked.levels.FecLock = false;

    LockStart readerNotStarted = steady;
    readerNotStarted.tsReaderRunning = false;

    // All levels stay at their defaults with the reader running; a lost tick then expects
    // RetryStop rather than DataLost.
    LockStart readerNotStopped;
    readerNotStopped.tsReaderRunning = true;

    // DefinitiveLock is off before the loss, so the expected searchAgain is false and the TS step
    // is Nothing.
    LockStart lockedWithoutDefinitive = steady;
    lockedWithoutDefinitive.levels.DefinitiveLock = false;
    lockedWithoutDefinitive.levels.TsDataPresent = false;
    lockedWithoutDefinitive.tsReaderRunning = false;

    LockStart warmTextShown = firstLock;
    warmTextShown.warmTextHidden = false;

    // The first lock is no longer pending but the warm start has not yet been armed, so arming
    // happens in this tick.
    LockStart armedWithData = firstLock;
    armedWithData.firstLockPending = false;
    armedWithData.levels = lockedLevels();
    armedWithData.levels.TsDataPresent = true;
    armedWithData.tsReaderRunning = true;

    // The fields follow Status: demod state, DSTATUS, VSTATUSVIT, PDELSTATUS1, TSSTATUS, then the
    // three MODCOD reads.
    const Status dvbs2Locked{kHeaderDvbs2,    kAllLocked, 0,
                             kLdpcDelivering, kTsLocked,  kModcodSteady};
    const Status dvbs2Changing{kHeaderDvbs2,    kAllLocked, 0,
                               kLdpcDelivering, kTsLocked,  kModcodChanging};
    // For DVB-S the Viterbi status carries the code rate, and the MODCOD registers are zeroed.
    const Status dvbsLocked{kHeaderDvbs, kAllLocked, kViterbiLockedRateKnown, 0, kTsLocked, {}};
    // Only the TS output bit is left on, so the tick sees no demod lock and no TS lock.
    const Status lost{0, 0, 0, 0, kTsUnlocked, {}};

    // Take the first case as an example: dvbs2Locked with firstLock gives a final and first lock
    // with no search; the code rate is decided as known and shown, the warm start is decided and
    // armed, the TS step is FirstData, and FecKnown, FecLock and DefinitiveLock are all on
    // afterwards.
    const Case cases[] = {
        {"DVB-S2 first lock: the MODCOD known and shown, the warm start armed, the data comes",
         dvbs2Locked, kDvbs2Item, firstLock, true, true, false, true, true, true, true, true,
         TsStatusStep::FirstData, true, true, true},
        {"DVB-S first lock: the Viterbi rate known, the warm start armed", dvbsLocked, kDvbsItem,
         firstLock, true, true, false, false, std::nullopt, false, true, true,
         TsStatusStep::FirstData, true, true, true},
        {"warm start possible but its text shown: not armed again", dvbs2Locked, kDvbs2Item,
         warmTextShown, true, true, false, true, true, true, true, false, TsStatusStep::FirstData,
         true, true, true},
        {"DVB-S2 steady MODCOD already known: not shown again", dvbs2Locked, kDvbs2Item, steady,
         true, false, false, true, true, false, true, false, TsStatusStep::Steady, true, true,
         true},
        {"DVB-S2 MODCOD changing without LDPC lock before: no longer known", dvbs2Changing,
         kDvbs2Item, unsteadyUnlocked, true, false, false, true, false, false, true, false,
         TsStatusStep::FirstData, false, true, true},
        {"DVB-S2 MODCOD changing with LDPC lock before: left known", dvbs2Changing, kDvbs2Item,
         steady, true, false, false, true, std::nullopt, false, true, false, TsStatusStep::Steady,
         true, true, true},
        {"the warm start armed in this tick restarts the stream in the same tick", dvbs2Locked,
         kDvbs2Item, armedWithData, true, false, false, true, true, false, true, true,
         TsStatusStep::WarmStart, true, true, true},
        {"lock lost after the definitive lock: search again, data lost", lost, kDvbs2Item,
         lockedWithData, false, false, true, false, std::nullopt, false, false, false,
         TsStatusStep::DataLost, false, false, false},
        {"lock lost before the definitive lock: no search", lost, kDvbs2Item,
         lockedWithoutDefinitive, false, false, false, false, std::nullopt, false, false, false,
         TsStatusStep::Nothing, false, false, false},
        {"TS locked with data, the reader not running: start it again", dvbs2Locked, kDvbs2Item,
         readerNotStarted, true, false, false, true, true, false, true, false,
         TsStatusStep::RetryStart, true, true, true},
        {"no TS lock nor data, the reader still running: stop it again", lost, kDvbs2Item,
         readerNotStopped, false, false, false, false, std::nullopt, false, false, false,
         TsStatusStep::RetryStop, false, false, false},
    };
    // A new rig for each case keeps levels left by one case's tick from reaching the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoreOnStv0903 rig;
        const Status& s = c.status;
        // The search was never started, so these writes are exactly what the tick's status reads
        // return; the three MODCOD values go to DMDMODCOD, PLHMODCOD and PDELSTATUS2 in that
        // order.
        for (const auto& [address, value] :
             {std::pair{reg::DMDSTATE, s.dmdState}, std::pair{reg::DSTATUS, s.dStatus},
              std::pair{reg::VSTATUSVIT, s.vStatusVit}, std::pair{reg::PDELSTATUS1, s.pdelStatus1},
              std::pair{reg::TSSTATUS, s.tsStatus}, std::pair{reg::DMDMODCOD, s.modcod[0]},
              std::pair{reg::PLHMODCOD, s.modcod[1]}, std::pair{reg::PDELSTATUS2, s.modcod[2]}}) {
            rig.chip->setReg(address, value);
        }
        receiver::TickRequest q;
        q.nimType = 1;
        q.symbolRateKs = 250;
        q.symbolRateSps = 250'000;
        q.dvbModeIndex = c.dvbModeItem;
        q.lock = c.lock;
        q.lockTimeDue = false;
        // The levels are held in the core, not in the request; `q.lock = c.lock` only copies the
        // LockInputs part.
        holdLevels(rig.core, c.lock.levels);
        const receiver::TickReadings r = rig.core.measure(q);
        ASSERT_TRUE(r.ok(TickStep::DemodStatus));
        expectConsistent(q, c.lock.levels, r);

        const receiver::TickDecisions& t = r.decided;
        const receiver::DemodStatusDecision& d = t.demod->decision;
        EXPECT_EQ(d.finalLock, c.finalLock);
        EXPECT_EQ(d.firstLock, c.firstLock);
        EXPECT_EQ(d.searchAgain, c.searchAgain);
        // The loss steps run exactly when there is no final lock.
        EXPECT_EQ(d.lossSteps, !c.finalLock);
        // On a first lock the tick must also have read the carrier offset, and it clears the
        // pending flag.
        if (c.firstLock) {
            // The carrier target is taken from this tick's offset read.
            EXPECT_TRUE(r.ok(TickStep::CarrierOffset));
            EXPECT_FALSE(t.firstLockPending);
        }
        ASSERT_EQ(t.dvbs2Fec.has_value(), c.dvbs2Fec);
        if (c.dvbs2Fec) {
            EXPECT_EQ(t.dvbs2Fec->decision.known, c.fecKnown);
            EXPECT_EQ(t.dvbs2Fec->decision.show, c.fecShown);
        } else if (d.dvbsRuns) {
            EXPECT_EQ(d.dvbsFec.known, std::optional<bool>(true));
            EXPECT_TRUE(d.dvbsFec.show);
        }
        ASSERT_EQ(t.warm.has_value(), c.warmDecided);
        if (c.warmDecided) {
            EXPECT_EQ(t.warm->decision.arm, c.warmArmed);
        }
        EXPECT_EQ(t.ts->decision, c.ts);
        EXPECT_EQ(t.levels.FecKnown, c.fecKnownAfter);
        EXPECT_EQ(t.levels.FecLock, c.fecLockAfter);
        EXPECT_EQ(t.levels.DefinitiveLock, c.definitiveAfter);
    }
}

// readStep runs a single step into its own readings, so there is no demod decision to fold from.
TEST(CoreLockDecisions, AStepReadAloneIsDecidedFromItsRequest) {
    CoreOnStv0903 rig;
    rig.chip->setReg(reg::TSSTATUS, kTsLocked);
    receiver::TickRequest q;
    q.nimType = 1;
    rig.core.setLevel(&receiver::LockLevels::TsDataPresent, true);
    q.lock.tsReaderRunning = false;

    // The TS lock of a tick whose status read failed: its own step, decided from the request
    // and the core's levels.
    receiver::TickReadings ts;
    rig.core.readStep(TickStep::TsStatus, q, ts);
    ASSERT_TRUE(ts.ok(TickStep::TsStatus));
    ASSERT_TRUE(ts.decided.ts);
    EXPECT_FALSE(ts.decided.demod);
    // The input here is: TS locked from kTsLocked, data present from the level set above, reader
    // not running, and not armed; this gives RetryStart.
    EXPECT_EQ(ts.decided.ts->from, (receiver::TsStatusInput{true, true, false, false}));
    EXPECT_EQ(ts.decided.ts->decision, TsStatusStep::RetryStart);

    // The MODCOD read without the status in the same readings decides nothing: it has no LDPC
    // lock to go on.
    receiver::TickReadings modcod;
    // The MODCOD reads are decided only together with the status read in the same readings.
    rig.core.readStep(TickStep::ModcodRegisters, q, modcod);
    EXPECT_FALSE(modcod.decided.dvbs2Fec);
    EXPECT_FALSE(modcod.decided.warm);
    EXPECT_FALSE(modcod.decided.ts);
}

// decidedFor returns the published decision only when its state equals the one given; otherwise it
// decides again and sets `redone`.
TEST(CoreLockDecisions, APublishedDecisionStandsOnlyForTheStateItWasTakenFrom) {
    // The state is TS locked with no data, no reader and not armed, which decides FirstData.
    receiver::TsStatusInput then{true, false, false, false};
    const std::optional<receiver::Decided<receiver::TsStatusInput, TsStatusStep>> published =
        receiver::Decided<receiver::TsStatusInput, TsStatusStep>{then,
                                                                 receiver::AfficheTSStatus(then)};
    const auto decide = [](const receiver::TsStatusInput& n) {
        return receiver::AfficheTSStatus(n);
    };
    bool redone = true;
    EXPECT_EQ(receiver::decidedFor(published, then, decide, redone), TsStatusStep::FirstData);
    EXPECT_FALSE(redone);

    // The data came meanwhile: the first-data steps would run twice.
    receiver::TsStatusInput now = then;
    now.tsDataPresent = true;
    now.readerRunning = true;
    // With data and the reader on, the published FirstData would be stale, so the decision is
    // taken again and gives Steady.
    EXPECT_EQ(receiver::decidedFor(published, now, decide, redone), TsStatusStep::Steady);
    EXPECT_TRUE(redone);

    // With nothing published, the decision is always taken again.
    EXPECT_EQ(receiver::decidedFor(decltype(published){}, then, decide, redone),
              TsStatusStep::FirstData);
    EXPECT_TRUE(redone);
}

}  // namespace
