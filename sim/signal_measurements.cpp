#include "sim/signal_measurements.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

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

// A point of a chip's noise characteristic: the estimator's word at a C/N.
struct NoisePoint {
    double cnDb;
    double word;
};

// The chips' published noise characteristics, by chip and standard. Between the points the
// word follows the noise-to-signal power as a power law.
// STV0903/STV0913, DVB-S2 (header noise), at AGC2REF 56 and 87.
constexpr NoisePoint kDvbs2Stv0903Ref56[] = {{-3, 13348}, {0, 11101}, {36, 481}};
constexpr NoisePoint kDvbs2Stv0903Ref87[] = {{-3, 11694}, {0, 9770}, {37, 652}};
// STV0903/STV0913, DVB-S (data noise); the reference scales it and adds a bias (below).
constexpr NoisePoint kDvbsStv0903[] = {{0, 8917}, {0.5, 8801}, {10, 4417}, {38, 381}, {40, 377}};
// STV0910: its estimators normalise on the measured symbol power, whatever the reference.
constexpr NoisePoint kDvbs2Stv0910[] = {
    {-3, 13950}, {-2.5, 13580}, {0, 11520}, {15, 2535}, {51, 463}};
constexpr NoisePoint kDvbsStv0910[] = {{0, 9242}, {0.1, 9215}, {15, 2587}, {50, 426}, {51, 425}};

// An estimator: its characteristic, times a scale, plus a bias (words).
struct NoiseCurve {
    std::span<const NoisePoint> points;
    double scale = 1;
    double bias = 0;
};

// The estimator's word for a noise-to-signal power ratio: a straight line in log-log through
// the characteristic's points, carried on with the end segments' slopes outside them.
double estimatorWord(const NoiseCurve& curve, double noiseToSignal) {
    const std::span<const NoisePoint> points = curve.points;
    const double x = std::log10(noiseToSignal);
    const auto logX = [](const NoisePoint& p) { return -p.cnDb / 10; };
    std::size_t i = 1;
    while (i + 1 < points.size() && x < logX(points[i])) {
        ++i;
    }
    const NoisePoint& a = points[i - 1];
    const NoisePoint& b = points[i];
    const double t = (x - logX(a)) / (logX(b) - logX(a));
    const double word =
        std::pow(10.0, std::log10(a.word) + t * (std::log10(b.word) - std::log10(a.word)));
    return curve.scale * word + curve.bias;
}

std::uint16_t word16(double word) {
    return static_cast<std::uint16_t>(std::lround(std::clamp(word, 0.0, 65535.0)));
}

}  // namespace

// The gain-control lines are the tuners' published RF gain ranges over the AGC1 word; the
// AGC2 resting words are where the chips' AGC2 working windows read 0 dB of gain.
FrontEnd frontEndOf(ChipKind demodulator, std::optional<ChipKind> tuner) {
    FrontEnd f;
    if (demodulator == ChipKind::Stv0910) {
        // STV6120 or STV6111: 3 dB at word 47000 to 69 dB at 19100, at most 70 dB.
        f.anchorGainDb = 3;
        f.anchorWord = 47000;
        f.wordsPerDb = (47000 - 19100) / 66.0;
        f.maxGainDb = 70;
        f.agc2PerKs = 0.169;
        f.agc2Constant = 10;
        // The STV6111 NIM carries 20 dB more gain ahead of its tuner.
        f.zeroGainInputDbm = tuner == ChipKind::Stv6111 ? -11 : 9;
        // Its AGC2 window was taken at its own calibrated reference.
        f.agc2FollowsReference = true;
        f.agc2ReferenceAt = 57;
        return f;
    }
    f.agc2FollowsReference = true;
    if (tuner == ChipKind::Stb6100) {
        // 3 dB at word 50500 to 76 dB at 8186, at most 77 dB.
        f.anchorGainDb = 3;
        f.anchorWord = 50500;
        f.wordsPerDb = (50500 - 8186) / 73.0;
        f.maxGainDb = 77;
        f.zeroGainInputDbm = 13;
        f.agc2PerKs = 0.1175;
        f.agc2PerRootKs = 2.28;
        return f;
    }
    // STV6110 or STV6111: 4 dB at word 50500 to 70 dB at 3220, at most 71 dB.
    f.anchorGainDb = 4;
    f.anchorWord = 50500;
    f.wordsPerDb = (50500 - 3220) / 66.0;
    f.maxGainDb = 71;
    f.zeroGainInputDbm = 8;
    if (demodulator == ChipKind::Stv0913) {
        f.agc2PerKs = 0.2154;
    } else {
        f.agc2PerRootKs = 9.63;
    }
    return f;
}

LevelWords levelWords(const FrontEnd& frontEnd, double levelDbm, double symbolRateKs,
                      std::uint8_t agc2Ref, double masterClockHz, double basebandGainDb) {
    LevelWords words;
    const double neededDb = frontEnd.zeroGainInputDbm - levelDbm - basebandGainDb;
    const double gainDb = std::min(neededDb, frontEnd.maxGainDb);
    // Short of the target, the AGC1 integrator runs to its rail.
    words.agc1 =
        neededDb > frontEnd.maxGainDb
            ? 0
            : word16(frontEnd.anchorWord - (gainDb - frontEnd.anchorGainDb) * frontEnd.wordsPerDb);

    const double rateKs = std::max(symbolRateKs, 75.0);
    double nominal = frontEnd.agc2PerKs * rateKs + frontEnd.agc2PerRootKs * std::sqrt(rateKs) +
                     frontEnd.agc2Constant;
    if (frontEnd.agc2FollowsReference) {
        if (frontEnd.agc2ReferenceAt == 87) {
            nominal *= agc2Ref / 87.0 * 120e6 / masterClockHz;
        } else if (agc2Ref != 0) {
            // The STV0910's register file powers on at 0 here: read as its calibrated value.
            nominal *= agc2Ref / frontEnd.agc2ReferenceAt;
        }
    }
    words.agc2 = word16(nominal * std::pow(10.0, (neededDb - gainDb) / 20));
    return words;
}

std::uint16_t noiseWord(ChipKind demodulator, DvbStandard standard, std::uint8_t agc2Ref,
                        double cnDb) {
    // The AGC2 holds the signal power at 1; the noise comes with it at the C/N.
    const double noiseToSignal = std::pow(10.0, -cnDb / 10);
    const bool dvbs2 = standard == DvbStandard::DvbS2;
    if (demodulator == ChipKind::Stv0910) {
        return word16(estimatorWord({dvbs2 ? std::span<const NoisePoint>(kDvbs2Stv0910)
                                           : std::span<const NoisePoint>(kDvbsStv0910)},
                                    noiseToSignal));
    }
    // The STV0903's estimators follow the reference: a power law between the two references
    // the chip was characterised at. DVB-S: a bias of 80 at 56, 1.35 times the words at 87.
    const NoiseCurve at56 =
        dvbs2 ? NoiseCurve{kDvbs2Stv0903Ref56} : NoiseCurve{kDvbsStv0903, 1, 80};
    const NoiseCurve at87 =
        dvbs2 ? NoiseCurve{kDvbs2Stv0903Ref87} : NoiseCurve{kDvbsStv0903, 1.35, 0};
    const double word56 = estimatorWord(at56, noiseToSignal);
    const double word87 = estimatorWord(at87, noiseToSignal);
    const double t = std::log(std::max<double>(agc2Ref, 1) / 56) / std::log(87.0 / 56);
    return word16(word56 * std::pow(word87 / word56, t));
}

double basebandGainAbovePowerOn(ChipKind tuner, const std::uint8_t* registers) {
    // STV6110 and STV6120 (synthesizer 1): register 1 bits 3-0 in 2 dB steps, powering on at 1
    // and 0; STB6100: register 5 bits 3-0 in 2 dB steps from -14 dB, powering on at 0.
    switch (tuner) {
        case ChipKind::Stv6110:
            return ((registers[1] & 0x0F) - 1) * 2.0;
        case ChipKind::Stv6120:
            return (registers[1] & 0x0F) * 2.0;
        case ChipKind::Stb6100:
            return (registers[5] & 0x0F) * 2.0;
        default:
            return 0;
    }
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
