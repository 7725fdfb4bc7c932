/*
 * Runs each FEC choice as one core command. It reads the live standard from the core, clears the
 * warm-start flags when a rate is picked by hand, and calls the LDPC and DVB-S rate steps in a
 * fixed order. It returns what ran, so the caller shows the outcome rather than deciding the chip
 * steps.
 */
#include "receiver/fec/fec_commands.h"

#include "receiver/receiver_core.h"
#include "receiver/tuning/tuning_steps.h"

namespace receiver {

ModcodParams onCoreStandard(const ReceiverCore& core, ModcodParams p, int dvbModeItem) {
    // Overwrites whatever s2 the caller passed, so the DVB-S2 choice rests only on the live
    // standard and the mode item.
    p.s2 = isDvbs2Choice(core.liveStandard(), dvbModeItem);
    return p;
}

Dvbs2RateOutcome dvbs2RateChosen(const ReceiverCore& core, boardlink::Stv09xxDriver& d,
                                 TuningState& t, const Dvbs2RateRequest& q) {
    // Cleared first, even when DVB-S2 does not apply and no chip step runs.
    t.WarmStartPossible = false;
    Dvbs2RateOutcome out;
    out.dvbs2 = isDvbs2Choice(core.liveStandard(), q.dvbModeItem);
    if (out.dvbs2) {
        // Left empty when DVB-S2 is neither shown nor chosen.
        out.ldpc = SetLDPCmode(d, onCoreStandard(core, q.modcod, q.dvbModeItem));
    }
    return out;
}

DvbsRateOutcome dvbsRateChosen(const ReceiverCore& core, boardlink::Stv09xxDriver& d,
                               TuningState& t, const DvbsRateRequest& q) {
    t.WarmStartPossible = false;
    // The DVB-S path also disarms a warm start, not just forbids it.
    t.WarmStartArmed = false;
    DvbsRateOutcome out;
    out.plan = FEC_DVBSRgClick(core.liveStandard(), q.dvbModeItem, q.fecSItem);
    // With DVB-S2 in use the plan is not applied: stopped stays empty and written false.
    if (!out.plan.Apply) {
        return out;
    }
    if (out.plan.StopLdpc) {
        // Only DVB-S chosen by hand stops the LDPC decoder, and it does so before the rates are
        // written.
        out.stopped = StopLDPCmode(d, q.stv0910);
    }
    out.written = writeDvbsFecRates(d, DvbsFecRatesParams{out.plan.Rates});
    return out;
}

std::optional<ModcodResult> writeFecValues(const ReceiverCore& core, boardlink::Stv09xxDriver& d,
                                           const FecValuesRequest& q) {
    // A failed rate write ends the command before any MODCOD step.
    if (!writeDvbsFecRates(d, DvbsFecRatesParams{q.rates})) {
        return std::nullopt;
    }
    const ModcodParams p = onCoreStandard(core, q.modcod, q.dvbModeItem);
    switch (modcodListStepFor(q.dvbModeItem, core.liveStandard(), q.fecModeItem)) {
        case ModcodListStep::SetLdpc:
            return SetLDPCmode(d, p);
        case ModcodListStep::ActivateSingle:
            return Activate_modcod_Single(d, p);
        case ModcodListStep::ActivateFull:
            return Activate_modcod_Full(d, p);
    }
    // Reached only for a value outside the three enumerators; gives a default result.
    return ModcodResult{};
}

}  // namespace receiver
