// The USB boundary over libftdi1 (open, configure, synchronous transfers) and libusb's
// asynchronous transfers on the same device handle.

#include <libftdi1/ftdi.h>
#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/d2xx/usb_transport.h"

namespace d2xx {
namespace {

// An IN transfer stays in libusb's hands for as long as the chip has nothing to say; the
// latency timer's short packets end it long before this.
constexpr unsigned kInTransferTimeoutMs = 1000;

TransferStatus fromLibusb(libusb_transfer_status status) {
    switch (status) {
        case LIBUSB_TRANSFER_COMPLETED:
            return TransferStatus::Completed;
        case LIBUSB_TRANSFER_TIMED_OUT:
            return TransferStatus::TimedOut;
        case LIBUSB_TRANSFER_CANCELLED:
            return TransferStatus::Cancelled;
        case LIBUSB_TRANSFER_STALL:
            return TransferStatus::Stall;
        case LIBUSB_TRANSFER_NO_DEVICE:
            return TransferStatus::NoDevice;
        case LIBUSB_TRANSFER_OVERFLOW:
            return TransferStatus::Overflow;
        case LIBUSB_TRANSFER_ERROR:
            break;
    }
    return TransferStatus::Error;
}

// Opens and closes the device at once, for libusb's reason when it will not open.
int tryOpen(libusb_device* device) {
    libusb_device_handle* handle = nullptr;
    const int result = libusb_open(device, &handle);
    if (result == 0) {
        libusb_close(handle);
    }
    return result;
}

class LibftdiTransport final : public UsbTransport {
  public:
    explicit LibftdiTransport(ftdi_context* ftdi) : m_ftdi(ftdi) {}

    ~LibftdiTransport() override {
        // The owner has seen every transfer come back before it lets go of the channel.
        for (auto& [transfer, usb] : m_transfers) {
            libusb_free_transfer(usb);
        }
        ftdi_usb_close(m_ftdi);
        ftdi_free(m_ftdi);
    }

    int setLatencyTimer(std::uint8_t ms) override { return ftdi_set_latency_timer(m_ftdi, ms); }
    int setBitMode(std::uint8_t mask, std::uint8_t mode) override {
        return ftdi_set_bitmode(m_ftdi, mask, mode);
    }
    int setChunkSizes(std::uint32_t inBytes, std::uint32_t /*outBytes*/) override {
        // The chip sends whole packets whatever the host asks for, so a read shorter than a
        // packet overflows as soon as a reply is longer than it: reads take whole packets.
        const auto packet = std::max<std::uint32_t>(m_ftdi->max_packet_size, 64);
        const std::uint32_t wholePackets = (std::max(inBytes, 1U) + packet - 1) / packet * packet;
        // The OUT size is left alone, as the vendor's driver leaves it: taken here, it would cut
        // every MPSSE command buffer into transfers of that size, a USB round trip each.
        return ftdi_read_data_set_chunksize(m_ftdi, wholePackets);
    }
    void setWriteTimeout(std::uint32_t ms) override {
        m_ftdi->usb_write_timeout = static_cast<int>(ms);
    }
    int purgeRx() override { return ftdi_tciflush(m_ftdi); }
    int purgeTx() override { return ftdi_tcoflush(m_ftdi); }
    int reset() override { return ftdi_usb_reset(m_ftdi); }
    int readSync(std::uint8_t* buffer, int size) override {
        return ftdi_read_data(m_ftdi, buffer, size);
    }
    int write(const std::uint8_t* buffer, int size) override {
        return ftdi_write_data(m_ftdi, buffer, size);
    }

    int readEeprom(std::vector<std::uint8_t>& bytes) override {
        bytes.clear();
        const int read = ftdi_read_eeprom(m_ftdi);
        if (read < 0) {
            return read;
        }
        int size = 0;
        if (ftdi_eeprom_decode(m_ftdi, 0) < 0 ||
            ftdi_get_eeprom_value(m_ftdi, CHIP_SIZE, &size) < 0 || size <= 0) {
            return kUsbOk;
        }
        bytes.resize(static_cast<std::size_t>(size));
        if (ftdi_get_eeprom_buf(m_ftdi, bytes.data(), size) < 0) {
            bytes.clear();
            return kUsbErrorIo;
        }
        return kUsbOk;
    }

    std::size_t maxPacketSize() const override { return m_ftdi->max_packet_size; }

    void setInCompletion(InCompletion completion) override { m_completion = std::move(completion); }

    int submitIn(InTransfer& transfer) override {
        libusb_transfer* usb = nullptr;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_transfers.find(&transfer);
            if (it == m_transfers.end()) {
                usb = libusb_alloc_transfer(0);
                if (usb == nullptr) {
                    return kUsbErrorNoMem;
                }
                m_transfers.emplace(&transfer, usb);
            } else {
                usb = it->second;
            }
        }
        // The buffer may have been swapped since the last submission. libftdi1 names the
        // endpoints from the chip's side: out_ep is the one the host reads from.
        libusb_fill_bulk_transfer(usb, m_ftdi->usb_dev, static_cast<unsigned char>(m_ftdi->out_ep),
                                  transfer.buffer.data(), static_cast<int>(transfer.buffer.size()),
                                  &LibftdiTransport::completed, this, kInTransferTimeoutMs);
        return libusb_submit_transfer(usb);
    }

    int cancelIn(InTransfer& transfer) override {
        libusb_transfer* usb = find(&transfer);
        return usb == nullptr ? kUsbErrorNotFound : libusb_cancel_transfer(usb);
    }

    int handleEvents(std::chrono::microseconds maxWait) override {
        timeval tv{};
        tv.tv_sec = static_cast<time_t>(maxWait.count() / 1000000);
        tv.tv_usec = static_cast<suseconds_t>(maxWait.count() % 1000000);
        return libusb_handle_events_timeout_completed(m_ftdi->usb_ctx, &tv, nullptr);
    }

    void interruptEvents() override { libusb_interrupt_event_handler(m_ftdi->usb_ctx); }

  private:
    static void LIBUSB_CALL completed(libusb_transfer* usb) {
        auto* self = static_cast<LibftdiTransport*>(usb->user_data);
        InTransfer* transfer = self->owner(usb);
        if (transfer == nullptr) {
            return;
        }
        transfer->actualLength = static_cast<std::size_t>(usb->actual_length);
        transfer->status = fromLibusb(usb->status);
        if (self->m_completion) {
            self->m_completion(*transfer);
        }
    }

    libusb_transfer* find(InTransfer* transfer) {
        std::lock_guard lock(m_mutex);
        auto it = m_transfers.find(transfer);
        return it == m_transfers.end() ? nullptr : it->second;
    }

    InTransfer* owner(libusb_transfer* usb) {
        std::lock_guard lock(m_mutex);
        for (auto& [transfer, candidate] : m_transfers) {
            if (candidate == usb) {
                return transfer;
            }
        }
        return nullptr;
    }

    ftdi_context* m_ftdi;
    InCompletion m_completion;
    // Guards the map: submissions and cancels come from the caller's threads, completions
    // from the event thread.
    std::mutex m_mutex;
    std::map<InTransfer*, libusb_transfer*> m_transfers;
};

class LibftdiBus final : public UsbBus {
  public:
    LibftdiBus() : m_listContext(ftdi_new()) {}

    ~LibftdiBus() override {
        release();
        if (m_listContext != nullptr) {
            ftdi_free(m_listContext);
        }
    }

    int listDevices(std::vector<UsbDeviceEntry>& devices) override {
        devices.clear();
        if (m_listContext == nullptr) {
            return kUsbErrorNoMem;
        }
        release();
        ftdi_device_list* list = nullptr;
        const int found = ftdi_usb_find_all(m_listContext, &list, kFtdiVendorId, kFt2232hProductId);
        if (found < 0) {
            return kUsbErrorOther;
        }
        for (ftdi_device_list* entry = list; entry != nullptr; entry = entry->next) {
            char product[128] = {};
            char serial[64] = {};
            int stringsError = kUsbOk;
            // A device held by another program may not give its strings: list it without them.
            // One this user may not open gives none either: keep libusb's reason.
            if (ftdi_usb_get_strings(m_listContext, entry->dev, nullptr, 0, product, sizeof product,
                                     serial, sizeof serial) < 0) {
                stringsError = tryOpen(entry->dev);
            }
            libusb_ref_device(entry->dev);
            m_devices.push_back(entry->dev);
            const std::uint8_t bus = libusb_get_bus_number(entry->dev);
            const std::uint8_t address = libusb_get_device_address(entry->dev);
            const std::uint32_t locId = (static_cast<std::uint32_t>(bus) << 8) | address;
            devices.push_back({serial, product, locId, bus, address, stringsError});
        }
        ftdi_list_free(&list);
        return kUsbOk;
    }

    std::unique_ptr<UsbTransport> open(std::size_t device, UsbInterface which,
                                       int& error) override {
        if (device >= m_devices.size()) {
            error = kUsbErrorNotFound;
            return nullptr;
        }
        ftdi_context* ftdi = ftdi_new();
        if (ftdi == nullptr) {
            error = kUsbErrorNoMem;
            return nullptr;
        }
        if (ftdi_set_interface(ftdi, which == UsbInterface::A ? INTERFACE_A : INTERFACE_B) < 0) {
            ftdi_free(ftdi);
            error = kUsbErrorInvalidParam;
            return nullptr;
        }
        // The device is opened in the channel's own context, found there again by where it
        // sits on the bus: libusb runs a handle's transfers only on the context that listed its
        // device, and channel B's thread handles the events of this context alone.
        libusb_device* listed = m_devices[device];
        libusb_device* usb = findInContext(ftdi->usb_ctx, libusb_get_bus_number(listed),
                                           libusb_get_device_address(listed));
        if (usb == nullptr) {
            ftdi_free(ftdi);
            error = kUsbErrorNoDevice;
            return nullptr;
        }
        const int opened = ftdi_usb_open_dev(ftdi, usb);
        libusb_unref_device(usb);
        if (opened < 0) {
            ftdi_free(ftdi);
            error = libusbErrorOfFtdiOpen(opened, [listed] { return tryOpen(listed); });
            return nullptr;
        }
        error = kUsbOk;
        return std::make_unique<LibftdiTransport>(ftdi);
    }

  private:
    // The device at that bus address as the given context lists it, with a reference of the
    // caller's, or null when it is not there (any more).
    static libusb_device* findInContext(libusb_context* context, std::uint8_t bus,
                                        std::uint8_t address) {
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context, &list);
        libusb_device* found = nullptr;
        for (ssize_t i = 0; i < count && found == nullptr; ++i) {
            if (libusb_get_bus_number(list[i]) == bus &&
                libusb_get_device_address(list[i]) == address) {
                found = libusb_ref_device(list[i]);
            }
        }
        if (count >= 0) {
            libusb_free_device_list(list, 1);
        }
        return found;
    }

    void release() {
        for (libusb_device* device : m_devices) {
            libusb_unref_device(device);
        }
        m_devices.clear();
    }

    ftdi_context* m_listContext;
    std::vector<libusb_device*> m_devices;
};

}  // namespace

std::unique_ptr<UsbBus> createLibftdiBus() {
    return std::make_unique<LibftdiBus>();
}

int libusbErrorOfFtdiOpen(int ftdiResult, const std::function<int()>& reopen) {
    switch (ftdiResult) {
        case -8:
            // "inappropriate permissions on device!": the kernel's serial driver could not be
            // detached from the channel.
            return kUsbErrorAccess;
        case -5:
            // The channel is claimed by another program or driver.
            return kUsbErrorBusy;
        case -4: {
            // libusb_open() failed; libftdi1 keeps no reason.
            const int reason = reopen();
            return reason < 0 ? reason : kUsbErrorOther;
        }
        default:
            return ftdiResult < 0 ? kUsbErrorOther : kUsbOk;
    }
}

}  // namespace d2xx
