// libFuzzer target: arbitrary bytes as one datagram of the station-message group, through the
// receiver's decoding, splitting and checks, then through its intake and its application to a
// front panel in one of several states, as the window applies it: the choices, the refusal of
// a retune the receiver cannot take, the low-symbol-rate box and both retunes. What is accepted
// must hold only what the entries and controls can take and must tune; what is refused must
// leave the panel exactly as it was.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "receiver/stations/station_apply.h"
#include "receiver/stations/station_messages.h"
#include "receiver/tuning/tuning_logic.h"

using namespace receiver;

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// What of the front panel a message may change, and what it is weighed against.
struct Panel {
    QString frequencyText = QStringLiteral("01255000");
    QString offsetText = QStringLiteral("00000000");
    QString symbolRateText = QStringLiteral("00250");
    bool offsetSubtracted = true;
    bool lowSr = false;
    std::uint32_t symbolRateMin = 65'000;
    std::uint8_t nimType = 5;
    double ppm = 0;
    bool debug = false;
    int fecModeItem = 0;
    bool pending = false;
    TuningState tuning;

    bool operator==(const Panel& o) const {
        const TuningState& a = tuning;
        const TuningState& b = o.tuning;
        return frequencyText == o.frequencyText && offsetText == o.offsetText &&
               symbolRateText == o.symbolRateText && offsetSubtracted == o.offsetSubtracted &&
               lowSr == o.lowSr && symbolRateMin == o.symbolRateMin && nimType == o.nimType &&
               ppm == o.ppm && fecModeItem == o.fecModeItem && pending == o.pending &&
               a.EnteredFrequencyKhz == b.EnteredFrequencyKhz && a.LnbOffsetKhz == b.LnbOffsetKhz &&
               a.IfDemandedKhz == b.IfDemandedKhz && a.TunerTargetKhz == b.TunerTargetKhz &&
               a.SymbolRateKs == b.SymbolRateKs && a.SymbolRateSps == b.SymbolRateSps &&
               a.AnalysisLimit == b.AnalysisLimit;
    }
};

// The states the panel may be in when a message comes: NIMs of each demodulator, both offset
// signs, the low-rate box either way, the calibration's extremes, either FEC mode.
Panel panelFor(std::size_t choice) {
    Panel p;
    constexpr std::uint8_t kNims[] = {1, 2, 3, 5, 7};
    constexpr double kPpm[] = {0, 99.99, -99.99};
    p.nimType = kNims[choice % 5];
    choice /= 5;
    p.ppm = kPpm[choice % 3];
    choice /= 3;
    p.offsetSubtracted = (choice & 1) == 0;
    p.lowSr = (choice & 2) != 0;
    p.fecModeItem = (choice & 4) != 0 ? 1 : 0;
    p.debug = (choice & 8) != 0;
    if (p.lowSr && NimProfile::forType(p.nimType).isStv0910()) {
        p.symbolRateMin = 25'000;
    }
    p.tuning.SymbolRateKs = 250;
    p.tuning.SymbolRateSps = 250'000;
    return p;
}

StationTuningFacts factsOf(const Panel& p) {
    const NimProfile nim = NimProfile::forType(p.nimType);
    StationTuningFacts f;
    f.FrequencyText = p.frequencyText;
    f.LnbOffsetText = p.offsetText;
    f.SymbolRateText = p.symbolRateText;
    f.OffsetSubtracted = p.offsetSubtracted;
    f.SymbolRateKs = p.tuning.SymbolRateKs;
    f.LowSrChecked = p.lowSr;
    f.SymbolRateMin = p.symbolRateMin;
    f.Stv0910 = nim.isStv0910();
    f.Debug = p.debug;
    f.NimType = p.nimType;
    f.Ppm = p.ppm;
    f.RangeMinKhz = nim.TuningRangeMinKhz;
    f.RangeMaxKhz = nim.TuningRangeMaxKhz;
    return f;
}

// The box changed: the master clock follows, and with it the slowest rate.
void setLowSr(Panel& p, bool on) {
    if (p.lowSr == on) {
        return;
    }
    p.lowSr = on;
    const bool stv0910 = NimProfile::forType(p.nimType).isStv0910();
    if (const auto min = lowSymbolRateClockSet(on, stv0910, p.debug, -1).symbolRateMin) {
        p.symbolRateMin = *min;
    }
}

// The frequency entries applied: an accepted message always reaches the tuner.
void retune(Panel& p) {
    const NimProfile nim = NimProfile::forType(p.nimType);
    FrequencyEntry e;
    e.frequencyText = p.frequencyText;
    e.offsetText = p.offsetText;
    e.offsetSubtracted = p.offsetSubtracted;
    e.nimType = p.nimType;
    e.ppm = p.ppm;
    e.rangeMinKhz = nim.TuningRangeMinKhz;
    e.rangeMaxKhz = nim.TuningRangeMaxKhz;
    const FrequencyChange change = mskFrequencyChange(e, newStation(p.tuning));
    require(change.plan.has_value() && change.tune);
    require(change.tuning.TunerTargetKhz >= nim.TuningRangeMinKhz &&
            change.tuning.TunerTargetKhz <= nim.TuningRangeMaxKhz);
    p.tuning = change.tuning;
}

// The window's application of an accepted message, in its order.
void apply(Panel& p, const StationSetting& s) {
    const StationChoices c =
        s.kind == StationKind::Solo ? ConfigureSoloStation(s) : ConfigureGlobalStation(s);
    if (!StationTuningTakes(c, factsOf(p))) {
        return;  // refused as a whole
    }
    p.pending = false;
    if (c.LowSr) {
        setLowSr(p, *c.LowSr);
    }
    if (c.FrequencyText) {
        p.frequencyText = *c.FrequencyText;
    }
    if (c.LnbOffsetText) {
        p.offsetText = *c.LnbOffsetText;
    }
    retune(p);
    if (c.SymbolRateText) {
        p.symbolRateText = *c.SymbolRateText;
    }
    const auto rateKs = entryNumber(p.symbolRateText);
    require(rateKs.has_value());
    const bool stv0910 = NimProfile::forType(p.nimType).isStv0910();
    for (const LowSrStep step : lowSymbolRateBoxSteps(*rateKs * 1000, stv0910, p.lowSr)) {
        if (step == LowSrStep::Check || step == LowSrStep::Uncheck) {
            setLowSr(p, step == LowSrStep::Check);
        }
    }
    const auto accepted = acceptSymbolRate(*rateKs, p.symbolRateMin, stv0910, p.lowSr, p.tuning);
    require(accepted.has_value());
    p.tuning = accepted->tuning;
    require(p.tuning.SymbolRateSps <= kStationSymbolRateMaxSps);
    p.tuning.AnalysisLimit = captureLimit(p.tuning.SymbolRateKs);
    require(bandwidthPosition(p.tuning.SymbolRateKs, p.nimType, 31) <= 32);
    retune(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const StationDatagram d = parseStationDatagram(bytes);
    Panel panel = panelFor(qHash(bytes));
    const Panel before = panel;
    if (size > static_cast<std::size_t>(kStationDatagramMaxBytes)) {
        require(!d.reading.setting && d.reading.refusal == QLatin1String(kRefusedTooLong));
        return 0;
    }
    require(d.text.size() == bytes.size());
    for (const QString& field : d.fields) {
        for (const QChar c : field) {
            // One memo line per field, and no field ever holds its separator.
            require(c.unicode() >= 0x20 && c.unicode() < 0x7F && c != QLatin1Char(','));
        }
    }
    if (!d.reading.setting) {
        require(!d.reading.refusal.isEmpty());
        return 0;
    }
    const StationSetting& s = *d.reading.setting;
    require(s.kind != StationKind::Unknown);
    require(!s.frequencyKhz || *s.frequencyKhz <= 99'999'999u);
    require(!s.lnbOffsetKhz || *s.lnbOffsetKhz <= 99'999'999u);
    require(!s.symbolRateKs || *s.symbolRateKs <= 99'999u);
    require(s.videoPid.has_value() == s.audioPid.has_value());
    require(!s.videoPid || (*s.videoPid <= 8191 && *s.audioPid <= 8191));
    require(s.programName.size() <= kStationTextMax && s.station.size() <= kStationTextMax);

    // The intake: a solo message outside the manual FEC mode is dropped and changes nothing.
    const StationIntake intake = TakeStationMessage(s.kind, panel.fecModeItem);
    if (!intake.Take) {
        require(s.kind == StationKind::Solo && panel == before);
        return 0;
    }
    if (intake.BackToAutoFec) {
        panel.fecModeItem = 0;
    }
    panel.pending = true;
    const Panel taken = panel;
    apply(panel, s);
    const StationChoices c =
        s.kind == StationKind::Solo ? ConfigureSoloStation(s) : ConfigureGlobalStation(s);
    if (!StationTuningTakes(c, factsOf(taken))) {
        require(panel == taken);
    } else {
        require(!panel.pending);
    }
    return 0;
}
