/*
 * A narrower set of start-up steps: opening channels A and B, starting the I2C master with a
 * second try, deciding the board model and reporting the link state. decideBoard here takes the
 * user-area size from its parameters and queries only the GPIO bytes, returning its flags and log
 * lines in a fresh struct.
 */
#include "receiver/startup_steps.h"

#include "receiver/startup_logic.h"

namespace receiver {
namespace {

constexpr std::uint32_t kI2cClockDivisor = 149;
constexpr std::uint32_t kBeforeI2cStartMs = 200;

}  // namespace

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

bool startI2cMaster(boardlink::MpsseI2c& i2c, platform::DelayClock& clock) {
    i2c.MpsseClockDivisor = kI2cClockDivisor;
    // A 200 ms pause precedes each try, so two failed tries wait 400 ms.
    clock.sleepMs(kBeforeI2cStartMs);
    if (i2c.InitMpsseI2c()) {
        return true;
    }
    clock.sleepMs(kBeforeI2cStartMs);
    return i2c.InitMpsseI2c();
}

// p.userAreaSize goes to the decision unchanged; BoardModel's own userAreaSize stays at its
// default of zero.
BoardModel decideBoard(boardlink::MpsseI2c& i2c, const BoardModelParams& p) {
    BoardModel r;
    r.state = p.state;
    r.gpioHigh = i2c.ReadGpioHigh();
    decideBoardModel(
        r.state, p.description, p.userAreaSize, r.gpioHigh, [&i2c] { return i2c.ReadGpioLow(); },
        [&r](const QString& line) { r.log.push_back(line); });
    return r;
}

BoardLinkStatus boardLinkStatus(boardlink::MpsseI2c& i2c) {
    BoardLinkStatus r;
    for (const QString& line : i2c.takeNotices()) {
        r.notices.push_back(line);
    }
    r.lost = i2c.channelALost();
    // A lost channel counts as unplugged only when its last status is an I/O error.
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
