#pragma once
// The board's start-up steps on the USB channels and the I2C master: opening channel A and B,
// starting the I2C master, the board model from its GPIO bytes, and the link's state as the
// window shows it. Each returns what it read or decided and its log lines in order.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "boardlink/mpsse_i2c.h"
#include "boardlink/stv09xx_driver.h"
#include "boardlink/usb_devices.h"
#include "platform/delay_clock.h"
#include "receiver/receiver_core.h"
#include "receiver/receiver_state.h"

namespace receiver {

// The USB driver library's version, or nothing when the library cannot be reached.
std::optional<std::uint32_t> usbLibraryVersion(boardlink::UsbDevices& usb);
// The USB devices listed now.
std::uint32_t countUsbDevices(boardlink::UsbDevices& usb);
// The version of the driver channel A runs on.
std::uint32_t channelADriverVersion(boardlink::UsbDevices& usb);
// The driver is too old: its major number below 2 and its minor below 12 (version bytes
// major.minor.build).
bool usbDriverTooOld(std::uint32_t version);
// Nothing waits in channel A's receive queue.
bool channelAQueueEmpty(boardlink::UsbDevices& usb);
// Channel B stopped and emptied both ways, before a new TS reader starts on it.
void clearChannelB(boardlink::UsbDevices& usb);

// Opens a device as channel A or B; true when the channel is open (now or before).
bool OpenA(boardlink::UsbDevices& usb, boardlink::MpsseI2c& i2c, int index);
bool OpenB(boardlink::UsbDevices& usb, boardlink::MpsseI2c& i2c, int index);

struct DeviceScanParams {
    // The start-up's state so far (the device count among it).
    StartupState startup;
    // The serials channel A and B were taken with, empty before.
    QString serialA;
    QString serialB;
};

struct DeviceScan {
    // With the channels found and opened, the board's description and whether any device was
    // listed.
    StartupState startup;
    QString serialA;
    QString serialB;
    std::vector<QString> log;
};

// Looks at each USB device listed and opens those that are channel A and B of one board.
DeviceScan scanDevices(boardlink::UsbDevices& usb, boardlink::MpsseI2c& i2c,
                       const DeviceScanParams& p);

struct PpmCalibration {
    double ppm = 0;
    std::vector<QString> log;
};

// The tuner's ppm correction stored in the EEPROM's user area.
PpmCalibration readPpmCalibration(boardlink::UsbDevices& usb, bool debugVisible);

// Starts the I2C master on channel A, a second time after a pause when the first try fails.
bool startI2cMaster(boardlink::MpsseI2c& i2c, platform::DelayClock& clock);

struct BoardModelParams {
    QString description;
    int userAreaSize = 0;
    // The state the model is decided into (its board-model flags clear).
    ReceiverState state;
};

struct BoardModel {
    ReceiverState state;
    // The EEPROM user area's size as read now (as before when it could not be read).
    int userAreaSize = 0;
    std::uint8_t gpioHigh = 0;
    std::vector<QString> log;
};

// Reads the user area's size and the GPIO bytes the board model is told by, and decides it.
BoardModel decideBoard(boardlink::UsbDevices& usb, boardlink::MpsseI2c& i2c,
                       const BoardModelParams& p);

struct BoardLinkStatus {
    // What the I2C master noticed since the last look, in order.
    std::vector<QString> notices;
    // Channel A stopped answering; unplugged when the device itself went.
    bool lost = false;
    bool unplugged = false;
};

BoardLinkStatus boardLinkStatus(boardlink::MpsseI2c& i2c);

// The demodulator path and clocks a driver is set to now, for a read on the core's thread.
TickRequest pathOf(const boardlink::Stv09xxDriver& d, std::uint8_t nimType);

}  // namespace receiver
