#pragma once
// The DVB-S2 MODCOD lists: which MODCODs the demodulator decodes, one 4-bit field per MODCOD
// in sixteen registers (0 bits enable a frame-length and pilot variant).

#include <array>
#include <cstdint>
#include <optional>

namespace receiver {

using ModcodList = std::array<std::uint8_t, 16>;

// Nothing enabled.
extern const ModcodList kModcodStopList;
// Everything the NIM decodes; the STV0903/STV0913 list goes out in kFullListOrder0903.
extern const ModcodList kModcodFullList0903;
extern const std::array<std::uint8_t, 16> kFullListOrder0903;
extern const ModcodList kModcodFullList0910;

// The field that enables one frame length (item 0 long, 1 short) and pilot setting (item 0
// on, 1 off): 0xD, 0xE, 0x7 or 0xB.
std::uint8_t ModcodCode4Bits(int frameItem, int pilotsItem);

// The one register write that enables MODCOD m (1..28) with that field, over the stop list.
struct ModcodWrite {
    std::uint8_t Index = 0;  // MODCODLST0 + Index
    std::uint8_t Value = 0;
};
std::optional<ModcodWrite> SingleModcodWrite(int modcod, std::uint8_t code);

}  // namespace receiver
