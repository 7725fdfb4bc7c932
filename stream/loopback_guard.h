#pragma once
// Tests and benchmarks run with KELVARIONE_LOOPBACK_ONLY set: whatever they start must keep its
// traffic on this machine. Under it the UDP TS output ends the process rather than send
// elsewhere, and the station listener joins its group on the loopback interface only.

#include <cstdint>

class QHostAddress;

namespace stream {

inline constexpr char kLoopbackOnlyVariable[] = "KELVARIONE_LOOPBACK_ONLY";

// The variable is set (read once).
bool LoopbackOnly();

// Under LoopbackOnly(): returns when `destination` is a loopback address; otherwise says on
// stderr who would have sent where, and aborts, so that such a test cannot pass.
void RequireLoopback(const QHostAddress& destination, std::uint16_t port, const char* sender);

}  // namespace stream
