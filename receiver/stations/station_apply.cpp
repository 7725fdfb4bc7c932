/*
 * Maps stored station data onto the front panel's StationChoices and back: a memory slot
 * (SoloSetup) or a StationSetting becomes item indexes and entry texts, StationTuningTakes checks
 * whether such a tuning would be accepted, and MemoriseSoloSetup builds a memory from the panel's
 * inputs. Item indexes follow the name lists in MemoriseSoloSetup, e.g. DVB mode 0 is DVB-S, 1
 * DVB-S2 and 2 Auto.
 */
#include "receiver/stations/station_apply.h"

#include <cmath>
#include <initializer_list>

#include "platform/delphi_format.h"
#include "receiver/tuning/tuning_logic.h"

namespace receiver {

namespace {

// Exact, case-sensitive match; any other text, "Yes" included, counts as off.
bool yes(const QString& text) {
    return text == QStringLiteral("yes");
}

// Doppler may be written as "yes" or "1".
bool dopplerOn(const QString& text) {
    return text == QStringLiteral("yes") || text == QStringLiteral("1");
}

// %.8d pads with leading zeros to at least that many digits, e.g. 1250 kHz becomes "00001250".
QString numberText(const char* format, std::uint32_t value) {
    return platform::delphiFormat(QString::fromLatin1(format), {qlonglong{value}});
}

// The DVB mode and, with DVB-S, its code rate.
void setDvbMode(StationChoices& c, const QString& mode, bool withAuto, const QString& fec) {
    c.DvbModeItem = dvbModeItem(mode, withAuto);
    // Only item 0, DVB-S, takes a code rate; other modes leave DvbsFecItem as it is.
    if (c.DvbModeItem == 0) {
        c.DvbsFecItem = dvbsFecItem(fec);
    }
}

void setReception(StationChoices& c, const QString& rf, const QString& volt, const QString& tone) {
    c.RfInputItem = rfInputItem(rf);
    c.LnbVoltItem = lnbVoltItem(volt);
    c.Tone = tone;
}

void setTuning(StationChoices& c, const StationSetting& s) {
    // An absent value leaves the text unset, so the panel's current entry stays.
    if (s.frequencyKhz) {
        c.FrequencyText = numberText("%.8d", *s.frequencyKhz);
    }
    if (s.lnbOffsetKhz) {
        c.LnbOffsetText = numberText("%.8d", *s.lnbOffsetKhz);
    }
    if (s.symbolRateKs) {
        c.SymbolRateText = numberText("%.5d", *s.symbolRateKs);
    }
}

// The name of a choice's item, or the field as it was when no item is selected.
QString itemName(int item, std::initializer_list<const char*> names, const QString& previous) {
    // Any index outside the list, negative included, keeps the stored name.
    if (item < 0 || item >= static_cast<int>(names.size())) {
        return previous;
    }
    return QLatin1String(names.begin()[item]);
}

QString yesNo(bool on) {
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

}  // namespace

StationChoices ConfigureSoloSetup(const SoloSetup& m) {
    StationChoices c;
    setReception(c, m.Fplug, m.Volt, m.F22kHz);
    setDvbMode(c, m.DVBmode, true, m.FEC);
    c.WideScan = yes(m.widescan);
    c.LowSr = yes(m.lowSR);
    c.Doppler = dopplerOn(m.Doppler);
    c.VideoPidText = m.PIDvideo;
    c.AudioPidText = m.PIDaudio;
    c.VideoCodecItem = videoCodecItem(m.CodecVideo);
    c.AudioCodecItem = audioCodecItem(m.CodecAudio);
    c.PictureFormatItem = pictureFormatItem(m.VideoFormat);
    // Memory texts are copied verbatim, with no zero padding.
    c.FrequencyText = m.Freq;
    c.LnbOffsetText = m.offset;
    c.SymbolRateText = m.SR;
    return c;
}

StationChoices ConfigureGlobalStation(const StationSetting& s) {
    StationChoices c;
    setReception(c, s.rfInput, s.lnbVolt, s.tone);
    // Global settings carry no code rate, so the mode is set on its own.
    c.DvbModeItem = dvbModeItem(s.dvbMode, true);
    c.WideScan = yes(s.wideScan);
    c.LowSr = yes(s.lowSr);
    c.Doppler = dopplerOn(s.doppler);
    setTuning(c, s);
    return c;
}

StationChoices ConfigureSoloStation(const StationSetting& s) {
    StationChoices c;
    setReception(c, s.rfInput, s.lnbVolt, s.tone);
    setDvbMode(c, s.dvbMode, false, s.dvbsFec);
    // PIDs and codecs change only when both PIDs are present.
    if (s.videoPid && s.audioPid) {
        c.VideoPidText = numberText("%.5d", *s.videoPid);
        c.AudioPidText = numberText("%.5d", *s.audioPid);
        c.VideoCodecItem = videoCodecItem(s.videoCodec);
        c.AudioCodecItem = audioCodecItem(s.audioCodec);
    }
    c.PictureFormatItem = pictureFormatItem(s.pictureFormat);
    setTuning(c, s);
    return c;
}

namespace {

// The smallest rate the master clock allows once the box is `low` (unchanged without a change
// of the box).
std::uint32_t rateMinWithBox(bool low, bool wasLow, std::uint32_t rateMin, bool stv0910,
                             bool debug) {
    // Without a change of the box the minimum stands; otherwise lowSymbolRateClockSet gives the
    // new one, or rateMin when it gives none.
    if (low == wasLow) {
        return rateMin;
    }
    return lowSymbolRateClockSet(low, stv0910, debug, -1).symbolRateMin.value_or(rateMin);
}

}  // namespace

bool StationTuningTakes(const StationChoices& c, const StationTuningFacts& f) {
    // Each text comes from the message when present, else from the panel's current entry.
    const auto entered = entryNumber(c.FrequencyText.value_or(f.FrequencyText));
    const auto offset = entryNumber(c.LnbOffsetText.value_or(f.LnbOffsetText));
    const auto rateKs = entryNumber(c.SymbolRateText.value_or(f.SymbolRateText));
    // The rate is bounded in kS/s before it is multiplied by 1000.
    if (!entered || !offset || !rateKs || *rateKs > kStationSymbolRateMaxSps / 1000) {
        return false;
    }
    const std::uint32_t rateSps = *rateKs * 1000;
    // The message's own box first, then the box as the rate sets it.
    const bool low = c.LowSr.value_or(f.LowSrChecked);
    std::uint32_t rateMin =
        rateMinWithBox(low, f.LowSrChecked, f.SymbolRateMin, f.Stv0910, f.Debug);
    bool lowAfter = low;
    // Only the last Check or Uncheck step decides the box's final state.
    for (const LowSrStep step : lowSymbolRateBoxSteps(rateSps, f.Stv0910, low)) {
        if (step == LowSrStep::Check) {
            lowAfter = true;
        } else if (step == LowSrStep::Uncheck) {
            lowAfter = false;
        }
    }
    // The minimum is looked up again only if the replay flipped the box.
    rateMin = rateMinWithBox(lowAfter, low, rateMin, f.Stv0910, f.Debug);
    if (rateSps < rateMin) {
        return false;
    }
    // The frequency is retuned at the old rate first, then at the new one.
    for (const std::uint32_t ks : {f.SymbolRateKs, *rateKs}) {
        TuningInput input;
        input.enteredKhz = *entered;
        input.lnbOffsetKhz = *offset;
        input.offsetSubtracted = f.OffsetSubtracted;
        input.symbolRateKs = ks;
        input.nimType = f.NimType;
        input.ppm = f.Ppm;
        input.rangeMinKhz = f.RangeMinKhz;
        input.rangeMaxKhz = f.RangeMaxKhz;
        if (!planTuning(input).inRange) {
            return false;
        }
    }
    return true;
}

std::vector<int> ToneItems(const QString& tone, int lnbVoltItem) {
    std::vector<int> items;
    // Voltage item 0 forces item 0 as well: tone "On" with voltage item 0 gives {0, 1}, while an
    // unrecognised tone with a non-zero voltage gives an empty list.
    if (tone == QStringLiteral("Off") || lnbVoltItem == 0) {
        items.push_back(0);
    }
    if (tone == QStringLiteral("On")) {
        items.push_back(1);
    } else if (tone == QStringLiteral("TS")) {
        items.push_back(2);
    }
    return items;
}

bool AutoPidRearms(const QString& autoPidSetting) {
    // Only the exact text "no" stops re-arming.
    return autoPidSetting != QStringLiteral("no");
}

SoloSetup MemoriseSoloSetup(const SoloSetup& previous, const MemoryInputs& in) {
    // Starting from the previous memory keeps any field whose choice has no item selected.
    SoloSetup m = previous;
    m.NomStation = in.ProgramName;
    m.Provider = in.Provider;
    m.Freq = in.FrequencyText;
    m.offset = in.LnbOffsetText;
    m.Doppler = yesNo(in.Doppler);
    m.SR = in.SymbolRateText;
    if (!in.WideScan) {
        m.widescan = QStringLiteral("no");
    } else if (in.TimingLock) {
        // The rate the wide scan found: recalled exactly, without scanning again.
        const double foundKs = (double(in.SymbolRateFoundSps) + in.SymbolRateOffsetSps) / 1000.0;
        // E.g. 27,499,600 + 300 S/s gives 27499.9 kS/s, stored rounded as "27500".
        m.SR = platform::delphiFormat(QStringLiteral("%.5d"),
                                      {static_cast<qlonglong>(std::nearbyint(foundKs))});
        m.widescan = QStringLiteral("no");
    } else {
        m.widescan = QStringLiteral("yes");
    }
    m.lowSR = yesNo(in.LowSr);
    // Item 2 is Auto: the decoded standard is stored if it is DVB-S or DVB-S2, else "Auto".
    if (in.DvbModeItem == 2) {
        const QString& decoded = in.StandardText;
        m.DVBmode = decoded == QStringLiteral("DVB-S") || decoded == QStringLiteral("DVB-S2")
                        ? decoded
                        : QStringLiteral("Auto");
    } else {
        m.DVBmode = itemName(in.DvbModeItem, {"DVB-S", "DVB-S2"}, m.DVBmode);
    }
    // The code rate is kept only for DVB-S, with the placeholder text stored as "All".
    if (m.DVBmode == QStringLiteral("DVB-S")) {
        m.FEC = in.FecText == QStringLiteral("   ??????   ") ? QStringLiteral("All") : in.FecText;
    }
    m.Fplug = itemName(in.RfInputItem, {"A", "B"}, m.Fplug);
    m.Volt = itemName(in.LnbVoltItem, {"0", "13", "18"}, m.Volt);
    m.F22kHz = itemName(in.ToneItem, {"Off", "On", "TS"}, m.F22kHz);
    m.PIDvideo = in.VideoPidText;
    m.PIDaudio = in.AudioPidText;
    m.CodecVideo = itemName(in.VideoCodecItem, {"Mpeg2", "H264", "H265"}, m.CodecVideo);
    m.CodecAudio = itemName(in.AudioCodecItem, {"MPA", "AAC", "AC3"}, m.CodecAudio);
    m.VideoFormat = itemName(in.PictureFormatItem, {"4/3", "16/9", "1/1", "auto"}, m.VideoFormat);
    return m;
}

}  // namespace receiver
