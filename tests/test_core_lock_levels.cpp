// The lock levels the receiver core keeps: each tick decides from them and leaves its decisions
// in them, and the window's own changes, sent as commands between ticks, are what the next tick
// decides from; without a window.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <future>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "boardlink/stv09xx_regs.h"
#include "receiver/measurements/lock_status.h"
#include "receiver/receiver_core.h"
#include "sim/sim_library.h"
#include "tests/inline_core.h"

namespace {

namespace reg = boardlink::reg;
using receiver::LockLevels;
using receiver::ReceiverCore;
using receiver::TickStep;
using receiver::TsStatusStep;

// The status registers a tick reads.
struct Status {
    std::uint8_t dmdState = 0;
    std::uint8_t dStatus = 0;
    std::uint8_t pdelStatus1 = 0;
    std::uint8_t tsStatus = 0;
};
// DVB-S2 header, carrier and timing with the final lock, the LDPC delivering, TS lock.
constexpr Status kS2Locked{0x40, 0xE8, 0x03, 0x81};
// Nothing found; the TS output on without lock.
constexpr Status kLost{0, 0, 0, 0x01};

void hold(sim::ChipModel& chip, const Status& s) {
    for (const auto& [address, value] :
         {std::pair{reg::DMDSTATE, s.dmdState}, std::pair{reg::DSTATUS, s.dStatus},
          std::pair{reg::VSTATUSVIT, std::uint8_t{0}}, std::pair{reg::PDELSTATUS1, s.pdelStatus1},
          std::pair{reg::TSSTATUS, s.tsStatus}, std::pair{reg::DMDMODCOD, std::uint8_t{0x2C}},
          std::pair{reg::PLHMODCOD, std::uint8_t{0x2C}},
          std::pair{reg::PDELSTATUS2, std::uint8_t{0x2C}}}) {
        chip.setReg(address, value);
    }
}

LockLevels levelsOn(std::initializer_list<bool LockLevels::*> on) {
    LockLevels l;
    for (const auto level : on) {
        l.*level = true;
    }
    return l;
}

LockLevels locksAnd(std::initializer_list<bool LockLevels::*> more) {
    LockLevels l = levelsOn(more);
    for (const auto level : receiver::kDemodLockLevels) {
        l.*level = true;
    }
    return l;
}

receiver::TickRequest dvbs2Request(bool firstLockPending, bool readerRunning) {
    receiver::TickRequest q;
    q.nimType = 1;
    q.symbolRateKs = 250;
    q.symbolRateSps = 250'000;
    q.dvbModeIndex = 1;
    q.lockTimeDue = false;
    q.lock.firstLockPending = firstLockPending;
    q.lock.tsReaderRunning = readerRunning;
    return q;
}

// One tick after the other on the same core: a tick that did not leave its levels in the core,
// or a command that did not reach them, shows in the next tick's decisions.
TEST(CoreLockLevels, EachTickDecidesFromTheLevelsTheTicksAndCommandsBeforeItLeft) {
    using Set = std::vector<std::pair<bool LockLevels::*, bool>>;
    struct Case {
        const char* what;
        // The window's commands before the tick.
        Set set;
        bool forget;
        Status status;
        bool firstLockPending;
        bool readerRunning;
        // What the tick decides, and the levels it leaves.
        bool modcodShown;
        bool searchAgain;
        TsStatusStep ts;
        LockLevels after;
    };
    const Set none;
    const Set dataAndReaderOn = {{&LockLevels::TsDataPresent, true},
                                 {&LockLevels::TsReaderRunning, true}};
    const Set dataOff = {{&LockLevels::TsDataPresent, false}};
    const Set dataOnReaderOff = {{&LockLevels::TsDataPresent, true},
                                 {&LockLevels::TsReaderRunning, false}};
    const LockLevels locked = locksAnd({});
    const LockLevels lockedWithData = locksAnd({&LockLevels::TsDataPresent});
    const LockLevels lockedStreaming =
        locksAnd({&LockLevels::TsDataPresent, &LockLevels::TsReaderRunning});
    const LockLevels lostStreaming =
        levelsOn({&LockLevels::TsDataPresent, &LockLevels::TsReaderRunning});
    const LockLevels readerOnly = levelsOn({&LockLevels::TsReaderRunning});
    const Case cases[] = {
        {"the first lock: every lock level on, the code rate shown, the data comes", none, false,
         kS2Locked, true, false, true, false, TsStatusStep::FirstData, locked},
        {"the data and the reader the window switched on: the code rate known, steady",
         dataAndReaderOn, false, kS2Locked, false, true, false, false, TsStatusStep::Steady,
         lockedStreaming},
        {"the lock lost after the definitive lock: the locks off, a search, the data lost", none,
         false, kLost, false, true, false, true, TsStatusStep::DataLost, lostStreaming},
        {"still lost, the data lamp off: no search again, the reader's stop tried again", dataOff,
         false, kLost, false, true, false, false, TsStatusStep::RetryStop, readerOnly},
        {"locked again with data, the reader stopped: its start tried again", dataOnReaderOff,
         false, kS2Locked, true, false, true, false, TsStatusStep::RetryStart, lockedWithData},
        {"the lock levels forgotten: the code rate shown again, the stream's levels kept", none,
         true, kS2Locked, true, false, true, false, TsStatusStep::RetryStart, lockedWithData},
    };
    kvtest::InlineCore rig("1", 0xD0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [level, on] : c.set) {
            rig.core.setLevel(level, on);
        }
        if (c.forget) {
            rig.core.forgetLockLevels();
        }
        const LockLevels before = rig.core.lockLevels();
        hold(*rig.chip, c.status);
        const receiver::TickReadings r =
            rig.core.measure(dvbs2Request(c.firstLockPending, c.readerRunning));
        ASSERT_TRUE(r.ok(TickStep::DemodStatus));
        const receiver::TickDecisions& t = r.decided;
        ASSERT_TRUE(t.demod);
        EXPECT_EQ(t.demod->from.levels, before);
        EXPECT_EQ(t.demod->decision.searchAgain, c.searchAgain);
        EXPECT_EQ(t.dvbs2Fec && t.dvbs2Fec->decision.show, c.modcodShown);
        ASSERT_TRUE(t.ts);
        EXPECT_EQ(t.ts->decision, c.ts);
        EXPECT_EQ(t.levels, c.after);
        EXPECT_EQ(rig.core.lockLevels(), c.after);
    }
}

// On its own thread the core runs the window's commands and ticks in the order they were sent:
// a level set before a tick's request is in its decisions, one set after it is not.
TEST(CoreLockLevels, OnItsThreadACommandCountsForTheTicksRequestedAfterIt) {
    kvtest::ThreadedCore rig("1");
    ReceiverCore& core = rig.core;
    sim::ChipModel* const chip = rig.chip;
    ASSERT_NE(chip, nullptr);
    hold(*chip, kS2Locked);

    // The core held while the commands and the tick queue up behind it.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    core.post([released] { released.wait(); });
    core.setLevel(&LockLevels::TsDataPresent, true);
    core.requestTick(dvbs2Request(true, true));
    core.setLevel(&LockLevels::TsDataPresent, false);
    core.setLevel(&LockLevels::BytesReceived, true);
    release->set_value();
    ASSERT_TRUE(core.drain(60'000));

    const std::optional<receiver::TickReadings> r = core.takeReadings();
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->decided.demod);
    EXPECT_EQ(r->decided.demod->from.levels, levelsOn({&LockLevels::TsDataPresent}));
    ASSERT_TRUE(r->decided.ts);
    EXPECT_TRUE(r->decided.ts->from.tsDataPresent);
    EXPECT_EQ(r->decided.ts->decision, TsStatusStep::Steady);
    EXPECT_EQ(r->decided.levels, locksAnd({&LockLevels::TsDataPresent}));
    // The commands after the tick ran after it.
    EXPECT_EQ(core.lockLevels(), locksAnd({&LockLevels::BytesReceived}));
    core.stop();
}

}  // namespace
