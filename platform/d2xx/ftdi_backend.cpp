#include "platform/d2xx/ftdi_backend.h"

#include <libftdi1/ftdi.h>
#include <libusb-1.0/libusb.h>
#include <sys/utsname.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/d2xx/eeprom_user_area.h"
#include "platform/d2xx/usb_access.h"

namespace d2xx {
namespace {

constexpr int kFtdiVendor = kFtdiVendorId;
constexpr int kFt2232hProduct = kFt2232hProductId;

struct ListedChannel {
    libusb_device* device = nullptr;
    ftdi_interface channel = INTERFACE_A;
    std::string serial;
    std::string description;
    std::uint32_t locId = 0;
    std::uint8_t bus = 0;
    std::uint8_t address = 0;
};

struct OpenChannel {
    ftdi_context* ftdi = nullptr;
    std::uint32_t index = 0;
    std::uint32_t readTimeoutMs = 0;
    std::deque<std::uint8_t> readAhead;
    bool stopped = false;
    std::mutex mutex;
};

void copyString(const std::string& text, char* buffer, std::size_t size) {
    if (size == 0) {
        return;
    }
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

class FtdiLibrary final : public Library {
  public:
    explicit FtdiLibrary(std::unique_ptr<UsbAccess> usb) : m_usb(std::move(usb)) {}

    ~FtdiLibrary() override {
        for (auto& [handle, channel] : m_open) {
            ftdi_usb_close(channel->ftdi);
            ftdi_free(channel->ftdi);
        }
        releaseList();
    }

    FT_STATUS ListDevicesCount(std::uint32_t& count) override {
        const FT_STATUS status = rebuildList();
        count = static_cast<std::uint32_t>(m_channels.size());
        return status;
    }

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

    FT_STATUS Open(int index, FT_HANDLE& handle) override {
        if (m_channels.empty()) {
            rebuildList();
        }
        if (index < 0 || static_cast<std::size_t>(index) >= m_channels.size()) {
            return FT_DEVICE_NOT_FOUND;
        }
        const ListedChannel& listed = m_channels[index];
        ftdi_context* ftdi = nullptr;
        const int opened = openListed(listed, ftdi);
        if (opened != 0) {
            return openFailed(listed, opened);
        }
        auto channel = std::make_unique<OpenChannel>();
        channel->ftdi = ftdi;
        channel->index = static_cast<std::uint32_t>(index);
        handle = m_nextHandle++;
        m_open.emplace(handle, std::move(channel));
        return FT_OK;
    }

    FT_STATUS Close(FT_HANDLE handle) override {
        auto it = m_open.find(handle);
        if (it == m_open.end()) {
            return FT_INVALID_HANDLE;
        }
        ftdi_usb_close(it->second->ftdi);
        ftdi_free(it->second->ftdi);
        m_open.erase(it);
        return FT_OK;
    }

    FT_STATUS Read(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t count,
                   std::uint32_t& bytesRead) override {
        bytesRead = 0;
        OpenChannel* channel = find(handle);
        if (channel == nullptr) {
            return FT_INVALID_HANDLE;
        }
        std::lock_guard lock(channel->mutex);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(channel->readTimeoutMs);
        while (true) {
            while (bytesRead < count && !channel->readAhead.empty()) {
                buffer[bytesRead++] = channel->readAhead.front();
                channel->readAhead.pop_front();
            }
            if (bytesRead == count || channel->stopped) {
                return FT_OK;
            }
            const int got = ftdi_read_data(channel->ftdi, buffer + bytesRead,
                                           static_cast<int>(count - bytesRead));
            if (got < 0) {
                return FT_IO_ERROR;
            }
            bytesRead += static_cast<std::uint32_t>(got);
            if (bytesRead == count || std::chrono::steady_clock::now() >= deadline) {
                return FT_OK;
            }
            if (got == 0) {
                std::this_thread::yield();
            }
        }
    }

    FT_STATUS Write(FT_HANDLE handle, const std::uint8_t* buffer, std::uint32_t count,
                    std::uint32_t& bytesWritten) override {
        bytesWritten = 0;
        OpenChannel* channel = find(handle);
        if (channel == nullptr) {
            return FT_INVALID_HANDLE;
        }
        const int written = ftdi_write_data(channel->ftdi, buffer, static_cast<int>(count));
        if (written < 0) {
            return FT_IO_ERROR;
        }
        bytesWritten = static_cast<std::uint32_t>(written);
        return FT_OK;
    }

    FT_STATUS ResetDevice(FT_HANDLE handle) override {
        return simple(handle, [](ftdi_context* f) { return ftdi_usb_reset(f); });
    }

    FT_STATUS Purge(FT_HANDLE handle, std::uint32_t mask) override {
        OpenChannel* channel = find(handle);
        if (channel == nullptr) {
            return FT_INVALID_HANDLE;
        }
        std::lock_guard lock(channel->mutex);
        if ((mask & FT_PURGE_RX) != 0) {
            channel->readAhead.clear();
            if (ftdi_tciflush(channel->ftdi) < 0) {
                return FT_IO_ERROR;
            }
        }
        if ((mask & FT_PURGE_TX) != 0 && ftdi_tcoflush(channel->ftdi) < 0) {
            return FT_IO_ERROR;
        }
        return FT_OK;
    }

    FT_STATUS SetTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) override {
        OpenChannel* channel = find(handle);
        if (channel == nullptr) {
            return FT_INVALID_HANDLE;
        }
        channel->readTimeoutMs = readMs;
        channel->ftdi->usb_write_timeout = writeMs == 0 ? 5000 : static_cast<int>(writeMs);
        return FT_OK;
    }

    FT_STATUS GetQueueStatus(FT_HANDLE handle, std::uint32_t& bytesWaiting) override {
        bytesWaiting = 0;
        OpenChannel* channel = find(handle);
        if (channel == nullptr) {
            return FT_INVALID_HANDLE;
        }
        std::lock_guard lock(channel->mutex);
        // libftdi has no queue query: pull what the chip holds now into the read-ahead buffer.
        if (!channel->stopped) {
            std::uint8_t chunk[4096];
            const int got = ftdi_read_data(channel->ftdi, chunk, sizeof chunk);
            if (got < 0) {
                return FT_IO_ERROR;
            }
            channel->readAhead.insert(channel->readAhead.end(), chunk, chunk + got);
        }
        bytesWaiting = static_cast<std::uint32_t>(channel->readAhead.size());
        return FT_OK;
    }

    FT_STATUS StopInTask(FT_HANDLE handle) override { return setStopped(handle, true); }
    FT_STATUS RestartInTask(FT_HANDLE handle) override { return setStopped(handle, false); }

    FT_STATUS CreateDeviceInfoList(std::uint32_t& count) override {
        return ListDevicesCount(count);
    }

    FT_STATUS GetDeviceInfoDetail(std::uint32_t index, DeviceInfo& info) override {
        if (index >= m_channels.size()) {
            return FT_DEVICE_NOT_FOUND;
        }
        const ListedChannel& listed = m_channels[index];
        info = DeviceInfo{};
        info.type = FT_DEVICE_2232H;
        info.id = (static_cast<std::uint32_t>(kFtdiVendor) << 16) | kFt2232hProduct;
        info.locId = listed.locId;
        info.flags = FT_FLAGS_HISPEED;
        copyString(listed.serial, info.serialNumber, sizeof info.serialNumber);
        copyString(listed.description, info.description, sizeof info.description);
        for (const auto& [handle, channel] : m_open) {
            if (channel->index == index) {
                info.handle = handle;
                info.flags |= FT_FLAGS_OPENED;
            }
        }
        return FT_OK;
    }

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

    FT_STATUS GetLibraryVersion(std::uint32_t& version) override {
        const ftdi_version_info info = ftdi_get_library_version();
        version = ((static_cast<std::uint32_t>(info.major) & 0xFF) << 16) |
                  ((static_cast<std::uint32_t>(info.minor) & 0xFF) << 8) |
                  (static_cast<std::uint32_t>(info.micro) & 0xFF);
        return FT_OK;
    }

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
        return simple(handle, [ms](ftdi_context* f) { return ftdi_set_latency_timer(f, ms); });
    }

    FT_STATUS SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode) override {
        return simple(handle,
                      [mask, mode](ftdi_context* f) { return ftdi_set_bitmode(f, mask, mode); });
    }

    FT_STATUS SetUSBParameters(FT_HANDLE handle, std::uint32_t inSize,
                               std::uint32_t outSize) override {
        return simple(handle, [inSize, outSize](ftdi_context* f) {
            const int in = ftdi_read_data_set_chunksize(f, inSize);
            return in < 0 ? in : ftdi_write_data_set_chunksize(f, outSize);
        });
    }

    std::optional<AccessDenied> accessDenied() const override { return m_accessDenied; }

  private:
    OpenChannel* find(FT_HANDLE handle) {
        auto it = m_open.find(handle);
        return it == m_open.end() ? nullptr : it->second.get();
    }

    template <typename Call>
    FT_STATUS simple(FT_HANDLE handle, Call call) {
        OpenChannel* channel = find(handle);
        if (channel == nullptr) {
            return FT_INVALID_HANDLE;
        }
        return call(channel->ftdi) < 0 ? FT_IO_ERROR : FT_OK;
    }

    FT_STATUS setStopped(FT_HANDLE handle, bool stopped) {
        OpenChannel* channel = find(handle);
        if (channel == nullptr) {
            return FT_INVALID_HANDLE;
        }
        std::lock_guard lock(channel->mutex);
        channel->stopped = stopped;
        return FT_OK;
    }

    FT_STATUS readEeprom(FT_HANDLE handle, std::vector<std::uint8_t>& eeprom) {
        OpenChannel* channel = find(handle);
        if (channel == nullptr) {
            return FT_INVALID_HANDLE;
        }
        if (ftdi_read_eeprom(channel->ftdi) < 0) {
            return FT_EEPROM_READ_FAILED;
        }
        int size = 0;
        if (ftdi_eeprom_decode(channel->ftdi, 0) < 0 ||
            ftdi_get_eeprom_value(channel->ftdi, CHIP_SIZE, &size) < 0 || size <= 0) {
            return FT_EEPROM_NOT_PROGRAMMED;
        }
        eeprom.resize(static_cast<std::size_t>(size));
        if (ftdi_get_eeprom_buf(channel->ftdi, eeprom.data(), size) < 0) {
            return FT_EEPROM_READ_FAILED;
        }
        return FT_OK;
    }

    void releaseList() {
        for (ListedChannel& channel : m_channels) {
            if (channel.channel == INTERFACE_A) {
                libusb_unref_device(channel.device);
            }
        }
        m_channels.clear();
    }

    FT_STATUS rebuildList() {
        releaseList();
        std::vector<UsbListing> found;
        const int listed = m_usb->listDevices(found);
        if (listed != 0) {
            return listed == LIBUSB_ERROR_NO_MEM ? FT_INSUFFICIENT_RESOURCES : FT_OTHER_ERROR;
        }
        for (const UsbListing& device : found) {
            // A board this user may not open is listed too, without its strings.
            if (device.openError == LIBUSB_ERROR_ACCESS) {
                noteAccessDenied(device.bus, device.address);
            }
            const std::uint32_t locId =
                (static_cast<std::uint32_t>(device.bus) << 8) | device.address;
            m_channels.push_back({device.device, INTERFACE_A, device.serial + "A",
                                  device.product + " A", locId * 16 + 1, device.bus,
                                  device.address});
            m_channels.push_back({device.device, INTERFACE_B, device.serial + "B",
                                  device.product + " B", locId * 16 + 2, device.bus,
                                  device.address});
        }
        return FT_OK;
    }

    int openListed(const ListedChannel& listed, ftdi_context*& ftdi) {
        UsbListing device;
        device.device = listed.device;
        device.bus = listed.bus;
        device.address = listed.address;
        return m_usb->openChannel(
            device, listed.channel == INTERFACE_A ? UsbChannel::A : UsbChannel::B, ftdi);
    }

    FT_STATUS openFailed(const ListedChannel& listed, int libusbError) {
        if (libusbError == LIBUSB_ERROR_ACCESS) {
            noteAccessDenied(listed.bus, listed.address);
        }
        return openFailureStatus(libusbError);
    }

    void noteAccessDenied(std::uint8_t bus, std::uint8_t address) {
        if (!m_accessDenied) {
            m_accessDenied =
                AccessDenied{usbDevicePath(bus, address), kFtdiVendorId, kFt2232hProductId};
        }
    }

    std::unique_ptr<UsbAccess> m_usb;
    // Set and read by the thread that lists and opens the devices.
    std::optional<AccessDenied> m_accessDenied;
    std::vector<ListedChannel> m_channels;
    std::map<FT_HANDLE, std::unique_ptr<OpenChannel>> m_open;
    FT_HANDLE m_nextHandle = 1;
};

}  // namespace

std::unique_ptr<Library> createFtdiLibrary() {
    return createFtdiLibrary(createLibusbAccess());
}

std::unique_ptr<Library> createFtdiLibrary(std::unique_ptr<UsbAccess> usb) {
    return std::make_unique<FtdiLibrary>(std::move(usb));
}

}  // namespace d2xx
