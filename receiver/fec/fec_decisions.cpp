/*
 * Turns values copied from the window's controls and the receiver state into plain display and
 * chip-step decisions. Each function is stateless; the only state is KeptModCod, which the caller
 * passes to keepModCod after each MODCOD decision. Standard tests come first (isDvbs2Choice,
 * isDvbsChoice), and most plans are built on them. Table lookups, C/N texts and rate texts come
 * from fec_logic.
 */
#include "receiver/fec/fec_decisions.h"

#include <cmath>
#include <utility>
#include <vector>

#include "platform/delphi_format.h"
#include "receiver/fec/fec_logic.h"
#include "receiver/tuning/tuning_steps.h"

namespace receiver {

bool isDvbs2Choice(int liveStandard, int dvbModeItem) {
    // Live standard 2 gives true whatever the item; live 0 with item 2 ("Auto") gives false.
    return liveStandard == 2 || dvbModeItem == 1;
}

bool isDvbsChoice(int liveStandard, int dvbModeItem) {
    return liveStandard == 1 || dvbModeItem == 0;
}

FecUnknownShown fecUnknownShown(int dvbModeItem, int fecSItem, const ConfigSetup& config) {
    // Reduces the settings to their six DVB-S C/N minimum texts and decides as the other overload.
    return fecUnknownShown(dvbModeItem, fecSItem, cnrMinimumsOf(config));
}

FecUnknownShown fecUnknownShown(int dvbModeItem, int fecSItem, const CnrMinimums& cnrMinimums) {
    const QString fec = DvbsFecTextForItem(fecSItem);
    // Only DVB-S chosen (item 0) with a rate item 1..6 gives texts; otherwise both stay empty,
    // which hides the C/N texts.
    if (dvbModeItem != 0 || fec.isEmpty()) {
        return {};
    }
    const QString* cn = CnrMiniTextFor(cnrMinimums, fec);
    // A rate with no minimum found leaves CnText empty.
    return {fec, cn != nullptr ? *cn : QString()};
}

FecShown AfficheFec(bool fecKnown, std::uint8_t puncture, int dvbModeItem, int fecSItem,
                    const ConfigSetup& config) {
    return AfficheFec({fecKnown, puncture, dvbModeItem, fecSItem, cnrMinimumsOf(config)});
}

FecShown AfficheFec(const FecDvbsInput& in) {
    FecShown s;
    if (!in.fecKnown) {
        s.Unknown = true;
        const FecUnknownShown u = fecUnknownShown(in.dvbModeItem, in.fecSItem, in.cnrMinimums);
        // With no DVB-S rate chosen, the text falls back to kFecUnknown.
        s.Fec = u.Fec.isEmpty() ? kFecUnknown : u.Fec;
    } else if (in.puncture == 0) {
        // A zero puncture rate shows the error text and no C/N.
        s.Fec = QStringLiteral("    ERR");
    } else {
        // The nibbles become the rate text, e.g. 0x34 gives "3/4", whose C/N minimum is then
        // looked up.
        s.Fec = PunctureRateText(in.puncture);
        if (const QString* cn = CnrMiniTextFor(in.cnrMinimums, s.Fec)) {
            s.CnText = *cn;
        }
    }
    // Only a three-character text such as "3/4" enables the bitrate; the error text, seven
    // characters long, never does.
    s.ComputeBitrate = s.Fec.size() == 3;
    return s;
}

std::uint16_t averageBitrateKbpsFor(double computedKbps) {
    // Rounded to 10 kbit/s: 1234.6 gives 123.46, then 123, then 1230.
    return static_cast<std::uint16_t>(static_cast<int>(std::nearbyint(computedKbps / 10)) * 10);
}

UnderLimit showUnderLimit(double computedKbps, double averageSinceStartKbps) {
    // From 110 kbit/s up nothing changes. Below it, computed 100 with average 103 gives Under (102
    // < 103), and average 101 gives Clear.
    if (computedKbps >= 110) {
        return UnderLimit::Unchanged;
    }
    return 1.02 * computedKbps < averageSinceStartKbps ? UnderLimit::Under : UnderLimit::Clear;
}

std::uint16_t lockedSymbolRateKs(std::uint32_t foundSps, std::int32_t offsetSps) {
    // Found 27 500 400 with offset -900 gives 27 499.5, and nearbyint rounds that to 27 500.
    return static_cast<std::uint16_t>(
        std::lround(std::nearbyint((double(foundSps) + offsetSps) / 1000)));
}

int carrierWidthKhz(std::uint32_t foundSps, double rollOff) {
    // 27 500 000 S/s gives 27 500 kS/s; with roll-off 0.35 that is 37 125 kHz.
    const double ks = std::nearbyint(foundSps / 1000.0);
    return static_cast<int>(std::nearbyint(ks * (1 + rollOff)));
}

ModCodShown showModCod(const ModCodRead& r, bool fecKnown, const Adjustments& adjust) {
    ModCodShown s;
    if (!r.decoded) {
        return s;
    }
    // Set for every decoded read, known or not, so keepModCod keeps the MODCOD even while the FEC
    // is unknown.
    s.KeepModcod = true;
    s.CodeRate = QString::fromStdString(r.codeRate);
    if (fecKnown) {
        // Bit 1 of the frame type marks short frames and bit 0 pilots, the same order as
        // FrameSuffix's four texts.
        s.ShortFrame = r.frameType >= 2;
        s.Pilots = (r.frameType & 1) != 0;
        QString rollOff;
        // Without a TMGOBS read, RollOff stays empty and the text ends at the frame suffix.
        if (r.tmgobs) {
            const RollOffRead ro = RollOffFromTmgobs(*r.tmgobs);
            rollOff = ro.Text;
            s.RollOff = ro.RollOff;
        }
        // For example modulation "8PSK", rate "3/4", frame type 1 and roll-off "35" give "8PSK
        // 3/4_LP35".
        s.Fec = QString::fromStdString(r.modulation) + QStringLiteral(" ") + s.CodeRate +
                FrameSuffix(r.frameType) + rollOff;
        s.Bits = static_cast<std::uint8_t>(BitsPerSymbolOfModcod(r.modcod));
        s.CnNeeded = CnNeededDvbs2(r.modcod, adjust);
        s.CnText = platform::delphiFormat(QStringLiteral("%.1f dB"), {*s.CnNeeded});
    } else {
        s.Unknown = true;
    }
    // Needs the ACLC byte and a long frame (type 0 or 1); it is decided even when the FEC is
    // unknown.
    s.PllCorrections = r.aclc.has_value() && r.frameType < 2;
    return s;
}

// Equal only when the read, fecKnown, the four modulation adjustments and the symbol rate all
// match; only these four adjustment fields take part.
bool ModCodInput::operator==(const ModCodInput& o) const {
    const Adjustments& a = adjust;
    const Adjustments& b = o.adjust;
    return read == o.read && fecKnown == o.fecKnown && a.AdjustQPSK == b.AdjustQPSK &&
           a.Adjust8PSK == b.Adjust8PSK && a.Adjust16APSK == b.Adjust16APSK &&
           a.Adjust32APSK == b.Adjust32APSK && symbolRateSps == o.symbolRateSps;
}

ModCodDecision decideModCod(const ModCodInput& in) {
    ModCodDecision d;
    d.shown = showModCod(in.read, in.fecKnown, in.adjust);
    // PllCorrections is true only when aclc holds a value, so the dereference has a byte behind
    // it.
    if (d.shown.PllCorrections) {
        d.pll = PllCorrectionsFor(*in.read.aclc, in.read.modcod, in.symbolRateSps);
    }
    return d;
}

void keepModCod(KeptModCod& kept, const ModCodRead& read, const ModCodShown& shown) {
    // An undecoded read leaves every kept fact as it was.
    if (!shown.KeepModcod) {
        return;
    }
    kept.ModcodType = read.modcod;
    kept.FrameType = read.frameType;
    // Unknown: only MODCOD and frame type move, and roll-off and C/N keep their last known values.
    if (shown.Unknown) {
        return;
    }
    // With no roll-off read the previous one stays, 0.35 at first.
    if (shown.RollOff) {
        kept.RollOff = *shown.RollOff;
    }
    // A known read always carries CnNeeded, since showModCod sets it in that branch.
    kept.CnNeeded = *shown.CnNeeded;
}

ErrorTypeChoice SetErrorTypeControl(int dvbModeItem, int liveStandard, int dvbsTypeItem,
                                    int dvbs2TypeItem) {
    ErrorTypeChoice c;
    // Both tests can hold (DVB-S chosen, DVB-S2 on air). The DVB-S2 block runs second and
    // overwrites Type and Caption, so it wins.
    if (isDvbsChoice(liveStandard, dvbModeItem)) {
        c.Type = dvbsTypeItem;
        // A negative item keeps Type negative with no caption, so write() is false; the item
        // indexes a table of 16 texts.
        if (dvbsTypeItem >= 0) {
            c.Caption = QString::fromLatin1(ErrorTypeTextsDvbs[std::size_t(dvbsTypeItem)]);
        }
    }
    if (isDvbs2Choice(liveStandard, dvbModeItem)) {
        c.Type = dvbs2TypeItem;
        if (dvbs2TypeItem >= 0) {
            c.Caption = QString::fromLatin1(ErrorTypeTextsDvbs2[std::size_t(dvbs2TypeItem)]);
        }
    }
    return c;
}

ErrorDisplay showErrorDisplay(bool dvbs2, int tsDisplayItem) {
    // Counting from the demodulator's own TS output shows the packet rate, averaged.
    const bool demodView = tsDisplayItem >= 3;
    if (dvbs2) {
        // In the demodulator view both standards use type 15 ("TS packet bitrate") and event 7
        // ("average"). Otherwise DVB-S2 uses type 2 with event 1, and DVB-S type 1 with event 0.
        return {demodView ? 15 : 2, demodView ? 7 : 1, QStringLiteral("LDPC"), true};
    }
    return {demodView ? 15 : 1, demodView ? 7 : 0, QStringLiteral("Vber"), false};
}

LdpcErrorCount afficheLdpcErreurs(bool stv0903Family, std::uint8_t err1, std::uint8_t err0) {
    if (stv0903Family) {
        // STV0903 family: each unit of err0 stands for twenty errors (5 gives 100), and Clear asks
        // for the byte to be reset. Others: err1 is the high byte, so 0x01, 0x10 gives 272.
        return {std::int64_t{err0} * 20, true};
    }
    return {std::int64_t{err1} * 256 + err0, false};
}

ErrorCountersShown AfficheErreurs(const ErrorCountersRead& r) {
    ErrorCountersShown s;
    s.EventRate = r.PreviousEventRate;
    // Type 15 is "TS packet bitrate" in both groups.
    if (r.DvbsTypeItem == 15 || r.Dvbs2TypeItem == 15) {
        // While the average tick period is 100 ms or less, the previous rate is kept and shown.
        if (r.AverageTickPeriodMs > 100) {
            s.EventRate = TsErrorEventRate(r.Counter1, r.AverageTickPeriodMs, r.LowSr);
        }
        s.Counter1 = platform::delphiFormat(QStringLiteral("%.0n"), {s.EventRate});
    } else {
        s.Counter1 = QString::number(r.Counter1);
    }
    s.Counter2 = QString::number(r.Counter2);
    // Any nonzero counter 2 raises the alarm, negative counts included.
    s.Counter2Alarm = r.Counter2 != 0;
    return s;
}

int selectHighestDvbsRate(const RateBoxes& boxes) {
    // 7/8, 6/7, 5/6, 3/4, 2/3, 1/2 as items 6 .. 1.
    constexpr std::pair<int, int> order[] = {{10, 6}, {9, 5}, {8, 4}, {6, 3}, {5, 2}, {3, 1}};
    // The first checked box in this order wins, so the highest rate is chosen; boxes for rates
    // outside these six are never looked at.
    for (const auto& [box, item] : order) {
        if (boxes[std::size_t(box)]) {
            return item;
        }
    }
    return -1;
}

DvbModePlan DVBmodeRgClick(int dvbModeItem, int fecModeItem, bool lowSr) {
    DvbModePlan p;
    // "Auto" with manual FEC resets the FEC mode, and Manual is then false, so the blind "Auto"
    // branch follows.
    p.ResetFecMode = dvbModeItem == 2 && fecModeItem == 1;
    p.Manual = fecModeItem == 1 && !p.ResetFecMode;
    // A low symbol rate needs the higher AGC2 reference in DVB-S.
    const int dvbsAgc2Ref = lowSr ? 211 : 56;
    if (p.Manual) {
        if (dvbModeItem == 1) {
            p.Branch = DvbModeBranch::ManualDvbs2;
        } else {
            p.Branch = DvbModeBranch::ManualDvbs;
        }
    } else if (dvbModeItem == 0) {
        p.Branch = DvbModeBranch::BlindDvbs;
    } else if (dvbModeItem == 1) {
        p.Branch = DvbModeBranch::BlindDvbs2;
    } else if (dvbModeItem == 2) {
        p.Branch = DvbModeBranch::BlindAuto;
    } else {
        // A mode item outside 0..2 without manual FEC leaves Branch None and no settings.
        return p;
    }
    if (p.Branch == DvbModeBranch::BlindDvbs) {
        // Only blind DVB-S sets the roll-off; manual DVB-S leaves it empty.
        p.RollOff = 0.35;
    }
    switch (p.Branch) {
        case DvbModeBranch::ManualDvbs:
        case DvbModeBranch::BlindDvbs:
            p.InfoProgram = QStringLiteral("DVB-S");
            p.DemodMode = 0;
            p.Agc2Ref = dvbsAgc2Ref;
            p.Ldpc = LdpcAction::Stop;
            p.ErrorDisplayDvbs2 = false;
            break;
        case DvbModeBranch::ManualDvbs2:
        case DvbModeBranch::BlindDvbs2:
            // DVB-S2 leaves Agc2Ref empty.
            p.InfoProgram = QStringLiteral("DVB-S2");
            p.DemodMode = 1;
            p.Ldpc = LdpcAction::Set;
            p.ErrorDisplayDvbs2 = true;
            break;
        case DvbModeBranch::BlindAuto:
            // "Auto" writes 56 whatever the symbol rate, leaves the LDPC untouched and sets no
            // error display.
            p.DemodMode = 2;
            p.Agc2Ref = 56;
            break;
        case DvbModeBranch::None:
            break;
    }
    return p;
}

FecModePlan SelectModRgClick(int dvbModeItem, int fecModeItem) {
    FecModePlan p;
    // The same reset rule as DVBmodeRgClick.
    p.ResetToAuto = dvbModeItem == 2 && fecModeItem == 1;
    p.Manual = fecModeItem == 1 && !p.ResetToAuto;
    // Manual DVB-S2 uses the MODCOD lists, so only manual DVB-S gets the rate list.
    p.Dvbs = p.Manual && dvbModeItem == 0;
    return p;
}

ModulationChoice ModulationRgClick(const ModulationInputs& in) {
    ModulationChoice c;
    if (in.DvbModeItem == 0) {
        c.Ignored = true;
        return c;
    }
    // Only an item above the maximum is rejected; a negative item passes, sets Shown to it and
    // returns with no rate choice.
    if (in.Item > in.MaxModulationIndex) {
        c.Rejected = true;
        return c;
    }
    c.Shown = in.Item;
    if (in.Item < 0) {
        return c;
    }
    static const char* const lines[] = {
        "Réglage choix FECs pour modulation solo S2_QPSK",
        "Réglage choix FECs pour modulation solo S2_8PSK",
        "Réglage choix FECs pour modulation solo S2_16PSK",
        "Réglage choix FECs pour modulation S2_32PSK",
    };
    // Item is in 0..3 here as long as MaxModulationIndex is at most 3, its default.
    c.LogLine = QString::fromUtf8(lines[in.Item]);
    // Each modulation's rates as rate boxes, highest first; the list's items run the other way.
    static const std::vector<int> boxes[] = {{12, 11, 8, 7, 6, 5, 4, 3, 2, 1, 0},
                                             {12, 11, 8, 6, 5, 4},
                                             {12, 11, 8, 7, 6, 5},
                                             {12, 11, 8, 7, 6}};
    const std::vector<int>& order = boxes[in.Item];
    if (in.RateKnown) {
        // The MODCOD numbers of the first rate of each modulation.
        constexpr int first[] = {1, 12, 18, 24};
        // 8PSK (item 1) with MODCOD 14 gives 14 - 12 = 2, so rate item 2. Out of range leaves
        // RateItem empty, but frame and pilots are still set.
        const int rate = in.ModcodType - first[in.Item];
        if (rate >= 0 && rate < static_cast<int>(order.size())) {
            c.RateItem = rate;
        }
        c.FrameItem = in.FrameType >= 2 ? 1 : 0;
        // Pilots item 0 means pilots on, so frame type 3 gives FrameItem 1 and PilotsItem 0.
        c.PilotsItem = (in.FrameType & 1) != 0 ? 0 : 1;
        return c;
    }
    c.RateItem = -1;
    // The scan runs highest rate first and maps back as size - 1 - k. For 8PSK, with box 12 clear
    // and box 11 checked, k = 1 gives item 4; with none checked the result is -1.
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (in.Boxes[std::size_t(order[k])]) {
            c.RateItem = static_cast<int>(order.size() - 1 - k);
            break;
        }
    }
    return c;
}

DvbsFecPlan FEC_DVBSRgClick(int liveStandard, int dvbModeItem, int fecSItem) {
    DvbsFecPlan p;
    // DVB-S2 in use: the plan stays all defaults and is not applied.
    if (isDvbs2Choice(liveStandard, dvbModeItem)) {
        return p;
    }
    p.Apply = true;
    // "Auto" with DVB-S on air writes the rates without stopping the LDPC.
    p.StopLdpc = dvbModeItem == 0;
    p.ShowRateCn = fecSItem >= 1 && fecSItem <= 6;
    // Items outside 1..6 still get their Rates from dvbsFecRatesFor, with no rate C/N shown.
    p.Rates = dvbsFecRatesFor(fecSItem);
    return p;
}

FecValuesPlan setSTV0903FECvalues(int fecModeItem, int fecSItem) {
    FecValuesPlan p;
    // Any nonzero FEC mode counts as chosen by hand here, not only item 1.
    p.OneRate = fecModeItem != 0 && fecSItem >= 1 && fecSItem <= 6;
    // Item 0 is passed whenever no single rate applies.
    p.Rates = dvbsFecRatesFor(p.OneRate ? fecSItem : 0);
    return p;
}

ModcodListStep modcodListStepFor(int dvbModeItem, int liveStandard, int fecModeItem) {
    if (isDvbs2Choice(liveStandard, dvbModeItem)) {
        return ModcodListStep::SetLdpc;
    }
    // Manual FEC (item 1) activates one MODCOD; any other FEC mode activates the full list.
    return fecModeItem == 1 ? ModcodListStep::ActivateSingle : ModcodListStep::ActivateFull;
}

OldFecModePlan Select2ModRgOldClick(int dvbModeItem, int fecModeItem) {
    OldFecModePlan p;
    p.ResetDvbMode = dvbModeItem == 2;
    // "Auto" is treated as DVB-S (mode 0) for the choices below.
    const int mode = p.ResetDvbMode ? 0 : dvbModeItem;
    const bool manual = fecModeItem == 1;
    p.ShowBandChoices = !manual;
    p.EnableDvbsRates = manual && mode == 0;
    return p;
}

VberGauge AfficheVber(bool fecLocked, std::optional<std::uint8_t> viterbiPercent) {
    VberGauge s;
    // Unlocked: the gauge stays at 100 and disabled.
    if (!fecLocked) {
        s.CountersBlank = true;
        return s;
    }
    s.Enabled = true;
    // A failed read leaves the gauge at 100, hides its text and adds a log line.
    if (viterbiPercent) {
        s.Gauge = *viterbiPercent;
        s.Text = QString::number(*viterbiPercent) + QStringLiteral("%");
    } else {
        s.LogLine = QStringLiteral("vber mal lu");
        s.HideText = true;
    }
    return s;
}

std::vector<DelineatorValue> AfficheDelineatorStatus(
    const std::vector<std::size_t>& rows, const std::vector<std::optional<std::uint8_t>>& values,
    std::size_t readoutCount) {
    std::vector<DelineatorValue> shown;
    // Counts that differ mean the values belong to another NIM, so nothing is shown.
    if (rows.size() != values.size()) {
        return shown;
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
        // A failed read or a row past the read-outs is skipped, so that read-out keeps its
        // previous value.
        if (values[k] && rows[k] < readoutCount) {
            shown.push_back({rows[k], *values[k]});
        }
    }
    return shown;
}

}  // namespace receiver
