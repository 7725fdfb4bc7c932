/*
 * Turns one tick's demodulator readings into lock decisions held as plain values.
 * AfficheDemodStatus maps the header mode to a standard and copies the carrier and timing locks
 * into the levels. It also decides the TS lamp. On a lost final lock it clears the demodulator's
 * levels and returns. On a lock it takes the first-lock steps and applies the DVB-S code rate from
 * fecFromViterbi, leaving the DVB-S2 rate to fecFromModcod after the MODCOD read. The warm-start,
 * TS-stream and watchdog decisions stand apart, and each struct overload only unpacks its fields
 * into the plain one.
 */
#include "receiver/measurements/lock_status.h"

#include "receiver/fec/fec_decisions.h"

namespace receiver {

// Only a mismatch moves the lamp: now true and shown false gives On, and equal values give None.
LampChange lampChange(bool now, bool shown) {
    if (now && !shown) {
        return LampChange::On;
    }
    if (!now && shown) {
        return LampChange::Off;
    }
    return LampChange::None;
}

// A known rate sets FecKnown and shows the rate every tick. An unknown rate clears FecKnown only
// while FecLock is off; otherwise known stays empty, so FecKnown is kept.
FecDecision fecFromViterbi(const LockLevels& levels, bool rateKnown, bool viterbiLock) {
    FecDecision d;
    if (rateKnown) {
        d.known = true;
        d.show = true;
    } else if (!levels.FecLock) {
        d.known = false;
    }
    d.lock = viterbiLock;
    return d;
}

// An empty modcodSteady (failed read) leaves known empty. A steady MODCOD shows the rate only on
// the tick FecKnown turns on.
FecDecision fecFromModcod(const LockLevels& levels, std::optional<bool> modcodSteady,
                          bool ldpcLock) {
    FecDecision d;
    if (modcodSteady) {
        if (*modcodSteady) {
            d.known = true;
            d.show = !levels.FecKnown;
        } else if (!levels.FecLock) {
            d.known = false;
        }
    }
    d.lock = ldpcLock;
    return d;
}

FecDecision fecFromModcod(const FecModcodInput& in) {
    return fecFromModcod(in.levels, in.modcodSteady, in.ldpcLock);
}

namespace {

// An empty known keeps FecKnown as it was, while FecLock always takes the decoder's lock.
void applyFec(LockLevels& levels, const FecDecision& fec) {
    if (fec.known) {
        levels.FecKnown = *fec.known;
    }
    levels.FecLock = fec.lock;
}

}  // namespace

DemodStatusDecision AfficheDemodStatus(const DemodStatusInput& in) {
    DemodStatusDecision d;
    const DemodStatusLevels& found = in.found;
    switch (found.header) {
        case 1:
            d.standardText = StandardText::S2Header;
            break;
        case 2:
            d.standard = 2;
            d.standardText = StandardText::Dvbs2;
            d.standardDecoded = true;
            break;
        case 3:
            d.standard = 1;
            d.standardText = StandardText::Dvbs;
            d.standardDecoded = true;
            break;
        default:
            break;
    }

    LockLevels& levels = d.levels;
    levels = in.levels;
    levels.CarrierLock = found.carrierLock;
    levels.TimingLock = found.timingLock;
    // The TS lock read is compared with the previous tick's TsOk, so that a change starts or stops
    // the watchdog.
    d.tsOk = lampChange(found.tsLock, in.levels.TsOk);
    if (d.tsOk != LampChange::None) {
        levels.TsOk = found.tsLock;
    }

    d.finalLock = found.demodLock && levels.CarrierLock;
    d.firstLockPending = in.firstLockPending;
    // searchAgain takes the previous tick's DefinitiveLock, so only a loss after a definitive lock
    // starts a new search. tsOk keeps the lamp change decided above even though TsOk itself is
    // cleared.
    if (!d.finalLock) {
        d.firstLockPending = true;
        d.lossSteps = true;
        d.searchAgain = in.levels.DefinitiveLock;
        levels.DefinitiveLock = false;
        levels.FecKnown = false;
        levels.FecLock = false;
        levels.TsOk = false;
        return d;
    }

    levels.DefinitiveLock = true;
    const bool dvbs2Wanted = isDvbs2Choice(d.standard, in.dvbModeItem);
    const bool dvbsWanted = isDvbsChoice(d.standard, in.dvbModeItem);
    if (in.firstLockPending) {
        d.firstLockPending = false;
        d.firstLock = true;
        d.infoFromStandard = in.infoProgramEmpty;
        // TsOk here is already this tick's TS lock from the lamp update above.
        d.setLdpc = dvbs2Wanted && !levels.TsOk;
    }
    // Only the DVB-S code rate is applied here. With DVB-S chosen and a DVB-S2 header, both runs
    // are set, and the DVB-S2 rate is applied later.
    if (dvbsWanted) {
        d.dvbsRuns = true;
        d.dvbsFec = fecFromViterbi(levels, found.viterbiRateKnown, found.viterbiLock);
        applyFec(levels, d.dvbsFec);
    }
    d.dvbs2Runs = dvbs2Wanted;
    return d;
}

WarmStartDecision warmStartAfterLock(int searchAlgoItem, bool fecLock, bool warmTextHidden) {
    WarmStartDecision d;
    // Only a cold-start search that reached FEC lock makes a warm start possible, and it is armed
    // only while its text is hidden.
    if (searchAlgoItem == kColdStartItem && fecLock) {
        d.possible = true;
        d.arm = warmTextHidden;
    }
    return d;
}

WarmStartDecision warmStartAfterLock(const WarmStartInput& in) {
    return warmStartAfterLock(in.searchAlgoItem, in.fecLock, in.warmTextHidden);
}

TsStatusStep AfficheTSStatus(const TsStatusInput& in) {
    return AfficheTSStatus(in.tsLocked, in.tsDataPresent, in.readerRunning, in.warmStartArmed);
}

TsStatusStep AfficheTSStatus(bool tsLocked, bool tsDataPresent, bool readerRunning,
                             bool warmStartArmed) {
    // The retry cases are checked first. For example, locked with data but the reader stopped
    // gives RetryStart, not Steady or WarmStart.
    if (tsLocked && tsDataPresent && !readerRunning) {
        return TsStatusStep::RetryStart;
    }
    if (!tsLocked && !tsDataPresent && readerRunning) {
        return TsStatusStep::RetryStop;
    }
    if (tsLocked) {
        if (!tsDataPresent) {
            return TsStatusStep::FirstData;
        }
        return warmStartArmed ? TsStatusStep::WarmStart : TsStatusStep::Steady;
    }
    return tsDataPresent ? TsStatusStep::DataLost : TsStatusStep::Nothing;
}

bool TimerLedTS_OKTimer(const LockLevels& levels) {
    // Fires when the TS lamp is on but no stream data has arrived.
    return levels.TsOk && !levels.TsDataPresent;
}

int coldResetModeWrites(int searchAlgoItem) {
    return searchAlgoItem == kColdStartItem ? 1 : 2;
}

}  // namespace receiver
