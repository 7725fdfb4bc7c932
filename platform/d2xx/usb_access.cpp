#include "platform/d2xx/usb_access.h"

#include <libftdi1/ftdi.h>
#include <libusb-1.0/libusb.h>

#include <cstdio>

namespace d2xx {
namespace {

// Opens and closes the device at once, for libusb's reason when it will not open.
int tryOpen(libusb_device* device) {
    libusb_device_handle* handle = nullptr;
    const int result = libusb_open(device, &handle);
    if (result == 0) {
        libusb_close(handle);
    }
    return result;
}

class LibusbAccess final : public UsbAccess {
  public:
    LibusbAccess() : m_listContext(ftdi_new()) {}
    ~LibusbAccess() override {
        if (m_listContext != nullptr) {
            ftdi_free(m_listContext);
        }
    }
    LibusbAccess(const LibusbAccess&) = delete;
    LibusbAccess& operator=(const LibusbAccess&) = delete;

    int listDevices(std::vector<UsbListing>& found) override {
        found.clear();
        if (m_listContext == nullptr) {
            return LIBUSB_ERROR_NO_MEM;
        }
        ftdi_device_list* list = nullptr;
        if (ftdi_usb_find_all(m_listContext, &list, kFtdiVendorId, kFt2232hProductId) < 0) {
            return LIBUSB_ERROR_OTHER;
        }
        for (ftdi_device_list* entry = list; entry != nullptr; entry = entry->next) {
            UsbListing listing;
            char product[128] = {};
            char serial[64] = {};
            // A device held by another program may not give its strings: list it without them.
            // One this user may not open gives none either: keep libusb's reason.
            if (ftdi_usb_get_strings(m_listContext, entry->dev, nullptr, 0, product, sizeof product,
                                     serial, sizeof serial) < 0) {
                listing.openError = tryOpen(entry->dev);
            }
            libusb_ref_device(entry->dev);
            listing.device = entry->dev;
            listing.bus = libusb_get_bus_number(entry->dev);
            listing.address = libusb_get_device_address(entry->dev);
            listing.product = product;
            listing.serial = serial;
            found.push_back(std::move(listing));
        }
        ftdi_list_free(&list);
        return 0;
    }

    int openChannel(const UsbListing& device, UsbChannel channel, ftdi_context*& opened) override {
        opened = nullptr;
        ftdi_context* ftdi = ftdi_new();
        if (ftdi == nullptr) {
            return LIBUSB_ERROR_NO_MEM;
        }
        if (ftdi_set_interface(ftdi, channel == UsbChannel::A ? INTERFACE_A : INTERFACE_B) < 0) {
            ftdi_free(ftdi);
            return LIBUSB_ERROR_OTHER;
        }
        const int result = ftdi_usb_open_dev(ftdi, device.device);
        if (result < 0) {
            ftdi_free(ftdi);
            return libusbErrorOfFtdiOpen(result, [&device] { return tryOpen(device.device); });
        }
        opened = ftdi;
        return 0;
    }

  private:
    ftdi_context* m_listContext;
};

}  // namespace

std::unique_ptr<UsbAccess> createLibusbAccess() {
    return std::make_unique<LibusbAccess>();
}

std::string usbDevicePath(std::uint8_t bus, std::uint8_t address) {
    char path[32];
    std::snprintf(path, sizeof path, "/dev/bus/usb/%03u/%03u", static_cast<unsigned>(bus),
                  static_cast<unsigned>(address));
    return path;
}

FT_STATUS openFailureStatus(int libusbError) {
    switch (libusbError) {
        case LIBUSB_SUCCESS:
            return FT_OK;
        case LIBUSB_ERROR_NO_DEVICE:
        case LIBUSB_ERROR_NOT_FOUND:
            return FT_DEVICE_NOT_FOUND;
        case LIBUSB_ERROR_NO_MEM:
            return FT_INSUFFICIENT_RESOURCES;
        default:
            // Refused, busy or broken: the device is there but did not open.
            return FT_DEVICE_NOT_OPENED;
    }
}

int libusbErrorOfFtdiOpen(int ftdiResult, const std::function<int()>& reopen) {
    switch (ftdiResult) {
        case -8:
            // "inappropriate permissions on device!": the kernel's serial driver could not be
            // detached from the channel.
            return LIBUSB_ERROR_ACCESS;
        case -5:
            // The channel is claimed by another program or driver.
            return LIBUSB_ERROR_BUSY;
        case -4: {
            // libusb_open() failed; libftdi1 keeps no reason.
            const int reason = reopen();
            return reason < 0 ? reason : LIBUSB_ERROR_OTHER;
        }
        default:
            return ftdiResult < 0 ? LIBUSB_ERROR_OTHER : LIBUSB_SUCCESS;
    }
}

}  // namespace d2xx
