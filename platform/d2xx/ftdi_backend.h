#pragma once
// The driver interface over libftdi1, for real boards: one device entry per FT2232H channel,
// named as the vendor driver names them ("<product> A", "<serial>A"). Channel B reads all the
// time into a ring of its own, as the vendor driver does.

#include <memory>

#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/in_stream.h"
#include "platform/d2xx/usb_transport.h"

namespace d2xx {

class FtdiLibrary : public Library {
  public:
    // What channel B's reading has brought and lost so far; zeros for channel A.
    virtual InStreamCounters inStreamCounters(FT_HANDLE handle) = 0;
};

std::unique_ptr<Library> createFtdiLibrary();
// Over another USB boundary than libftdi1's: a model of the chip in tests.
std::unique_ptr<FtdiLibrary> createFtdiLibrary(std::unique_ptr<UsbBus> bus);

}  // namespace d2xx
