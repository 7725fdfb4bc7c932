#pragma once
// The tuning's chip steps: the tuner set for a retune, the symbol rate written with the search
// ranges, its settling, the low-symbol-rate master clock, and the standard and DVB-S code rates
// the demodulator searches. Each runs on the core's thread with a driver for the current path.

#include <QString>
#include <cstdint>
#include <optional>

#include "boardlink/stv09xx_driver.h"
#include "receiver/receiver_core.h"
#include "receiver/search/search_steps.h"
#include "receiver/startup/nim_profile.h"

namespace receiver {

struct TunerParams {
    NimProfile nim;
    bool inputA = true;  // the RF input chosen, on the NIMs with two tuners
    std::uint32_t khz = 0;
};
struct TunerResult {
    bool ok = false;
    std::uint32_t actualKhz = 0;  // the frequency the tuner set
    QString line;                 // the two-tuner NIMs' log line
};
// The tuner of the RF input chosen set to the frequency.
TunerResult setTunerFrequency(boardlink::Stv09xxDriver& d, const TunerParams& p);

struct SymbolRateParams {
    unsigned srRange = 0, srScan = 0;  // the DMDCFGMD search ranges chosen
    bool debug = false;                // the debug panel shows: the timing registers are read
    bool stv0910 = false;
    std::uint32_t symbolRateKs = 0;
    bool wide = false;  // the wide symbol-rate scan
};
// The timing registers beside the symbol-rate ranges.
struct ClockRangesRead {
    std::optional<std::uint8_t> tmgcfg3;  // the STV0910's
    std::uint8_t tmgcfg = 0;
    int srMinRange = 0;  // the chip's minimum range, as the selector's item
};
struct SymbolRateResult {
    bool rangesWritten = false;  // false: nothing is shown and the change stops
    std::optional<RegisterRead> demodModeConfig;
    std::optional<std::uint8_t> demodModeConfigReadBack;  // the debug panel's read
    std::optional<ClockRangesRead> clockRanges;
    std::optional<bool> symbolRateWritten;  // the rate's write, when the steps came to it
};
// The symbol-rate change: the search ranges written, the debug panel's reads, the rate set.
SymbolRateResult writeSymbolRate(boardlink::Stv09xxDriver& d, const SymbolRateParams& p);

struct SymbolRateSettleParams {
    ReceiverCore* core = nullptr;  // the core on its thread, or none: the window reads it
    TickRequest request;
};
struct SymbolRateSettleResult {
    bool waited = false;
    std::optional<TickReadings> rate;  // the rate the core read after the wait
};
// The wait the new symbol rate needs before it is read back, and the core's read of it.
SymbolRateSettleResult settleSymbolRate(boardlink::Stv09xxDriver& d,
                                        const SymbolRateSettleParams& p);

struct MasterClockParams {
    bool stv0910 = false;
    bool low = false;  // the low-symbol-rate mode
    std::uint8_t nimType = 0;
    std::uint16_t pathOffset = 0;
    std::uint32_t crystal = 0, crystalStv0910 = 0;
};
struct MasterClockResult {
    bool ok = false;
    std::uint32_t masterClock = 0, masterClockStv0910 = 0;
    std::uint32_t crystal = 0, crystalStv0910 = 0;
};
// The master clock for the low-symbol-rate mode, on or off, and the clocks it gives.
MasterClockResult setLowSymbolRateClock(boardlink::Stv09xxDriver& d, const MasterClockParams& p);

struct ClockRegisters {
    bool read = false;  // SYNTCTRL could be read
    std::uint8_t syntctrl = 0;
    std::optional<std::uint8_t> demod;
};
// The clock's registers read back for the debug panel.
ClockRegisters readClockRegisters(boardlink::Stv09xxDriver& d);

// The DMDCFGMD value that makes the demodulator search a standard: 0 DVB-S, 1 DVB-S2,
// 2 either.
std::uint8_t demodModeConfigFor(int standard);
struct DemodModeConfigParams {
    std::uint8_t value = 0;
};
// DMDCFGMD written; false when it could not be.
bool writeDemodModeConfig(boardlink::Stv09xxDriver& d, const DemodModeConfigParams& p);

// The PRVIT value that lets the DVB-S search try the code rate of an item of the rate selector
// (1/2 .. 7/8 as items 1 .. 6), or every rate for any other item.
std::uint8_t dvbsFecRatesFor(int item);
// The rate bits of a PRVIT value, as the debug panel shows them.
int dvbsFecRateBits(std::uint8_t prvit);
struct DvbsFecRatesParams {
    std::uint8_t value = 0;
};
// PRVIT written; false when it could not be.
bool writeDvbsFecRates(boardlink::Stv09xxDriver& d, const DvbsFecRatesParams& p);

}  // namespace receiver
