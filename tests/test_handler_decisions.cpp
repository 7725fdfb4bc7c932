// The front panel handlers' last decisions, without a window: the automatic PID switch, whether
// the analysed program already plays, and what the carrier-loop controls write.

#include <gtest/gtest.h>

#include "receiver/loops/loop_controls.h"
#include "receiver/ts/pid_detection.h"

using namespace receiver;

namespace {

// Tag 1 arms detection and increments the generation, which wraps from 0xFFFFFFFF to 0. Any other
// tag disarms, zeroes the generation and re-enables the ini PIDs. French is chosen only for the
// exact UTF-8 word "Français", which is why the strings go through fromUtf8.
TEST(PidDetectionSwitch, ArmsANewGenerationOnlyForTagOne) {
    const struct {
        const char* name;
        int tag;
        std::uint32_t generation;
        const char* langue;
        bool arm;
        std::uint32_t newGeneration;
        bool french, iniEnabled;
    } cases[] = {
        {"armed, French", 1, 7, "Français", true, 8, true, false},
        {"armed, English", 1, 7, "English", true, 8, false, false},
        // Only the exact word chooses French.
        {"armed, unaccented", 1, 0, "Francais", true, 1, false, false},
        {"generation wraps", 1, 0xFFFFFFFFu, "English", true, 0, false, false},
        {"disarmed", 0, 7, "Français", false, 0, false, true},
        {"any other tag disarms", 2, 7, "English", false, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PidDetectionSwitch s =
            ButtonGetPidSwitched(c.tag, c.generation, QString::fromUtf8(c.langue));
        EXPECT_EQ(s.Arm, c.arm);
        EXPECT_EQ(s.Generation, c.newGeneration);
        EXPECT_EQ(s.French, c.french);
        EXPECT_EQ(s.IniPidsEnabled, c.iniEnabled);
    }
}

// A playing graph counts only when both its video and audio codec IDs equal the analysed ones. A
// graph with codecs {0, 0} counts as a mismatch, not as unknown; only nullopt means unknown.
TEST(AnalysedProgram, PlaysOnlyWhenThePlayingGraphHasItsCodecs) {
    const CodecIds mpeg2Mpa{1, 1};
    const struct {
        const char* name;
        bool graphPlaying;
        std::optional<CodecIds> graph;
        bool plays;
    } cases[] = {
        {"same codecs", true, mpeg2Mpa, true},
        {"another video codec", true, CodecIds{2, 1}, false},
        {"another audio codec", true, CodecIds{1, 2}, false},
        {"no codecs in the graph", true, CodecIds{0, 0}, false},
        // Without a graph playing, or with its codecs unknown, the PIDs decide alone.
        {"graph stopped", false, CodecIds{2, 3}, true},
        {"codecs unknown", true, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TmrAnalyseDVBTimer(c.graphPlaying, c.graph, mpeg2Mpa), c.plays);
    }
}

// The controls as the form starts them, with only bit6 and bit2 of the derotator checked.
DerotatorControls startControls() {
    // Bits 6 and 2 make carcfg 0x40 | 0x04 = 0x44, the value the next test expects.
    DerotatorControls c;
    c.CarcfgBits[6] = true;
    c.CarcfgBits[2] = true;
    c.AclcMantissa = 1;
    c.PllCorrectionQpsk = 10;
    c.BclcMantissa = 2;
    c.BclcExponent = 9;
    c.S2AlphaMantissa = {1, 1, 2, 1};
    c.S2PllCorrection = {11, 10, 8, 8};
    c.S2BetaMantissa = {0, 0, 1, 1};
    c.S2BetaExponent = {4, 4, 6, 6};
    c.CarFreqExponent = 1;
    c.CarFreqBeta = 11;
    c.RtcAlpha = 6;
    c.RtcBeta = 8;
    return c;
}

// Each expected byte reads as the mantissa in the upper nibble and the exponent in the lower one.
// ACLC 0x1C is mantissa 1 with exponent 12, BCLC 0x29 is 2 with 9, and the S2 QPSK beta 0x84 is
// mark bit 0x80 with mantissa 0 and exponent 4. The S2 alpha exponents come out equal to the PLL
// corrections set just above.
TEST(DerotatorControls, AlphaExponentsFollowThePllCorrections) {
    DerotatorControls c = startControls();
    c.PllCorrectionQpsk = 12;
    c.S2PllCorrection = {3, 12, 5, 14};
    const boardlink::DerotatorConfig d = ChangeDerotatorConfig(c);
    EXPECT_EQ(d.carcfg, 0x44);
    // The QPSK correction at 12 with mantissa 1 writes ACLC 0x1C.
    EXPECT_EQ(boardlink::loopCoefByte(d.aclc, false), 0x1C);
    // DVB-S's beta has no mark bit; the DVB-S2 betas have it.
    EXPECT_EQ(boardlink::loopCoefByte(d.bclc, false), 0x29);
    EXPECT_EQ(boardlink::loopCoefByte(d.s2Beta[boardlink::kQpsk], true), 0x84);
    const int alphaExponents[] = {3, 12, 5, 14};
    const int alphaMantissas[] = {1, 1, 2, 1};
    const int betaExponents[] = {4, 4, 6, 6};
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(d.s2Alpha[m].exponent, alphaExponents[m]);
        EXPECT_EQ(d.s2Alpha[m].mantissa, alphaMantissas[m]);
        EXPECT_EQ(d.s2Beta[m].exponent, betaExponents[m]);
    }
    EXPECT_EQ(d.carFreqExponent, 1);
    EXPECT_EQ(d.carFreqBeta, 11);
    EXPECT_EQ(d.rtcAlpha, 6);
    EXPECT_EQ(d.rtcBeta, 8);
}

// Starting from default controls with no bits set, a single box must give exactly its own bit, for
// example bit 5 giving 0x20.
TEST(DerotatorControls, EveryBoxReachesItsCarcfgBit) {
    for (std::size_t bit = 0; bit < 8; ++bit) {
        SCOPED_TRACE(bit);
        DerotatorControls c;
        c.CarcfgBits[bit] = true;
        EXPECT_EQ(ChangeDerotatorConfig(c).carcfg, 1u << bit);
    }
}

// Only item 1 switches a loop on, and short search follows on. Item 0 and -1, which means no
// selection, both mean off.
TEST(LoopSwitches, OnlyOnSearchesAndEachSwitchNamesItsLoop) {
    const struct {
        int item;
        bool on;
    } cases[] = {{0, false}, {1, true}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const LoopSwitch one = rgDerot1OnOFFClick(c.item);
        const LoopSwitch two = rgDerot2OnOFFClick(c.item);
        EXPECT_EQ(one.Which, 1);
        EXPECT_EQ(two.Which, 2);
        for (const LoopSwitch& s : {one, two}) {
            EXPECT_EQ(s.On, c.on);
            EXPECT_EQ(s.ShortSearch, c.on);
        }
    }
}

// -1, meaning no selected item, writes 0; every other index passes through unchanged.
TEST(LoopSwitches, ASelectorWithoutAnItemWritesZero) {
    EXPECT_EQ(selectorValue(-1), 0u);
    EXPECT_EQ(selectorValue(0), 0u);
    EXPECT_EQ(selectorValue(3), 3u);
    EXPECT_EQ(selectorValue(7), 7u);
}

}  // namespace
