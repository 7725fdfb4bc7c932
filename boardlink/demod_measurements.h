#pragma once
// The demodulator's read side: raw I/Q and AGC data, AGC gains, noise and C/N, error figures,
// lock state, MODCOD and code rate, symbol rate, carrier offset, lock time and TS clock.
// Each operation is a register read around a pure conversion of the bytes it read, so that the
// conversions are tested without a board. Registers are named by their path-1 address;
// `pathOffset` (0 or 512) reaches the path in use. An operation returns false at its first failed
// read; outputs are written only from reads that succeeded, the rest keep their values.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "boardlink/stv09xx_driver.h"

namespace boardlink {

// Calibration curves.

struct Agc1GainEntry {
    std::uint16_t gain;       // tenths of a dB
    std::uint16_t threshold;  // raw AGC1 value from which this gain applies
};
extern const std::array<Agc1GainEntry, 68> Agc1GainTable;         // NimType 0, 1, 2
extern const std::array<Agc1GainEntry, 75> Agc1GainTableStb6100;  // NimType 3
extern const std::array<Agc1GainEntry, 68> Agc1GainTableStv0910;  // NimType 5, 6, 7

struct CnEntryDvbs {
    std::uint16_t cn;  // tenths of a dB
    std::uint16_t raw;
};
struct CnEntryDvbs2 {
    std::int32_t cn;  // tenths of a dB
    std::int32_t raw;
};
extern const std::array<CnEntryDvbs, 54> CnTableDvbs;
extern const std::array<CnEntryDvbs, 174> CnTableDvbsStv0910;
extern const std::array<CnEntryDvbs2, 55> CnTableDvbs2;
// STV0903/STV0913 at AGC2REF 87, STV0910 at AGC2REF 57.
extern const std::array<CnEntryDvbs2, 56> CnTableDvbs2Ref87;
extern const std::array<CnEntryDvbs2, 184> CnTableDvbs2Stv0910;

struct ModcodName {
    std::string_view modulation;
    std::string_view codeRate;
};
// Indexed by the 5-bit MODCOD field; 29-31 are not DVB-S2 MODCODs.
extern const std::array<ModcodName, 32> ModcodNames;

// Conversions of the bytes read.

std::int32_t DcOffsetI(std::uint8_t idccomp);
std::int32_t DcOffsetQ(std::uint8_t qdccomp);
// nullopt: no table for this NIM, the gain stays as it was.
std::optional<std::int32_t> Agc1GainFromRaw(std::uint8_t nimType, std::uint16_t raw);
// The AGC2 model: updates min, max and gain (kept for the NIMs without a model; the gain is
// always limited to -460..0). k is the master clock relative to its nominal value.
void Agc2GainFromRaw(std::uint8_t nimType, std::uint32_t symbolRateKs, std::int32_t agc2Ref,
                     double k, std::uint16_t raw, std::int32_t& gain, std::uint32_t& min,
                     std::uint32_t& max);
// C/N from the averaged noise and the AGC2 reference; nullopt leaves the C/N unchanged.
std::optional<std::int32_t> CnFromNoiseDvbs(std::uint16_t raw, std::uint8_t agc2Ref);
std::int32_t CnFromNoiseDvbsStv0910(std::uint16_t raw, std::uint8_t agc2Ref);
std::int32_t CnFromNoiseDvbs2(std::uint16_t raw, std::uint8_t agc2Ref);
std::int32_t CnFromNoiseDvbs2Stv0910(std::uint16_t raw, std::uint8_t agc2Ref);
std::uint8_t ViterbiErrorPercent(std::uint8_t verror);
// A 23-bit error counter from its three registers, high byte first.
std::int32_t ErrorCount(std::uint8_t high, std::uint8_t middle, std::uint8_t low);
std::uint8_t PunctureRateFromCode(std::uint8_t vitcurpun);
// m x sfr / 2^32 without the product of the low halves.
std::uint32_t SymbolRateFromWord(std::uint32_t sfr, std::uint32_t masterClockHz);
// tmg: the 24-bit TMGREG word as read.
std::int32_t TimingOffsetFromWord(std::int32_t symbolRate, std::uint32_t tmg);
// cfr: the 24-bit CFR word as read; the result is the negated carrier offset.
std::int32_t CarrierOffsetKhzFromWord(std::uint32_t cfr, std::uint32_t masterClockHz);
double LockTimeMs(std::uint32_t lockTime, std::uint32_t masterClockHz);
double TsBitrateFromWord(std::uint16_t tsBitrate, std::uint32_t masterClockHz);
// nullopt: the clock stays as it was.
std::optional<std::uint32_t> TsClockFromRegisters(std::uint8_t tsSpeed, std::uint8_t tsDivN,
                                                  std::uint32_t masterClockHz);
// MasterClockStv0910 from NimType 5 on, MasterClock below.
std::uint32_t MeasurementClock(const Stv09xxDriver& d, std::uint8_t nimType);

// Raw I/Q and AGC1.

bool ReadPowerIq(Stv09xxDriver& d, std::uint8_t& powerI, std::uint8_t& powerQ,
                 std::uint16_t pathOffset);
bool ReadIqSymbol(Stv09xxDriver& d, std::int32_t& i, std::int32_t& q, std::uint16_t pathOffset);
// Sixteen points at once, in one USB exchange when every read is acknowledged; ok[k] tells
// which points were read (the others keep their values).
bool ReadIqSymbols(Stv09xxDriver& d, std::array<std::int32_t, 16>& i,
                   std::array<std::int32_t, 16>& q, std::array<bool, 16>& ok,
                   std::uint16_t pathOffset);
bool ReadAgc1Amm(Stv09xxDriver& d, std::uint8_t& value, std::uint16_t pathOffset);
bool ReadAgc1Quad(Stv09xxDriver& d, std::uint8_t& value, std::uint16_t pathOffset);
bool ReadDcOffsets(Stv09xxDriver& d, std::int32_t& i, std::int32_t& q, std::uint16_t pathOffset);
bool ReadEqualizerTaps(Stv09xxDriver& d, std::array<std::int32_t, 8>& taps,
                       std::uint16_t pathOffset);
bool ReadAgc1Gain(Stv09xxDriver& d, std::uint8_t nimType, std::uint16_t& raw, std::int32_t& gain,
                  std::uint16_t pathOffset);

// AGC2, noise, C/N and errors.

bool ReadAgc2Gain(Stv09xxDriver& d, std::uint8_t nimType, std::uint32_t symbolRateKs,
                  std::int32_t agc2Ref, std::uint16_t& raw, std::int32_t& gain, std::uint32_t& min,
                  std::uint32_t& max, std::uint16_t pathOffset);
bool ReadNoiseFrame(Stv09xxDriver& d, std::uint8_t& high, std::uint8_t& low,
                    std::uint16_t pathOffset);
bool MeasureCnDvbs(Stv09xxDriver& d, std::uint16_t& raw, std::int32_t& cn,
                   std::uint16_t pathOffset);
bool MeasureCnDvbsStv0910(Stv09xxDriver& d, std::uint16_t& raw, std::int32_t& cn,
                          std::uint16_t pathOffset);
bool MeasureCnDvbs2(Stv09xxDriver& d, std::uint16_t& raw, std::int32_t& cn,
                    std::uint16_t pathOffset);
bool MeasureCnDvbs2Stv0910(Stv09xxDriver& d, std::uint16_t& raw, std::int32_t& cn,
                           std::uint16_t pathOffset);
bool ReadViterbiErrorPercent(Stv09xxDriver& d, std::uint8_t& percent, std::uint16_t pathOffset);
bool ReadErrorCounters(Stv09xxDriver& d, std::int32_t& counter1, std::int32_t& counter2,
                       std::uint16_t pathOffset);

// State, code rate and timing.

bool ReadDemodStatus(Stv09xxDriver& d, std::uint8_t& dmdState, std::uint8_t& dStatus,
                     std::uint8_t& vStatusVit, std::uint8_t& pdelStatus1, std::uint8_t& tsStatus,
                     std::uint16_t pathOffset);
bool ReadCarrierLockIndicator(Stv09xxDriver& d, std::uint8_t& value, std::uint16_t pathOffset);
bool ReadDemodMode(Stv09xxDriver& d, std::uint8_t& mode, std::uint16_t pathOffset);
bool ReadPunctureRate(Stv09xxDriver& d, std::uint8_t& rate, std::uint16_t pathOffset);
bool DecodeModcod(Stv09xxDriver& d, std::string& modulation, std::string& codeRate,
                  std::uint8_t& modcod, std::uint8_t& frameType, std::uint16_t pathOffset);
// Path 1 of the STV0903/STV0913, whatever the offset.
bool ReadSymbolRate(Stv09xxDriver& d, std::int32_t& symbolRate, std::int32_t& timingOffset,
                    std::uint8_t& sfr3, std::uint8_t& sfr2, std::uint8_t& sfr1, std::uint8_t& sfr0,
                    std::uint16_t pathOffset);
// Path 2 of the STV0910; the byte outputs are there to match ReadSymbolRate and stay unchanged.
bool ReadSymbolRateStv0910(Stv09xxDriver& d, std::int32_t& symbolRate, std::int32_t& timingOffset,
                           std::uint8_t& sfr3, std::uint8_t& sfr2, std::uint8_t& sfr1,
                           std::uint8_t& sfr0);
bool ReadTimingLock(Stv09xxDriver& d, std::int32_t& value, std::uint16_t pathOffset);
// On the path of d.DemodPathOffset.
bool ReadLockTime(Stv09xxDriver& d, std::uint8_t nimType, double& ms);
bool ReadCarrierOffset(Stv09xxDriver& d, std::uint8_t nimType, std::int32_t& offsetKhz,
                       std::uint16_t pathOffset);
bool ReadTsBitrate(Stv09xxDriver& d, std::uint8_t nimType, double& bitsPerSecond,
                   std::uint16_t pathOffset);
bool ReadTsSpeed(Stv09xxDriver& d, std::uint8_t nimType, std::uint32_t& clockHz,
                 std::uint8_t& tsSpeed, std::uint16_t pathOffset);

}  // namespace boardlink
