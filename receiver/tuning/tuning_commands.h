#pragma once
// The tuning entries decided on the core's tuning: each reads the core's board facts and lock
// levels, changes the tuning it is given and runs the chip steps in the window's old order.

#include <cstdint>
#include <optional>

#include "boardlink/stv09xx_driver.h"
#include "receiver/receiver_core.h"
#include "receiver/startup/nim_profile.h"
#include "receiver/tuning/tuning_logic.h"
#include "receiver/tuning/tuning_steps.h"

namespace receiver {

// The NIM type and ppm calibration the core decides with: its board facts once the window has
// sent them, the ones given before.
struct BoardFacts {
    std::uint8_t nimType = 0;
    double ppm = 0;
};
BoardFacts boardFacts(const ReceiverCore& core, BoardFacts before);

// The frequency entries as the window holds them, with the tuner choice.
struct RetuneRequest {
    // Its NIM type and ppm are the window's; the core's own replace them once sent.
    FrequencyEntry entry;
    // The tuners' addresses of the NIM found.
    NimProfile nim;
    bool inputA = true;  // the RF input chosen, on the NIMs with two tuners
};

struct RetuneResult {
    FrequencyChange change;
    // The tuner's write, when the entries were accepted.
    std::optional<TunerResult> tuner;
    // What its outcome changed; the carrier target is left for after the search.
    std::optional<TunerSetDecision> set;
};

// A new station on the entries: a first lock awaited, the entries decided, and when they are
// accepted the tuner set and its outcome applied.
RetuneResult retune(ReceiverCore& core, boardlink::Stv09xxDriver& d, TuningState& t,
                    const RetuneRequest& request);

// The tuner's read-back: its frequency kept in the tuning, and what the readout shows.
std::optional<TunerFrequency> readBackTunerFrequency(boardlink::Stv09xxDriver& d, TuningState& t,
                                                     const NimProfile& profile,
                                                     std::uint8_t address);

// The LNB offset that makes the entered frequency the one found, from the core's lock and
// tuning.
std::optional<LnbOffsetCorrection> correctLnbOffset(const ReceiverCore& core, const TuningState& t,
                                                    double windowPpm);

// A symbol-rate entry as the window holds it once the low-symbol-rate box has followed it.
struct SymbolRateRequest {
    std::uint32_t rateKs = 0;
    std::uint32_t symbolRateMin = 0;  // the smallest rate the master clock allows
    bool stv0910 = false;
    bool lowSrChecked = false;
    unsigned srScan = 0;  // the DMDCFGMD scan choice
    bool debug = false;   // the debug panel shows: the timing registers are read
    bool wide = false;    // the wide symbol-rate scan
};

struct SymbolRateChange {
    // Nothing when the rate is refused: the previous one stays and no chip is written.
    std::optional<AcceptedSymbolRate> accepted;
    SymbolRateResult chips;
};

// The rate accepted on the core's tuning and written with its search ranges.
SymbolRateChange changeSymbolRate(boardlink::Stv09xxDriver& d, TuningState& t,
                                  const SymbolRateRequest& request);

}  // namespace receiver
