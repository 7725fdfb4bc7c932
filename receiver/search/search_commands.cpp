/*
 * Runs the searches for the core. Each function reads the NIM type and PPM calibration from the
 * core's last published receiver state, updates the caller's TuningState through the search logic,
 * then builds chip parameters from that updated tuning and runs the chip steps on the driver. Each
 * carrier start stores its words in the tuning before the start parameters read them back.
 * startSearch and searchCommandParams are two halves joined by SearchStartCarry: the first fills
 * it, and the second reads its item.
 */
#include "receiver/search/search_commands.h"

#include "receiver/measurements/status_steps.h"
#include "receiver/receiver_core.h"
#include "receiver/startup/nim_profile.h"

namespace receiver {

namespace {

// The NIM the core was last told of (none yet: the default profile).
NimProfile coreNim(const ReceiverCore& core) {
    // Before the core has published any state, type 0 is passed to forType.
    const std::optional<ReceiverState> s = core.receiverState();
    return NimProfile::forType(s ? s->NimType : 0);
}

// With no published state, the calibration counts as zero.
double corePpm(const ReceiverCore& core) {
    const std::optional<ReceiverState> s = core.receiverState();
    return s ? s->PpmCalibration : 0.0;
}

// Integer division by 1000 truncates; the chip decides which of the driver's two clock fields is
// used.
std::int64_t clockKhz(const NimProfile& nim, const boardlink::Stv09xxDriver& d) {
    return nim.isStv0910() ? d.MasterClockStv0910 / 1000 : d.MasterClock / 1000;
}

}  // namespace

// The threshold sits at a 900,000 kHz tuner target. For example, 3000 kS/s is narrow at 800,000
// kHz but not at 1,200,000 kHz.
bool isNarrowSignal(const TuningState& t) {
    return (t.TunerTargetKhz < 900'000 && t.SymbolRateKs <= 4000) ||
           (t.TunerTargetKhz >= 900'000 && t.SymbolRateKs <= 2400);
}

std::optional<SearchModeOutcome> changeSearchMode(boardlink::Stv09xxDriver& d, TuningState& t,
                                                  int item) {
    const std::optional<SearchMode> mode = ChangeAlgoRecherche(item, t);
    // With no mode for the item, neither the tuning nor the chip is touched.
    if (!mode) {
        return std::nullopt;
    }
    t = mode->tuning;
    return SearchModeOutcome{mode->warmShown, setSearchMode(d, SearchModeParams{item})};
}

std::optional<SearchModeOutcome> resetColdStart(boardlink::Stv09xxDriver& d, TuningState& t) {
    // The reset goes into t first because the cold item's mode decision reads the warm-start
    // fields it leaves.
    t = ResetColdBtnClick(t);
    return changeSearchMode(d, t, kColdStartItem);
}

CarrierStartOutcome startCarrierAt(const ReceiverCore& core, boardlink::Stv09xxDriver& d,
                                   TuningState& t, std::int32_t khz) {
    const NimProfile nim = coreNim(core);
    CarrierStartOutcome out;
    out.khz = khz;
    // The current up and low words go in and may come back changed. They are stored in t before p
    // reads them, so the chip gets the new window.
    out.words = carrierWords(khz, nim.masterClockHz(d), t.CarrierUpWord, t.CarrierLowWord);
    t.CarrierInitWord = out.words.init;
    t.CarrierUpWord = out.words.up;
    t.CarrierLowWord = out.words.low;
    CarrierStartParams p;
    p.stv0910 = nim.isStv0910();
    p.initHigh = out.words.initHigh;
    p.initLow = out.words.initLow;
    p.narrow = isNarrowSignal(t);
    p.upWord = t.CarrierUpWord;
    p.lowWord = t.CarrierLowWord;
    p.clockKhz = clockKhz(nim, d);
    out.chip = carrierStart(d, p);
    return out;
}

ShortSearchOutcome shortSearch(const ReceiverCore& core, boardlink::Stv09xxDriver& d,
                               TuningState& t, const SearchRequest& q) {
    const NimProfile nim = coreNim(core);
    ShortSearchOutcome out;
    // A locked signal under onlyUnlocked returns with ran false, and neither the tuning nor the
    // chip is changed.
    if (q.onlyUnlocked && !MiniSearchClick(core.lockLevels(), nim)) {
        return out;
    }
    out.ran = true;
    const OneSearch search = OnesearchClick(t, nim, q.dxMode, q.searchItem);
    t = search.tuning;
    out.warmSwitch = search.warmSwitch;
    // The carrier words first, as the start's parameters are built before the chip steps run.
    const CarrierWords words =
        carrierWords(search.derotatorKhz, nim.masterClockHz(d), t.CarrierUpWord, t.CarrierLowWord);
    t.CarrierInitWord = words.init;
    t.CarrierUpWord = words.up;
    t.CarrierLowWord = words.low;
    out.carrier.khz = search.derotatorKhz;
    out.carrier.words = words;
    OneSearchParams p;
    p.warmModeWrite = search.warmSwitch;
    p.start.stv0910 = nim.isStv0910();
    p.start.initHigh = words.initHigh;
    p.start.initLow = words.initLow;
    p.start.narrow = isNarrowSignal(t);
    p.start.upWord = t.CarrierUpWord;
    p.start.lowWord = t.CarrierLowWord;
    p.start.clockKhz = clockKhz(nim, d);
    // A switch to the warm start replaces the requested item with the warm one.
    p.item = search.warmSwitch ? kWarmStartItem : q.searchItem;
    p.dc = q.dc;
    out.chip = oneSearch(d, p);
    // The carrier's chip result is the start step taken inside oneSearch, not a separate write.
    out.carrier.chip = out.chip.start;
    return out;
}

FullStartOutcome startSearch(const ReceiverCore& core, boardlink::Stv09xxDriver& d, TuningState& t,
                             const SearchRequest& q, SearchStartCarry& carry) {
    const NimProfile nim = coreNim(core);
    FullStartOutcome out;
    t = searchStarted(t);
    // The target keeps the sky's sense, as the frequency change and the lock give it, and the
    // derotator starts at its mirror where the spectrum is inverted, as the short search does.
    const SearchStart start = StartSearchClick(t, nim, corePpm(core), q.dxMode);
    t = start.tuning;
    out.carrier = startCarrierAt(core, d, t, start.derotatorKhz);
    out.searchItem = start.searchItem;
    // The selector's own handler writes the mode when the item changes.
    if (start.searchItem != q.searchItem) {
        out.mode = changeSearchMode(d, t, start.searchItem);
    }
    SearchSettingsParams settings;
    settings.stv0910 = nim.isStv0910();
    settings.narrow = isNarrowSignal(t);
    settings.upWord = t.CarrierUpWord;
    settings.lowWord = t.CarrierLowWord;
    settings.doppler = q.doppler;
    settings.srScan = q.srScan;
    settings.srRange = q.srRange;
    settings.symbolRateSps = t.SymbolRateSps;
    // This is true only while the core shows DVB-S2.
    settings.decodesDvbs2 = core.liveStandard() == 2;
    settings.dvbMode = q.dvbMode;
    // carry is filled before searchStartSettings, which receives it, so the later command sees
    // this start's DC item and search item.
    carry.dc = q.dc;
    carry.item = start.searchItem;
    out.settings = searchStartSettings(d, settings, carry);
    return out;
}

SearchCommandParams searchCommandParams(const ReceiverCore& core, const boardlink::Stv09xxDriver& d,
                                        const SearchStartCarry& carry) {
    const NimProfile nim = coreNim(core);
    return SearchCommandParams{carry.item, nim.isStv0910(), clockKhz(nim, d)};
}

std::vector<std::optional<std::uint8_t>> coldResetOnWatchdog(boardlink::Stv09xxDriver& d,
                                                             TuningState& t, int modeWrites) {
    // Both warm-start flags are cleared before any mode write, even when every write then fails.
    t.WarmStartArmed = false;
    t.WarmStartPossible = false;
    return coldStartModeWrites(d, modeWrites);
}

}  // namespace receiver
