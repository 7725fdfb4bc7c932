#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <QFile>
#include <QSlider>
#include <QTemporaryDir>

#include "frontpanel/fec_display_panel.h"
#include "frontpanel/fec_panel.h"
#include "frontpanel/readouts_panel.h"
#include "frontpanel/tuning_panel.h"
#include "receiver/fec/modcod_lists.h"
#include "sim/sim_time.h"
#include "tests/startup_fixture.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

using kvtest::StartupRun;

namespace {

using Station = kvtest::TunedStation;

// The window's controls by the names a user meets them under.
controls::PictureLed* lamp(const frontpanel::TfrmMain& form, const char* name) {
    return kvtest::control<controls::PictureLed>(form, name);
}

controls::RadioGroup* radio(const frontpanel::TfrmMain& form, const char* name) {
    return kvtest::control<controls::RadioGroup>(form, name);
}

controls::TzcCheckBox* checkBox(const frontpanel::TfrmMain& form, const char* name) {
    return kvtest::control<controls::TzcCheckBox>(form, name);
}

controls::AngularGauge* gauge(const frontpanel::TfrmMain& form, const char* name) {
    return kvtest::control<controls::AngularGauge>(form, name);
}

frontpanel::ExtraSettingsPanel* extraPanel(const frontpanel::TfrmMain& form) {
    return kvtest::control<frontpanel::ExtraSettingsPanel>(form, "ExtraPanel");
}

TEST(LockStatus, ALockCycleThroughTheTick) {
    Station s;
    auto& form = s.form();
    kvtest::tick(form);
    EXPECT_FALSE(lamp(form, "LedLockDefinitif")->isOn());
    EXPECT_EQ(kvtest::tsReaderLink(form).readerState().DemodStandard.load(), 0);
    EXPECT_EQ(kvtest::control<controls::TzLed>(form, "zLedSync")->LEDColor(), controls::lctRed);

    s.time.advance(std::chrono::seconds(1));
    kvtest::tick(form);
    EXPECT_TRUE(lamp(form, "LedCar_lock")->isOn());
    EXPECT_TRUE(lamp(form, "LedTimingLock")->isOn());
    EXPECT_TRUE(lamp(form, "LedLockDefinitif")->isOn());
    EXPECT_EQ(kvtest::shownText(form, "DemodStateTxt"), "DVB-S2");
    EXPECT_EQ(kvtest::tsReaderLink(form).readerState().DemodStandard.load(), 2);
    EXPECT_TRUE(lamp(form, "ledFEC")->isOn());
    EXPECT_TRUE(lamp(form, "LedViterbiOuLDPC")->isOn());
    EXPECT_FALSE(form.link().tuningState().FirstLockPending);
    // The narrow station sits 200 kHz above the tuner: the measured offset becomes the target.
    EXPECT_NEAR(form.link().tuningState().CarrierTargetKhz, 200, 1);
    EXPECT_EQ(kvtest::control<controls::TzLed>(form, "zLedTSdataStatus")->LEDColor(),
              controls::lctGreen);
    EXPECT_TRUE(kvtest::tsReaderLink(form).readerState().TsThreadRunning.load());
    EXPECT_TRUE(lamp(form, "LedGetTSthreadON")->isOn());
    EXPECT_EQ(s.run.library.board(0).engine().highValue() & 0x60, 0x20);  // line B lit
    EXPECT_TRUE(form.link().tuningState().WarmStartPossible);

    // Tuned away: the lock goes, a short search starts once, the stream side stops.
    const auto searches = form.link().tuningState().SearchStartCount;
    form.findChild<frontpanel::SymbolRatePanel*>()->tuneTuner(1'258'000);
    kvtest::tick(form);
    EXPECT_FALSE(lamp(form, "LedLockDefinitif")->isOn());
    EXPECT_EQ(kvtest::tsReaderLink(form).readerState().DemodStandard.load(), 0);
    EXPECT_EQ(form.link().tuningState().SearchStartCount, searches + 1);
    EXPECT_FALSE(kvtest::tsReaderLink(form).readerState().TsThreadRunning.load());
    kvtest::tick(form);
    EXPECT_FALSE(lamp(form, "LedGetTSthreadON")->isOn());
    EXPECT_EQ(form.link().tuningState().SearchStartCount, searches + 1);  // no second search
}

TEST(LockStatus, TheTsLockResumesTheReaderAndTheStreamFlows) {
    Station s;
    auto& form = s.form();
    s.time.advance(std::chrono::seconds(1));
    kvtest::tick(form);
    ASSERT_TRUE(kvtest::tsReaderLink(form).readerState().TsThreadRunning.load());
    s.time.advance(std::chrono::seconds(1));
    s.run.library.pump();
    // The reader thread takes the delivered blocks; wait for it, with a bound. It adds a block's
    // bytes before it counts the block's packets, so both are waited for.
    const auto counted = [&form] {
        return kvtest::tsReaderLink(form).readerState().TsTotalBytes.load() != 0 &&
               kvtest::tsReaderLink(form).readerState().NullPacketCount.load() != 0;
    };
    for (int i = 0; i < 3000 && !counted(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(kvtest::tsReaderLink(form).readerState().TsTotalBytes.load(), 0);
    EXPECT_GT(kvtest::tsReaderLink(form).readerState().NullPacketCount.load(), 0u);

    // The byte LED comes on with the flow, and the glass frame lets the picture through.
    auto* glass = kvtest::control(form, "VideoGlassPanel");
    glass->show();
    const auto glassAlpha = [glass] {
        return glass->palette().brush(QPalette::Window).color().alpha();
    };
    ASSERT_NE(glassAlpha(), 0);
    kvtest::tick(form);
    EXPECT_TRUE(lamp(form, "LedBytesReceived")->isOn());
    EXPECT_EQ(glassAlpha(), 0);
}

// The window keeps its place for the settings on every tick, and clears the glass frame when the
// bytes start: the tick tells it once per tick, and once per start of the flow.
TEST(LockStatus, TheTickTellsTheWindowEachTickAndEachStartOfTheFlow) {
    Station s;
    auto& form = s.form();
    auto& display = kvtest::tickDisplay(form);
    int places = 0;
    int flows = 0;
    QObject::connect(&display, &frontpanel::TickDisplay::windowPlaceDue, [&places] { ++places; });
    QObject::connect(&display, &frontpanel::TickDisplay::bytesFlowShown, [&flows] { ++flows; });
    s.time.advance(std::chrono::seconds(1));
    kvtest::tick(form);
    ASSERT_TRUE(kvtest::tsReaderLink(form).readerState().TsThreadRunning.load());
    EXPECT_EQ(flows, 0);
    s.time.advance(std::chrono::seconds(1));
    s.run.library.pump();
    for (int i = 0; i < 3000 && kvtest::tsReaderLink(form).readerState().TsTotalBytes.load() == 0;
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kvtest::tick(form);
    ASSERT_TRUE(lamp(form, "LedBytesReceived")->isOn());
    EXPECT_EQ(flows, 1);
    kvtest::tick(form);
    EXPECT_EQ(places, 3);
    EXPECT_EQ(flows, 1) << "the flow went on: no second start";
}

// A tick whose reader got no turn in the period sees no bytes; the stream is only lost, and
// the playback graph rebuilt, when the next tick sees none either.
TEST(LockStatus, OneTickWithoutBytesKeepsTheGraphTwoInARowRebuildIt) {
    Station s;
    auto& form = s.form();
    // The show starts the playback graph once.
    form.FormShow();
    kvtest::settle(form);
    ASSERT_EQ(kvtest::shownText(form, "NbGraphStartTxt"), "1");
    s.time.advance(std::chrono::seconds(1));
    kvtest::tick(form);
    ASSERT_TRUE(kvtest::tsReaderLink(form).readerState().TsThreadRunning.load());
    ASSERT_TRUE(lamp(form, "LedTSDataPresent")->isOn());
    // The reader held, so that the test alone says how many bytes each tick sees.
    ASSERT_NE(kvtest::tsReaderLink(form).tsReader(), nullptr);
    kvtest::tsReaderLink(form).tsReader()->suspend();
    ASSERT_TRUE(kvtest::tsReaderLink(form).tsReader()->waitPaused(10'000));
    // The graph started once is off: a rebuild asked for by the byte-flow rule says so in the
    // detailed log.
    kvtest::debugPanel(form)->show();
    frontpanel::LockStatusPanel::switchLed(lamp(form, "LedGraphe"), false);
    const auto rebuilds = [&] {
        return form.logLines().filter(QStringLiteral("Change VideoCodec")).size();
    };
    const auto flowingTick = [&] {
        kvtest::tsReaderLink(form).readerSide().TsTotalBytes += 10 * 1316;
        kvtest::tick(form);
    };

    flowingTick();
    ASSERT_TRUE(lamp(form, "LedBytesReceived")->isOn());
    kvtest::tick(form);
    EXPECT_TRUE(lamp(form, "LedBytesReceived")->isOn()) << "one starved tick";
    EXPECT_EQ(rebuilds(), 0);
    flowingTick();
    kvtest::tick(form);
    EXPECT_TRUE(lamp(form, "LedBytesReceived")->isOn()) << "quiet ticks with bytes between them";
    EXPECT_EQ(rebuilds(), 0);

    kvtest::tick(form);
    EXPECT_FALSE(lamp(form, "LedBytesReceived")->isOn()) << "two quiet ticks in a row";
    EXPECT_EQ(kvtest::shownText(form, "FormatTxt"), "?");
    EXPECT_EQ(rebuilds(), 1);
    kvtest::tsReaderLink(form).tsReader()->resume();
}

TEST(LockStatus, TheAnalysisFindsTheStationsProgramAndSetsItsPids) {
    Station s;
    auto& form = s.form();
    s.time.advance(std::chrono::seconds(1));
    kvtest::tick(form);
    ASSERT_TRUE(kvtest::tsReaderLink(form).readerState().TsThreadRunning.load());
    // The PIDs of the station watched before.
    auto* videoPid = kvtest::control<QLineEdit>(form, "mskVideoPid");
    auto* audioPid = kvtest::control<QLineEdit>(form, "mskAudioPid");
    videoPid->setText("00033");
    audioPid->setText("00034");
    // Ticks as the window would run them, each on fresh stream; bounded.
    for (int i = 0; i < 2000 && videoPid->text() == "00033"; ++i) {
        s.time.advance(std::chrono::milliseconds(250));
        s.run.library.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kvtest::tick(form);
        form.findChild<frontpanel::ProgramsPanel*>()->TmrAnalyseDVBTimer();
    }
    EXPECT_EQ(videoPid->text(), "00256");
    EXPECT_EQ(audioPid->text(), "00257");
    // Captions hold ten characters.
    EXPECT_EQ(kvtest::control<QAbstractButton>(form, "program1Btn")->text(), "QO-100 Tes");
    EXPECT_EQ(kvtest::shownText(form, "ProgramRcvTxt"), "QO-100 Test");
    EXPECT_EQ(kvtest::tsReaderLink(form).readerState().SelectedVideoPid.load(), 256);
    EXPECT_EQ(kvtest::tsReaderLink(form).readerState().SelectedAudioPid.load(), 257);
}

TEST(FrontPanelControls, ABoxWrittenFromCodeRunsItsHandlerOnlyOnAChange) {
    Station s;
    auto& form = s.form();
    // The settings load applies the scale the tuner set-up chose.
    auto* scope = kvtest::control<controls::TzScope>(form, "zScope1");
    auto* scale = checkBox(form, "CBoxOscilloScale");
    EXPECT_EQ(scope->Max(), scale->isChecked() ? 128 : 256);
    const bool was = scale->isChecked();
    scale->setChecked(!was);
    EXPECT_EQ(scope->Max(), was ? 256 : 128);
    EXPECT_EQ(scope->GridYstep(), was ? 25 : 13);
    scope->setMax(999);
    scale->setChecked(!was);
    EXPECT_EQ(scope->Max(), 999);

    auto* stopCount = checkBox(form, "StopPacketsCountChk");
    stopCount->setChecked(true);
    EXPECT_FALSE(kvtest::tsReaderLink(form).readerState().PidStatsOn);
    stopCount->setChecked(false);
    EXPECT_TRUE(kvtest::tsReaderLink(form).readerState().PidStatsOn);
}

TEST(LockStatus, TheTickNamesWhatTheDemodulatorDecodes) {
    struct Case {
        const char* standard;
        const char* modcod;
        const char* fec;
        const char* cnNeeded;
        const char* errorType;
        double bitrate;  // kbit/s at the symbol rate read back
    } const cases[] = {
        {"DVB-S2", "QPSK 2/3", "QPSK 2/3_L35", "3.1 dB", "BCH errors", 250 * 2 * 42960 / 64980.0},
        {"DVB-S2", "8PSK 3/4", "8PSK 3/4_L35", "7.9 dB", "BCH errors", 250 * 3 * 48328 / 65070.0},
        {"DVB-S", "3/4", "3/4", "4.2dB", "Viterbi err", 250 * 2 * 0.75 * 188 / 204},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.standard) + " " + c.modcod);
        Station s(
            StartupRun::fromJson(std::string(R"({"board": {"model": "r2", "nim": "5", "signals": [
                {"frequencyKhz": 1255000, "symbolRateKs": 250, "cnDb": 15, "standard": ")") +
                                 c.standard + R"(", "modcod": ")" + c.modcod + R"("}]}})"));
        auto& form = s.form();
        auto* display = form.findChild<frontpanel::FecDisplayPanel*>();
        kvtest::tick(form);
        EXPECT_EQ(kvtest::shownText(form, "FecTxt"), frontpanel::kFecUnknown);
        s.time.advance(std::chrono::seconds(1));
        kvtest::tick(form);
        kvtest::tick(form);
        EXPECT_EQ(kvtest::shownText(form, "DemodStateTxt"), c.standard);
        EXPECT_EQ(kvtest::shownText(form, "FecTxt"), c.fec);
        EXPECT_EQ(kvtest::shownText(form, "CNneededTxt"), c.cnNeeded);
        EXPECT_EQ(kvtest::shownText(form, "Error1Text"), c.errorType);
        // DVB-S2 names its MODCOD once per lock, before the tick reads the symbol rate back;
        // the TS statistics ask again once the stream runs.
        if (kvtest::tsReaderLink(form).readerState().DemodStandard.load() == 2) {
            display->AfficheAndOptimiseModCod();
        }
        EXPECT_NEAR(display->computedBitrateKbps(), c.bitrate, c.bitrate * 0.002);
        EXPECT_EQ(kvtest::shownText(form, "NbErr2Txt"), "0");

        // Tuned away: the FEC is unknown again; with the standard on "Auto" no C/N is due.
        form.findChild<frontpanel::SymbolRatePanel*>()->tuneTuner(1'258'000);
        kvtest::tick(form);
        EXPECT_EQ(kvtest::shownText(form, "FecTxt"), frontpanel::kFecUnknown);
        EXPECT_TRUE(kvtest::control<QLabel>(form, "CNneededTxt")->isHidden());
        EXPECT_EQ(kvtest::control<QProgressBar>(form, "GgVber")->value(), 100);
    }
}

TEST(LockStatus, TheDebugPanelShowsTheDecoderRegisters) {
    Station s;
    auto& form = s.form();
    kvtest::debugPanel(form)->show();
    s.time.advance(std::chrono::seconds(1));
    kvtest::tick(form);
    ASSERT_TRUE(kvtest::tsReaderLink(form).readerState().TsThreadRunning.load());
    // The stream moves on with the test's clock. Reads the reader makes before it comes find no
    // packet and count as misaligned (on a loaded machine there can be some); the clean blocks
    // that follow add none.
    const auto streamFor = [&](std::chrono::milliseconds time) {
        const std::int64_t before = kvtest::tsReaderLink(form).readerState().TsTotalBytes.load();
        s.time.advance(time);
        s.run.library.pump();
        for (int i = 0;
             i < 3000 && kvtest::tsReaderLink(form).readerState().TsTotalBytes.load() == before;
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return kvtest::tsReaderLink(form).readerState().TsTotalBytes.load() > before;
    };
    ASSERT_TRUE(streamFor(std::chrono::milliseconds(100)));
    const std::uint16_t beforeTheStream =
        kvtest::tsReaderLink(form).readerState().TsSyncErrors.load();
    EXPECT_LE(beforeTheStream, kvtest::tsReaderLink(form).readerState().TsShortReads.load());
    ASSERT_TRUE(streamFor(std::chrono::milliseconds(100)));
    kvtest::tick(form);
    // QPSK 2/3 (MODCOD 6) long frames, as the three MODCOD registers hold it.
    EXPECT_EQ(kvtest::shownText(form, "PLHMODCODtxt"), " $18");
    EXPECT_EQ(kvtest::shownText(form, "PdelStatus1Txt"), " $3");
    EXPECT_EQ(kvtest::shownText(form, "TMGOBStxt"), " $12");
    EXPECT_EQ(kvtest::shownText(form, "ErrCtrl1txt"), "$20");  // BCH errors, counted with reset
    EXPECT_EQ(kvtest::tsReaderLink(form).readerState().TsSyncErrors.load(), beforeTheStream);
    EXPECT_EQ(kvtest::shownText(form, "Compteur_mal_alignTxt"), QString::number(beforeTheStream));
}

TEST(LockStatus, TypedPidsAreCheckedBeforeTheReaderCountsThem) {
    constexpr std::uint16_t kBefore = 1234;
    struct Case {
        const char* video;
        const char* audio;
        std::uint16_t wantVideo;
        std::uint16_t wantAudio;
        bool refused;
    } cases[] = {
        {"300", "301", 300, 301, false},
        {"8191", "0", 8191, 0, false},  // audio 0 stands for the current PMT PID
        {"9000", "301", kBefore, kBefore, true},
        {"300", "70000", 300, kBefore, true},
        {"abc", "301", kBefore, kBefore, false},
        {"65535", "65535", stream::NoPid, stream::NoPid, false},  // "no PID"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.video) + "/" + c.audio);
        Station s;
        auto& form = s.form();
        // The PIDs chosen before: kept when an entry is refused.
        kvtest::control<QLineEdit>(form, "mskVideoPid")->setText(QString::number(kBefore));
        kvtest::control<QLineEdit>(form, "mskAudioPid")->setText(QString::number(kBefore));
        form.findChild<frontpanel::ProgramsPanel*>()->mskPidChange();
        ASSERT_EQ(kvtest::tsReaderLink(form).readerState().SelectedVideoPid.load(), kBefore);
        ASSERT_EQ(kvtest::tsReaderLink(form).readerState().SelectedAudioPid.load(), kBefore);
        const auto lines = form.logLines().size();
        kvtest::control<QLineEdit>(form, "mskVideoPid")->setText(c.video);
        kvtest::control<QLineEdit>(form, "mskAudioPid")->setText(c.audio);
        form.findChild<frontpanel::ProgramsPanel*>()->mskPidChange();
        EXPECT_EQ(kvtest::tsReaderLink(form).readerState().SelectedVideoPid.load(), c.wantVideo);
        EXPECT_EQ(kvtest::tsReaderLink(form).readerState().SelectedAudioPid.load(), c.wantAudio);
        const QStringList log = form.logLines().mid(lines);
        EXPECT_EQ(!log.filter("refused: a PID lies between 0 and 8191").isEmpty(), c.refused);
    }
}

TEST(LockStatus, AFailedWaitIsRetriedOnTheNextTick) {
    Station s;
    auto& form = s.form();
    s.time.advance(std::chrono::seconds(1));
    s.run.clock.setCounterPresent(false);  // every busy-wait now reports failure
    kvtest::tick(form);
    EXPECT_EQ(kvtest::control<controls::TzLed>(form, "zLedTSdataStatus")->LEDColor(),
              controls::lctGreen);
    EXPECT_FALSE(kvtest::tsReaderLink(form).readerState().TsThreadRunning.load());
    s.run.clock.setCounterPresent(true);
    kvtest::tick(form);
    EXPECT_TRUE(kvtest::tsReaderLink(form).readerState().TsThreadRunning.load());
}

TEST(LockStatus, TheTsStartWaitLetsTheWindowRunAndHoldsTheTick) {
    Station s;
    auto& form = s.form();
    s.time.advance(std::chrono::seconds(1));
    kvtest::tickDisplay(form)
        .AfficheMesures();  // the TS lock: the reader gets half a second to start
    ASSERT_TRUE(kvtest::tickDisplay(form).waitPending());
    EXPECT_FALSE(kvtest::tsReaderLink(form).readerState().TsThreadRunning.load());
    EXPECT_FALSE(lamp(form, "LedGetTSthreadON")->isOn());
    const auto exchanges = s.run.library.board(0).countersA().exchanges;
    kvtest::tickDisplay(form).AfficheMesures();  // due meanwhile: held, nothing read
    EXPECT_EQ(s.run.library.board(0).countersA().exchanges, exchanges);
    kvtest::settle(form);
    EXPECT_FALSE(kvtest::tickDisplay(form).waitPending());
    EXPECT_TRUE(kvtest::tsReaderLink(form).readerState().TsThreadRunning.load());
    // The rest of the tick ran after the wait, in its order: the LED follows the reader.
    EXPECT_TRUE(lamp(form, "LedGetTSthreadON")->isOn());
    EXPECT_GT(s.run.library.board(0).countersA().exchanges, exchanges);
}

TEST(LockStatus, ASteadyTickAndAConstellationRunStayWithinTheirUsbBudget) {
    Station s;
    auto& form = s.form();
    auto* const constellation = form.findChild<frontpanel::ConstellationPanel*>();
    for (int i = 0; i < 5; ++i) {
        s.time.advance(std::chrono::seconds(1));
        kvtest::tick(form);
    }
    ASSERT_TRUE(kvtest::tsReaderLink(form).readerState().TsThreadRunning.load());
    const auto exchanges = [&] { return s.run.library.board(0).countersA().exchanges; };
    // At 250 us a round trip: a tenth of the 200 ms tick, a quarter of the 20 ms sampler.
    const auto beforeTick = exchanges();
    kvtest::tick(form);
    EXPECT_LE(exchanges() - beforeTick, 80u);
    const auto beforeSampler = exchanges();
    constellation->rempli_16val_TabloConstellations();
    EXPECT_LE(exchanges() - beforeSampler, 20u);
}

// A locked steady tick: the noise averaging in one exchange, no status register read twice.
TEST(LockStatus, ASteadyTickNeedsFewExchanges) {
    struct Case {
        const char* standard;
        const char* modcod;
        std::uint64_t most;
    } const cases[] = {{"DVB-S2", "QPSK 2/3", 30}, {"DVB-S", "3/4", 35}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.standard);
        Station s(
            StartupRun::fromJson(std::string(R"({"board": {"model": "r2", "nim": "5", "signals": [
                {"frequencyKhz": 1255000, "symbolRateKs": 250, "cnDb": 15, "standard": ")") +
                                 c.standard + R"(", "modcod": ")" + c.modcod + R"("}]}})"));
        auto& form = s.form();
        for (int i = 0; i < 5; ++i) {
            s.time.advance(std::chrono::seconds(1));
            kvtest::tick(form);
        }
        ASSERT_EQ(kvtest::shownText(form, "DemodStateTxt"), c.standard);
        ASSERT_TRUE(kvtest::tsReaderLink(form).readerState().TsThreadRunning.load());
        const auto exchanges = [&] { return s.run.library.board(0).countersA().exchanges; };
        s.time.advance(std::chrono::milliseconds(200));
        const auto before = exchanges();
        kvtest::tick(form);
        EXPECT_LE(exchanges() - before, c.most);
    }
}

TEST(TickPeriod, GroupsOfTenAndTheWrap) {
    frontpanel::TickPeriodMeter meter;
    meter.LastTickTime = 0xFFFFFF00u;
    meter.tick(0x00000010u);
    EXPECT_EQ(meter.TickPeriodMs, 0xFFu + 0x10u);  // across the wrap, not negative
    for (int i = 1; i < 9; ++i) {
        EXPECT_FALSE(meter.tick(0x10u + 200u * i));
    }
    const auto shown = meter.tick(0x10u + 200u * 9);
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, (0x10F + 200 * 9) / 10 + 0);  // (271 + 1800) / 10 = 207.1 -> 207
    for (int i = 1; i < 10; ++i) {
        meter.tick(0x10u + 200u * 9 + 1100u * i);
    }
    const auto slow = meter.tick(0x10u + 200u * 9 + 11000u);
    ASSERT_TRUE(slow);
    EXPECT_EQ(*slow, -1);  // ten ticks of 10 s or more: "???ms"
}

TEST(LockStatus, TsLockWithoutDataRestartsTheSearchFromCold) {
    Station s;
    auto& form = s.form();
    // A lock was had: the next search may start warm.
    s.time.advance(std::chrono::seconds(1));
    kvtest::tick(form);
    ASSERT_TRUE(form.link().tuningState().WarmStartPossible);
    // The TS lock without data.
    frontpanel::LockStatusPanel::switchLed(lamp(form, "LedTS_OK"), true);
    frontpanel::LockStatusPanel::switchLed(lamp(form, "LedTSDataPresent"), false);
    radio(form, "AlgoDeRecherche")->setItemIndex(4);
    const auto searches = form.link().tuningState().SearchStartCount;
    kvtest::tickDisplay(form).TimerLedTS_OKTimer();
    EXPECT_EQ(radio(form, "AlgoDeRecherche")->itemIndex(), 2);
    EXPECT_FALSE(form.link().tuningState().WarmStartPossible);
    EXPECT_EQ(form.link().tuningState().SearchStartCount, searches + 1);
    // With data present the watchdog leaves the search alone.
    frontpanel::LockStatusPanel::switchLed(lamp(form, "LedTSDataPresent"), true);
    kvtest::tickDisplay(form).TimerLedTS_OKTimer();
    EXPECT_EQ(form.link().tuningState().SearchStartCount, searches + 1);
    EXPECT_FALSE(kvtest::control<QTimer>(form, "TimerLedTS_OK")->isActive());
}

TEST(LockStatus, DemodModeNamesAndRefreshPeriod) {
    Station s;
    auto& form = s.form();
    auto* panel = kvtest::lockStatusPanel(form);
    ASSERT_NE(panel, nullptr);
    panel->AfficheDemodMode();
    EXPECT_EQ(kvtest::shownText(form, "SearchAlgo"), "Cold start at SR_init");
    EXPECT_EQ(panel->lastDemodMode(), 21);
    kvtest::control<QLabel>(form, "SearchAlgo")->setText("kept");
    panel->AfficheDemodMode();  // same mode: the text is not rewritten
    EXPECT_EQ(kvtest::shownText(form, "SearchAlgo"), "kept");

    // The panel tells the period chosen; the window's tick follows it.
    std::vector<int> periods;
    QObject::connect(panel, &frontpanel::LockStatusPanel::refreshPeriodChosen,
                     [&periods](int ms) { periods.push_back(ms); });
    radio(form, "RefreshTimingRg")->setItemIndex(0);
    EXPECT_EQ(kvtest::control<QTimer>(form, "tmrUpdate")->interval(), 125);
    radio(form, "RefreshTimingRg")->setItemIndex(2);
    EXPECT_EQ(kvtest::control<QTimer>(form, "tmrUpdate")->interval(), 300);
    EXPECT_EQ(periods, (std::vector<int>{125, 300}));
    panel->chooseRefreshTiming(1);
    EXPECT_EQ(kvtest::control<QTimer>(form, "tmrUpdate")->interval(), 200);
}

}  // namespace

namespace {

sim::Scenario stationWith(const std::string& extra) {
    return StartupRun::fromJson(
        R"({"board": {"model": "r2", "nim": "5", "signals": [
            {"frequencyKhz": 1255000, "symbolRateKs": 250, "standard": "DVB-S2",
             "modcod": "QPSK 2/3", )" +
        extra + "}]}}");
}

// The STV0910's DVB-S2 table holds tenths of a dB up to 15 dB and whole dB above; the receiver
// shows the row at or below the simulated chip's noise word, so within one step of the sky.
TEST(SignalDisplay, TheGaugesShowTheStationsCnAndLevel) {
    struct Case {
        double cnDb;
        int levelDbm;
    } const cases[] = {{4.0, -45}, {8.0, -60}, {12.3, -70}, {16.0, -52}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cnDb);
        Station s(stationWith("\"cnDb\": " + std::to_string(c.cnDb) +
                              ", \"levelDbm\": " + std::to_string(c.levelDbm)));
        auto& form = s.form();
        s.time.advance(std::chrono::seconds(1));
        kvtest::tick(form);
        kvtest::tick(form);
        const double stepDb = c.cnDb < 15 ? 0.1 : 1.0;
        EXPECT_NEAR(gauge(form, "MeterNoise")->value(), c.cnDb, stepDb + 1e-9);
        EXPECT_NEAR(kvtest::measurementsPanel(form)->shown().CnrTenths, c.cnDb * 10, stepDb * 10);
        EXPECT_EQ(gauge(form, "MeterNoise")->maximum(), c.cnDb >= 16 ? 45 : 15);
        EXPECT_NEAR(gauge(form, "MeterLevel1")->value(), c.levelDbm, 1);
        EXPECT_EQ(kvtest::shownText(form, "StNiveaudBm"),
                  QString::number(int(gauge(form, "MeterLevel1")->value())) + "dBm");
        // The margin over the 3.1 dB QPSK 2/3 needs.
        EXPECT_EQ(!kvtest::control<QLabel>(form, "ReportTxt")->isHidden(), c.cnDb >= 3.1);
        EXPECT_EQ(kvtest::shownText(form, "ReportTxt"),
                  "D" + QString::number(int(std::nearbyint(
                            kvtest::measurementsPanel(form)->shown().CnrTenths / 10.0 - 3.1))));
        EXPECT_FALSE(kvtest::control<QLabel>(form, "CNneededTxt")->isHidden());
        EXPECT_TRUE(kvtest::control<QLabel>(form, "StNoise")->font().bold());
    }
}

TEST(SignalDisplay, AScriptedCnStepMovesTheGaugeWithinASecond) {
    Station s(stationWith(R"("cnDb": 8.0, "events": [{"atSeconds": 3, "cnDb": 14.0}])"));
    auto& form = s.form();
    s.time.advance(std::chrono::seconds(1));
    kvtest::tick(form);
    kvtest::tick(form);
    EXPECT_NEAR(gauge(form, "MeterNoise")->value(), 8.0, 0.1);
    // Ticks of 200 ms across the step at 3 s.
    double shownAt = -1;
    for (int tick = 0; tick < 20 && shownAt < 0; ++tick) {
        s.time.advance(std::chrono::milliseconds(200));
        kvtest::tick(form);
        if (std::abs(gauge(form, "MeterNoise")->value() - 14.0) <= 0.1) {
            shownAt = 1.0 + 0.2 * (tick + 1);
        }
    }
    ASSERT_GT(shownAt, 0);
    EXPECT_LE(shownAt, 4.0);
}

TEST(SignalDisplay, TheExtraPanelShowsTheSettledEqualiser) {
    Station s;
    auto& form = s.form();
    auto* extra = extraPanel(form);
    extra->show();
    s.time.advance(std::chrono::seconds(1));
    kvtest::tick(form);
    kvtest::tick(form);
    // Positive taps go up on the first spectrum, the others down on the second; tap 4 (76)
    // is held at the top of the 0..64 scale.
    const auto* up = kvtest::control<controls::TzcSpectrum>(*extra, "zcSpectrum1");
    const auto* down = kvtest::control<controls::TzcSpectrum>(*extra, "zcSpectrum2");
    ASSERT_TRUE(up && down);
    EXPECT_EQ(up->GetChannel(4), 64);
    EXPECT_EQ(down->GetChannel(4), 0);
    EXPECT_EQ(up->GetChannel(2), 0);
    EXPECT_EQ(down->GetChannel(2), -3);
    EXPECT_EQ(down->GetChannel(8), -1);
    EXPECT_FALSE(kvtest::shownText(*extra, "StIDCoffsetStatus").isEmpty());
    EXPECT_EQ(kvtest::shownText(form, "IValTxt"), "82");
    // The I/Q scope's newest samples are this tick's levels; the noise scope moved on.
    const auto* iq = kvtest::control<controls::TzScope>(form, "zScope1");
    EXPECT_EQ(iq->beam1()[0], 82);
    EXPECT_EQ(iq->beam2()[0], kvtest::shownText(form, "QvalTxt").toInt());
    const auto* noise = kvtest::control<controls::TzScope>(*extra, "zScope3");
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(noise->beam1()[0], noise->Channel1());
    EXPECT_NE(noise->Channel1(), 0);
}

TEST(SignalDisplay, TheMerToneSoundsEveryThirdTickFromTwoDecibels) {
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present);
        Station s(stationWith(std::string("\"cnDb\": 10.0, \"present\": ") +
                              (present ? "true" : "false")));
        auto& form = s.form();
        auto player = std::make_unique<platform::RecordingWavePlayer>();
        auto* images = &player->images;
        kvtest::measurementsPanel(form)->setWavePlayer(std::move(player));
        auto* sound = kvtest::control<controls::PictureButton>(form, "BtnSound");
        sound->click();
        EXPECT_EQ(sound->Tag, 1);
        s.time.advance(std::chrono::seconds(1));
        for (int tick = 0; tick < 6; ++tick) {
            kvtest::tick(form);
        }
        if (present) {
            ASSERT_EQ(images->size(), 2u);
            const auto merValue =
                static_cast<std::int32_t>(std::nearbyint(gauge(form, "MeterNoise")->value() * 10));
            EXPECT_EQ(images->back(), frontpanel::MerToneImage(merValue * 25.0, 80, 80));
        } else {
            // Nothing received: the gauge stays below 2 dB and no tone sounds.
            EXPECT_LT(gauge(form, "MeterNoise")->value(), 2.0);
            EXPECT_TRUE(images->empty());
        }
        sound->click();
        EXPECT_EQ(sound->Tag, 0);
    }
}

}  // namespace

namespace {

TEST(Constellation, TheRingFillsWithTheStationsQpskPointsAndIsDrawnOncePerTick) {
    Station s;
    auto& form = s.form();
    auto* const constellation = form.findChild<frontpanel::ConstellationPanel*>();
    s.time.advance(std::chrono::seconds(1));
    kvtest::tick(form);
    for (int run = 0; run < 64; ++run) {
        constellation->rempli_16val_TabloConstellations();
    }
    // 64 runs of 16 symbols fill the ring and bring it back to its start.
    EXPECT_EQ(constellation->constellationRingPos(), 0);
    int quadrant[4] = {};
    int nearCentre = 0;
    for (const QPoint& p : constellation->constellationPoints()) {
        if (std::abs(p.x()) < 8 && std::abs(p.y()) < 8) {
            ++nearCentre;
        } else {
            ++quadrant[(p.x() < 0 ? 1 : 0) + (p.y() < 0 ? 2 : 0)];
        }
    }
    // QPSK at 8 dB: four clouds, none at the centre.
    EXPECT_LT(nearCentre, 20);
    for (int q : quadrant) {
        EXPECT_GT(q, 180);
    }
    for (std::size_t k = 0; k < 16; ++k) {
        EXPECT_LE(std::abs(constellation->constellationI()[k]), 128);
    }

    kvtest::tick(form);
    // Every point of the ring shows in yellow where it belongs on zConstell, drawn through its
    // canvas over the panel.
    const QImage picture =
        kvtest::control<controls::TzMovePanel>(form, "zConstell")->grab().toImage();
    ASSERT_EQ(picture.size(), QSize(117, 117));
    const QRgb yellow = qRgb(255, 255, 0);
    for (const QPoint& p : constellation->constellationPoints()) {
        ASSERT_EQ(picture.pixel(117 / 2 + p.x(), 117 / 2 + p.y()), yellow) << p.x() << "," << p.y();
    }
    int yellows = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            yellows += picture.pixel(x, y) == yellow;
        }
    }
    EXPECT_GT(yellows, 200);
    // The axes in green, the corners black.
    EXPECT_EQ(picture.pixel(3, 117 / 2), qRgb(0, 0x80, 0));
    EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(constellation->constellationBusy(), 1);

    // Switched off: the picture stays as it was.
    const auto* canvas = kvtest::control<controls::TzCompCanvas>(form, "zCompCanvas1");
    const QImage drawn = canvas->drawn().copy();
    kvtest::clickButton(form, "ConstellOnOffButton");
    EXPECT_FALSE(kvtest::control<controls::TzcLightOnOff>(form, "ConstellOnOffButton")->SwitchOn());
    EXPECT_FALSE(kvtest::control<QTimer>(form, "TmrConstell")->isActive());
    constellation->rempli_16val_TabloConstellations();
    kvtest::tick(form);
    EXPECT_EQ(canvas->drawn(), drawn);
    kvtest::clickButton(form, "ConstellOnOffButton");
    kvtest::tick(form);
    EXPECT_NE(canvas->drawn(), drawn);
}

TEST(Constellation, EachDrawingShowsTheRingAsItIsNowAtThePanelsSize) {
    Station s;
    auto& form = s.form();
    auto* const constellation = form.findChild<frontpanel::ConstellationPanel*>();
    const QRgb yellow = qRgb(255, 255, 0);
    const QRgb green = qRgb(0, 0x80, 0);
    const QRgb black = qRgb(0, 0, 0);
    struct Drawing {
        QSize size;
        QPoint point;
    };
    // The same size twice (the kept picture is reused), then a new size.
    const Drawing drawings[] = {
        {{117, 117}, {20, 20}}, {{117, 117}, {-20, -30}}, {{141, 101}, {25, -10}}};
    auto* panel = kvtest::control<controls::TzMovePanel>(form, "zConstell");
    const auto* canvas = kvtest::control<controls::TzCompCanvas>(form, "zCompCanvas1");
    QPoint previous;
    for (const Drawing& d : drawings) {
        SCOPED_TRACE(
            QStringLiteral("%1x%2").arg(d.size.width()).arg(d.size.height()).toStdString());
        panel->resize(d.size);
        constellation->fillConstellationRing(d.point);
        constellation->DrawConstellation();
        const QImage& drawn = canvas->drawn();
        ASSERT_EQ(drawn.size(), d.size);
        const QPoint centre(d.size.width() / 2, d.size.height() / 2);
        EXPECT_EQ(drawn.pixel(centre + d.point), yellow);
        // No point of an earlier drawing stays.
        if (!previous.isNull()) {
            EXPECT_EQ(drawn.pixel(centre + previous), black);
        }
        EXPECT_EQ(drawn.pixel(3, centre.y()), green);
        EXPECT_EQ(drawn.pixel(centre.x(), 3), green);
        EXPECT_EQ(drawn.pixel(0, 0), black);
        previous = d.point;
    }
}

TEST(Constellation, TheTraceKeepsOneOffsetPerTickUpToItsHeight) {
    Station s;
    auto& form = s.form();
    auto* const constellation = form.findChild<frontpanel::ConstellationPanel*>();
    kvtest::windowViews(form).ExpertOnOffClick();  // the expert view
    s.time.advance(std::chrono::seconds(1));
    // The carrier found 125 kHz below where it was looked for.
    receiver::TuningState tuning = form.link().tuningState();
    tuning.CarrierTargetKhz = 0;
    tuning.DeviationKhz = -125;
    form.link().changeTuning(tuning);
    for (int tick = 0; tick < 129; ++tick) {
        constellation->dessineTraceDerot();
    }
    EXPECT_EQ(constellation->traceCount(), 128);
    // The expert view set the trace up: 129 points were kept, the head wrapped to 1.
    EXPECT_EQ(constellation->traceHead(), 1);
    // The trace shows on TracePanel where ImageTrace lies: the centre line, the yellow offsets.
    auto* tracePanel = kvtest::control(form, "TracePanel");
    const QRect place = kvtest::control(*tracePanel, "ImageTrace")->geometry();
    const QImage shown = tracePanel->grab(place).toImage();
    ASSERT_EQ(shown.size(), QSize(236, 128));
    EXPECT_EQ(shown.pixel(236 / 2, 3), form.palette().color(QPalette::Highlight).rgb());
    const int offsetX =
        frontpanel::TraceX(236, 0, -125, radio(form, "FreqScanWidthRg")->itemIndex());
    ASSERT_NE(offsetX, 236 / 2);
    for (int y : {0, 60, 126}) {
        EXPECT_EQ(shown.pixel(offsetX, y), qRgb(255, 255, 0)) << y;
    }
    // Around it the panel shows as it paints itself.
    EXPECT_EQ(tracePanel->grab(QRect(place.left() - 2, 40, 1, 1)).toImage().pixel(0, 0),
              tracePanel->palette().color(QPalette::Window).rgb());
    constellation->InitTraceDerot();
    EXPECT_EQ(constellation->traceCount(), 0);
}

}  // namespace

namespace {

TEST(LdpcControl, TheListsAndTheDecoderPathFollowTheStandard) {
    Station s;
    auto& form = s.form();
    sim::ChipModel* demod =
        s.run.library.board(0).chip(form.link().receiverCore().driver.DemodAddress);
    ASSERT_NE(demod, nullptr);
    const std::uint16_t offset = form.link().receiverCore().driver.DemodPathOffset;
    auto list = [&] {
        frontpanel::ModcodList l{};
        for (std::uint16_t i = 0; i < 16; ++i) {
            l[i] = demod->reg(static_cast<std::uint16_t>(0xF4B0 + i - offset));
        }
        return l;
    };
    auto* fec = kvtest::control<frontpanel::FecPanel>(form, "FecPanel");
    fec->SetLDPCmode();
    EXPECT_EQ(list(), frontpanel::kModcodFullList0910);
    EXPECT_EQ(demod->reg(0xF1C3) & 0x0D, 0x0D);  // the STV0910's LDPC clocks run
    EXPECT_EQ(demod->reg(0xFF11) & 0x80, 0);     // the decoder reset was a pulse

    fec->StopLDPCmode();
    EXPECT_EQ(list(), frontpanel::kModcodStopList);
    EXPECT_EQ(demod->reg(0xF1C3) & 0x0D, 0);

    // Manual QPSK 3/4, long frames with pilots: one field over the stop list. Manual needs a
    // fixed standard.
    radio(form, "DVBmodeRg")->setItemIndex(1);
    radio(form, "SelectModRg")->setItemIndex(1);
    ASSERT_EQ(radio(form, "SelectModRg")->itemIndex(), 1);
    radio(form, "ModulationRg")->setItemIndex(0);
    // The modulation took frame and pilots from the last frame type read (long, no pilots).
    EXPECT_EQ(radio(form, "PilotsRg")->itemIndex(), 1);
    radio(form, "PilotsRg")->setItemIndex(0);
    radio(form, "FecS2QPSKrg")->setItemIndex(6);
    frontpanel::ModcodList want = frontpanel::kModcodStopList;
    want[0xC] = 0xDF;
    EXPECT_EQ(list(), want);
}

TEST(LdpcControl, TheDebugSlidersWriteTheirRegisters) {
    Station s;
    auto& form = s.form();
    sim::ChipModel* demod =
        s.run.library.board(0).chip(form.link().receiverCore().driver.DemodAddress);
    auto* gain = kvtest::debugPanel(form)->findChild<QSlider*>("GAINLLR_NF_QPSK_56TBar");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->maximum(), 127);
    // The decoder panel's read-back has shown what the chip holds.
    EXPECT_EQ(gain->value(), demod->reg(0xFA48));
    gain->setValue(40);
    EXPECT_EQ(demod->reg(0xFA48), 40);
}

}  // namespace

namespace {

struct DvbModeStation : Station {
    DvbModeStation() {
        demod = run.library.board(0).chip(form().link().receiverCore().driver.DemodAddress);
        offset = form().link().receiverCore().driver.DemodPathOffset;
    }
    std::uint8_t reg(std::uint16_t path1Address) {
        return demod->reg(static_cast<std::uint16_t>(path1Address - offset));
    }
    sim::ChipModel* demod = nullptr;
    std::uint16_t offset = 0;
};

constexpr std::uint16_t kDmdcfgmd = 0xF414;
constexpr std::uint16_t kPrvit = 0xF53C;

TEST(DvbMode, TheStandardSetsTheDemodulatorsModeAndErrorSource) {
    struct Case {
        int item;
        std::uint8_t mode;
        const char* info;
    } const cases[] = {{0, 0x59, "DVB-S"}, {1, 0x99, "DVB-S2"}, {2, 0xD9, ""}};
    DvbModeStation s;
    auto& form = s.form();
    auto* mode = radio(form, "DVBmodeRg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        mode->setItemIndex(c.item == 2 ? 0 : c.item);  // make the last one a change
        mode->setItemIndex(c.item);
        // The retune that follows sets the search bits (4-0) again; the standard bits stay.
        EXPECT_EQ(s.reg(kDmdcfgmd) & 0xE8, c.mode & 0xE8);
        EXPECT_EQ(kvtest::shownText(form, "InfoProgramTxt"), c.info);
        EXPECT_EQ(kvtest::control<QSlider>(form, "AGC2RefBar")->value(), 56);
        EXPECT_FALSE(kvtest::control(form, "AllFECPanel")->isHidden());
        if (c.item == 1) {
            EXPECT_EQ(kvtest::shownText(form, "StVber"), "LDPC");
            EXPECT_EQ(kvtest::shownText(form, "Error1Text"), "BCH errors");
            EXPECT_EQ(s.reg(0xF4B2), 0x00);  // the full MODCOD list
        } else if (c.item == 0) {
            EXPECT_EQ(kvtest::shownText(form, "StVber"), "Vber");
            EXPECT_EQ(kvtest::shownText(form, "Error1Text"), "Viterbi err");
        }
    }
}

TEST(DvbMode, ManualFecNeedsAFixedStandard) {
    DvbModeStation s;
    auto& form = s.form();
    radio(form, "DVBmodeRg")->setItemIndex(2);
    radio(form, "SelectModRg")->setItemIndex(1);
    EXPECT_EQ(radio(form, "SelectModRg")->itemIndex(), 0);
    EXPECT_FALSE(kvtest::control(form, "AllFECPanel")->isHidden());
}

// What the FEC panel tells the window: the old FEC mode choice shows the band choices only for
// the automatic FEC, and a modulation chosen by hand leaves the MODCOD-less search algorithm.
TEST(DvbMode, TheFecPanelsChoicesReachTheWindow) {
    DvbModeStation s;
    auto& form = s.form();
    radio(form, "DVBmodeRg")->setItemIndex(0);
    const struct {
        int fecMode;
        bool bandChoicesShown;
    } cases[] = {{1, false}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fecMode);
        radio(form, "SelectModRg")->setItemIndex(c.fecMode);
        emit kvtest::debugPanel(form)->oldModeChosen();
        for (const char* group : {"FplugChoiceRg", "RgLNB", "Rg22kHz"}) {
            EXPECT_EQ(radio(form, group)->isHidden(), !c.bandChoicesShown) << group;
        }
    }

    radio(form, "DVBmodeRg")->setItemIndex(1);
    radio(form, "SelectModRg")->setItemIndex(1);
    ASSERT_EQ(radio(form, "SelectModRg")->itemIndex(), 1);
    radio(form, "AlgoDeRecherche")->setItemIndex(4);
    radio(form, "ModulationRg")->setItemIndex(1);
    EXPECT_EQ(radio(form, "AlgoDeRecherche")->itemIndex(), 2);
}

TEST(DvbMode, ManualDvbsRatesAndTheirCnNeeded) {
    DvbModeStation s;
    auto& form = s.form();
    radio(form, "DVBmodeRg")->setItemIndex(0);
    // Every rate box checked: the highest, 7/8, is preselected and alone allowed.
    radio(form, "SelectModRg")->setItemIndex(1);
    EXPECT_FALSE(kvtest::control(form, "ManualFECPanel")->isHidden());
    EXPECT_EQ(radio(form, "FecSQPSKrg")->itemIndex(), 6);
    EXPECT_EQ(s.reg(kPrvit), 0x40 | 0x20);
    EXPECT_EQ(kvtest::shownText(form, "FecTxt"), "7/8");

    // 1/2 keeps its settings text "1.7dB" and needs 1.7 dB; the search start that follows
    // shows the text as unknown until the next lock.
    radio(form, "FecSQPSKrg")->setItemIndex(1);
    EXPECT_EQ(s.reg(kPrvit), 0x41);
    EXPECT_EQ(kvtest::shownText(form, "FecTxt"), "1/2");
    EXPECT_DOUBLE_EQ(form.findChild<frontpanel::FecDisplayPanel*>()->cnNeededDb(), 1.7);
    EXPECT_EQ(kvtest::shownText(form, "CNneededTxt"), "????");

    // "All" allows the six rates.
    radio(form, "FecSQPSKrg")->setItemIndex(0);
    EXPECT_EQ(s.reg(kPrvit), 0x7F);
    EXPECT_TRUE(kvtest::control<QLabel>(form, "CNneededTxt")->isHidden());

    // No rate box checked: no rate is chosen and all six stay allowed.
    for (const char* rate : {"Cbox14", "Cbox13", "Cbox25", "CBox12", "Cbox35", "Cbox23", "Cbox34",
                             "Cbox45", "Cbox56", "Cbox67", "Cbox78", "Cbox89", "Cbox910"}) {
        checkBox(form, rate)->setChecked(false);
    }
    radio(form, "SelectModRg")->setItemIndex(0);
    radio(form, "SelectModRg")->setItemIndex(1);
    EXPECT_EQ(radio(form, "FecSQPSKrg")->itemIndex(), -1);
    EXPECT_EQ(s.reg(kPrvit), 0x7F);
}

TEST(DvbMode, TheLastModulationBoxCannotBeUnchecked) {
    DvbModeStation s;
    auto& form = s.form();
    auto* qpsk = checkBox(form, "chkQPSK");
    auto* psk8 = checkBox(form, "chk8PSK");
    auto* apsk16 = checkBox(form, "chk16APSK");
    auto* apsk32 = checkBox(form, "chk32APSK");
    for (QCheckBox* box : {qpsk, psk8, apsk16, apsk32}) {
        box->setEnabled(true);
    }
    const auto* fec = kvtest::control<frontpanel::FecPanel>(form, "FecPanel");
    const auto sets = fec->fecSetCount();
    psk8->click();
    apsk16->click();
    apsk32->click();
    EXPECT_FALSE(apsk32->isChecked());
    qpsk->click();
    EXPECT_TRUE(qpsk->isChecked());
    EXPECT_EQ(fec->fecSetCount(), sets + 4);
}

// Each standard and rate choice, made on the panel in turn, against a station of each
// standard: the chip decodes what the choice allows, so a wrong one loses the station and the
// right one finds it again.
TEST(DvbMode, TheStationLocksOnlyUnderAStandardAndRateThatAllowIt) {
    struct Choice {
        const char* what;
        int standard;  // DVBmodeRg: DVB-S, DVB-S2, Auto
        int fecMode;   // SelectModRg: Auto, Manual
        int rate;      // FecSQPSKrg (All, 1/2 ... 7/8), -1 as the FEC mode leaves it
        bool locks;
    };
    const struct Case {
        const char* standard;
        const char* modcod;
        std::vector<Choice> choices;
    } cases[] = {
        {"DVB-S2",
         "QPSK 2/3",
         {{"Auto", 2, 0, -1, true},
          {"DVB-S", 0, 0, -1, false},
          {"DVB-S2", 1, 0, -1, true},
          {"manual DVB-S 7/8", 0, 1, 6, false},
          {"Auto again", 2, 0, -1, true}}},
        {"DVB-S",
         "QPSK 3/4",
         {{"Auto", 2, 0, -1, true},
          {"DVB-S2", 1, 0, -1, false},
          {"DVB-S", 0, 0, -1, true},
          {"manual DVB-S, 7/8 preselected", 0, 1, -1, false},
          {"manual DVB-S 3/4", 0, 1, 3, true},
          {"manual DVB-S 1/2", 0, 1, 1, false},
          {"manual DVB-S, all rates", 0, 1, 0, true},
          {"manual DVB-S2", 1, 1, -1, false}}},
    };
    for (const Case& c : cases) {
        sim::Scenario scenario = sim::defaultScenario();
        sim::SignalSpec& station = scenario.boards.at(0).sky.at(0);
        station.standard =
            std::string(c.standard) == "DVB-S" ? sim::DvbStandard::DvbS : sim::DvbStandard::DvbS2;
        station.modcod = *sim::modcodFromName(station.standard, c.modcod);
        Station s(scenario);
        auto& form = s.form();
        for (const Choice& choice : c.choices) {
            SCOPED_TRACE(std::string(c.standard) + " station, " + choice.what);
            if (radio(form, "DVBmodeRg")->itemIndex() != choice.standard) {
                radio(form, "DVBmodeRg")->setItemIndex(choice.standard);
            }
            if (radio(form, "SelectModRg")->itemIndex() != choice.fecMode) {
                radio(form, "SelectModRg")->setItemIndex(choice.fecMode);
            }
            if (choice.rate >= 0 && radio(form, "FecSQPSKrg")->itemIndex() != choice.rate) {
                radio(form, "FecSQPSKrg")->setItemIndex(choice.rate);
            }
            s.time.advance(std::chrono::seconds(1));
            kvtest::tick(form);
            s.time.advance(std::chrono::seconds(1));
            kvtest::tick(form);
            EXPECT_EQ(lamp(form, "LedLockDefinitif")->isOn(), choice.locks);
            EXPECT_EQ(kvtest::shownText(form, "DemodStateTxt") == c.standard, choice.locks);
        }
    }
}

TEST(DvbMode, A32ApskChoiceOnAnStv0903EndsWithNoModulation) {
    Station s(StartupRun::fromFile("nim-1.json"));
    auto& form = s.form();
    radio(form, "DVBmodeRg")->setItemIndex(1);
    radio(form, "SelectModRg")->setItemIndex(1);
    radio(form, "ModulationRg")->setItemIndex(3);
    EXPECT_EQ(radio(form, "ModulationRg")->itemIndex(), -1);
}

}  // namespace

namespace {

TEST(LowSymbolRate, TheSwitchMovesTheClockTheMinimumAndTheAgc2Reference) {
    Station s;
    auto& form = s.form();
    radio(form, "DVBmodeRg")->setItemIndex(2);
    auto* lowRate = checkBox(form, "LowSRcheck");
    const auto* agc2Ref = kvtest::control<QSlider>(form, "AGC2RefBar");
    const auto* symbolRate = form.findChild<frontpanel::SymbolRatePanel*>();
    const auto normalClock = form.link().receiverCore().driver.MasterClockStv0910;
    lowRate->setChecked(true);
    EXPECT_NE(form.link().receiverCore().driver.MasterClockStv0910, normalClock);
    EXPECT_EQ(symbolRate->symbolRateMinSps(), 25000u);
    EXPECT_EQ(agc2Ref->value(), 87);  // the standard is on "Auto"
    EXPECT_EQ(kvtest::shownText(form, "TS_bitrateTxt"), "-----kb/s");

    lowRate->setChecked(false);
    EXPECT_EQ(form.link().receiverCore().driver.MasterClockStv0910, normalClock);
    EXPECT_EQ(symbolRate->symbolRateMinSps(), 65000u);
    EXPECT_EQ(agc2Ref->value(), 56);

    // With the debug panel shown the minimum is lower; in DVB-S the reference is 211.
    kvtest::debugPanel(form)->show();
    radio(form, "DVBmodeRg")->setItemIndex(0);
    lowRate->setChecked(true);
    EXPECT_EQ(symbolRate->symbolRateMinSps(), 22000u);
    EXPECT_EQ(agc2Ref->value(), 211);
    EXPECT_FALSE(kvtest::shownText(form, "SYNTCTRLtxt").isEmpty());
}

TEST(LowSymbolRate, TheLoopExponentsFollowTheRateUnlessSetByHand) {
    Station s;
    auto& form = s.form();
    // The settings leave the automatic loop coefficients off ("pllcorrection" 0).
    auto* extra = extraPanel(form);
    auto* symbolRate = form.findChild<frontpanel::SymbolRatePanel*>();
    const auto* alpha = kvtest::control<QSlider>(*extra, "TrackBarACLCe");
    const auto* qpskCorrection = kvtest::control<QSlider>(*extra, "TBarPllcorrQPSK");
    EXPECT_FALSE(extra->autoPllCorrection());
    // The user ticks the box: the symbol-rate change runs and sets the exponents.
    kvtest::control<QCheckBox>(*extra, "autoPllCorrQPSK")->click();
    // 250 kS/s on the STV0910: alpha 10, beta 9.
    EXPECT_EQ(alpha->value(), 10);
    EXPECT_EQ(kvtest::control<QSlider>(*extra, "TrackBarBCLCe")->value(), 9);
    EXPECT_EQ(qpskCorrection->value(), 10);
    EXPECT_EQ(symbolRate->basebandGainThresholds().Agc1High, 12000);
    extra->setAutoPllCorrection(false);
    symbolRate->OptimiseParametres();
    EXPECT_EQ(alpha->value(), 9);
    EXPECT_EQ(qpskCorrection->value(), 9);
}

// The main use on QO-100: a DVB-S2 station while the settings file still says DVB-S. What the
// demodulator decodes decides, not the file.
struct DvbsSettingsStation {
    DvbsSettingsStation() : run(sim::defaultScenario(), {}, writeSettings()) {
        run.library.setTimeSource(time.source());
        run.form->FormCreate();
        kvtest::tsReaderLink(*run.form).StartGetTSThread();
        kvtest::control<frontpanel::TuningPanel>(*run.form, "TuningPanel")->btnConfigureSRClick(1);
        demod = run.library.board(0).chip(run.form->link().receiverCore().driver.DemodAddress);
    }
    QString writeSettings() {
        QFile file(dir.filePath("kelvarioneConfig.ini"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[modulation]\r\nDVBmode=DVBS\r\n");
        return kvtest::programIn(dir.path());
    }
    std::uint8_t reg(std::uint16_t path1Address) {
        return demod->reg(static_cast<std::uint16_t>(
            path1Address - run.form->link().receiverCore().driver.DemodPathOffset));
    }
    QTemporaryDir dir;
    sim::ManualTime time;
    StartupRun run;
    sim::ChipModel* demod = nullptr;
};

TEST(DvbMode, ADvbS2StationGetsTheDvbS2ValuesWhateverTheSettingsFileSays) {
    DvbsSettingsStation s;
    auto& form = *s.run.form;
    ASSERT_EQ(form.settings().DVBmode, "DVBS");
    radio(form, "DVBmodeRg")->setItemIndex(2);  // "Auto" on the panel
    // Before any lock, "Auto" at 250 kS/s keeps the DVB-S loop.
    EXPECT_EQ(s.reg(0xF43D), 0x7B);

    s.time.advance(std::chrono::seconds(1));
    kvtest::tickDisplay(form).AfficheMesures();
    ASSERT_EQ(kvtest::shownText(form, "DemodStateTxt"), "DVB-S2");
    ASSERT_TRUE(kvtest::control<frontpanel::FecPanel>(form, "FecPanel")->Stop_modcod());
    ASSERT_NE(s.reg(0xF4B2), 0x00);
    // The frequency entered again: the full MODCOD list and the DVB-S2 carrier loop.
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
    EXPECT_EQ(s.reg(0xF4B2), 0x00);
    EXPECT_EQ(s.reg(0xF43D), 0x9F);
    EXPECT_EQ(s.reg(0xF43E), 0x40);

    // TS lock but no stream: the reset starts the LDPC decoder rather than stopping it.
    frontpanel::LockStatusPanel::switchLed(lamp(form, "LedTS_OK"), true);
    for (auto* led : {lamp(form, "LedBytesReceived"), lamp(form, "LedGetTSthreadON"),
                      lamp(form, "LedTSDataPresent")}) {
        frontpanel::LockStatusPanel::switchLed(led, false);
    }
    s.demod->setReg(0xF1C3, 0x00);
    form.ResetTSLedbtnClick();
    EXPECT_EQ(s.demod->reg(0xF1C3) & 0x0D, 0x0D);
}

}  // namespace

namespace {

// A clean QPSK station: four tight clouds on the drawing's reference circle, none clipped at
// the box's edge, at each AGC2 reference the drawing has a scale for.
TEST(Constellation, AStrongQpskStationDrawsFourCloudsOnTheReferenceCircle) {
    struct Case {
        const char* station;
        sim::DvbStandard standard;
        const char* modcod;
        std::uint32_t symbolRateKs;
        int preset;
        int agc2Reference;
    };
    const Case cases[] = {
        {"DVB-S2", sim::DvbStandard::DvbS2, "QPSK 2/3", 250, 1, 56},
        {"DVB-S2", sim::DvbStandard::DvbS2, "QPSK 2/3", 250, 1, 87},
        {"DVB-S", sim::DvbStandard::DvbS, "QPSK 3/4", 250, 1, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.station) + " at AGC2 reference " +
                     std::to_string(c.agc2Reference));
        sim::Scenario scenario = sim::defaultScenario();
        auto& station = scenario.boards[0].sky[0];
        station.standard = c.standard;
        station.modcod = *sim::modcodFromName(c.standard, c.modcod);
        station.symbolRateKs = c.symbolRateKs;
        station.cnDb = 25.0;
        Station s(scenario);
        auto& form = s.form();
        auto* const constellation = form.findChild<frontpanel::ConstellationPanel*>();
        kvtest::control<QSlider>(form, "AGC2RefBar")->setValue(c.agc2Reference);
        ASSERT_EQ(kvtest::shownText(form, "AGC2RefTxt"), QString::number(c.agc2Reference));
        s.time.advance(std::chrono::seconds(1));
        kvtest::tick(form);
        ASSERT_TRUE(lamp(form, "LedLockDefinitif")->isOn());
        constellation->clearConstellation();
        for (int run = 0; run < 64; ++run) {
            constellation->rempli_16val_TabloConstellations();
        }
        const auto* panel = kvtest::control<controls::TzMovePanel>(form, "zConstell");
        const int halfW = panel->width() / 2 - 2;
        const int halfH = panel->height() / 2 - 2;
        const double circle = panel->width() * 4 / 10.0;
        int quadrant[4] = {};
        int onTheEdge = 0, offTheCircle = 0;
        double radii = 0;
        for (const QPoint& p : constellation->constellationPoints()) {
            // A clamped sample lands on the box's edge.
            onTheEdge += std::abs(p.x()) >= halfW || std::abs(p.y()) >= halfH;
            const double radius = std::hypot(p.x(), p.y());
            offTheCircle += std::abs(radius - circle) > circle * 0.25;
            radii += radius;
            ++quadrant[(p.x() < 0 ? 1 : 0) + (p.y() < 0 ? 2 : 0)];
        }
        EXPECT_EQ(onTheEdge, 0);
        EXPECT_EQ(offTheCircle, 0);
        EXPECT_NEAR(radii / constellation->constellationPoints().size(), circle, circle * 0.08);
        for (int q : quadrant) {
            EXPECT_GT(q, 200);
        }
    }
}

TEST(ErrorCounters, AFailedLdpcReadSkipsOnlyItsOwnTexts) {
    Station s;
    auto& form = s.form();
    kvtest::debugPanel(form)->show();
    s.time.advance(std::chrono::seconds(1));
    kvtest::tick(form);
    kvtest::tick(form);
    ASSERT_EQ(kvtest::shownText(form, "DemodStateTxt"), "DVB-S2");
    ASSERT_NE(kvtest::shownText(form, "FecTxt"), frontpanel::kFecUnknown);
    ASSERT_EQ(kvtest::shownText(form, "NbErr2Txt"), "0");

    auto* demod = s.run.library.board(0).chip(form.link().receiverCore().driver.DemodAddress);
    demod->refuseReadsAt(0xFA96);  // LDPCERR1
    for (QLabel* text :
         {kvtest::control<QLabel>(form, "NbErr3Txt"), kvtest::control<QLabel>(form, "LDPCERRtxt"),
          kvtest::control<QLabel>(form, "NbErr1Txt"), kvtest::control<QLabel>(form, "NbErr2Txt"),
          kvtest::control<QLabel>(form, "CountErr1txt")}) {
        text->setText("before");
    }
    kvtest::tick(form);
    EXPECT_EQ(kvtest::shownText(form, "NbErr3Txt"), "before");
    EXPECT_EQ(kvtest::shownText(form, "LDPCERRtxt"), "before");
    // The error counters are read and shown all the same.
    EXPECT_EQ(kvtest::shownText(form, "CountErr1txt"), "0");
    EXPECT_EQ(kvtest::shownText(form, "NbErr2Txt"), "0");
    EXPECT_NE(kvtest::shownText(form, "NbErr1Txt"), "before");

    demod->refuseReadsAt(std::nullopt);
    kvtest::tick(form);
    EXPECT_EQ(kvtest::shownText(form, "NbErr3Txt"), "0");
    EXPECT_EQ(kvtest::shownText(form, "LDPCERRtxt"), " $0-$0");
}

}  // namespace

namespace {

TEST(SearchButtons, TheCarrierSearchsResetButtonGoesBackToAColdStart) {
    Station s;
    auto& form = s.form();
    auto* reset =
        kvtest::control<QPushButton>(*kvtest::control(form, "PanelReglages"), "ResetColdBtn");
    EXPECT_EQ(reset->text(), "Reset");
    // A lock was had: the next search may start warm.
    s.time.advance(std::chrono::seconds(1));
    kvtest::tick(form);
    ASSERT_TRUE(form.link().tuningState().WarmStartPossible);
    radio(form, "AlgoDeRecherche")->setItemIndex(4);
    auto* demod = s.run.library.board(0).chip(form.link().receiverCore().driver.DemodAddress);
    const auto dmdistate =
        static_cast<std::uint16_t>(0xF416 - form.link().receiverCore().driver.DemodPathOffset);
    ASSERT_EQ(demod->reg(dmdistate), 0x18);
    const auto searches = form.link().tuningState().SearchStartCount;
    reset->click();
    EXPECT_EQ(radio(form, "AlgoDeRecherche")->itemIndex(), 2);
    EXPECT_FALSE(form.link().tuningState().WarmStartPossible);
    EXPECT_FALSE(form.link().tuningState().WarmStartArmed);
    EXPECT_EQ(demod->reg(dmdistate), 0x15);
    // The mode is written; no search is started.
    EXPECT_EQ(form.link().tuningState().SearchStartCount, searches);
}

TEST(SearchButtons, TheResetTsLedButtonRebuildsTheGraphWhenDataComesWithoutBytes) {
    Station s;
    auto& form = s.form();
    auto* button = kvtest::control<QPushButton>(form, "ResetTSLedbtn");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "resetTSled");
    for (auto* led :
         {lamp(form, "LedTS_OK"), lamp(form, "LedGetTSthreadON"), lamp(form, "LedTSDataPresent")}) {
        frontpanel::LockStatusPanel::switchLed(led, true);
    }
    frontpanel::LockStatusPanel::switchLed(lamp(form, "LedBytesReceived"), false);
    auto* photo = kvtest::control<controls::TzGradBtn>(form, "ClickPhoto");
    photo->setEnabled(true);
    kvtest::control<QLabel>(form, "FormatTxt")->setText("16/9");
    const int codec = radio(form, "ChoixCodecVideo")->itemIndex();
    button->click();
    EXPECT_TRUE(lamp(form, "LedBytesReceived")->isOn());
    EXPECT_FALSE(photo->isEnabled());
    EXPECT_EQ(kvtest::shownText(form, "FormatTxt"), "?");
    EXPECT_EQ(radio(form, "ChoixCodecVideo")->itemIndex(), codec);
}

}  // namespace

namespace {

TEST(PictureProbe, TheGraphsWindowIsReadAsShownAndGreysAtAPidChange) {
    Station s;
    auto& form = s.form();
    kvtest::control(form, "VideoGlassPanel")->show();
    extraPanel(form)->showVlcLedOff();
    kvtest::control<QLabel>(form, "FormatTxt")->setText("16/9");
    auto* video = kvtest::control<frontpanel::VideoPanel>(form, "pnlVideo");
    const auto* caption = kvtest::control<QLabel>(*video, "pnlVideoCaption");
    const auto showFrame = [video, caption](const QColor& colour) {
        QImage frame(192, 108, QImage::Format_RGB32);
        frame.fill(colour);
        video->setFrame(frame);
        // The panel takes the frame up on the window thread (and hides its caption).
        for (int i = 0; i < 500 && (video->pixelAt(QPoint(100, 80)) != (colour.rgb() & 0xFFFFFF) ||
                                    !caption->isHidden());
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            QCoreApplication::processEvents();
        }
    };
    const auto probe = [&form] {
        frontpanel::LockStatusPanel::switchLed(lamp(form, "LedGraphe"), true);
        kvtest::tick(form);
        frontpanel::LockStatusPanel::switchLed(lamp(form, "LedGraphe"), false);
        return kvtest::shownText(form, "couleurTxt");
    };
    showFrame(QColor(0x10, 0x20, 0xC0));
    EXPECT_EQ(probe(), QString::number(0xC02010));

    // New PIDs paint the old picture grey through the canvas: the probe finds no picture...
    kvtest::control<QLineEdit>(form, "mskVideoPid")->setText("00256");
    kvtest::control<QLineEdit>(form, "mskAudioPid")->setText("00257");
    form.findChild<frontpanel::ProgramsPanel*>()->mskPidChange();
    EXPECT_EQ(video->pixelAt(QPoint(200, 120)), 0xA0A0A4u);
    EXPECT_EQ(probe(), QString::number(0xA4A0A0));
    // ...until the next frame covers the grey.
    showFrame(QColor(0x30, 0xC0, 0x30));
    EXPECT_EQ(probe(), QString::number(0x30C030));
}

TEST(PictureProbe, LibVlcsWindowIsProbedWhileItsLedIsOn) {
    Station s;
    auto& form = s.form();
    auto* vlcPanel = kvtest::control(form, "Panel_video");
    kvtest::control(form, "VideoGlassPanel")->show();
    vlcPanel->show();
    frontpanel::LockStatusPanel::switchLed(lamp(form, "LedGraphe"), false);
    frontpanel::LockStatusPanel::switchLed(
        kvtest::control<controls::PictureLed>(*extraPanel(form), "LedVLC"), true);
    form.findChild<frontpanel::ReadoutsPanel*>()->showVideoFormat("?");
    kvtest::control<QLabel>(form, "is_playingTxt")->clear();
    // libVLC's window before it draws: no picture, the size is not asked for.
    kvtest::tick(form);
    EXPECT_EQ(kvtest::shownText(form, "couleurTxt"), QString::number(0x113));
    EXPECT_EQ(kvtest::shownText(form, "is_playingTxt"), "");

    // A picture in the window: the format is looked for through libVLC (here without a player).
    QPalette palette = vlcPanel->palette();
    palette.setColor(QPalette::Window, QColor(0x20, 0x40, 0x80));
    vlcPanel->setPalette(palette);
    kvtest::tick(form);
    EXPECT_EQ(kvtest::shownText(form, "couleurTxt"), QString::number(0x804020));
    EXPECT_EQ(kvtest::shownText(form, "is_playingTxt"), "No media");

    // With both renderers on, libVLC's pixel is the one shown (the format known, so that no
    // layout follows).
    frontpanel::LockStatusPanel::switchLed(lamp(form, "LedGraphe"), true);
    form.findChild<frontpanel::ReadoutsPanel*>()->showVideoFormat("16/9");
    kvtest::control<QLabel>(form, "couleurTxt")->clear();
    kvtest::tick(form);
    EXPECT_EQ(kvtest::shownText(form, "couleurTxt"), QString::number(0x804020));
    frontpanel::LockStatusPanel::switchLed(lamp(form, "LedGraphe"), false);
}

}  // namespace

namespace {

// The "TS from" choice tells the window which error counter to show: the demodulator's view
// hides the first counter's caption and counts packets on the chip, the others show it again.
TEST(TsStatisticsPanel, TheTsFromChoiceSwitchesTheFirstErrorCounter) {
    Station s;
    auto& form = s.form();
    auto* const panel = form.findChild<frontpanel::TsStatisticsPanel*>();
    ASSERT_NE(panel, nullptr);
    auto* const source = kvtest::control<controls::RadioGroup>(form, "TSdisplayModeRg");
    auto* const caption = kvtest::control<QLabel>(form, "Error1Text");
    auto* const packetRate = kvtest::control<QTimer>(form, "TmrfaitMesureTSrate");
    kvtest::tick(form);
    ASSERT_FALSE(caption->text().isEmpty());
    QWidget* const instruments = caption->parentWidget();
    const QRect place = caption->geometry();
    const QImage withCaption = instruments->grab(place).toImage();
    std::vector<bool> views;
    QObject::connect(panel, &frontpanel::TsStatisticsPanel::errorCountViewChanged,
                     [&](bool demodView) { views.push_back(demodView); });
    const struct {
        int item;
        bool demodView;
    } cases[] = {{3, true}, {0, false}, {3, true}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        source->setItemIndex(c.item);
        ASSERT_EQ(views, std::vector<bool>{c.demodView});
        views.clear();
        EXPECT_EQ(caption->isHidden(), c.demodView);
        EXPECT_EQ(packetRate->isActive(), c.demodView);
        const QImage shown = instruments->grab(place).toImage();
        EXPECT_EQ(shown == withCaption, !c.demodView);
        if (c.demodView) {
            EXPECT_EQ(kvtest::shownText(form, "NbErr1Txt"), "--------");
        }
    }
}

}  // namespace
