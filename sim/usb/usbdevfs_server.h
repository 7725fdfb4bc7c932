#pragma once
// The kernel's usbdevfs for one emulated FT2232H, as umockdev hands us the ioctls that libusb
// makes on /dev/bus/usb/BBB/DDD: claims, control transfers and URBs, answered from the chip
// model. Each open of the node is one client with its own URBs and claimed interfaces.

#include <umockdev.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/usb/ft2232h.h"
#include "sim/usb/usb_traffic.h"

namespace sim {

class UsbdevfsServer {
  public:
    explicit UsbdevfsServer(Ft2232h& chip);
    ~UsbdevfsServer();

    // A pipe, made at that path, that stays readable while a URB waits to be reaped (and for
    // good once the board is gone): what the kernel's POLLOUT on the node says. The preload of
    // a program on this board waits on it instead of umockdev's always-ready node.
    bool makeReapableFifo(const std::string& path);

    // The handler to attach to the device node.
    UMockdevIoctlBase* handler() const { return m_handler; }
    // Called once when the board goes away (by unplug() or by the scenario).
    void onUnplug(std::function<void()> callback) { m_onUnplug = std::move(callback); }
    // The board is gone: pending URBs come back with -ESHUTDOWN, then every call but a reap
    // of those fails with ENODEV.
    void unplug();

    // The traffic counters in a file at that path, which a program on the board may map.
    bool makeTrafficFile(const std::string& path);
    const UsbTraffic& traffic() const { return *m_traffic; }

    struct Counters {
        std::uint64_t urbsSubmitted = 0;
        std::uint64_t urbsReaped = 0;
        std::uint64_t emptyReaps = 0;
    };
    Counters counters();

  private:
    // A reference to umockdev's copy of client memory, kept from submit to reap. It takes over
    // the reference that umockdev_ioctl_data_resolve hands out.
    class DataRef {
      public:
        DataRef() = default;
        explicit DataRef(UMockdevIoctlData* data) : m_data(data) {}
        DataRef(DataRef&& other) noexcept : m_data(std::exchange(other.m_data, nullptr)) {}
        DataRef& operator=(DataRef&& other) noexcept {
            std::swap(m_data, other.m_data);
            return *this;
        }
        ~DataRef() {
            if (m_data != nullptr) {
                g_object_unref(m_data);
            }
        }
        UMockdevIoctlData* get() const { return m_data; }

      private:
        UMockdevIoctlData* m_data = nullptr;
    };

    struct Urb {
        UMockdevIoctlClient* client = nullptr;
        // The URB and its buffer as resolved at submission: umockdev writes them back into the
        // client when a reap points the client at them.
        DataRef urbData;
        DataRef buffer;
        gulong address = 0;  // the URB in the client's memory
        std::uint8_t type = 0;
        std::uint8_t endpoint = 0;
        int status = 0;
        // What goes back into the client's buffer from dataOffset on (control IN: after the
        // setup packet), and the length the URB reports.
        std::vector<std::uint8_t> data;
        std::size_t dataOffset = 0;
        int actualLength = 0;
    };
    struct Client {
        std::deque<Urb> reapable;
        std::map<std::uint64_t, Urb> inChip;  // IN URBs the chip holds, by id
    };

    static gboolean handleIoctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client,
                                gpointer self);
    static void clientVanished(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);
    // Each answers the ioctl: res >= 0, or -errno.
    long dispatch(UMockdevIoctlClient* client, unsigned long request, UMockdevIoctlData* arg);
    // A reaped URB's data must outlive the completion that writes it back.
    std::vector<Urb> m_reaped;
    long submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    long reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    long discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    long claim(UMockdevIoctlClient* client, UMockdevIoctlData* arg, bool claim);
    void finish(std::unique_ptr<Ft2232h::InUrb> done);
    void unplugLocked();
    void tick();
    // Moves the chip on and hands back the URBs it completed.
    void advanceChip();
    // Fills or empties the reapable pipe to match the URBs waiting.
    void updateReapable();

    Ft2232h& m_chip;
    UMockdevIoctlBase* m_handler;
    std::function<void()> m_onUnplug;
    // Guards everything below and the chip: ioctls come on umockdev's thread, time on ours.
    std::mutex m_mutex;
    std::map<UMockdevIoctlClient*, Client> m_clients;
    std::map<std::uint64_t, UMockdevIoctlClient*> m_owners;
    std::map<unsigned, UMockdevIoctlClient*> m_claims;
    std::uint64_t m_nextId = 1;
    bool m_unplugged = false;
    int m_reapableFd = -1;
    bool m_reapableSignalled = false;
    bool m_unplugReported = false;
    Counters m_counters;
    UsbTraffic m_ownTraffic;
    UsbTraffic* m_traffic = &m_ownTraffic;
    std::atomic<bool> m_stop{false};
    std::thread m_ticker;
};

}  // namespace sim
