#pragma once
// The thin layer over the FTDI driver: the two channel handles of the board (A: I2C master
// and GPIO, B: transport stream), their fixed buffers, and one operation per driver call.
// Every failure is passed on to the caller and, while error display is on, shown in a box.

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/d2xx/d2xx.h"
#include "platform/message_boxes.h"

namespace boardlink {

using d2xx::FT_HANDLE;
using d2xx::FT_STATUS;

inline constexpr int TsChunkSize = 1316;

struct FT_Device_Info_Node {
    std::uint32_t Flags = 0;
    std::uint32_t DeviceType = 0;
    std::uint32_t ID = 0;
    std::uint32_t LocID = 0;
    char SerialNumber[16] = {};
    char Description[64] = {};
    FT_HANDLE DeviceHandle = 0;
};

// The text shown after an operation's label for a driver status; empty for 0 and for
// values outside 1..17.
QString ftStatusText(FT_STATUS status);

// The udev rule that gives the logged-in user access to the board, as kept in the sources.
inline constexpr const char* kUdevRuleFile = "scripts/udev/60-kelvarione.rules";

// Why a board found on the bus cannot be used, and how to install the rule that fixes it.
QString accessDeniedText(const d2xx::AccessDenied& device);

class UsbDevices {
  public:
    UsbDevices(d2xx::Library& library, platform::MessageBoxes& boxes)
        : m_library(library), m_boxes(boxes) {}

    FT_STATUS GetFTDeviceCount();
    FT_STATUS GetFTDeviceSerialNo(std::uint32_t index);
    FT_STATUS GetFTDeviceDescription(std::uint32_t index);
    FT_STATUS OpenDeviceA(int index);
    FT_STATUS OpenDeviceB(int index);
    FT_STATUS CloseDeviceA();
    FT_STATUS CloseDeviceB();
    // Return the number of bytes read or written.
    std::uint32_t ReadDeviceA(std::uint32_t count);
    std::uint32_t ReadDeviceB(std::uint32_t count);
    std::uint32_t WriteDeviceA(std::uint32_t count);
    FT_STATUS ResetDeviceA();
    FT_STATUS PurgeRxA();
    FT_STATUS PurgeRxB();
    FT_STATUS PurgeTxA();
    FT_STATUS PurgeTxB();
    FT_STATUS SetTimeoutsA(std::uint32_t readMs, std::uint32_t writeMs);
    FT_STATUS SetTimeoutsB(std::uint32_t readMs, std::uint32_t writeMs);
    FT_STATUS GetQueueStatusA();
    // GetQueueStatusA once a reply byte is in or `timeoutUs` has passed (sooner when the
    // driver knows that nothing can come).
    FT_STATUS WaitQueueStatusA(std::uint32_t timeoutUs);
    FT_STATUS GetQueueStatusB();
    FT_STATUS StopInTaskB();
    FT_STATUS RestartInTaskB();
    FT_STATUS CreateDeviceInfoList();
    FT_STATUS GetDeviceInfoDetail(std::uint32_t index);
    FT_STATUS GetDriverVersionA(std::uint32_t& version);
    FT_STATUS GetLibraryVersion(std::uint32_t& version);
    FT_STATUS ReadEepromUserArea();
    FT_STATUS GetEepromUserAreaSize();
    FT_STATUS SetLatencyTimerA(std::uint8_t ms);
    FT_STATUS SetBitModeA(std::uint8_t mask, std::uint8_t mode);
    FT_STATUS SetUsbParametersA(std::uint32_t inSize, std::uint32_t outSize);

    // Shows label + status text in an error box, unless error display is off or status is 0.
    void ReportFtStatus(const QString& label, FT_STATUS status);

    // A board the driver found but was refused access to, if any.
    std::optional<d2xx::AccessDenied> accessDenied() const { return m_library.accessDenied(); }

    FT_HANDLE FtHandleA = 0;
    FT_HANDLE FtHandleB = 0;
    // Cleared by the start-up and by the TS reader's thread, read by every operation.
    std::atomic<bool> ShowFtErrors{true};
    FT_STATUS FtStatus = 0;
    std::uint32_t FtDeviceCount = 0;
    std::string FtDeviceString;
    FT_Device_Info_Node FtDeviceInfo;
    std::array<std::uint8_t, 1024> RxBufferA{};
    // Room for the constellation's sixteen reads queued as one write.
    std::array<std::uint8_t, 4096> TxBufferA{};
    std::array<std::uint8_t, TsChunkSize> RxBufferB{};
    std::array<std::uint8_t, 150> EepromUserArea{};
    std::uint32_t EepromUserAreaBytes = 0;
    std::uint32_t QueueBytesA = 0;
    std::uint32_t QueueBytesB = 0;

  private:
    FT_STATUS checked(const char* label, FT_STATUS status);
    FT_STATUS readString(std::uint32_t index, std::uint32_t flag, std::size_t size,
                         const char* label);

    d2xx::Library& m_library;
    platform::MessageBoxes& m_boxes;
};

}  // namespace boardlink
