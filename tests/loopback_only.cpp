// Linked into every test binary: whatever a test starts keeps its traffic on this machine (the
// variable is inherited by the programs the tests run).

#include <cstdlib>

#include "stream/loopback_guard.h"

namespace {

const bool kLoopbackOnly = setenv(stream::kLoopbackOnlyVariable, "1", 1) == 0;

}  // namespace
