/*
 * The libftdi1 backend of the driver interface: each FT2232H found on the bus becomes two listed
 * channels, A and B, and an opened channel becomes a numbered handle whose calls are mapped onto
 * its UsbTransport. The listing in m_channels is rebuilt by every count call, and by a by-index
 * listing or an open only when it is empty, and its positions are the indexes that Open and
 * GetDeviceInfoDetail take. Channel B gets an InStream that receives its reads, purges, queue
 * queries and stop/restart, while channel A is read on demand through a read-ahead queue under its
 * own mutex. USB results are turned into FT_STATUS codes, and the first refused access is kept for
 * accessDenied.
 */
#include "platform/d2xx/ftdi_backend.h"

#include <libftdi1/ftdi.h>
#include <sys/utsname.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/d2xx/eeprom_user_area.h"
#include "platform/d2xx/in_stream.h"

namespace d2xx {
namespace {

// One listed channel: device is the index into the bus's device list at the last rebuild, and bus
// and address name the device node reported when access is refused.
struct ListedChannel {
    std::size_t device = 0;
    UsbInterface channel = UsbInterface::A;
    std::string serial;
    std::string description;
    std::uint32_t locId = 0;
    std::uint8_t bus = 0;
    std::uint8_t address = 0;
};

struct OpenChannel {
    std::unique_ptr<UsbTransport> transport;
    std::uint32_t index = 0;
    // Atomic, so SetTimeouts can store it while a Read on another thread loads it; a read loads it
    // once, at its start.
    std::atomic<std::uint32_t> readTimeoutMs{0};
    // Channel A is read when asked, with bounded waits.
    std::deque<std::uint8_t> readAhead;
    // Channel A only: while set, Read returns with whatever the read-ahead held, and
    // GetQueueStatus pulls nothing new.
    bool stopped = false;
    // Guards readAhead and stopped for channel A; a Read holds it through its USB waits, so a
    // queue query or purge on that channel waits for the read to end.
    std::mutex mutex;
    // Channel B reads all the time.
    std::unique_ptr<InStream> stream;

    // The stream is asked whether its transfers came back before it is destroyed, since afterwards
    // there is nothing to ask; if any did not, the transport is released without being destroyed,
    // so what those transfers point into stays valid.
    ~OpenChannel() {
        const bool returned = stream == nullptr || stream->transfersReturned();
        stream.reset();
        if (!returned) {
            // A transfer still in the USB stack's hands would be freed under it.
            (void)transport.release();
        }
    }
};

// Copies at most size - 1 bytes and always terminates; size 0 writes nothing. For example, "FT12A"
// into a 4-byte buffer becomes "FT1" and a zero.
void copyString(const std::string& text, char* buffer, std::size_t size) {
    if (size == 0) {
        return;
    }
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Every failed USB call is an I/O error to the caller, a device gone included, so a channel
// that stops answering is seen as failed rather than silent.
FT_STATUS fromUsb(int result) {
    if (result >= 0) {
        return FT_OK;
    }
    return result == kUsbErrorNoMem ? FT_INSUFFICIENT_RESOURCES : FT_IO_ERROR;
}

// An open that failed: a device gone is not found, one refused, busy or broken is there but
// did not open.
FT_STATUS openFailureStatus(int usbError) {
    switch (usbError) {
        case kUsbOk:
            return FT_OK;
        case kUsbErrorNoDevice:
        case kUsbErrorNotFound:
            return FT_DEVICE_NOT_FOUND;
        case kUsbErrorNoMem:
            return FT_INSUFFICIENT_RESOURCES;
        default:
            return FT_DEVICE_NOT_OPENED;
    }
}

// The device node whose permissions decide whether the device opens.
std::string usbDevicePath(std::uint8_t bus, std::uint8_t address) {
    // The path is 20 characters plus the terminator, well within 32; bus 1 and address 7 give
    // "/dev/bus/usb/001/007".
    char path[32];
    std::snprintf(path, sizeof path, "/dev/bus/usb/%03u/%03u", static_cast<unsigned>(bus),
                  static_cast<unsigned>(address));
    return path;
}

// Owns the bus, the listing and every open channel; handles count up from 1 and are never handed
// out twice, so 0 never names a channel.
class LibftdiLibrary final : public FtdiLibrary {
  public:
    explicit LibftdiLibrary(std::unique_ptr<UsbBus> bus) : m_bus(std::move(bus)) {}

    // Open channels go before the bus, each through the destructor that decides whether its
    // transport can be freed.
    ~LibftdiLibrary() override { m_open.clear(); }

    // Always rebuilds; the count is two per board, and is 0 when the rebuild fails, because the
    // listing is cleared first.
    FT_STATUS ListDevicesCount(std::uint32_t& count) override {
        const FT_STATUS status = rebuildList();
        count = static_cast<std::uint32_t>(m_channels.size());
        return status;
    }

    // FT_OPEN_BY_DESCRIPTION selects the description, and any other flags select the serial.
    FT_STATUS ListDeviceByIndex(std::uint32_t index, char* buffer, std::size_t size,
                                std::uint32_t flags) override {
        if (m_channels.empty()) {
            rebuildList();
        }
        if (index >= m_channels.size()) {
            return FT_DEVICE_NOT_FOUND;
        }
        const ListedChannel& channel = m_channels[index];
        copyString((flags & FT_OPEN_BY_DESCRIPTION) != 0 ? channel.description : channel.serial,
                   buffer, size);
        return FT_OK;
    }

    // index is a position in the current listing, so a board unplugged between the listing and the
    // open may shift it.
    FT_STATUS Open(int index, FT_HANDLE& handle) override {
        if (m_channels.empty()) {
            rebuildList();
        }
        if (index < 0 || static_cast<std::size_t>(index) >= m_channels.size()) {
            return FT_DEVICE_NOT_FOUND;
        }
        const ListedChannel& listed = m_channels[index];
        int error = kUsbOk;
        // The bus fills error only when it returns no transport.
        std::unique_ptr<UsbTransport> transport = m_bus->open(listed.device, listed.channel, error);
        if (transport == nullptr) {
            if (error == kUsbErrorAccess) {
                noteAccessDenied(listed.bus, listed.address);
            }
            // A transport refused with no reason given is still a device that did not open.
            const FT_STATUS status = openFailureStatus(error);
            return status == FT_OK ? FT_DEVICE_NOT_OPENED : status;
        }
        auto channel = std::make_unique<OpenChannel>();
        channel->transport = std::move(transport);
        channel->index = static_cast<std::uint32_t>(index);
        if (listed.channel == UsbInterface::B) {
            // Without it the chip's default of 16 ms only slows a slow stream down.
            channel->transport->setLatencyTimer(kInLatencyTimerMs);
            channel->stream = std::make_unique<InStream>(*channel->transport);
        }
        // Handles are not reused, so a closed handle stays invalid instead of naming a later
        // channel.
        handle = m_nextHandle++;
        m_open.emplace(handle, std::move(channel));
        return FT_OK;
    }

    // Erasing destroys the OpenChannel, running the transfer check of its destructor.
    FT_STATUS Close(FT_HANDLE handle) override {
        auto it = m_open.find(handle);
        if (it == m_open.end()) {
            return FT_INVALID_HANDLE;
        }
        m_open.erase(it);
        return FT_OK;
    }

    // Channel B is served by its stream. Channel A first drains the read-ahead, then pulls from
    // the chip until count is reached, the deadline passes or the channel is stopped: with count
    // 10 and 4 bytes read ahead, 4 are copied and readSync is asked for 6. The deadline is checked
    // only after a pull, so a time-out of 0 still makes one pull.
    FT_STATUS Read(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t count,
                   std::uint32_t& bytesRead) override {
        bytesRead = 0;
        OpenChannel* channel = find(handle);
        if (channel == nullptr) {
            return FT_INVALID_HANDLE;
        }
        if (channel->stream != nullptr) {
            return channel->stream->read(buffer, count, bytesRead,
                                         std::chrono::milliseconds(channel->readTimeoutMs.load()));
        }
        std::lock_guard lock(channel->mutex);
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(channel->readTimeoutMs.load());
        while (true) {
            while (bytesRead < count && !channel->readAhead.empty()) {
                buffer[bytesRead++] = channel->readAhead.front();
                channel->readAhead.pop_front();
            }
            // A stopped channel returns FT_OK with a partial count, not an error.
            if (bytesRead == count || channel->stopped) {
                return FT_OK;
            }
            const int got = channel->transport->readSync(buffer + bytesRead,
                                                         static_cast<int>(count - bytesRead));
            if (got < 0) {
                return fromUsb(got);
            }
            bytesRead += static_cast<std::uint32_t>(got);
            if (bytesRead == count || std::chrono::steady_clock::now() >= deadline) {
                return FT_OK;
            }
            // An empty pull gives up the CPU before the next one instead of spinning.
            if (got == 0) {
                std::this_thread::yield();
            }
        }
    }

    // A short write is FT_OK with the count written; only a negative transport result is an error.
    FT_STATUS Write(FT_HANDLE handle, const std::uint8_t* buffer, std::uint32_t count,
                    std::uint32_t& bytesWritten) override {
        bytesWritten = 0;
        OpenChannel* channel = find(handle);
        if (channel == nullptr) {
            return FT_INVALID_HANDLE;
        }
        const int written = channel->transport->write(buffer, static_cast<int>(count));
        if (written < 0) {
            return fromUsb(written);
        }
        bytesWritten = static_cast<std::uint32_t>(written);
        return FT_OK;
    }

    FT_STATUS ResetDevice(FT_HANDLE handle) override {
        return simple(handle, [](UsbTransport& t) { return t.reset(); });
    }

    // On channel B, a failed receive purge returns before the transmit purge is tried.
    FT_STATUS Purge(FT_HANDLE handle, std::uint32_t mask) override {
        OpenChannel* channel = find(handle);
        if (channel == nullptr) {
            return FT_INVALID_HANDLE;
        }
        if (channel->stream != nullptr) {
            if ((mask & FT_PURGE_RX) != 0) {
                const FT_STATUS status = channel->stream->purgeRx();
                if (status != FT_OK) {
                    return status;
                }
            }
            return (mask & FT_PURGE_TX) != 0 ? fromUsb(channel->transport->purgeTx()) : FT_OK;
        }
        std::lock_guard lock(channel->mutex);
        if ((mask & FT_PURGE_RX) != 0) {
            // Bytes pulled earlier by GetQueueStatus are dropped along with the chip's buffer, so
            // none of them survives the purge.
            channel->readAhead.clear();
            if (const int result = channel->transport->purgeRx(); result < 0) {
                return fromUsb(result);
            }
        }
        if ((mask & FT_PURGE_TX) != 0) {
            return fromUsb(channel->transport->purgeTx());
        }
        return FT_OK;
    }

    // A write time-out of 0 becomes 5000 ms; a read time-out of 0 is kept, so a channel A Read
    // returns after its first pull.
    FT_STATUS SetTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) override {
        OpenChannel* channel = find(handle);
        if (channel == nullptr) {
            return FT_INVALID_HANDLE;
        }
        channel->readTimeoutMs = readMs;
        channel->transport->setWriteTimeout(writeMs == 0 ? 5000 : writeMs);
        return FT_OK;
    }

    // Channel A's count is the read-ahead size after one pull of up to 4096 bytes; a stopped
    // channel reports only what is already buffered.
    FT_STATUS GetQueueStatus(FT_HANDLE handle, std::uint32_t& bytesWaiting) override {
        bytesWaiting = 0;
        OpenChannel* channel = find(handle);
        if (channel == nullptr) {
            return FT_INVALID_HANDLE;
        }
        if (channel->stream != nullptr) {
            return channel->stream->queueStatus(bytesWaiting);
        }
        std::lock_guard lock(channel->mutex);
        // libftdi has no queue query: pull what the chip holds now into the read-ahead buffer.
        if (!channel->stopped) {
            std::uint8_t chunk[4096];
            const int got = channel->transport->readSync(chunk, sizeof chunk);
            if (got < 0) {
                return fromUsb(got);
            }
            channel->readAhead.insert(channel->readAhead.end(), chunk, chunk + got);
        }
        bytesWaiting = static_cast<std::uint32_t>(channel->readAhead.size());
        return FT_OK;
    }

    // An unknown handle or a channel B handle goes straight to GetQueueStatus, which gives
    // FT_INVALID_HANDLE or the stream's own count.
    FT_STATUS WaitQueueStatus(FT_HANDLE handle, std::uint32_t timeoutUs,
                              std::uint32_t& bytesWaiting) override {
        OpenChannel* channel = find(handle);
        if (channel == nullptr || channel->stream != nullptr) {
            return GetQueueStatus(handle, bytesWaiting);
        }
        // Each pull waits in the USB stack for the chip's next packet, which its latency timer
        // sends even when it has nothing to say: the loop sleeps there, it does not spin.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::microseconds(timeoutUs);
        while (true) {
            const FT_STATUS status = GetQueueStatus(handle, bytesWaiting);
            bool stopped = false;
            {
                std::lock_guard lock(channel->mutex);
                stopped = channel->stopped;
            }
            // Ends on an error, on any byte waiting, on a stop or at the deadline, whichever comes
            // first.
            if (status != FT_OK || bytesWaiting > 0 || stopped ||
                std::chrono::steady_clock::now() >= deadline) {
                return status;
            }
            std::this_thread::yield();
        }
    }

    // Channel A only records the flag; channel B stops or restarts its stream.
    FT_STATUS StopInTask(FT_HANDLE handle) override { return setStopped(handle, true); }
    FT_STATUS RestartInTask(FT_HANDLE handle) override { return setStopped(handle, false); }

    FT_STATUS CreateDeviceInfoList(std::uint32_t& count) override {
        return ListDevicesCount(count);
    }

    // Uses the listing as it stands, without a rebuild. The id packs the vendor into the upper 16
    // bits and the product into the lower 16.
    FT_STATUS GetDeviceInfoDetail(std::uint32_t index, DeviceInfo& info) override {
        if (index >= m_channels.size()) {
            return FT_DEVICE_NOT_FOUND;
        }
        const ListedChannel& listed = m_channels[index];
        info = DeviceInfo{};
        info.type = FT_DEVICE_2232H;
        info.id = (static_cast<std::uint32_t>(kFtdiVendorId) << 16) | kFt2232hProductId;
        info.locId = listed.locId;
        info.flags = FT_FLAGS_HISPEED;
        copyString(listed.serial, info.serialNumber, sizeof info.serialNumber);
        copyString(listed.description, info.description, sizeof info.description);
        // The map runs in ascending handle order, so if two handles opened the same index, the
        // higher one is reported.
        for (const auto& [handle, channel] : m_open) {
            if (channel->index == index) {
                info.handle = handle;
                info.flags |= FT_FLAGS_OPENED;
            }
        }
        return FT_OK;
    }

    // A release such as "1.2.3-x" yields 0x010203: sscanf stops at the first non-digit, each part
    // is masked to one byte, and parts that are missing, or a failed uname, leave zeros.
    FT_STATUS GetDriverVersion(FT_HANDLE handle, std::uint32_t& version) override {
        if (find(handle) == nullptr) {
            return FT_INVALID_HANDLE;
        }
        // On Linux the USB driver is the kernel's: report its release as major.minor.patch.
        utsname name{};
        unsigned major = 0, minor = 0, patch = 0;
        if (uname(&name) == 0) {
            std::sscanf(name.release, "%u.%u.%u", &major, &minor, &patch);
        }
        version = ((major & 0xFF) << 16) | ((minor & 0xFF) << 8) | (patch & 0xFF);
        return FT_OK;
    }

    // Packs major, minor and micro the same way, one byte each.
    FT_STATUS GetLibraryVersion(std::uint32_t& version) override {
        const ftdi_version_info info = ftdi_get_library_version();
        version = ((static_cast<std::uint32_t>(info.major) & 0xFF) << 16) |
                  ((static_cast<std::uint32_t>(info.minor) & 0xFF) << 8) |
                  (static_cast<std::uint32_t>(info.micro) & 0xFF);
        return FT_OK;
    }

    // Reads the whole EEPROM on every call and copies at most size bytes of the user area; an
    // EEPROM without one gives bytesRead 0 and FT_OK.
    FT_STATUS EE_UARead(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t size,
                        std::uint32_t& bytesRead) override {
        bytesRead = 0;
        std::vector<std::uint8_t> eeprom;
        const FT_STATUS status = readEeprom(handle, eeprom);
        if (status != FT_OK) {
            return status;
        }
        const UserAreaSpan area = findUserArea(eeprom);
        bytesRead = static_cast<std::uint32_t>(std::min<std::size_t>(area.size, size));
        std::memcpy(buffer, eeprom.data() + area.offset, bytesRead);
        return FT_OK;
    }

    FT_STATUS EE_UASize(FT_HANDLE handle, std::uint32_t& size) override {
        std::vector<std::uint8_t> eeprom;
        const FT_STATUS status = readEeprom(handle, eeprom);
        if (status != FT_OK) {
            return status;
        }
        size = static_cast<std::uint32_t>(findUserArea(eeprom).size);
        return FT_OK;
    }

    FT_STATUS SetLatencyTimer(FT_HANDLE handle, std::uint8_t ms) override {
        return simple(handle, [ms](UsbTransport& t) { return t.setLatencyTimer(ms); });
    }

    FT_STATUS SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode) override {
        return simple(handle, [mask, mode](UsbTransport& t) { return t.setBitMode(mask, mode); });
    }

    FT_STATUS SetUSBParameters(FT_HANDLE handle, std::uint32_t inSize,
                               std::uint32_t outSize) override {
        return simple(handle, [inSize, outSize](UsbTransport& t) {
            return t.setChunkSizes(inSize, outSize);
        });
    }

    // Zeros for an unknown handle as well as for channel A.
    InStreamCounters inStreamCounters(FT_HANDLE handle) override {
        OpenChannel* channel = find(handle);
        if (channel == nullptr || channel->stream == nullptr) {
            return {};
        }
        return channel->stream->counters();
    }

    std::optional<AccessDenied> accessDenied() const override { return m_accessDenied; }

  private:
    OpenChannel* find(FT_HANDLE handle) {
        auto it = m_open.find(handle);
        return it == m_open.end() ? nullptr : it->second.get();
    }

    // Handles the lookup and the status conversion for calls that only forward one transport call.
    template <typename Call>
    FT_STATUS simple(FT_HANDLE handle, Call call) {
        OpenChannel* channel = find(handle);
        if (channel == nullptr) {
            return FT_INVALID_HANDLE;
        }
        return fromUsb(call(*channel->transport));
    }

    FT_STATUS setStopped(FT_HANDLE handle, bool stopped) {
        OpenChannel* channel = find(handle);
        if (channel == nullptr) {
            return FT_INVALID_HANDLE;
        }
        if (channel->stream != nullptr) {
            return stopped ? channel->stream->stop() : channel->stream->restart();
        }
        std::lock_guard lock(channel->mutex);
        channel->stopped = stopped;
        return FT_OK;
    }

    // A read that succeeds but brings back no bytes counts as an unprogrammed EEPROM.
    FT_STATUS readEeprom(FT_HANDLE handle, std::vector<std::uint8_t>& eeprom) {
        OpenChannel* channel = find(handle);
        if (channel == nullptr) {
            return FT_INVALID_HANDLE;
        }
        if (channel->transport->readEeprom(eeprom) < 0) {
            return FT_EEPROM_READ_FAILED;
        }
        return eeprom.empty() ? FT_EEPROM_NOT_PROGRAMMED : FT_OK;
    }

    // Device i yields entries 2i and 2i+1, channel A first. locId is scaled by 16 plus the channel
    // number, so a device at locId 3 lists as 49 and 50. A failed bus listing leaves the listing
    // empty.
    FT_STATUS rebuildList() {
        m_channels.clear();
        std::vector<UsbDeviceEntry> devices;
        if (const int result = m_bus->listDevices(devices); result < 0) {
            return result == kUsbErrorNoMem ? FT_INSUFFICIENT_RESOURCES : FT_OTHER_ERROR;
        }
        for (std::size_t i = 0; i < devices.size(); ++i) {
            const UsbDeviceEntry& entry = devices[i];
            // A board this user may not open is listed too, without its strings.
            if (entry.stringsError == kUsbErrorAccess) {
                noteAccessDenied(entry.bus, entry.address);
            }
            m_channels.push_back({i, UsbInterface::A, entry.serial + "A", entry.product + " A",
                                  entry.locId * 16 + 1, entry.bus, entry.address});
            m_channels.push_back({i, UsbInterface::B, entry.serial + "B", entry.product + " B",
                                  entry.locId * 16 + 2, entry.bus, entry.address});
        }
        return FT_OK;
    }

    // Only the first refusal is kept; vendor and product are the FT2232H constants, not values
    // read from the device.
    void noteAccessDenied(std::uint8_t bus, std::uint8_t address) {
        if (!m_accessDenied) {
            m_accessDenied =
                AccessDenied{usbDevicePath(bus, address), kFtdiVendorId, kFt2232hProductId};
        }
    }

    std::unique_ptr<UsbBus> m_bus;
    // Set and read by the thread that lists and opens the devices.
    std::optional<AccessDenied> m_accessDenied;
    // Indexed by the ints and indexes the callers pass in; it is rebuilt only by rebuildList.
    std::vector<ListedChannel> m_channels;
    std::map<FT_HANDLE, std::unique_ptr<OpenChannel>> m_open;
    FT_HANDLE m_nextHandle = 1;
};

}  // namespace

// The real boards' entry point, over the libftdi1 bus.
std::unique_ptr<Library> createFtdiLibrary() {
    return std::make_unique<LibftdiLibrary>(createLibftdiBus());
}

// Accepts any UsbBus, so a model of the chip can stand in for the hardware.
std::unique_ptr<FtdiLibrary> createFtdiLibrary(std::unique_ptr<UsbBus> bus) {
    return std::make_unique<LibftdiLibrary>(std::move(bus));
}

}  // namespace d2xx
