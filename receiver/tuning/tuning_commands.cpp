/*
 * Joins the tuning decisions to the core and the driver. Each entry takes the board facts from the
 * core when it has them, updates the TuningState it is given in place, and only then writes the
 * chips.
 */
#include "receiver/tuning/tuning_commands.h"

#include "receiver/loops/chip_controls.h"

namespace receiver {

BoardFacts boardFacts(const ReceiverCore& core, BoardFacts before) {
    if (const std::optional<ReceiverState> board = core.receiverState()) {
        return {board->NimType, board->PpmCalibration};
    }
    return before;
}

RetuneResult retune(ReceiverCore& core, boardlink::Stv09xxDriver& d, TuningState& t,
                    const RetuneRequest& request) {
    const BoardFacts board = boardFacts(core, {request.entry.nimType, request.entry.ppm});
    FrequencyEntry entry = request.entry;
    entry.nimType = board.nimType;
    entry.ppm = board.ppm;
    // newStation runs before the entries are judged, so even a refused entry leaves a first lock
    // pending and warm start off.
    t = newStation(t);
    RetuneResult r;
    r.change = mskFrequencyChange(entry, t);
    t = r.change.tuning;
    // A refused entry returns with no tuner write, and tuner and set stay empty.
    if (!r.change.plan || !r.change.tune) {
        return r;
    }
    r.tuner = setTunerFrequency(d, {request.nim, request.inputA, t.TunerTargetKhz});
    // The tuner's success and actual frequency decide the stored set frequency and the carrier
    // target.
    r.set = tunerSet(r.tuner->ok, r.tuner->actualKhz, board.ppm, t);
    t = r.set->tuning;
    return r;
}

std::optional<TunerFrequency> readBackTunerFrequency(boardlink::Stv09xxDriver& d, TuningState& t,
                                                     const NimProfile& profile,
                                                     std::uint8_t address) {
    const std::optional<TunerFrequency> read = AfficheFrequency(d, profile, address);
    // A failed read leaves the kept frequency as it was.
    if (read) {
        t.TunerFrequencyKhz = read->khz;
    }
    return read;
}

std::optional<LnbOffsetCorrection> correctLnbOffset(const ReceiverCore& core, const TuningState& t,
                                                    double windowPpm) {
    // Without core facts, the window's ppm is used.
    const BoardFacts board = boardFacts(core, {0, windowPpm});
    return CorrectLNBFreqBtnClick(core.lockLevels().DefinitiveLock, t, board.ppm);
}

SymbolRateChange changeSymbolRate(boardlink::Stv09xxDriver& d, TuningState& t,
                                  const SymbolRateRequest& request) {
    SymbolRateChange change;
    change.accepted = acceptSymbolRate(request.rateKs, request.symbolRateMin, request.stv0910,
                                       request.lowSrChecked, t);
    if (!change.accepted) {
        return change;
    }
    t = change.accepted->tuning;
    SymbolRateParams p;
    // Range items 0, 1 and 2 are written as 1, 2 and 3.
    p.srRange = static_cast<unsigned>(change.accepted->rangeItem + 1);
    p.srScan = request.srScan;
    p.debug = request.debug;
    p.stv0910 = request.stv0910;
    p.symbolRateKs = t.SymbolRateKs;
    p.wide = request.wide;
    change.chips = writeSymbolRate(d, p);
    return change;
}

}  // namespace receiver
