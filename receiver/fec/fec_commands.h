#pragma once
// The FEC choices decided on the receiver core: they read the standard the core shows, change
// the core's tuning where they must and run their chip steps in one command, so that what the
// window shows of them no longer decides what goes to the chip.

#include <optional>

#include "boardlink/stv09xx_driver.h"
#include "receiver/fec/fec_decisions.h"
#include "receiver/fec/ldpc_steps.h"
#include "receiver/receiver_state.h"

namespace receiver {

class ReceiverCore;

// The MODCOD list parameters with the DVB-S2 choice decided from the standard the core shows.
ModcodParams onCoreStandard(const ReceiverCore& core, ModcodParams p, int dvbModeItem);

// A DVB-S2 code rate chosen by hand: no warm start from here, and the LDPC path set again
// where DVB-S2 is shown or chosen.
struct Dvbs2RateRequest {
    int dvbModeItem = 0;
    ModcodParams modcod;
};
struct Dvbs2RateOutcome {
    bool dvbs2 = false;
    std::optional<ModcodResult> ldpc;  // the LDPC path's steps, when they ran
};
Dvbs2RateOutcome dvbs2RateChosen(const ReceiverCore& core, boardlink::Stv09xxDriver& d,
                                 TuningState& t, const Dvbs2RateRequest& q);

// A DVB-S code rate chosen by hand: no warm start from here; the decoder stopped and the rate
// written unless DVB-S2 is shown or chosen.
struct DvbsRateRequest {
    int dvbModeItem = 0;
    int fecSItem = 0;
    bool stv0910 = false;
};
struct DvbsRateOutcome {
    DvbsFecPlan plan;
    std::optional<LdpcStopped> stopped;
    bool written = false;
};
DvbsRateOutcome dvbsRateChosen(const ReceiverCore& core, boardlink::Stv09xxDriver& d,
                               TuningState& t, const DvbsRateRequest& q);

// The DVB-S rates written, then the DVB-S2 list the core's standard and the FEC mode call for.
struct FecValuesRequest {
    std::uint8_t rates = 0;
    int dvbModeItem = 0;
    int fecModeItem = 0;
    ModcodParams modcod;
};
// Empty when the rates' write failed (nothing follows it then).
std::optional<ModcodResult> writeFecValues(const ReceiverCore& core, boardlink::Stv09xxDriver& d,
                                           const FecValuesRequest& q);

}  // namespace receiver
