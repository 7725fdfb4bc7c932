#pragma once
// Hands the board-link calls that one thread makes to the thread that owns the link, and waits
// for them there: the window keeps its event loop running while the board starts.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace boardlink {

class HomeRelay {
  public:
    using HandOver = std::function<void(const std::function<void()>&)>;

    // From now on the calling thread's calls go through `handOver`, which runs a call on the
    // link's own thread and returns once it has run. Pairs nest; one thread at a time.
    void begin(HandOver handOver) {
        if (m_depth++ == 0) {
            m_handOver = std::move(handOver);
            m_thread.store(std::this_thread::get_id());
        }
    }
    void end() {
        if (m_depth > 0 && --m_depth == 0) {
            m_thread.store(std::thread::id{});
            m_handOver = nullptr;
        }
    }
    // The calling thread's calls are handed over.
    bool away() const { return m_thread.load() == std::this_thread::get_id(); }

    template <class F>
    auto run(F&& call) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        ++Relayed;
        if constexpr (std::is_void_v<R>) {
            m_handOver([&] { call(); });
        } else {
            std::optional<R> result;
            m_handOver([&] { result.emplace(call()); });
            return result ? std::move(*result) : R{};
        }
    }

    // Calls handed over so far.
    std::atomic<std::uint64_t> Relayed{0};

  private:
    // Read and written by the relayed thread only; others look at m_thread.
    HandOver m_handOver;
    int m_depth = 0;
    std::atomic<std::thread::id> m_thread{};
};

// True when `relay` is set and takes the calling thread's calls.
inline bool relayed(const HomeRelay* relay) {
    return relay != nullptr && relay->away();
}

}  // namespace boardlink
