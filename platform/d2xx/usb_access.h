#pragma once
// The two USB calls the libftdi1 backend lists and opens boards with, behind an interface a
// test can replace: the bus listing of the FT2232H devices and the opening of one channel.
// Failures come back as libusb error codes (LIBUSB_ERROR_*), which tell a board this user may
// not open from one that is busy or gone.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/d2xx/d2xx.h"

struct ftdi_context;
struct libusb_device;

namespace d2xx {

inline constexpr std::uint16_t kFtdiVendorId = 0x0403;
inline constexpr std::uint16_t kFt2232hProductId = 0x6010;

// One FT2232H found on the bus.
struct UsbListing {
    // Referenced for the backend, which releases it; null from a fake.
    libusb_device* device = nullptr;
    std::uint8_t bus = 0;
    std::uint8_t address = 0;
    std::string product;
    std::string serial;
    // 0, or the libusb error that kept the strings from being read (the device would not open).
    int openError = 0;
};

enum class UsbChannel { A, B };

class UsbAccess {
  public:
    virtual ~UsbAccess() = default;
    // The FT2232H devices on the bus; 0, or a libusb error when the bus cannot be listed.
    virtual int listDevices(std::vector<UsbListing>& found) = 0;
    // Opens one channel of a listed device in a new libftdi context; 0, or a libusb error
    // (nothing left to free then).
    virtual int openChannel(const UsbListing& device, UsbChannel channel,
                            ftdi_context*& opened) = 0;
};

// The real calls, through libftdi1 and libusb.
std::unique_ptr<UsbAccess> createLibusbAccess();

// The device node whose permissions decide whether the device opens: "/dev/bus/usb/BBB/DDD".
std::string usbDevicePath(std::uint8_t bus, std::uint8_t address);

// The driver status of an open that failed with this libusb error.
FT_STATUS openFailureStatus(int libusbError);

// The libusb error behind a failed ftdi_usb_open_dev; `reopen` repeats libusb's own open,
// which alone says why the device would not open.
int libusbErrorOfFtdiOpen(int ftdiResult, const std::function<int()>& reopen);

}  // namespace d2xx
