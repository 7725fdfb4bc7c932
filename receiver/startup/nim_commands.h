#pragma once
// The NIM's commands decided on the receiver core: the tuning a NIM reset leaves, and the
// low-symbol-rate clock on the board facts the core holds.

#include "boardlink/stv09xx_driver.h"
#include "receiver/receiver_state.h"
#include "receiver/tuning/tuning_steps.h"

namespace receiver {

class ReceiverCore;

// The NIM reset's tuning, in its three steps: the start-up symbol rate before the settings are
// loaded again, the first preset chosen once they are, and the analysis limit of the rate the
// presets left.
void nimResetSymbolRate(TuningState& t);
void nimResetPreset(TuningState& t);
void nimResetAnalysisLimit(TuningState& t);

// The master clock moved for the low-symbol-rate mode, on the NIM type of the board facts the
// core holds once the window sent them (before, the request's).
MasterClockResult lowSymbolRateClockOnCore(const ReceiverCore& core, boardlink::Stv09xxDriver& d,
                                           MasterClockParams p);

}  // namespace receiver
