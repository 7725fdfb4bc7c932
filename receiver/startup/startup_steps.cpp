/*
 * Runs the board's start-up against the USB device list and the I2C master: it finds and opens the
 * two devices that are channel A (I2C) and channel B (TS) of one board, reads the ppm calibration,
 * starts the master and decides the board model from its GPIO bytes. Each step calls a query on
 * UsbDevices or MpsseI2c and then reads the field that call fills, so the query must come first.
 * Results return in fresh structs with their log lines in order, while decoding and model rules
 * live in startup_logic.
 */
#include "receiver/startup/startup_steps.h"

#include <QStringList>

#include "platform/delphi_format.h"
#include "receiver/startup/startup_logic.h"

namespace receiver {
namespace {

constexpr std::uint32_t kI2cClockDivisor = 149;
// Paused before each of the two start tries, so a failing start waits 400 ms in all.
constexpr std::uint32_t kBeforeI2cStartMs = 200;

// Matched exactly; the G board's descriptions are tested separately in scanDevices, only while
// that channel is still closed.
const QStringList kChannelADescriptions = {
    QStringLiteral("USB <-> NIM board A"), QStringLiteral("Kelvarioner_Nox_TS2 A"),
    QStringLiteral("Kelvarioner A"), QStringLiteral("Kelvarioner-Tavorin A")};
const QStringList kChannelBDescriptions = {
    QStringLiteral("USB <-> NIM board B"), QStringLiteral("Kelvarioner_Nox_TS2 B"),
    QStringLiteral("Kelvarioner B"), QStringLiteral("Kelvarioner-Tavorin B")};

// Two channels of one board carry serials that differ in their last character only.
bool sameBoard(const QString& serial, const QString& otherChannelSerial) {
    // An unknown other serial accepts any device; otherwise the last character is dropped from
    // both, so "XY12A" and "XY12B" both give "XY12". The isEmpty guard keeps chopped within an
    // empty serial's length.
    return otherChannelSerial.isEmpty() ||
           serial.chopped(serial.isEmpty() ? 0 : 1) == otherChannelSerial.chopped(1);
}

// Takes a device that has a handle for one of the channels.
void takeDeviceIfOurs(boardlink::UsbDevices& usb, DeviceScan& r, std::uint32_t index,
                      const QString& description, const QString& serial, QString& channelSerial,
                      const QString& serialLabel) {
    usb.CreateDeviceInfoList();
    usb.GetDeviceInfoDetail(index);
    if (usb.FtDeviceInfo.DeviceHandle == 0) {
        r.log.push_back(QStringLiteral("we will not use it"));
        return;
    }
    r.log.push_back(QStringLiteral("OK, we will use it with Handle: ") +
                    QString::number(usb.FtDeviceInfo.DeviceHandle));
    // The first device taken names the board; later ones leave the description.
    if (r.startup.BoardDescription.isEmpty()) {
        r.startup.BoardDescription = description;
    }
    channelSerial = serial;
    r.log.push_back(serialLabel + serial);
}

}  // namespace

std::optional<std::uint32_t> usbLibraryVersion(boardlink::UsbDevices& usb) {
    std::uint32_t version = 0;
    if (usb.GetLibraryVersion(version) != d2xx::FT_OK) {
        return std::nullopt;
    }
    return version;
}

std::uint32_t countUsbDevices(boardlink::UsbDevices& usb) {
    usb.GetFTDeviceCount();
    return usb.FtDeviceCount;
}

std::uint32_t channelADriverVersion(boardlink::UsbDevices& usb) {
    std::uint32_t version = 0;
    usb.GetDriverVersionA(version);
    return version;
}

bool usbDriverTooOld(std::uint32_t version) {
    // Both bytes must be low: 0x00010B00 (major 1, minor 11) is too old, while 0x00010C00 or
    // 0x00020000 is not.
    return ((version >> 16) & 0xFF) < 2 && ((version >> 8) & 0xFF) < 12;
}

bool channelAQueueEmpty(boardlink::UsbDevices& usb) {
    usb.GetQueueStatusA();
    return usb.QueueBytesA == 0;
}

void clearChannelB(boardlink::UsbDevices& usb) {
    usb.StopInTaskB();
    usb.PurgeTxB();
    usb.PurgeRxB();
}

// True also when the channel was open before and this open fails, since the flag is only raised.
bool OpenA(boardlink::UsbDevices& usb, boardlink::MpsseI2c& i2c, int index) {
    if (usb.OpenDeviceA(index) == d2xx::FT_OK) {
        i2c.ChannelAOpen = true;
    }
    return i2c.ChannelAOpen;
}

bool OpenB(boardlink::UsbDevices& usb, boardlink::MpsseI2c& i2c, int index) {
    if (usb.OpenDeviceB(index) == d2xx::FT_OK) {
        i2c.ChannelBOpen = true;
    }
    return i2c.ChannelBOpen;
}

DeviceScan scanDevices(boardlink::UsbDevices& usb, boardlink::MpsseI2c& i2c,
                       const DeviceScanParams& p) {
    DeviceScan r{p.startup, p.serialA, p.serialB, {}};
    const auto dots = QString(44, QLatin1Char('.'));
    // Kept across devices, so a serial that cannot be read leaves the previous device's serial in
    // use.
    QString serial;
    for (std::uint32_t i = 0; i < usb.FtDeviceCount; ++i) {
        r.log.push_back(dots);
        r.log.push_back(QStringLiteral("device ") + QString::number(i) + QStringLiteral(":"));
        if (usb.GetFTDeviceSerialNo(i) == d2xx::FT_OK) {
            serial = QString::fromStdString(usb.FtDeviceString);
        }
        if (usb.GetFTDeviceDescription(i) != d2xx::FT_OK) {
            r.log.push_back(
                platform::delphiFormat(QStringLiteral("Device N° %d is not available"), {i + 1}));
            continue;
        }
        const QString description = QString::fromStdString(usb.FtDeviceString);
        r.log.push_back(QStringLiteral("device named: ") + description);

        const bool channelACandidate =
            kChannelADescriptions.contains(description) ||
            (description == QStringLiteral("Kelvarioner-G A") && !i2c.ChannelAOpen);
        // Once channel B has a serial, a channel-A device must share its board serial, so both
        // channels come from one board.
        if (channelACandidate && sameBoard(serial, r.serialB)) {
            r.log.push_back(QStringLiteral("For I2C, we can use this device"));
            r.startup.ChannelAIndex = static_cast<int>(i);
            if (!r.startup.ChannelAAccepted) {
                OpenA(usb, i2c, static_cast<int>(i));
            }
        }
        if (i2c.ChannelAOpen) {
            takeDeviceIfOurs(usb, r, i, description, serial, r.serialA,
                             QStringLiteral("Serial number for A: "));
            // Marked accepted whenever A is open, so later passes and scans do not open it again.
            r.startup.ChannelAAccepted = true;
        }

        const bool channelBCandidate =
            kChannelBDescriptions.contains(description) ||
            (description == QStringLiteral("Kelvarioner-G B") && !i2c.ChannelBOpen);
        if (channelBCandidate && sameBoard(serial, r.serialA)) {
            r.log.push_back(QStringLiteral("For TS, we can use this device"));
            r.startup.ChannelBIndex = static_cast<int>(i);
            // B is opened only once, but a later matching device still goes through
            // takeDeviceIfOurs.
            if (!i2c.ChannelBOpen) {
                OpenB(usb, i2c, static_cast<int>(i));
            }
            takeDeviceIfOurs(usb, r, i, description, serial, r.serialB,
                             QStringLiteral("Serial number for  B: "));
        }
        // Cleared only inside the loop, so an empty device list leaves UsbClosed as it came in.
        r.startup.UsbClosed = false;
    }
    return r;
}

PpmCalibration readPpmCalibration(boardlink::UsbDevices& usb, bool debugVisible) {
    PpmCalibration r;
    std::uint32_t size = 0;
    if (usb.GetEepromUserAreaSize() == d2xx::FT_OK) {
        size = usb.EepromUserAreaBytes;
    }
    // Logs 0 when the size query fails; the decoder below takes the byte count straight from the
    // device object.
    if (debugVisible) {
        r.log.push_back(QStringLiteral("Eeprom user Size: ") + QString::number(size));
        r.log.push_back(QString(46, QLatin1Char('*')));
    }
    const bool readOk = usb.ReadEepromUserArea() == d2xx::FT_OK;
    r.ppm =
        decodePpmCalibration(usb.EepromUserArea.data(), usb.EepromUserAreaBytes, readOk,
                             debugVisible, [&r](const QString& line) { r.log.push_back(line); });
    return r;
}

bool startI2cMaster(boardlink::MpsseI2c& i2c, platform::DelayClock& clock) {
    i2c.MpsseClockDivisor = kI2cClockDivisor;
    clock.sleepMs(kBeforeI2cStartMs);
    if (i2c.InitMpsseI2c()) {
        return true;
    }
    clock.sleepMs(kBeforeI2cStartMs);
    return i2c.InitMpsseI2c();
}

BoardModel decideBoard(boardlink::UsbDevices& usb, boardlink::MpsseI2c& i2c,
                       const BoardModelParams& p) {
    BoardModel r;
    r.state = p.state;
    r.userAreaSize = p.userAreaSize;
    // Falls back to the size passed in when the query fails.
    if (usb.GetEepromUserAreaSize() == d2xx::FT_OK) {
        r.userAreaSize = static_cast<int>(usb.EepromUserAreaBytes);
    }
    // The high byte is read up front; the low byte only if decideBoardModel calls the lambda.
    r.gpioHigh = i2c.ReadGpioHigh();
    decideBoardModel(
        r.state, p.description, r.userAreaSize, r.gpioHigh, [&i2c] { return i2c.ReadGpioLow(); },
        [&r](const QString& line) { r.log.push_back(line); });
    return r;
}

BoardLinkStatus boardLinkStatus(boardlink::MpsseI2c& i2c) {
    BoardLinkStatus r;
    for (const QString& line : i2c.takeNotices()) {
        r.notices.push_back(line);
    }
    r.lost = i2c.channelALost();
    // Only a lost channel whose last status is an I/O error counts as unplugged.
    r.unplugged = r.lost && i2c.lostStatus() == d2xx::FT_IO_ERROR;
    return r;
}

TickRequest pathOf(const boardlink::Stv09xxDriver& d, std::uint8_t nimType) {
    TickRequest path;
    path.nimType = nimType;
    path.demodAddress = d.DemodAddress;
    path.pathOffset = d.DemodPathOffset;
    path.masterClock = d.MasterClock;
    path.masterClockStv0910 = d.MasterClockStv0910;
    return path;
}

}  // namespace receiver
