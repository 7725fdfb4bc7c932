/*
 * Enforces the loopback-only rule: the variable is read once, and a sender aimed off this machine
 * makes the process report on stderr and abort.
 */
#include "stream/loopback_guard.h"

#include <QHostAddress>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace stream {

bool LoopbackOnly() {
    // Cached on first call; later changes to the environment are not seen.
    static const bool on = !qEnvironmentVariableIsEmpty(kLoopbackOnlyVariable);
    return on;
}

void RequireLoopback(const QHostAddress& destination, std::uint16_t port, const char* sender) {
    if (!LoopbackOnly() || destination.isLoopback()) {
        return;
    }
    std::fprintf(stderr, "%s: %s would send to %s:%u, off this machine\n", kLoopbackOnlyVariable,
                 sender, qPrintable(destination.toString()), static_cast<unsigned>(port));
    std::fflush(stderr);
    std::abort();
}

}  // namespace stream
