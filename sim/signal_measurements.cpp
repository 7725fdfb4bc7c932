#include "signal_measurements.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "demod_measurements.h"

namespace sim {
namespace {

struct CodeRate {
    double normal;   // code rate of normal frames
    int parity;      // BCH parity bits of normal frames (168 on short frames)
    double shorter;  // effective rate of short frames; 0: none
};

// By the rate's position in the MODCOD list: 1/4, 1/3, 2/5, 1/2, 3/5, 2/3, 3/4, 4/5, 5/6,
// 8/9, 9/10.
constexpr std::array<CodeRate, 11> kCodeRates = {{
    {1.0 / 4, 192, 1.0 / 5},
    {1.0 / 3, 192, 1.0 / 3},
    {2.0 / 5, 192, 2.0 / 5},
    {1.0 / 2, 192, 4.0 / 9},
    {3.0 / 5, 192, 3.0 / 5},
    {2.0 / 3, 160, 2.0 / 3},
    {3.0 / 4, 192, 11.0 / 15},
    {4.0 / 5, 192, 7.0 / 9},
    {5.0 / 6, 160, 37.0 / 45},
    {8.0 / 9, 128, 8.0 / 9},
    {9.0 / 10, 128, 0},
}};

struct Dvbs2Modcod {
    int bits;  // per symbol
    int rate;  // index into kCodeRates
    double cnNeededDb;
};

// MODCOD 1..28 at index 0..27; the C/N is the ideal Es/N0 for quasi error-free frames.
constexpr std::array<Dvbs2Modcod, 28> kDvbs2Modcods = {{
    {2, 0, -2.35}, {2, 1, -1.24}, {2, 2, -0.30}, {2, 3, 1.00},   {2, 4, 2.23},   {2, 5, 3.10},
    {2, 6, 4.03},  {2, 7, 4.68},  {2, 8, 5.18},  {2, 9, 6.20},   {2, 10, 6.42},  {3, 4, 5.50},
    {3, 5, 6.62},  {3, 6, 7.91},  {3, 8, 9.35},  {3, 9, 10.69},  {3, 10, 10.98}, {4, 5, 8.97},
    {4, 6, 10.21}, {4, 7, 11.03}, {4, 8, 11.61}, {4, 9, 12.89},  {4, 10, 13.13}, {5, 6, 12.73},
    {5, 7, 13.64}, {5, 8, 14.28}, {5, 9, 15.69}, {5, 10, 16.05},
}};

struct DvbsRate {
    std::uint8_t code;  // VITCURPUN
    double rate;
    double cnNeededDb;
};

constexpr std::array<DvbsRate, 6> kDvbsRates = {{
    {13, 1.0 / 2, 4.1},
    {18, 2.0 / 3, 5.9},
    {21, 3.0 / 4, 6.9},
    {24, 5.0 / 6, 7.9},
    {25, 6.0 / 7, 8.2},
    {26, 7.0 / 8, 8.5},
}};

const Dvbs2Modcod& dvbs2Modcod(std::uint8_t modcod) {
    return kDvbs2Modcods[static_cast<std::size_t>(std::clamp<int>(modcod, 1, 28) - 1)];
}

const DvbsRate& dvbsRate(std::uint8_t code) {
    for (const DvbsRate& rate : kDvbsRates) {
        if (rate.code == code) {
            return rate;
        }
    }
    return kDvbsRates[0];
}

// The receiver's level display subtracts this from the AGC1 gain in dB, by NIM type.
double levelOffsetDb(int nimType) {
    switch (nimType) {
        case 3:
            return -13;
        case 5:
            return -9;
        case 6:
            return 1;
        case 7:
            return 11;
        default:
            return -8;
    }
}

std::int32_t tenths(double db) {
    return static_cast<std::int32_t>(std::lround(db * 10));
}

}  // namespace

int nimTypeOf(ChipKind demodulator, std::optional<ChipKind> tuner) {
    switch (demodulator) {
        case ChipKind::Stv0903:
            return tuner == ChipKind::Stb6100 ? 3 : 1;
        case ChipKind::Stv0913:
            return 2;
        case ChipKind::Stv0910:
            return tuner == ChipKind::Stv6111 ? 7 : 5;
        default:
            return 0;
    }
}

std::uint16_t nearestRaw(const std::function<std::int32_t(std::uint16_t)>& convert,
                         std::int32_t target, std::uint16_t highest) {
    // The smallest raw value that converts to the target or below, then its lower neighbour
    // if that one is nearer.
    std::uint32_t low = 0;
    std::uint32_t high = std::uint32_t{highest} + 1;
    while (low < high) {
        const std::uint32_t mid = (low + high) / 2;
        if (convert(static_cast<std::uint16_t>(mid)) <= target) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    if (low > highest) {
        return highest;
    }
    const auto raw = static_cast<std::uint16_t>(low);
    if (raw > 0 && std::abs(convert(static_cast<std::uint16_t>(raw - 1)) - target) <
                       std::abs(convert(raw) - target)) {
        return static_cast<std::uint16_t>(raw - 1);
    }
    return raw;
}

LevelWords levelWords(int nimType, double levelDbm, double symbolRateKs, std::uint8_t agc2Ref,
                      double masterClockHz) {
    const auto nim = static_cast<std::uint8_t>(nimType);
    const auto agc1Gain = [nim](std::uint16_t raw) {
        return boardlink::Agc1GainFromRaw(nim, raw).value_or(0);
    };
    const double offset = levelOffsetDb(nimType);
    LevelWords words;
    words.agc1 = nearestRaw(agc1Gain, tenths(-levelDbm - offset));

    const auto rateKs = static_cast<std::uint32_t>(std::lround(symbolRateKs));
    const double k = masterClockHz / (nimType < 5 ? 120e6 : 135e6);
    std::uint32_t min = 0;
    std::uint32_t max = 0xFFFF;
    const auto agc2Gain = [&](std::uint16_t raw) {
        std::int32_t gain = 0;
        boardlink::Agc2GainFromRaw(nim, rateKs, agc2Ref, k, raw, gain, min, max);
        return gain;
    };
    agc2Gain(0);  // the window
    const double agc1Db = -agc1Gain(words.agc1) / 10.0 - offset;
    const std::int32_t rest = tenths(levelDbm - agc1Db);
    if (words.agc1 > 10 || rest >= 0) {
        // AGC1 carries the level; AGC2 idles at the low end of its window.
        words.agc2 = static_cast<std::uint16_t>(std::min<std::uint32_t>(min, 0xFFFF));
    } else {
        words.agc2 = nearestRaw(agc2Gain, rest, static_cast<std::uint16_t>(max));
    }
    return words;
}

std::uint16_t noiseWord(ChipKind demodulator, DvbStandard standard, std::uint8_t agc2Ref,
                        double cnDb) {
    const bool stv0910 = demodulator == ChipKind::Stv0910;
    std::function<std::int32_t(std::uint16_t)> convert;
    if (standard == DvbStandard::DvbS2) {
        convert = [=](std::uint16_t raw) {
            return stv0910 ? boardlink::CnFromNoiseDvbs2Stv0910(raw, agc2Ref)
                           : boardlink::CnFromNoiseDvbs2(raw, agc2Ref);
        };
    } else if (stv0910) {
        convert = [=](std::uint16_t raw) {
            return boardlink::CnFromNoiseDvbsStv0910(raw, agc2Ref);
        };
    } else {
        const std::uint8_t ref = boardlink::CnFromNoiseDvbs(0, agc2Ref) ? agc2Ref : 87;
        convert = [=](std::uint16_t raw) { return *boardlink::CnFromNoiseDvbs(raw, ref); };
    }
    return nearestRaw(convert, tenths(cnDb));
}

double tsBitrate(const SignalSpec& signal) {
    const double rate = signal.symbolRateKs * 1000;
    if (signal.standard == DvbStandard::DvbS) {
        return rate * 2 * dvbsRate(signal.modcod).rate * 188 / 204;
    }
    const Dvbs2Modcod& modcod = dvbs2Modcod(signal.modcod);
    const CodeRate& code = kCodeRates[static_cast<std::size_t>(modcod.rate)];
    const bool shortFrames = signal.shortFrames && code.shorter > 0;
    const int nldpc = shortFrames ? 16200 : 64800;
    const int parity = shortFrames ? 168 : code.parity;
    const double r = shortFrames ? code.shorter : code.normal;
    const int slotCount = nldpc / (modcod.bits * 90);
    const int pilotBlocks = signal.pilots ? (slotCount - 1) / 16 : 0;
    const double frameBits = nldpc + modcod.bits * (90 + 36 * pilotBlocks);
    const double dfl = std::round(nldpc * r) - parity - 80;
    return rate * modcod.bits * dfl / frameBits;
}

double cnNeededDb(const SignalSpec& signal) {
    return signal.standard == DvbStandard::DvbS2 ? dvbs2Modcod(signal.modcod).cnNeededDb
                                                 : dvbsRate(signal.modcod).cnNeededDb;
}

double bitErrorRate(const SignalSpec& signal, double cnDb) {
    const double deficit = cnNeededDb(signal) - cnDb;
    if (deficit <= 0) {
        return 0;
    }
    return std::min(0.05, 1e-6 * std::pow(10.0, 2 * deficit));
}

}  // namespace sim
