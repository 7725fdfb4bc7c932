#include <gtest/gtest.h>

#include "tests/qt_print.h"

#include "receiver/fec/fec_logic.h"
#include "receiver/fec/modcod_lists.h"

using namespace receiver;

namespace {

TEST(FecLogic, UsefulTsRateOfTheChannel) {
    struct Case {
        const char* name;
        std::uint16_t sr;
        std::uint8_t type;
        bool shortFrame;
        const char* fec;
        std::uint8_t bits;
        bool pilots;
        double want;
    } const cases[] = {
        {"DVB-S 1/2", 1000, 1, false, "1/2", 2, false, 1000 * 2 * 0.5 * 188 / 204.0},
        {"DVB-S2 QPSK 1/2", 1000, 2, false, "1/2", 2, false, 1000 * 2 * 32128 / 64980.0},
        // The default QO-100 station: 42960-bit frames of 64980 bits.
        {"DVB-S2 QPSK 2/3 at 250", 250, 2, false, "2/3", 2, false, 250 * 2 * 42960 / 64980.0},
        // 8PSK 3/4 with pilots: 240 slots, 14 pilot blocks.
        {"DVB-S2 8PSK 3/4 pilots", 2000, 2, false, "3/4", 3, true,
         2000 * 3 * (48600 - 192 - 80) / double(64800 + 3 * (90 + 36 * 14))},
        // Short frames of 2/3: rate 2/3, 168 parity bits.
        {"DVB-S2 short 2/3", 1000, 2, true, "2/3", 2, false,
         1000 * 2 * (10800 - 168 - 80) / double(16200 + 180)},
        {"bits per symbol clamped", 1000, 2, false, "1/2", 9, false,
         1000 * 5 * 32128 / double(64800 + 5 * 90)},
        {"no standard", 1000, 0, false, "1/2", 2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsRateCalculator calc;
        EXPECT_NEAR(calc.ComputedTSBitrate(c.sr, c.type, c.shortFrame, c.fec, c.bits, c.pilots),
                    c.want, 1e-6);
    }
}

TEST(FecLogic, AnUnknownCodeKeepsThePreviousRate) {
    TsRateCalculator calc;
    const double half = calc.ComputedTSBitrate(1000, 1, false, "1/2", 2, false);
    EXPECT_DOUBLE_EQ(calc.ComputedTSBitrate(1000, 1, false, "    ERR", 2, false), half);
    const double s2 = calc.ComputedTSBitrate(1000, 2, false, "3/4", 2, false);
    // Short frames have no 9/10: the 3/4 of the previous call stays (with the short parity
    // only when a short code was found).
    EXPECT_DOUBLE_EQ(calc.ComputedTSBitrate(1000, 2, false, "Fec?", 2, false), s2);
    EXPECT_DOUBLE_EQ(calc.ComputedTSBitrate(1000, 1, false, "", 2, false), half);
    QStringList log;
    calc.ComputedTSBitrate(1000, 2, false, "1/2", 2, false,
                           [&](const QString& line) { log << line; });
    EXPECT_EQ(log, QStringList({"PLFRAME_length= 64980", "DFL= 32128"}));
}

TEST(FecLogic, CnNeededAndFrameTexts) {
    const Adjustments none;
    Adjustments adjusted;
    adjusted.Adjust8PSK = 0.26;
    adjusted.Adjust32APSK = -1;
    EXPECT_DOUBLE_EQ(CnNeededDvbs2(6, none), 3.1);        // QPSK 2/3
    EXPECT_DOUBLE_EQ(CnNeededDvbs2(1, none), -2.4);       // -2.35, halves to even
    EXPECT_DOUBLE_EQ(CnNeededDvbs2(14, adjusted), 8.2);   // 8PSK 3/4: 7.91 + 0.26
    EXPECT_DOUBLE_EQ(CnNeededDvbs2(28, adjusted), 15.0);  // 32APSK 9/10: 15.05 in binary
    EXPECT_DOUBLE_EQ(CnNeededDvbs2(11, adjusted), 6.4);   // QPSK keeps its own adjustment
    // A correction near the largest a settings file can write stays a number.
    Adjustments huge;
    huge.AdjustQPSK = 1.7e308;
    huge.Adjust8PSK = -1.7e308;
    EXPECT_DOUBLE_EQ(CnNeededDvbs2(6, huge), 1.7e308);
    EXPECT_DOUBLE_EQ(CnNeededDvbs2(14, huge), -1.7e308);
    EXPECT_EQ(BitsPerSymbolOfModcod(11), 2);
    EXPECT_EQ(BitsPerSymbolOfModcod(12), 3);
    EXPECT_EQ(BitsPerSymbolOfModcod(23), 4);
    EXPECT_EQ(BitsPerSymbolOfModcod(24), 5);

    EXPECT_EQ(FrameSuffix(0), "_L");
    EXPECT_EQ(FrameSuffix(1), "_LP");
    EXPECT_EQ(FrameSuffix(2), "_S");
    EXPECT_EQ(FrameSuffix(3), "_SP");
    EXPECT_EQ(RollOffFromTmgobs(0x12).Text, "35");
    EXPECT_EQ(RollOffFromTmgobs(0xD2).Text, "15");
    EXPECT_EQ(RollOffFromTmgobs(0x52).RollOff, 0.25);
    EXPECT_FALSE(RollOffFromTmgobs(0x13).RollOff);  // not the valid pattern

    ConfigSetup config;
    config.CNRmini_S_34 = "4.2dB";
    ASSERT_NE(CnrMiniTextFor(config, "3/4"), nullptr);
    EXPECT_EQ(*CnrMiniTextFor(config, "3/4"), "4.2dB");
    EXPECT_EQ(CnrMiniTextFor(config, "    ERR"), nullptr);
    EXPECT_EQ(ParseCnNeededText("4.2dB"), 4.2);
    EXPECT_FALSE(ParseCnNeededText("four dB"));
    EXPECT_EQ(DvbsFecTextForItem(6), "7/8");
    EXPECT_TRUE(DvbsFecTextForItem(0).isEmpty());  // "All"
}

TEST(FecLogic, GaugesAndCounters) {
    EXPECT_EQ(LdpcErrorPercent(64), 0);
    EXPECT_EQ(LdpcErrorPercent(3240), 50);
    EXPECT_EQ(LdpcErrorPercent(6480), 100);
    EXPECT_EQ(LdpcErrorPercent(1'000'000), 100);
    EXPECT_EQ(TsErrorEventRate(10, 200, false), 530);
    // Low SR: 10 x 37.35 x (1 - 75 / 540) = 321.6
    EXPECT_EQ(TsErrorEventRate(10, 200, true), 322);
    const BitrateScopeRange r = ScopeRangeFor(330);
    EXPECT_EQ(r.Max, 410);  // 41.25 -> 41
    EXPECT_EQ(r.Min, 250);  // 24.75 -> 25
    EXPECT_EQ(r.GridYstep, 8);
    EXPECT_STREQ(ErrorTypeTextsDvbs2[2], "BCH errors");
    EXPECT_STREQ(ErrorTypeTextsDvbs[15], "TS packet bitrate");
}

}  // namespace

namespace {

TEST(ModcodLists, TheSingleListEnablesOneModcod) {
    EXPECT_EQ(ModcodCode4Bits(0, 0), 0xD);  // long, pilots
    EXPECT_EQ(ModcodCode4Bits(0, 1), 0xE);  // long, no pilots
    EXPECT_EQ(ModcodCode4Bits(1, 0), 0x7);  // short, pilots
    EXPECT_EQ(ModcodCode4Bits(1, 1), 0xB);  // short, no pilots
    struct Case {
        int modcod;
        std::uint8_t code;
        std::uint8_t index;
        std::uint8_t value;
    } const cases[] = {
        {7, 0xD, 0xC, 0xDF},   // QPSK 3/4, long with pilots: high nibble
        {16, 0xB, 0x7, 0xBB},  // 8PSK 8/9, short without pilots
        {28, 0xE, 0x1, 0xF6},  // 32APSK 9/10, long without pilots
        {4, 0xD, 0xD, 0xFD},   // an even MODCOD: low nibble
        {11, 0xE, 0xA, 0xAF},  // QPSK 9/10 has no short frames
        {22, 0xD, 0x4, 0x3D}, {23, 0xE, 0x4, 0x2F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modcod);
        const auto write = SingleModcodWrite(c.modcod, c.code);
        ASSERT_TRUE(write);
        EXPECT_EQ(write->Index, c.index);
        EXPECT_EQ(write->Value, c.value);
    }
    EXPECT_FALSE(SingleModcodWrite(0, 0xD));
    EXPECT_FALSE(SingleModcodWrite(29, 0xD));
}

}  // namespace
