#pragma once
// The tuner controls of the front panel as plain operations: baseband gain and low-pass
// bandwidth by the NIM's tuner, with the bar positions they are set from, and the STV6120's
// RF input and LNA path switches.

#include <cstdint>

#include "boardlink/stv09xx_driver.h"

namespace boardlink {

enum class TunerChip { None, Stv6110, Stv6111, Stb6100, Stv6120 };

// The tuner of a NIM type (4 is treated as 1).
TunerChip TunerOfNim(std::uint8_t nimType);

// Baseband gain in 2 dB steps from a bar position and back; the STV6111 has none (0).
std::int32_t BasebandGainDb(TunerChip chip, int position);
int BasebandGainPosition(TunerChip chip, std::int32_t db);
// Low-pass bandwidth in 2 MHz steps from a bar position and back.
std::uint8_t BandwidthMhz(TunerChip chip, int position);
int BandwidthPosition(TunerChip chip, std::uint8_t mhz);

// The STV6111 has no baseband gain: writing it does nothing and succeeds; reading it fails.
bool WriteTunerBasebandGain(Stv09xxDriver& d, TunerChip chip, std::uint8_t tunerAddress,
                            std::int32_t db);
// `pushPull` is the STB6100's output-stage bit; the other tuners leave it.
bool ReadTunerBasebandGain(Stv09xxDriver& d, TunerChip chip, std::uint8_t tunerAddress,
                           std::int32_t& db, bool& pushPull);
bool WriteTunerBandwidth(Stv09xxDriver& d, TunerChip chip, std::uint8_t tunerAddress,
                         std::uint8_t mhz, std::uint8_t& actualMhz);
bool ReadTunerBandwidth(Stv09xxDriver& d, TunerChip chip, std::uint8_t tunerAddress,
                        std::uint8_t& mhz);

// STV6120 register 10: the six path and LNA enables in bits 0-5, bits 6-7 kept.
bool WriteStv6120LnaAndBandPath(Stv09xxDriver& d, std::uint8_t enables);
// STV6120 register 9: the RF input (0 = LNA A, 1 = LNA B) of each path, bits 4-7 kept.
bool WriteStv6120RfInputPath(Stv09xxDriver& d, int path1Input, int path2Input);
// One STV6120 register (at 0xC0, read through 0xD2).
bool ReadStv6120Register(Stv09xxDriver& d, std::uint8_t reg, std::uint8_t& value);
// The input item a register-9 field (1 = LNA A, 2 = LNA B) stands for, kept to the two items.
int Stv6120InputItem(std::uint8_t field);

}  // namespace boardlink
