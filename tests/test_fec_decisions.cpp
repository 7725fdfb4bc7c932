/*
 * Tests the decision functions behind the FEC, modulation, bitrate and error-counter controls.
 * Each takes the current choices and read values and returns a plan, or the text and flags to
 * show, so table-driven cases pin their branches without hardware. Rate choices are given as
 * strings of thirteen flags from 1/4 to 9/10, turned into boxes by a helper. C/N thresholds come
 * from a small settings object.
 */
#include <gtest/gtest.h>

#include "tests/qt_print.h"

#include "receiver/fec/fec_decisions.h"
#include "receiver/fec/fec_logic.h"
#include "receiver/tuning/tuning_steps.h"

using namespace receiver;

namespace {

// Rate boxes 1/4 .. 9/10 from a string of '1' and '0'.
RateBoxes boxes(const char* checked) {
    // Reads exactly b.size() characters, so the string must be at least that long. '1' checks a
    // box and any other character leaves it clear.
    RateBoxes b{};
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] = checked[i] == '1';
    }
    return b;
}

// The thresholds are stored as text with their unit. AfficheFec and fecUnknownShown return these
// strings as they stand; for example, rate 3/4 shows "5.8dB".
ConfigSetup cnConfig() {
    ConfigSetup c;
    c.CNRmini_S_12 = "3.1dB";
    c.CNRmini_S_23 = "4.9dB";
    c.CNRmini_S_34 = "5.8dB";
    c.CNRmini_S_56 = "6.9dB";
    c.CNRmini_S_67 = "7.4dB";
    c.CNRmini_S_78 = "7.9dB";
    return c;
}

TEST(FecDecisions, DvbModeChoiceByModeAndFecMode) {
    using B = DvbModeBranch;
    using L = LdpcAction;
    // Across the table, the AGC2 reference is 56 for DVB-S at a normal rate and Auto, 211 for
    // DVB-S at a low rate, and absent for DVB-S2. Only blind DVB-S sets a roll-off, 0.35.
    struct Case {
        const char* name;
        int mode, fecMode;
        bool lowSr;
        B branch;
        bool reset, manual;
        const char* info;
        int demod;
        std::optional<int> agc2;
        L ldpc;
        std::optional<bool> errorsS2;
        std::optional<double> rollOff;
    } const cases[] = {
        {"blind DVB-S", 0, 0, false, B::BlindDvbs, false, false, "DVB-S", 0, 56, L::Stop, false,
         0.35},
        {"blind DVB-S, low rate", 0, 0, true, B::BlindDvbs, false, false, "DVB-S", 0, 211, L::Stop,
         false, 0.35},
        {"blind DVB-S2",
         1,
         0,
         true,
         B::BlindDvbs2,
         false,
         false,
         "DVB-S2",
         1,
         {},
         L::Set,
         true,
         {}},
        {"auto", 2, 0, true, B::BlindAuto, false, false, "", 2, 56, L::None, {}, {}},
        // Manual FEC cannot go with "Auto": the FEC mode goes back and the search is blind.
        {"auto with manual FEC",
         2,
         1,
         false,
         B::BlindAuto,
         true,
         false,
         "",
         2,
         56,
         L::None,
         {},
         {}},
        {"manual DVB-S",
         0,
         1,
         false,
         B::ManualDvbs,
         false,
         true,
         "DVB-S",
         0,
         56,
         L::Stop,
         false,
         {}},
        {"manual DVB-S, low rate",
         0,
         1,
         true,
         B::ManualDvbs,
         false,
         true,
         "DVB-S",
         0,
         211,
         L::Stop,
         false,
         {}},
        {"manual DVB-S2",
         1,
         1,
         false,
         B::ManualDvbs2,
         false,
         true,
         "DVB-S2",
         1,
         {},
         L::Set,
         true,
         {}},
        {"no mode", -1, 0, false, B::None, false, false, "", 0, {}, L::None, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DvbModePlan p = DVBmodeRgClick(c.mode, c.fecMode, c.lowSr);
        EXPECT_EQ(p.Branch, c.branch);
        EXPECT_EQ(p.ResetFecMode, c.reset);
        EXPECT_EQ(p.Manual, c.manual);
        EXPECT_EQ(p.InfoProgram, QString::fromLatin1(c.info));
        // The demod mode is compared by the configuration it maps to, and it is skipped when no
        // branch is chosen.
        if (c.branch != B::None) {
            EXPECT_EQ(demodModeConfigFor(p.DemodMode), demodModeConfigFor(c.demod));
        }
        EXPECT_EQ(p.Agc2Ref, c.agc2);
        EXPECT_EQ(p.Ldpc, c.ldpc);
        EXPECT_EQ(p.ErrorDisplayDvbs2, c.errorsS2);
        EXPECT_EQ(p.RollOff, c.rollOff);
    }
}

TEST(FecDecisions, FecModeChoices) {
    struct Case {
        const char* name;
        int mode, fecMode;
        bool reset, manual, dvbs;
        bool resetMode, bandChoices, enableRates;
    } const cases[] = {
        {"auto FEC", 0, 0, false, false, false, false, true, false},
        {"manual DVB-S", 0, 1, false, true, true, false, false, true},
        {"manual DVB-S2", 1, 1, false, true, false, false, false, false},
        // The current choice refuses "Auto" with manual FEC; the older one makes it DVB-S.
        {"manual with auto mode", 2, 1, true, false, false, true, false, true},
        {"auto FEC, auto mode", 2, 0, false, false, false, true, true, false},
    };
    // In these cases the old plan resets the DVB mode whenever the mode is Auto, and shows band
    // choices only with auto FEC. It enables the DVB-S rates only with manual FEC outside DVB-S2
    // mode.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FecModePlan p = SelectModRgClick(c.mode, c.fecMode);
        EXPECT_EQ(p.ResetToAuto, c.reset);
        EXPECT_EQ(p.Manual, c.manual);
        EXPECT_EQ(p.Dvbs, c.dvbs);
        const OldFecModePlan old = Select2ModRgOldClick(c.mode, c.fecMode);
        EXPECT_EQ(old.ResetDvbMode, c.resetMode);
        EXPECT_EQ(old.ShowBandChoices, c.bandChoices);
        EXPECT_EQ(old.EnableDvbsRates, c.enableRates);
    }
}

TEST(FecDecisions, DvbsRateChoiceAppliesOnlyToDvbs) {
    struct Case {
        const char* name;
        int live, mode, fecS;
        bool apply, stopLdpc, showCn;
    } const cases[] = {
        {"DVB-S 3/4", 1, 0, 3, true, true, true},
        {"DVB-S all", 1, 0, 0, true, true, false},
        {"auto, DVB-S on air: the LDPC path stays", 1, 2, 6, true, false, true},
        {"auto, nothing on air", 0, 2, 1, true, false, true},
        {"DVB-S2 mode", 0, 1, 3, false, false, false},
        {"DVB-S2 on air in auto", 2, 2, 3, false, false, false},
        {"DVB-S2 on air in DVB-S mode", 2, 0, 3, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Apply is false whenever DVB-S2 is the mode or is on air. StopLdpc is set only in plain
        // DVB-S mode, and rate 0, meaning all rates, hides the C/N there.
        const DvbsFecPlan p = FEC_DVBSRgClick(c.live, c.mode, c.fecS);
        EXPECT_EQ(p.Apply, c.apply);
        EXPECT_EQ(p.StopLdpc, c.stopLdpc);
        EXPECT_EQ(p.ShowRateCn, c.showCn);
        if (c.apply) {
            // The rate mask is compared only when the plan applies.
            EXPECT_EQ(p.Rates, dvbsFecRatesFor(c.fecS));
        }
    }
}

TEST(FecDecisions, FecValuesWriteOneRateOnlyWhenChosenByHand) {
    const std::uint8_t all = dvbsFecRatesFor(0);
    // With FEC mode 0, the all-rates mask is written whatever the index. With mode 1, index 3
    // writes its single rate, while 0, 7 and -1 do not.
    EXPECT_FALSE(setSTV0903FECvalues(0, 3).OneRate);
    EXPECT_EQ(setSTV0903FECvalues(0, 3).Rates, all);
    EXPECT_TRUE(setSTV0903FECvalues(1, 3).OneRate);
    EXPECT_EQ(setSTV0903FECvalues(1, 3).Rates, dvbsFecRatesFor(3));
    EXPECT_NE(setSTV0903FECvalues(1, 3).Rates, all);
    EXPECT_FALSE(setSTV0903FECvalues(1, 0).OneRate);
    EXPECT_FALSE(setSTV0903FECvalues(1, 7).OneRate);
    EXPECT_EQ(setSTV0903FECvalues(1, -1).Rates, all);

    using S = ModcodListStep;
    EXPECT_EQ(modcodListStepFor(1, 0, 0), S::SetLdpc);
    EXPECT_EQ(modcodListStepFor(2, 2, 1), S::SetLdpc);
    EXPECT_EQ(modcodListStepFor(0, 1, 1), S::ActivateSingle);
    EXPECT_EQ(modcodListStepFor(2, 0, 0), S::ActivateFull);
}

TEST(FecDecisions, HighestDvbsRateChecked) {
    struct Case {
        const char* name;
        const char* checked;  // 1/4 1/3 2/5 1/2 3/5 2/3 3/4 4/5 5/6 6/7 7/8 8/9 9/10
        int item;
    } const cases[] = {
        {"all", "1111111111111", 6},      {"7/8 off", "1111111111011", 5},
        {"only 1/2", "0001000000000", 1}, {"only DVB-S2 rates", "1110100100011", -1},
        {"none", "0000000000000", -1},
    };
    // Items number the six DVB-S rates 1/2, 2/3, 3/4, 5/6, 6/7 and 7/8 as 1 to 6. All checked
    // gives 6, and with 7/8 cleared, 6/7 gives 5. Boxes for rates that DVB-S lacks never count,
    // and when none is found the result is -1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(selectHighestDvbsRate(boxes(c.checked)), c.item);
    }
}

TEST(FecDecisions, ModulationChoosesItsRate) {
    struct Case {
        const char* name;
        int mode, item, max;
        bool known;
        std::uint8_t modcod, frame;
        const char* checked;
        bool ignored, rejected;
        std::optional<int> rate, frameItem, pilotsItem;
    } const cases[] = {
        {"DVB-S ignores it", 0, 1, 3, true, 12, 0, "1111111111111", true, false, {}, {}, {}},
        {"beyond the NIM", 1, 2, 1, true, 18, 0, "1111111111111", false, true, {}, {}, {}},
        // MODCOD 4 is QPSK 1/2, the list's fourth item; frame 3 is short with pilots.
        {"QPSK 1/2 found", 1, 0, 3, true, 4, 3, "0000000000000", false, false, 3, 1, 0},
        {"8PSK 3/5 found, long, no pilots", 2, 1, 3, true, 12, 0, "", false, false, 0, 0, 1},
        {"32APSK 9/10 found", 1, 3, 3, true, 28, 1, "", false, false, 4, 0, 0},
        // A MODCOD of another modulation leaves the rate list alone.
        {"QPSK found, 8PSK chosen", 1, 1, 3, true, 4, 0, "", false, false, {}, 0, 1},
        {"nothing found, all checked",
         1,
         0,
         3,
         false,
         0,
         0,
         "1111111111111",
         false,
         false,
         10,
         {},
         {}},
        // 8PSK has no 4/5: the highest it has below is 3/4.
        {"8PSK, 4/5 and 3/4 checked",
         1,
         1,
         3,
         false,
         0,
         0,
         "0000001100000",
         false,
         false,
         2,
         {},
         {}},
        {"16APSK, nothing it has", 1, 2, 3, false, 0, 0, "1111100000000", false, false, -1, {}, {}},
    };
    // When the rate is not known, the item is the highest checked rate the chosen modulation has:
    // QPSK with all checked gives 10. 16APSK with only 1/4 to 3/5 checked finds none and gives -1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModulationInputs in;
        in.DvbModeItem = c.mode;
        in.Item = c.item;
        in.MaxModulationIndex = c.max;
        in.RateKnown = c.known;
        in.ModcodType = c.modcod;
        in.FrameType = c.frame;
        // Cases with no flag string keep the inputs' own Boxes.
        if (c.checked[0] != '\0') {
            in.Boxes = boxes(c.checked);
        }
        const ModulationChoice m = ModulationRgClick(in);
        EXPECT_EQ(m.Ignored, c.ignored);
        EXPECT_EQ(m.Rejected, c.rejected);
        if (!c.ignored && !c.rejected) {
            EXPECT_EQ(m.Shown, c.item);
            EXPECT_TRUE(m.LogLine.has_value());
        }
        EXPECT_EQ(m.RateItem, c.rate);
        EXPECT_EQ(m.FrameItem, c.frameItem);
        EXPECT_EQ(m.PilotsItem, c.pilotsItem);
    }
    // With no modulation item, the choice shows -1 and picks no rate.
    ModulationInputs none;
    none.DvbModeItem = 1;
    none.Item = -1;
    const ModulationChoice m = ModulationRgClick(none);
    EXPECT_EQ(m.Shown, -1);
    EXPECT_FALSE(m.RateItem);
}

TEST(FecDecisions, DvbsCodeRateShown) {
    const ConfigSetup config = cnConfig();
    struct Case {
        const char* name;
        bool known;
        std::uint8_t puncture;
        int mode, fecS;
        bool unknown;
        const char* fec;
        std::optional<QString> cn;
        bool bitrate;
    } const cases[] = {
        {"3/4 read", true, 0x34, 0, 0, false, "3/4", QString("5.8dB"), true},
        {"7/8 read", true, 0x78, 2, 0, false, "7/8", QString("7.9dB"), true},
        {"rate 0", true, 0, 0, 0, false, "    ERR", {}, false},
        // A rate the settings have no C/N for is still shown and counted.
        {"1/3 read", true, 0x13, 0, 0, false, "1/3", {}, true},
        {"unknown, DVB-S 2/3 by hand", false, 0x34, 0, 2, true, "2/3", {}, true},
        {"unknown, all rates", false, 0x34, 0, 0, true, "   ??????   ", {}, false},
        {"unknown, DVB-S2", false, 0, 1, 2, true, "   ??????   ", {}, false},
    };
    // A read rate with a C/N in the settings shows that text, and rate 0 shows "    ERR" without a
    // bitrate. When the rate is unknown, a DVB-S rate chosen by hand is shown; otherwise the
    // question marks are shown and no bitrate is computed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FecShown s = AfficheFec(c.known, c.puncture, c.mode, c.fecS, config);
        EXPECT_EQ(s.Unknown, c.unknown);
        EXPECT_EQ(s.Fec, QString::fromLatin1(c.fec));
        EXPECT_EQ(s.CnText, c.cn);
        EXPECT_EQ(s.ComputeBitrate, c.bitrate);
    }
    // fecUnknownShown fills the rate and its C/N only in DVB-S mode with a rate chosen. Mode 2 or
    // rate 0 leave Fec empty.
    EXPECT_EQ(fecUnknownShown(0, 2, config).Fec, "2/3");
    EXPECT_EQ(fecUnknownShown(0, 2, config).CnText, "4.9dB");
    EXPECT_TRUE(fecUnknownShown(2, 2, config).Fec.isEmpty());
    EXPECT_TRUE(fecUnknownShown(0, 0, config).Fec.isEmpty());
}

TEST(FecDecisions, ModcodShown) {
    Adjustments adjust;
    adjust.Adjust8PSK = 0.3;
    ModCodRead r;
    r.decoded = true;
    bool known = true;
    r.modulation = "8PSK";
    r.codeRate = "3/4";
    r.modcod = 14;
    r.frameType = 3;
    r.tmgobs = 0x40 | 0x12;  // roll-off code 1: 0.25
    r.aclc = 0x38;
    // The frame suffix follows the frame and the roll-off. Frame 3 with roll-off 0.25 gives _SP25,
    // and frame 0 with no roll-off gives _L.
    ModCodShown s = showModCod(r, known, adjust);
    EXPECT_TRUE(s.KeepModcod);
    EXPECT_FALSE(s.Unknown);
    EXPECT_EQ(s.Fec, "8PSK 3/4_SP25");
    EXPECT_EQ(s.RollOff, 0.25);
    EXPECT_DOUBLE_EQ(*s.CnNeeded, 8.2);
    EXPECT_EQ(s.CnText, "8.2 dB");
    EXPECT_TRUE(s.ShortFrame);
    EXPECT_TRUE(s.Pilots);
    EXPECT_EQ(s.Bits, 3);
    EXPECT_EQ(s.CodeRate, "3/4");
    // The loop bars follow long frames only.
    EXPECT_FALSE(s.PllCorrections);

    r.frameType = 0;
    r.tmgobs = 0x40;  // bits 0-5 not 0x12: no roll-off
    s = showModCod(r, known, adjust);
    EXPECT_EQ(s.Fec, "8PSK 3/4_L");
    EXPECT_FALSE(s.RollOff);
    EXPECT_TRUE(s.PllCorrections);
    // With no ACLC value, the corrections stay off even on a long frame.
    r.aclc.reset();
    EXPECT_FALSE(showModCod(r, known, adjust).PllCorrections);

    // Decoded but not yet known: the unknown steps, and no frame or bits for the rate.
    known = false;
    r.frameType = 3;
    s = showModCod(r, known, adjust);
    EXPECT_TRUE(s.KeepModcod);
    EXPECT_TRUE(s.Unknown);
    EXPECT_EQ(s.CodeRate, "3/4");
    EXPECT_FALSE(s.ShortFrame);
    EXPECT_EQ(s.Bits, 0);
    EXPECT_FALSE(s.CnNeeded);

    // When nothing is decoded, nothing is kept and no rate text is returned.
    r.decoded = false;
    s = showModCod(r, known, adjust);
    EXPECT_FALSE(s.KeepModcod);
    EXPECT_FALSE(s.Unknown);
    EXPECT_TRUE(s.CodeRate.isEmpty());
}

TEST(FecDecisions, BitrateUnderLimit) {
    struct Case {
        const char* name;
        double computed, average;
        UnderLimit want;
    } const cases[] = {
        {"fast channel never flagged", 110, 500, UnderLimit::Unchanged},
        {"within 2 %", 100, 102, UnderLimit::Clear},
        {"above 2 %", 100, 102.5, UnderLimit::Under},
        {"below", 109.9, 50, UnderLimit::Clear},
    };
    // A computed rate of 110 gives Unchanged whatever the average, while 109.9 is judged. An
    // average 2 % above 100 is still Clear, and 102.5 is Under.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(showUnderLimit(c.computed, c.average), c.want);
    }
    // To 10 kbit/s, halves to the even ten.
    EXPECT_EQ(averageBitrateKbpsFor(1234.9), 1230);
    // 1235 lies half-way between 1230 and 1240 and goes to 1240, because 124 is even. 1225 goes to
    // 1220.
    EXPECT_EQ(averageBitrateKbpsFor(1235), 1240);
    EXPECT_EQ(averageBitrateKbpsFor(1225), 1220);
}

TEST(FecDecisions, SymbolRateAndCarrierWidth) {
    struct Case {
        const char* name;
        std::uint32_t found;
        std::int32_t offset;
        double rollOff;
        std::uint16_t ks;
        int widthKhz;
    } const cases[] = {
        {"QO-100 narrow band", 333'000, 0, 0.35, 333, 450},
        {"offset adds", 249'600, 900, 0.20, 250, 300},
        {"offset takes away", 1'000'400, -1'000, 0.35, 999, 1350},
        // Halves go to the even neighbour: 1500.5 kS/s down to 1500, 2501.5 up to 2502.
        {"half below", 1'500'500, 0, 0.0, 1500, 1500},
        {"half above odd", 2'501'500, 0, 0.0, 2502, 2502},
        {"roll-off 0.20", 125'000, 0, 0.2, 125, 150},
        {"width of half a kHz up", 5'000, 0, 0.1, 5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The symbol rate is found plus offset, taken to kS/s with halves to even. 249600 + 900 =
        // 250500 gives 250, and 1000400 − 1000 = 999400 gives 999.
        EXPECT_EQ(lockedSymbolRateKs(c.found, c.offset), c.ks);
        // In these cases the width equals the found rate in kS/s times 1 + roll-off: 1000 × 1.35 =
        // 1350, 250 × 1.2 = 300, and 5 × 1.1 = 5.5 rounds up to 6.
        EXPECT_EQ(carrierWidthKhz(c.found, c.rollOff), c.widthKhz);
    }
}

TEST(FecDecisions, ErrorCounterMeaningPerStandard) {
    struct Case {
        const char* name;
        int mode, live, sItem, s2Item;
        std::optional<QString> caption;
        std::optional<int> type;
    } const cases[] = {
        {"DVB-S", 0, 0, 1, 2, QString("Viterbi err"), 1},
        {"DVB-S2", 1, 0, 1, 2, QString("BCH errors"), 2},
        {"auto, DVB-S on air", 2, 1, 9, 2, QString("packet errv"), 9},
        {"auto, DVB-S2 on air", 2, 2, 1, 15, QString("TS packet bitrate"), 15},
        {"auto, nothing on air", 2, 0, 1, 2, {}, {}},
        // DVB-S chosen while DVB-S2 is on air: the DVB-S2 counters win.
        {"DVB-S mode, DVB-S2 on air", 0, 2, 1, 2, QString("BCH errors"), 2},
        // No DVB-S2 item: the DVB-S caption stays, nothing is written.
        {"DVB-S2 group without item", 0, 2, 1, -1, QString("Viterbi err"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ErrorTypeChoice e = SetErrorTypeControl(c.mode, c.live, c.sItem, c.s2Item);
        EXPECT_EQ(e.Caption, c.caption);
        EXPECT_EQ(e.Type, c.type);
        // write() must agree with a type that is both present and not negative.
        EXPECT_EQ(e.write(), c.type && *c.type >= 0);
    }

    struct Display {
        bool s2;
        int tsView, type, events;
        const char* caption;
        bool ldpc;
    } const displays[] = {
        {false, 0, 1, 0, "Vber", false},
        {false, 3, 15, 7, "Vber", false},
        {true, 2, 2, 1, "LDPC", true},
        {true, 3, 15, 7, "LDPC", true},
    };
    for (const Display& d : displays) {
        SCOPED_TRACE(std::string(d.caption) + std::to_string(d.tsView));
        // TS view 3 gives type 15 and event item 7 for both standards. DVB-S2 alone switches the
        // caption to LDPC and shows the LDPC count.
        const ErrorDisplay e = showErrorDisplay(d.s2, d.tsView);
        EXPECT_EQ(e.TypeItem, d.type);
        EXPECT_EQ(e.EventItem, d.events);
        EXPECT_EQ(e.VberCaption, d.caption);
        EXPECT_EQ(e.ShowLdpcCount, d.ldpc);
    }
}

TEST(FecDecisions, ErrorCountsShown) {
    // The STV0903 path multiplies the second byte by 20 and clears the counter. The other path
    // joins the bytes high then low, 0x12 and 0x34 giving 0x1234, and does not clear.
    const LdpcErrorCount stv0903 = afficheLdpcErreurs(true, 0x12, 0x34);
    EXPECT_EQ(stv0903.Errors, 0x34 * 20);
    EXPECT_TRUE(stv0903.Clear);
    const LdpcErrorCount stv0910 = afficheLdpcErreurs(false, 0x12, 0x34);
    EXPECT_EQ(stv0910.Errors, 0x1234);
    EXPECT_FALSE(stv0910.Clear);

    ErrorCountersRead r;
    r.Counter1 = 3;
    r.Counter2 = 0;
    r.DvbsTypeItem = 1;
    r.Dvbs2TypeItem = 2;
    r.AverageTickPeriodMs = 250;
    r.PreviousEventRate = 7;
    // With type item 2, the previous event rate of 7 is kept, and a second counter of 0 raises no
    // alarm.
    ErrorCountersShown s = AfficheErreurs(r);
    EXPECT_EQ(s.Counter1, "3");
    EXPECT_EQ(s.Counter2, "0");
    EXPECT_FALSE(s.Counter2Alarm);
    EXPECT_EQ(s.EventRate, 7);

    // Counter 1 as a packet rate once the tick period is known.
    r.Counter2 = 5;
    r.Dvbs2TypeItem = 15;
    s = AfficheErreurs(r);
    EXPECT_EQ(s.EventRate, TsErrorEventRate(3, 250, false));
    EXPECT_EQ(s.Counter1, QString::number(3 * 53));
    EXPECT_EQ(s.Counter2, "5");
    // A nonzero second counter raises the alarm.
    EXPECT_TRUE(s.Counter2Alarm);
    // With a 100 ms tick, the previous event rate of 7 is kept and is also shown as counter 1.
    r.AverageTickPeriodMs = 100;
    s = AfficheErreurs(r);
    EXPECT_EQ(s.EventRate, 7);
    EXPECT_EQ(s.Counter1, "7");
}

}  // namespace

TEST(FecDecisions, DvbsAndDvbs2ChoicesByModeAndStandardOnAir) {
    // Standard on air: 0 unknown, 1 DVB-S, 2 DVB-S2; mode items: DVB-S, DVB-S2, Auto, -1 none.
    struct Case {
        int live, item;
        bool dvbs, dvbs2;
    } const cases[] = {
        {0, -1, false, false}, {0, 2, false, false}, {0, 0, true, false}, {0, 1, false, true},
        {1, 2, true, false},   {2, 2, false, true},  {2, 0, true, true},  {1, 1, true, true},
        {1, -1, true, false},  {2, -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "live " << c.live << " item " << c.item);
        // With nothing on air, only mode items 0 and 1 choose a standard. DVB-S mode with DVB-S2
        // on air counts as both, as does DVB-S2 mode with DVB-S on air.
        EXPECT_EQ(isDvbsChoice(c.live, c.item), c.dvbs);
        EXPECT_EQ(isDvbs2Choice(c.live, c.item), c.dvbs2);
    }
}

TEST(FecDecisions, VberGaugeFollowsTheLockAndTheRead) {
    struct Case {
        const char* name;
        bool locked;
        std::optional<std::uint8_t> percent;
        bool enabled;
        int gauge;
        std::optional<QString> text;
        bool hide, logged, blank;
    } const cases[] = {
        {"locked, read", true, 37, true, 37, QStringLiteral("37%"), false, false, false},
        {"locked, none in error", true, 0, true, 0, QStringLiteral("0%"), false, false, false},
        {"locked, failed read", true, std::nullopt, true, 100, std::nullopt, true, true, false},
        {"unlocked ignores a value", false, 12, false, 100, std::nullopt, false, false, true},
        {"unlocked", false, std::nullopt, false, 100, std::nullopt, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only a locked read fills the gauge with its percent. A failed locked read shows 100,
        // hides the text and logs. When unlocked, any value is ignored: the gauge shows 100, is
        // disabled, and the counters blank.
        const VberGauge s = AfficheVber(c.locked, c.percent);
        EXPECT_EQ(s.Enabled, c.enabled);
        EXPECT_EQ(s.Gauge, c.gauge);
        EXPECT_EQ(s.Text, c.text);
        EXPECT_EQ(s.HideText, c.hide);
        EXPECT_EQ(s.LogLine.has_value(), c.logged);
        if (s.LogLine) {
            EXPECT_EQ(*s.LogLine, QStringLiteral("vber mal lu"));
        }
        EXPECT_EQ(s.CountersBlank, c.blank);
    }
}

TEST(FecDecisions, DelineatorShowsOnlyWhatWasReadForThisNim) {
    using V = std::optional<std::uint8_t>;
    // Flattens each shown value to its read-out index and value, so whole results compare in one
    // expression.
    auto pairs = [](const std::vector<DelineatorValue>& shown) {
        std::vector<std::pair<std::size_t, int>> out;
        for (const DelineatorValue& v : shown) {
            out.emplace_back(v.Readout, v.Value);
        }
        return out;
    };
    // Rows list the read-out indices in read order, and the values must match them one for one. A
    // row at or past the table size is skipped; with a size of 5, row 5 is dropped.
    const std::vector<std::size_t> rows = {0, 2, 5};
    using P = std::vector<std::pair<std::size_t, int>>;
    // A failed read leaves its read-out alone.
    EXPECT_EQ(pairs(AfficheDelineatorStatus(rows, {V(0x11), std::nullopt, V(0x33)}, 6)),
              (P{{0, 0x11}, {5, 0x33}}));
    // A read-out past the table built is never reached.
    EXPECT_EQ(pairs(AfficheDelineatorStatus(rows, {V(1), V(2), V(3)}, 5)), (P{{0, 1}, {2, 2}}));
    // Values read for another NIM's rows show nothing.
    EXPECT_TRUE(AfficheDelineatorStatus(rows, {V(1), V(2)}, 6).empty());
    // One value too many is refused just as one too few is.
    EXPECT_TRUE(AfficheDelineatorStatus(rows, {V(1), V(2), V(3), V(4)}, 6).empty());
}
