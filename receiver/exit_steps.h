#pragma once
// The exit's board steps: supplies and indicators off, then the NIM reset and both USB
// channels purged and closed.

#include "boardlink/mpsse_i2c.h"
#include "boardlink/usb_devices.h"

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

}  // namespace receiver
