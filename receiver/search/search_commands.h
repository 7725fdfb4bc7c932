#pragma once
// The searches as the core runs them: each decides on the core's tuning (and its lock levels and
// board facts), changes it and runs its chip steps in the order the search always took them. What
// the window shows comes back in a plain result.

#include <cstdint>
#include <optional>
#include <vector>

#include "boardlink/stv09xx_driver.h"
#include "receiver/search/search_logic.h"
#include "receiver/search/search_steps.h"

namespace receiver {

class ReceiverCore;

// What a search reads of the window's controls, copied on the window's thread.
struct SearchRequest {
    bool dxMode = false;
    int searchItem = -1;  // the mode selector's item
    DcOffsetItem dc;      // the DC compensation item shown
    // The short search runs only while the signal is not locked.
    bool onlyUnlocked = false;
    // The full start's loop settings.
    bool doppler = false;
    unsigned srScan = 0, srRange = 0;
    int dvbMode = 0;  // the standard chosen: 0 DVB-S, 1 DVB-S2, 2 automatic
};

// A narrow signal: the carrier window is set around it instead of opened.
bool isNarrowSignal(const TuningState& tuning);

struct SearchModeOutcome {
    std::optional<bool> warmShown;  // the "warm" tag, unchanged when empty
    SearchModeResult chip;
};
// The search mode item chosen: the warm start armed or not, the mode written. Nothing without an
// item.
std::optional<SearchModeOutcome> changeSearchMode(boardlink::Stv09xxDriver& d, TuningState& tuning,
                                                  int item);
// Back to the cold start: the warm start no longer possible, then the cold item's mode. One
// command, as the item's decision reads what the reset left.
std::optional<SearchModeOutcome> resetColdStart(boardlink::Stv09xxDriver& d, TuningState& tuning);

struct CarrierStartOutcome {
    std::int32_t khz = 0;  // the start, in the demodulator's sense
    CarrierWords words;
    CarrierStartResult chip;
};
// The carrier words for a start at `khz` kept in the tuning, and the start written.
CarrierStartOutcome startCarrierAt(const ReceiverCore& core, boardlink::Stv09xxDriver& d,
                                   TuningState& tuning, std::int32_t khz);

struct ShortSearchOutcome {
    bool ran = false;  // false when only an unlocked signal was to be searched and it was locked
    bool warmSwitch = false;  // the selector moves to the warm start
    CarrierStartOutcome carrier;
    OneSearchResult chip;
};
// The short search, from the last carrier target.
ShortSearchOutcome shortSearch(const ReceiverCore& core, boardlink::Stv09xxDriver& d,
                               TuningState& tuning, const SearchRequest& q);

struct FullStartOutcome {
    CarrierStartOutcome carrier;
    int searchItem = kColdStartItem;
    // The mode written where the item changed, before the settings.
    std::optional<SearchModeOutcome> mode;
    SearchSettingsResult settings;
};
// A full search start's first part: counted, the carrier target set, the carrier start, the
// search mode item and the loop settings. `carry` takes what searchStartCommand needs, the item
// included; the command itself is sent after the window has shown the loop settings.
FullStartOutcome startSearch(const ReceiverCore& core, boardlink::Stv09xxDriver& d,
                             TuningState& tuning, const SearchRequest& q, SearchStartCarry& carry);
// The second part's parameters, from what the first left.
SearchCommandParams searchCommandParams(const ReceiverCore& core, const boardlink::Stv09xxDriver& d,
                                        const SearchStartCarry& carry);

// The TS watchdog's cold reset: the warm start disarmed and forgotten, the cold item's mode
// written `modeWrites` times (each read back, empty where the write failed).
std::vector<std::optional<std::uint8_t>> coldResetOnWatchdog(boardlink::Stv09xxDriver& d,
                                                             TuningState& tuning, int modeWrites);

}  // namespace receiver
