#pragma once
// Runs a group of chip steps on the core's thread and hands back what they returned; the
// calling thread runs its events meanwhile (see ReceiverCore::runAndWait).

#include <type_traits>

#include "receiver/receiver_core.h"

namespace receiver {

template <class F>
auto onCore(ReceiverCore& core, F&& steps) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        core.runAndWait([&] { steps(); });
    } else {
        R result{};
        core.runAndWait([&] { result = steps(); });
        return result;
    }
}

}  // namespace receiver
