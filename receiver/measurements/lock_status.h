#pragma once
// The tick's lock decisions, without a window: what one demodulator status reading means for
// the lock levels, the standard, the first-lock and lost-lock steps, the code rate's known and
// locked states, the warm start, the TS lock that starts and stops the stream, and the TS
// watchdog. The core takes them right after the tick's reads, from the window's state copied
// into the tick's request; the window applies them and sends the chip steps, or takes one
// again where its state moved on while the tick was measured.

#include <cstdint>
#include <optional>

#include "receiver/receiver_state.h"
#include "receiver/search/search_logic.h"

namespace receiver {

// What one DemodStatus reading says.
struct DemodStatusLevels {
    // DMDSTATE's header mode: 0 searching, 1 S2 header, 2 DVB-S2, 3 DVB-S.
    int header = 0;
    bool carrierLock = false;
    // 0 none, 1 locking, 2 or 3 locked.
    int timing = 0;
    bool timingLock = false;
    // The demodulator's final lock.
    bool demodLock = false;
    bool tsLock = false;
    // DVB-S: the punctured rate and the Viterbi decoder.
    bool viterbiRateKnown = false;
    bool viterbiLock = false;
    // DVB-S2: the packet delineator's status says the LDPC decoder delivers.
    bool ldpcLock = false;
    bool operator==(const DemodStatusLevels&) const = default;
};

// The text DemodStateTxt shows for a header mode.
enum class StandardText { Searching, S2Header, Dvbs2, Dvbs };

// A lamp that follows a level: switched on, off, or left as it is.
enum class LampChange { None, On, Off };
LampChange lampChange(bool now, bool shown);

// The code rate's lamps after one decoder's reading.
struct FecDecision {
    // FecKnown's new value; nothing leaves it as it is (a locked decoder keeps it on).
    std::optional<bool> known;
    // Show the code rate: every tick it is known on DVB-S; on DVB-S2 once, when the MODCOD
    // becomes known, with the optimisation that follows it.
    bool show = false;
    bool lock = false;
    bool operator==(const FecDecision&) const = default;
};

// DVB-S: the punctured rate makes the code rate known; the Viterbi decoder's lock.
FecDecision fecFromViterbi(const LockLevels& levels, bool rateKnown, bool viterbiLock);
// DVB-S2: the MODCOD read three times alike makes it known (nothing when the read failed);
// the LDPC decoder's lock.
FecDecision fecFromModcod(const LockLevels& levels, std::optional<bool> modcodSteady,
                          bool ldpcLock);
struct FecModcodInput {
    LockLevels levels;
    std::optional<bool> modcodSteady;
    bool ldpcLock = false;
    bool operator==(const FecModcodInput&) const = default;
};
FecDecision fecFromModcod(const FecModcodInput& in);

struct DemodStatusInput {
    DemodStatusLevels found;
    // As the previous tick left them.
    LockLevels levels;
    bool firstLockPending = false;
    // DVBmodeRg: 0 DVB-S, 1 DVB-S2.
    int dvbModeItem = 0;
    bool infoProgramEmpty = false;
    bool operator==(const DemodStatusInput&) const = default;
};

struct DemodStatusDecision {
    // The standard the header mode says: 0 none, 1 DVB-S, 2 DVB-S2, and its text.
    int standard = 0;
    StandardText standardText = StandardText::Searching;
    // A decoded standard sets up carrier loop 2 and the error counters for itself, every tick.
    bool standardDecoded = false;

    // The levels after this reading, before the DVB-S2 MODCOD read (fecFromModcod).
    LockLevels levels;
    // The TS-OK lamp; switching it on starts the watchdog, switching it off stops it.
    LampChange tsOk = LampChange::None;

    // Final lock: the demodulator's lock with the carrier.
    bool finalLock = false;
    bool firstLockPending = false;
    // The first final lock since a retune or a loss: the info line takes the standard's text
    // when it is empty, the LDPC is set up for DVB-S2 without TS lock, then the carrier offset
    // read becomes the carrier target.
    bool firstLock = false;
    bool infoFromStandard = false;
    bool setLdpc = false;
    // Which decoders are read: with DVB-S chosen and a DVB-S2 signal both, DVB-S2 last.
    bool dvbsRuns = false;
    FecDecision dvbsFec;
    bool dvbs2Runs = false;

    // A lost lock stops the LDPC and forgets the code rate and the levels; a new search
    // follows only when the final lock was on.
    bool lossSteps = false;
    bool searchAgain = false;
    bool operator==(const DemodStatusDecision&) const = default;
};

// One demodulator status reading turned into the lock levels and the steps that follow.
DemodStatusDecision AfficheDemodStatus(const DemodStatusInput& in);

// After the decoders: a cold-start search (item 2) that reached FEC lock makes a warm start
// possible, and arms it when its text was hidden.
struct WarmStartDecision {
    bool possible = false;
    bool arm = false;
    bool operator==(const WarmStartDecision&) const = default;
};
WarmStartDecision warmStartAfterLock(int searchAlgoItem, bool fecLock, bool warmTextHidden);
struct WarmStartInput {
    int searchAlgoItem = 0;
    bool fecLock = false;
    bool warmTextHidden = false;
    bool operator==(const WarmStartInput&) const = default;
};
WarmStartDecision warmStartAfterLock(const WarmStartInput& in);

// What the TS lock does to the stream.
enum class TsStatusStep {
    Nothing,
    // Locked with data, the reader not running yet (an earlier start failed): start it.
    RetryStart,
    // No lock nor data, the reader still running (an earlier stop failed): stop it.
    RetryStop,
    // The first tick of a TS lock: the lock time, the data lamp, then the stream starts.
    FirstData,
    // Locked on with a warm start armed: the stream is started again.
    WarmStart,
    // Locked on otherwise: the stream is no longer new.
    Steady,
    // The first tick of a loss: the data lamp off, the player and the reader stopped, the
    // automatic PID detection armed again.
    DataLost,
};
TsStatusStep AfficheTSStatus(bool tsLocked, bool tsDataPresent, bool readerRunning,
                             bool warmStartArmed);
struct TsStatusInput {
    bool tsLocked = false;
    bool tsDataPresent = false;
    bool readerRunning = false;
    bool warmStartArmed = false;
    bool operator==(const TsStatusInput&) const = default;
};
TsStatusStep AfficheTSStatus(const TsStatusInput& in);

// A decision and the state it was taken from.
template <class In, class Out>
struct Decided {
    In from;
    Out decision;
};

// The window's facts a tick's lock decisions start from besides the levels, copied into the
// tick's request.
struct LockInputs {
    bool firstLockPending = false;
    bool warmStartArmed = false;
    // AlgoDeRecherche's item and whether ColdWarmTxt is hidden.
    int searchAlgoItem = 0;
    bool warmTextHidden = true;
    bool infoProgramEmpty = false;
    bool tsReaderRunning = false;
};

// A tick's lock decisions as the core took them, in the order the window applies them: the
// status, the DVB-S2 code rate, the warm start, the TS lock. Each is missing when its read
// failed or the tick did not come to it.
struct TickDecisions {
    std::optional<Decided<DemodStatusInput, DemodStatusDecision>> demod;
    std::optional<Decided<FecModcodInput, FecDecision>> dvbs2Fec;
    std::optional<Decided<WarmStartInput, WarmStartDecision>> warm;
    std::optional<Decided<TsStatusInput, TsStatusStep>> ts;
    // The state as it stands after them; the levels are the core's own.
    LockLevels levels;
    bool firstLockPending = false;
    bool warmStartArmed = false;
};

// The published decision when it was taken from the state the caller has now; otherwise the
// decision is taken again from that state, and `redone` says so.
template <class In, class Out, class Decide>
Out decidedFor(const std::optional<Decided<In, Out>>& published, const In& now, Decide decide,
               bool& redone) {
    redone = !published || !(published->from == now);
    return redone ? decide(now) : published->decision;
}

// The demodulator's own lock levels, which forgetting the lock clears (the stream's stay).
inline constexpr bool LockLevels::*kDemodLockLevels[] = {
    &LockLevels::TimingLock,     &LockLevels::CarrierLock, &LockLevels::FecKnown,
    &LockLevels::DefinitiveLock, &LockLevels::FecLock,     &LockLevels::TsOk};

// The TS watchdog, a second after the TS lock: a lock without data restarts the search cold.
bool TimerLedTS_OKTimer(const LockLevels& levels);
// The cold search mode's writes: one when the item is already the cold start, else two (its
// handler runs on the change and once more after it).
int coldResetModeWrites(int searchAlgoItem);

}  // namespace receiver
