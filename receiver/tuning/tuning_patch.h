#pragma once
// A change of the tuned station as the fields it sets. The window and the core both change the
// tuning; sending only what changed keeps one side from undoing what the other set meanwhile.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "receiver/receiver_state.h"

namespace receiver {

// The fields, in the order of TuningState.
enum class TuningField : std::uint8_t {
    EnteredFrequencyKhz,
    LnbOffsetKhz,
    IfDemandedKhz,
    TunerTargetKhz,
    NarrowOffsetHz,
    CarrierTargetKhz,
    SymbolRateKs,
    SymbolRateSps,
    FreqMise,
    SymbolRateChangeActive,
    TracePanelHideCount,
    SearchStartCount,
    CarrierInitWord,
    CarrierUpWord,
    CarrierLowWord,
    FirstLockPending,
    WarmStartPossible,
    WarmStartArmed,
    LastFreqPreset,
    AnalysisLimit,
    TunerFrequencyKhz,
    DeviationKhz,
};

class TuningPatch {
  public:
    // The fields in which `to` differs from `from`, with their values in `to`.
    static TuningPatch between(const TuningState& from, const TuningState& to);
    // Every field, with its value in `all`.
    static TuningPatch whole(const TuningState& all);

    // `field` sent too, changed or not (its value where the other side may have set another).
    void include(TuningField field) { m_fields |= 1u << static_cast<unsigned>(field); }

    bool empty() const { return m_fields == 0; }
    void applyTo(TuningState& t) const;

  private:
    std::uint32_t m_fields = 0;
    TuningState m_values;
};

// The core's tuning, and the last of the window's changes it holds (0: none yet). The window
// takes it as its copy with its changes that came later put back on top.
struct CoreTuning {
    TuningState tuning;
    std::uint64_t windowChange = 0;
    // Counts the core's changes of its tuning: an answer handed over late (a queued command's,
    // after one the window waited for) is older than what the window already took.
    std::uint64_t coreChange = 0;
};

// The window's changes sent to the core and not yet confirmed by it: the core's answer to a
// command it decided may have been taken before them, so they go back on top of it.
class UnconfirmedTuning {
  public:
    // The next change's number.
    std::uint64_t add(const TuningPatch& change);
    // The core holds every change up to `windowChange`.
    void confirmed(std::uint64_t windowChange);
    // The core's tuning with the changes it did not yet hold put on top; none when the answer is
    // older than one taken before.
    std::optional<TuningState> onTop(const CoreTuning& core);
    std::size_t size() const { return m_changes.size(); }

  private:
    std::uint64_t m_last = 0;
    std::uint64_t m_coreChange = 0;
    std::deque<std::pair<std::uint64_t, TuningPatch>> m_changes;
};

}  // namespace receiver
