/*
 * Computes the measurement display's values from one tick's readings. The C/N path has two halves:
 * AfficheMER runs CnReading and then CnMargin. decideCnMargin runs CnMargin alone on a kept C/N,
 * and applyCnMargin copies its three fields onto a display, so the margin can be decided apart
 * from the reading. The remaining functions each map their inputs straight to one value or text.
 */
#include "receiver/measurements/measurements.h"

#include <cmath>

#include "platform/delphi_format.h"
#include "receiver/measurements/signal_logic.h"
#include "receiver/tuning/tuning_logic.h"

namespace receiver {

RfLevel AfficheRFlevelSTV0903(const AgcReadings& r, std::uint8_t nimType) {
    RfLevel level;
    // A failed AGC read leaves its raw value and dB at zero, and the level is still computed from
    // those zeros.
    if (r.agc1Ok) {
        level.agc1Raw = r.agc1Raw;
        level.agc1Db = Agc1LevelDb(r.agc1GainTenths, nimType);
    }
    if (r.agc2Ok) {
        level.agc2Raw = r.agc2Raw;
        // Tenths are rounded to whole dB: 237 gives 24.
        level.agc2Db = std::nearbyint(r.agc2GainTenths / 10.0);
    }
    level.levelDbm = RfLevelDbm(level.agc1Raw, level.agc1Db, level.agc2Db);
    return level;
}

namespace {

// The C/N text, gauge value and range of the path that measured it; `cnr` may be corrected.
void showMeasured(const CnInputs& in, std::int32_t& cnr, CnDisplay& d) {
    if (in.s2) {
        if (in.stv0910) {
            d.gaugeMaxDb = NoiseGaugeMax(cnr, in.gaugeMaxDb);
            d.text = NoiseTextS2Stv0910(cnr);
        } else {
            // The correction only applies on the STV0903/STV0913 path at AGC2 reference 87. That
            // path leaves gaugeMaxDb as copied in.
            if (in.agc2Ref87) {
                cnr = CorrectS2CnrRef87(cnr, in.modcodType, in.symbolRateSps);
            }
            d.text = NoiseTextS2(cnr);
        }
        // DVB-S2's gauge keeps the tenths: 87 shows 8.7 dB.
        d.gaugeDb = cnr / 10.0;
    } else {
        d.text = in.stv0910 ? NoiseTextDvbsStv0910(cnr) : NoiseTextDvbs(cnr);
        // DVB-S rounds to whole dB: 87 shows 9.
        d.gaugeDb = std::nearbyint(cnr / 10.0);
        d.gaugeMaxDb = NoiseGaugeMax(cnr, in.gaugeMaxDb);
    }
}

}  // namespace

CnDisplay AfficheMER(const CnInputs& in) {
    CnDisplay d = CnReading(in);
    CnMargin(d, in.s2, in.fecKnown, in.cnNeededDb);
    return d;
}

CnDisplay CnReading(const CnInputs& in) {
    CnDisplay d;
    // A failed measurement keeps the previous C/N and the range given, so the margin still has a
    // value to compare.
    d.cnrTenths = in.previousCnrTenths;
    d.gaugeMaxDb = in.gaugeMaxDb;
    if (in.measured) {
        std::int32_t cnr = in.cnrTenths;
        showMeasured(in, cnr, d);
        d.measured = true;
        d.cnrTenths = cnr;
        // The text uses the possibly corrected C/N, with integer division truncating toward zero:
        // 87 gives 8, -13 gives -1.
        d.debugText = platform::delphiFormat(
            in.s2 ? QStringLiteral("%d U,CNR= %d dB S2") : QStringLiteral("%d U,CNR= %d dB"),
            {in.raw, cnr / 10});
    }
    return d;
}

void CnMargin(CnDisplay& d, bool s2, bool fecKnown, double cnNeededDb) {
    d.margin = CnMarginShown::Hidden;
    d.marginText.clear();
    if (!fecKnown) {
        // Without a code rate there is nothing to compare with; DVB-S2 also refills the gauge.
        d.vber = s2 ? VberShown::HiddenAndFull : VberShown::Untouched;
        return;
    }
    // The comparison is in dB: 87 tenths against a need of 8.0 gives 8.7 >= 8.0, which is enough.
    const bool enough = d.cnrTenths / 10.0 >= cnNeededDb;
    d.margin = enough ? CnMarginShown::Enough : CnMarginShown::TooLow;
    if (enough) {
        d.marginText = MarginText(d.cnrTenths, cnNeededDb);
    }
    // DVB-S2 always shows its bit-error percentage; DVB-S only beside a C/N too low.
    d.vber = s2 || !enough ? VberShown::Shown : VberShown::Untouched;
}

CnMarginDecision decideCnMargin(const CnMarginInput& in) {
    // Only the kept C/N is filled in. Just the margin, its text and the bit-error choice are
    // returned.
    CnDisplay d;
    d.cnrTenths = in.cnrTenths;
    CnMargin(d, in.s2, in.rate.fecKnown, in.rate.cnNeededDb);
    return {d.margin, d.marginText, d.vber};
}

void applyCnMargin(CnDisplay& d, const CnMarginDecision& margin) {
    d.margin = margin.margin;
    d.marginText = margin.marginText;
    d.vber = margin.vber;
}

CarrierDeviation AfficheCarrierDeviation(std::int32_t demodulatorOffsetKhz, std::uint8_t nimType,
                                         const TuningState& tuning, double ppm,
                                         bool offsetSubtracted) {
    CarrierDeviation c;
    // The offset is first turned to the tuner's sense for this NIM. The received frequency is then
    // built from it with the tuner frequency, IF, ppm and LNB offset.
    c.deviationKhz = static_cast<std::int32_t>(demodulatorSenseKhz(nimType, demodulatorOffsetKhz));
    c.realFrequencyKhz =
        RealFrequencyKhz(c.deviationKhz, tuning.TunerFrequencyKhz, tuning.IfDemandedKhz, ppm,
                         tuning.LnbOffsetKhz, offsetSubtracted);
    return c;
}

std::uint16_t NoiseFrameValue(std::uint8_t low, std::uint8_t high) {
    // The high byte weighs 4: low 3 and high 10 give 43. The largest value, 255 + 1020 = 1275,
    // fits.
    return static_cast<std::uint16_t>(low + 4 * high);
}

CnRange CNchangeClick(int tag) {
    // Tag 1 releases the switch for 45 dB, and any other tag presses it for 15 dB.
    return tag == 1 ? CnRange{false, 45} : CnRange{true, 15};
}

Agc2RefEffect Agc2RefShown(std::uint8_t value) {
    // Only the three preset references are calibrated, each with its own scale. Any other value
    // gets scale 1.2, uncalibrated.
    switch (value) {
        case 56:
            return {1.85, true};
        case 87:
            return {1.2, true};
        case 211:
            return {0.98, true};
        default:
            return {1.2, false};
    }
}

ReportMeasurementTexts ReportTexts(const Measurements& m) {
    ReportMeasurementTexts t;
    if (m.BasebandGainDb) {
        t.bbgain = QString::number(*m.BasebandGainDb);
    }
    if (m.Agc1Raw) {
        // The report drops the last two characters of what the AGC1 text shows.
        t.agc1 = QString::number(*m.Agc1Raw);
        // chop(2) turns "1234" into "12", and it empties a text shorter than three characters.
        t.agc1.chop(2);
    }
    t.rflevel = QString::number(m.RfLevelDbm);
    t.mer = m.CnText;
    return t;
}

}  // namespace receiver
