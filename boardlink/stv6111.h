#pragma once
// STV6111: frequency and low-pass filter of the tuner of NimType 2 (behind the STV0913 at 0xD0,
// 16 MHz comparison) and of the two tuners of NimType 7 (0xC0 for RF input A, 0xC6 for B,
// behind the STV0910 at 0xD6, 30 MHz divided by 2). Writes go through the repeater of
// DemodAddress. Every operation stops with false at its first failed access or delay and
// writes its outputs only on success, except that the frequency getter reports 99999 kHz when
// it failed.

#include <cstdint>

#include "boardlink/stv09xx_driver.h"

namespace boardlink {

// Both limit frequencyKhz to 650,000..2,600,000; actualKhz is the frequency the dividers give.
// NimType 2: 16 MHz comparison, reads through ReadTunerRegisterD0.
bool SetStv6111FrequencyD0(Stv09xxDriver& driver, std::uint8_t tunerAddress,
                           std::uint32_t frequencyKhz, std::uint32_t& actualKhz);
// NimType 7: 15 MHz comparison (sets the reference divider first), reads through the
// repeater of DemodAddress.
bool SetStv6111Frequency(Stv09xxDriver& driver, std::uint8_t tunerAddress,
                         std::uint32_t frequencyKhz, std::uint32_t& actualKhz);
// The comparison frequency follows DemodAddress: 15 MHz at 0xD6, else 16 MHz.
bool ReadStv6111Frequency(Stv09xxDriver& driver, std::uint8_t tunerAddress,
                          std::uint32_t& frequencyKhz);
// Low-pass filter, 12 to 100 MHz in steps of 2.
bool ReadStv6111Bandwidth(Stv09xxDriver& driver, std::uint8_t tunerAddress, std::uint8_t& mhz);
bool WriteStv6111Bandwidth(Stv09xxDriver& driver, std::uint8_t tunerAddress, std::uint8_t mhz,
                           std::uint8_t& actualMhz);

}  // namespace boardlink
