#pragma once
// What the front panel makes of the FEC and MODCOD it reads: texts, the C/N a FEC needs, the
// useful TS rate the channel carries, the error-counter captions and the gauge arithmetic.

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "receiver/settings/config_setup.h"

namespace receiver {

// FecTxt while nothing is known; other displays test for exactly this text.
inline const QString kFecUnknown = QStringLiteral("   ??????   ");

// Ideal Es/N0 (dB) of DVB-S2 MODCODs 1..28 (AWGN, long frames); entry 0 is unused.
extern const std::array<double, 29> CnRequiredDvbs2;

// The DVB-S code rate of a FecSQPSKrg item 1..6, empty for the others.
QString DvbsFecTextForItem(int item);
// The settings' C/N text of a DVB-S code rate ("1/2" .. "7/8"), or null.
const QString* CnrMiniTextFor(const ConfigSetup& config, const QString& fecText);
// The settings' six C/N texts of the DVB-S code rates, 1/2 .. 7/8: what the FEC display needs
// of the settings, copied for the core.
using CnrMinimums = std::array<QString, 6>;
CnrMinimums cnrMinimumsOf(const ConfigSetup& config);
const QString* CnrMiniTextFor(const CnrMinimums& texts, const QString& fecText);
// A C/N text such as "5.8dB": the number before its last two characters.
std::optional<double> ParseCnNeededText(const QString& text);

// A DVB-S puncture rate as the chip reports it (numerator and denominator in the two nibbles):
// "1/2" .. "7/8".
QString PunctureRateText(std::uint8_t rate);

// The PLL correction bars the MODCOD optimisation moves, from the carrier loop's coefficient
// (ACLC) at this MODCOD and symbol rate: the bars it leaves alone are empty.
struct PllCorrections {
    std::optional<int> Qpsk, Qpsk2, Psk8, Apsk16, Apsk32;
};
PllCorrections PllCorrectionsFor(std::uint8_t aclc, std::uint8_t modcodType, std::uint32_t srSps);

// "_L", "_LP", "_S", "_SP" for frame types 0..3.
QString FrameSuffix(std::uint8_t frameType);
struct RollOffRead {
    QString Text;  // "35", "25", "20", "15" or empty
    std::optional<double> RollOff;
};
// TMGOBS: bits 0-5 must read 0x12 for bits 6-7 to give the roll-off.
RollOffRead RollOffFromTmgobs(std::uint8_t tmgobs);
int BitsPerSymbolOfModcod(std::uint8_t modcodType);
// The table value plus the constellation's adjustment, to a tenth of a dB.
double CnNeededDvbs2(std::uint8_t modcodType, const Adjustments& adjust);

// The useful TS rate of the channel (kbit/s). The code rate found for each standard is kept, so
// a code outside the tables uses the previous call's.
class TsRateCalculator {
  public:
    double ComputedTSBitrate(std::uint16_t srKs, std::uint8_t dvbModeType, bool shortFrame,
                             const QString& fecCode, std::uint8_t modulNbBits, bool pilots,
                             const std::function<void(const QString&)>& debugLog = {});

  private:
    double m_s2Rate = 0;
    int m_s2Parity = 0;
    double m_sRate = 0;
};

// Error1Text for each item of ErrTypeGroupDVBS and ErrTypeGroupDVBS2.
extern const std::array<const char*, 16> ErrorTypeTextsDvbs;
extern const std::array<const char*, 16> ErrorTypeTextsDvbs2;
extern const std::array<const char*, 8> EventCountItems;

// The LDPC error gauge: errors per 6480, as a percentage, at most 100.
int LdpcErrorPercent(std::int64_t errors);
// Error counter 1 counting TS packets, as a packet rate.
double TsErrorEventRate(std::int32_t counter1, double averageTickPeriodMs, bool lowSr);

// The bitrate scope's range around m: 1.25 m and 0.75 m to the nearest 10.
struct BitrateScopeRange {
    int Max = 0;
    int Min = 0;
    int GridYstep = 0;
};
BitrateScopeRange ScopeRangeFor(int m);

}  // namespace receiver
