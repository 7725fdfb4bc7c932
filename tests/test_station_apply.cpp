/*
 * Tests the pure functions that turn a station setting into front-panel choices and back.
 * ConfigureSoloSetup reads a stored memory, ConfigureSoloStation and ConfigureGlobalStation read
 * incoming messages, and MemoriseSoloSetup writes the panel back into a memory. Each returns item
 * indices, with -1 for "leave alone", and optional entry texts; the tests pin down which words map
 * to which items. ToneItems, AutoPidRearms, TakeStationMessage and StationTuningTakes decide the
 * order of tone changes, whether PID detection restarts, whether a message is accepted and whether
 * a retune is possible.
 */
#include <gtest/gtest.h>

#include "receiver/stations/station_apply.h"

using namespace receiver;

namespace {

// Tone items here are 0 for Off, 1 for On and 2 for TS. With LNB voltage item 0, meaning no
// supply, the tone always goes through 0 first. The case {"On", 0} therefore gives {0, 1}, and an
// empty tone gives {0} without supply and {} with supply.
TEST(StationApply, TheToneGoesOffFirstWhenAskedOrWithoutLnbSupply) {
    struct Case {
        const char* tone;
        int lnbVoltItem;
        std::vector<int> items;
    };
    const Case cases[] = {
        {"Off", 1, {0}},   {"On", 1, {1}},
        {"TS", 2, {2}},    {"On", 0, {0, 1}},  // no supply: through off, then on as asked
        {"TS", 0, {0, 2}}, {"Off", 0, {0}},
        {"", 0, {0}},      {"", 1, {}},    // nothing asked: the tone stays
        {"on", 1, {}},     {"ON", 2, {}},  // exact words only
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToneItems(QString::fromLatin1(c.tone), c.lnbVoltItem), c.items)
            << c.tone << " " << c.lnbVoltItem;
    }
}

// Any other text, a different case or a trailing space included, restarts the automatic PID
// detection.
TEST(StationApply, OnlyAnExactNoKeepsTheAutomaticPidDetectionOff) {
    EXPECT_FALSE(AutoPidRearms(QStringLiteral("no")));
    for (const char* other : {"yes", "", "No", "NO", "G", "no "}) {
        EXPECT_TRUE(AutoPidRearms(QString::fromLatin1(other))) << other;
    }
}

// A memory whose every field maps to a known item, used as the base for the tests below.
SoloSetup sampleMemory() {
    SoloSetup m;
    m.NomStation = QStringLiteral("Test card");
    m.Provider = QStringLiteral("Club");
    m.Freq = QStringLiteral("10491500");
    m.offset = QStringLiteral("09750000");
    m.Doppler = QStringLiteral("1");
    m.SR = QStringLiteral("01500");
    m.widescan = QStringLiteral("no");
    m.lowSR = QStringLiteral("yes");
    m.DVBmode = QStringLiteral("DVB-S");
    m.FEC = QStringLiteral("3/4");
    m.Fplug = QStringLiteral("B");
    m.Volt = QStringLiteral("18");
    m.F22kHz = QStringLiteral("TS");
    m.PIDvideo = QStringLiteral("00256");
    m.PIDaudio = QStringLiteral("00257");
    m.CodecVideo = QStringLiteral("H265");
    m.CodecAudio = QStringLiteral("AAC");
    m.VideoFormat = QStringLiteral("16/9");
    return m;
}

// The word-to-item mapping: plug B is 1, 18 V is 2, DVB-S is 0, 3/4 is 3, H265 is 2, AAC is 1 and
// 16/9 is 1. The Doppler text "1" reads as true.
TEST(StationApply, AMemoryGivesBackEveryFieldItHolds) {
    const StationChoices c = ConfigureSoloSetup(sampleMemory());
    EXPECT_EQ(c.RfInputItem, 1);
    EXPECT_EQ(c.LnbVoltItem, 2);
    EXPECT_EQ(c.Tone, QStringLiteral("TS"));
    EXPECT_EQ(c.DvbModeItem, 0);
    EXPECT_EQ(c.DvbsFecItem, 3);
    EXPECT_EQ(c.WideScan, false);
    EXPECT_EQ(c.LowSr, true);
    EXPECT_EQ(c.Doppler, true);
    EXPECT_EQ(c.VideoPidText, QStringLiteral("00256"));
    EXPECT_EQ(c.AudioPidText, QStringLiteral("00257"));
    EXPECT_EQ(c.VideoCodecItem, 2);
    EXPECT_EQ(c.AudioCodecItem, 1);
    EXPECT_EQ(c.PictureFormatItem, 1);
    EXPECT_EQ(c.FrequencyText, QStringLiteral("10491500"));
    EXPECT_EQ(c.LnbOffsetText, QStringLiteral("09750000"));
    EXPECT_EQ(c.SymbolRateText, QStringLiteral("01500"));
}

// Unknown words give -1 so the panel keeps its current choice. Doppler "Yes" reads as false,
// because only the exact words read as true, as the round-trip test shows with "yes".
TEST(StationApply, AMemoryWithUnknownWordsLeavesThoseChoicesAlone) {
    SoloSetup m = sampleMemory();
    m.Fplug = QStringLiteral("C");
    m.Volt = QStringLiteral("14");
    m.DVBmode = QStringLiteral("DVB-T");
    m.CodecVideo = QStringLiteral("VP9");
    m.CodecAudio.clear();
    m.VideoFormat = QStringLiteral("21/9");
    m.Doppler = QStringLiteral("Yes");
    const StationChoices c = ConfigureSoloSetup(m);
    EXPECT_EQ(c.RfInputItem, -1);
    EXPECT_EQ(c.LnbVoltItem, -1);
    EXPECT_EQ(c.DvbModeItem, -1);
    EXPECT_EQ(c.DvbsFecItem, -1);  // no standard chosen: no code rate either
    EXPECT_EQ(c.VideoCodecItem, -1);
    EXPECT_EQ(c.AudioCodecItem, -1);
    EXPECT_EQ(c.PictureFormatItem, -1);
    EXPECT_EQ(c.Doppler, false);
    // The entries are set as kept, even empty ones.
    EXPECT_EQ(c.VideoPidText, QStringLiteral("00256"));

    // A code rate is only for DVB-S; "Auto" is a standard a memory may hold.
    m.DVBmode = QStringLiteral("Auto");
    EXPECT_EQ(ConfigureSoloSetup(m).DvbModeItem, 2);
    EXPECT_EQ(ConfigureSoloSetup(m).DvbsFecItem, -1);
    m.DVBmode = QStringLiteral("DVB-S");
    m.FEC = QStringLiteral("4/5");
    EXPECT_EQ(ConfigureSoloSetup(m).DvbsFecItem, -1);
}

// A solo message with both PIDs and every choice given, as the base for the cases that drop fields
// one by one.
StationSetting soloMessage() {
    StationSetting s;
    s.kind = StationKind::Solo;
    s.programName = QStringLiteral("Beacon");
    s.frequencyKhz = 10491500;
    s.lnbOffsetKhz = 9750000;
    s.symbolRateKs = 333;
    s.dvbMode = QStringLiteral("DVB-S");
    s.dvbsFec = QStringLiteral("1/2");
    s.rfInput = QStringLiteral("A");
    s.lnbVolt = QStringLiteral("13");
    s.tone = QStringLiteral("On");
    s.videoPid = 256;
    s.audioPid = 257;
    s.videoCodec = QStringLiteral("H264");
    s.audioCodec = QStringLiteral("MPA");
    s.pictureFormat = QStringLiteral("Auto");
    return s;
}

// The numbers are formatted as fixed-width entry texts: 10491500 kHz as "10491500", 9750000 as
// "09750000" with eight digits, and 333 kS/s as "00333" with five. The picture format "Auto" is
// item 3.
TEST(StationApply, ASoloMessageSetsItsPidsAsAPairAndNeverTheScanSwitches) {
    StationSetting s = soloMessage();
    StationChoices c = ConfigureSoloStation(s);
    EXPECT_EQ(c.RfInputItem, 0);
    EXPECT_EQ(c.LnbVoltItem, 1);
    EXPECT_EQ(c.DvbModeItem, 0);
    EXPECT_EQ(c.DvbsFecItem, 1);
    EXPECT_EQ(c.VideoPidText, QStringLiteral("00256"));
    EXPECT_EQ(c.AudioPidText, QStringLiteral("00257"));
    EXPECT_EQ(c.VideoCodecItem, 1);
    EXPECT_EQ(c.AudioCodecItem, 0);
    EXPECT_EQ(c.PictureFormatItem, 3);
    EXPECT_EQ(c.FrequencyText, QStringLiteral("10491500"));
    EXPECT_EQ(c.LnbOffsetText, QStringLiteral("09750000"));
    EXPECT_EQ(c.SymbolRateText, QStringLiteral("00333"));
    EXPECT_FALSE(c.WideScan);
    EXPECT_FALSE(c.LowSr);
    EXPECT_FALSE(c.Doppler);

    // One PID alone: neither PIDs nor codecs are touched.
    s.audioPid.reset();
    c = ConfigureSoloStation(s);
    // The entry texts are optional: empty means the entry is left as it is, which differs from an
    // empty string.
    EXPECT_FALSE(c.VideoPidText);
    EXPECT_FALSE(c.AudioPidText);
    EXPECT_EQ(c.VideoCodecItem, -1);
    EXPECT_EQ(c.AudioCodecItem, -1);

    // A solo message cannot ask for "Auto"; values it does not give leave the entries.
    s.dvbMode = QStringLiteral("Auto");
    s.frequencyKhz.reset();
    s.symbolRateKs.reset();
    c = ConfigureSoloStation(s);
    EXPECT_EQ(c.DvbModeItem, -1);
    EXPECT_EQ(c.DvbsFecItem, -1);
    EXPECT_FALSE(c.FrequencyText);
    EXPECT_FALSE(c.SymbolRateText);
    EXPECT_EQ(c.LnbOffsetText, QStringLiteral("09750000"));
}

// A global message carries the scan switches and can ask for Auto (item 2). It never sets a code
// rate, PIDs or picture format, but passes the tone through.
TEST(StationApply, AGlobalMessageSetsTheSwitchesButNoCodeRateNorPids) {
    StationSetting s = soloMessage();
    s.kind = StationKind::Global;
    s.dvbMode = QStringLiteral("Auto");
    s.wideScan = QStringLiteral("yes");
    s.lowSr = QStringLiteral("no");
    s.doppler = QStringLiteral("1");
    StationChoices c = ConfigureGlobalStation(s);
    EXPECT_EQ(c.DvbModeItem, 2);
    EXPECT_EQ(c.WideScan, true);
    EXPECT_EQ(c.LowSr, false);
    EXPECT_EQ(c.Doppler, true);
    EXPECT_FALSE(c.VideoPidText);
    EXPECT_EQ(c.PictureFormatItem, -1);
    EXPECT_EQ(c.Tone, QStringLiteral("On"));

    s.dvbMode = QStringLiteral("DVB-S");
    // "YES" reads as false and an empty Doppler reads as false: only the exact lower-case words
    // turn a switch on.
    s.wideScan = QStringLiteral("YES");
    s.doppler.clear();
    c = ConfigureGlobalStation(s);
    EXPECT_EQ(c.DvbModeItem, 0);
    EXPECT_EQ(c.DvbsFecItem, -1);
    EXPECT_EQ(c.WideScan, false);
    EXPECT_EQ(c.Doppler, false);
}

// The front panel of the sample memory, as the write button would find it.
MemoryInputs samplePanel() {
    MemoryInputs in;
    in.ProgramName = QStringLiteral("Test card");
    in.Provider = QStringLiteral("Club");
    in.FrequencyText = QStringLiteral("10491500");
    in.LnbOffsetText = QStringLiteral("09750000");
    in.Doppler = true;
    in.SymbolRateText = QStringLiteral("01500");
    in.LowSr = true;
    in.DvbModeItem = 0;
    in.FecText = QStringLiteral("3/4");
    in.RfInputItem = 1;
    in.LnbVoltItem = 2;
    in.ToneItem = 2;
    in.VideoPidText = QStringLiteral("00256");
    in.AudioPidText = QStringLiteral("00257");
    in.VideoCodecItem = 2;
    in.AudioCodecItem = 1;
    in.PictureFormatItem = 1;
    return in;
}

TEST(StationApply, AMemoryWrittenFromThePanelRecallsTheSamePanel) {
    const SoloSetup m = MemoriseSoloSetup({}, samplePanel());
    const StationChoices c = ConfigureSoloSetup(m);
    const MemoryInputs in = samplePanel();
    EXPECT_EQ(c.RfInputItem, in.RfInputItem);
    EXPECT_EQ(c.LnbVoltItem, in.LnbVoltItem);
    EXPECT_EQ(ToneItems(c.Tone, in.LnbVoltItem), std::vector<int>{in.ToneItem});
    EXPECT_EQ(c.DvbModeItem, in.DvbModeItem);
    // The code rate comes back as item 3 from the stored text "3/4" that FecText put there.
    EXPECT_EQ(c.DvbsFecItem, 3);
    EXPECT_EQ(c.WideScan, false);
    EXPECT_EQ(c.LowSr, true);
    EXPECT_EQ(c.Doppler, true);
    EXPECT_EQ(c.VideoCodecItem, in.VideoCodecItem);
    EXPECT_EQ(c.AudioCodecItem, in.AudioCodecItem);
    EXPECT_EQ(c.PictureFormatItem, in.PictureFormatItem);
    EXPECT_EQ(c.FrequencyText, in.FrequencyText);
    EXPECT_EQ(c.SymbolRateText, in.SymbolRateText);
    // A checked Doppler box is written as "yes", which ConfigureSoloSetup reads back as true.
    EXPECT_EQ(m.Doppler, QStringLiteral("yes"));
}

// After a locked wide scan, the found rate plus its offset is stored in kS/s, rounded half to
// even. For example, 333000 + 499 gives 333.499, stored as "00333". 333000 + 500 gives 333.5 and
// 334000 + 500 gives 334.5, both stored as "00334". 2000000 − 1500 gives 1998.5, stored as
// "01998". Once locked, widescan is stored as "no".
TEST(StationApply, AWideScanThatLockedIsRememberedAsTheRateItFound) {
    struct Case {
        bool wideScan, timingLock;
        std::uint32_t foundSps;
        std::int32_t offsetSps;
        const char* sr;
        const char* widescan;
    };
    const Case cases[] = {
        {false, true, 2000000, 0, "01500", "no"},   // no scan: the entry as typed
        {true, false, 2000000, 0, "01500", "yes"},  // scanning, no lock yet: scan again
        {true, true, 333000, 499, "00333", "no"},   // 333.499 kS/s
        {true, true, 333000, 500, "00334", "no"},   // a half goes to the even neighbour
        {true, true, 334000, 500, "00334", "no"},  {true, true, 2000000, -1500, "01998", "no"},
    };
    for (const Case& c : cases) {
        MemoryInputs in = samplePanel();
        in.WideScan = c.wideScan;
        in.TimingLock = c.timingLock;
        in.SymbolRateFoundSps = c.foundSps;
        in.SymbolRateOffsetSps = c.offsetSps;
        const SoloSetup m = MemoriseSoloSetup({}, in);
        EXPECT_EQ(m.SR, QLatin1String(c.sr)) << c.foundSps << c.offsetSps;
        EXPECT_EQ(m.widescan, QLatin1String(c.widescan));
    }
}

// On Auto (item 2) the decoded standard is stored. A code rate is only taken with DVB-S; otherwise
// the previous "7/8" stays. "- - -" stores Auto. On DVB-S with an unreadable rate, "All" is
// stored. Item -1 keeps the memory's standard and code rate.
TEST(StationApply, TheStandardAndCodeRateAreRememberedAsDecodedWhenOnAuto) {
    struct Case {
        int modeItem;
        const char* decoded;
        const char* fecShown;
        const char* mode;
        const char* fec;  // the memory held "7/8" before
    };
    const Case cases[] = {
        {2, "DVB-S2", "3/4", "DVB-S2", "7/8"},  // code rate only kept with DVB-S
        {2, "DVB-S", "3/4", "DVB-S", "3/4"},
        {2, "- - -", "3/4", "Auto", "7/8"},             // nothing decoded yet
        {0, "DVB-S2", "   ??????   ", "DVB-S", "All"},  // no rate found: all of them
        {1, "DVB-S", "1/2", "DVB-S2", "7/8"},
        {-1, "DVB-S", "1/2", "DVB-S2", "7/8"},  // no item: the memory's standard stays
    };
    for (const Case& c : cases) {
        SoloSetup previous;
        previous.DVBmode = QStringLiteral("DVB-S2");
        previous.FEC = QStringLiteral("7/8");
        MemoryInputs in = samplePanel();
        in.DvbModeItem = c.modeItem;
        in.StandardText = QLatin1String(c.decoded);
        in.FecText = QLatin1String(c.fecShown);
        const SoloSetup m = MemoriseSoloSetup(previous, in);
        EXPECT_EQ(m.DVBmode, QLatin1String(c.mode)) << c.modeItem << " " << c.decoded;
        EXPECT_EQ(m.FEC, QLatin1String(c.fec)) << c.modeItem << " " << c.decoded;
    }
}

// Item -1, or an index past the last item as with 4 here, keeps the previous word instead of
// writing something unknown.
TEST(StationApply, ChoicesWithNoItemKeepWhatTheMemoryHeld) {
    const SoloSetup previous = sampleMemory();
    MemoryInputs in = samplePanel();
    in.RfInputItem = in.LnbVoltItem = in.ToneItem = -1;
    in.VideoCodecItem = in.AudioCodecItem = -1;
    in.PictureFormatItem = 4;  // past the last item
    in.VideoPidText.clear();
    const SoloSetup m = MemoriseSoloSetup(previous, in);
    EXPECT_EQ(m.Fplug, previous.Fplug);
    EXPECT_EQ(m.Volt, previous.Volt);
    EXPECT_EQ(m.F22kHz, previous.F22kHz);
    EXPECT_EQ(m.CodecVideo, previous.CodecVideo);
    EXPECT_EQ(m.CodecAudio, previous.CodecAudio);
    EXPECT_EQ(m.VideoFormat, previous.VideoFormat);
    // Entries are texts: an empty one is written as empty.
    EXPECT_TRUE(m.PIDvideo.isEmpty());
}

}  // namespace

namespace {

// A solo message is taken only when the FEC mode item is 1 and returns no reset to automatic FEC.
// A global message is taken in any mode and always goes back to automatic FEC. The last memory
// line differs by kind: 19 for solo, 10 for global.
TEST(StationApply, ASoloMessageIsTakenInTheManualFecModeOnlyAndAGlobalOneEverywhere) {
    struct Case {
        StationKind kind;
        int fecModeItem;
        bool take, backToAuto;
        int lastLine;
    };
    const Case cases[] = {
        {StationKind::Solo, 1, true, false, 19},   {StationKind::Solo, 0, false, false, 19},
        {StationKind::Solo, -1, false, false, 19}, {StationKind::Global, 0, true, true, 10},
        {StationKind::Global, 1, true, true, 10},
    };
    for (const Case& c : cases) {
        const StationIntake intake = TakeStationMessage(c.kind, c.fecModeItem);
        EXPECT_EQ(intake.Take, c.take) << int(c.kind) << " " << c.fecModeItem;
        if (intake.Take) {
            EXPECT_EQ(intake.BackToAutoFec, c.backToAuto);
            EXPECT_EQ(intake.LastMemoLine, c.lastLine);
        }
    }
}

}  // namespace

namespace {

// A narrow-band station at 1255 MHz on an STV0910 NIM, the low-symbol-rate box unchecked.
receiver::StationTuningFacts tunedFacts() {
    receiver::StationTuningFacts f;
    f.FrequencyText = QStringLiteral("01255000");
    f.LnbOffsetText = QStringLiteral("00000000");
    f.SymbolRateText = QStringLiteral("00250");
    f.SymbolRateKs = 250;
    f.SymbolRateMin = 65'000;
    f.Stv0910 = true;
    f.NimType = 5;
    f.RangeMinKhz = 650'000;
    f.RangeMaxKhz = 2'600'000;
    return f;
}

// Each case changes one entry and leaves the rest as in tunedFacts. The rate must be above 0 and
// at most 45000; with the low-rate box, 25 is the slowest. A rate of 30 is taken without the box
// only on the NIM with the low-rate clock, type 5 here. The tuned frequency, minus the offset,
// must fall within 650000–2600000 kHz: for example, 10491500 − 9750000 = 741500 is inside the
// range.
TEST(StationApply, ARetuneIsTakenOnlyWhenTheDemodulatorAndTunerCanTakeIt) {
    const struct {
        const char* name;
        std::optional<QString> frequency, offset, rate;
        std::optional<bool> lowSr;
        bool stv0910;
        bool takes;
    } cases[] = {
        {"the entries as they are", {}, {}, {}, {}, true, true},
        {"a rate of 0", {}, {}, "00000", false, true, false},
        {"the demodulator's fastest rate", {}, {}, "45000", false, true, true},
        {"one past it", {}, {}, "45001", false, true, false},
        {"the low-rate mode's slowest", {}, {}, "00025", true, true, true},
        {"below it", {}, {}, "00024", true, true, false},
        {"a slow rate checks the box itself", {}, {}, "00030", false, true, true},
        {"which a NIM without the low-rate clock cannot", {}, {}, "00030", false, false, false},
        {"the entry's highest frequency", "99999999", {}, {}, {}, true, false},
        {"the tuner's lowest", "00650000", {}, "06000", {}, true, true},
        {"below it", "00649999", {}, "06000", {}, true, false},
        {"an offset past the tuner's range", "10491500", "00000000", {}, {}, true, false},
        {"the offset that brings it in", "10491500", "09750000", {}, {}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        receiver::StationTuningFacts f = tunedFacts();
        f.Stv0910 = c.stv0910;
        // The NIM type follows the demodulator flag, so that every case sees a consistent pair.
        f.NimType = c.stv0910 ? 5 : 1;
        receiver::StationChoices choices;
        choices.FrequencyText = c.frequency;
        choices.LnbOffsetText = c.offset;
        choices.SymbolRateText = c.rate;
        choices.LowSr = c.lowSr;
        // Fields not set in the choices stay empty, so StationTuningTakes uses the current entries
        // from the facts for them.
        EXPECT_EQ(receiver::StationTuningTakes(choices, f), c.takes);
    }
}

}  // namespace
