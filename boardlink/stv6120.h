#pragma once
// STV6120 (the STV0910 NIMs): frequency, low-pass filter and baseband gain of its two
// fractional-N synthesizers, reached through the repeater of the demodulator at 0xD2.
// Every operation stops with false at its first failed access or delay and writes its
// outputs only on success, except that a frequency getter reports 99999 kHz when it failed.

#include <array>
#include <cstdint>

#include "boardlink/stv09xx_driver.h"

namespace boardlink {

// VCO band thresholds, highest band first; entry 0 and the closing 0 are never compared.
inline constexpr std::array<std::uint16_t, 33> Stv6120VcoTable = {
    6976, 5828, 4778, 4118, 3513, 3136, 2794, 2562, 2331, 2169, 2006,
    1890, 1771, 1680, 1586, 1514, 1433, 1374, 1310, 1262, 1208, 1167,
    1122, 1087, 1049, 1018, 983,  956,  926,  902,  875,  854,  0};

// Programs synthesizer 1 of the tuner at 0xC0 (whatever tunerAddress says) to frequencyKhz,
// limited to 143,750..2,450,000; actualKhz is the frequency the dividers give.
bool SetStv6120Frequency(Stv09xxDriver& driver, std::uint8_t tunerAddress,
                         std::uint32_t frequencyKhz, std::uint32_t& actualKhz);
// Synthesizer 1 (registers 2-6, lock in register 8) and synthesizer 2 (12-16, lock in 18).
bool ReadStv6120Frequency(Stv09xxDriver& driver, std::uint8_t tunerAddress,
                          std::uint32_t& frequencyKhz, bool& vcoLocked);
bool ReadStv6120Frequency2(Stv09xxDriver& driver, std::uint8_t tunerAddress,
                           std::uint32_t& frequencyKhz, bool& vcoLocked);
// Synthesizer-on and sigma-delta-off bits of both paths; read at 0xC0, written to tunerAddress.
bool WriteStv6120PathEnables(Stv09xxDriver& driver, std::uint8_t tunerAddress, bool syn1On,
                             bool sd1Off, bool syn2On, bool sd2Off);
// Low-pass filter of synthesizer 1, 10 to 72 MHz in steps of 2.
bool ReadStv6120Bandwidth(Stv09xxDriver& driver, std::uint8_t tunerAddress, std::uint8_t& mhz);
bool WriteStv6120Bandwidth(Stv09xxDriver& driver, std::uint8_t tunerAddress, std::uint8_t mhz,
                           std::uint8_t& actualMhz);
// Baseband gain of synthesizer 1, 0 to 16 dB in steps of 2.
bool ReadStv6120BasebandGain(Stv09xxDriver& driver, std::uint8_t tunerAddress, std::int32_t& db);
bool WriteStv6120BasebandGain(Stv09xxDriver& driver, std::uint8_t tunerAddress, std::int32_t db,
                              std::int32_t& actualDb);

}  // namespace boardlink
