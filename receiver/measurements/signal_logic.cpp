/*
 * Turns raw demodulator and tuner readings into the numbers and texts the signal displays show,
 * and builds a tone's sound file. Every function is a calculation over its arguments alone, except
 * that the NIM type is looked up in NimProfile for the RF level offset and the tuner chip, and the
 * real frequency goes through foundFrequencyKhz. Nothing is kept here between calls. Callers carry
 * what must persist, such as the C/N gauge's current maximum passed back into NoiseGaugeMax and
 * the baseband gain position passed back into NextBasebandGain.
 */
#include "receiver/measurements/signal_logic.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/delphi_format.h"
#include "receiver/startup/nim_profile.h"
#include "receiver/tuning/tuning_logic.h"

namespace receiver {

int RfLevelOffsetDb(std::uint8_t nimType) {
    return NimProfile::forType(nimType).rfLevelOffsetDb;
}

double Agc1LevelDb(std::int32_t gainTenths, std::uint8_t nimType) {
    // The gain comes in tenths of a dB and is negated: 350 tenths with an offset of 5 give -35 - 5
    // = -40 dB.
    return -gainTenths / 10.0 - RfLevelOffsetDb(nimType);
}

int RfLevelDbm(std::uint16_t agc1Raw, double agc1Db, double agc2Db) {
    // With AGC1 raw at 10 or less the two gains are summed before rounding; std::nearbyint follows
    // the current rounding mode, by default to nearest with halves to even, so -40.5 gives -40.
    return static_cast<int>(std::nearbyint(agc1Raw > 10 ? agc1Db : agc1Db + agc2Db));
}

double CarrierLockGauge(std::uint8_t indicator) {
    // The byte is read as signed and shifted by 64 over a span of 191: 127 gives 100, 0xC0 (-64)
    // gives 0, 0 gives about 33.5; bytes below -64 come out negative.
    return (static_cast<std::int8_t>(indicator) + 64) * 100.0 / 191;
}

double NoiseGaugeMax(std::int32_t cnrTenths, double currentMax) {
    // From 150 to 159 tenths the current maximum is kept, so a C/N hovering near 15 dB does not
    // flip the range on every tick.
    if (cnrTenths >= 160) {
        return 45;
    }
    if (cnrTenths < 150) {
        return 15;
    }
    return currentMax;
}

namespace {

QString oneDecimal(const char* format, std::int32_t cnrTenths) {
    return platform::delphiFormat(QString::fromLatin1(format), {cnrTenths / 10.0});
}

QString whole(const char* format, std::int32_t cnrTenths) {
    // Rounded to whole dB before formatting: 127 tenths gives 13, while 125 gives 12 under the
    // default halves-to-even rounding.
    return platform::delphiFormat(QString::fromLatin1(format),
                                  {static_cast<int>(std::nearbyint(cnrTenths / 10.0))});
}

}  // namespace

QString NoiseTextS2Stv0910(std::int32_t cnrTenths) {
    return oneDecimal("%.1fdB", cnrTenths);
}

QString NoiseTextS2(std::int32_t cnrTenths) {
    // One decimal only below 15 tenths: 12 gives "1.2 dB", 234 gives "23 dB".
    return cnrTenths < 15 ? oneDecimal("%.1f dB", cnrTenths) : whole("%d dB", cnrTenths);
}

QString NoiseTextDvbsStv0910(std::int32_t cnrTenths) {
    // No space before dB, and one decimal up to 14.9 dB: 149 gives "14.9dB", 150 gives "15dB".
    return cnrTenths < 150 ? oneDecimal("%.1fdB", cnrTenths) : whole("%ddB", cnrTenths);
}

QString NoiseTextDvbs(std::int32_t cnrTenths) {
    return cnrTenths < 10 ? oneDecimal("%.1f dB", cnrTenths) : whole("%d dB", cnrTenths);
}

std::int32_t CorrectS2CnrRef87(std::int32_t cnrTenths, std::uint8_t modcodType,
                               std::uint32_t symbolRateSps) {
    // Types above 17 take only the division by 1.2 (120 tenths become 100); lower types are
    // divided by 1.07 only below 1 000 000 symbols per second (107 becomes 100).
    if (modcodType > 17) {
        return static_cast<std::int32_t>(std::nearbyint(cnrTenths / 1.2));
    }
    if (symbolRateSps < 1'000'000) {
        return static_cast<std::int32_t>(std::nearbyint(cnrTenths / 1.07));
    }
    return cnrTenths;
}

QString MarginText(std::int32_t cnrTenths, double cnNeeded) {
    // The C/N needed comes from settings figures that may be anything: the margin shown is held
    // to what the text can say rather than cast out of range.
    constexpr double kLowest = std::numeric_limits<int>::min();
    constexpr double kHighest = std::numeric_limits<int>::max();
    // The tenths are brought to dB before subtracting, then rounded: 125 tenths against 9.0 dB
    // needed gives 3.5, rounded to 4, shown as "D4". A NaN fails the comparison below and shows as
    // the lowest int.
    const double margin = std::nearbyint(cnrTenths / 10.0 - cnNeeded);
    const double held = margin >= kLowest ? std::min(margin, kHighest) : kLowest;
    return QStringLiteral("D") + QString::number(static_cast<int>(held));
}

std::int64_t RealFrequencyKhz(std::int32_t deviationKhz, std::uint32_t tunerKhz,
                              std::uint32_t ifDemandedKhz, double ppm, std::uint32_t lnbOffsetKhz,
                              bool lnbBelow) {
    const std::int64_t f = foundFrequencyKhz(tunerKhz, deviationKhz, ifDemandedKhz, ppm);
    return lnbBelow ? f + lnbOffsetKhz : f - lnbOffsetKhz;
}

int NextBasebandGain(std::uint8_t nimType, std::uint16_t agc1Raw, std::uint16_t agc2Raw,
                     int position, const BasebandGainThresholds& t) {
    // Only the tuners with a baseband gain in 2 dB steps: the STV6110 (0..8) and the STB6100
    // (2..14).
    const boardlink::TunerChip tuner = NimProfile::forType(nimType).tuner;
    int top = 0;
    int bottom = 0;
    if (tuner == boardlink::TunerChip::Stv6110) {
        top = 8;
    } else if (tuner == boardlink::TunerChip::Stb6100) {
        top = 14;
        bottom = 2;
    } else {
        return position;
    }
    // Raises by one step when AGC2 is above its high threshold or AGC1 is less than 100 above its
    // low threshold, never past the top.
    if ((agc2Raw > t.Agc2High || agc1Raw < t.Agc1Low + 100) && position < top) {
        ++position;
    }
    // Checked after raising, so when both conditions hold in one call they cancel out; each call
    // moves the position by at most one step.
    if (agc1Raw > t.Agc1High && position > bottom) {
        --position;
    }
    return position;
}

int TraceX(int width, std::int32_t targetKhz, std::int32_t offsetKhz, int scanWidthItem) {
    // Half the scan width in kHz: item 0 gives 16000/2 = 8000, item 1 gives 4000; a negative item
    // is taken as 0.
    const double half = 16000.0 / (2 << std::max(0, scanWidthItem));
    // An offset above the target lands left of centre: width 400, target 0, offset 4000 and item 0
    // give 200 - round(4000/8000 * 200) = 100.
    return width / 2 -
           static_cast<int>(std::nearbyint((targetKhz - offsetKhz) / half * (width / 2)));
}

std::int32_t ScaledSymbol(std::int32_t value, double scale) {
    return std::clamp<std::int32_t>(static_cast<std::int32_t>(std::nearbyint(value * scale)), -128,
                                    128);
}

std::optional<double> MerTonePitchHz(std::int32_t merValue) {
    // The limit is 0.6 x 11025 = 6615 Hz: 264 gives 6600 Hz and plays, 265 gives 6625 Hz and
    // returns none; zero and negative values pass.
    const double hz = merValue * 25.0;
    if (hz > kMerToneMaxHz) {
        return std::nullopt;
    }
    return hz;
}

QByteArray MerToneImage(double frequencyHz, int durationMs, int amplitude) {
    // One byte per sample, truncated: 100 ms gives 1102 bytes.
    const quint32 dataSize = static_cast<quint32>(durationMs) * kMerToneRate / 1000;
    // 46 header bytes: the 12-byte RIFF header, the fmt chunk's 8-byte header and 18-byte body,
    // and the data chunk's 8-byte header.
    QByteArray image(46 + static_cast<qsizetype>(dataSize), '\0');
    char* p = image.data();
    auto text = [&](int at, const char* four) { std::memcpy(p + at, four, 4); };
    auto u16 = [&](int at, quint16 v) { qToLittleEndian(v, p + at); };
    auto u32 = [&](int at, quint32 v) { qToLittleEndian(v, p + at); };
    text(0, "RIFF");
    u32(4, 38 + dataSize);
    text(8, "WAVE");
    text(12, "fmt ");
    u32(16, 18);
    u16(20, 1);  // PCM
    u16(22, 1);  // mono
    u32(24, kMerToneRate);
    u32(28, kMerToneRate);  // block align x rate
    u16(32, 1);             // block align
    u16(34, 8);             // bits per sample
    u16(36, 0);             // extra size
    text(38, "data");
    u32(42, dataSize);
    for (quint32 k = 0; k < dataSize; ++k) {
        const double s = std::sin(2 * M_PI * frequencyHz * k / kMerToneRate) * amplitude;
        // The sine is scaled by amplitude, truncated toward zero and centred on 127 for unsigned
        // 8-bit PCM, so an amplitude of 100 spans 27..227.
        p[46 + k] =
            static_cast<char>(static_cast<std::uint8_t>(static_cast<int>(std::trunc(s)) + 127));
    }
    return image;
}

}  // namespace receiver
