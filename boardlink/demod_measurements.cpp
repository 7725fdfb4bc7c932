/*
 * Reads the demodulator's measurement registers and turns the raw values into gains,
 * carrier-to-noise ratios, error counts, rates, offsets and clocks. Most Read and Measure
 * functions subtract a path offset from a path-1 address and read through small helpers that leave
 * their outputs untouched on failure. They then pass the raw value to a public conversion that can
 * also be called on its own. Gains come from per-NIM calibration tables chosen by NIM type, and
 * C/N tables also depend on the AGC2REF register read with the noise. When a value cannot be
 * converted, its output keeps its old value and the read still returns true.
 */
#include "boardlink/demod_measurements.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace boardlink {
namespace {

// Fields.
constexpr std::uint8_t kDemodModeMask = 0x1F;  // DMDISTATE: search mode
constexpr std::uint8_t kPunctureMask = 0x1F;   // VITCURPUN: current puncture rate
constexpr std::uint8_t kModcodShift = 2;       // PDELSTATUS2: MODCOD in bits 6-2
constexpr std::uint8_t kModcodMask = 0x1F;
constexpr std::uint8_t kFrameTypeMask = 0x03;  // PDELSTATUS2: frame length and pilots
constexpr std::uint8_t kErrorCountHighMask = 0x7F;
constexpr int kTsDivNModeShift = 6;  // TSDIVN: clock divider mode in bits 7-6
constexpr std::uint8_t kTsSpeedDivisorMask = 0x1F;
constexpr int kTsSpeedPrescaleShift = 5;

// The settling wait before the first noise sample and the gap between samples, in microseconds.
constexpr std::uint32_t kNoiseDelayUs = 5000;
constexpr std::size_t kNoiseSamples = 16;  // averaged by a shift of 4
constexpr int kNoiseShift = 4;
constexpr std::uint32_t kNoiseSpacingUs = 1000;

// The lowest AGC2 gain reported; every computed gain is clamped to -460..0.
constexpr std::int32_t kAgc2GainFloor = -460;

// Maps a VITCURPUN code to its puncture rate, written as two nibbles: 0x34 is 3/4.
struct PunctureCode {
    std::uint8_t vitcurpun;
    std::uint8_t rate;  // numerator and denominator nibbles
};
// Codes missing from this list decode to 0.
constexpr std::array<PunctureCode, 6> PunctureRateCodes = {{
    {13, 0x12},
    {18, 0x23},
    {21, 0x34},
    {24, 0x56},
    {25, 0x67},
    {26, 0x78},
}};

// Turns a path-1 address into its address on the path selected by `pathOffset`.
std::uint16_t at(std::uint16_t path1Address, std::uint16_t pathOffset) {
    return static_cast<std::uint16_t>(path1Address - pathOffset);
}

// Wraps at 16 bits, like the addresses.
std::uint16_t next(std::uint16_t address, int n = 1) {
    return static_cast<std::uint16_t>(address + n);
}

// The reads below leave their output alone when the transaction failed.
bool read8(Stv09xxDriver& d, std::uint16_t address, std::uint8_t& value) {
    std::uint8_t v = 0;
    if (!d.i2c.ReadRegister16(d.DemodAddress, address, v)) {
        return false;
    }
    value = v;
    return true;
}

bool read16(Stv09xxDriver& d, std::uint16_t address, std::uint16_t& value) {
    std::uint16_t v = 0;
    if (!d.i2c.ReadRegister16Word(d.DemodAddress, address, v)) {
        return false;
    }
    value = v;
    return true;
}

bool read24(Stv09xxDriver& d, std::uint16_t address, std::uint32_t& value) {
    std::uint8_t b2 = 0, b1 = 0, b0 = 0;
    if (!d.i2c.ReadRegister16Bytes3(d.DemodAddress, address, b2, b1, b0)) {
        return false;
    }
    // Three bytes, most significant first, go into the low 24 bits.
    value = (std::uint32_t{b2} << 16) | (std::uint32_t{b1} << 8) | b0;
    return true;
}

bool read32(Stv09xxDriver& d, std::uint16_t address, std::uint32_t& value) {
    std::uint32_t v = 0;
    if (!d.i2c.ReadRegister16Long(d.DemodAddress, address, v)) {
        return false;
    }
    value = v;
    return true;
}

// One-byte reads of several registers in one USB exchange; returns how many of them, from the
// first on, were read (values[k] is written for those only).
template <std::size_t N>
std::size_t readSeries(Stv09xxDriver& d, const std::array<std::uint16_t, N>& regs,
                       std::array<std::uint8_t, N>& values) {
    // The driver's return value is ignored; only the per-read `ok` flags count. Counting stops at
    // the first failed read even if later reads succeeded.
    std::array<std::uint8_t, N> bytes{};
    std::array<bool, N> ok{};
    d.i2c.ReadRegister16Series(d.DemodAddress, regs, 1, bytes, ok);
    std::size_t n = 0;
    while (n < N && ok[n]) {
        values[n] = bytes[n];
        ++n;
    }
    return n;
}

// Two one-byte reads, high byte first.
bool readPair(Stv09xxDriver& d, std::uint16_t high, std::uint16_t low, std::uint16_t& value) {
    std::uint8_t h = 0, l = 0;
    if (!read8(d, high, h) || !read8(d, low, l)) {
        return false;
    }
    // Built from two separate transactions rather than one two-byte read.
    value = static_cast<std::uint16_t>((h << 8) | l);
    return true;
}

// Sign-extends the low 24 bits and ignores the bits above them: 0xFFFFFF gives -1 and 0x800000
// gives -8388608.
std::int32_t signed24(std::uint32_t word) {
    word &= 0xFFFFFF;
    return (word & 0x800000) != 0 ? static_cast<std::int32_t>(word) - 0x1000000
                                  : static_cast<std::int32_t>(word);
}

// Rounds in the current rounding mode, which is half-to-even by default, so 2.5 gives 2.
std::int32_t nearest(double x) {
    return static_cast<std::int32_t>(std::nearbyint(x));
}

// The AGC2 integrator window: anything outside 0..65535 (a negative fit included) reads as 65535.
std::uint32_t window(double x) {
    // Examples: a fitted -12.3 or 70000 both give 65535, and 150.4 gives 150.
    const double v = std::nearbyint(x);
    return v >= 0 && v <= 65535 ? static_cast<std::uint32_t>(v) : 65535;
}

// NaN becomes 0; any other value is clamped to -460..0 and rounded.
std::int32_t limitAgc2Gain(double gain) {
    if (std::isnan(gain)) {
        return 0;
    }
    return static_cast<std::int32_t>(std::nearbyint(std::clamp<double>(gain, kAgc2GainFloor, 0)));
}

// The AGC2 reference scale of the STV0903/STV0913 models. An unlisted reference is taken as the
// nominal 87 rather than a zero factor, which would divide by zero; the panel marks the reading
// uncalibrated anyway.
double referenceFactor(std::int32_t agc2Ref) {
    switch (agc2Ref) {
        case 56:
            return 0.643;
        case 211:
            return 1.2424;
        default:
            return 1.0;
    }
}

// The same scale for NIM type 3, used for its `max` and its fit; unlisted references again give
// 1.0.
double referenceFactorStb6100(std::int32_t agc2Ref) {
    switch (agc2Ref) {
        case 56:
            return 0.65;
        case 211:
            return 1.3;
        default:
            return 1.0;
    }
}

// From the last entry towards entry 0, the first whose scaled raw noise exceeds the measured
// one; entry 0 when none does.
template <typename Entry, std::size_t N, typename Scale>
std::int32_t lookUpCn(const std::array<Entry, N>& table, std::uint16_t raw, Scale scale) {
    // The tables list raw noise falling as C/N rises, so this returns the highest C/N whose scaled
    // raw value still exceeds the measurement. With CnTableDvbs2, raw 3000 stops at {150, 3002}
    // and gives 150. Raw 100 gives the last entry's 360, and raw 20000 falls through to entry 0's
    // -30.
    std::size_t i = N - 1;
    while (i > 0 && !(scale(table[i].raw) > raw)) {
        --i;
    }
    return table[i].cn;
}

template <typename Entry, std::size_t N>
std::int32_t lookUpCn(const std::array<Entry, N>& table, std::uint16_t raw) {
    // The identity scale: table raws are compared as they are.
    return lookUpCn(table, raw, [](auto entryRaw) { return entryRaw; });
}

// The noise register averaged over 16 readings 1 ms apart after a 5 ms settling wait. The
// readings go out in one USB exchange, each followed by 1 ms of idle bus clocks: a wait on this
// side between them would cost a round trip each. A reading is either one two-byte read of
// `high`, or (low != 0) two one-byte reads, high first.
bool averageNoise(Stv09xxDriver& d, std::uint16_t high, std::uint16_t low, std::uint16_t& mean) {
    // A failed settling wait fails the measurement before any register is read.
    if (!d.DelayMicroseconds(kNoiseDelayUs)) {
        return false;
    }
    // Pair mode makes 32 one-byte reads, alternating high and low; single mode makes 16 two-byte
    // reads of `high`. Either way bytes[2n] and bytes[2n+1] end up as the high and low byte of
    // sample n.
    const bool pairs = low != 0;
    std::array<std::uint16_t, 2 * kNoiseSamples> regs{};
    std::array<std::uint8_t, 2 * kNoiseSamples> bytes{};
    std::array<bool, 2 * kNoiseSamples> ok{};
    const std::size_t reads = pairs ? regs.size() : kNoiseSamples;
    for (std::size_t k = 0; k < reads; ++k) {
        regs[k] = pairs && k % 2 == 1 ? low : high;
    }
    // The first field matches the reads per sample, 2 in pair mode and 1 otherwise, so the 1 ms
    // gap follows each whole sample.
    const SeriesSpacing apart{pairs ? 2u : 1u, kNoiseSpacingUs};
    // Each read takes one byte in pair mode and two otherwise; only the first `reads` entries of
    // `regs` and `ok` are passed.
    if (!d.i2c.ReadRegister16Series(d.DemodAddress, std::span(regs).first(reads), pairs ? 1 : 2,
                                    bytes, std::span(ok).first(reads), apart)) {
        return false;
    }
    // The sum is at most 16 × 65535 = 1,048,560, well within 32 bits; the shift by 4 then divides
    // by the 16 samples.
    std::uint32_t sum = 0;
    for (std::size_t n = 0; n < kNoiseSamples; ++n) {
        sum += static_cast<std::uint32_t>(bytes[2 * n] << 8 | bytes[2 * n + 1]);
    }
    mean = static_cast<std::uint16_t>(sum >> kNoiseShift);
    return true;
}

}  // namespace

// Calibration curves per NIM. Only their end and anchor rows are measured; the rows between are
// smooth fits through them, to be replaced by bench measurements. AGC1 gains rise by 1 dB per
// entry; the last entry (threshold 0) catches every raw value.
constexpr std::array<Agc1GainEntry, 68> Agc1GainTable = {{
    {40, 50500},  {50, 49784},  {60, 49067},  {70, 48351},  {80, 47635},  {90, 46918},
    {100, 46202}, {110, 45485}, {120, 44769}, {130, 44053}, {140, 43336}, {150, 42620},
    {160, 41904}, {170, 41187}, {180, 40471}, {190, 39755}, {200, 39038}, {210, 38322},
    {220, 37605}, {230, 36889}, {240, 36173}, {250, 35456}, {260, 34740}, {270, 34024},
    {280, 33307}, {290, 32591}, {300, 31875}, {310, 31158}, {320, 30442}, {330, 29725},
    {340, 29009}, {350, 28293}, {360, 27576}, {370, 26860}, {380, 26144}, {390, 25427},
    {400, 24711}, {410, 23995}, {420, 23278}, {430, 22562}, {440, 21845}, {450, 21129},
    {460, 20413}, {470, 19696}, {480, 18980}, {490, 18264}, {500, 17547}, {510, 16831},
    {520, 16115}, {530, 15398}, {540, 14682}, {550, 13965}, {560, 13249}, {570, 12533},
    {580, 11816}, {590, 11100}, {600, 10384}, {610, 9667},  {620, 8951},  {630, 8235},
    {640, 7518},  {650, 6802},  {660, 6085},  {670, 5369},  {680, 4653},  {690, 3936},
    {700, 3220},  {710, 0},
}};
// The table for NIM type 3. Gains step by 10 per 1 dB row, so they are in tenths of a dB, and
// thresholds fall as gain rises, the order agc1Lookup's first-match search needs.
constexpr std::array<Agc1GainEntry, 75> Agc1GainTableStb6100 = {{
    {30, 50500},  {40, 49920},  {50, 49341},  {60, 48761},  {70, 48181},  {80, 47602},
    {90, 47022},  {100, 46442}, {110, 45863}, {120, 45283}, {130, 44704}, {140, 44124},
    {150, 43544}, {160, 42965}, {170, 42385}, {180, 41805}, {190, 41226}, {200, 40646},
    {210, 40066}, {220, 39487}, {230, 38907}, {240, 38327}, {250, 37748}, {260, 37168},
    {270, 36589}, {280, 36009}, {290, 35429}, {300, 34850}, {310, 34270}, {320, 33690},
    {330, 33111}, {340, 32531}, {350, 31951}, {360, 31372}, {370, 30792}, {380, 30212},
    {390, 29633}, {400, 29053}, {410, 28474}, {420, 27894}, {430, 27314}, {440, 26735},
    {450, 26155}, {460, 25575}, {470, 24996}, {480, 24416}, {490, 23836}, {500, 23257},
    {510, 22677}, {520, 22097}, {530, 21518}, {540, 20938}, {550, 20359}, {560, 19779},
    {570, 19199}, {580, 18620}, {590, 18040}, {600, 17460}, {610, 16881}, {620, 16301},
    {630, 15721}, {640, 15142}, {650, 14562}, {660, 13982}, {670, 13403}, {680, 12823},
    {690, 12244}, {700, 11664}, {710, 11084}, {720, 10505}, {730, 9925},  {740, 9345},
    {750, 8766},  {760, 8186},  {770, 0},
}};
// The table shared by NIM types 5 to 7; its last row, with threshold 0, catches any raw value.
constexpr std::array<Agc1GainEntry, 68> Agc1GainTableStv0910 = {{
    {30, 47000},  {40, 46577},  {50, 46155},  {60, 45732},  {70, 45309},  {80, 44886},
    {90, 44464},  {100, 44041}, {110, 43618}, {120, 43195}, {130, 42773}, {140, 42350},
    {150, 41927}, {160, 41505}, {170, 41082}, {180, 40659}, {190, 40236}, {200, 39814},
    {210, 39391}, {220, 38968}, {230, 38545}, {240, 38123}, {250, 37700}, {260, 37277},
    {270, 36855}, {280, 36432}, {290, 36009}, {300, 35586}, {310, 35164}, {320, 34741},
    {330, 34318}, {340, 33895}, {350, 33473}, {360, 33050}, {370, 32627}, {380, 32205},
    {390, 31782}, {400, 31359}, {410, 30936}, {420, 30514}, {430, 30091}, {440, 29668},
    {450, 29245}, {460, 28823}, {470, 28400}, {480, 27977}, {490, 27555}, {500, 27132},
    {510, 26709}, {520, 26286}, {530, 25864}, {540, 25441}, {550, 25018}, {560, 24595},
    {570, 24173}, {580, 23750}, {590, 23327}, {600, 22905}, {610, 22482}, {620, 22059},
    {630, 21636}, {640, 21214}, {650, 20791}, {660, 20368}, {670, 19945}, {680, 19523},
    {690, 19100}, {700, 0},
}};
// DVB-S C/N against raw noise for the other NIMs; CnFromNoiseDvbs scales its raw column by AGC2REF
// before the lookup.
constexpr std::array<CnEntryDvbs, 54> CnTableDvbs = {{
    {0, 8917},   {5, 8801},   {10, 8487},  {15, 8185},  {20, 7893},  {25, 7612},  {30, 7341},
    {35, 7079},  {40, 6827},  {45, 6584},  {50, 6349},  {55, 6123},  {60, 5905},  {65, 5694},
    {70, 5491},  {75, 5296},  {80, 5107},  {85, 4925},  {90, 4749},  {95, 4580},  {100, 4417},
    {105, 4228}, {110, 4047}, {115, 3874}, {120, 3708}, {125, 3549}, {130, 3397}, {135, 3252},
    {140, 3112}, {150, 2852}, {160, 2613}, {170, 2394}, {180, 2193}, {190, 2009}, {200, 1841},
    {210, 1687}, {220, 1545}, {230, 1416}, {240, 1297}, {250, 1189}, {260, 1089}, {270, 998},
    {280, 914},  {290, 838},  {300, 767},  {310, 703},  {320, 644},  {330, 590},  {340, 541},
    {350, 495},  {360, 454},  {370, 416},  {380, 381},  {400, 377},
}};
// One C/N step per row up to 150, coarser above; CnFromNoiseDvbsStv0910 uses it unscaled, then
// divides by 1.7 at reference 211.
constexpr std::array<CnEntryDvbs, 174> CnTableDvbsStv0910 = {{
    {0, 9242},   {1, 9215},   {2, 9137},   {3, 9059},   {4, 8982},   {5, 8906},   {6, 8830},
    {7, 8755},   {8, 8681},   {9, 8607},   {10, 8534},  {11, 8462},  {12, 8390},  {13, 8319},
    {14, 8248},  {15, 8178},  {16, 8109},  {17, 8040},  {18, 7972},  {19, 7904},  {20, 7837},
    {21, 7770},  {22, 7704},  {23, 7639},  {24, 7574},  {25, 7510},  {26, 7446},  {27, 7383},
    {28, 7320},  {29, 7258},  {30, 7196},  {31, 7135},  {32, 7075},  {33, 7015},  {34, 6955},
    {35, 6896},  {36, 6838},  {37, 6780},  {38, 6722},  {39, 6665},  {40, 6608},  {41, 6552},
    {42, 6497},  {43, 6441},  {44, 6387},  {45, 6333},  {46, 6279},  {47, 6225},  {48, 6173},
    {49, 6120},  {50, 6068},  {51, 6017},  {52, 5966},  {53, 5915},  {54, 5865},  {55, 5815},
    {56, 5766},  {57, 5717},  {58, 5668},  {59, 5620},  {60, 5572},  {61, 5525},  {62, 5478},
    {63, 5432},  {64, 5386},  {65, 5340},  {66, 5294},  {67, 5250},  {68, 5205},  {69, 5161},
    {70, 5117},  {71, 5074},  {72, 5030},  {73, 4988},  {74, 4945},  {75, 4903},  {76, 4862},
    {77, 4820},  {78, 4780},  {79, 4739},  {80, 4699},  {81, 4659},  {82, 4619},  {83, 4580},
    {84, 4541},  {85, 4503},  {86, 4464},  {87, 4427},  {88, 4389},  {89, 4352},  {90, 4315},
    {91, 4278},  {92, 4242},  {93, 4206},  {94, 4170},  {95, 4135},  {96, 4100},  {97, 4065},
    {98, 4030},  {99, 3996},  {100, 3962}, {101, 3929}, {102, 3895}, {103, 3862}, {104, 3829},
    {105, 3797}, {106, 3765}, {107, 3733}, {108, 3701}, {109, 3669}, {110, 3638}, {111, 3607},
    {112, 3577}, {113, 3546}, {114, 3516}, {115, 3487}, {116, 3457}, {117, 3428}, {118, 3398},
    {119, 3370}, {120, 3341}, {121, 3313}, {122, 3285}, {123, 3257}, {124, 3229}, {125, 3202},
    {126, 3174}, {127, 3147}, {128, 3121}, {129, 3094}, {130, 3068}, {131, 3042}, {132, 3016},
    {133, 2990}, {134, 2965}, {135, 2940}, {136, 2915}, {137, 2890}, {138, 2866}, {139, 2841},
    {140, 2817}, {141, 2793}, {142, 2770}, {143, 2746}, {144, 2723}, {145, 2700}, {146, 2677},
    {147, 2654}, {148, 2631}, {149, 2609}, {150, 2587}, {160, 2457}, {170, 2334}, {180, 2216},
    {190, 2105}, {200, 1999}, {210, 1899}, {220, 1804}, {230, 1713}, {240, 1627}, {260, 1468},
    {280, 1324}, {300, 1194}, {320, 1077}, {340, 972},  {360, 877},  {380, 791},  {400, 713},
    {420, 643},  {440, 580},  {460, 524},  {480, 472},  {500, 426},  {510, 425},
}};
// The default DVB-S2 table; CnTableDvbs2Ref87 replaces it at AGC2REF 87, and for the STV0910 at
// 57.
constexpr std::array<CnEntryDvbs2, 55> CnTableDvbs2 = {{
    {-30, 13348}, {-20, 12553}, {-10, 11804}, {0, 11101},  {5, 10627},  {10, 10174}, {15, 9740},
    {20, 9325},   {25, 8927},   {30, 8546},   {35, 8181},  {40, 7832},  {45, 7498},  {50, 7178},
    {55, 6872},   {60, 6579},   {65, 6298},   {70, 6030},  {75, 5772},  {80, 5526},  {85, 5290},
    {90, 5065},   {95, 4849},   {100, 4642},  {105, 4444}, {110, 4254}, {115, 4073}, {120, 3899},
    {125, 3733},  {130, 3573},  {135, 3421},  {140, 3275}, {145, 3135}, {150, 3002}, {160, 2751},
    {170, 2521},  {180, 2311},  {190, 2118},  {200, 1941}, {210, 1779}, {220, 1630}, {230, 1494},
    {240, 1369},  {250, 1255},  {260, 1150},  {270, 1054}, {280, 966},  {290, 886},  {300, 812},
    {310, 744},   {320, 682},   {330, 625},   {340, 573},  {350, 525},  {360, 481},
}};
constexpr std::array<CnEntryDvbs2, 56> CnTableDvbs2Ref87 = {{
    {-30, 11694}, {-20, 11014}, {-10, 10373}, {0, 9770},   {5, 9419},   {10, 9081},  {15, 8755},
    {20, 8440},   {25, 8137},   {30, 7845},   {35, 7563},  {40, 7291},  {45, 7029},  {50, 6777},
    {55, 6533},   {60, 6299},   {65, 6072},   {70, 5854},  {75, 5644},  {80, 5441},  {85, 5246},
    {90, 5057},   {95, 4876},   {100, 4701},  {105, 4532}, {110, 4369}, {115, 4212}, {120, 4061},
    {125, 3915},  {130, 3774},  {135, 3639},  {140, 3508}, {145, 3382}, {150, 3260}, {160, 3030},
    {170, 2817},  {180, 2618},  {190, 2433},  {200, 2262}, {210, 2102}, {220, 1954}, {230, 1816},
    {240, 1688},  {250, 1569},  {260, 1458},  {270, 1355}, {280, 1260}, {290, 1171}, {300, 1088},
    {310, 1011},  {320, 940},   {330, 874},   {340, 812},  {350, 755},  {360, 701},  {370, 652},
}};
// The STV0910 DVB-S2 table; its result is divided by 1.7 when AGC2REF is 211.
constexpr std::array<CnEntryDvbs2, 184> CnTableDvbs2Stv0910 = {{
    {-30, 13950}, {-25, 13580}, {-20, 13140}, {-15, 12715}, {-10, 12304}, {-5, 11905}, {-4, 11827},
    {-3, 11750},  {-2, 11673},  {-1, 11596},  {0, 11520},   {1, 11404},   {2, 11290},  {3, 11176},
    {4, 11064},   {5, 10953},   {6, 10843},   {7, 10734},   {8, 10626},   {9, 10520},  {10, 10414},
    {11, 10310},  {12, 10206},  {13, 10103},  {14, 10002},  {15, 9902},   {16, 9802},  {17, 9704},
    {18, 9606},   {19, 9510},   {20, 9414},   {21, 9320},   {22, 9226},   {23, 9134},  {24, 9042},
    {25, 8951},   {26, 8861},   {27, 8772},   {28, 8684},   {29, 8597},   {30, 8511},  {31, 8425},
    {32, 8340},   {33, 8257},   {34, 8174},   {35, 8092},   {36, 8010},   {37, 7930},  {38, 7850},
    {39, 7772},   {40, 7694},   {41, 7616},   {42, 7540},   {43, 7464},   {44, 7389},  {45, 7315},
    {46, 7241},   {47, 7169},   {48, 7097},   {49, 7026},   {50, 6955},   {51, 6885},  {52, 6816},
    {53, 6748},   {54, 6680},   {55, 6613},   {56, 6546},   {57, 6481},   {58, 6415},  {59, 6351},
    {60, 6287},   {61, 6224},   {62, 6162},   {63, 6100},   {64, 6039},   {65, 5978},  {66, 5918},
    {67, 5858},   {68, 5800},   {69, 5741},   {70, 5684},   {71, 5627},   {72, 5570},  {73, 5514},
    {74, 5459},   {75, 5404},   {76, 5350},   {77, 5296},   {78, 5243},   {79, 5190},  {80, 5138},
    {81, 5086},   {82, 5035},   {83, 4985},   {84, 4935},   {85, 4885},   {86, 4836},  {87, 4788},
    {88, 4740},   {89, 4692},   {90, 4645},   {91, 4598},   {92, 4552},   {93, 4506},  {94, 4461},
    {95, 4416},   {96, 4372},   {97, 4328},   {98, 4285},   {99, 4241},   {100, 4199}, {101, 4157},
    {102, 4115},  {103, 4074},  {104, 4033},  {105, 3992},  {106, 3952},  {107, 3912}, {108, 3873},
    {109, 3834},  {110, 3796},  {111, 3758},  {112, 3720},  {113, 3683},  {114, 3646}, {115, 3609},
    {116, 3573},  {117, 3537},  {118, 3501},  {119, 3466},  {120, 3431},  {121, 3397}, {122, 3363},
    {123, 3329},  {124, 3296},  {125, 3263},  {126, 3230},  {127, 3197},  {128, 3165}, {129, 3133},
    {130, 3102},  {131, 3071},  {132, 3040},  {133, 3009},  {134, 2979},  {135, 2949}, {136, 2920},
    {137, 2890},  {138, 2861},  {139, 2833},  {140, 2804},  {141, 2776},  {142, 2748}, {143, 2721},
    {144, 2693},  {145, 2666},  {146, 2639},  {147, 2613},  {148, 2587},  {149, 2561}, {150, 2535},
    {160, 2418},  {170, 2307},  {180, 2200},  {190, 2099},  {200, 2002},  {210, 1909}, {220, 1821},
    {230, 1737},  {240, 1657},  {250, 1581},  {270, 1438},  {290, 1309},  {310, 1191}, {330, 1083},
    {350, 986},   {370, 897},   {390, 816},   {410, 742},   {430, 676},   {450, 615},  {470, 559},
    {490, 509},   {510, 463},
}};

// Indexed by the 5-bit MODCOD field, 0 to 31, so every value read has a row; the last three rows
// are placeholders.
constexpr std::array<ModcodName, 32> ModcodNames = {{
    {"DummyPL", "DummyPL"}, {"QPSK", "1/4"},    {"QPSK", "1/3"},    {"QPSK", "2/5"},
    {"QPSK", "1/2"},        {"QPSK", "3/5"},    {"QPSK", "2/3"},    {"QPSK", "3/4"},
    {"QPSK", "4/5"},        {"QPSK", "5/6"},    {"QPSK", "8/9"},    {"QPSK", "9/10"},
    {"8PSK", "3/5"},        {"8PSK", "2/3"},    {"8PSK", "3/4"},    {"8PSK", "5/6"},
    {"8PSK", "8/9"},        {"8PSK", "9/10"},   {"16APSK", "2/3"},  {"16APSK", "3/4"},
    {"16APSK", "4/5"},      {"16APSK", "5/6"},  {"16APSK", "8/9"},  {"16APSK", "9/10"},
    {"32APSK", "3/4"},      {"32APSK", "4/5"},  {"32APSK", "5/6"},  {"32APSK", "8/9"},
    {"32APSK", "9/10"},     {"Modul?", "Fec?"}, {"Modul?", "Fec?"}, {"Modul?", "Fec?"},
}};

// Conversions.

std::int32_t DcOffsetI(std::uint8_t idccomp) {
    // Bit 0 is dropped. Of the 7-bit rest, 64..127 map to 64..1 and 0..63 map to 0..-63, so 0xFE
    // gives 1 and 0x02 gives -1.
    const std::int32_t x = idccomp >> 1;
    return x > 63 ? 128 - x : -x;
}

std::int32_t DcOffsetQ(std::uint8_t qdccomp) {
    // The whole byte is used, without a shift: 100 gives 28, and 10 gives -10.
    const std::int32_t y = qdccomp;
    return y > 63 ? 128 - y : -y;
}

namespace {
template <std::size_t N>
std::int32_t agc1Lookup(const std::array<Agc1GainEntry, N>& table, std::uint16_t raw) {
    // Thresholds fall row by row, so the first row at or below `raw` is the highest gain that
    // fits. In Agc1GainTable, raw 45000 passes 45485 and stops at 44769, giving 120. The last row
    // is never tested here; it is the fallback.
    for (std::size_t i = 0; i + 1 < N; ++i) {
        if (table[i].threshold <= raw) {
            return table[i].gain;
        }
    }
    return table[N - 1].gain;
}
}  // namespace

// Types 0-2 share one table, type 3 has its own, and types 5-7 share the STV0910 table; type 4 and
// anything above 7 give no value.
std::optional<std::int32_t> Agc1GainFromRaw(std::uint8_t nimType, std::uint16_t raw) {
    switch (nimType) {
        case 0:
        case 1:
        case 2:
            return agc1Lookup(Agc1GainTable, raw);
        case 3:
            return agc1Lookup(Agc1GainTableStb6100, raw);
        case 5:
        case 6:
        case 7:
            return agc1Lookup(Agc1GainTableStv0910, raw);
        default:
            return std::nullopt;
    }
}

void Agc2GainFromRaw(std::uint8_t nimType, std::uint32_t symbolRateKs, std::int32_t agc2Ref,
                     double k, std::uint16_t raw, std::int32_t& gain, std::uint32_t& min,
                     std::uint32_t& max) {
    // Uncalibrated types only clamp the caller's `gain` into -460..0; `min` and `max` are not
    // written.
    if (nimType == 0 || nimType == 4 || nimType > 7) {
        gain = std::clamp(gain, kAgc2GainFloor, 0);
        return;
    }
    // Symbol rates below 75 kS/s are computed as 75.
    const double sr = std::max<double>(symbolRateKs, 75);
    const double s = std::sqrt(sr / 2000);
    const double root = std::sqrt(sr);
    const double d = referenceFactor(agc2Ref);
    const double d3 = referenceFactorStb6100(agc2Ref);
    const double r = raw;
    double atMax = 0;
    // ln() of the model's argument is fitted per NIM as a x ln(X) - b.
    double x = 0, a = 0, b = 0;
    switch (nimType) {
        case 1:
        case 2:
            // For type 1 at exactly 125 kS/s the window floor is fixed at 175.
            min = sr == 125 && nimType == 1 ? 175 : window(150 / k * sr / 1000 * d);
            max = window((nimType == 1 ? 1.0 : s) * 20000 / k * d);
            atMax = -460;
            x = s * (822.0 / min) * r * (43333.0 / max) * (d / 1.3) * (0.4 / k);
            a = 91.402;
            b = 609.52;
            break;
        case 3:
            min = sr < 147 ? 174 : window(120 / k * sr / 1000 * d);
            max = window(s * 15000 / k * d3);
            atMax = -380;
            x = (r - 102 * s) * (822.0 / min) * (43333.0 / max) * (d3 / 1.3) * (0.4 / k) * s;
            a = 88.365;
            b = 580.83;
            break;
        case 5:
            // At 27,500 kS/s, min = round(4647.5) + 10 = 4658. The max from 165.83 × 450.36 - 393
            // ≈ 74,290 is out of range and becomes 65535, and atMax = round(196.68 - 441) = -244.
            min = window(169 * sr / 1000) + 10;
            max = window(sr >= 250 ? root * 450.36 - 393 : root * 871.68 - 1153);
            atMax = sr >= 250 ? nearest(root * 1.186 - 441) : -450;
            x = s * (338.0 / min) * r * (18519.0 / max);
            a = 90.715;
            b = 522.06;
            break;
        case 6:
            min = window(169 * sr / 1000) + 10;
            max = window(sr >= 250 ? root * 136.57 - 475 : root * 262.19 - 604);
            // Never above -200, whatever the symbol rate.
            atMax = std::min<double>(sr >= 250 ? nearest(root * 0.9 - 340) : -360, -200);
            x = s * (338.0 / min) * r * (5632.0 / max);
            a = 90.715;
            b = 522.06;
            break;
        default:  // 7
            min = window(169 * sr / 1000);
            max = window(root * 130 - 2500);
            atMax = -340;
            x = s * (338.0 / min) * r * (18500.0 / max);
            a = 90.715;
            b = 522.06;
            break;
    }
    double g = 0;
    // A raw at or below the window floor reads as 0. For type 3 so does a raw below 102·s, where x
    // would be negative.
    if (raw <= min || (nimType == 3 && r < 102 * s)) {
        g = 0;
    } else if (raw >= max) {
        g = atMax;
    } else {
        // Between the bounds the fitted curve gives gain = -(a·ln x - b), rounded.
        g = -std::nearbyint(a * std::log(x) - b);
    }
    // Every branch, atMax included, passes through the clamp and the NaN check.
    gain = limitAgc2Gain(g);
}

std::optional<std::int32_t> CnFromNoiseDvbs(std::uint16_t raw, std::uint8_t agc2Ref) {
    switch (agc2Ref) {
        case 56:
            // The table's raw column is shifted or scaled per reference before the comparison; at
            // 87 an entry of 4417 compares as about 5963.
            return lookUpCn(CnTableDvbs, raw, [](std::int32_t e) { return e + 80; });
        case 87:
            return lookUpCn(CnTableDvbs, raw, [](std::int32_t e) { return e * 1.35; });
        case 211:
            return lookUpCn(CnTableDvbs, raw,
                            [](std::int32_t e) { return (e - 375) * 1.25 + 4650; });
        default:
            return std::nullopt;  // not calibrated for this reference
    }
}

std::int32_t CnFromNoiseDvbsStv0910(std::uint16_t raw, std::uint8_t agc2Ref) {
    const std::int32_t cn = lookUpCn(CnTableDvbsStv0910, raw);
    // At reference 211 the table's C/N is divided by 1.7 and rounded, so 170 gives 100.
    return agc2Ref == 211 ? nearest(cn / 1.7) : cn;
}

std::int32_t CnFromNoiseDvbs2(std::uint16_t raw, std::uint8_t agc2Ref) {
    // Only reference 87 picks the Ref87 table; every other reference, listed or not, uses
    // CnTableDvbs2.
    return agc2Ref == 87 ? lookUpCn(CnTableDvbs2Ref87, raw) : lookUpCn(CnTableDvbs2, raw);
}

std::int32_t CnFromNoiseDvbs2Stv0910(std::uint16_t raw, std::uint8_t agc2Ref) {
    // Reference 57 uses the Ref87 table without the 1.7 division.
    if (agc2Ref == 57) {
        return lookUpCn(CnTableDvbs2Ref87, raw);
    }
    const std::int32_t cn = lookUpCn(CnTableDvbs2Stv0910, raw);
    return agc2Ref == 211 ? nearest(cn / 1.7) : cn;
}

std::uint8_t ViterbiErrorPercent(std::uint8_t verror) {
    // Maps 0..255 onto 0..100 by truncation: 128 gives 50 and 255 gives 100.
    return static_cast<std::uint8_t>(verror * 100 / 255);
}

std::int32_t ErrorCount(std::uint8_t high, std::uint8_t middle, std::uint8_t low) {
    // Bit 7 of the high byte is masked off, leaving a 23-bit count: bytes 0x81, 0x02 and 0x03 give
    // 0x010203, which is 66051.
    return ((high & kErrorCountHighMask) << 16) | (middle << 8) | low;
}

std::uint8_t PunctureRateFromCode(std::uint8_t vitcurpun) {
    // Only the low 5 bits count; an unknown code gives 0.
    const std::uint8_t code = vitcurpun & kPunctureMask;
    for (const PunctureCode& p : PunctureRateCodes) {
        if (p.vitcurpun == code) {
            return p.rate;
        }
    }
    return 0;
}

std::uint32_t SymbolRateFromWord(std::uint32_t sfr, std::uint32_t masterClockHz) {
    // Approximates (sfr × clock) / 2^32 from 16-bit halves and drops the low×low product. With a
    // 135 MHz clock and sfr 0x10000000 it gives 2059·4096 + (4096·61376 >> 16) = 8,437,500, one
    // sixteenth of the clock.
    const std::uint64_t mHigh = masterClockHz >> 16;
    const std::uint64_t mLow = masterClockHz & 0xFFFF;
    const std::uint64_t sHigh = sfr >> 16;
    const std::uint64_t sLow = sfr & 0xFFFF;
    return static_cast<std::uint32_t>(mHigh * sHigh + ((mHigh * sLow) >> 16) +
                                      ((sHigh * mLow) >> 16));
}

std::int32_t TimingOffsetFromWord(std::int32_t symbolRate, std::uint32_t tmg) {
    // A zero timing word is taken as 1, so the division below has a divisor.
    std::int32_t t = signed24(tmg);
    if (t == 0) {
        t = 1;
    }
    const std::int32_t divisor = 16777216 / t;  // never 0: |t| < 2^23
    // symbolRate / divisor is integer division, truncated toward zero before the division by 32
    // and the rounding.
    return nearest(static_cast<double>(symbolRate / divisor) / 32);
}

std::int32_t CarrierOffsetKhzFromWord(std::uint32_t cfr, std::uint32_t masterClockHz) {
    // The clock is divided by 8000 first, then the signed word times it is shifted right by 21 and
    // negated. Word 0x010000 at 135 MHz gives 65536 × 16875 >> 21 = 527, so -527 kHz.
    const std::int64_t product = std::int64_t{signed24(cfr)} * (masterClockHz / 8000);
    return static_cast<std::int32_t>(-(product >> 21));
}

// Example: 1000 counts at 135 MHz give 128,000,000 / 135,000,000 ≈ 0.948 ms.
double LockTimeMs(std::uint32_t lockTime, std::uint32_t masterClockHz) {
    // The count times 128000 overflows 32 bits from about 33,500 counts.
    return static_cast<double>(std::uint64_t{lockTime} * 128000) / masterClockHz;
}

double TsBitrateFromWord(std::uint16_t tsBitrate, std::uint32_t masterClockHz) {
    // Each count stands for clock/16384 bits per second, about 8240 at 135 MHz.
    return masterClockHz / 16384.0 * tsBitrate;
}

std::optional<std::uint32_t> TsClockFromRegisters(std::uint8_t tsSpeed, std::uint8_t tsDivN,
                                                  std::uint32_t masterClockHz) {
    // TSSPEED 0 would divide by zero in both modes, so it gives no value.
    if (tsSpeed == 0) {
        return std::nullopt;
    }
    const std::uint64_t clock4 = std::uint64_t{masterClockHz} * 4;
    // Only the top two bits of TSDIVN pick the mode; modes 2 and 3 give no value.
    switch (tsDivN >> kTsDivNModeShift) {
        case 0:
            // Example: 135 MHz and TSSPEED 16 give 540,000,000 / 16 = 33,750,000 Hz.
            return static_cast<std::uint32_t>(clock4 / tsSpeed);
        case 1: {
            // A zero divisor field is treated like TSSPEED 0.
            const std::uint8_t divisor = tsSpeed & kTsSpeedDivisorMask;
            if (divisor == 0) {
                return std::nullopt;
            }
            // Bits 7-5 give a shift of 0, 2, up to 14. TSSPEED 0x42 divides four times the clock
            // by 2 and shifts by 4, giving one eighth of the clock.
            const int prescale = 2 * (tsSpeed >> kTsSpeedPrescaleShift);
            return static_cast<std::uint32_t>((clock4 / divisor) >> prescale);
        }
        default:
            return std::nullopt;
    }
}

std::uint32_t MeasurementClock(const Stv09xxDriver& d, std::uint8_t nimType) {
    // Types 5 and up use the STV0910 clock; the same split picks `k` in ReadAgc2Gain.
    return nimType >= 5 ? d.MasterClockStv0910 : d.MasterClock;
}

// Raw I/Q and AGC1.

bool ReadPowerIq(Stv09xxDriver& d, std::uint8_t& powerI, std::uint8_t& powerQ,
                 std::uint16_t pathOffset) {
    std::uint16_t word = 0;
    if (!read16(d, at(reg::POWERI, pathOffset), word)) {
        return false;
    }
    powerI = static_cast<std::uint8_t>(word >> 8);
    powerQ = static_cast<std::uint8_t>(word & 0xFF);
    return true;
}

bool ReadIqSymbol(Stv09xxDriver& d, std::int32_t& i, std::int32_t& q, std::uint16_t pathOffset) {
    std::uint16_t word = 0;
    if (!read16(d, at(reg::ISYMB, pathOffset), word)) {
        return false;
    }
    // Both halves are signed 8-bit samples, -128..127.
    i = static_cast<std::int8_t>(word >> 8);
    q = static_cast<std::int8_t>(word & 0xFF);
    return true;
}

bool ReadIqSymbols(Stv09xxDriver& d, std::array<std::int32_t, 16>& i,
                   std::array<std::int32_t, 16>& q, std::array<bool, 16>& ok,
                   std::uint16_t pathOffset) {
    std::array<std::uint16_t, 16> words{};
    // Sample k is converted only where its read succeeded, and the others keep their old values.
    // The result is true only when the driver reports every read done.
    const bool all =
        d.i2c.ReadRegister16Words(d.DemodAddress, at(reg::ISYMB, pathOffset), words, ok);
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (ok[k]) {
            i[k] = static_cast<std::int8_t>(words[k] >> 8);
            q[k] = static_cast<std::int8_t>(words[k] & 0xFF);
        }
    }
    return all;
}

bool ReadAgc1Amm(Stv09xxDriver& d, std::uint8_t& value, std::uint16_t pathOffset) {
    return read8(d, at(reg::AGC1AMM, pathOffset), value);
}

bool ReadAgc1Quad(Stv09xxDriver& d, std::uint8_t& value, std::uint16_t pathOffset) {
    return read8(d, at(reg::AGC1QUAD, pathOffset), value);
}

bool ReadDcOffsets(Stv09xxDriver& d, std::int32_t& i, std::int32_t& q, std::uint16_t pathOffset) {
    std::uint8_t value = 0;
    if (!read8(d, at(reg::IDCCOMP, pathOffset), value)) {
        return false;
    }
    // `i` is already written when the Q read fails.
    i = DcOffsetI(value);
    if (!read8(d, at(reg::QDCCOMP, pathOffset), value)) {
        return false;
    }
    q = DcOffsetQ(value);
    return true;
}

bool ReadEqualizerTaps(Stv09xxDriver& d, std::array<std::int32_t, 8>& taps,
                       std::uint16_t pathOffset) {
    for (int k = 0; k < 8; ++k) {
        const std::uint16_t equai = at(next(reg::EQUAI1, 2 * k), pathOffset);
        std::uint8_t in = 0, quadrature = 0;
        if (!read8(d, equai, in) || !read8(d, next(equai), quadrature)) {
            return false;
        }
        taps[static_cast<std::size_t>(k)] =
            static_cast<std::int8_t>(in) + static_cast<std::int8_t>(quadrature);
    }
    return true;
}

bool ReadAgc1Gain(Stv09xxDriver& d, std::uint8_t nimType, std::uint16_t& raw, std::int32_t& gain,
                  std::uint16_t pathOffset) {
    // `raw` is written on a good read even when the NIM type has no table; `gain` then keeps its
    // old value.
    if (!read16(d, at(reg::AGCIQIN1, pathOffset), raw)) {
        return false;
    }
    if (const auto value = Agc1GainFromRaw(nimType, raw)) {
        gain = *value;
    }
    return true;
}

// AGC2, noise, C/N and errors.

bool ReadAgc2Gain(Stv09xxDriver& d, std::uint8_t nimType, std::uint32_t symbolRateKs,
                  std::int32_t agc2Ref, std::uint16_t& raw, std::int32_t& gain, std::uint32_t& min,
                  std::uint32_t& max, std::uint16_t pathOffset) {
    if (!read16(d, at(reg::AGC2I1, pathOffset), raw)) {
        return false;
    }
    // k is the clock relative to 120 MHz (types below 5) or 135 MHz (the rest), 1.0 at those
    // clocks; it scales the fitted windows.
    const double k =
        nimType < 5 ? d.MasterClock / 120'000'000.0 : d.MasterClockStv0910 / 135'000'000.0;
    // `min` and `max` are written only for calibrated NIM types.
    Agc2GainFromRaw(nimType, symbolRateKs, agc2Ref, k, raw, gain, min, max);
    return true;
}

bool ReadNoiseFrame(Stv09xxDriver& d, std::uint8_t& high, std::uint8_t& low,
                    std::uint16_t pathOffset) {
    std::uint16_t word = 0;
    // NOSDATA1 on the STV0903, at the same address.
    if (!read16(d, at(stv0910::P1_NNOSFRAME1, pathOffset), word)) {
        return false;
    }
    high = static_cast<std::uint8_t>(word >> 8);
    low = static_cast<std::uint8_t>(word & 0xFF);
    return true;
}

// The C/N table depends on AGC2REF: a failed read of it fails the measurement rather than pick a
// table from an undefined value.

bool MeasureCnDvbs(Stv09xxDriver& d, std::uint16_t& raw, std::int32_t& cn,
                   std::uint16_t pathOffset) {
    std::uint8_t ref = 0;
    // Here the noise is read before AGC2REF, while the STV0910 variant reads AGC2REF first; either
    // way both must succeed.
    if (!averageNoise(d, at(reg::NOSDATAT1, pathOffset), at(reg::NOSDATAT0, pathOffset), raw) ||
        !read8(d, at(reg::AGC2REF, pathOffset), ref)) {
        return false;
    }
    // An uncalibrated reference leaves `cn` unchanged and still returns true, with `raw` already
    // set.
    if (const auto value = CnFromNoiseDvbs(raw, ref)) {
        cn = *value;
    }
    return true;
}

bool MeasureCnDvbsStv0910(Stv09xxDriver& d, std::uint16_t& raw, std::int32_t& cn,
                          std::uint16_t pathOffset) {
    std::uint8_t ref = 0;
    if (!read8(d, at(reg::AGC2REF, pathOffset), ref) ||
        !averageNoise(d, at(reg::NNOSDATAT1, pathOffset), at(reg::NNOSDATAT0, pathOffset), raw)) {
        return false;
    }
    cn = CnFromNoiseDvbsStv0910(raw, ref);
    return true;
}

bool MeasureCnDvbs2(Stv09xxDriver& d, std::uint16_t& raw, std::int32_t& cn,
                    std::uint16_t pathOffset) {
    std::uint8_t ref = 0;
    if (!averageNoise(d, at(reg::NNOSPLHT1, pathOffset), at(reg::NNOSPLHT0, pathOffset), raw) ||
        !read8(d, at(reg::AGC2REF, pathOffset), ref)) {
        return false;
    }
    cn = CnFromNoiseDvbs2(raw, ref);
    return true;
}

bool MeasureCnDvbs2Stv0910(Stv09xxDriver& d, std::uint16_t& raw, std::int32_t& cn,
                           std::uint16_t pathOffset) {
    std::uint8_t ref = 0;
    // Low address 0 selects single two-byte reads of NNOSPLHT1.
    if (!averageNoise(d, at(reg::NNOSPLHT1, pathOffset), 0, raw) ||
        !read8(d, at(reg::AGC2REF, pathOffset), ref)) {
        return false;
    }
    cn = CnFromNoiseDvbs2Stv0910(raw, ref);
    return true;
}

bool ReadViterbiErrorPercent(Stv09xxDriver& d, std::uint8_t& percent, std::uint16_t pathOffset) {
    std::uint8_t verror = 0;
    if (!read8(d, at(reg::VERROR, pathOffset), verror)) {
        return false;
    }
    percent = ViterbiErrorPercent(verror);
    return true;
}

bool ReadErrorCounters(Stv09xxDriver& d, std::int32_t& counter1, std::int32_t& counter2,
                       std::uint16_t pathOffset) {
    // High, low, then middle byte: the order the counters latch in.
    const std::array<std::uint16_t, 6> regs = {
        at(reg::ERRCNT12, pathOffset), at(reg::ERRCNT10, pathOffset),
        at(reg::ERRCNT11, pathOffset), at(reg::ERRCNT22, pathOffset),
        at(reg::ERRCNT20, pathOffset), at(reg::ERRCNT21, pathOffset)};
    std::array<std::uint8_t, 6> v{};
    // Counter 1 needs only the first three reads, so it can be updated even when counter 2's reads
    // fail and false is returned.
    const std::size_t read = readSeries(d, regs, v);
    if (read < 3) {
        return false;
    }
    // v holds high, low and middle in that order, so ErrorCount gets them as v[0], v[2] and v[1].
    counter1 = ErrorCount(v[0], v[2], v[1]);
    if (read < 6) {
        return false;
    }
    counter2 = ErrorCount(v[3], v[5], v[4]);
    return true;
}

// State, code rate and timing.

bool ReadDemodStatus(Stv09xxDriver& d, std::uint8_t& dmdState, std::uint8_t& dStatus,
                     std::uint8_t& vStatusVit, std::uint8_t& pdelStatus1, std::uint8_t& tsStatus,
                     std::uint16_t pathOffset) {
    // PDELSTATUS1 is read three times; only the last, settled value is kept.
    const std::uint16_t pdel = at(reg::PDELSTATUS1, pathOffset);
    const std::array<std::uint16_t, 7> regs = {at(reg::DMDSTATE, pathOffset),
                                               at(reg::DSTATUS, pathOffset),
                                               at(reg::VSTATUSVIT, pathOffset),
                                               pdel,
                                               pdel,
                                               pdel,
                                               at(reg::TSSTATUS, pathOffset)};
    std::array<std::uint8_t, 7> v{};
    const std::size_t read = readSeries(d, regs, v);
    std::uint8_t* const early[3] = {&dmdState, &dStatus, &vStatusVit};
    // Whatever was read of the first three registers is stored, even when a later read fails.
    for (std::size_t k = 0; k < std::min<std::size_t>(read, 3); ++k) {
        *early[k] = v[k];
    }
    if (read < 6) {
        return false;
    }
    // v[5] is the third PDELSTATUS1 read; v[3] and v[4] are discarded.
    pdelStatus1 = v[5];
    if (read < 7) {
        return false;
    }
    tsStatus = v[6];
    return true;
}

bool ReadCarrierLockIndicator(Stv09xxDriver& d, std::uint8_t& value, std::uint16_t pathOffset) {
    return read8(d, at(reg::LDI, pathOffset), value);
}

bool ReadDemodMode(Stv09xxDriver& d, std::uint8_t& mode, std::uint16_t pathOffset) {
    std::uint8_t value = 0;
    if (!read8(d, at(reg::DMDISTATE, pathOffset), value)) {
        return false;
    }
    mode = value & kDemodModeMask;
    return true;
}

bool ReadPunctureRate(Stv09xxDriver& d, std::uint8_t& rate, std::uint16_t pathOffset) {
    std::uint8_t value = 0;
    if (!read8(d, at(reg::VITCURPUN, pathOffset), value)) {
        return false;
    }
    rate = PunctureRateFromCode(value);
    return true;
}

bool DecodeModcod(Stv09xxDriver& d, std::string& modulation, std::string& codeRate,
                  std::uint8_t& modcod, std::uint8_t& frameType, std::uint16_t pathOffset) {
    std::uint8_t value = 0;
    if (!read8(d, at(reg::PDELSTATUS2, pathOffset), value)) {
        return false;
    }
    // MODCOD comes from bits 6-2 and the frame type from bits 1-0; the 5-bit field always indexes
    // inside ModcodNames.
    modcod = (value >> kModcodShift) & kModcodMask;
    frameType = value & kFrameTypeMask;
    modulation = ModcodNames[modcod].modulation;
    codeRate = ModcodNames[modcod].codeRate;
    return true;
}

bool ReadSymbolRate(Stv09xxDriver& d, std::int32_t& symbolRate, std::int32_t& timingOffset,
                    std::uint8_t& sfr3, std::uint8_t& sfr2, std::uint8_t& sfr1, std::uint8_t& sfr0,
                    std::uint16_t /*pathOffset*/) {
    std::uint8_t* const sfr[4] = {&sfr3, &sfr2, &sfr1, &sfr0};
    for (int n = 0; n < 4; ++n) {
        // Each SFR byte is stored as soon as it is read, so a failure part way leaves the earlier
        // bytes updated.
        if (!read8(d, next(reg::SFR3, n), *sfr[n])) {
            return false;
        }
    }
    std::uint8_t tmg[3] = {};
    for (int n = 0; n < 3; ++n) {
        if (!read8(d, next(reg::TMGREG2, n), tmg[n])) {
            return false;
        }
    }
    // A big-endian 32-bit word, converted with the master clock, not the STV0910 clock.
    const std::uint32_t word = (std::uint32_t{sfr3} << 24) | (std::uint32_t{sfr2} << 16) |
                               (std::uint32_t{sfr1} << 8) | sfr0;
    symbolRate = static_cast<std::int32_t>(SymbolRateFromWord(word, d.MasterClock));
    timingOffset = TimingOffsetFromWord(
        symbolRate, (std::uint32_t{tmg[0]} << 16) | (std::uint32_t{tmg[1]} << 8) | tmg[2]);
    return true;
}

bool ReadSymbolRateStv0910(Stv09xxDriver& d, std::int32_t& symbolRate, std::int32_t& timingOffset,
                           std::uint8_t& /*sfr3*/, std::uint8_t& /*sfr2*/, std::uint8_t& /*sfr1*/,
                           std::uint8_t& /*sfr0*/) {
    std::uint32_t sfr = 0, tmg = 0;
    // One 32-bit read and one 24-bit read at the P2_ addresses as given; the sfr byte outputs are
    // not written.
    if (!read32(d, stv0910::P2_SFR3, sfr) || !read24(d, stv0910::P2_TMGREG2, tmg)) {
        return false;
    }
    symbolRate = static_cast<std::int32_t>(SymbolRateFromWord(sfr, d.MasterClockStv0910));
    timingOffset = TimingOffsetFromWord(symbolRate, tmg);
    return true;
}

bool ReadTimingLock(Stv09xxDriver& d, std::int32_t& value, std::uint16_t pathOffset) {
    std::uint16_t word = 0;
    if (!read16(d, at(reg::TMGLOCK1, pathOffset), word)) {
        return false;
    }
    // Reinterpreted as signed 16-bit, -32768..32767.
    value = static_cast<std::int16_t>(word);
    return true;
}

bool ReadLockTime(Stv09xxDriver& d, std::uint8_t nimType, double& ms) {
    std::uint32_t count = 0;
    // Uses the driver's own path offset; the function takes none.
    if (!read32(d, at(reg::LOCKTIME3, d.DemodPathOffset), count)) {
        return false;
    }
    ms = LockTimeMs(count, MeasurementClock(d, nimType));
    return true;
}

bool ReadCarrierOffset(Stv09xxDriver& d, std::uint8_t nimType, std::int32_t& offsetKhz,
                       std::uint16_t pathOffset) {
    std::uint32_t cfr = 0;
    // A signed 24-bit carrier word from CFR2 onward, most significant byte first.
    if (!read24(d, at(reg::CFR2, pathOffset), cfr)) {
        return false;
    }
    offsetKhz = CarrierOffsetKhzFromWord(cfr, MeasurementClock(d, nimType));
    return true;
}

bool ReadTsBitrate(Stv09xxDriver& d, std::uint8_t nimType, double& bitsPerSecond,
                   std::uint16_t pathOffset) {
    std::uint16_t word = 0;
    // Two one-byte reads, with TSBITRATE1 as the high byte.
    if (!readPair(d, at(reg::TSBITRATE1, pathOffset), at(reg::TSBITRATE0, pathOffset), word)) {
        return false;
    }
    bitsPerSecond = TsBitrateFromWord(word, MeasurementClock(d, nimType));
    return true;
}

bool ReadTsSpeed(Stv09xxDriver& d, std::uint8_t nimType, std::uint32_t& clockHz,
                 std::uint8_t& tsSpeed, std::uint16_t pathOffset) {
    std::uint8_t tsDivN = 0;
    // `tsSpeed` is written as soon as its read succeeds, even if the TSDIVN read then fails.
    if (!read8(d, at(reg::TSSPEED, pathOffset), tsSpeed) ||
        !read8(d, at(reg::TSDIVN, pathOffset), tsDivN)) {
        return false;
    }
    // Without a usable clock (TSSPEED 0, a zero divisor or mode 2 or 3), `clockHz` is left alone
    // and true is returned.
    if (const auto clock = TsClockFromRegisters(tsSpeed, tsDivN, MeasurementClock(d, nimType))) {
        clockHz = *clock;
    }
    return true;
}

}  // namespace boardlink
