#pragma once
// The signal's measurements as the window keeps them, and the decisions of the measurement
// display: the RF level from the AGC readings, the C/N texts, gauge and margin, the carrier
// deviation, the noise trace, the C/N gauge's range switch and the report's measurement texts.
// Plain values in, plain values out: the window copies its controls in and shows what comes
// back.

#include <QString>
#include <cstdint>
#include <optional>

#include "receiver/measurements/lock_status.h"
#include "receiver/receiver_state.h"

namespace receiver {

// The gauges' ranges; each gauge starts at its bottom, and so does its kept value.
constexpr int kRfGaugeMinDbm = -100;
constexpr int kRfGaugeMaxDbm = 0;
constexpr double kCnGaugeMinDb = -5;
constexpr double kCnGaugeMaxDb = 45;

// What the window shows of the signal's measurements, kept as values so that nothing (the web
// report, the external displays) reads them back from a label or a gauge. Each is set in one
// place together with what shows it.
struct Measurements {
    // AGC1's raw value as last read; none before the first good read.
    std::optional<std::uint16_t> Agc1Raw;
    // The RF level at the NIM's input, whole dBm.
    int RfLevelDbm = kRfGaugeMinDbm;
    // The carrier-lock gauge, 0..100.
    double CarrierLockGauge = 0;
    // The C/N last measured, in tenths of a dB, its text and the C/N gauge's value and range.
    std::int32_t CnrTenths = 0;
    QString CnText;
    double CnGaugeDb = kCnGaugeMinDb;
    double CnGaugeMaxDb = kCnGaugeMaxDb;
    // The bit-error gauge, 0..100 %; full until a reading fills it.
    int VberPercent = 100;
    // The noise frame the noise trace draws.
    std::uint16_t NoiseFrame = 0;
    // The frequency received, kHz.
    std::int64_t RealFrequencyKhz = 0;
    // The tuner's baseband gain as read back, dB; none before the first read-back.
    std::optional<int> BasebandGainDb;
};

// The AGC readings of one tick; a failed read counts as zero.
struct AgcReadings {
    bool agc1Ok = false;
    std::uint16_t agc1Raw = 0;
    std::int32_t agc1GainTenths = 0;
    bool agc2Ok = false;
    std::uint16_t agc2Raw = 0;
    std::int32_t agc2GainTenths = 0;
};

struct RfLevel {
    std::uint16_t agc1Raw = 0;
    double agc1Db = 0;
    std::uint16_t agc2Raw = 0;
    double agc2Db = 0;
    int levelDbm = 0;
};

// The AGC gains in dB and the level they give at the NIM's input.
RfLevel AfficheRFlevelSTV0903(const AgcReadings& r, std::uint8_t nimType);

// What the C/N display starts from: the standard's path, the measurement (if it succeeded) and
// what the margin compares it with.
struct CnInputs {
    bool stv0910 = false;
    bool s2 = false;
    bool measured = false;
    std::uint16_t raw = 0;
    std::int32_t cnrTenths = 0;
    // The STV0903/STV0913 DVB-S2 correction applies at AGC2 reference 87 only.
    bool agc2Ref87 = false;
    std::uint8_t modcodType = 0;
    std::uint32_t symbolRateSps = 0;
    // Kept from the last good measurement; the margin uses it when this one failed.
    std::int32_t previousCnrTenths = 0;
    double gaugeMaxDb = 45;
    bool fecKnown = false;
    double cnNeededDb = 0;
};

// Whether the C/N is enough for the code rate: hidden while the rate is unknown.
enum class CnMarginShown { Hidden, Enough, TooLow };
// The bit-error percentage next to the margin: left as it is, shown, or hidden and refilled.
enum class VberShown { Untouched, Shown, HiddenAndFull };

struct CnDisplay {
    // Set only when the measurement succeeded: the debug text, the C/N text and the gauge.
    bool measured = false;
    QString debugText;
    QString text;
    double gaugeDb = 0;
    // The gauge's range; the STV0903/STV0913 DVB-S2 path leaves it as it is.
    double gaugeMaxDb = 45;
    // The C/N kept: this measurement, or the previous one when it failed.
    std::int32_t cnrTenths = 0;
    CnMarginShown margin = CnMarginShown::Hidden;
    QString marginText;
    VberShown vber = VberShown::Untouched;
};

// The C/N display of one tick: its reading, then its margin.
CnDisplay AfficheMER(const CnInputs& in);
// The reading part alone: texts, gauge and range when measured, and the C/N kept. The margin is
// left hidden and the bit-error percentage untouched.
CnDisplay CnReading(const CnInputs& in);
// The margin part for the C/N kept in `d`, against the code rate shown.
void CnMargin(CnDisplay& d, bool s2, bool fecKnown, double cnNeededDb);

struct CarrierDeviation {
    // In the tuner's sense.
    std::int32_t deviationKhz = 0;
    std::int64_t realFrequencyKhz = 0;
};

// The carrier offset the demodulator read, turned to the tuner's sense, and the frequency
// received.
CarrierDeviation AfficheCarrierDeviation(std::int32_t demodulatorOffsetKhz, std::uint8_t nimType,
                                         const TuningState& tuning, double ppm,
                                         bool offsetSubtracted);

// The noise trace's value from the noise frame's two bytes.
std::uint16_t NoiseFrameValue(std::uint8_t low, std::uint8_t high);

// The measurement values carried from one tick to the next: the C/N, which stands in for a
// failed reading, and the C/N gauge's range, which holds between 15.0 and 16.0 dB.
struct KeptMeasurements {
    std::int32_t CnrTenths = 0;
    double CnGaugeMaxDb = kCnGaugeMaxDb;
};

// The code rate the display shows, which the C/N margin compares with: whether one is shown,
// and the C/N it needs (as the last C/N text that read left it).
struct CodeRateShown {
    bool fecKnown = false;
    double cnNeededDb = 0;
    bool operator==(const CodeRateShown&) const = default;
};

// What one tick's margin is decided from: the C/N the reading kept, the standard it measured and
// the code rate shown.
struct CnMarginInput {
    std::int32_t cnrTenths = 0;
    bool s2 = false;
    CodeRateShown rate;
    bool operator==(const CnMarginInput&) const = default;
};
struct CnMarginDecision {
    CnMarginShown margin = CnMarginShown::Hidden;
    QString marginText;
    VberShown vber = VberShown::Untouched;
};
CnMarginDecision decideCnMargin(const CnMarginInput& in);
// The margin decided, on the display of the reading it was decided with.
void applyCnMargin(CnDisplay& d, const CnMarginDecision& margin);

// What a tick's readings give of the measurements, decided where they are read. Like the
// readings, a part is valid once its step was taken (RF level, C/N) or read (the others).
struct TickMeasurements {
    RfLevel rfLevel;
    double carrierLockGauge = 0;
    // The C/N's reading part; the margin against the code rate is the display's.
    CnDisplay cn;
    CarrierDeviation deviation;
    std::uint16_t noiseFrame = 0;
    // The ranges chosen by hand that the C/N's range was decided after.
    std::uint64_t cnRangeChoices = 0;
    // The C/N margin, decided right after the C/N step, and what from.
    std::optional<Decided<CnMarginInput, CnMarginDecision>> cnMargin;
};

// The C/N gauge's range switch: pressed for 15 dB, released for 45 dB.
struct CnRange {
    bool pressed = false;
    double maxDb = 45;
};
CnRange CNchangeClick(int tag);

// What an AGC2 reference changes on the display: the constellation's scale, and whether the C/N
// reading is calibrated for it (the preset references only; the STV0910's 57 is not).
struct Agc2RefEffect {
    double constellationScale = 1.2;
    bool cnCalibrated = false;
};
Agc2RefEffect Agc2RefShown(std::uint8_t value);

// The measurement texts of the web report and the CSV log, taken from the kept values.
struct ReportMeasurementTexts {
    QString bbgain;
    QString agc1;
    QString rflevel;
    QString mer;
};
ReportMeasurementTexts ReportTexts(const Measurements& m);

}  // namespace receiver
