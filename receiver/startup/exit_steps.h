#pragma once
// The exit's board steps: supplies and indicators off, then the NIM reset and both USB
// channels purged and closed.

#include "boardlink/mpsse_i2c.h"
#include "boardlink/usb_devices.h"

#include <cstdint>
#include <optional>

namespace receiver {

struct BoardOffParams {
    // The board has two LNB outputs (their supplies are switched off too).
    bool twoOutputs = false;
};

void switchBoardOff(boardlink::MpsseI2c& i2c, const BoardOffParams& p);

struct BoardCloseParams {
    // The NIM is held in reset (not while the debug panel shows).
    bool resetNim = true;
    // The TS reader ended: channel B is purged and closed too.
    bool readerStopped = true;
};

void closeBoard(boardlink::UsbDevices& usb, boardlink::MpsseI2c& i2c, const BoardCloseParams& p);

// What the exit finds of the board and the window.
struct ExitBoardInputs {
    std::uint32_t UsbDeviceCount = 0;
    bool ChannelAAccepted = false;
    bool UsbClosed = false;
    bool TwoOutputs = false;  // a board with two LNB outputs
    bool DebugPanelVisible = false;
    bool ReaderStopped = true;
};

// The exit's board steps: which run, and how.
struct ExitBoardPlan {
    // Supplies and indicators off: whenever a board was found.
    std::optional<BoardOffParams> SwitchOff;
    // Both LNB supplies are then known to be off.
    bool LnbVoltagesOff = false;
    // The NIM reset and the channels closed: once, and only when channel A was opened.
    std::optional<BoardCloseParams> Close;
};

ExitBoardPlan PlanExitBoardSteps(const ExitBoardInputs& in);

}  // namespace receiver
