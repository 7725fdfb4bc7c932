#pragma once
// The search's decisions: how many searches have started, which search mode runs, where the
// derotator starts and when the short search is needed.

#include <cstdint>
#include <optional>

#include "receiver/receiver_state.h"
#include "receiver/search/search_steps.h"
#include "receiver/startup/nim_profile.h"

namespace receiver {

// The search mode item of a new station, beside the warm start's (kWarmStartItem).
inline constexpr int kColdStartItem = 2;  // "Cold start SRinit CFR=0"

// One more search start: the count restarts at 0 once it would pass 65000.
TuningState searchStarted(TuningState tuning);

struct SearchStart {
    // The carrier target set, in the sky's sense.
    TuningState tuning;
    // Where the derotator starts: the target mirrored where the spectrum reaches the
    // demodulator inverted.
    std::int32_t derotatorKhz = 0;
    // A warm start only where one is possible and the DX mode asks for it.
    int searchItem = kColdStartItem;
};

// StartSearchClick, once the count has moved: the carrier target and the search mode.
SearchStart StartSearchClick(TuningState tuning, const NimProfile& nim, double ppm, bool dxMode);

struct OneSearch {
    // Counted, and armed for the warm start when it switches to it.
    TuningState tuning;
    // The mode selector moves to the warm start (its mode is written with the search).
    bool warmSwitch = false;
    std::int32_t derotatorKhz = 0;
};

// OnesearchClick: the short search restarts at the last carrier target, warm when a warm
// start is possible and the DX mode asks for it.
OneSearch OnesearchClick(TuningState tuning, const NimProfile& nim, bool dxMode, int searchItem);

struct SearchMode {
    TuningState tuning;
    // Whether the "warm" tag shows; unchanged when empty.
    std::optional<bool> warmShown;
};

// ChangeAlgoRecherche: the warm start is armed by its own item and disarmed by the cold start.
// Nothing is written without an item.
std::optional<SearchMode> ChangeAlgoRecherche(int searchItem, TuningState tuning);

// ResetColdBtnClick: back to the cold start, the warm start no longer possible.
TuningState ResetColdBtnClick(TuningState tuning);

// WarmScanCheckClick: the item the "warm" box asks for.
int WarmScanCheckClick(bool checked);

// MiniSearchClick: the short search is needed only while the signal is not locked (the
// STV0910 NIMs go by the definitive lock, the others by carrier and timing).
bool MiniSearchClick(const LockLevels& levels, const NimProfile& nim);

}  // namespace receiver
