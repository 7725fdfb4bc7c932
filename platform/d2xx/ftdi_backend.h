#pragma once
// The driver interface over libftdi1, for real boards: one device entry per FT2232H channel,
// named as the vendor driver names them ("<product> A", "<serial>A").

#include <memory>

#include "platform/d2xx/d2xx.h"
#include "platform/d2xx/usb_access.h"

namespace d2xx {

std::unique_ptr<Library> createFtdiLibrary();
// The same over other USB calls: a test's fake bus.
std::unique_ptr<Library> createFtdiLibrary(std::unique_ptr<UsbAccess> usb);

}  // namespace d2xx
