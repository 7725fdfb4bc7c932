/*
 * Builds the NIM profile from the core's board facts, or from a default-constructed
 * ReceiverState's NIM type.
 */
#include "receiver/startup/core_nim.h"

#include "receiver/receiver_core.h"

namespace receiver {

NimProfile coreNimProfile(const ReceiverCore& core) {
    return NimProfile::forType(core.receiverState().value_or(ReceiverState{}).NimType);
}

}  // namespace receiver
