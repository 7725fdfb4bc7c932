/*
 * Pure decisions for the carrier search: each function takes the tuning state by value and returns
 * an updated copy, plus what the caller should write or show, without touching the chip.
 * StartSearchClick fixes the carrier target and derotator start, and OnesearchClick counts a
 * search and reuses the stored target. The remaining functions move the warm-start flags and the
 * mode item, or judge from lock levels whether a short search is needed.
 */
#include "receiver/search/search_logic.h"

#include "receiver/tuning/tuning_logic.h"

namespace receiver {

TuningState searchStarted(TuningState t) {
    // The count 64999 becomes 65000, and 65000 wraps to 0.
    t.SearchStartCount = t.SearchStartCount >= 65000 ? 0 : t.SearchStartCount + 1;
    return t;
}

SearchStart StartSearchClick(TuningState t, const NimProfile& nim, double ppm, bool dxMode) {
    SearchStart start;
    t.CarrierTargetKhz = carrierTargetKhz(t.IfDemandedKhz, t.FreqMise, ppm);
    start.derotatorKhz = static_cast<std::int32_t>(nim.demodulatorSenseKhz(t.CarrierTargetKhz));
    // && binds tighter than ?:, so both conditions must hold for the warm item.
    start.searchItem = t.WarmStartPossible && dxMode ? kWarmStartItem : kColdStartItem;
    start.tuning = t;
    return start;
}

OneSearch OnesearchClick(TuningState t, const NimProfile& nim, bool dxMode, int searchItem) {
    OneSearch search;
    t = searchStarted(t);
    // No switch is reported when the selector already shows the warm item.
    search.warmSwitch = t.WarmStartPossible && dxMode && searchItem != kWarmStartItem;
    if (search.warmSwitch) {
        t.WarmStartArmed = true;
    }
    search.derotatorKhz = static_cast<std::int32_t>(nim.demodulatorSenseKhz(t.CarrierTargetKhz));
    search.tuning = t;
    return search;
}

std::optional<SearchMode> ChangeAlgoRecherche(int searchItem, TuningState t) {
    if (searchItem < 0) {
        return std::nullopt;
    }
    SearchMode mode;
    if (searchItem == kColdStartItem) {
        t.WarmStartArmed = false;
        mode.warmShown = false;
    } else if (searchItem == kWarmStartItem) {
        t.WarmStartArmed = true;
        mode.warmShown = true;
    }
    mode.tuning = t;
    return mode;
}

TuningState ResetColdBtnClick(TuningState t) {
    t.WarmStartPossible = false;
    return t;
}

int WarmScanCheckClick(bool checked) {
    return checked ? kWarmStartItem : kColdStartItem;
}

bool MiniSearchClick(const LockLevels& levels, const NimProfile& nim) {
    return nim.isStv0910() ? !levels.DefinitiveLock : !levels.CarrierLock || !levels.TimingLock;
}

}  // namespace receiver
