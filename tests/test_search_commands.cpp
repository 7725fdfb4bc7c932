// The searches as the core runs them on its own tuning, lock levels and board facts: the same
// decisions and chip writes as the decision functions followed by the chip steps the window ran,
// and the tuning they leave kept on the core.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "receiver/measurements/lock_status.h"
#include "receiver/measurements/status_steps.h"
#include "receiver/receiver_core.h"
#include "receiver/search/search_commands.h"
#include "tests/inline_core.h"
#include "tests/sim_fixture.h"

using namespace receiver;

namespace {

// One NIM setup per case: its type string and demod address, a path offset given to both drivers,
// whether a warm start is possible before the search, DX mode, and the core's starting selector
// item and live standard.
struct Case {
    const char* name;
    const char* nimType;
    std::uint8_t demod;
    std::uint16_t pathOffset;
    bool warmPossible;
    bool dx;
    std::uint32_t symbolRateKs;  // 2000: narrow, 27500: wide
    int item;                    // the mode selector's item before the search
    int liveStandard;            // what the core shows decoded
};

// Each NIM type runs cold and warm, with and without DX, narrow and wide; cases whose item differs
// from what StartSearchClick picks cover the mode step, and the others cover its absence.
const Case kCases[] = {
    {"Stv0903ColdWide", "1", 0xD0, 0, false, false, 27500, kColdStartItem, 0},
    {"Stv0903WarmDxNarrow", "1", 0xD0, 0, true, true, 2000, kColdStartItem, 2},
    {"Stv0903WarmNoDx", "1", 0xD0, 0, true, false, 2000, kWarmStartItem, 1},
    {"Stv0910InvertedColdNarrow", "5", 0xD2, 512, false, true, 2000, kColdStartItem, 2},
    {"Stv0910InvertedWarmDxWide", "5", 0xD2, 512, true, true, 27500, kColdStartItem, 0},
    {"Stv0910WarmItemStays", "5", 0xD2, 512, true, true, 27500, kWarmStartItem, 2},
};

TuningState tunedFor(const Case& c) {
    TuningState t;
    // Both paths start from these values. The tuner target of 1 208 000 kHz is above 900 000, so
    // 2000 kS/s counts as narrow and 27500 as wide. SearchStartCount 7 lets a run show as 8.
    t.IfDemandedKhz = 1'210'000;
    t.FreqMise = 1'208'000;
    t.TunerTargetKhz = 1'208'000;
    t.SymbolRateKs = c.symbolRateKs;
    t.SymbolRateSps = c.symbolRateKs * 1000;
    t.CarrierTargetKhz = -1500;
    t.WarmStartPossible = c.warmPossible;
    t.SearchStartCount = 7;
    return t;
}

// The same calibration goes to the core's receiver state and to StartSearchClick on the hand path.
constexpr double kPpm = 2.5;

// The core with the case's NIM, board facts and tuning, and a second rig for the same steps run
// as the window ran them.
struct Rigs {
    // inlineCore runs the core's commands and byHand replays the window's steps, each on its own
    // simulated chip. clearWrites comes after all the setup, so the comparisons see only writes
    // made by the test itself.
    explicit Rigs(const Case& c)
        : inlineCore(c.nimType, c.demod), byHand(c.nimType, c.demod, c.pathOffset) {
        core().driver.DemodAddress = c.demod;
        core().driver.DemodPathOffset = c.pathOffset;
        ReceiverState facts;
        facts.NimType = static_cast<std::uint8_t>(std::stoi(c.nimType));
        facts.PpmCalibration = kPpm;
        core().setReceiverState(facts);
        core().setLiveStandard(c.liveStandard);
        core().setTuning(tunedFor(c));
        nim = NimProfile::forType(facts.NimType);
        q.dxMode = c.dx;
        q.searchItem = c.item;
        // Fixed request settings, so both paths get the same dc pair, scan, range and DVB mode.
        q.dc = {1, 3};
        q.srScan = 1;
        q.srRange = 2;
        q.dvbMode = 2;
        clearWrites();
    }
    ReceiverCore& core() { return inlineCore.core; }
    boardlink::Stv09xxDriver& coreDriver() { return inlineCore.core.driver; }
    void clearWrites() {
        inlineCore.chip->clearWrites();
        byHand.chip->clearWrites();
    }

    using Writes = std::vector<std::pair<std::uint16_t, std::uint8_t>>;
    static Writes listed(const sim::ChipModel* chip) {
        // Flattens a chip's write log, in order, into (address, value) pairs that compare with ==.
        Writes out;
        for (const auto& w : chip->writes()) {
            out.emplace_back(w.address, w.value);
        }
        return out;
    }
    Writes coreWrites() const { return listed(inlineCore.chip); }
    Writes handWrites() const { return listed(byHand.chip); }

    kvtest::InlineCore inlineCore;
    kvtest::DemodRig byHand;
    NimProfile nim;
    SearchRequest q;
};

// The carrier words kept and the start's parameters, as the window built them.
CarrierStartParams keepWords(TuningState& t, std::int32_t khz, const NimProfile& nim,
                             const boardlink::Stv09xxDriver& d) {
    // carrierWords gets the kHz offset, the NIM's master clock and the current up and low words.
    // Its init, up and low results are stored on t as the window kept them, so a later call starts
    // from these words.
    const CarrierWords w =
        carrierWords(khz, nim.masterClockHz(d), t.CarrierUpWord, t.CarrierLowWord);
    t.CarrierInitWord = w.init;
    t.CarrierUpWord = w.up;
    t.CarrierLowWord = w.low;
    CarrierStartParams p;
    p.stv0910 = nim.isStv0910();
    p.initHigh = w.initHigh;
    p.initLow = w.initLow;
    // Narrow depends on the tuner range: up to 4000 kS/s below 900 000 kHz and up to 2400 at or
    // above; with tunedFor, 1 208 000 kHz at 2000 kS/s is narrow.
    p.narrow = (t.TunerTargetKhz < 900'000 && t.SymbolRateKs <= 4000) ||
               (t.TunerTargetKhz >= 900'000 && t.SymbolRateKs <= 2400);
    p.upWord = t.CarrierUpWord;
    p.lowWord = t.CarrierLowWord;
    p.clockKhz = (nim.isStv0910() ? d.MasterClockStv0910 : d.MasterClock) / 1000;
    return p;
}

class SearchCommands : public ::testing::TestWithParam<Case> {};

TEST_P(SearchCommands, TheFullStartWritesAndKeepsWhatTheWindowsStepsDid) {
    const Case& c = GetParam();
    Rigs rigs(c);

    SearchStartCarry carry;
    FullStartOutcome r;
    // decideOnTuning hands the core's tuning to the callback and returns what it left in
    // left.tuning, which must also be the tuning kept on the core. The carry filled on the core
    // path feeds both the command's parameters and the command itself.
    const CoreTuning left = rigs.core().decideOnTuning(
        [&](TuningState& t) { r = startSearch(rigs.core(), rigs.coreDriver(), t, rigs.q, carry); });
    const SearchCommandResult command = searchStartCommand(
        rigs.coreDriver(), searchCommandParams(rigs.core(), rigs.coreDriver(), carry), carry);

    // As the window ran it: the count, the target, the carrier start, the selector's mode where
    // it moves, the settings and the command.
    auto& d = rigs.byHand.driver;
    // The hand path starts again from tunedFor, so a wrong starting state on the core shows up in
    // the tuning comparison.
    TuningState t = searchStarted(tunedFor(c));
    const SearchStart start = StartSearchClick(t, rigs.nim, kPpm, c.dx);
    t = start.tuning;
    const CarrierStartResult handCarrier =
        carrierStart(d, keepWords(t, start.derotatorKhz, rigs.nim, d));
    std::vector<QString> modeLogs;
    // The mode step runs only when the chosen item differs from the selector's, which is exactly
    // when r.mode must hold a value.
    if (start.searchItem != c.item) {
        t = ChangeAlgoRecherche(start.searchItem, t)->tuning;
        modeLogs = setSearchMode(d, {start.searchItem}).logs;
    }
    SearchSettingsParams s;
    s.stv0910 = rigs.nim.isStv0910();
    // The rate-only split at 2400 kS/s matches keepWords' rule for this tuner target above 900 000
    // kHz.
    s.narrow = c.symbolRateKs <= 2400;
    s.upWord = t.CarrierUpWord;
    s.lowWord = t.CarrierLowWord;
    s.srScan = rigs.q.srScan;
    s.srRange = rigs.q.srRange;
    s.symbolRateSps = t.SymbolRateSps;
    // Only live standard 2 sets decodesDvbs2.
    s.decodesDvbs2 = c.liveStandard == 2;
    s.dvbMode = rigs.q.dvbMode;
    SearchStartCarry handCarry;
    // The hand carry begins with the request's dc pair and is passed from the settings step to the
    // command, as the core's carry is.
    handCarry.dc = rigs.q.dc;
    const SearchSettingsResult handSettings = searchStartSettings(d, s, handCarry);
    const std::int64_t clockKhz = (s.stv0910 ? d.MasterClockStv0910 : d.MasterClock) / 1000;
    const SearchCommandResult handCommand =
        searchStartCommand(d, {start.searchItem, s.stv0910, clockKhz}, handCarry);

    EXPECT_EQ(left.tuning, t);
    EXPECT_EQ(rigs.core().tuning(), t);
    EXPECT_EQ(r.searchItem, start.searchItem);
    EXPECT_EQ(r.mode.has_value(), start.searchItem != c.item);
    EXPECT_EQ(r.carrier.chip.failures, handCarrier.failures);
    EXPECT_EQ(r.mode ? r.mode->chip.logs : std::vector<QString>{}, modeLogs);
    EXPECT_EQ(r.settings.logs, handSettings.logs);
    EXPECT_EQ(command.logs, handCommand.logs);
    // The same register writes in the same order on both chips; the non-empty check stops two
    // empty logs from passing.
    EXPECT_EQ(rigs.coreWrites(), rigs.handWrites());
    EXPECT_FALSE(rigs.coreWrites().empty());
}

TEST_P(SearchCommands, TheShortSearchWritesAndKeepsWhatTheWindowsStepsDid) {
    const Case& c = GetParam();
    Rigs rigs(c);

    ShortSearchOutcome r;
    const CoreTuning left = rigs.core().decideOnTuning(
        [&](TuningState& t) { r = shortSearch(rigs.core(), rigs.coreDriver(), t, rigs.q); });

    auto& d = rigs.byHand.driver;
    // OnesearchClick decides the warm switch, the derotator offset and the new tuning; oneSearch
    // gets the warm-start item whenever the switch happens, and the case's own item otherwise.
    const OneSearch search = OnesearchClick(tunedFor(c), rigs.nim, c.dx, c.item);
    TuningState t = search.tuning;
    OneSearchParams p;
    p.warmModeWrite = search.warmSwitch;
    p.start = keepWords(t, search.derotatorKhz, rigs.nim, d);
    p.item = search.warmSwitch ? kWarmStartItem : c.item;
    p.dc = rigs.q.dc;
    const OneSearchResult hand = oneSearch(d, p);

    EXPECT_TRUE(r.ran);
    EXPECT_EQ(r.warmSwitch, search.warmSwitch);
    EXPECT_EQ(r.carrier.khz, search.derotatorKhz);
    EXPECT_EQ(left.tuning, t);
    EXPECT_EQ(rigs.core().tuning(), t);
    EXPECT_EQ(r.chip.logs, hand.logs);
    EXPECT_EQ(r.chip.dcIndex, hand.dcIndex);
    EXPECT_EQ(rigs.coreWrites(), rigs.handWrites());
    EXPECT_FALSE(rigs.coreWrites().empty());
}

TEST_P(SearchCommands, TheCarrierStartWritesAndKeepsWhatTheWindowsStepsDid) {
    const Case& c = GetParam();
    Rigs rigs(c);
    // The offsets run in turn on the same rigs without clearing writes, so each check covers all
    // writes so far, and each offset starts from the words the previous one kept; the hand side
    // copies the core's tuning from before the call.
    for (const std::int32_t khz : {100, -15000, 0}) {
        SCOPED_TRACE(khz);
        const TuningState before = rigs.core().tuning();
        CarrierStartOutcome r;
        rigs.core().decideOnTuning(
            [&](TuningState& t) { r = startCarrierAt(rigs.core(), rigs.coreDriver(), t, khz); });
        TuningState t = before;
        const CarrierStartResult hand =
            carrierStart(rigs.byHand.driver, keepWords(t, khz, rigs.nim, rigs.byHand.driver));
        EXPECT_EQ(rigs.core().tuning(), t);
        EXPECT_EQ(r.chip.failures, hand.failures);
        EXPECT_EQ(r.chip.start.init, hand.start.init);
        EXPECT_EQ(rigs.coreWrites(), rigs.handWrites());
    }
}

// Names each instantiation after its case, so a failure reports a name such as Stv0903ColdWide
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Nims, SearchCommands, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The short search asked only while unlocked goes by the core's own lock levels.
TEST(SearchCommandDecisions, TheUnlockedOnlySearchFollowsTheCoresLockLevels) {
    struct Levels {
        const char* nimType;
        std::uint8_t demod;
        bool carrier, timing, definitive, runs;
    };
    // NIM "1": no lock, or a carrier lock alone, still searches, while carrier and timing lock
    // together stop it. NIM "5": carrier and timing lock still search, and the definitive lock
    // alone stops it.
    for (const Levels l :
         {Levels{"1", 0xD0, false, false, false, true}, Levels{"1", 0xD0, true, false, false, true},
          Levels{"1", 0xD0, true, true, false, false},
          // The STV0910 goes by the definitive lock alone.
          Levels{"5", 0xD2, true, true, false, true},
          Levels{"5", 0xD2, false, false, true, false}}) {
        SCOPED_TRACE(std::string(l.nimType) + " " + std::to_string(l.carrier) +
                     std::to_string(l.timing) + std::to_string(l.definitive));
        // A cold, wide case; only the lock levels vary.
        const Case c{"", l.nimType, l.demod, 0, false, false, 27500, kColdStartItem, 0};
        Rigs rigs(c);
        rigs.q.onlyUnlocked = true;
        rigs.core().setLevel(&LockLevels::CarrierLock, l.carrier);
        rigs.core().setLevel(&LockLevels::TimingLock, l.timing);
        rigs.core().setLevel(&LockLevels::DefinitiveLock, l.definitive);
        bool ran = false;
        const CoreTuning left = rigs.core().decideOnTuning([&](TuningState& t) {
            ran = shortSearch(rigs.core(), rigs.coreDriver(), t, rigs.q).ran;
        });
        EXPECT_EQ(ran, l.runs);
        EXPECT_EQ(rigs.coreWrites().empty(), !l.runs);
        // A run raises SearchStartCount from tunedFor's 7 to 8; a skipped search writes nothing
        // and leaves the count as it was.
        EXPECT_EQ(left.tuning.SearchStartCount, l.runs ? 8 : 7);
        EXPECT_EQ(rigs.core().tuning(), left.tuning);
    }
}

// The mode selector's items: the warm start armed by its own item, disarmed by the cold start,
// the reset also forgetting the warm start was possible (its item's decision reads what the
// reset left); no item writes nothing. The watchdog's reset disarms and forgets in one.
TEST(SearchCommandDecisions, TheModeItemsTheResetAndTheWatchdogArmAndWrite) {
    enum class Run { Item, Reset, Watchdog };
    struct ModeCase {
        const char* name;
        Run run;
        int item;
        bool armedAfter, possibleAfter, writes;
    };
    for (const ModeCase m : {ModeCase{"warm item", Run::Item, kWarmStartItem, true, true, true},
                             ModeCase{"cold item", Run::Item, kColdStartItem, false, true, true},
                             ModeCase{"no item", Run::Item, -1, true, true, false},
                             ModeCase{"reset", Run::Reset, kColdStartItem, false, false, true},
                             ModeCase{"watchdog", Run::Watchdog, 0, false, false, true}}) {
        SCOPED_TRACE(m.name);
        // Every case starts from kCases[1], where a warm start is possible, with WarmStartArmed
        // set by hand so that disarming can be seen.
        Rigs rigs(kCases[1]);
        TuningState armed = rigs.core().tuning();
        armed.WarmStartArmed = true;
        rigs.core().setTuning(armed);
        std::optional<SearchModeOutcome> out;
        std::vector<std::optional<std::uint8_t>> modes;
        const CoreTuning left = rigs.core().decideOnTuning([&](TuningState& t) {
            switch (m.run) {
                case Run::Item:
                    out = changeSearchMode(rigs.coreDriver(), t, m.item);
                    break;
                case Run::Reset:
                    out = resetColdStart(rigs.coreDriver(), t);
                    break;
                case Run::Watchdog:
                    modes = coldResetOnWatchdog(rigs.coreDriver(), t,
                                                coldResetModeWrites(kWarmStartItem));
                    break;
            }
        });
        if (m.run == Run::Watchdog) {
            // The watchdog's mode writes must equal those coldStartModeWrites produces on the hand
            // driver; that call also gives the hand chip the writes compared below.
            EXPECT_EQ(modes, coldStartModeWrites(rigs.byHand.driver, 2));
        } else {
            EXPECT_EQ(out.has_value(), m.writes);
            if (out) {
                EXPECT_EQ(out->warmShown, m.item == kWarmStartItem);
                // This setSearchMode call is what puts the window's writes on the hand chip for
                // the write comparison below; with no item, neither chip is written and both logs
                // stay empty.
                EXPECT_EQ(out->chip.logs, setSearchMode(rigs.byHand.driver, {m.item}).logs);
            }
        }
        EXPECT_EQ(left.tuning.WarmStartArmed, m.armedAfter);
        EXPECT_EQ(left.tuning.WarmStartPossible, m.possibleAfter);
        EXPECT_EQ(rigs.coreWrites().empty(), !m.writes);
        EXPECT_EQ(rigs.coreWrites(), rigs.handWrites());
        EXPECT_EQ(rigs.core().tuning(), left.tuning);
    }
}

}  // namespace
