#pragma once
// What the window does with the FEC, MODCOD and DVB mode controls and readings: plain values
// copied from the controls and the state in, a plain decision out. The window shows it and
// sends the chip steps it names, in its own order.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "receiver/fec/fec_logic.h"
#include "receiver/fec/fec_steps.h"
#include "receiver/measurements/lock_status.h"
#include "receiver/settings/config_setup.h"

namespace receiver {

// The thirteen rate boxes of the "Auto" FEC panel, 1/4 .. 9/10, checked or not.
using RateBoxes = std::array<bool, 13>;

// True when the DVB-S2 decoder is the one in use: the standard found on air, or the DVB mode
// chosen by hand.
bool isDvbs2Choice(int liveStandard, int dvbModeItem);
// True when the DVB-S decoder is the one asked for: DVB-S found on air or chosen by hand. Not
// the negation of isDvbs2Choice: with "Auto" or no mode chosen and nothing decoded yet, neither
// holds, and where the two disagree (DVB-S chosen, DVB-S2 on air) both hold. The TS LED reset
// tries DVB-S2 unless this holds.
bool isDvbsChoice(int liveStandard, int dvbModeItem);

// fecUnknownSteps: with nothing decoded, a DVB-S rate chosen by hand is still shown with the
// C/N it needs. Empty Fec: the C/N texts are hidden.
struct FecUnknownShown {
    QString Fec;
    QString CnText;
};
FecUnknownShown fecUnknownShown(int dvbModeItem, int fecSItem, const ConfigSetup& config);

// AfficheFec: what the DVB-S code rate display shows from the puncture rate read.
struct FecShown {
    bool Unknown = false;  // the unknown steps run (Fec and CnText then come from them)
    QString Fec;           // what the FEC text ends with
    std::optional<QString> CnText;
    bool ComputeBitrate = false;  // a code rate of three characters gives the useful TS rate
};
FecShown AfficheFec(bool fecKnown, std::uint8_t puncture, int dvbModeItem, int fecSItem,
                    const ConfigSetup& config);
// The same from the facts the core carries: decided on the core right after a tick's puncture
// rate read, and again by the window when its own facts moved on meanwhile.
struct FecDvbsInput {
    bool fecKnown = false;
    std::uint8_t puncture = 0;
    int dvbModeItem = 0;
    int fecSItem = 0;
    CnrMinimums cnrMinimums;
    bool operator==(const FecDvbsInput&) const = default;
};
FecShown AfficheFec(const FecDvbsInput& in);
FecUnknownShown fecUnknownShown(int dvbModeItem, int fecSItem, const CnrMinimums& cnrMinimums);

// The window's facts a tick's FEC display is decided with, copied into the tick's request.
struct FecRequest {
    int fecSItem = 0;  // FecSQPSKrg
    CnrMinimums cnrMinimums;
};

// showComputedBitrate: the average shown next to the computed rate, to 10 kbit/s.
std::uint16_t averageBitrateKbpsFor(double computedKbps);

// showUnderLimit: on a low-rate channel, a TS rate measured above the computed one (2 %
// margin) means the receiver cannot keep up.
enum class UnderLimit { Unchanged, Under, Clear };
UnderLimit showUnderLimit(double computedKbps, double averageSinceStartKbps);

// The symbol rate locked on (kS/s): the rate found plus its offset, to the nearest.
std::uint16_t lockedSymbolRateKs(std::uint32_t foundSps, std::int32_t offsetSps);
// AfficheSymbolrateDeviationAndCarrierWidth: the carrier's width (kHz), the rate found to the
// nearest kS/s widened by the roll-off.
int carrierWidthKhz(std::uint32_t foundSps, double rollOff);

// showModCod: the DVB-S2 MODCOD display and what the TS rate is computed from.
struct ModCodShown {
    bool KeepModcod = false;  // the MODCOD and frame type read are kept
    bool Unknown = false;     // the unknown steps run
    QString Fec;              // the FEC text when known
    std::optional<double> RollOff;
    std::optional<double> CnNeeded;
    QString CnText;
    bool PllCorrections = false;  // the loop bars follow the MODCOD (long frames only)
    // The TS rate's inputs.
    QString CodeRate;
    bool ShortFrame = false;
    bool Pilots = false;
    std::uint8_t Bits = 0;
};
ModCodShown showModCod(const ModCodRead& read, bool fecKnown, const Adjustments& adjust);

// The MODCOD display in one decision: what showModCod shows, and the PLL corrections the loops
// follow, from the read-out and the facts it is shown with.
struct ModCodInput {
    ModCodRead read;
    bool fecKnown = false;
    Adjustments adjust;
    // The symbol rate the PLL corrections depend on.
    std::uint32_t symbolRateSps = 0;
    bool operator==(const ModCodInput& other) const;
};
struct ModCodDecision {
    ModCodShown shown;
    // When shown.PllCorrections.
    std::optional<PllCorrections> pll;
};
ModCodDecision decideModCod(const ModCodInput& in);

// What the window sends for a MODCOD read-out: what to read, and the facts it is shown with.
struct ModCodRequest {
    ModCodParams params;  // params.fecShown is the FEC known
    Adjustments adjust;
    std::uint32_t symbolRateSps = 0;
};

// The MODCOD facts kept from one read-out to the next: the MODCOD and frame type of every
// decoded read, the roll-off and the C/N needed of those shown known.
struct KeptModCod {
    std::uint8_t ModcodType = 0;
    std::uint8_t FrameType = 0;
    double RollOff = 0.35;
    double CnNeeded = 0;
};
void keepModCod(KeptModCod& kept, const ModCodRead& read, const ModCodShown& shown);

// SetErrorTypeControl: the error counters' meaning for the standard. The DVB-S2 group wins
// when both apply; "Auto" before the standard is known chooses nothing.
struct ErrorTypeChoice {
    std::optional<QString> Caption;
    std::optional<int> Type;  // nothing or negative: the counters are left as they are
    bool write() const { return Type && *Type >= 0; }
};
ErrorTypeChoice SetErrorTypeControl(int dvbModeItem, int liveStandard, int dvbsTypeItem,
                                    int dvbs2TypeItem);

// showErrorDisplay: the error group, event count and Vber caption for a standard.
struct ErrorDisplay {
    int TypeItem = 0;
    int EventItem = 0;
    QString VberCaption;
    bool ShowLdpcCount = false;
};
ErrorDisplay showErrorDisplay(bool dvbs2, int tsDisplayItem);

// afficheLdpcErreurs: the STV0903 family counts LDPC errors by twenty in one byte that must
// be cleared after each read; the others keep a 16-bit count.
struct LdpcErrorCount {
    std::int64_t Errors = 0;
    bool Clear = false;
};
LdpcErrorCount afficheLdpcErreurs(bool stv0903Family, std::uint8_t err1, std::uint8_t err0);

// AfficheErreurs: counters 1 and 2 as shown. Type 15 of either group makes counter 1 a TS
// packet rate, recomputed only once the tick period is known.
struct ErrorCountersRead {
    std::int32_t Counter1 = 0;
    std::int32_t Counter2 = 0;
    int DvbsTypeItem = 0;
    int Dvbs2TypeItem = 0;
    double AverageTickPeriodMs = 0;
    bool LowSr = false;
    double PreviousEventRate = 0;
};
struct ErrorCountersShown {
    QString Counter1;
    QString Counter2;
    bool Counter2Alarm = false;
    double EventRate = 0;
};
ErrorCountersShown AfficheErreurs(const ErrorCountersRead& read);

// AfficheVber: the Viterbi error gauge. Locked: the gauge is enabled and shows the percentage
// read, or 100 with its text hidden when the read failed. Unlocked: 100 and the counters blank.
struct VberGauge {
    bool Enabled = false;  // the gauge enabled, counters 1 and 2 on white
    int Gauge = 100;
    std::optional<QString> Text;  // shown under the gauge
    bool HideText = false;
    std::optional<QString> LogLine;
    bool CountersBlank = false;  // counters 1 to 3 read "----"
};
VberGauge AfficheVber(bool fecLocked, std::optional<std::uint8_t> viterbiPercent);

// AfficheDelineatorStatus: which decoder read-out shows which value. `rows` are the read-outs
// the NIM reads, `values` what was read for them: a count that differs means they were read for
// another NIM and nothing is shown; a failed read leaves its read-out as it was.
struct DelineatorValue {
    std::size_t Readout = 0;
    std::uint8_t Value = 0;
};
std::vector<DelineatorValue> AfficheDelineatorStatus(
    const std::vector<std::size_t>& rows, const std::vector<std::optional<std::uint8_t>>& values,
    std::size_t readoutCount);

// selectHighestDvbsRate: the FecSQPSKrg item of the highest DVB-S rate checked, -1 for none.
int selectHighestDvbsRate(const RateBoxes& boxes);

// DVBmodeRgClick: what a DVB mode choice does, by the mode and the FEC mode.
enum class DvbModeBranch { None, ManualDvbs, ManualDvbs2, BlindDvbs, BlindDvbs2, BlindAuto };
enum class LdpcAction { None, Set, Stop };
struct DvbModePlan {
    DvbModeBranch Branch = DvbModeBranch::None;
    bool ResetFecMode = false;  // manual FEC needs a fixed standard
    bool Manual = false;
    QString InfoProgram;
    int DemodMode = 0;  // the standard written to the demodulator's mode register
    // The AGC2 reference of DVB-S and "Auto"; the DVB-S2 preparation sets its own.
    std::optional<int> Agc2Ref;
    std::optional<double> RollOff;  // blind DVB-S starts from the widest roll-off
    LdpcAction Ldpc = LdpcAction::None;
    std::optional<bool> ErrorDisplayDvbs2;
};
DvbModePlan DVBmodeRgClick(int dvbModeItem, int fecModeItem, bool lowSr);

// SelectModRgClick: the FEC mode choice.
struct FecModePlan {
    bool ResetToAuto = false;  // manual FEC needs a fixed standard
    bool Manual = false;
    bool Dvbs = false;  // the DVB-S rate list rather than the MODCOD lists
};
FecModePlan SelectModRgClick(int dvbModeItem, int fecModeItem);

// ModulationRgClick: the DVB-S2 rate list shown for a modulation, and its choice: the MODCOD
// found when one is, otherwise the highest rate box checked.
struct ModulationInputs {
    int DvbModeItem = 0;
    int Item = -1;
    int MaxModulationIndex = 3;
    bool RateKnown = false;
    std::uint8_t ModcodType = 0;
    std::uint8_t FrameType = 0;
    RateBoxes Boxes{};
};
struct ModulationChoice {
    bool Ignored = false;   // DVB-S: nothing to do
    bool Rejected = false;  // a modulation the NIM cannot receive: no item
    int Shown = -1;         // the rate list shown and enabled
    std::optional<int> RateItem;
    std::optional<int> FrameItem;
    std::optional<int> PilotsItem;
    std::optional<QString> LogLine;
};
ModulationChoice ModulationRgClick(const ModulationInputs& in);

// FEC_DVBSRgClick: a DVB-S rate chosen applies only while DVB-S is decoded.
struct DvbsFecPlan {
    bool Apply = false;
    bool StopLdpc = false;
    bool ShowRateCn = false;
    std::uint8_t Rates = 0;  // the puncture rates register
};
DvbsFecPlan FEC_DVBSRgClick(int liveStandard, int dvbModeItem, int fecSItem);

// setSTV0903FECvalues: every DVB-S rate unless one is chosen by hand; then the DVB-S2 list.
struct FecValuesPlan {
    bool OneRate = false;
    std::uint8_t Rates = 0;
};
FecValuesPlan setSTV0903FECvalues(int fecModeItem, int fecSItem);
enum class ModcodListStep { SetLdpc, ActivateSingle, ActivateFull };
ModcodListStep modcodListStepFor(int dvbModeItem, int liveStandard, int fecModeItem);

// Select2ModRgOldClick: the older FEC mode choice.
struct OldFecModePlan {
    bool ResetDvbMode = false;  // "Auto" becomes DVB-S
    bool ShowBandChoices = true;
    bool EnableDvbsRates = false;
};
OldFecModePlan Select2ModRgOldClick(int dvbModeItem, int fecModeItem);

}  // namespace receiver
