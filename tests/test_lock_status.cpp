/*
 * Exercises the lock-status decisions of receiver without a window or a board. AfficheDemodStatus
 * takes one DemodStatusInput and returns a DemodStatusDecision with the new levels and the steps
 * to run. The input holds the demodulator's reading, the levels before it, the first-lock flag and
 * the chosen DVB mode. fecFromViterbi and fecFromModcod decide the FEC levels for each standard;
 * warmStartAfterLock, AfficheTSStatus and TimerLedTS_OKTimer decide the warm start, the stream
 * steps and the TS watchdog. locked() and lockedLevels() build a fully locked reading and its
 * levels, which the table cases then vary.
 */
#include <gtest/gtest.h>

#include <optional>

#include "receiver/measurements/lock_status.h"

using namespace receiver;

namespace {

// A status reading with the demodulator's final lock and the carrier, in a header mode.
DemodStatusLevels locked(int header) {
    // Fields not set here keep the struct's defaults; cases set tsLock and the Viterbi fields
    // themselves.
    DemodStatusLevels f;
    f.header = header;
    f.carrierLock = true;
    f.timing = 3;
    f.timingLock = true;
    f.demodLock = true;
    return f;
}

LockLevels lockedLevels() {
    // The demodulator-side levels of a full lock; the stream's levels (TS data, bytes, reader)
    // keep their defaults.
    LockLevels l;
    l.CarrierLock = l.TimingLock = l.DefinitiveLock = true;
    l.FecKnown = l.FecLock = l.TsOk = true;
    return l;
}

// Header 0 reads as searching and 1 as an S2 header without a standard. Only 2 (DVB-S2, standard
// 2) and 3 (DVB-S, standard 1) count as decoded.
TEST(LockStatus, HeaderModeGivesTheStandard) {
    struct Case {
        int header;
        int standard;
        StandardText text;
        bool decoded;
    } const cases[] = {
        {0, 0, StandardText::Searching, false},
        {1, 0, StandardText::S2Header, false},
        {2, 2, StandardText::Dvbs2, true},
        {3, 1, StandardText::Dvbs, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        DemodStatusInput in;
        in.found.header = c.header;
        const DemodStatusDecision d = AfficheDemodStatus(in);
        EXPECT_EQ(d.standard, c.standard);
        EXPECT_EQ(d.standardText, c.text);
        EXPECT_EQ(d.standardDecoded, c.decoded);
    }
}

// With a first lock pending, the final lock runs the first-lock steps once: firstLockPending
// clears and, with an empty program line, the info text comes from the standard. setLdpc is asked
// for only when a DVB-S2 signal has no TS lock in this reading or the levels before it, or when
// the chosen mode does not match the signal. A mismatch also makes both decoders run.
TEST(LockStatus, FirstFinalLock) {
    struct Case {
        const char* name;
        int header;
        int dvbModeItem;
        bool tsOkBefore;
        bool tsLockNow;
        bool setLdpc;
        bool dvbsRuns;
        bool dvbs2Runs;
    } const cases[] = {
        {"DVB-S", 3, 0, false, false, false, true, false},
        {"DVB-S2", 2, 1, false, false, true, false, true},
        // The TS lock of this very reading already counts: no LDPC set-up.
        {"DVB-S2 with TS lock now", 2, 1, false, true, false, false, true},
        {"DVB-S2 with TS lock before", 2, 1, true, true, false, false, true},
        // DVB-S chosen, a DVB-S2 signal: both decoders are read, and the LDPC is set up.
        {"DVB-S2 signal, DVB-S chosen", 2, 0, false, false, true, true, true},
        {"DVB-S signal, DVB-S2 chosen", 3, 1, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DemodStatusInput in;
        in.found = locked(c.header);
        in.found.tsLock = c.tsLockNow;
        in.levels.TsOk = c.tsOkBefore;
        in.firstLockPending = true;
        in.dvbModeItem = c.dvbModeItem;
        in.infoProgramEmpty = true;
        const DemodStatusDecision d = AfficheDemodStatus(in);
        EXPECT_TRUE(d.finalLock);
        EXPECT_TRUE(d.levels.DefinitiveLock);
        EXPECT_TRUE(d.firstLock);
        EXPECT_FALSE(d.firstLockPending);
        EXPECT_TRUE(d.infoFromStandard);
        EXPECT_EQ(d.setLdpc, c.setLdpc);
        EXPECT_EQ(d.dvbsRuns, c.dvbsRuns);
        EXPECT_EQ(d.dvbs2Runs, c.dvbs2Runs);
        EXPECT_FALSE(d.lossSteps);
        EXPECT_FALSE(d.searchAgain);
    }
}

TEST(LockStatus, FirstLockStepsRunOnce) {
    DemodStatusInput in;
    in.found = locked(2);
    in.dvbModeItem = 1;
    // This reading comes after the first lock has already been handled.
    in.firstLockPending = false;
    in.infoProgramEmpty = true;
    const DemodStatusDecision d = AfficheDemodStatus(in);
    EXPECT_TRUE(d.finalLock);
    EXPECT_FALSE(d.firstLock);
    EXPECT_FALSE(d.setLdpc);
    EXPECT_FALSE(d.infoFromStandard);
    EXPECT_FALSE(d.firstLockPending);

    // A filled info line keeps its text.
    in.firstLockPending = true;
    in.infoProgramEmpty = false;
    EXPECT_FALSE(AfficheDemodStatus(in).infoFromStandard);
}

// Across these cases, known is nullopt where FecKnown must stay as it was: a rate lost while the
// decoder was locked before. lock follows this reading's Viterbi lock in every row.
TEST(LockStatus, ViterbiRateMakesTheFecKnown) {
    struct Case {
        bool knownBefore;
        bool lockBefore;
        bool rateKnown;
        bool viterbiLock;
        std::optional<bool> known;
        bool show;
    } const cases[] = {
        // A known rate is shown on every tick, not only when it turns known.
        {false, false, true, true, true, true},
        {true, true, true, true, true, true},
        // The rate lost: the lamp goes off only while the decoder is not locked.
        {true, false, false, false, false, false},
        {true, true, false, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.knownBefore << c.lockBefore << c.rateKnown);
        LockLevels levels;
        levels.FecKnown = c.knownBefore;
        levels.FecLock = c.lockBefore;
        const FecDecision d = fecFromViterbi(levels, c.rateKnown, c.viterbiLock);
        EXPECT_EQ(d.known, c.known);
        EXPECT_EQ(d.show, c.show);
        EXPECT_EQ(d.lock, c.viterbiLock);
    }
}

// A failed read (steady is nullopt) leaves FecKnown as it was, whatever the LDPC lock. show, the
// optimisation, is asked for only on the turn from unknown to known.
TEST(LockStatus, SteadyModcodMakesTheFecKnown) {
    struct Case {
        const char* name;
        bool knownBefore;
        bool lockBefore;
        std::optional<bool> steady;
        bool ldpcLock;
        std::optional<bool> known;
        bool optimise;
    } const cases[] = {
        {"turns known: optimised once", false, false, true, true, true, true},
        {"stays known: not again", true, true, true, true, true, false},
        {"unsteady, unlocked", true, false, false, false, false, false},
        {"unsteady, LDPC locked keeps it", true, true, false, false, std::nullopt, false},
        {"read failed", true, false, std::nullopt, false, std::nullopt, false},
        {"read failed, lock follows", false, false, std::nullopt, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LockLevels levels;
        levels.FecKnown = c.knownBefore;
        levels.FecLock = c.lockBefore;
        const FecDecision d = fecFromModcod(levels, c.steady, c.ldpcLock);
        EXPECT_EQ(d.known, c.known);
        EXPECT_EQ(d.show, c.optimise);
        EXPECT_EQ(d.lock, c.ldpcLock);
    }
}

TEST(LockStatus, DvbsLevelsAfterTheViterbiReading) {
    // Rate lost while the decoder was locked: the code rate stays known, the lock follows
    // this reading.
    DemodStatusInput in;
    // Header 3 with mode item 0, so DVB-S is both found and chosen and only the Viterbi path runs;
    // the reading's Viterbi fields keep their defaults.
    in.found = locked(3);
    in.levels = lockedLevels();
    in.dvbModeItem = 0;
    DemodStatusDecision d = AfficheDemodStatus(in);
    EXPECT_TRUE(d.dvbsRuns);
    EXPECT_EQ(d.dvbsFec.known, std::nullopt);
    EXPECT_TRUE(d.levels.FecKnown);
    EXPECT_FALSE(d.levels.FecLock);

    // A second reading from cleared levels: a known rate with the Viterbi lock sets both levels
    // and asks for the rate to be shown.
    in.found.viterbiRateKnown = true;
    in.found.viterbiLock = true;
    in.levels.FecKnown = in.levels.FecLock = false;
    d = AfficheDemodStatus(in);
    EXPECT_TRUE(d.levels.FecKnown);
    EXPECT_TRUE(d.levels.FecLock);
    EXPECT_TRUE(d.dvbsFec.show);
}

TEST(LockStatus, LossClearsTheLevelsAndSearchesOnlyAfterALock) {
    struct Case {
        const char* name;
        DemodStatusLevels found;
        bool wasLocked;
    } const cases[] = {
        {"after a lock", DemodStatusLevels{}, true},
        {"never locked", DemodStatusLevels{}, false},
        // The demodulator's lock does not count without the carrier.
        {"demod lock without carrier",
         [] {
             DemodStatusLevels f = locked(2);
             f.carrierLock = false;
             return f;
         }(),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DemodStatusInput in;
        in.found = c.found;
        // tsLock is set in every case, so the lost final lock must win over it.
        in.found.tsLock = true;
        in.levels = c.wasLocked ? lockedLevels() : LockLevels{};
        in.levels.TsDataPresent = true;
        in.firstLockPending = false;
        const DemodStatusDecision d = AfficheDemodStatus(in);
        EXPECT_FALSE(d.finalLock);
        EXPECT_TRUE(d.lossSteps);
        // searchAgain follows whether the levels before held a lock. firstLockPending turns true
        // in every case, so the next lock runs the first-lock steps again.
        EXPECT_EQ(d.searchAgain, c.wasLocked);
        EXPECT_TRUE(d.firstLockPending);
        EXPECT_FALSE(d.firstLock);
        EXPECT_FALSE(d.dvbsRuns);
        EXPECT_FALSE(d.dvbs2Runs);
        EXPECT_FALSE(d.levels.DefinitiveLock);
        EXPECT_FALSE(d.levels.FecKnown);
        EXPECT_FALSE(d.levels.FecLock);
        // Even with the TS lock in this reading.
        EXPECT_FALSE(d.levels.TsOk);
        // The stream's levels are the TS display's.
        EXPECT_TRUE(d.levels.TsDataPresent);
    }
}

// Only kColdStartItem allows a warm start, and only with FEC lock; arm is set only while the text
// is still hidden.
TEST(LockStatus, WarmStartOnlyFromAColdSearchWithFecLock) {
    struct Case {
        int item;
        bool fecLock;
        bool textHidden;
        bool possible;
        bool arm;
    } const cases[] = {
        {kColdStartItem, true, true, true, true},
        // Already shown: armed before, not armed again.
        {kColdStartItem, true, false, true, false},
        {kColdStartItem, false, true, false, false},
        {0, true, true, false, false},
        {1, true, true, false, false},
        {3, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.item << c.fecLock << c.textHidden);
        const WarmStartDecision d = warmStartAfterLock(c.item, c.fecLock, c.textHidden);
        EXPECT_EQ(d.possible, c.possible);
        EXPECT_EQ(d.arm, c.arm);
    }
}

// LampChange reports edges only: On when the TS lock appears, Off when it goes, None when it
// stays. levels.TsOk follows this reading's TS lock in every row.
TEST(LockStatus, TsLampAndWatchdog) {
    struct Case {
        bool tsLock;
        bool tsOkBefore;
        LampChange change;
        bool tsOkAfter;
    } const cases[] = {
        {true, false, LampChange::On, true},
        {true, true, LampChange::None, true},
        {false, true, LampChange::Off, false},
        {false, false, LampChange::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tsLock << c.tsOkBefore);
        DemodStatusInput in;
        in.found = locked(2);
        in.found.tsLock = c.tsLock;
        in.levels.TsOk = c.tsOkBefore;
        in.dvbModeItem = 1;
        const DemodStatusDecision d = AfficheDemodStatus(in);
        EXPECT_EQ(d.tsOk, c.change);
        EXPECT_EQ(d.levels.TsOk, c.tsOkAfter);
    }

    // The watchdog restarts the search only for a TS lock without data.
    LockLevels levels;
    levels.TsOk = true;
    EXPECT_TRUE(TimerLedTS_OKTimer(levels));
    levels.TsDataPresent = true;
    EXPECT_FALSE(TimerLedTS_OKTimer(levels));
    levels.TsOk = false;
    levels.TsDataPresent = false;
    EXPECT_FALSE(TimerLedTS_OKTimer(levels));

    EXPECT_EQ(coldResetModeWrites(kColdStartItem), 1);
    EXPECT_EQ(coldResetModeWrites(0), 2);
}

TEST(LockStatus, TsLockStartsAndStopsTheStream) {
    // When locked: with no data yet the step is FirstData whatever the reader does; data without a
    // running reader retries the start; a running reader is Steady unless a warm start is armed.
    // When unlocked: present data means DataLost; a reader still running without data is stopped
    // again; otherwise nothing happens, even with a warm start armed.
    struct Case {
        bool locked;
        bool dataPresent;
        bool readerRunning;
        bool warmArmed;
        TsStatusStep step;
    } const cases[] = {
        {true, false, false, false, TsStatusStep::FirstData},
        {true, false, true, false, TsStatusStep::FirstData},
        {true, true, false, false, TsStatusStep::RetryStart},
        {true, true, true, false, TsStatusStep::Steady},
        {true, true, true, true, TsStatusStep::WarmStart},
        {false, true, true, false, TsStatusStep::DataLost},
        {false, true, false, false, TsStatusStep::DataLost},
        {false, false, true, false, TsStatusStep::RetryStop},
        {false, false, false, true, TsStatusStep::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.locked << c.dataPresent << c.readerRunning << c.warmArmed);
        EXPECT_EQ(AfficheTSStatus(c.locked, c.dataPresent, c.readerRunning, c.warmArmed), c.step);
    }
}

}  // namespace
