#pragma once
// The FTDI driver calls the receiver makes, as one C++ interface with two backends:
// libftdi1 for real boards and the board simulator.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace d2xx {

using FT_STATUS = std::uint32_t;
// Handles are small numbers handed out by the backend; 0 is never a valid handle.
using FT_HANDLE = std::uint32_t;

enum : FT_STATUS {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_DEVICE_NOT_OPENED_FOR_ERASE = 8,
    FT_DEVICE_NOT_OPENED_FOR_WRITE = 9,
    FT_FAILED_TO_WRITE_DEVICE = 10,
    FT_EEPROM_READ_FAILED = 11,
    FT_EEPROM_WRITE_FAILED = 12,
    FT_EEPROM_ERASE_FAILED = 13,
    FT_EEPROM_NOT_PRESENT = 14,
    FT_EEPROM_NOT_PROGRAMMED = 15,
    FT_INVALID_ARGS = 16,
    FT_OTHER_ERROR = 17,
};

inline constexpr std::uint32_t FT_LIST_NUMBER_ONLY = 0x80000000u;
inline constexpr std::uint32_t FT_LIST_BY_INDEX = 0x40000000u;
inline constexpr std::uint32_t FT_OPEN_BY_SERIAL_NUMBER = 1;
inline constexpr std::uint32_t FT_OPEN_BY_DESCRIPTION = 2;

inline constexpr std::uint32_t FT_PURGE_RX = 1;
inline constexpr std::uint32_t FT_PURGE_TX = 2;

inline constexpr std::uint32_t FT_FLAGS_OPENED = 1;
inline constexpr std::uint32_t FT_FLAGS_HISPEED = 2;
inline constexpr std::uint32_t FT_DEVICE_2232H = 6;

inline constexpr std::uint8_t FT_BITMODE_RESET = 0x00;
inline constexpr std::uint8_t FT_BITMODE_MPSSE = 0x02;

inline constexpr std::size_t kSerialNumberSize = 16;
inline constexpr std::size_t kDescriptionSize = 64;

// One entry of the driver's device-information list.
struct DeviceInfo {
    std::uint32_t flags = 0;
    std::uint32_t type = 0;
    std::uint32_t id = 0;
    std::uint32_t locId = 0;
    char serialNumber[kSerialNumberSize] = {};
    char description[kDescriptionSize] = {};
    FT_HANDLE handle = 0;
};

// A board found on the bus that this user may not open: no permission on its device node.
struct AccessDenied {
    std::string path;  // "/dev/bus/usb/BBB/DDD"
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
};

class Library {
  public:
    virtual ~Library() = default;

    // FT_ListDevices with FT_LIST_NUMBER_ONLY.
    virtual FT_STATUS ListDevicesCount(std::uint32_t& count) = 0;
    // FT_ListDevices with FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER or FT_OPEN_BY_DESCRIPTION:
    // writes a zero-terminated string into buffer (16 or 64 bytes).
    virtual FT_STATUS ListDeviceByIndex(std::uint32_t index, char* buffer, std::size_t bufferSize,
                                        std::uint32_t flags) = 0;
    virtual FT_STATUS Open(int index, FT_HANDLE& handle) = 0;
    virtual FT_STATUS Close(FT_HANDLE handle) = 0;
    // Waits up to the read time-out for count bytes; returns what arrived in bytesRead.
    virtual FT_STATUS Read(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t count,
                           std::uint32_t& bytesRead) = 0;
    virtual FT_STATUS Write(FT_HANDLE handle, const std::uint8_t* buffer, std::uint32_t count,
                            std::uint32_t& bytesWritten) = 0;
    virtual FT_STATUS ResetDevice(FT_HANDLE handle) = 0;
    virtual FT_STATUS Purge(FT_HANDLE handle, std::uint32_t mask) = 0;
    virtual FT_STATUS SetTimeouts(FT_HANDLE handle, std::uint32_t readMs,
                                  std::uint32_t writeMs) = 0;
    virtual FT_STATUS GetQueueStatus(FT_HANDLE handle, std::uint32_t& bytesWaiting) = 0;
    // GetQueueStatus once a byte has come in or `timeoutUs` has passed, as a wait on the vendor
    // driver's receive-character event gives it: the caller sleeps instead of polling. It may
    // come back sooner with nothing waiting when nothing can come in meanwhile; this default
    // does not wait at all.
    virtual FT_STATUS WaitQueueStatus(FT_HANDLE handle, std::uint32_t timeoutUs,
                                      std::uint32_t& bytesWaiting) {
        (void)timeoutUs;
        return GetQueueStatus(handle, bytesWaiting);
    }
    virtual FT_STATUS StopInTask(FT_HANDLE handle) = 0;
    virtual FT_STATUS RestartInTask(FT_HANDLE handle) = 0;
    virtual FT_STATUS CreateDeviceInfoList(std::uint32_t& count) = 0;
    virtual FT_STATUS GetDeviceInfoDetail(std::uint32_t index, DeviceInfo& info) = 0;
    virtual FT_STATUS GetDriverVersion(FT_HANDLE handle, std::uint32_t& version) = 0;
    virtual FT_STATUS GetLibraryVersion(std::uint32_t& version) = 0;
    virtual FT_STATUS EE_UARead(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t size,
                                std::uint32_t& bytesRead) = 0;
    virtual FT_STATUS EE_UASize(FT_HANDLE handle, std::uint32_t& size) = 0;
    virtual FT_STATUS SetLatencyTimer(FT_HANDLE handle, std::uint8_t ms) = 0;
    virtual FT_STATUS SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode) = 0;
    virtual FT_STATUS SetUSBParameters(FT_HANDLE handle, std::uint32_t inSize,
                                       std::uint32_t outSize) = 0;

    // The first board a listing or an open was refused access to, kept so that the start-up
    // can say why it found no usable board; none where access is never refused.
    virtual std::optional<AccessDenied> accessDenied() const { return std::nullopt; }
};

}  // namespace d2xx
