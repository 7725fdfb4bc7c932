/*
 * Patches carry a whole TuningState plus a mask of the fields they set, and applyTo copies only
 * the masked fields. The call order in forEachField fixes each field's bit. UnconfirmedTuning
 * numbers the window's patches from 1 and drops those the core reports holding. It replays the
 * rest over each core tuning that is not older than the last one taken.
 */
#include "receiver/tuning/tuning_patch.h"

namespace receiver {
namespace {

// Calls f(index, member) for every field of the tuning, in TuningField's order. A field missing
// here is never sent: the patch test compares whole states, so it fails when one is left out.
template <typename F>
void forEachField(F&& f) {
    // The counter is the bit index, so the calls below must follow TuningField's order for
    // include() to mark the right field.
    int i = 0;
    const auto each = [&](auto member) { f(i++, member); };
    each(&TuningState::EnteredFrequencyKhz);
    each(&TuningState::LnbOffsetKhz);
    each(&TuningState::IfDemandedKhz);
    each(&TuningState::TunerTargetKhz);
    each(&TuningState::NarrowOffsetHz);
    each(&TuningState::CarrierTargetKhz);
    each(&TuningState::SymbolRateKs);
    each(&TuningState::SymbolRateSps);
    each(&TuningState::FreqMise);
    each(&TuningState::SymbolRateChangeActive);
    each(&TuningState::TracePanelHideCount);
    each(&TuningState::SearchStartCount);
    each(&TuningState::CarrierInitWord);
    each(&TuningState::CarrierUpWord);
    each(&TuningState::CarrierLowWord);
    each(&TuningState::FirstLockPending);
    each(&TuningState::WarmStartPossible);
    each(&TuningState::WarmStartArmed);
    each(&TuningState::LastFreqPreset);
    each(&TuningState::AnalysisLimit);
    each(&TuningState::TunerFrequencyKhz);
    each(&TuningState::DeviationKhz);
}

}  // namespace

TuningPatch TuningPatch::between(const TuningState& from, const TuningState& to) {
    TuningPatch p;
    p.m_values = to;
    forEachField([&](int i, auto member) {
        if (from.*member != to.*member) {
            p.m_fields |= 1u << i;
        }
    });
    return p;
}

TuningPatch TuningPatch::whole(const TuningState& all) {
    TuningPatch p;
    p.m_values = all;
    forEachField([&](int i, auto) { p.m_fields |= 1u << i; });
    return p;
}

void TuningPatch::applyTo(TuningState& t) const {
    forEachField([&](int i, auto member) {
        if ((m_fields & (1u << i)) != 0) {
            t.*member = m_values.*member;
        }
    });
}

std::uint64_t UnconfirmedTuning::add(const TuningPatch& change) {
    m_changes.emplace_back(++m_last, change);
    return m_last;
}

void UnconfirmedTuning::confirmed(std::uint64_t windowChange) {
    // Numbers only grow along the queue, so popping stops at the first change the core does not
    // hold yet.
    while (!m_changes.empty() && m_changes.front().first <= windowChange) {
        m_changes.pop_front();
    }
}

std::optional<TuningState> UnconfirmedTuning::onTop(const CoreTuning& core) {
    // Confirmation comes before the age check, so a late answer still clears the changes it holds.
    // An answer with the same core count as the last one taken is accepted.
    confirmed(core.windowChange);
    if (core.coreChange < m_coreChange) {
        return std::nullopt;
    }
    m_coreChange = core.coreChange;
    TuningState t = core.tuning;
    // Oldest first, so a later change of the same field wins.
    for (const auto& change : m_changes) {
        change.second.applyTo(t);
    }
    return t;
}

}  // namespace receiver
