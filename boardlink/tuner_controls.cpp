/*
 * Front-panel tuner controls. A NIM type is mapped to its tuner chip, and bar positions are
 * converted to and from dB or MHz with chip-specific offsets. Gain and bandwidth reads and writes
 * are dispatched to each chip's driver functions. STV6120 registers 9 and 10 are edited by
 * read-modify-write at 0xC0 through the repeater at 0xD2, keeping their upper bits.
 */
#include "boardlink/tuner_controls.h"

#include <algorithm>

#include "boardlink/stb6100.h"
#include "boardlink/stv6110.h"
#include "boardlink/stv6111.h"
#include "boardlink/stv6120.h"

namespace boardlink {
namespace {

constexpr std::uint8_t kStv6120Address = 0xC0;
// The STV6120 sits behind the repeater of the STV0910 at 0xD2.
constexpr std::uint8_t kStv6120Demod = 0xD2;
constexpr std::uint8_t kStv6120RfInputs = 9;
constexpr std::uint8_t kStv6120Paths = 10;

// Bits set in keep come from the current register value and the rest from bits, so anything bits
// holds inside keep is dropped.
bool updateStv6120(Stv09xxDriver& d, std::uint8_t reg, std::uint8_t keep, std::uint8_t bits) {
    std::uint8_t value = 0;
    if (!ReadStv6120Register(d, reg, value)) {
        return false;
    }
    return d.i2c.WriteTunerRegister(kStv6120Demod, kStv6120Address, reg,
                                    static_cast<std::uint8_t>((value & keep) | (bits & ~keep)));
}

}  // namespace

TunerChip TunerOfNim(std::uint8_t nimType) {
    switch (nimType) {
        case 1:
        case 4:
            return TunerChip::Stv6110;
        case 2:
        case 7:
            return TunerChip::Stv6111;
        case 3:
            return TunerChip::Stb6100;
        case 5:
        case 6:
            return TunerChip::Stv6120;
        default:
            return TunerChip::None;
    }
}

// On the STB6100, position 0 is −14 dB and position 7 is 0 dB. The STV6111 and None give 0 for any
// position.
std::int32_t BasebandGainDb(TunerChip chip, int position) {
    switch (chip) {
        case TunerChip::Stb6100:
            return position * 2 - 14;
        case TunerChip::Stv6110:
        case TunerChip::Stv6120:
            return position * 2;
        default:
            return 0;
    }
}

// Integer division truncates toward zero, so an odd dB value moves toward 0: −3 dB on the STB6100
// gives position 6 (−2 dB). Every chip but the STB6100, the STV6111 included, uses db / 2.
int BasebandGainPosition(TunerChip chip, std::int32_t db) {
    return chip == TunerChip::Stb6100 ? db / 2 + 7 : db / 2;
}

// Position 0 is 12 MHz on the STV6111, the bottom of its 12 to 100 MHz filter, and 10 MHz on the
// other chips.
std::uint8_t BandwidthMhz(TunerChip chip, int position) {
    return static_cast<std::uint8_t>(position * 2 + (chip == TunerChip::Stv6111 ? 12 : 10));
}

// Odd MHz truncate: 37 MHz on the STV6120 gives 18 − 5 = position 13, which is 36 MHz.
int BandwidthPosition(TunerChip chip, std::uint8_t mhz) {
    return mhz / 2 - (chip == TunerChip::Stv6111 ? 6 : 5);
}

bool WriteTunerBasebandGain(Stv09xxDriver& d, TunerChip chip, std::uint8_t tunerAddress,
                            std::int32_t db) {
    // The gain each driver reports as achieved is discarded, and only success is returned.
    std::int32_t actual = 0;
    switch (chip) {
        case TunerChip::Stv6110:
            return WriteStv6110BasebandGain(d, tunerAddress, db, actual);
        case TunerChip::Stb6100:
            return WriteStb6100BasebandGain(d, tunerAddress, db, actual);
        case TunerChip::Stv6120:
            return WriteStv6120BasebandGain(d, tunerAddress, db, actual);
        case TunerChip::Stv6111:
            return true;
        default:
            return false;
    }
}

bool ReadTunerBasebandGain(Stv09xxDriver& d, TunerChip chip, std::uint8_t tunerAddress,
                           std::int32_t& db, bool& pushPull) {
    switch (chip) {
        case TunerChip::Stv6110:
            return ReadStv6110BasebandGain(d, tunerAddress, db);
        case TunerChip::Stb6100:
            return ReadStb6100BasebandGain(d, tunerAddress, db, pushPull);
        case TunerChip::Stv6120:
            return ReadStv6120BasebandGain(d, tunerAddress, db);
        default:
            return false;
    }
}

bool WriteTunerBandwidth(Stv09xxDriver& d, TunerChip chip, std::uint8_t tunerAddress,
                         std::uint8_t mhz, std::uint8_t& actualMhz) {
    switch (chip) {
        case TunerChip::Stv6110:
            return WriteStv6110Bandwidth(d, tunerAddress, mhz, actualMhz);
        case TunerChip::Stv6111:
            return WriteStv6111Bandwidth(d, tunerAddress, mhz, actualMhz);
        case TunerChip::Stb6100:
            return WriteStb6100Bandwidth(d, tunerAddress, mhz, actualMhz);
        case TunerChip::Stv6120:
            return WriteStv6120Bandwidth(d, tunerAddress, mhz, actualMhz);
        default:
            return false;
    }
}

bool ReadTunerBandwidth(Stv09xxDriver& d, TunerChip chip, std::uint8_t tunerAddress,
                        std::uint8_t& mhz) {
    switch (chip) {
        case TunerChip::Stv6110:
            return ReadStv6110Bandwidth(d, tunerAddress, mhz);
        case TunerChip::Stv6111:
            return ReadStv6111Bandwidth(d, tunerAddress, mhz);
        case TunerChip::Stb6100:
            return ReadStb6100Bandwidth(d, tunerAddress, mhz);
        case TunerChip::Stv6120:
            return ReadStv6120Bandwidth(d, tunerAddress, mhz);
        default:
            return false;
    }
}

bool ReadStv6120Register(Stv09xxDriver& d, std::uint8_t reg, std::uint8_t& value) {
    return d.i2c.ReadTunerRegisterD2(kStv6120Address, reg, value);
}

bool WriteStv6120LnaAndBandPath(Stv09xxDriver& d, std::uint8_t enables) {
    return updateStv6120(d, kStv6120Paths, 0xC0, enables);
}

bool WriteStv6120RfInputPath(Stv09xxDriver& d, int path1Input, int path2Input) {
    // Each 2-bit field holds input + 1 (1 = LNA A, 2 = LNA B), path 1 in bits 0-1 and path 2 in
    // bits 2-3. Inputs 0 and 1 give 1 + 8 = 0x09.
    const auto bits = static_cast<std::uint8_t>((path1Input + 1) + 4 * (path2Input + 1));
    return updateStv6120(d, kStv6120RfInputs, 0xF0, bits);
}

int Stv6120InputItem(std::uint8_t field) {
    // Fields 0 and 1 give item 0, and fields 2 and 3 give item 1.
    return std::clamp(static_cast<int>(field & 3) - 1, 0, 1);
}

}  // namespace boardlink
