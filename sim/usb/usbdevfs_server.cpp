/*
 * Answers usbdevfs ioctls for one emulated chip, as umockdev delivers them through the
 * handle-ioctl signal. Each client has a FIFO of reapable URBs and a map of bulk IN URBs the chip
 * still holds; m_owners maps a chip id back to its client and m_claims maps each interface to its
 * claimer. Control and bulk OUT URBs complete inside submit, while bulk IN ones complete when
 * advanceChip runs, either right after a submit or on the ticker thread every 500 µs. All state
 * and the chip are touched only under m_mutex, and every path that changes the reapable queues
 * ends in updateReapable so the pipe matches them.
 */
#include "sim/usb/usbdevfs_server.h"

#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace sim {
namespace {

// How often the chip moves on: its latency timer counts in milliseconds.
constexpr std::chrono::microseconds kTickPeriod{500};

// What a Linux kernel of today offers on an xHCI controller; libusb then sends each transfer
// as one URB.
constexpr guint32 kCapabilities =
    USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
    USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;

constexpr unsigned kInterfaces = 2;

// Reads the argument's first bytes as the pointer the client passed; value starts at zero and at
// most data_len bytes are copied. Submit and discard both use it, so a discard finds its URB by
// the same client address.
gulong pointerValue(UMockdevIoctlData* arg) {
    gulong value = 0;
    std::memcpy(&value, arg->data, std::min<std::size_t>(sizeof value, arg->data_len));
    return value;
}

}  // namespace

UsbdevfsServer::UsbdevfsServer(Ft2232h& chip) : m_chip(chip), m_handler(umockdev_ioctl_base_new()) {
    g_signal_connect(m_handler, "handle-ioctl", G_CALLBACK(&UsbdevfsServer::handleIoctl), this);
    g_signal_connect(m_handler, "client-vanished", G_CALLBACK(&UsbdevfsServer::clientVanished),
                     this);
    // Each pass sleeps before ticking; the loop ends once the destructor sets m_stop.
    m_ticker = std::thread([this] {
        // The chip's clock: raised where the system allows, as the simulator's pacing is.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
        while (!m_stop) {
            std::this_thread::sleep_for(kTickPeriod);
            tick();
        }
    });
}

// Stopping and joining the ticker first means no tick can touch the pipe or the chip while they
// are closed below.
UsbdevfsServer::~UsbdevfsServer() {
    m_stop = true;
    m_ticker.join();
    if (m_reapableFd >= 0) {
        close(m_reapableFd);
    }
    // Disconnecting before unref stops the handler, if still referenced elsewhere, from calling
    // into this object.
    g_signal_handlers_disconnect_by_data(m_handler, this);
    g_object_unref(m_handler);
}

UsbdevfsServer::Counters UsbdevfsServer::counters() {
    std::lock_guard lock(m_mutex);
    return m_counters;
}

gboolean UsbdevfsServer::handleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client,
                                     gpointer self) {
    auto* server = static_cast<UsbdevfsServer*>(self);
    // umockdev's thread answers the URBs the chip's clock completes: raised as that clock is.
    static thread_local const bool raised =
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10) == 0;
    (void)raised;
    long result = 0;
    std::vector<Urb> reaped;
    {
        std::lock_guard lock(server->m_mutex);
        result = server->dispatch(client, umockdev_ioctl_client_get_request(client),
                                  umockdev_ioctl_client_get_arg(client));
        // Reaped URBs leave the member under the lock but live in this local until after the
        // completion below writes them back; they are released on return.
        reaped.swap(server->m_reaped);
        server->updateReapable();
    }
    // A -errno result becomes -1 with that errno, e.g. -EAGAIN from an empty reap reaches the
    // client as -1 with EAGAIN.
    if (result < 0) {
        umockdev_ioctl_client_complete(client, -1, static_cast<gint>(-result));
    } else {
        umockdev_ioctl_client_complete(client, result, 0);
    }
    return TRUE;
}

// Cancelled IN URBs are dropped rather than finished, and the client's reapable queue goes with
// its entry; the pipe is then recomputed without them.
void UsbdevfsServer::clientVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client,
                                    gpointer self) {
    auto* server = static_cast<UsbdevfsServer*>(self);
    std::lock_guard lock(server->m_mutex);
    auto it = server->m_clients.find(client);
    if (it != server->m_clients.end()) {
        // Closing the node gives back the client's URBs and interfaces, as the kernel does.
        for (auto& [id, urb] : it->second.inChip) {
            server->m_chip.cancel(id);
            server->m_owners.erase(id);
        }
        server->m_clients.erase(it);
    }
    server->updateReapable();
    // Claims held by the vanished client are dropped so another client can take those interfaces.
    std::erase_if(server->m_claims, [client](const auto& claim) { return claim.second == client; });
}

long UsbdevfsServer::dispatch(UMockdevIoctlClient* client, unsigned long request,
                              UMockdevIoctlData* arg) {
    // Checked before the unplug test, so URBs completed with -ESHUTDOWN can still be collected
    // after the board is gone.
    if (request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY) {
        return reap(client, arg);  // allowed after a disconnect, for what is left
    }
    if (m_unplugged) {
        return -ENODEV;
    }
    GError* error = nullptr;
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            // The caller's 4-byte capabilities word; an unresolvable pointer yields EFAULT.
            const DataRef caps(umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), &error));
            if (caps.get() == nullptr) {
                g_clear_error(&error);
                return -EFAULT;
            }
            std::memcpy(caps.get()->data, &kCapabilities, sizeof kCapabilities);
            return 0;
        }
        case USBDEVFS_CLAIMINTERFACE:
            return claim(client, arg, true);
        case USBDEVFS_RELEASEINTERFACE:
            return claim(client, arg, false);
        case USBDEVFS_GETDRIVER:
        case USBDEVFS_IOCTL:
            // No kernel driver is bound to either channel.
            return -ENODATA;
        case USBDEVFS_SUBMITURB:
            return submit(client, arg);
        case USBDEVFS_DISCARDURB:
            return discard(client, arg);
        // Accepted with success and no effect on the chip.
        case USBDEVFS_RESET:
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_SETCONFIGURATION:
        case USBDEVFS_SETINTERFACE:
            return 0;
        // Unknown requests are logged and refused with ENOTTY.
        default:
            std::fprintf(stderr, "kv_usb_emulator: usbdevfs ioctl 0x%lx not emulated\n", request);
            return -ENOTTY;
    }
}

// Interface numbers 0 and 1 exist; a repeated claim by the owner succeeds, a claim of another's
// interface gets EBUSY, and releasing an interface the caller does not hold gets EINVAL.
long UsbdevfsServer::claim(UMockdevIoctlClient* client, UMockdevIoctlData* arg, bool take) {
    GError* error = nullptr;
    const DataRef number(umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned), &error));
    if (number.get() == nullptr) {
        g_clear_error(&error);
        return -EFAULT;
    }
    unsigned interface = 0;
    std::memcpy(&interface, number.get()->data, sizeof interface);
    if (interface >= kInterfaces) {
        return -ENOENT;
    }
    auto it = m_claims.find(interface);
    if (take) {
        if (it != m_claims.end() && it->second != client) {
            return -EBUSY;
        }
        m_claims[interface] = client;
        return 0;
    }
    if (it == m_claims.end() || it->second != client) {
        return -EINVAL;
    }
    m_claims.erase(it);
    // The chip is told of a release; on a claim it is not told.
    m_chip.released(interface);
    return 0;
}

long UsbdevfsServer::submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    GError* error = nullptr;
    Urb record;
    record.urbData = DataRef(umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &error));
    if (record.urbData.get() == nullptr) {
        g_clear_error(&error);
        return -EFAULT;
    }
    const auto* urb = reinterpret_cast<const usbdevfs_urb*>(record.urbData.get()->data);
    record.client = client;
    record.address = pointerValue(arg);
    record.type = urb->type;
    record.endpoint = urb->endpoint;
    // A negative buffer_length is treated as 0, so no buffer is resolved.
    const auto length = static_cast<std::size_t>(std::max(urb->buffer_length, 0));
    const bool in = (urb->endpoint & 0x80) != 0;
    ++m_counters.urbsSubmitted;
    // umockdev reads client memory only through pointers it is handed: the buffer is taken
    // now, whole, for the reap to fill.
    if (length != 0) {
        record.buffer = DataRef(umockdev_ioctl_data_resolve(
            record.urbData.get(), offsetof(usbdevfs_urb, buffer), length, &error));
        if (record.buffer.get() == nullptr) {
            g_clear_error(&error);
            return -EFAULT;
        }
    }
    UMockdevIoctlData* buffer = record.buffer.get();

    // Bulk IN goes to the chip with a fresh id; if submitIn refuses it, the error is returned and
    // nothing is recorded.
    if (record.type == USBDEVFS_URB_TYPE_BULK && in) {
        auto chipUrb = std::make_unique<Ft2232h::InUrb>();
        chipUrb->id = m_nextId++;
        chipUrb->endpoint = record.endpoint;
        chipUrb->capacity = length;
        const std::uint64_t id = chipUrb->id;
        const int result = m_chip.submitIn(std::move(chipUrb));
        if (result < 0) {
            return result;
        }
        // Any IN endpoint other than kEndpointInA is counted as channel B.
        ++(record.endpoint == Ft2232h::kEndpointInA ? m_traffic->bulkInA : m_traffic->bulkInB);
        m_clients[client].inChip.emplace(id, std::move(record));
        m_owners[id] = client;
        // A reply already waiting goes out at once, not at the next tick.
        advanceChip();
        return 0;
    }

    // Control and bulk OUT transfers are done at once; their URBs are reapable right away.
    if (record.type == USBDEVFS_URB_TYPE_CONTROL) {
        // The 8-byte setup packet must fit. wLength is little-endian in bytes 6 and 7, capped by
        // what follows the setup: buffer_length 72 with wLength 256 gives 64.
        if (length < 8) {
            return -EINVAL;
        }
        const std::uint8_t* setup = buffer->data;
        const std::size_t wLength = std::min<std::size_t>(setup[6] | (setup[7] << 8), length - 8);
        record.data.assign(buffer->data + 8, buffer->data + 8 + wLength);
        const int result = m_chip.control(setup, record.data.data(), wLength);
        ++m_traffic->controlUrbs;
        record.status = result < 0 ? result : 0;
        record.actualLength = std::max(result, 0);
        // The reply is written back after the setup packet; an OUT transfer clears data so nothing
        // is written back.
        record.dataOffset = 8;
        const bool controlIn = (setup[0] & 0x80) != 0;
        record.data.resize(controlIn ? static_cast<std::size_t>(record.actualLength) : 0);
    } else if (record.type == USBDEVFS_URB_TYPE_BULK) {
        // Only OUT on endpoint A is counted.
        const int result = m_chip.bulkOut(record.endpoint, buffer->data, length);
        if (record.endpoint == Ft2232h::kEndpointOutA) {
            ++m_traffic->bulkOutA;
        }
        record.status = result < 0 ? result : 0;
        record.actualLength = std::max(result, 0);
    } else {
        return -EINVAL;
    }
    // Appended, so reaps hand URBs back in completion order.
    m_clients[client].reapable.push_back(std::move(record));
    return 0;
}

// REAPURB and REAPURBNDELAY share this path, so neither blocks: an empty queue gives EAGAIN, or
// ENODEV once unplugged.
long UsbdevfsServer::reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    auto it = m_clients.find(client);
    if (it == m_clients.end() || it->second.reapable.empty()) {
        ++m_counters.emptyReaps;
        return m_unplugged ? -ENODEV : -EAGAIN;
    }
    Urb urb = std::move(it->second.reapable.front());
    it->second.reapable.pop_front();
    ++m_counters.urbsReaped;
    auto* out = reinterpret_cast<usbdevfs_urb*>(urb.urbData.get()->data);
    out->status = urb.status;
    out->actual_length = urb.actualLength;
    UMockdevIoctlData* buffer = urb.buffer.get();
    if (!urb.data.empty() && buffer != nullptr) {
        // Room after the offset, floored at zero: data_len 72 with offset 8 leaves 64, and the
        // copy is the smaller of that and the data.
        const std::size_t room = static_cast<std::size_t>(buffer->data_len) -
                                 std::min<std::size_t>(buffer->data_len, urb.dataOffset);
        std::memcpy(buffer->data + urb.dataOffset, urb.data.data(),
                    std::min(room, urb.data.size()));
    }
    // The argument points at the client's pointer: make it point at the URB.
    GError* error = nullptr;
    // The argument resolves as the client's pointer slot; set_ptr makes it point at the URB
    // resolved at submit.
    const DataRef slot(umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), &error));
    if (slot.get() == nullptr) {
        g_clear_error(&error);
        return -EFAULT;
    }
    umockdev_ioctl_data_set_ptr(slot.get(), 0, urb.urbData.get());
    m_reaped.push_back(std::move(urb));
    return 0;
}

// Only IN URBs still in the chip can be discarded, found by linear search of the caller's own; the
// chip's cancelled URB is finished and so becomes reapable.
long UsbdevfsServer::discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    const gulong address = pointerValue(arg);
    auto it = m_clients.find(client);
    if (it == m_clients.end()) {
        return -EINVAL;
    }
    for (auto& [id, urb] : it->second.inChip) {
        if (urb.address == address) {
            finish(m_chip.cancel(id));
            return 0;
        }
    }
    return -EINVAL;  // already done, as the kernel says for a URB it no longer holds
}

// Moves a completed chip URB from its owner's inChip map to the back of its reapable queue, with
// the chip's status and data; its actual length is the data's size and dataOffset stays 0. Null,
// unknown ids and URBs no longer held are ignored.
void UsbdevfsServer::finish(std::unique_ptr<Ft2232h::InUrb> done) {
    if (done == nullptr) {
        return;
    }
    auto owner = m_owners.find(done->id);
    if (owner == m_owners.end()) {
        return;
    }
    Client& client = m_clients[owner->second];
    m_owners.erase(owner);
    auto it = client.inChip.find(done->id);
    if (it == client.inChip.end()) {
        return;
    }
    Urb urb = std::move(it->second);
    client.inChip.erase(it);
    urb.status = done->status;
    urb.actualLength = static_cast<int>(done->data.size());
    urb.data = std::move(done->data);
    client.reapable.push_back(std::move(urb));
}

// The callback is copied under the lock but run after it is released; m_unplugReported makes it
// run at most once even if the scenario and a caller both unplug.
void UsbdevfsServer::unplug() {
    std::function<void()> report;
    {
        std::lock_guard lock(m_mutex);
        unplugLocked();
        if (!m_unplugReported) {
            m_unplugReported = true;
            report = m_onUnplug;
        }
    }
    if (report) {
        report();
    }
}

// Idempotent. Because m_unplugged counts as waiting in updateReapable, the pipe stays readable
// from here on.
void UsbdevfsServer::unplugLocked() {
    if (m_unplugged) {
        return;
    }
    m_unplugged = true;
    for (auto& urb : m_chip.unplug()) {
        finish(std::move(urb));
    }
    updateReapable();
}

// mkfifo fails if the path exists, and then nothing is opened. Opening O_RDWR does not block for a
// peer.
bool UsbdevfsServer::makeReapableFifo(const std::string& path) {
    if (mkfifo(path.c_str(), 0666) != 0) {
        return false;
    }
    // Both ends held here: the pipe never reports a hang-up to its readers.
    std::lock_guard lock(m_mutex);
    m_reapableFd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    updateReapable();
    return m_reapableFd >= 0;
}

// The pipe holds at most one byte: it is written only on a change to waiting and read only on a
// change back. m_reapableSignalled moves only if the byte actually moved, so a failed write or
// read is retried on the next call.
void UsbdevfsServer::updateReapable() {
    if (m_reapableFd < 0) {
        return;
    }
    bool waiting = m_unplugged;
    for (const auto& [client, state] : m_clients) {
        waiting = waiting || !state.reapable.empty();
    }
    if (waiting == m_reapableSignalled) {
        return;
    }
    std::uint8_t byte = 1;
    const ssize_t moved = waiting ? write(m_reapableFd, &byte, 1) : read(m_reapableFd, &byte, 1);
    m_reapableSignalled = moved == 1 ? waiting : m_reapableSignalled;
}

// Lost bytes are measured across this advance and added only while interface 1 is claimed.
void UsbdevfsServer::advanceChip() {
    const std::uint64_t lostBefore = m_chip.fifoBytesLost();
    for (auto& urb : m_chip.advance()) {
        finish(std::move(urb));
    }
    if (m_claims.count(1) != 0) {
        m_traffic->lostBWhileClaimed += m_chip.fifoBytesLost() - lostBefore;
    }
}

// Created exclusively, so an existing file fails; until this succeeds the counters go to
// m_ownTraffic.
bool UsbdevfsServer::makeTrafficFile(const std::string& path) {
    UsbTraffic* mapped = mapUsbTraffic(path.c_str(), true);
    if (mapped == nullptr) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_traffic = mapped;
    return true;
}

// unplug() takes m_mutex itself, so it is called only after the lock here is released.
void UsbdevfsServer::tick() {
    bool gone = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_unplugged) {
            return;
        }
        advanceChip();
        updateReapable();
        gone = m_chip.unpluggedByScenario();
    }
    if (gone) {
        unplug();
    }
}

}  // namespace sim
