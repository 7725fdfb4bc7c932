/*
 * Plans and performs the board's part of the exit. PlanExitBoardSteps decides from what the exit
 * found whether switchBoardOff and closeBoard run, and with which parameters. The two actions then
 * write the board outputs, and purge and close the USB channels in a fixed order.
 */
#include "receiver/startup/exit_steps.h"

#include "boardlink/demod_settings.h"

namespace receiver {

void switchBoardOff(boardlink::MpsseI2c& i2c, const BoardOffParams& p) {
    boardlink::SetBoardLeds(i2c, false, false);
    i2c.WriteGpioHigh(1, false, true);
    if (p.twoOutputs) {
        i2c.WriteGpioLowUpper(0);
    }
}

void closeBoard(boardlink::UsbDevices& usb, boardlink::MpsseI2c& i2c, const BoardCloseParams& p) {
    if (p.resetNim) {
        i2c.ResetNim();
    }
    // Receive buffers are purged before transmit buffers, and channel A before channel B. Channel
    // B is touched only once the reader has stopped.
    usb.PurgeRxA();
    if (p.readerStopped) {
        usb.PurgeRxB();
    }
    usb.PurgeTxA();
    if (p.readerStopped) {
        usb.PurgeTxB();
    }
    i2c.CloseChannelA();
    if (p.readerStopped) {
        i2c.CloseChannelB();
    }
}

ExitBoardPlan PlanExitBoardSteps(const ExitBoardInputs& in) {
    ExitBoardPlan plan;
    // With no USB device found, the plan stays empty and nothing runs.
    if (in.UsbDeviceCount > 0) {
        plan.SwitchOff = BoardOffParams{in.TwoOutputs};
        plan.LnbVoltagesOff = in.TwoOutputs;
    }
    // Requiring UsbClosed to be false keeps a second exit pass from closing the channels again.
    if (in.ChannelAAccepted && in.UsbDeviceCount > 0 && !in.UsbClosed) {
        // While the debug panel shows, the NIM is left running to be looked at.
        plan.Close = BoardCloseParams{!in.DebugPanelVisible, in.ReaderStopped};
    }
    return plan;
}

}  // namespace receiver
