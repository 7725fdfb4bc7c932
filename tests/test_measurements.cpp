// The measurement display's decisions without a window: the RF level from the AGC readings, the
// C/N path, gauge, margin and bit-error gauge, the carrier deviation, the gauge's range switch
// and the report's texts from the kept values.

#include <gtest/gtest.h>

#include "tests/qt_print.h"

#include "receiver/measurements/measurements.h"

using namespace receiver;

namespace {

TEST(Measurements, RfLevelFromTheAgcReadings) {
    struct Case {
        const char* name;
        AgcReadings read;
        std::uint8_t nimType;
        int levelDbm;
        std::uint16_t agc1Raw;
        std::uint16_t agc2Raw;
    } const cases[] = {
        // No signal: both reads failed, each counts as zero.
        {"nothing read", {false, 500, 300, false, 900, 200}, 1, 0, 0, 0},
        // AGC1 saturated at its low end (raw 10 or less): the AGC2 gain is added.
        {"AGC1 at its end", {true, 10, 300, true, 900, 205}, 1, -22 + 20, 10, 900},
        // Above 10 the AGC1 regulates alone; the AGC2 is read but left out.
        {"AGC1 regulating", {true, 11, 300, true, 900, 205}, 1, -22, 11, 900},
        // The AGC2 gain is rounded to whole dB, halves to even.
        {"AGC2 half up to even", {true, 0, 300, true, 900, 215}, 1, -22 + 22, 0, 900},
        {"AGC1 failed", {false, 11, 300, true, 900, 205}, 1, 20, 0, 900},
        {"AGC2 failed", {true, 5, 300, false, 900, 205}, 1, -22, 5, 0},
        // The NIM's input offset: +1 dB on type 6, -13 on type 3.
        {"type 6", {true, 400, 450, true, 0, 0}, 6, -46, 400, 0},
        {"type 3", {true, 400, 450, true, 0, 0}, 3, -32, 400, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RfLevel level = AfficheRFlevelSTV0903(c.read, c.nimType);
        EXPECT_EQ(level.levelDbm, c.levelDbm);
        EXPECT_EQ(level.agc1Raw, c.agc1Raw);
        EXPECT_EQ(level.agc2Raw, c.agc2Raw);
    }
}

CnInputs measured(bool s2, bool stv0910, std::int32_t cnrTenths) {
    CnInputs in;
    in.s2 = s2;
    in.stv0910 = stv0910;
    in.measured = true;
    in.raw = 1234;
    in.cnrTenths = cnrTenths;
    in.gaugeMaxDb = 45;
    return in;
}

TEST(Measurements, EachPathGivesItsTextGaugeAndRange) {
    struct Case {
        const char* name;
        CnInputs in;
        QString text;
        double gaugeDb;
        double gaugeMaxDb;
        std::int32_t kept;
        QString debugText;
    } cases[] = {
        {"S2 STV0910", measured(true, true, 149), "14.9dB", 14.9, 15, 149, "1234 U,CNR= 14 dB S2"},
        {"S2 STV0903", measured(true, false, 149), "15 dB", 14.9, 45, 149, "1234 U,CNR= 14 dB S2"},
        {"DVB-S STV0903", measured(false, false, 85), "8 dB", 8, 15, 85, "1234 U,CNR= 8 dB"},
        {"DVB-S STV0910 whole dB", measured(false, true, 155), "16dB", 16, 45, 155,
         "1234 U,CNR= 15 dB"},
        {"DVB-S below 1 dB", measured(false, false, 5), "0.5 dB", 0, 15, 5, "1234 U,CNR= 0 dB"},
    };
    // The STV0903's DVB-S2 C/N at reference 87: APSK divided by 1.2, and it never moves the range.
    CnInputs apsk = measured(true, false, 240);
    apsk.agc2Ref87 = true;
    apsk.modcodType = 18;
    apsk.gaugeMaxDb = 15;
    // Low rates divided by 1.07 at reference 87 only.
    CnInputs lowRate = measured(true, false, 107);
    lowRate.agc2Ref87 = true;
    lowRate.symbolRateSps = 999'999;
    CnInputs lowRateOtherRef = lowRate;
    lowRateOtherRef.agc2Ref87 = false;
    const Case corrected[] = {
        {"APSK at 87", apsk, "20 dB", 20, 15, 200, "1234 U,CNR= 20 dB S2"},
        {"low rate at 87", lowRate, "10 dB", 10, 45, 100, "1234 U,CNR= 10 dB S2"},
        {"low rate at 56", lowRateOtherRef, "11 dB", 10.7, 45, 107, "1234 U,CNR= 10 dB S2"},
    };
    auto check = [](const Case& c) {
        SCOPED_TRACE(c.name);
        const CnDisplay d = AfficheMER(c.in);
        EXPECT_TRUE(d.measured);
        EXPECT_EQ(d.text, c.text);
        EXPECT_DOUBLE_EQ(d.gaugeDb, c.gaugeDb);
        EXPECT_EQ(d.gaugeMaxDb, c.gaugeMaxDb);
        EXPECT_EQ(d.cnrTenths, c.kept);
        EXPECT_EQ(d.debugText, c.debugText);
    };
    for (const Case& c : cases) {
        check(c);
    }
    for (const Case& c : corrected) {
        check(c);
    }
}

TEST(Measurements, AFailedMeasurementKeepsThePreviousCnForTheMargin) {
    CnInputs in;
    in.s2 = true;
    in.measured = false;
    in.cnrTenths = 5;  // not a reading
    in.previousCnrTenths = 95;
    in.gaugeMaxDb = 15;
    in.fecKnown = true;
    in.cnNeededDb = 3.1;
    const CnDisplay d = AfficheMER(in);
    EXPECT_FALSE(d.measured);
    EXPECT_TRUE(d.text.isEmpty());
    EXPECT_EQ(d.gaugeMaxDb, 15);
    EXPECT_EQ(d.cnrTenths, 95);
    EXPECT_EQ(d.margin, CnMarginShown::Enough);
    EXPECT_EQ(d.marginText, "D6");
}

TEST(Measurements, TheMarginAndTheBitErrorGaugeByStandard) {
    struct Case {
        const char* name;
        bool s2;
        bool fecKnown;
        std::int32_t cnrTenths;
        CnMarginShown margin;
        QString marginText;
        VberShown vber;
    } const cases[] = {
        // Exactly the C/N needed is enough, a tenth below is not.
        {"S2 at the need", true, true, 31, CnMarginShown::Enough, "D0", VberShown::Shown},
        {"S2 below", true, true, 30, CnMarginShown::TooLow, "", VberShown::Shown},
        {"S2 unknown rate", true, false, 200, CnMarginShown::Hidden, "", VberShown::HiddenAndFull},
        {"DVB-S at the need", false, true, 31, CnMarginShown::Enough, "D0", VberShown::Untouched},
        {"DVB-S below", false, true, 30, CnMarginShown::TooLow, "", VberShown::Shown},
        {"DVB-S unknown rate", false, false, 5, CnMarginShown::Hidden, "", VberShown::Untouched},
        {"DVB-S well above", false, true, 125, CnMarginShown::Enough, "D9", VberShown::Untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CnInputs in = measured(c.s2, true, c.cnrTenths);
        in.fecKnown = c.fecKnown;
        in.cnNeededDb = 3.1;
        const CnDisplay d = AfficheMER(in);
        EXPECT_EQ(d.margin, c.margin);
        EXPECT_EQ(d.marginText, c.marginText);
        EXPECT_EQ(d.vber, c.vber);
    }
}

TEST(Measurements, TheDeviationInTheTunersSenseAndTheFrequencyReceived) {
    TuningState t;
    t.TunerFrequencyKhz = 1'255'000;
    t.IfDemandedKhz = 1'000'000;
    t.LnbOffsetKhz = 9'750'000;
    struct Case {
        const char* name;
        std::uint8_t nimType;
        double ppm;
        bool subtracted;
        std::int32_t deviationKhz;
        std::int64_t realKhz;
    } const cases[] = {
        {"type 1 as read", 1, 0, true, 120, 11'005'120},
        {"type 2 negated", 2, 0, true, -120, 11'004'880},
        {"type 6 negated", 6, 0, true, -120, 11'004'880},
        {"offset added", 1, 0, false, 120, 1'255'120 - 9'750'000},
        {"calibration", 1, 2.5, true, 120, 11'005'118},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CarrierDeviation d = AfficheCarrierDeviation(120, c.nimType, t, c.ppm, c.subtracted);
        EXPECT_EQ(d.deviationKhz, c.deviationKhz);
        EXPECT_EQ(d.realFrequencyKhz, c.realKhz);
    }
}

TEST(Measurements, NoiseFrameAndTheGaugeRangeSwitch) {
    EXPECT_EQ(NoiseFrameValue(0, 0), 0);
    EXPECT_EQ(NoiseFrameValue(0xFF, 0xFF), 0xFF + 4 * 0xFF);
    // Released shows 45 dB; pressed 15.
    EXPECT_TRUE(CNchangeClick(0).pressed);
    EXPECT_EQ(CNchangeClick(0).maxDb, 15);
    EXPECT_FALSE(CNchangeClick(1).pressed);
    EXPECT_EQ(CNchangeClick(1).maxDb, 45);
}

TEST(Measurements, TheAgc2ReferenceScalesTheConstellationAndMarksTheCn) {
    struct Case {
        std::uint8_t value;
        double scale;
        bool calibrated;
    } const cases[] = {
        {56, 1.85, true}, {87, 1.2, true}, {211, 0.98, true},
        {57, 1.2, false}, {0, 1.2, false}, {255, 1.2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.value));
        const Agc2RefEffect e = Agc2RefShown(c.value);
        EXPECT_DOUBLE_EQ(e.constellationScale, c.scale);
        EXPECT_EQ(e.cnCalibrated, c.calibrated);
    }
}

TEST(Measurements, TheReportTextsComeFromTheKeptValues) {
    // Before any reading: the labels are empty, the level gauge at its bottom.
    const ReportMeasurementTexts none = ReportTexts(Measurements{});
    EXPECT_EQ(none.bbgain, "");
    EXPECT_EQ(none.agc1, "");
    EXPECT_EQ(none.rflevel, "-100");
    EXPECT_EQ(none.mer, "");

    Measurements m;
    m.BasebandGainDb = 8;
    m.Agc1Raw = 4321;
    m.RfLevelDbm = -61;
    m.CnText = "8.5dB";
    const ReportMeasurementTexts t = ReportTexts(m);
    EXPECT_EQ(t.bbgain, "8");
    // The last two characters of the AGC1 text go.
    EXPECT_EQ(t.agc1, "43");
    EXPECT_EQ(t.rflevel, "-61");
    EXPECT_EQ(t.mer, "8.5dB");
    // A read value of one or two digits leaves nothing.
    m.Agc1Raw = 42;
    EXPECT_EQ(ReportTexts(m).agc1, "");
    m.Agc1Raw = 0;
    EXPECT_EQ(ReportTexts(m).agc1, "");
}

}  // namespace
