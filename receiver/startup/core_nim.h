#pragma once
// The NIM the core's board facts name: what a command on the core reads instead of the
// window's copy of the profile.

#include "receiver/startup/nim_profile.h"

namespace receiver {

class ReceiverCore;

// The profile of the NIM type the core was told of; that of no known NIM before detection.
NimProfile coreNimProfile(const ReceiverCore& core);

}  // namespace receiver
