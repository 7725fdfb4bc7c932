#pragma once
// The receiver core inline on a simulated NIM whose search was never started, so the registers
// the tick reads hold what a test writes; the simulator's clock stands still.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "receiver/receiver_core.h"
#include "sim/sim_library.h"
#include "sim/sim_time.h"
#include "tests/sim_fixture.h"

namespace kvtest {

struct InlineCore {
    InlineCore(const std::string& nimType, std::uint8_t demodAddress)
        : library(nimScenario(nimType)),
          core(library, boxes, clock, receiver::ReceiverCore::Mode::Inline) {
        library.setTimeSource(time.source());
        EXPECT_EQ(core.usb.OpenDeviceA(0), d2xx::FT_OK);
        core.i2c.ChannelAOpen = true;
        core.i2c.MpsseClockDivisor = 149;
        EXPECT_TRUE(core.i2c.InitMpsseI2c());
        chip = library.board(0).chip(demodAddress);
    }

    sim::ManualTime time;
    sim::SimLibrary library;
    platform::RecordingMessageBoxes boxes;
    platform::FastDelayClock clock;
    receiver::ReceiverCore core;
    sim::ChipModel* chip = nullptr;
};

// The receiver core on a thread of its own, as the program runs it, on the same simulated NIM:
// channel A and the I2C master are opened on the core's thread, and the core is idle after.
struct ThreadedCore {
    explicit ThreadedCore(const std::string& nimType, std::uint8_t demodAddress = 0xD0)
        : library(nimScenario(nimType)),
          core(library, boxes, clock, receiver::ReceiverCore::Mode::Threaded) {
        library.setTimeSource(time.source());
        EXPECT_TRUE(core.threaded());
        bool opened = false;
        core.post([this, &opened] {
            opened = core.usb.OpenDeviceA(0) == d2xx::FT_OK;
            core.i2c.ChannelAOpen = true;
            core.i2c.MpsseClockDivisor = 149;
            opened = opened && core.i2c.InitMpsseI2c();
        });
        EXPECT_TRUE(core.drain());
        EXPECT_TRUE(opened);
        chip = library.board(0).chip(demodAddress);
    }

    sim::ManualTime time;
    sim::SimLibrary library;
    platform::RecordingMessageBoxes boxes;
    platform::FastDelayClock clock;
    receiver::ReceiverCore core;
    sim::ChipModel* chip = nullptr;
};

}  // namespace kvtest
