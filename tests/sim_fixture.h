#pragma once
// A simulated board with the USB layer and the I2C master on top, on a fast delay clock.

#include <gtest/gtest.h>

#include "tests/qt_print.h"

#include "boardlink/mpsse_i2c.h"
#include "boardlink/stv09xx_driver.h"
#include "boardlink/usb_devices.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "sim/scenario.h"
#include "sim/sim_library.h"

namespace kvtest {

inline sim::Scenario oneBoard(const std::string& model = "r2") {
    std::string error;
    auto scenario = sim::parseScenario("{\"board\": \"" + model + "\"}", "test", error);
    EXPECT_TRUE(scenario) << error;
    return *scenario;
}

// One board of a model carrying the chips of a NIM type ("1".."7", "unknown", "none").
inline sim::Scenario nimScenario(const std::string& nimType, const std::string& model = "nox2") {
    std::string error;
    auto scenario = sim::parseScenario(
        R"({"board": {"model": ")" + model + R"(", "nim": ")" + nimType + R"("}})", "test", error);
    EXPECT_TRUE(scenario) << error;
    return scenario.value_or(sim::Scenario{});
}

struct SimRig {
    explicit SimRig(const sim::Scenario& scenario = oneBoard(), bool counterPresent = true)
        : library(scenario), clock(counterPresent), usb(library, boxes), i2c(usb, clock, boxes) {}

    // Opens channel A of the first board and starts the I2C master, as the start-up does.
    bool start() {
        if (usb.OpenDeviceA(0) != d2xx::FT_OK) {
            return false;
        }
        i2c.ChannelAOpen = true;
        i2c.MpsseClockDivisor = 149;
        return i2c.InitMpsseI2c();
    }

    sim::SimBoard& board() { return library.board(0); }

    sim::SimLibrary library;
    platform::FastDelayClock clock;
    platform::RecordingMessageBoxes boxes;
    boardlink::UsbDevices usb;
    boardlink::MpsseI2c i2c;
};

// A started simulated NIM with a driver pointed at one demodulator path, its chip's writes
// cleared: for driving chip steps without a window.
struct DemodRig {
    DemodRig(const std::string& type, std::uint8_t demod, std::uint16_t pathOffset = 0)
        : rig(nimScenario(type)), driver(rig.i2c) {
        EXPECT_TRUE(rig.start());
        driver.DemodAddress = demod;
        driver.DemodPathOffset = pathOffset;
        chip = rig.board().chip(demod);
        chip->clearWrites();
    }
    // A path-1 address on the driver's path.
    std::uint16_t at(std::uint16_t path1Address) const {
        return static_cast<std::uint16_t>(path1Address - driver.DemodPathOffset);
    }
    // The demodulator answers nothing from now on.
    void silence() {
        auto& bus = rig.board().bus();
        bus.nackFrom(driver.DemodAddress, bus.deviceTransactions(driver.DemodAddress));
    }
    SimRig rig;
    boardlink::Stv09xxDriver driver;
    sim::ChipModel* chip = nullptr;
};

}  // namespace kvtest
