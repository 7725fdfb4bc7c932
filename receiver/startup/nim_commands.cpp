/*
 * Holds the three tuning changes of a NIM reset, and the low-symbol-rate clock request, where the
 * core's NIM type replaces the request's.
 */
#include "receiver/startup/nim_commands.h"

#include <algorithm>

#include "receiver/receiver_core.h"

namespace receiver {

void nimResetSymbolRate(TuningState& t) {
    t.SymbolRateSps = 4'000'000;
}

void nimResetPreset(TuningState& t) {
    t.LastFreqPreset = 1;
}

void nimResetAnalysisLimit(TuningState& t) {
    // A rate of 4000 kS/s gives a limit of 1000. A rate of 40000 gives 10000, which is capped at
    // 9360.
    t.AnalysisLimit = static_cast<std::uint16_t>(std::min<std::uint32_t>(t.SymbolRateKs / 4, 9360));
}

MasterClockResult lowSymbolRateClockOnCore(const ReceiverCore& core, boardlink::Stv09xxDriver& d,
                                           MasterClockParams p) {
    if (const std::optional<ReceiverState> board = core.receiverState()) {
        p.nimType = board->NimType;
    }
    return setLowSymbolRateClock(d, p);
}

}  // namespace receiver
