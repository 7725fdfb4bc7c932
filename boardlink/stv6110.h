#pragma once
// STV6110 synthesizer (NimType 1 and 4): integer-N tuning from a 16 MHz reference, low-pass
// filter and baseband gain. Reads go through ReadTunerRegisterD0, writes to DemodAddress; every
// operation returns false at its first failed access or delay.

#include <cstdint>

#include "boardlink/stv09xx_driver.h"

namespace boardlink {

namespace stv6110 {
inline constexpr std::uint8_t CTRL1 = 0;
inline constexpr std::uint8_t CTRL2 = 1;
inline constexpr std::uint8_t TNG0 = 2;  // N bits 0-7
inline constexpr std::uint8_t TNG1 = 3;
inline constexpr std::uint8_t CTRL3 = 4;
inline constexpr std::uint8_t STAT1 = 5;

inline constexpr std::uint8_t CTRL1_TUNING = 0x07;  // synthesizer, receiver and LPT on
inline constexpr std::uint8_t CTRL2_CO_DIV = 0xC0;
inline constexpr std::uint8_t CTRL2_BBGAIN = 0x0F;  // 2 dB steps
inline constexpr std::uint8_t TNG1_N_HIGH = 0x0F;   // N bits 8-11
inline constexpr std::uint8_t TNG1_DIV4SEL = 0x10;
inline constexpr std::uint8_t TNG1_PRESC32 = 0x20;
inline constexpr std::uint8_t TNG1_R_DIV = 0xC0;  // divider exponent p
inline constexpr int TNG1_R_DIV_SHIFT = 6;
inline constexpr std::uint8_t CTRL3_CF = 0x1F;
inline constexpr std::uint8_t CTRL3_RCCLK_OFF = 0x40;
inline constexpr std::uint8_t CTRL3_KEPT = 0xA0;  // DCLOOP_OFF and ICP
inline constexpr std::uint8_t STAT1_CALRC_STRT = 0x02;
inline constexpr std::uint8_t STAT1_CALVCO_STRT = 0x04;

inline constexpr std::uint32_t kReferenceKhz = 16'000;
inline constexpr std::uint32_t kMinKhz = 650'000;
inline constexpr std::uint32_t kMaxKhz = 2'600'000;
inline constexpr int kCalibrationPolls = 10;
}  // namespace stv6110

// Low-pass code 0..31 of the STV6110 and STB6100 filters for a bandwidth in MHz.
std::uint8_t TunerLowPassCode(std::uint8_t mhz);

// Tunes to frequencyKhz limited to 650,000..2,600,000; actualKhz is 0 until the tune succeeded.
bool SetStv6110Frequency(Stv09xxDriver& driver, std::uint8_t tunerAddress,
                         std::uint32_t frequencyKhz, std::uint32_t& actualKhz);
// 99999 when the registers could not be read.
bool ReadStv6110Frequency(Stv09xxDriver& driver, std::uint8_t tunerAddress,
                          std::uint32_t& frequencyKhz);
bool ReadStv6110Bandwidth(Stv09xxDriver& driver, std::uint8_t tunerAddress, std::uint8_t& mhz);
bool WriteStv6110Bandwidth(Stv09xxDriver& driver, std::uint8_t tunerAddress, std::uint8_t mhz,
                           std::uint8_t& actualMhz);
bool ReadStv6110BasebandGain(Stv09xxDriver& driver, std::uint8_t tunerAddress, std::int32_t& db);
// db limited to 0..16, set in 2 dB steps.
bool WriteStv6110BasebandGain(Stv09xxDriver& driver, std::uint8_t tunerAddress, std::int32_t db,
                              std::int32_t& actualDb);

}  // namespace boardlink
