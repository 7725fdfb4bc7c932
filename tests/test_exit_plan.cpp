/*
 * Checks the exit plan that PlanExitBoardSteps builds from the board inputs. Each of seven table
 * cases is run through it and compared on five points: whether a switch-off step exists and
 * carries the two-output flag, whether the LNB voltages go off, and whether a close step exists
 * with its NIM-reset and reader-stopped flags.
 */
#include <gtest/gtest.h>

#include "receiver/startup/exit_steps.h"

using namespace receiver;

namespace {

TEST(ExitPlan, TheBoardIsSwitchedOffWhenFoundAndClosedOnceWhenOpened) {
    struct Case {
        const char* what;
        ExitBoardInputs in;
        bool switchOff, lnbOff, close, resetNim, closeB;
    };
    // Builds one case's inputs in a single call. The argument order is: device count, channel A
    // accepted, already closed, two outputs, debug panel shown, reader stopped.
    const auto inputs = [](std::uint32_t devices, bool channelA, bool closed, bool two, bool debug,
                           bool readerStopped) {
        ExitBoardInputs in;
        in.UsbDeviceCount = devices;
        in.ChannelAAccepted = channelA;
        in.UsbClosed = closed;
        in.TwoOutputs = two;
        in.DebugPanelVisible = debug;
        in.ReaderStopped = readerStopped;
        return in;
    };
    // Reading across the table: no device plans nothing, and two devices already closed still
    // switch off but plan no close. The debug panel closes without a NIM reset, and a stuck reader
    // closes with its flag false.
    const Case cases[] = {
        {"no board", inputs(0, true, false, true, false, true), false, false, false, false, false},
        {"board", inputs(1, true, false, false, false, true), true, false, true, true, true},
        {"two outputs", inputs(1, true, false, true, false, true), true, true, true, true, true},
        {"channel A refused", inputs(1, false, false, false, false, true), true, false, false,
         false, false},
        {"closed already", inputs(2, true, true, false, false, true), true, false, false, false,
         false},
        {"debug panel", inputs(1, true, false, false, true, true), true, false, true, false, true},
        {"reader stuck", inputs(1, true, false, false, false, false), true, false, true, true,
         false},
    };
    for (const Case& c : cases) {
        const ExitBoardPlan plan = PlanExitBoardSteps(c.in);
        EXPECT_EQ(plan.SwitchOff.has_value(), c.switchOff) << c.what;
        if (plan.SwitchOff) {
            EXPECT_EQ(plan.SwitchOff->twoOutputs, c.in.TwoOutputs) << c.what;
        }
        EXPECT_EQ(plan.LnbVoltagesOff, c.lnbOff) << c.what;
        // ASSERT rather than EXPECT ends the whole test at the first case whose close step is
        // wrongly present or absent.
        ASSERT_EQ(plan.Close.has_value(), c.close) << c.what;
        if (plan.Close) {
            EXPECT_EQ(plan.Close->resetNim, c.resetNim) << c.what;
            EXPECT_EQ(plan.Close->readerStopped, c.closeB) << c.what;
        }
    }
}

}  // namespace
