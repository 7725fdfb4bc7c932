// A board that stops answering while the receiver runs: an MPSSE engine fallen silent, a
// demodulator that refuses every byte, a board unplugged. The window thread is not held, the
// channel is not hammered, and the log and the front panel say what happened.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <cstdlib>
#include <span>
#include <thread>

#include "frontpanel/tuning_panel.h"
#include "sim/sim_time.h"
#include "tests/startup_fixture.h"
#include "tests/window_view.h"

namespace {

// The default station, tuned and locked, on a delay clock that moves about as a real board's
// time would (a microsecond per reading) and a simulator clock the test moves. Without its TS
// reader unless asked: the reader's sleeps would move the delay clock on from its own thread.
struct LockedStation {
    explicit LockedStation(sim::Scenario scenario = sim::defaultScenario(), bool reader = false)
        : library(scenario) {
        library.setTimeSource(time.source());
        frontpanel::StartupEnvironment environment;
        environment.executablePath = kvtest::programPath();
        form = std::make_unique<frontpanel::TfrmMain>(library, boxes, clock, environment);
        form->FormCreate();
        form->findChild<frontpanel::TsReaderLink*>()->StartGetTSThread();
        kvtest::control<frontpanel::TuningPanel>(*form, "TuningPanel")->btnConfigureSRClick(1);
        time.advance(std::chrono::seconds(1));
        kvtest::tick(*form);
        EXPECT_TRUE(
            form->findChild<frontpanel::TsReaderLink*>()->readerState().TsThreadRunning.load());
        if (!reader) {
            form->findChild<frontpanel::TsReaderLink*>()->stopTsReader();
        }
    }
    sim::SimBoard& board() { return library.board(0); }
    // One tick as the window's timer runs it, after the timer's period; returns the time the
    // tick held the window thread on the delay clock.
    std::int64_t tick() {
        clock.sleepMs(200);
        time.advance(std::chrono::milliseconds(200));
        const auto before = clock.elapsedUs();
        kvtest::tick(*form);
        return clock.elapsedUs() - before;
    }
    bool logged(const QString& part) const { return !form->logLines().filter(part).isEmpty(); }

    sim::ManualTime time;
    sim::SimLibrary library;
    platform::RecordingMessageBoxes boxes;
    platform::FastDelayClock clock{true, 1};
    std::unique_ptr<frontpanel::TfrmMain> form;
};

TEST(BoardLink, ASilentEngineHoldsNoTickAndShowsTheBoardLost) {
    LockedStation s;
    auto& form = *s.form;
    ASSERT_TRUE(kvtest::control<controls::PictureLed>(form, "LedLockDefinitif")->isOn());

    s.board().engine().setSilent(true);
    QElapsedTimer wall;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        wall.start();
        EXPECT_LT(s.tick(), 1'000'000);
        // A generous bound on the real clock too, for a loaded machine.
        EXPECT_LT(wall.elapsed(), 20'000);
    }
    EXPECT_TRUE(form.link().receiverCore().i2c.channelALost());
    EXPECT_TRUE(s.logged("I2C channel A does not answer: board lost"));
    EXPECT_EQ(kvtest::shownText(form, "DemodStateTxt"), "board lost");
    EXPECT_FALSE(kvtest::control<controls::PictureLed>(form, "LedLockDefinitif")->isOn());
    EXPECT_FALSE(kvtest::control<controls::PictureLed>(form, "LedCar_lock")->isOn());
    EXPECT_EQ(kvtest::control<controls::TzLed>(form, "zLedSync")->LEDColor(), controls::lctRed);
    EXPECT_EQ(kvtest::control<controls::TzLed>(form, "zLedTSdataStatus")->LEDColor(),
              controls::lctRed);

    // A handler that reads and writes the demodulator returns at once.
    const auto before = s.clock.elapsedUs();
    form.findChild<frontpanel::NimStartup*>()->RgTSerrorBitClick();
    EXPECT_LT(s.clock.elapsedUs() - before, 1000);

    // The engine answers again: a NIM reset tries again and the status display takes over.
    s.board().engine().setSilent(false);
    form.findChild<frontpanel::NimStartup*>()->ResetNIMClick();
    kvtest::settle(form);
    EXPECT_FALSE(form.link().receiverCore().i2c.channelALost());
    s.time.advance(std::chrono::seconds(1));
    s.tick();
    EXPECT_NE(kvtest::shownText(form, "DemodStateTxt"), "board lost");
    EXPECT_TRUE(kvtest::control<controls::PictureLed>(form, "LedLockDefinitif")->isOn());
}

TEST(BoardLink, ADemodulatorThatRefusesEveryByteIsNotHammeredAndIsNamed) {
    LockedStation s;
    auto& form = *s.form;
    auto& bus = s.board().bus();
    const std::uint8_t demod = form.link().receiverCore().driver.DemodAddress;
    bus.nackFrom(demod, bus.deviceTransactions(demod));

    const auto writes = s.board().countersA().writes;
    const auto start = s.clock.elapsedUs();
    for (int i = 0; i < 60; ++i) {
        s.tick();
    }
    const double seconds = static_cast<double>(s.clock.elapsedUs() - start) / 1e6;
    ASSERT_GT(seconds, 10.0);
    // A probe of the silent device every few seconds, and the other devices' traffic.
    EXPECT_LT(static_cast<double>(s.board().countersA().writes - writes) / seconds, 2000.0);
    EXPECT_TRUE(s.logged(QString::asprintf("I2C device at $%02X stopped answering", demod)));
    EXPECT_FALSE(form.link().receiverCore().i2c.channelALost());

    // Answering again: named in the log within a few probes.
    bus.nackFrom(demod, UINT64_MAX);
    for (int i = 0; i < 60 && !s.logged("answers again"); ++i) {
        s.tick();
    }
    EXPECT_TRUE(s.logged(QString::asprintf("I2C device at $%02X answers again", demod)));
}

// The colour at the middle of a lamp as the user sees it.
QColor lampColour(QWidget* lamp) {
    const QImage shot = lamp->grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}
bool grey(const QColor& c) {
    return std::abs(c.red() - c.green()) < 30 && std::abs(c.green() - c.blue()) < 30;
}
bool green(const QColor& c) {
    return c.green() > c.red() + 60 && c.green() > c.blue() + 60;
}

TEST(BoardLink, ADemodulatorLeftAloneShowsItsReadingsAsUnknownAndIsLoggedOncePerPause) {
    LockedStation s;
    auto& form = *s.form;
    auto& bus = s.board().bus();
    const std::uint8_t demod = form.link().receiverCore().driver.DemodAddress;
    const char* const skyLamps[] = {"LedCar_lock", "LedTimingLock", "LedLockDefinitif"};
    const char* const cyanLamps[] = {"ledFEC", "LedViterbiOuLDPC", "LedTS_OK", "LedTSDataPresent"};
    const char* const colourLamps[] = {"zLedCarrier", "zLedSync", "zLedTSdataStatus"};
    const auto lamp = [&](const char* name) { return kvtest::control(form, name); };
    for (int i = 0; i < 5; ++i) {
        s.tick();
    }
    for (const char* name : skyLamps) {
        ASSERT_TRUE(green(lampColour(lamp(name)))) << name;
    }
    const QString standard = kvtest::shownText(form, "DemodStateTxt");
    ASSERT_EQ(standard, "DVB-S2");
    const auto vberLines = [&] { return form.logLines().filter("vber mal lu").size(); };
    const auto refuse = [&] {
        const auto before = vberLines();
        bus.nackFrom(demod, bus.deviceTransactions(demod));
        // Some 20 s: several probes of the silent device, every one refused.
        for (int i = 0; i < 100; ++i) {
            s.tick();
        }
        return vberLines() - before;
    };

    EXPECT_EQ(refuse(), 1);
    for (const auto& names :
         {std::span<const char* const>(skyLamps), std::span<const char* const>(cyanLamps),
          std::span<const char* const>(colourLamps)}) {
        for (const char* name : names) {
            EXPECT_TRUE(grey(lampColour(lamp(name)))) << name;
        }
    }
    EXPECT_EQ(kvtest::shownText(form, "DemodStateTxt"), "not answering");
    EXPECT_EQ(kvtest::shownText(form, "StNoise"), "- - dB");
    EXPECT_EQ(kvtest::shownText(form, "StNiveaudBm"), "- - dBm");
    EXPECT_EQ(kvtest::shownText(form, "FecTxt"), "   ??????   ");

    // Answering again: the readings come back.
    bus.nackFrom(demod, UINT64_MAX);
    for (int i = 0; i < 60 && !s.logged("answers again"); ++i) {
        s.tick();
    }
    s.tick();
    s.tick();
    for (const char* name : skyLamps) {
        EXPECT_TRUE(green(lampColour(lamp(name)))) << name;
    }
    for (const char* name : colourLamps) {
        EXPECT_TRUE(green(lampColour(lamp(name)))) << name;
    }
    EXPECT_EQ(kvtest::shownText(form, "DemodStateTxt"), standard);
    EXPECT_TRUE(kvtest::shownText(form, "StNoise").endsWith("dB"));
    EXPECT_NE(kvtest::shownText(form, "StNoise"), "- - dB");
    EXPECT_NE(kvtest::shownText(form, "FecTxt"), "   ??????   ");

    // A second pause is said once again.
    EXPECT_EQ(refuse(), 1);
}

TEST(BoardLink, AnUnpluggedBoardIsSaidInTheLogAndOnTheWindow) {
    sim::Scenario scenario = sim::defaultScenario();
    scenario.boards[0].unplugAfterSeconds = 1.0;
    LockedStation s(scenario, true);
    auto& form = *s.form;
    s.time.advance(std::chrono::seconds(2));
    s.library.pump();
    ASSERT_TRUE(s.board().channelB().unplugged());
    // The reader meets the failure on its own thread; the ticks take up what it reports.
    for (int i = 0; i < 200 && !s.logged("no more USB device"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        s.tick();
    }
    EXPECT_TRUE(s.logged("no more USB device: the board was unplugged"));
    EXPECT_EQ(form.logLines().filter("no more USB device").size(), 1);
    EXPECT_EQ(kvtest::shownText(form, "DemodStateTxt"), "unplugged");
    EXPECT_EQ(kvtest::control<controls::TzLed>(form, "zLedTSdataStatus")->LEDColor(),
              controls::lctRed);
    EXPECT_FALSE(kvtest::control<controls::PictureLed>(form, "LedLockDefinitif")->isOn());
    EXPECT_TRUE(form.link().receiverCore().i2c.channelALost());
}

}  // namespace
