#pragma once
// The core's side of the hand-over while the window waits for the board: the driver calls that
// the relay takes run on the core's thread, and a message box that the core raises meanwhile is
// shown by the window's thread.

#include <atomic>
#include <functional>
#include <optional>

#include "boardlink/home_relay.h"
#include "platform/d2xx/d2xx.h"
#include "platform/message_boxes.h"

namespace receiver {

// The driver as the core's USB layer sees it: each call the relay takes runs on the core's thread.
class RelayLibrary final : public d2xx::Library {
  public:
    RelayLibrary(d2xx::Library& inner, boardlink::HomeRelay& relay)
        : m_inner(inner), m_relay(relay) {}

    d2xx::FT_STATUS ListDevicesCount(std::uint32_t& count) override {
        return call([&] { return m_inner.ListDevicesCount(count); });
    }
    d2xx::FT_STATUS ListDeviceByIndex(std::uint32_t index, char* buffer, std::size_t bufferSize,
                                      std::uint32_t flags) override {
        return call([&] { return m_inner.ListDeviceByIndex(index, buffer, bufferSize, flags); });
    }
    d2xx::FT_STATUS Open(int index, d2xx::FT_HANDLE& handle) override {
        return call([&] { return m_inner.Open(index, handle); });
    }
    d2xx::FT_STATUS Close(d2xx::FT_HANDLE handle) override {
        return call([&] { return m_inner.Close(handle); });
    }
    d2xx::FT_STATUS Read(d2xx::FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t count,
                         std::uint32_t& bytesRead) override {
        return call([&] { return m_inner.Read(handle, buffer, count, bytesRead); });
    }
    d2xx::FT_STATUS Write(d2xx::FT_HANDLE handle, const std::uint8_t* buffer, std::uint32_t count,
                          std::uint32_t& bytesWritten) override {
        return call([&] { return m_inner.Write(handle, buffer, count, bytesWritten); });
    }
    d2xx::FT_STATUS ResetDevice(d2xx::FT_HANDLE handle) override {
        return call([&] { return m_inner.ResetDevice(handle); });
    }
    d2xx::FT_STATUS Purge(d2xx::FT_HANDLE handle, std::uint32_t mask) override {
        return call([&] { return m_inner.Purge(handle, mask); });
    }
    d2xx::FT_STATUS SetTimeouts(d2xx::FT_HANDLE handle, std::uint32_t readMs,
                                std::uint32_t writeMs) override {
        return call([&] { return m_inner.SetTimeouts(handle, readMs, writeMs); });
    }
    d2xx::FT_STATUS GetQueueStatus(d2xx::FT_HANDLE handle, std::uint32_t& bytesWaiting) override {
        return call([&] { return m_inner.GetQueueStatus(handle, bytesWaiting); });
    }
    d2xx::FT_STATUS WaitQueueStatus(d2xx::FT_HANDLE handle, std::uint32_t timeoutUs,
                                    std::uint32_t& bytesWaiting) override {
        return call([&] { return m_inner.WaitQueueStatus(handle, timeoutUs, bytesWaiting); });
    }
    d2xx::FT_STATUS StopInTask(d2xx::FT_HANDLE handle) override {
        return call([&] { return m_inner.StopInTask(handle); });
    }
    d2xx::FT_STATUS RestartInTask(d2xx::FT_HANDLE handle) override {
        return call([&] { return m_inner.RestartInTask(handle); });
    }
    d2xx::FT_STATUS CreateDeviceInfoList(std::uint32_t& count) override {
        return call([&] { return m_inner.CreateDeviceInfoList(count); });
    }
    d2xx::FT_STATUS GetDeviceInfoDetail(std::uint32_t index, d2xx::DeviceInfo& info) override {
        return call([&] { return m_inner.GetDeviceInfoDetail(index, info); });
    }
    d2xx::FT_STATUS GetDriverVersion(d2xx::FT_HANDLE handle, std::uint32_t& version) override {
        return call([&] { return m_inner.GetDriverVersion(handle, version); });
    }
    d2xx::FT_STATUS GetLibraryVersion(std::uint32_t& version) override {
        return call([&] { return m_inner.GetLibraryVersion(version); });
    }
    d2xx::FT_STATUS EE_UARead(d2xx::FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t size,
                              std::uint32_t& bytesRead) override {
        return call([&] { return m_inner.EE_UARead(handle, buffer, size, bytesRead); });
    }
    d2xx::FT_STATUS EE_UASize(d2xx::FT_HANDLE handle, std::uint32_t& size) override {
        return call([&] { return m_inner.EE_UASize(handle, size); });
    }
    d2xx::FT_STATUS SetLatencyTimer(d2xx::FT_HANDLE handle, std::uint8_t ms) override {
        return call([&] { return m_inner.SetLatencyTimer(handle, ms); });
    }
    d2xx::FT_STATUS SetBitMode(d2xx::FT_HANDLE handle, std::uint8_t mask,
                               std::uint8_t mode) override {
        return call([&] { return m_inner.SetBitMode(handle, mask, mode); });
    }
    d2xx::FT_STATUS SetUSBParameters(d2xx::FT_HANDLE handle, std::uint32_t inSize,
                                     std::uint32_t outSize) override {
        return call([&] { return m_inner.SetUSBParameters(handle, inSize, outSize); });
    }
    std::optional<d2xx::AccessDenied> accessDenied() const override {
        const auto read = [this] { return m_inner.accessDenied(); };
        return m_relay.away() ? m_relay.run(read) : read();
    }

  private:
    template <class F>
    d2xx::FT_STATUS call(F&& f) {
        return m_relay.away() ? m_relay.run(f) : f();
    }

    d2xx::Library& m_inner;
    boardlink::HomeRelay& m_relay;
};

// A box raised on the core's thread while the window waits for it is shown by the window's
// thread (through `toWindow`, which returns once the box is closed); any other box as before.
class RelayBoxes final : public platform::MessageBoxes {
  public:
    explicit RelayBoxes(platform::MessageBoxes& inner) : m_inner(inner) {}

    void show(platform::BoxKind kind, const QString& text) override {
        if (WindowWaits.load() && toWindow) {
            toWindow(kind, text);
        } else {
            m_inner.show(kind, text);
        }
    }
    // On the window's thread.
    void showHere(platform::BoxKind kind, const QString& text) { m_inner.show(kind, text); }

    // Set while the window's thread waits in its own event loop for the core.
    std::atomic<bool> WindowWaits{false};
    // Shows a box by the window's thread and returns once it is closed; set before the core's
    // thread starts.
    std::function<void(platform::BoxKind, const QString&)> toWindow;

  private:
    platform::MessageBoxes& m_inner;
};

}  // namespace receiver
