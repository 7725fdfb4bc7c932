#pragma once
// Tuner synthesizers and LNAs behind the demodulator's repeater: detection, start-up bytes,
// register read-outs and the LNA gain measurement. All return false at their first failed
// access or delay.

#include <array>
#include <cstdint>

#include "boardlink/stv09xx_driver.h"

namespace boardlink {

inline constexpr std::uint8_t kNoDevice = 0xFF;

// The identification byte of the tuner, or 0xFF when none answered.
std::uint8_t DetectTuner(Stv09xxDriver& driver, std::uint8_t nimType, std::uint8_t tunerAddress);
// Register 0 of the LNA on the NIM types that carry one, 0xFF otherwise.
std::uint8_t DetectVglna(Stv09xxDriver& driver, std::uint8_t nimType, std::uint8_t lnaAddress);
bool ReadVglnaRegisters(Stv09xxDriver& driver, std::uint8_t lnaAddress,
                        std::array<std::uint8_t, 4>& registers);
bool ReadVglnaGain(Stv09xxDriver& driver, std::uint8_t lnaAddress, double& gainDb);
bool WriteVglnaInit(Stv09xxDriver& driver, std::uint8_t lnaAddress,
                    const std::array<std::uint8_t, 4>& bytes);

bool InitStv6120(Stv09xxDriver& driver, std::uint8_t tunerAddress);
bool InitStv6111(Stv09xxDriver& driver, std::uint8_t tunerAddress);
bool InitStv6110(Stv09xxDriver& driver, std::uint8_t tunerAddress);
bool InitStb6100(Stv09xxDriver& driver, std::uint8_t tunerAddress);

bool ReadStv6110Registers(Stv09xxDriver& driver, std::uint8_t tunerAddress,
                          std::array<std::uint8_t, 8>& registers);
bool ReadStv6111Registers(Stv09xxDriver& driver, std::uint8_t tunerAddress,
                          std::array<std::uint8_t, 11>& registers);
bool ReadStv6120Registers(Stv09xxDriver& driver, std::uint8_t tunerAddress,
                          std::array<std::uint8_t, 25>& registers);

}  // namespace boardlink
