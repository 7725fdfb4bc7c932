#pragma once
// A simulated board with the USB layer and the I2C master on top, on a fast delay clock.

#include <gtest/gtest.h>

#include "tests/qt_print.h"

#include "boardlink/mpsse_i2c.h"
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

}  // namespace kvtest
