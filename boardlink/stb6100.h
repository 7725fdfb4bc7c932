#pragma once
// STB6100 synthesizer (NimType 3): fractional-N tuning from a 27 MHz reference in two passes,
// low-pass filter and baseband gain. The twelve registers are read at once; writes go through
// the demodulator at 0xD4. Every operation returns false at its first failed access or delay.

#include <array>
#include <cstdint>

#include "boardlink/stv09xx_driver.h"

namespace boardlink {

namespace stb6100 {
inline constexpr std::uint8_t LD = 0;
inline constexpr std::uint8_t VCO = 1;
inline constexpr std::uint8_t NI = 2;
inline constexpr std::uint8_t NF_LSB = 3;
inline constexpr std::uint8_t K = 4;
inline constexpr std::uint8_t G = 5;
inline constexpr std::uint8_t F = 6;
inline constexpr std::uint8_t DLB = 7;
inline constexpr std::uint8_t TEST1 = 8;
inline constexpr std::uint8_t FCCK = 9;
inline constexpr std::uint8_t LPEN = 10;
inline constexpr std::uint8_t TEST3 = 11;

inline constexpr std::uint8_t VCO_OSM = 0x0F;  // band code
inline constexpr std::uint8_t VCO_ODIV = 0x10;
inline constexpr int VCO_ODIV_SHIFT = 4;
inline constexpr std::uint8_t VCO_CONTROL = 0xE0;  // OSCH and OCK
inline constexpr std::uint8_t VCO_OSCH = 0x80;
inline constexpr std::uint8_t VCO_OCK = 0x60;
inline constexpr std::uint8_t K_NF_MSB = 0x03;  // F bits 8-9
inline constexpr std::uint8_t K_PSD2 = 0x04;
inline constexpr int K_PSD2_SHIFT = 2;
inline constexpr std::uint8_t K_TUNING = 0x08;
inline constexpr std::uint8_t G_GAIN = 0x0F;
inline constexpr std::uint8_t G_KEPT = 0x30;
inline constexpr std::uint8_t G_PUSH_PULL = 0xE0;
inline constexpr std::uint8_t F_CODE = 0x1F;
inline constexpr std::uint8_t F_BASE = 0xC0;

inline constexpr std::uint8_t DLB_TUNING = 0xDC;
inline constexpr std::uint8_t TEST1_TUNING = 0x8F;
inline constexpr std::uint8_t FCCK_CALIBRATING = 0x4D;
inline constexpr std::uint8_t FCCK_RUNNING = 0x0D;
inline constexpr std::uint8_t LPEN_FIRST_PASS = 0xEB;
inline constexpr std::uint8_t LPEN_SECOND_PASS = 0xFB;
inline constexpr std::uint8_t TEST3_TUNING = 0xDE;

inline constexpr std::uint8_t kDemodAddress = 0xD4;
inline constexpr std::uint32_t kReferenceKhz = 27'000;
inline constexpr std::uint32_t kMinKhz = 950'000;
inline constexpr std::uint32_t kMaxKhz = 2'150'000;
inline constexpr std::uint32_t kOutputDividerMaxKhz = 1'075'000;  // ODIV 1 up to here
// PSD2 is 0 above the first and up to the second.
inline constexpr std::uint32_t kPsd2LowKhz = 1'075'000;
inline constexpr std::uint32_t kPsd2HighKhz = 1'325'000;

struct Band {
    std::uint32_t fromKhz;  // the band runs from here to the next row's start
    std::uint8_t code;
};
inline constexpr std::array<Band, 11> Stb6100BandTable = {{
    {950'000, 0x0A},
    {1'000'000, 0x0C},
    {1'075'000, 0x00},
    {1'200'000, 0x01},
    {1'300'000, 0x02},
    {1'370'000, 0x04},
    {1'470'000, 0x05},
    {1'530'000, 0x06},
    {1'650'000, 0x08},
    {1'800'000, 0x0A},
    {1'950'000, 0x0C},
}};
}  // namespace stb6100

// Tunes to frequencyKhz limited to 950,000..2,150,000; actualKhz is 0 until the tune succeeded.
bool SetStb6100Frequency(Stv09xxDriver& driver, std::uint8_t tunerAddress,
                         std::uint32_t frequencyKhz, std::uint32_t& actualKhz);
// 99999 when the registers could not be read.
bool ReadStb6100Frequency(Stv09xxDriver& driver, std::uint8_t tunerAddress,
                          std::uint32_t& frequencyKhz);
bool ReadStb6100Bandwidth(Stv09xxDriver& driver, std::uint8_t tunerAddress, std::uint8_t& mhz);
bool WriteStb6100Bandwidth(Stv09xxDriver& driver, std::uint8_t tunerAddress, std::uint8_t mhz,
                           std::uint8_t& actualMhz);
bool ReadStb6100BasebandGain(Stv09xxDriver& driver, std::uint8_t tunerAddress, std::int32_t& db,
                             bool& pushPull);
// db limited to -10..14, set in 2 dB steps.
bool WriteStb6100BasebandGain(Stv09xxDriver& driver, std::uint8_t tunerAddress, std::int32_t db,
                              std::int32_t& actualDb);

}  // namespace boardlink
