// The sound-card mixer over ALSA and the application's wave volume. Where the machine has no
// sound card the mixer's failure path is checked and the card tests skip with the reason.

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <vector>

#include "controls/zmm.h"

using namespace controls;

namespace {

// Starting from -1, snd_card_next stores the first card's index, or leaves the index negative when
// ALSA finds none; a nonzero return also counts as no card. The failure-path test and the card
// test skip on opposite answers of this check.
bool anyCard() {
    int card = -1;
    return snd_card_next(&card) == 0 && card >= 0;
}

// The table pins the name-to-kind mapping. A longer name such as Front Mic Boost still reads as a
// microphone, and PC Speaker as the PC speaker, while Headphone and Loopback Mixing both give
// zc_SRC_UNDEFINED.
TEST(Mixer, ElementNamesGiveTheirLineKind) {
    const struct {
        const char* name;
        zcMMMixKindType kind;
    } cases[] = {
        {"PCM", zc_SRC_WAVEOUT},
        {"Wave", zc_SRC_WAVEOUT},
        {"Mic", zc_SRC_MICROPHONE},
        {"Front Mic Boost", zc_SRC_MICROPHONE},
        {"CD", zc_SRC_COMPACTDISC},
        {"Beep", zc_SRC_PCSPEAKER},
        {"PC Speaker", zc_SRC_PCSPEAKER},
        {"Synth", zc_SRC_SYNTHESIZER},
        {"Aux", zc_SRC_AUXILIARY},
        {"IEC958", zc_SRC_DIGITAL},
        {"Line", zc_SRC_LINE},
        {"Phone", zc_SRC_TELEPHONE},
        {"Headphone", zc_SRC_UNDEFINED},
        {"Video", zc_SRC_ANALOG},
        {"Loopback Mixing", zc_SRC_UNDEFINED},
    };
    for (const auto& c : cases) {
        // EXPECT rather than ASSERT, with the name streamed in, so one wrong row is labelled and
        // the remaining rows are still checked.
        EXPECT_EQ(MixKindOfElement(QString::fromLatin1(c.name)), c.kind) << c.name;
    }
}

// Runs only on a machine without a card, so OpenMixer is sure to fail. The two lambdas count how
// often the mixer raises OnError and OnUpdate over the whole test.
TEST(Mixer, WithoutACardEveryControlIsMissingAndNothingIsWritten) {
    if (anyCard()) {
        GTEST_SKIP() << "this machine has a sound card; the failure path needs none";
    }
    TzcMMMixer mixer;
    int errors = 0;
    mixer.OnError = [&errors](TzcMMMixer*) { ++errors; };
    int updates = 0;
    mixer.OnUpdate = [&updates](TzcMMMixer*) { ++updates; };
    EXPECT_FALSE(mixer.OpenMixer());
    EXPECT_FALSE(mixer.isOpen());
    EXPECT_EQ(mixer.LastError(), zcMMOpenMixerError);
    // The failed open raises exactly one error event, and the later checks expect the count to
    // stay at one.
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(mixer.NumberOfTargets(), 0);
    for (int k = 0; k < kMixKinds; ++k) {
        const auto kind = static_cast<zcMMMixKindType>(k);
        EXPECT_FALSE(mixer.IsSupportedVol(kind));
        EXPECT_FALSE(mixer.IsSupportedMute(kind));
        EXPECT_FALSE(mixer.IsSupportedAdvVol(0, kind));
        EXPECT_EQ(mixer.GetMaxVal(kind), 0u);
        EXPECT_EQ(mixer.GetAdvVolChannels(0, kind), 0);
    }
    // Setters do nothing and report nothing; out-of-range lines are ignored.
    mixer.SetMute(zc_SRC_WAVEOUT, true);
    mixer.SetLeftVol(zc_DST_SPEAKERS, 1000);
    mixer.SetLeftAdvVol(kMaxMixLines + 5, zc_SRC_WAVEOUT, 1000);
    mixer.SetBas(3);
    EXPECT_FALSE(mixer.GetMute(zc_SRC_WAVEOUT));
    EXPECT_EQ(mixer.GetLeftVol(zc_DST_SPEAKERS), 0u);
    EXPECT_EQ(mixer.LongTargetName(kMaxMixLines + 5), "");
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(updates, 0);
    // A change notification on a closed mixer is ignored.
    mixer.MixerControlChange(1);
    EXPECT_EQ(updates, 0);
}

// Runs only with a card. changes counts the OnVolumeChange events raised while the test writes
// through the mixer.
TEST(Mixer, ACardsPlaybackVolumeIsKeptWrittenAndOurOwnWriteRaisesNoEvent) {
    if (!anyCard()) {
        GTEST_SKIP() << "ALSA finds no sound card on this machine";
    }
    TzcMMMixer mixer;
    ASSERT_TRUE(mixer.OpenMixer()) << mixer.LastError();
    ASSERT_GE(mixer.NumberOfTargets(), 1);
    EXPECT_EQ(mixer.LongTargetName(0), "Playback");
    // Prefers the speaker destination and falls back to the wave-out source. If neither has a
    // volume, the test skips rather than fails.
    zcMMMixKindType kind = zc_DST_SPEAKERS;
    if (!mixer.IsSupportedVol(kind)) {
        kind = zc_SRC_WAVEOUT;
    }
    if (!mixer.IsSupportedVol(kind)) {
        GTEST_SKIP() << "the card has neither a Master nor a PCM playback volume";
    }
    int changes = 0;
    mixer.OnVolumeChange = [&changes](TzcMMMixer*, zcMMMixKindType) { ++changes; };
    const std::uint32_t before = mixer.GetLeftVol(kind);
    // Writes whichever end of the range the volume is not at: at the minimum it writes the
    // maximum, anywhere else the minimum. The write therefore changes the value unless the range
    // is a single point.
    const std::uint32_t other =
        before == mixer.GetMinVal(kind) ? mixer.GetMaxVal(kind) : mixer.GetMinVal(kind);
    mixer.SetLeftVol(kind, other);
    EXPECT_EQ(mixer.LastError(), zcMMOK);
    EXPECT_EQ(mixer.GetLeftVol(kind), other);
    // The mixer's own write raises no OnVolumeChange, so changes stays at zero.
    EXPECT_EQ(changes, 0);
    // Puts the card back at its previous level, so the machine's volume ends as it started.
    mixer.SetLeftVol(kind, before);
    EXPECT_EQ(mixer.GetLeftVol(kind), before);
}

// Runs only where the default card lacks a PCM playback volume and the wave volume is carried by
// the streams instead.
TEST(WaveVolume, WithoutAPcmControlTheStreamsCarryTheVolume) {
    TzcWaveVolume wave;
    if (!wave.usesStreamVolume()) {
        GTEST_SKIP() << "the default card has a PCM playback volume";
    }
    EXPECT_EQ(wave.LeftVolume, 0);
    EXPECT_EQ(wave.RightVolume, 0);
    // Before OnStreamVolume is assigned, SetData reports false even though the streams carry the
    // volume.
    EXPECT_FALSE(wave.SetData());

    std::vector<int> applied;
    wave.OnStreamVolume = [&applied](int percent) { applied.push_back(percent); };
    const struct {
        std::uint16_t left, right;
        int percent;
    } cases[] = {{0, 0, 0}, {65535, 65535, 100}, {26213, 26213, 40}, {13107, 0, 20}, {1, 2, 0}};
    for (const auto& c : cases) {
        wave.LeftVolume = c.left;
        wave.RightVolume = c.right;
        EXPECT_TRUE(wave.SetData());
        EXPECT_EQ(wave.streamPercent(), c.percent) << c.left << "/" << c.right;
    }
    // Each SetData call hands its percent to OnStreamVolume once, in order, and streamPercent
    // returns that same value.
    EXPECT_EQ(applied, (std::vector<int>{0, 100, 40, 20, 0}));
}

}  // namespace
