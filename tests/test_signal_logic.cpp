#include <gtest/gtest.h>

#include "tests/qt_print.h"

#include <QtEndian>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "receiver/measurements/signal_logic.h"
#include "receiver/measurements/tick_period.h"

using namespace receiver;

namespace {

TEST(SignalLogic, RfLevelFromTheTwoAgcs) {
    struct Case {
        std::uint8_t nim;
        int offset;
    } const offsets[] = {{1, -8}, {2, -8}, {3, -13}, {4, -8}, {5, -9}, {6, 1}, {7, 11}, {0, -8}};
    for (const Case& c : offsets) {
        SCOPED_TRACE(int(c.nim));
        EXPECT_EQ(RfLevelOffsetDb(c.nim), c.offset);
        // A gain of 45.0 dB reads -45 - offset at the input.
        EXPECT_DOUBLE_EQ(Agc1LevelDb(450, c.nim), -45.0 - c.offset);
    }
    // While the AGC1 regulates (raw above 10) the AGC2 is left out.
    EXPECT_EQ(RfLevelDbm(11, -37.4, -20), -37);
    EXPECT_EQ(RfLevelDbm(10, -37.4, -20), -57);
    EXPECT_EQ(RfLevelDbm(0, -37.5, 0), -38);  // halves to even
    EXPECT_NEAR(CarrierLockGauge(0x7F), 100, 1e-9);
    EXPECT_NEAR(CarrierLockGauge(0xC0), 0, 1e-9);  // -64
}

TEST(SignalLogic, CnTextsAndGaugeRange) {
    // 15.0 .. 15.9 dB keep the range; 16.0 switches to 45, 14.9 to 15.
    EXPECT_EQ(NoiseGaugeMax(149, 45), 15);
    EXPECT_EQ(NoiseGaugeMax(150, 45), 45);
    EXPECT_EQ(NoiseGaugeMax(159, 15), 15);
    EXPECT_EQ(NoiseGaugeMax(160, 15), 45);

    struct Case {
        QString (*format)(std::int32_t);
        std::int32_t cnr;
        const char* text;
    } const texts[] = {
        {NoiseTextS2, 14, "1.4 dB"},
        {NoiseTextS2, 15, "2 dB"},  // 1.5 rounds to even
        {NoiseTextS2, 25, "2 dB"},
        {NoiseTextS2, 87, "9 dB"},
        {NoiseTextS2Stv0910, 87, "8.7dB"},
        {NoiseTextS2Stv0910, -12, "-1.2dB"},
        {NoiseTextDvbsStv0910, 149, "14.9dB"},
        {NoiseTextDvbsStv0910, 155, "16dB"},
        {NoiseTextDvbs, 9, "0.9 dB"},
        {NoiseTextDvbs, 105, "10 dB"},
    };
    for (const Case& c : texts) {
        EXPECT_EQ(c.format(c.cnr), c.text) << c.cnr;
    }
    EXPECT_EQ(CorrectS2CnrRef87(120, 18, 2'000'000), 100);  // 16APSK: / 1.2
    EXPECT_EQ(CorrectS2CnrRef87(107, 6, 500'000), 100);     // QPSK below 1 MS/s: / 1.07
    EXPECT_EQ(CorrectS2CnrRef87(107, 6, 1'000'000), 107);
    EXPECT_EQ(MarginText(87, 3.1), "D6");
    EXPECT_EQ(MarginText(35, 3.0), "D0");  // 0.5 rounds to even
    // A C/N figure of the settings far out of range: the margin is held to the text's range.
    EXPECT_EQ(MarginText(600, -99999999999.0), "D2147483647");
    EXPECT_EQ(MarginText(600, -1e300), "D2147483647");
    EXPECT_EQ(MarginText(std::numeric_limits<std::int32_t>::min(), 1e12), "D-2147483648");
}

TEST(SignalLogic, RealFrequencyAndBasebandGain) {
    // 10 kHz above a tuner at 1255000 kHz, LNB 9750000 kHz added back.
    EXPECT_EQ(RealFrequencyKhz(10, 1'255'000, 1'255'000, 0, 9'750'000, false),
              1'255'010 - 9'750'000);
    EXPECT_EQ(RealFrequencyKhz(10, 1'255'000, 1'255'000, 0, 9'750'000, true), 11'005'010);
    // A +2 ppm board: 2.51 kHz of its IF is taken off (rounded).
    EXPECT_EQ(RealFrequencyKhz(0, 1'255'000, 1'255'000, 2.0, 0, false), 1'254'997);

    const BasebandGainThresholds t{300, 20000, 0};
    EXPECT_EQ(NextBasebandGain(1, 5000, 400, 4, t), 5);   // AGC2 high: up
    EXPECT_EQ(NextBasebandGain(1, 30000, 100, 4, t), 3);  // AGC1 high: down
    EXPECT_EQ(NextBasebandGain(1, 50, 100, 8, t), 8);     // already at the top
    EXPECT_EQ(NextBasebandGain(3, 30000, 100, 2, t), 2);  // STB6100 floor
    EXPECT_EQ(NextBasebandGain(3, 50, 100, 13, t), 14);   // AGC1 low: up to 14
    EXPECT_EQ(NextBasebandGain(5, 50, 400, 4, t), 4);     // not on this NIM
}

TEST(SignalLogic, MerToneImage) {
    // 250 Hz per dB all the way up to the last tone under 6615 Hz; nothing above it.
    const struct {
        std::int32_t merValue;
        std::optional<double> hz;
    } pitches[] = {
        {20, 500.0},   {100, 2500.0}, {220, 5500.0},       {221, 5525.0},
        {240, 6000.0}, {264, 6600.0}, {265, std::nullopt}, {400, std::nullopt},
    };
    for (const auto& c : pitches) {
        EXPECT_EQ(MerTonePitchHz(c.merValue), c.hz) << c.merValue;
    }

    const QByteArray image = MerToneImage(2500, 80, 80);
    ASSERT_EQ(image.size(), 46 + 882);
    const char* p = image.constData();
    EXPECT_EQ(QByteArray(p, 4), "RIFF");
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 4), 920u);
    EXPECT_EQ(QByteArray(p + 8, 8), "WAVEfmt ");
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 16), 18u);
    EXPECT_EQ(qFromLittleEndian<quint16>(p + 20), 1);
    EXPECT_EQ(qFromLittleEndian<quint16>(p + 22), 1);
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 24), 11025u);
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 28), 11025u);
    EXPECT_EQ(qFromLittleEndian<quint16>(p + 32), 1);
    EXPECT_EQ(qFromLittleEndian<quint16>(p + 34), 8);
    EXPECT_EQ(qFromLittleEndian<quint16>(p + 36), 0);
    EXPECT_EQ(QByteArray(p + 38, 4), "data");
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 42), 882u);
    for (int k = 0; k < 882; ++k) {
        const int want = int(std::trunc(std::sin(2 * M_PI * 2500 * k / 11025.0) * 80)) + 127;
        ASSERT_EQ(std::uint8_t(p[46 + k]), want) << k;
    }
    EXPECT_EQ(std::uint8_t(p[46]), 127);
    EXPECT_EQ(std::uint8_t(p[47]), 206);  // trunc(79.1) + 127
}

TEST(SignalLogic, ConstellationSamplesAndTracePositions) {
    EXPECT_EQ(ScaledSymbol(150, 1.0), 128);
    EXPECT_EQ(ScaledSymbol(-200, 1.0), -128);
    EXPECT_EQ(ScaledSymbol(100, 1.2), 120);
    EXPECT_EQ(ScaledSymbol(-107, 1.2), -128);
    EXPECT_EQ(ScaledSymbol(5, 0.98), 5);
    // Item 6: half a scan width is 125 kHz. The target sits on the centre line, an offset a
    // half width above it on the right edge, below it on the left one.
    EXPECT_EQ(TraceX(236, 200, 200, 6), 118);
    EXPECT_EQ(TraceX(236, 200, 325, 6), 236);
    EXPECT_EQ(TraceX(236, 200, 75, 6), 0);
    // Item 0: 8000 kHz.
    EXPECT_EQ(TraceX(236, 0, 4000, 0), 177);
}

TEST(TickBytes, FollowTheTotalAndItsResets) {
    TickBytes bytes;
    EXPECT_EQ(bytes.take(13160), 13160);
    EXPECT_EQ(bytes.take(26320), 13160);
    // Reset by the reader between two ticks: what came since counts, never a negative value.
    EXPECT_EQ(bytes.take(2632), 2632);
    bytes.reset();
    EXPECT_EQ(bytes.take(0), 0);
}

// The byte-flow LED by sequences of ticks: each tick's bytes, the LED state it sees, and the
// change it must make.
TEST(ByteFlowLed, SwitchesOnAtOnceAndOffOnlyAfterTwoQuietTicks) {
    struct Tick {
        std::int32_t bytes;
        bool on;
        ByteLedChange change;
    };
    struct Case {
        const char* name;
        std::vector<Tick> ticks;
    };
    using enum ByteLedChange;
    const Case cases[] = {
        {"flow starts", {{100, false, None}, {101, false, SwitchOn}, {101, true, None}}},
        {"4 to 100 bytes keep the state", {{4, true, None}, {100, true, None}, {4, false, None}}},
        {"a starved tick is not a lost stream", {{3, true, None}, {5000, true, None}}},
        {"two quiet ticks in a row are", {{0, true, None}, {3, true, SwitchOff}}},
        {"bytes between quiet ticks start the count again",
         {{0, true, None}, {4, true, None}, {0, true, None}, {0, true, SwitchOff}}},
        {"an LED that is off stays off", {{0, false, None}, {0, false, None}, {3, false, None}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteFlowLed led;
        for (std::size_t i = 0; i < c.ticks.size(); ++i) {
            const Tick& t = c.ticks[i];
            EXPECT_EQ(led.step(t.bytes, t.on), t.change) << "tick " << i;
        }
    }
}

}  // namespace
