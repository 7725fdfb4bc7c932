/*
 * Wraps a simulator behind the driver interface and passes every call through unchanged, except
 * the latency set-up when `refuseLatency` is set. Open marks a handle as channel A when its
 * device's serial ends in 'A', Close unmarks it, and Write sorts the writes on marked handles into
 * those made by the watched thread and those made by any other. Each call from the watched thread
 * also counts in `watchedCalls`. Call `watch` before the traffic to be counted: until then no
 * thread is watched, so every channel-A write counts as another thread's.
 */
#pragma once
// The simulator seen through the driver interface, telling which thread makes the channel-A
// exchanges: for tests that the window's thread leaves the board to the core's.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

#include "platform/d2xx/d2xx.h"
#include "sim/sim_library.h"

namespace kvtest {

// The simulator seen through the driver interface, counting the channel-A writes (each one an
// exchange asked for) that a given thread makes.
class ThreadTallyLibrary final : public d2xx::Library {
  public:
    // Keeps only a reference, so the simulator must outlive this wrapper.
    explicit ThreadTallyLibrary(sim::SimLibrary& inner) : m_inner(inner) {}

    // Writes to channel A from `thread`, and from every other thread.
    void watch(std::thread::id thread) { m_watched = thread; }
    // The counters start at zero at construction and are never reset, so a test compares readings
    // taken before and after.
    std::uint64_t watchedWrites() const { return m_watchedWrites.load(); }
    std::uint64_t otherWrites() const { return m_otherWrites.load(); }
    // The latency set-up fails (a warning of the I2C master's start).
    bool refuseLatency = false;
    // Driver calls of any kind from `thread`.
    std::uint64_t watchedCalls() const { return m_watchedCalls.load(); }

    d2xx::FT_STATUS ListDevicesCount(std::uint32_t& count) override {
        seen();
        return m_inner.ListDevicesCount(count);
    }
    d2xx::FT_STATUS ListDeviceByIndex(std::uint32_t index, char* buffer, std::size_t bufferSize,
                                      std::uint32_t flags) override {
        seen();
        return m_inner.ListDeviceByIndex(index, buffer, bufferSize, flags);
    }
    d2xx::FT_STATUS Open(int index, d2xx::FT_HANDLE& handle) override {
        seen();
        const d2xx::FT_STATUS status = m_inner.Open(index, handle);
        // After a successful open, the serial is looked up by the same index. If that lookup
        // fails, or the serial does not end in 'A', the handle stays unmarked and its writes are
        // never counted.
        char serial[64] = {};
        if (status == d2xx::FT_OK &&
            m_inner.ListDeviceByIndex(static_cast<std::uint32_t>(index), serial, sizeof serial,
                                      d2xx::FT_LIST_BY_INDEX | d2xx::FT_OPEN_BY_SERIAL_NUMBER) ==
                d2xx::FT_OK &&
            std::string_view(serial).ends_with('A')) {
            // The set is guarded because Write on another thread reads it while Open and Close
            // change it.
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_channelA.insert(handle);
        }
        return status;
    }
    d2xx::FT_STATUS Close(d2xx::FT_HANDLE handle) override {
        seen();
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // Unmarked before the inner close, so a handle value that a later Open hands out again
            // counts only if that open marks it.
            m_channelA.erase(handle);
        }
        return m_inner.Close(handle);
    }
    d2xx::FT_STATUS Read(d2xx::FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t count,
                         std::uint32_t& bytesRead) override {
        seen();
        return m_inner.Read(handle, buffer, count, bytesRead);
    }
    d2xx::FT_STATUS Write(d2xx::FT_HANDLE handle, const std::uint8_t* buffer, std::uint32_t count,
                          std::uint32_t& bytesWritten) override {
        seen();
        bool channelA = false;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // Only the membership test is made under the lock; the count and the inner write
            // happen after it is released, so writes from different threads do not wait on each
            // other in the simulator.
            channelA = m_channelA.count(handle) > 0;
        }
        if (channelA) {
            // The ternary picks which counter to increment. A write counts before it is passed on,
            // whatever status the inner Write then returns.
            ++(std::this_thread::get_id() == m_watched.load() ? m_watchedWrites : m_otherWrites);
        }
        return m_inner.Write(handle, buffer, count, bytesWritten);
    }
    d2xx::FT_STATUS ResetDevice(d2xx::FT_HANDLE handle) override {
        seen();
        return m_inner.ResetDevice(handle);
    }
    d2xx::FT_STATUS Purge(d2xx::FT_HANDLE handle, std::uint32_t mask) override {
        seen();
        return m_inner.Purge(handle, mask);
    }
    d2xx::FT_STATUS SetTimeouts(d2xx::FT_HANDLE handle, std::uint32_t readMs,
                                std::uint32_t writeMs) override {
        seen();
        return m_inner.SetTimeouts(handle, readMs, writeMs);
    }
    d2xx::FT_STATUS GetQueueStatus(d2xx::FT_HANDLE handle, std::uint32_t& bytesWaiting) override {
        seen();
        return m_inner.GetQueueStatus(handle, bytesWaiting);
    }
    d2xx::FT_STATUS WaitQueueStatus(d2xx::FT_HANDLE handle, std::uint32_t timeoutUs,
                                    std::uint32_t& bytesWaiting) override {
        seen();
        return m_inner.WaitQueueStatus(handle, timeoutUs, bytesWaiting);
    }
    d2xx::FT_STATUS StopInTask(d2xx::FT_HANDLE handle) override {
        seen();
        return m_inner.StopInTask(handle);
    }
    d2xx::FT_STATUS RestartInTask(d2xx::FT_HANDLE handle) override {
        seen();
        return m_inner.RestartInTask(handle);
    }
    d2xx::FT_STATUS CreateDeviceInfoList(std::uint32_t& count) override {
        seen();
        return m_inner.CreateDeviceInfoList(count);
    }
    d2xx::FT_STATUS GetDeviceInfoDetail(std::uint32_t index, d2xx::DeviceInfo& info) override {
        seen();
        return m_inner.GetDeviceInfoDetail(index, info);
    }
    d2xx::FT_STATUS GetDriverVersion(d2xx::FT_HANDLE handle, std::uint32_t& version) override {
        seen();
        return m_inner.GetDriverVersion(handle, version);
    }
    d2xx::FT_STATUS GetLibraryVersion(std::uint32_t& version) override {
        seen();
        return m_inner.GetLibraryVersion(version);
    }
    d2xx::FT_STATUS EE_UARead(d2xx::FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t size,
                              std::uint32_t& bytesRead) override {
        seen();
        return m_inner.EE_UARead(handle, buffer, size, bytesRead);
    }
    d2xx::FT_STATUS EE_UASize(d2xx::FT_HANDLE handle, std::uint32_t& size) override {
        seen();
        return m_inner.EE_UASize(handle, size);
    }
    d2xx::FT_STATUS SetLatencyTimer(d2xx::FT_HANDLE handle, std::uint8_t ms) override {
        seen();
        // Fails without reaching the simulator, yet the call still counts through `seen`.
        if (refuseLatency) {
            return d2xx::FT_IO_ERROR;
        }
        return m_inner.SetLatencyTimer(handle, ms);
    }
    d2xx::FT_STATUS SetBitMode(d2xx::FT_HANDLE handle, std::uint8_t mask,
                               std::uint8_t mode) override {
        seen();
        return m_inner.SetBitMode(handle, mask, mode);
    }
    d2xx::FT_STATUS SetUSBParameters(d2xx::FT_HANDLE handle, std::uint32_t inSize,
                                     std::uint32_t outSize) override {
        seen();
        return m_inner.SetUSBParameters(handle, inSize, outSize);
    }

  private:
    sim::SimLibrary& m_inner;
    std::mutex m_mutex;
    std::set<d2xx::FT_HANDLE> m_channelA;
    // Default-constructed, this id represents no thread, and `std::this_thread::get_id` never
    // returns it, so nothing is counted as watched until `watch` is called.
    std::atomic<std::thread::id> m_watched{};
    std::atomic<std::uint64_t> m_watchedWrites{0};
    std::atomic<std::uint64_t> m_otherWrites{0};
    std::atomic<std::uint64_t> m_watchedCalls{0};

    void seen() {
        // Each forwarding method calls this first, so `watchedCalls` counts the watched thread's
        // driver calls of every kind, refused ones included.
        if (std::this_thread::get_id() == m_watched.load()) {
            ++m_watchedCalls;
        }
    }
};

}  // namespace kvtest
