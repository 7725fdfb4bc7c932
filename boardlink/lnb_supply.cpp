/*
 * Pure mappings from an LNB choice item or a NIM type to a supply voltage, GPIO values, tone
 * registers and a tone divider; nothing here keeps state or touches the hardware.
 */
#include "boardlink/lnb_supply.h"

#include <cmath>

#include "boardlink/stv09xx_regs.h"

namespace boardlink {

std::uint8_t lnbVoltageOfItem(int item) {
    return item == 1 ? 13 : item == 2 ? 18 : 0;
}

// Item 1 gives 0x11 and item 2 gives 0x91.
std::uint8_t lnbHighGpioValue(int item) {
    // Bit 4 switches the supply on, bit 7 selects 18 V.
    return item == 0 ? 0x01 : static_cast<std::uint8_t>(((item - 1) << 7) + 0x11);
}

std::uint8_t lnbLowGpioValue(int item) {
    // Bit 5 switches the supply on, bit 4 selects 18 V.
    return item == 0 ? 0x00 : static_cast<std::uint8_t>(((item - 1) << 4) + 0x20);
}

ToneRegisters toneRegisters(std::uint8_t nimType, bool outputB) {
    // Types 5 to 7 use the two-output register set: output B on P1, output A on P2.
    if (nimType >= 5 && nimType <= 7) {
        return outputB ? ToneRegisters{stv0910::P1_DISTXF22, stv0910::P1_DISTXCFG}
                       : ToneRegisters{stv0910::P2_DISTXF22, stv0910::P2_DISTXCFG};
    }
    return {stv0903::F22TX, stv0903::DISTXCTL};
}

std::uint8_t toneDivider(std::uint32_t masterClockHz) {
    return static_cast<std::uint8_t>(std::nearbyint(masterClockHz / 704000.0));
}

}  // namespace boardlink
