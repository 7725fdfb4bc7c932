/*
 * Writes a chip's start-up register list in table order over the 16-bit register interface,
 * stopping with false at the first write that fails.
 */
#include "boardlink/stv09xx_driver.h"

namespace boardlink {

bool Stv09xxDriver::runInitSequence(std::uint8_t i2cAddress,
                                    std::span<const RegisterWrite> sequence) {
    for (const RegisterWrite& write : sequence) {
        if (!i2c.WriteRegister16(i2cAddress, write.Address, write.Value)) {
            return false;
        }
    }
    return true;
}

}  // namespace boardlink
