#pragma once
// The USB calls the libftdi1 backend makes, behind an interface of our own so that tests can
// put a model of the chip where the bus would be. Error codes keep libusb's values and meaning.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace d2xx {

// libusb's error codes (LIBUSB_ERROR_*), so the real transport passes them through unchanged.
enum UsbError : int {
    kUsbOk = 0,
    kUsbErrorIo = -1,
    kUsbErrorInvalidParam = -2,
    kUsbErrorAccess = -3,
    kUsbErrorNoDevice = -4,
    kUsbErrorNotFound = -5,
    kUsbErrorBusy = -6,
    kUsbErrorTimeout = -7,
    kUsbErrorOverflow = -8,
    kUsbErrorPipe = -9,
    kUsbErrorInterrupted = -10,
    kUsbErrorNoMem = -11,
    kUsbErrorNotSupported = -12,
    kUsbErrorOther = -99,
};

// How an asynchronous transfer ended (libusb_transfer_status).
enum class TransferStatus { Completed, Error, TimedOut, Cancelled, Stall, NoDevice, Overflow };

// One bulk IN transfer: the buffer's size is the length asked for; the transport sets what came
// back. The owner tags it with a slot number of its own.
struct InTransfer {
    std::vector<std::uint8_t> buffer;
    std::size_t actualLength = 0;
    TransferStatus status = TransferStatus::Completed;
    std::size_t slot = 0;
};

enum class UsbInterface { A, B };

// One opened channel (interface) of an FT2232H.
class UsbTransport {
  public:
    using InCompletion = std::function<void(InTransfer&)>;

    virtual ~UsbTransport() = default;

    virtual int setLatencyTimer(std::uint8_t ms) = 0;
    virtual int setBitMode(std::uint8_t mask, std::uint8_t mode) = 0;
    virtual int setChunkSizes(std::uint32_t inBytes, std::uint32_t outBytes) = 0;
    virtual void setWriteTimeout(std::uint32_t ms) = 0;
    virtual int purgeRx() = 0;
    virtual int purgeTx() = 0;
    virtual int reset() = 0;
    // Synchronous transfers: bytes moved (the chip's status bytes already taken out) or an error.
    virtual int readSync(std::uint8_t* buffer, int size) = 0;
    virtual int write(const std::uint8_t* buffer, int size) = 0;
    // The raw EEPROM; empty when it holds nothing decodable.
    virtual int readEeprom(std::vector<std::uint8_t>& bytes) = 0;

    // Every max-packet of an IN transfer starts with the chip's two modem-status bytes.
    virtual std::size_t maxPacketSize() const = 0;
    // Completions run on the thread that calls handleEvents, never inside submit or cancel.
    virtual void setInCompletion(InCompletion completion) = 0;
    virtual int submitIn(InTransfer& transfer) = 0;
    virtual int cancelIn(InTransfer& transfer) = 0;
    // Runs the completions that are due, waiting at most maxWait for one.
    virtual int handleEvents(std::chrono::microseconds maxWait) = 0;
    // Makes a handleEvents waiting on another thread return early.
    virtual void interruptEvents() = 0;
};

inline constexpr std::uint16_t kFtdiVendorId = 0x0403;
inline constexpr std::uint16_t kFt2232hProductId = 0x6010;

struct UsbDeviceEntry {
    std::string serial;
    std::string product;
    std::uint32_t locId = 0;
    // Where the device sits on the bus: its node is /dev/bus/usb/BBB/DDD.
    std::uint8_t bus = 0;
    std::uint8_t address = 0;
    // kUsbOk, or why the strings could not be read (the device would not open): a device this
    // user has no permission on gives kUsbErrorAccess.
    int stringsError = kUsbOk;
};

// The FT2232H devices on the bus.
class UsbBus {
  public:
    virtual ~UsbBus() = default;
    virtual int listDevices(std::vector<UsbDeviceEntry>& devices) = 0;
    // Opens one interface of the device listed at that index; on failure sets error to why it
    // did not open (kUsbErrorAccess, kUsbErrorBusy, kUsbErrorNoDevice, ...).
    virtual std::unique_ptr<UsbTransport> open(std::size_t device, UsbInterface which,
                                               int& error) = 0;
};

std::unique_ptr<UsbBus> createLibftdiBus();

// The libusb error behind a failed ftdi_usb_open_dev; `reopen` repeats libusb's own open,
// which alone says why the device would not open.
int libusbErrorOfFtdiOpen(int ftdiResult, const std::function<int()>& reopen);

}  // namespace d2xx
