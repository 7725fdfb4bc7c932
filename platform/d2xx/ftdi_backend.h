#pragma once
// The driver interface over libftdi1, for real boards: one device entry per FT2232H channel,
// named as the vendor driver names them ("<product> A", "<serial>A").

#include <memory>

#include "platform/d2xx/d2xx.h"

namespace d2xx {

std::unique_ptr<Library> createFtdiLibrary();

}  // namespace d2xx
