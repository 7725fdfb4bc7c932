#pragma once
// The receiver's state as the core publishes it once a tick: one value, written from the core's
// parts together, that a view shows without asking the core again. Kept apart from
// receiver_state.h, which the headers of the parts below include.

#include <cstdint>

#include "receiver/fec/fec_decisions.h"
#include "receiver/measurements/measurements.h"
#include "receiver/receiver_state.h"
#include "receiver/ts/ts_statistics.h"

namespace receiver {

// The TS reader's counters, as the end of the tick read them.
struct ReaderCounts {
    std::int64_t TotalBytes = 0;
    std::uint64_t NullPackets = 0;
    std::uint64_t FNullPackets = 0;
    std::uint64_t VideoPackets = 0;
    std::uint64_t AudioPackets = 0;
    std::uint16_t SyncErrors = 0;
    std::uint16_t IncompleteChunks = 0;
    std::uint16_t ShortReads = 0;
    bool Running = false;

    bool operator==(const ReaderCounts&) const = default;
};

struct ReceiverSnapshot {
    ReceiverState board;
    TuningState tuning;
    LockLevels levels;
    // The MODCOD facts and the C/N they need.
    KeptModCod modcod;
    KeptMeasurements measurements;
    TsStatistics tsStatistics;
    ReaderCounts reader;
    // The standard shown (0 none, 1 DVB-S, 2 DVB-S2) and the code rate shown with its C/N need.
    int liveStandard = 0;
    CodeRateShown codeRate;
    // Counts the snapshots the core wrote, from 1.
    std::uint64_t tick = 0;
};

}  // namespace receiver
