/*
 * Holds the tables and conversions behind the FEC display: DVB-S rate texts and their C/N
 * minimums, the DVB-S2 C/N table indexed by MODCOD, MODCOD groups, frame and roll-off suffixes,
 * PLL corrections, error-count scaling and the computed TS bitrate. The MODCOD groups use the
 * boundaries 12, 18 and 24 throughout. All functions are stateless except TsRateCalculator, which
 * keeps the last matched code rate between calls.
 */
#include "receiver/fec/fec_logic.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "boardlink/register_fields.h"
#include "platform/delphi_format.h"
#include "receiver/settings/ini_reader.h"

namespace receiver {

// Indexed by MODCOD number: 0 unused, 1–11 QPSK, 12–17 8PSK, 18–23 16APSK, 24–28 32APSK, matching
// the group boundaries used below.
const std::array<double, 29> CnRequiredDvbs2 = {
    0.0,
    // QPSK 1/4, 1/3, 2/5, 1/2, 3/5, 2/3, 3/4, 4/5, 5/6, 8/9, 9/10
    -2.35, -1.24, -0.30, 1.00, 2.23, 3.10, 4.03, 4.68, 5.18, 6.20, 6.42,
    // 8PSK 3/5, 2/3, 3/4, 5/6, 8/9, 9/10
    5.50, 6.62, 7.91, 9.35, 10.69, 10.98,
    // 16APSK 2/3, 3/4, 4/5, 5/6, 8/9, 9/10
    8.97, 10.21, 11.03, 11.61, 12.89, 13.13,
    // 32APSK 3/4, 4/5, 5/6, 8/9, 9/10
    12.73, 13.64, 14.28, 15.69, 16.05};

namespace {

// The order matches rate items 1..6 and the six CNRmini fields.
constexpr std::array<const char*, 6> kDvbsRates = {"1/2", "2/3", "3/4", "5/6", "6/7", "7/8"};

std::optional<std::size_t> dvbsRateIndex(const QString& fecText) {
    for (std::size_t i = 0; i < kDvbsRates.size(); ++i) {
        if (fecText == QLatin1String(kDvbsRates[i])) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

QString DvbsFecTextForItem(int item) {
    // Item 1 gives "1/2" and item 6 gives "7/8"; any other item gives no text.
    return item >= 1 && item <= 6 ? QString::fromLatin1(kDvbsRates[std::size_t(item - 1)])
                                  : QString();
}

const QString* CnrMiniTextFor(const ConfigSetup& c, const QString& fecText) {
    // Kept in kDvbsRates order so the found index picks the right minimum.
    const QString* texts[] = {&c.CNRmini_S_12, &c.CNRmini_S_23, &c.CNRmini_S_34,
                              &c.CNRmini_S_56, &c.CNRmini_S_67, &c.CNRmini_S_78};
    const std::optional<std::size_t> i = dvbsRateIndex(fecText);
    return i ? texts[*i] : nullptr;
}

CnrMinimums cnrMinimumsOf(const ConfigSetup& c) {
    return {c.CNRmini_S_12, c.CNRmini_S_23, c.CNRmini_S_34,
            c.CNRmini_S_56, c.CNRmini_S_67, c.CNRmini_S_78};
}

const QString* CnrMiniTextFor(const CnrMinimums& texts, const QString& fecText) {
    const std::optional<std::size_t> i = dvbsRateIndex(fecText);
    // Points into the caller's CnrMinimums, so it is valid only while that object lives.
    return i ? &texts[*i] : nullptr;
}

std::optional<double> ParseCnNeededText(const QString& text) {
    // Drops the last two characters before parsing; the length is clamped at zero for shorter
    // texts.
    return parseDecimalNumber(text.left(std::max<qsizetype>(0, text.size() - 2)));
}

QString PunctureRateText(std::uint8_t rate) {
    // High nibble over low nibble in hex: 0x34 gives "3/4" and 0x78 gives "7/8".
    return platform::delphiFormat(QStringLiteral("%x/%x"), {rate >> 4, rate & 0x0F});
}

PllCorrections PllCorrectionsFor(std::uint8_t aclc, std::uint8_t modcodType, std::uint32_t sr) {
    const int v = boardlink::fieldOf(aclc, boardlink::fld::ACLC_EXPONENT);
    PllCorrections c;
    c.Qpsk = v;
    // QPSK MODCODs feed the exponent to the QPSK loops only. Higher orders get fixed values at
    // lower rates: 8PSK MODCOD 14 at 2 MS/s gives Qpsk2 10 and Psk8 8.
    if (modcodType < 12) {
        c.Qpsk2 = v;
    } else if (modcodType < 18) {
        c.Qpsk2 = sr > 1'000'000 ? 10 : 12;
        c.Psk8 = sr > 4'000'000 ? v : sr > 100'000 ? 8 : 11;
    } else if (modcodType < 24) {
        c.Psk8 = sr > 1'000'000 ? 10 : 12;
        c.Apsk16 = sr > 4'000'000 ? v : 10;
    } else {
        c.Apsk16 = sr > 1'000'000 ? 10 : 12;
        c.Apsk32 = sr > 4'000'000 ? v : 10;
    }
    return c;
}

QString FrameSuffix(std::uint8_t frameType) {
    static const char* const suffix[] = {"_L", "_LP", "_S", "_SP"};
    // Only the low two bits are used, so every byte picks one of the four suffixes.
    return QString::fromLatin1(suffix[frameType & 0x03]);
}

RollOffRead RollOffFromTmgobs(std::uint8_t tmgobs) {
    // Unless bits 5..0 hold that pattern, no roll-off is read: the text is empty and there is no
    // value.
    if (boardlink::fieldOf(tmgobs, boardlink::fld::TMGOBS_BITS5_0) != 0x12) {
        return {};
    }
    static const char* const text[] = {"35", "25", "20", "15"};
    static const double value[] = {0.35, 0.25, 0.20, 0.15};
    const int code = boardlink::fieldOf(tmgobs, boardlink::fld::TMGOBS_ROLLOFF);
    return {QString::fromLatin1(text[code]), value[code]};
}

int BitsPerSymbolOfModcod(std::uint8_t modcodType) {
    return modcodType < 12 ? 2 : modcodType < 18 ? 3 : modcodType < 24 ? 4 : 5;
}

double CnNeededDvbs2(std::uint8_t modcodType, const Adjustments& a) {
    const double adjust = modcodType < 12   ? a.AdjustQPSK
                          : modcodType < 18 ? a.Adjust8PSK
                          : modcodType < 24 ? a.Adjust16APSK
                                            : a.Adjust32APSK;
    // A MODCOD past the table gives 0, so only the adjustment is left.
    const double table = modcodType < CnRequiredDvbs2.size() ? CnRequiredDvbs2[modcodType] : 0.0;
    const double needed = table + adjust;
    // To the tenth of a dB; a correction from the settings so large that tenths mean nothing is
    // kept as it is rather than let grow to infinity.
    return std::abs(needed) <= std::numeric_limits<double>::max() / 10
               ? std::nearbyint(needed * 10) / 10
               : needed;
}

double TsRateCalculator::ComputedTSBitrate(std::uint16_t srKs, std::uint8_t dvbModeType,
                                           bool shortFrame, const QString& fecCode,
                                           std::uint8_t modulNbBits, bool pilots,
                                           const std::function<void(const QString&)>& debugLog) {
    // Type 2 computes the DVB-S2 rate from the PL frame length, type 1 the DVB-S rate; any other
    // type gives 0.
    if (dvbModeType == 2) {
        const int nldpc = shortFrame ? 16200 : 64800;
        const int b = std::clamp<int>(modulNbBits, 2, 5);
        // Long-frame 8PSK: 64800 / 270 gives 240 slots; with pilots, 239 / 16 gives 14 blocks, so
        // the length is 64800 + 3 × (90 + 504) = 66582.
        const int slotCount = nldpc / (b * 90);
        const int pilotBlocks = pilots ? (slotCount - 1) / 16 : 0;
        const int length = nldpc + b * (90 + 36 * pilotBlocks);
        if (debugLog) {
            debugLog(QStringLiteral("PLFRAME_length= ") + QString::number(length));
        }
        struct Rate {
            const char* code;
            double normal;
            int parity;
            double shorter;  // 0: no such short-frame code
        };
        static const Rate rates[] = {
            {"1/4", 1.0 / 4, 192, 0.2},       {"1/3", 1.0 / 3, 192, 1.0 / 3},
            {"2/5", 2.0 / 5, 192, 0.4},       {"1/2", 1.0 / 2, 192, 4.0 / 9},
            {"3/5", 3.0 / 5, 192, 0.6},       {"2/3", 2.0 / 3, 160, 2.0 / 3},
            {"3/4", 3.0 / 4, 192, 11.0 / 15}, {"4/5", 4.0 / 5, 192, 7.0 / 9},
            {"5/6", 5.0 / 6, 160, 37.0 / 45}, {"8/9", 8.0 / 9, 128, 8.0 / 9},
            {"9/10", 9.0 / 10, 128, 0.0},
        };
        for (const Rate& r : rates) {
            // With no match, or "9/10" on a short frame, the rate and parity from the previous
            // call stay in use.
            if (fecCode == QLatin1String(r.code) && (!shortFrame || r.shorter > 0)) {
                m_s2Rate = shortFrame ? r.shorter : r.normal;
                // Short frames use parity 168 for every rate.
                m_s2Parity = shortFrame ? 168 : r.parity;
                break;
            }
        }
        // For 3/4 on a long frame, 48600 - 192 - 80 gives 48328; at 27 500 kS/s 8PSK this yields
        // about 59 882 kbit/s.
        const auto dfl = static_cast<std::uint16_t>(std::lround(std::nearbyint(nldpc * m_s2Rate)) -
                                                    m_s2Parity - 80);
        if (debugLog) {
            debugLog(QStringLiteral("DFL= ") + QString::number(dfl));
        }
        return double(srKs) * b * dfl / length;
    }
    if (dvbModeType == 1) {
        static const double rates[] = {1.0 / 2, 2.0 / 3, 3.0 / 4, 5.0 / 6, 6.0 / 7, 7.0 / 8};
        // The loop never breaks, and with no match the previous m_sRate stays.
        for (std::size_t i = 0; i < kDvbsRates.size(); ++i) {
            if (fecCode == QLatin1String(kDvbsRates[i])) {
                m_sRate = rates[i];
            }
        }
        // Two bits per QPSK symbol, times the code rate, times the 188/204 Reed-Solomon ratio: 27
        // 500 kS/s at 3/4 gives about 38 015 kbit/s.
        return double(srKs) * 2 * m_sRate * 188 / 204;
    }
    return 0;
}

// Indexed by the error type item; item 15, "TS packet bitrate", is the one AfficheErreurs treats
// as a rate.
const std::array<const char*, 16> ErrorTypeTextsDvbs = {
    "bit errors",     "Viterbi err", "Rdsolo bit err", "RdSolo Byte er",
    "-------",        "bit ~BER",    "Byte~BER",       "bit BER",
    "ByteBER",        "packet errv", "packet err#",    "-------",
    "TS error count", "TS FIFO",     "-------",        "TS packet bitrate"};
const std::array<const char*, 16> ErrorTypeTextsDvbs2 = {
    "------",         "LDPC err", "BCH errors", "BCH err flag",     "Frame rate", "BBH header err",
    "Packet Errors",  "------",   "------",     "------",           "------",     "bad dfm+syncdUP",
    "TS error count", "TS FIFO",  "Frame7 DFL", "TS packet bitrate"};
// Item 7, "average", is the event item showErrorDisplay picks for the demodulator view.
const std::array<const char*, 8> EventCountItems = {
    "count with reset", "count without reset", "2^14", "2^16", "2^18", "2^20", "2^22", "average"};

int LdpcErrorPercent(std::int64_t errors) {
    // 3240 errors give 50 %, and 6480 or more give 100 %.
    return static_cast<int>(std::min<std::int64_t>(errors * 100 / 6480, 100));
}

double TsErrorEventRate(std::int32_t counter1, double averageTickPeriodMs, bool lowSr) {
    if (!lowSr) {
        return std::nearbyint(counter1 * 53.0);
    }
    // At a 125 ms tick the correction term is zero, so the result is counter × 37.35 to the
    // nearest.
    return std::nearbyint(counter1 * 37.35 *
                          (1 - (averageTickPeriodMs - 125) / (averageTickPeriodMs * 2.7)));
}

BitrateScopeRange ScopeRangeFor(int m) {
    BitrateScopeRange r;
    // m = 1000 gives Max 1250, Min 750 and a grid step of 25, by integer division.
    r.Max = static_cast<int>(std::nearbyint(m * 0.125)) * 10;
    r.Min = static_cast<int>(std::nearbyint(m * 0.075)) * 10;
    r.GridYstep = (r.Max - r.Min) / 20;
    return r;
}

}  // namespace receiver
