/*
 * Wraps each d2xx library call the board uses in a UsbDevices method that returns the library's
 * status. Every wrapper passes that status through checked, which hands a non-zero status and a
 * fixed label to ReportFtStatus; the box appears only while ShowFtErrors is set. Results land in
 * public members (device count, device string, info node, queue byte counts, channel buffers),
 * which the caller reads once the call has returned FT_OK. Channels A and B each have their own
 * handle, set by OpenDeviceA or OpenDeviceB and used by every later call on that channel.
 */
#include "boardlink/usb_devices.h"

#include <cstring>

namespace boardlink {

using namespace d2xx;

// kTexts[status - 1] maps statuses 1 to 17 to the text shown after an operation's label, so status
// 2 gives " - Device not found...".
QString ftStatusText(FT_STATUS status) {
    static const char* const kTexts[] = {
        " - Invalid handle...",
        " - Device not found...",
        " - Device not opened...",
        " - General IO error...",
        " - Insufficient resources...",
        " - Invalid parameter...",
        " - Invalid baud rate...",
        " Device not opened for erase...",
        " Device not opened for write...",
        " - Failed to write...",
        " - EEPROM read failed...",
        " - EEPROM write failed...",
        " - EEPROM erase failed...",
        " - EEPROM not present...",
        " - EEPROM not programmed...",
        " - Invalid arguments...",
        " - Other error ...",
    };
    // The 17 entries must stay in status order; adding a status means adding an entry here and
    // raising this bound.
    if (status < 1 || status > 17) {
        return QString();
    }
    return QString::fromLatin1(kTexts[status - 1]);
}

// Vendor and product print as four hex digits padded with zeros, so a product id of 0x1a shows as
// "001a"; %4 appears twice and both places get the rule path.
QString accessDeniedText(const d2xx::AccessDenied& device) {
    const QString rule = QString::fromLatin1(kUdevRuleFile);
    return QStringLiteral(
               "The receiver board at %1 (USB %2:%3) cannot be opened: this user has no "
               "permission on it.\n\n"
               "Install the udev rule %4, which gives the logged-in user access to the board. "
               "From the program's source folder:\n\n"
               "sudo install -m 644 %4 /etc/udev/rules.d/\n"
               "sudo udevadm control --reload-rules && sudo udevadm trigger\n\n"
               "Then start the program again (unplug the board and plug it in again if it is "
               "still refused).")
        .arg(QString::fromStdString(device.path))
        .arg(device.vendor, 4, 16, QLatin1Char('0'))
        .arg(device.product, 4, 16, QLatin1Char('0'))
        .arg(rule);
}

// Called from checked for every failing wrapper, and public so callers can report a status from
// elsewhere under their own label.
void UsbDevices::ReportFtStatus(const QString& label, FT_STATUS status) {
    if (!ShowFtErrors.load() || status == FT_OK) {
        return;
    }
    m_boxes.show(platform::BoxKind::Error, label + ftStatusText(status));
}

// Returns the status unchanged so each wrapper can report and return in one expression; FT_OK
// never reaches ReportFtStatus.
FT_STATUS UsbDevices::checked(const char* label, FT_STATUS status) {
    if (status != FT_OK) {
        ReportFtStatus(QString::fromLatin1(label), status);
    }
    return status;
}

FT_STATUS UsbDevices::GetFTDeviceCount() {
    return checked("GetFTDeviceCount", m_library.ListDevicesCount(FtDeviceCount));
}

FT_STATUS UsbDevices::readString(std::uint32_t index, std::uint32_t flag, std::size_t size,
                                 const char* label) {
    // One byte larger than kDescriptionSize and zero-filled; strnlen below stops at the first zero
    // or after size bytes, so the copied string stays bounded even when the library fills all size
    // bytes.
    char area[kDescriptionSize + 1] = {};
    const FT_STATUS status =
        m_library.ListDeviceByIndex(index, area, size, FT_LIST_BY_INDEX | flag);
    // On failure FtDeviceString keeps the text from the last successful call.
    if (status == FT_OK) {
        FtDeviceString.assign(area, strnlen(area, size));
    }
    return checked(label, status);
}

FT_STATUS UsbDevices::GetFTDeviceSerialNo(std::uint32_t index) {
    // FT_LIST_BY_INDEX is added in readString; this flag only chooses which string is listed for
    // the index.
    return readString(index, FT_OPEN_BY_SERIAL_NUMBER, kSerialNumberSize, "GetFTDeviceSerialNo");
}

FT_STATUS UsbDevices::GetFTDeviceDescription(std::uint32_t index) {
    return readString(index, FT_OPEN_BY_DESCRIPTION, kDescriptionSize, "GetFTDeviceDescription");
}

FT_STATUS UsbDevices::OpenDeviceA(int index) {
    return checked("FT_OpenA", m_library.Open(index, FtHandleA));
}

FT_STATUS UsbDevices::OpenDeviceB(int index) {
    return checked("FT_OpenB", m_library.Open(index, FtHandleB));
}

FT_STATUS UsbDevices::CloseDeviceA() {
    return checked("FT_CloseA", m_library.Close(FtHandleA));
}

FT_STATUS UsbDevices::CloseDeviceB() {
    return checked("FT_CloseB", m_library.Close(FtHandleB));
}

// count is cut to the 1024-byte RxBufferA, so asking for 2000 reads at most 1024; a failed status
// returns 0 even if the library reported bytes read.
std::uint32_t UsbDevices::ReadDeviceA(std::uint32_t count) {
    std::uint32_t read = 0;
    const FT_STATUS status = m_library.Read(FtHandleA, RxBufferA.data(),
                                            std::min<std::uint32_t>(count, RxBufferA.size()), read);
    if (checked("FT_Read A", status) != FT_OK) {
        return 0;
    }
    return read;
}

// Same as ReadDeviceA but into the TsChunkSize (1316-byte) RxBufferB.
std::uint32_t UsbDevices::ReadDeviceB(std::uint32_t count) {
    std::uint32_t read = 0;
    const FT_STATUS status = m_library.Read(FtHandleB, RxBufferB.data(),
                                            std::min<std::uint32_t>(count, RxBufferB.size()), read);
    if (checked("FT_Read B", status) != FT_OK) {
        return 0;
    }
    return read;
}

// Unlike the reads, the status is kept in FtStatus for the caller and the byte count is returned
// whatever the status; count is cut to the 4096-byte TxBufferA.
std::uint32_t UsbDevices::WriteDeviceA(std::uint32_t count) {
    std::uint32_t written = 0;
    FtStatus = m_library.Write(FtHandleA, TxBufferA.data(),
                               std::min<std::uint32_t>(count, TxBufferA.size()), written);
    checked("FT_Write A", FtStatus);
    return written;
}

FT_STATUS UsbDevices::ResetDeviceA() {
    return checked("FT_ResetDeviceA", m_library.ResetDevice(FtHandleA));
}

FT_STATUS UsbDevices::PurgeRxA() {
    return checked("FT_Purge RX A", m_library.Purge(FtHandleA, FT_PURGE_RX));
}

FT_STATUS UsbDevices::PurgeRxB() {
    return checked("FT_Purge RX B", m_library.Purge(FtHandleB, FT_PURGE_RX));
}

FT_STATUS UsbDevices::PurgeTxA() {
    return checked("FT_Purge TX A", m_library.Purge(FtHandleA, FT_PURGE_TX));
}

FT_STATUS UsbDevices::PurgeTxB() {
    return checked("FT_Purge TX B", m_library.Purge(FtHandleB, FT_PURGE_TX));
}

FT_STATUS UsbDevices::SetTimeoutsA(std::uint32_t readMs, std::uint32_t writeMs) {
    return checked("FT_SetTimeouts A", m_library.SetTimeouts(FtHandleA, readMs, writeMs));
}

FT_STATUS UsbDevices::SetTimeoutsB(std::uint32_t readMs, std::uint32_t writeMs) {
    return checked("FT_SetTimeouts B", m_library.SetTimeouts(FtHandleB, readMs, writeMs));
}

FT_STATUS UsbDevices::GetQueueStatusA() {
    // The number of bytes waiting on channel A is stored in QueueBytesA.
    return checked("FT_GetQueueStatus A", m_library.GetQueueStatus(FtHandleA, QueueBytesA));
}

// Reports under the same label as GetQueueStatusA, so an error box does not tell the two apart.
FT_STATUS UsbDevices::WaitQueueStatusA(std::uint32_t timeoutUs) {
    return checked("FT_GetQueueStatus A",
                   m_library.WaitQueueStatus(FtHandleA, timeoutUs, QueueBytesA));
}

FT_STATUS UsbDevices::GetQueueStatusB() {
    return checked("FT_GetQueueStatus B", m_library.GetQueueStatus(FtHandleB, QueueBytesB));
}

FT_STATUS UsbDevices::StopInTaskB() {
    return checked("FT_StopInTask B", m_library.StopInTask(FtHandleB));
}

FT_STATUS UsbDevices::RestartInTaskB() {
    return checked("FT_RestartInTask B", m_library.RestartInTask(FtHandleB));
}

// Writes the count into FtDeviceCount, the same member GetFTDeviceCount fills.
FT_STATUS UsbDevices::CreateDeviceInfoList() {
    return checked("FT_CreateDeviceInfoList", m_library.CreateDeviceInfoList(FtDeviceCount));
}

FT_STATUS UsbDevices::GetDeviceInfoDetail(std::uint32_t index) {
    // Cleared first, so a failed call leaves an all-zero node rather than the previous device's
    // data.
    FtDeviceInfo = FT_Device_Info_Node{};
    DeviceInfo info;
    const FT_STATUS status = m_library.GetDeviceInfoDetail(index, info);
    if (status == FT_OK) {
        FtDeviceInfo.Flags = info.flags;
        FtDeviceInfo.DeviceType = info.type;
        FtDeviceInfo.ID = info.id;
        FtDeviceInfo.LocID = info.locId;
        // Serial number and description are copied as raw byte arrays, zero padding included, with
        // the sizes of the library's DeviceInfo fields.
        std::memcpy(FtDeviceInfo.SerialNumber, info.serialNumber, sizeof info.serialNumber);
        std::memcpy(FtDeviceInfo.Description, info.description, sizeof info.description);
        FtDeviceInfo.DeviceHandle = info.handle;
    }
    return checked("FT_GetDeviceInfoListDetail", status);
}

FT_STATUS UsbDevices::GetDriverVersionA(std::uint32_t& version) {
    return checked("FT_GetDriverVersion", m_library.GetDriverVersion(FtHandleA, version));
}

FT_STATUS UsbDevices::GetLibraryVersion(std::uint32_t& version) {
    return checked("FT_GetLibraryVersion", m_library.GetLibraryVersion(version));
}

// Reads into the 150-byte EepromUserArea, asking for the whole array; the library's byte count
// goes to EepromUserAreaBytes.
FT_STATUS UsbDevices::ReadEepromUserArea() {
    return checked("FT_EE_UARead ",
                   m_library.EE_UARead(FtHandleA, EepromUserArea.data(),
                                       static_cast<std::uint32_t>(EepromUserArea.size()),
                                       EepromUserAreaBytes));
}

// Fills EepromUserAreaBytes with the user area size, the same member ReadEepromUserArea sets to
// its read count.
FT_STATUS UsbDevices::GetEepromUserAreaSize() {
    return checked("FT_EE_UASize ", m_library.EE_UASize(FtHandleA, EepromUserAreaBytes));
}

// Latency, bit mode, USB parameters, reset and the EEPROM calls exist only for channel A; channel
// B's calls are open, close, read, purge, timeouts, queue status and the in-task stop and restart.
FT_STATUS UsbDevices::SetLatencyTimerA(std::uint8_t ms) {
    return checked("FT_SetLatencyTimer A", m_library.SetLatencyTimer(FtHandleA, ms));
}

FT_STATUS UsbDevices::SetBitModeA(std::uint8_t mask, std::uint8_t mode) {
    return checked("FT_SetBitMode A", m_library.SetBitMode(FtHandleA, mask, mode));
}

FT_STATUS UsbDevices::SetUsbParametersA(std::uint32_t inSize, std::uint32_t outSize) {
    return checked("FT_SetUSBParameters A", m_library.SetUSBParameters(FtHandleA, inSize, outSize));
}

}  // namespace boardlink
