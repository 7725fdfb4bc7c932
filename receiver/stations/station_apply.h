#pragma once
// What a memory (M1 to M4) or an accepted station message changes on the front panel, and what
// a memory keeps of it. Worked out from texts and item numbers only: the window copies its
// controls in and sets them from the result, in its own order.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "receiver/stations/solo_setup.h"
#include "receiver/stations/station_messages.h"

namespace receiver {

// The choices and entries a set-up sets; -1 or nothing leaves that one as it is.
struct StationChoices {
    int RfInputItem = -1;
    int LnbVoltItem = -1;  // a global message's or a memory's only while the choice is enabled
    QString Tone;          // "Off", "On", "TS", see ToneItems
    int DvbModeItem = -1;
    int DvbsFecItem = -1;  // only with DVB-S chosen
    std::optional<bool> WideScan, LowSr, Doppler;
    // The PID entries with the codecs that go with them; nothing: the PIDs are not touched.
    std::optional<QString> VideoPidText, AudioPidText;
    int VideoCodecItem = -1, AudioCodecItem = -1;
    int PictureFormatItem = -1;
    // The tuning entries' new texts; the retune runs whether or not they change.
    std::optional<QString> FrequencyText, LnbOffsetText, SymbolRateText;
};

// Recall of a memory: every field it holds.
StationChoices ConfigureSoloSetup(const SoloSetup& memory);
// A global message: reception and tuning, no PIDs, no DVB-S code rate.
StationChoices ConfigureGlobalStation(const StationSetting& message);
// A solo message: no "Auto" DVB mode, the PIDs only as a pair, no scan or Doppler switches.
StationChoices ConfigureSoloStation(const StationSetting& message);

// What the window holds when a message's retune is weighed: the entries, the low-symbol-rate
// box and the limits of the NIM and clock in use.
struct StationTuningFacts {
    QString FrequencyText, LnbOffsetText, SymbolRateText;
    bool OffsetSubtracted = true;
    std::uint32_t SymbolRateKs = 0;  // the rate tuned now
    bool LowSrChecked = false;
    std::uint32_t SymbolRateMin = 0;  // S/s, with the master clock in use
    bool Stv0910 = false;
    bool Debug = false;
    std::uint8_t NimType = 0;
    double Ppm = 0;
    std::uint32_t RangeMinKhz = 0;
    std::uint32_t RangeMaxKhz = 0;
};

// The fastest rate the demodulators take, S/s.
inline constexpr std::uint32_t kStationSymbolRateMaxSps = 45'000'000;

// Whether the retune a message's choices ask for would be taken whole: a rate the demodulator
// takes (after the low-symbol-rate box has followed it) and a tuner target within the NIM's
// range at the old and the new rate. A message that fails is refused before it changes
// anything.
bool StationTuningTakes(const StationChoices& c, const StationTuningFacts& f);

// The 22 kHz tone items to set, in order: "Off", or no LNB supply (item 0), first sets the tone
// off; "On" and "TS" then set theirs (so an "On" with the supply off goes through off).
std::vector<int> ToneItems(const QString& tone, int lnbVoltItem);

// The automatic PID detection is armed again on a new stream unless the settings say exactly
// "no".
bool AutoPidRearms(const QString& autoPidSetting);

// The front panel as the memory write button finds it.
struct MemoryInputs {
    QString ProgramName, Provider;
    QString FrequencyText, LnbOffsetText, SymbolRateText;
    bool Doppler = false;
    bool WideScan = false;
    bool TimingLock = false;
    std::uint32_t SymbolRateFoundSps = 0;
    std::int32_t SymbolRateOffsetSps = 0;
    bool LowSr = false;
    int DvbModeItem = -1;
    QString StandardText;  // the decoded standard as shown
    QString FecText;       // the DVB-S code rate as shown
    int RfInputItem = -1, LnbVoltItem = -1, ToneItem = -1;
    QString VideoPidText, AudioPidText;
    int VideoCodecItem = -1, AudioCodecItem = -1, PictureFormatItem = -1;
};

// The memory written from the panel. A choice with no item selected keeps what the memory held,
// and the code rate is only taken with DVB-S.
SoloSetup MemoriseSoloSetup(const SoloSetup& previous, const MemoryInputs& in);

}  // namespace receiver
