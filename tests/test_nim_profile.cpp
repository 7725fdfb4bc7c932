/*
 * Table-driven checks of `NimProfile`, the per-NIM description built by static factories.
 * `forType` gives the profile for a NIM type number. `foundAt` turns the answer read at a
 * demodulator address into a profile. `lnaFound` and `hasLna` change a profile after it is built,
 * and `frontEndGainDb` and the `is`/`has` queries derive answers from its fields. Each test builds
 * fresh profiles, so no state is shared between tests.
 */
#include <gtest/gtest.h>

#include "boardlink/stb6100.h"
#include "boardlink/stv6110.h"
#include "boardlink/stv6111.h"
#include "boardlink/stv6120.h"
#include "receiver/startup/nim_profile.h"

using boardlink::TunerChip;
using receiver::DemodChip;
using receiver::NimProfile;
using receiver::TunerFrequencySetter;

namespace {

// One row per type from 0 to 7 fixes every field, so any change to a factory default must be
// matched here. Only type 0 is unknown, and only type 7 has a second tuner address (0xC6).
TEST(NimProfile, EveryNimType) {
    const struct {
        std::uint8_t type;
        DemodChip demod;
        TunerChip tuner;
        TunerFrequencySetter setter;
        bool inverted;
        std::uint8_t address;
        std::uint16_t pathOffset;
        std::uint32_t crystalHz, minKhz, maxKhz;
        int barMaximum;  // 0: the bar keeps its maximum
        std::uint8_t secondTuner;
        bool lnaSlots, lna, autoGainBox;
        int rfLevelOffsetDb;
    } cases[] = {
        {0, DemodChip::None, TunerChip::None, nullptr, false, 0xD0, 0, 16'000'000, 650'000,
         2'600'000, 0, 0, false, false, true, -8},
        {1, DemodChip::Stv0903, TunerChip::Stv6110, boardlink::SetStv6110Frequency, false, 0xD0, 0,
         16'000'000, 650'000, 2'600'000, 31, 0, false, false, true, -8},
        {2, DemodChip::Stv0913, TunerChip::Stv6111, boardlink::SetStv6111FrequencyD0, true, 0xD0, 0,
         16'000'000, 650'000, 2'600'000, 44, 0, false, false, false, -8},
        {3, DemodChip::Stv0903, TunerChip::Stb6100, boardlink::SetStb6100Frequency, false, 0xD4, 0,
         27'000'000, 950'000, 2'150'000, 31, 0, false, false, true, -13},
        // Never detected; handled as 1.
        {4, DemodChip::Stv0903, TunerChip::Stv6110, boardlink::SetStv6110Frequency, false, 0xD0, 0,
         16'000'000, 650'000, 2'600'000, 0, 0, false, false, true, -8},
        {5, DemodChip::Stv0910, TunerChip::Stv6120, boardlink::SetStv6120Frequency, true, 0xD2, 512,
         30'000'000, 144'000, 2'450'000, 31, 0, true, false, false, -9},
        {6, DemodChip::Stv0910, TunerChip::Stv6120, boardlink::SetStv6120Frequency, true, 0xD2, 512,
         30'000'000, 144'000, 2'450'000, 31, 0, true, true, false, 1},
        {7, DemodChip::Stv0910, TunerChip::Stv6111, boardlink::SetStv6111Frequency, true, 0xD6, 512,
         30'000'000, 650'000, 2'600'000, 44, 0xC6, false, false, true, 11},
    };
    // `SCOPED_TRACE` adds the type to every failure in the row, because the loop alone would not
    // say which row broke.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "NimType " << int{c.type});
        const NimProfile p = NimProfile::forType(c.type);
        EXPECT_EQ(p.NimType, c.type);
        EXPECT_EQ(p.demodulator, c.demod);
        EXPECT_EQ(p.tuner, c.tuner);
        EXPECT_EQ(p.SetTunerFrequency, c.setter);
        EXPECT_EQ(p.spectrumInverted, c.inverted);
        EXPECT_EQ(p.DemodAddress, c.address);
        EXPECT_EQ(p.DemodPathOffset, c.pathOffset);
        EXPECT_EQ(p.CrystalFrequency, c.crystalHz);
        EXPECT_EQ(p.TuningRangeMinKhz, c.minKhz);
        EXPECT_EQ(p.TuningRangeMaxKhz, c.maxKhz);
        EXPECT_EQ(p.SymbolRateMin, 65'000u);
        // `value_or(0)` maps an empty optional to 0. A row with `barMaximum` 0, such as type 0 or
        // type 4, therefore expects no bar maximum at all, not a maximum of 0.
        EXPECT_EQ(p.BandwidthBarMaximum.value_or(0), c.barMaximum);
        EXPECT_EQ(p.tunerAddress, 0xC0);
        EXPECT_EQ(p.secondTunerAddress, c.secondTuner);
        EXPECT_EQ(p.hasTwoTuners(), c.secondTuner != 0);
        EXPECT_EQ(p.lnaSlots, c.lnaSlots);
        EXPECT_EQ(p.hasLna, c.lna);
        EXPECT_EQ(p.autoBasebandGainBox, c.autoGainBox);
        EXPECT_EQ(p.rfLevelOffsetDb, c.rfLevelOffsetDb);
        EXPECT_EQ(p.known(), c.type != 0);
        // The STV0910 NIMs are the ones with two RF inputs and the wider modulation list.
        EXPECT_EQ(p.isStv0910(), c.type >= 5);
        EXPECT_EQ(p.hasRfInputChoice(), c.type >= 5);
        EXPECT_EQ(p.hasStv6120(), c.type == 5 || c.type == 6);
        // The sense follows `spectrumInverted`: with an inverted spectrum 120 kHz comes back as
        // -120, which holds for types 2, 5, 6 and 7.
        EXPECT_EQ(p.demodulatorSenseKhz(120), c.inverted ? -120 : 120);
    }
}

// `foundAt(address, identification, previous)` shows that 0xD0 answering 0x20 gives type 1 with
// bar 31, and answering 0x51 gives type 2 with bar 44. An unknown 0x30 keeps the previous type. At
// the other addresses the address alone decides: 0xD2 with previous 1 still gives type 5.
TEST(NimProfile, WhatTheAnswerOfEachAddressMeans) {
    const struct {
        std::uint8_t address, identification, previous, type;
        std::uint8_t placedAt;
        int barMaximum;
    } cases[] = {
        {0xD0, 0x20, 0, 1, 0xD0, 31},
        {0xD0, 0x51, 0, 2, 0xD0, 44},
        // An identification no NIM has: the type stays, the place is 0xD0's, the bar is left.
        {0xD0, 0x30, 0, 0, 0xD0, 0},
        {0xD0, 0x30, 5, 5, 0xD0, 0},
        // Whatever answers at the other places.
        {0xD2, 0x51, 1, 5, 0xD2, 31},
        {0xD4, 0x20, 0, 3, 0xD4, 31},
        {0xD6, 0x51, 0, 7, 0xD6, 44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.address} << " "
                                        << int{c.identification} << " " << int{c.previous});
        const NimProfile p = NimProfile::foundAt(c.address, c.identification, c.previous);
        EXPECT_EQ(p.NimType, c.type);
        EXPECT_EQ(p.DemodAddress, c.placedAt);
        EXPECT_EQ(p.BandwidthBarMaximum.value_or(0), c.barMaximum);
    }
    // A 0xD0 answer on a board that was an STV0910 NIM takes 0xD0's path and crystal.
    const NimProfile moved = NimProfile::foundAt(0xD0, 0x30, 5);
    EXPECT_EQ(moved.DemodPathOffset, 0);
    EXPECT_EQ(moved.CrystalFrequency, 16'000'000u);
    EXPECT_EQ(moved.TuningRangeMinKhz, 650'000u);
}

// `lnaFound` on type 5 gives type 6 with type 6's RF offset (1 dB instead of -9) and keeps the
// 0xD2 address. Type 7 has no LNA slots and stays as it was.
TEST(NimProfile, AnLnaTurnsFiveIntoSix) {
    NimProfile p = NimProfile::forType(5);
    p.lnaFound();
    EXPECT_EQ(p.NimType, 6);
    EXPECT_TRUE(p.hasLna);
    EXPECT_EQ(p.rfLevelOffsetDb, NimProfile::forType(6).rfLevelOffsetDb);
    EXPECT_EQ(p.DemodAddress, 0xD2);
    // Only NIMs with LNA slots change.
    NimProfile seven = NimProfile::forType(7);
    seven.lnaFound();
    EXPECT_EQ(seven.NimType, 7);
    EXPECT_FALSE(seven.hasLna);
}

// Only types 1 to 4 belong to the family; type 0 and the STV0910 types 5 to 7 do not.
TEST(NimProfile, TheStv0903FamilyIsTheKnownSinglePathNims) {
    // Their LDPC counter counts in twenties and is cleared after each read; the decoder read-out
    // reads their registers.
    const struct {
        std::uint8_t type;
        bool family;
    } cases[] = {{0, false}, {1, true},  {2, true},  {3, true},
                 {4, true},  {5, false}, {6, false}, {7, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(NimProfile::forType(c.type).isStv0903Family(), c.family) << int{c.type};
    }
    // An STV0910 NIM with its LNA found stays out; a 0xD0 answer no NIM has is not one either.
    NimProfile six = NimProfile::forType(5);
    six.lnaFound();
    EXPECT_FALSE(six.isStv0903Family());
    EXPECT_FALSE(NimProfile::foundAt(0xD0, 0x30, 0).isStv0903Family());
}

// Only types 1, 3 and 7 have a gain curve; every other type gives an empty optional. For type 1
// the gain falls from 23 dB at 650000 kHz to 10 dB at 2600000 kHz, with 19 dB at 1255000 kHz.
TEST(NimProfile, FrontEndGainByTunerFrequency) {
    const struct {
        std::uint8_t type;
        std::uint32_t tunerKhz;
        std::optional<std::int64_t> gainDb;
    } cases[] = {
        {1, 650'000, 23},
        {1, 2'600'000, 10},
        {1, 1'255'000, 19},
        {3, 950'000, 21},
        {3, 2'150'000, 15},
        {7, 650'000, 22},
        {7, 2'600'000, 10},
        {2, 1'255'000, {}},
        {4, 1'255'000, {}},
        {5, 1'255'000, {}},
        {6, 1'255'000, {}},
        {0, 1'255'000, {}},
        // Below the slope's start the gain rises.
        {1, 500'000, 24},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NimProfile::forType(c.type).frontEndGainDb(c.tunerKhz), c.gainDb)
            << int{c.type} << " " << c.tunerKhz;
    }
}

}  // namespace
