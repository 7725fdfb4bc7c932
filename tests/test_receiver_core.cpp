// The receiver core's measurement tick: its snapshot of a locked station and of a lost board,
// taken without the window's display; and the window with the core on a thread of its own.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "boardlink/stv09xx_fields.h"
#include "boardlink/stv09xx_regs.h"
#include "frontpanel/carrier_loop_panel.h"
#include "frontpanel/fec_panel.h"
#include "frontpanel/search_panel.h"
#include "frontpanel/tuning_panel.h"
#include "platform/delphi_format.h"
#include "receiver/receiver_core.h"
#include "sim/sim_time.h"
#include "tests/controls_events.h"
#include "tests/startup_fixture.h"
#include "tests/thread_tally_library.h"
#include "tests/threaded_window.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

using kvtest::StartupRun;
using receiver::TickStep;

namespace {

using kvtest::ThreadTallyLibrary;

using kvtest::coreOnItsThread;
using kvtest::runUntil;
using kvtest::showsAllTheCoreHandedBack;
using kvtest::showsS2Lock;
using kvtest::ThreadedWindow;

sim::Scenario station(const char* standard, const char* modcod) {
    return StartupRun::fromJson(std::string(R"({"board": {"model": "r2", "nim": "5", "signals": [
            {"frequencyKhz": 1255000, "symbolRateKs": 250, "cnDb": 15, "standard": ")") +
                                standard + R"(", "modcod": ")" + modcod + R"("}]}})");
}

// A station tuned by the window's start-up and first preset, on a clock the test moves; the
// core is then asked for ticks directly.
struct TunedStation {
    explicit TunedStation(const sim::Scenario& scenario) : run(scenario) {
        run.library.setTimeSource(time.source());
        run.form->FormCreate();
        kvtest::control<frontpanel::TuningPanel>(*run.form, "TuningPanel")->btnConfigureSRClick(1);
        time.advance(std::chrono::seconds(2));
    }
    frontpanel::TfrmMain& form() { return *run.form; }
    // What the window would decide, written out: the path, the clocks and what to read.
    receiver::TickRequest request() {
        receiver::TickRequest q;
        q.nimType = form().link().receiverState().NimType;
        q.demodAddress = form().link().receiverCore().driver.DemodAddress;
        q.pathOffset = form().link().receiverCore().driver.DemodPathOffset;
        q.masterClock = form().link().receiverCore().driver.MasterClock;
        q.masterClockStv0910 = form().link().receiverCore().driver.MasterClockStv0910;
        q.symbolRateKs = 250;
        q.agc2Ref = 57;
        q.dvbModeIndex = 2;  // automatic
        q.lockTimeDue = true;
        return q;
    }
    sim::ManualTime time;
    StartupRun run;
};

TEST(ReceiverCoreTick, ALockedStationGivesItsReadingsInOneSnapshot) {
    struct Case {
        const char* standard;
        const char* modcod;
        int header;  // DMDSTATE bits 6-5
        bool s2;
        std::uint8_t punctureRate;  // DVB-S: 3/4
    } const cases[] = {{"DVB-S2", "QPSK 2/3", 2, true, 0}, {"DVB-S", "3/4", 3, false, 0x34}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.standard);
        TunedStation s(station(c.standard, c.modcod));
        receiver::ReceiverCore& core = s.form().link().receiverCore();
        ASSERT_FALSE(core.threaded());
        receiver::TickRequest q = s.request();
        q.serial = 7;
        const auto exchanges = s.run.library.board(0).countersA().exchanges;
        const receiver::TickReadings r = core.measure(q);

        EXPECT_EQ(r.serial, 7u);
        ASSERT_TRUE(r.ok(TickStep::DemodStatus));
        EXPECT_EQ((r.dmdState >> 5) & 0x03, c.header);
        EXPECT_EQ(r.dStatus & 0x88, 0x88) << "carrier and lock";
        EXPECT_EQ(r.tsStatus & 0x81, 0x81) << "TS lock";
        EXPECT_TRUE(r.agc1Ok && r.agc2Ok);
        EXPECT_TRUE(r.ok(TickStep::CarrierLock));
        ASSERT_TRUE(r.ok(TickStep::SymbolRate));
        EXPECT_NEAR(r.symbolRate, 250'000, 2'500);
        ASSERT_TRUE(r.ok(TickStep::CarrierToNoise));
        EXPECT_NEAR(r.cn / 10.0, 15.0, 1.5);
        EXPECT_TRUE(r.ok(TickStep::TimingLock));
        EXPECT_TRUE(r.ok(TickStep::CarrierOffset));
        EXPECT_TRUE(r.ok(TickStep::LockTime)) << "asked for on TS lock";
        EXPECT_TRUE(r.ok(TickStep::ErrorCounters));
        EXPECT_EQ(r.counter2, 0);
        EXPECT_TRUE(r.ok(TickStep::PowerIq));
        EXPECT_TRUE(r.ok(TickStep::ViterbiErrors)) << "the decoder's LED comes on with the lock";
        // The standard decides the FEC reads: the puncture rate for DVB-S, the MODCOD
        // registers and the LDPC count for DVB-S2.
        EXPECT_EQ(r.has(TickStep::PunctureRate), !c.s2);
        EXPECT_EQ(r.has(TickStep::ModcodRegisters), c.s2);
        EXPECT_EQ(r.has(TickStep::LdpcErrors), c.s2);
        if (c.s2) {
            EXPECT_EQ(r.modcodRegs[0] & 0x7F, r.modcodRegs[1] & 0x7F);
            EXPECT_EQ(r.modcodRegs[1] & 0x7F, r.modcodRegs[2] & 0x7F);
            EXPECT_EQ((r.modcodRegs[2] >> 2) & 0x1F, 6) << "QPSK 2/3";
        } else {
            EXPECT_EQ(r.puncture, c.punctureRate);
        }
        EXPECT_FALSE(r.has(TickStep::TsStatus)) << "the status step read TSSTATUS";
        EXPECT_FALSE(r.channelLost);
        EXPECT_LE(s.run.library.board(0).countersA().exchanges - exchanges, 35u);
    }
}

// The steps the window turns off are not read; a failed status read leaves the TS lock to a
// read of its own.
TEST(ReceiverCoreTick, TheRequestChoosesTheOptionalReads) {
    TunedStation s(station("DVB-S2", "QPSK 2/3"));
    receiver::TickRequest q = s.request();
    q.readNoiseFrame = false;
    q.readPowerIq = false;
    q.readErrorCounters = false;
    q.lockTimeDue = false;
    const receiver::TickReadings r = s.form().link().receiverCore().measure(q);
    for (TickStep step : {TickStep::NoiseFrame, TickStep::PowerIq, TickStep::ErrorCounters,
                          TickStep::LockTime, TickStep::LnaGain}) {
        EXPECT_FALSE(r.has(step)) << static_cast<int>(step);
    }
    EXPECT_TRUE(r.ok(TickStep::CarrierToNoise));
}

TEST(ReceiverCoreTick, ALostBoardFailsEveryStepAndSaysSo) {
    sim::ManualTime time;
    sim::SimLibrary library(sim::defaultScenario());
    library.setTimeSource(time.source());
    platform::RecordingMessageBoxes boxes;
    platform::FastDelayClock clock{true, 1};
    frontpanel::StartupEnvironment environment;
    environment.executablePath = kvtest::programPath();
    frontpanel::TfrmMain form(library, boxes, clock, environment);
    form.FormCreate();
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->btnConfigureSRClick(1);
    time.advance(std::chrono::seconds(2));
    receiver::TickRequest q = kvtest::tickDisplay(form).tickRequest();
    ASSERT_TRUE(form.link().receiverCore().measure(q).ok(TickStep::DemodStatus));

    library.board(0).engine().setSilent(true);
    receiver::TickReadings r;
    for (int i = 0; i < 5 && !r.channelLost; ++i) {
        r = form.link().receiverCore().measure(q);
    }
    EXPECT_TRUE(r.channelLost);
    EXPECT_FALSE(r.ok(TickStep::DemodStatus));
    EXPECT_TRUE(r.has(TickStep::TsStatus)) << "TSSTATUS read on its own";
    EXPECT_FALSE(r.ok(TickStep::TsStatus));
    EXPECT_FALSE(r.agc1Ok || r.agc2Ok);
    for (std::size_t k = 0; k < static_cast<std::size_t>(TickStep::Count); ++k) {
        EXPECT_FALSE(r.read[k]) << k;
    }
    // Nothing the lock would have called for.
    EXPECT_FALSE(r.has(TickStep::ModcodRegisters));
    EXPECT_FALSE(r.has(TickStep::PunctureRate));
    EXPECT_FALSE(r.has(TickStep::LockTime));
}

// The program's mode: the core on its own thread, the window showing its snapshots.
TEST(ReceiverCoreThread, TheWindowLocksTheDefaultStationAndShowsMovingNumbers) {
    ThreadedWindow window;
    frontpanel::TfrmMain& form = window.form;
    // As the program: showing the window starts the ticks, the TS reader and the first preset
    // (the beacon); the station is the next one, chosen while the core's ticks run.
    ASSERT_TRUE(window.start());
    // Past the lock's first ticks (the FEC named once), the display reads nothing itself.
    ASSERT_TRUE(window.lockStation());
    const std::uint64_t shown = kvtest::tickDisplay(form).ticksShown();
    const std::uint64_t readByWindow = kvtest::tickDisplay(form).tickStepsReadByWindow();
    ASSERT_GT(shown, 0u);
    // The ticks go on, each a new snapshot: the stream's rate moves from tick to tick while
    // the locked signal's numbers stay shown.
    std::set<QString> rates;
    std::uint64_t last = shown;
    ASSERT_TRUE(runUntil(
        [&] {
            if (kvtest::tickDisplay(form).ticksShown() != last) {
                last = kvtest::tickDisplay(form).ticksShown();
                rates.insert(kvtest::shownText(form, "ByteReceivedTxt"));
            }
            return kvtest::tickDisplay(form).ticksShown() >= shown + 5 && rates.size() >= 2;
        },
        60'000))
        << rates.size();
    EXPECT_EQ(kvtest::tickDisplay(form).tickStepsReadByWindow(), readByWindow);
    EXPECT_TRUE(kvtest::lampOn(form, "LedLockDefinitif"));
    EXPECT_EQ(kvtest::shownText(form, "SRtrouveTxt"), "250 kS/s");
    EXPECT_TRUE(kvtest::shownText(form, "StFreqReal").startsWith("12549"))
        << kvtest::shownText(form, "StFreqReal").toStdString();
    EXPECT_FALSE(kvtest::shownText(form, "StNoise").isEmpty());
    EXPECT_GT(kvtest::control<controls::AngularGauge>(form, "MeterNoise")->value(), 5.0);
    EXPECT_TRUE(runUntil(
        [&] { return kvtest::tsReaderLink(form).readerState().TsThreadRunning.load(); }, 60'000));
    form.btnExitClick();
}

// The constellation's samples and the TS rates, asked for by the window's timers and display,
// are read on the core's thread and shown by the window.
TEST(ReceiverCoreThread, TheSamplerAndTheTsRatesReadOnTheCoresThread) {
    sim::SimLibrary simulator(sim::defaultScenario());
    ThreadTallyLibrary library(simulator);
    ThreadedWindow window(library);
    frontpanel::TfrmMain& form = window.form;
    auto* const constellation = form.findChild<frontpanel::ConstellationPanel*>();
    auto* const tsStatistics = form.findChild<frontpanel::TsStatisticsPanel*>();
    ASSERT_TRUE(window.start());
    ASSERT_TRUE(window.lockStation());

    // The packet-count timer runs beside the sampler.
    kvtest::control<controls::RadioGroup>(form, "TSdisplayModeRg")->setItemIndex(3);
    if (!kvtest::control<QTimer>(form, "TmrfaitMesureTSrate")->isActive()) {
        tsStatistics->TSdisplayModeRgClick();
    }
    ASSERT_TRUE(kvtest::control<QTimer>(form, "TmrfaitMesureTSrate")->isActive());
    ASSERT_TRUE(form.link().receiverCore().constellationSampling());
    constellation->clearConstellation();
    QLabel* const bitrate = kvtest::control<QLabel>(form, "FIFOtsBitRateTxt");
    QLabel* const speed = kvtest::control<QLabel>(form, "TSspeedTxt");
    bitrate->clear();
    speed->clear();

    library.watch(std::this_thread::get_id());
    const std::uint64_t byWindow = library.watchedWrites();
    const std::uint64_t byOthers = library.otherWrites();
    // The debug panel's TS rates, as its display asks for them.
    tsStatistics->AfficheFIFOTsBitrate();
    tsStatistics->AfficheTsSpeed();
    const auto pointsOff = [&] {
        int n = 0;
        for (const QPoint& p : constellation->constellationPoints()) {
            n += std::abs(p.x()) >= 8 || std::abs(p.y()) >= 8;
        }
        return n;
    };
    const std::uint64_t shown = kvtest::tickDisplay(form).ticksShown();
    ASSERT_TRUE(runUntil(
        [&] {
            return pointsOff() >= 900 && !bitrate->text().isEmpty() && !speed->text().isEmpty() &&
                   kvtest::tickDisplay(form).ticksShown() >= shown + 5;
        },
        60'000))
        << "points: " << pointsOff() << ", rate: " << bitrate->text().toStdString()
        << ", speed: " << speed->text().toStdString();
    EXPECT_EQ(library.watchedWrites(), byWindow);
    EXPECT_GT(library.otherWrites(), byOthers);
    // 250 kS/s QPSK 2/3 carries some 330 kb/s.
    const QString rate = bitrate->text();
    ASSERT_TRUE(rate.endsWith("b/s")) << rate.toStdString();
    const double bitsPerSecond = QString(rate).remove(',').chopped(3).toDouble();
    EXPECT_GT(bitsPerSecond, 250'000.0) << rate.toStdString();
    EXPECT_LT(bitsPerSecond, 450'000.0) << rate.toStdString();
    EXPECT_TRUE(speed->text().startsWith('$')) << speed->text().toStdString();
    form.btnExitClick();
}

// A lock loss and the relock with the core on its thread: the loss's decoder stop and search
// restart, and the relock's steps, make their chip exchanges on the core's thread only.
TEST(ReceiverCoreThread, ALockLossAndTheRelockLeaveTheChipToTheCore) {
    ThreadedWindow window;
    frontpanel::TfrmMain& form = window.form;
    sim::SimLibrary& library = window.simulator();
    ASSERT_TRUE(window.start());
    ASSERT_TRUE(window.lockStation());
    window.constellationOff();

    const std::uint64_t awayBefore = form.link().receiverCore().i2c.TransactionsAwayFromHome.load();
    const std::uint64_t readBefore = kvtest::tickDisplay(form).tickStepsReadByWindow();
    const int searchesBefore = form.link().tuningState().SearchStartCount;
    // The station fades out: the tick sees the loss and restarts the search.
    library.setSignalPresent(0, 0, false);
    ASSERT_TRUE(runUntil(
        [&] {
            return !kvtest::lampOn(form, "LedLockDefinitif") &&
                   form.link().tuningState().SearchStartCount > searchesBefore;
        },
        60'000));
    ASSERT_TRUE(window.waitTicks(3));
    ASSERT_TRUE(form.link().receiverCore().drain());
    EXPECT_EQ(form.link().receiverCore().i2c.TransactionsAwayFromHome.load(), awayBefore)
        << "after the loss";
    // It comes back: the restarted search finds it again.
    library.setSignalPresent(0, 0, true);
    ASSERT_TRUE(window.waitForLock());
    ASSERT_TRUE(window.waitTicks(3));
    EXPECT_EQ(form.link().receiverCore().i2c.TransactionsAwayFromHome.load(), awayBefore)
        << "after the relock";
    EXPECT_EQ(kvtest::tickDisplay(form).tickStepsReadByWindow(), readBefore);
    EXPECT_TRUE(kvtest::lampOn(form, "LedViterbiOuLDPC"));
    form.btnExitClick();
}

// The window's own events while the board starts: a timer's beats and a queued call on the
// window's thread, each noting whether the board was starting when it ran.
struct WindowEvents {
    explicit WindowEvents(frontpanel::TfrmMain& form) : m_form(form) {
        QObject::connect(&beat, &QTimer::timeout, [this] {
            if (m_form.boardStarting()) {
                ++beatsWhileStarting;
            }
        });
        beat.start(5);
        QMetaObject::invokeMethod(
            &form, [this] { queuedRanWhileStarting = m_form.boardStarting(); },
            Qt::QueuedConnection);
    }
    QTimer beat;
    int beatsWhileStarting = 0;
    bool queuedRanWhileStarting = false;

  private:
    frontpanel::TfrmMain& m_form;
};

// The board's start-up and the NIM reset with the core on its thread: the window's thread makes
// no driver call, its events run meanwhile, and the log is the one of the start-up inline.
TEST(ReceiverCoreThread, TheBoardStartsOnTheCoresThreadWhileTheWindowRunsItsEvents) {
    StartupRun inlineRun(sim::defaultScenario());
    inlineRun.form->FormCreate();
    ASSERT_FALSE(inlineRun.form->terminateRequested());
    const QStringList inlineStart = inlineRun.form->logLines();
    inlineRun.form->findChild<frontpanel::NimStartup*>()->ResetNIMClick();
    const QStringList inlineReset = inlineRun.form->logLines().mid(inlineStart.size());

    sim::SimLibrary sim(sim::defaultScenario());
    ThreadTallyLibrary library(sim);
    library.watch(std::this_thread::get_id());
    ThreadedWindow window(library);
    frontpanel::TfrmMain& form = window.form;
    {
        SCOPED_TRACE("start-up");
        WindowEvents events(form);
        form.FormCreate();
        ASSERT_FALSE(form.terminateRequested()) << window.boxes.texts.join('|').toStdString();
        EXPECT_EQ(form.link().receiverState().NimType,
                  inlineRun.form->link().receiverState().NimType);
        // The show handler follows in the same call and adds its lines after these.
        EXPECT_EQ(form.logLines().mid(0, inlineStart.size()), inlineStart);
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(form.startupState().FormShown);
        EXPECT_EQ(form.link().receiverCore().i2c.TransactionsAwayFromHome.load(), 0u);
        EXPECT_EQ(library.watchedCalls(), 0u);
        EXPECT_GT(library.otherWrites(), 0u);
        EXPECT_TRUE(events.queuedRanWhileStarting);
        EXPECT_GT(events.beatsWhileStarting, 0);
        EXPECT_FALSE(form.boardStarting());
    }
    ASSERT_TRUE(window.firstTicks());
    {
        SCOPED_TRACE("NIM reset");
        window.constellationOff();
        ASSERT_TRUE(form.link().receiverCore().drain());
        const std::uint64_t away = form.link().receiverCore().i2c.TransactionsAwayFromHome.load();
        const std::uint64_t calls = library.watchedCalls();
        const std::uint64_t writes = library.otherWrites();
        WindowEvents events(form);
        const qsizetype before = form.logLines().size();
        form.findChild<frontpanel::NimStartup*>()->ResetNIMClick();
        EXPECT_EQ(form.logLines().mid(before), inlineReset);
        EXPECT_EQ(form.link().receiverCore().i2c.TransactionsAwayFromHome.load(), away);
        EXPECT_EQ(library.watchedCalls(), calls);
        EXPECT_GT(library.otherWrites(), writes);
        EXPECT_TRUE(events.queuedRanWhileStarting);
        EXPECT_GT(events.beatsWhileStarting, 0);
        // The ticks go on afterwards.
        const std::uint64_t shown = kvtest::tickDisplay(form).ticksShown();
        EXPECT_TRUE(
            runUntil([&] { return kvtest::tickDisplay(form).ticksShown() >= shown + 2; }, 60'000));
    }
    form.btnExitClick();
}

// The window closed while the board starts: the start-up stops at its next step, the exit
// sequence runs (on the core's thread) and the program ends; closed during a NIM reset, the
// reset ends first and the window closes after it.
TEST(ReceiverCoreThread, AWindowClosedWhileTheBoardStartsEndsCleanly) {
    {
        SCOPED_TRACE("start-up");
        ThreadedWindow window;
        frontpanel::TfrmMain& form = window.form;
        // Closed once the NIM is known, in the middle of its start.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (form.link().receiverState().NimType != 0 && form.boardStarting()) {
                closer.stop();
                form.close();
            }
        });
        closer.start(0);
        form.FormCreate();
        EXPECT_TRUE(form.terminateRequested());
        EXPECT_EQ(form.exitCode(), 0);
        EXPECT_FALSE(form.isVisible());
        EXPECT_FALSE(form.startupState().FormShown);
        EXPECT_FALSE(form.boardStarting());
        EXPECT_FALSE(form.logLines().contains("lancement FULL INITIALISATION"));
        // The exit closed the board's channels, from the core's thread.
        EXPECT_FALSE(form.link().receiverCore().i2c.ChannelAOpen.load());
        EXPECT_TRUE(form.startupState().UsbClosed);
        EXPECT_EQ(form.link().receiverCore().i2c.TransactionsAwayFromHome.load(), 0u);
        EXPECT_TRUE(window.boxes.texts.isEmpty()) << window.boxes.texts.join('|').toStdString();
    }
    {
        SCOPED_TRACE("NIM reset");
        ThreadedWindow window;
        frontpanel::TfrmMain& form = window.form;
        ASSERT_TRUE(window.create());
        ASSERT_TRUE(window.firstTicks());
        const qsizetype before = form.logLines().size();
        bool resetEndedFirst = false;
        QMetaObject::invokeMethod(
            &form, [&] { form.close(); }, Qt::QueuedConnection);
        form.findChild<frontpanel::NimStartup*>()->ResetNIMClick();
        // The reset ran to its end (its settings load and presets) before the close.
        resetEndedFirst = form.logLines().mid(before).contains("initializing STV0903STV/0913/0910");
        EXPECT_TRUE(resetEndedFirst);
        // The close is taken during the reset, or at once after it when the reset's steps left
        // no turn of the event loop before they ended.
        EXPECT_TRUE(runUntil([&] { return !form.isVisible(); }, 10'000));
        EXPECT_TRUE(form.exiting());
        EXPECT_FALSE(form.link().receiverCore().i2c.ChannelAOpen.load());
    }
}

// With the core on its thread and a station locked, what the user does on the carrier-loop
// controls reaches the chip from the core's thread only; the exit's board steps too.
TEST(ReceiverCoreThread, TheLoopControlsAndTheExitLeaveTheChipToTheCore) {
    ThreadedWindow window;
    frontpanel::TfrmMain& form = window.form;
    sim::SimLibrary& library = window.simulator();
    ASSERT_TRUE(window.start());
    ASSERT_TRUE(window.lockStation());
    window.constellationOff();
    ASSERT_TRUE(form.link().receiverCore().drain());
    const std::uint16_t offset = form.link().receiverCore().driver.DemodPathOffset;
    sim::RegisterFileDevice* const demod =
        library.board(0).device(form.link().receiverCore().driver.DemodAddress);
    ASSERT_NE(demod, nullptr);
    // Read once the core has nothing left to do.
    const auto field = [&](boardlink::Field f) {
        const auto address = static_cast<std::uint16_t>(f.Address - (f.Path ? offset : 0));
        return (demod->reg(address) & f.Mask) >> f.Shift;
    };

    enum class Kind { Slider, CheckBox, Item };
    struct Action {
        const char* control;
        Kind kind;
        boardlink::Field field;
        int item = 0;  // the item chosen
    };
    namespace fld = boardlink::fld;
    const Action actions[] = {
        {"TrackBarRTCalpha", Kind::Slider, fld::RTC_ALPHA},
        {"TBarPllcorrQPSK", Kind::Slider, fld::ACLC_EXPONENT},
        {"DelinThreshLockbar", Kind::Slider, fld::HYSTTHRESH_LOCK},
        {"RTCS2alphabar", Kind::Slider, fld::RTCS2_ALPHA},
        {"bit5", Kind::CheckBox, {0xF438, 5, 0x20, true}},
        {"IQmode", Kind::Item, fld::DEMOD_IQ_MODE, 2},
        {"RgQuadComp", Kind::Item, fld::AGC1CFG_QUADRATURE, 1},
        {"CFR2CFR1betaRg", Kind::Item, fld::CFR2CFR1_BETA, 5},
        {"rgLoop2", Kind::Item, fld::CAR2CFG_LOOP_ON, 0},
        // The register panel's: the search held while it changes, then let go (the lock may go
        // with it; the tick's restart is the core's too).
        {"RgAlgo", Kind::Item, fld::CAR2CFG_ALGO, 1},
    };
    const std::uint64_t awayBefore = form.link().receiverCore().i2c.TransactionsAwayFromHome.load();
    for (const Action& a : actions) {
        SCOPED_TRACE(a.control);
        QWidget* const control = kvtest::control(form, a.control);
        int expected = 0;
        if (a.kind == Kind::Slider) {
            auto* slider = qobject_cast<QSlider*>(control);
            ASSERT_NE(slider, nullptr);
            const int before = slider->value();
            kvtest::keyPress(slider, before == slider->maximum() ? Qt::Key_Left : Qt::Key_Right);
            expected = slider->value();
            ASSERT_NE(expected, before);
        } else if (a.kind == Kind::CheckBox) {
            auto* box = qobject_cast<QCheckBox*>(control);
            ASSERT_NE(box, nullptr);
            box->click();
            expected = box->isChecked() ? 1 : 0;
        } else {
            const QList<QRadioButton*> items = control->findChildren<QRadioButton*>();
            ASSERT_GT(items.size(), a.item);
            ASSERT_NE(a.item, static_cast<int>(field(a.field)));
            items[a.item]->click();
            expected = a.item;
        }
        ASSERT_TRUE(runUntil(
            [&] {
                return form.link().receiverCore().drain() &&
                       static_cast<int>(field(a.field)) == expected;
            },
            60'000))
            << "the chip holds " << field(a.field) << ", not " << expected;
        // What the window shows of it, and the ticks after.
        const std::uint64_t shown = kvtest::tickDisplay(form).ticksShown();
        ASSERT_TRUE(
            runUntil([&] { return kvtest::tickDisplay(form).ticksShown() >= shown + 2; }, 60'000));
        ASSERT_TRUE(form.link().receiverCore().drain());
        EXPECT_EQ(form.link().receiverCore().i2c.TransactionsAwayFromHome.load(), awayBefore);
    }

    const auto& engine = library.board(0).engine();
    const std::size_t highWrites = engine.highHistory().size();
    form.btnExitClick();
    EXPECT_EQ(form.link().receiverCore().i2c.TransactionsAwayFromHome.load(), awayBefore)
        << "at the exit";
    EXPECT_TRUE(form.startupState().UsbClosed);
    EXPECT_FALSE(form.link().receiverCore().i2c.ChannelAOpen);
    const auto& history = engine.highHistory();
    ASSERT_GT(history.size(), highWrites);
    EXPECT_EQ(history.back() & 0x60, 0x60);  // indicators off
    EXPECT_EQ(history.back() & 0x90, 0x00);  // LNB supply of input A off
    // The NIM's reset line pulsed low.
    EXPECT_NE(
        std::find(history.begin() + static_cast<std::ptrdiff_t>(highWrites), history.end(), 0x6E),
        history.end());
}

// The first lock and the steps around the TS with the core on its thread: the MODCOD read and
// shown, the TS watchdog's cold reset and short search, the reader's restart, the DVB-S2
// decoder path set as at a first lock without TS, the search mode shown. The window thread
// makes no channel-A exchange, and the restart's waits leave its event loop running.
TEST(ReceiverCoreThread, TheFirstLockAndTheTsStepsLeaveTheChipToTheCore) {
    ThreadedWindow window;
    frontpanel::TfrmMain& form = window.form;
    ASSERT_TRUE(window.create());
    const auto lockedS2 = [&] { return showsS2Lock(form); };
    const auto streamFlows = [&] {
        return lockedS2() && kvtest::lampOn(form, "LedTSDataPresent") &&
               kvtest::tsReaderLink(form).readerState().TsThreadRunning.load() &&
               kvtest::tsReaderLink(form).readerState().TsTotalBytes.load() > 0;
    };
    form.show();
    ASSERT_TRUE(window.firstTicks());
    window.tuneStation();
    const std::uint64_t away = form.link().receiverCore().i2c.TransactionsAwayFromHome.load();

    // The first lock: the FEC named from the MODCOD the simulator sends, the stream flowing.
    ASSERT_TRUE(window.waitForLock(streamFlows));
    ASSERT_TRUE(
        runUntil([&] { return kvtest::shownText(form, "FecTxt").startsWith("QPSK 2/3_"); }, 60'000))
        << kvtest::shownText(form, "FecTxt").toStdString();
    EXPECT_TRUE(kvtest::shownText(form, "CNneededTxt").endsWith(" dB"))
        << kvtest::shownText(form, "CNneededTxt").toStdString();
    EXPECT_TRUE(kvtest::shownText(form, "ComputedTSBitrateTxt").endsWith("kb/s"));
    EXPECT_EQ(form.link().receiverCore().i2c.TransactionsAwayFromHome.load(), away) << "first lock";

    // The extra panel's read-outs come with the ticks, from the first one asked for after it
    // showed (not the one in flight when it did).
    ASSERT_TRUE(runUntil([&] { return kvtest::tickDisplay(form).tickInFlight(); }, 60'000));
    auto* const extra = kvtest::control<frontpanel::ExtraSettingsPanel>(form, "ExtraPanel");
    extra->show();
    auto* const dcOffset = extra->findChild<QLabel*>("StIDCoffsetStatus");
    auto* const iqComp = extra->findChild<QLabel*>("StIQComp");
    ASSERT_TRUE(dcOffset && iqComp);
    dcOffset->clear();
    iqComp->clear();
    ASSERT_TRUE(
        runUntil([&] { return !dcOffset->text().isEmpty() && !iqComp->text().isEmpty(); }, 60'000));
    const std::uint64_t extraShown = kvtest::tickDisplay(form).ticksShown();
    ASSERT_TRUE(
        runUntil([&] { return kvtest::tickDisplay(form).ticksShown() >= extraShown + 3; }, 60'000));
    extra->hide();
    ASSERT_TRUE(form.link().receiverCore().drain());
    EXPECT_EQ(form.link().receiverCore().i2c.TransactionsAwayFromHome.load(), away)
        << "extra panel";

    // The watchdog sees TS lock without data: cold reset and a short search, then the relock.
    // A lock on the cold start makes the warm start possible; the watchdog forgets it.
    ASSERT_TRUE(runUntil([&] { return form.link().tuningState().WarmStartPossible; }, 60'000));
    const int searches = form.link().tuningState().SearchStartCount;
    kvtest::control<controls::RadioGroup>(form, "AlgoDeRecherche")->setItemIndex(4);
    ASSERT_TRUE(
        runUntil([&] { return kvtest::shownText(form, "SearchAlgo") == "Warm start"; }, 60'000));
    const std::uint64_t awayWatchdog =
        form.link().receiverCore().i2c.TransactionsAwayFromHome.load();
    // The reset and the short search are decided on the core and their tuning comes back with
    // their results; no tick measured before them is shown meanwhile (its lock would make the
    // warm start possible again, as a tick after them does).
    auto* const ticker = kvtest::control<QTimer>(form, "tmrUpdate");
    ticker->stop();
    ASSERT_TRUE(runUntil(
        [&] {
            return !kvtest::tickDisplay(form).tickInFlight() &&
                   !kvtest::tickDisplay(form).waitPending();
        },
        60'000));
    frontpanel::LockStatusPanel::switchLed(kvtest::control<controls::PictureLed>(form, "LedTS_OK"),
                                           true);
    frontpanel::LockStatusPanel::switchLed(
        kvtest::control<controls::PictureLed>(form, "LedTSDataPresent"), false);
    kvtest::tickDisplay(form).TimerLedTS_OKTimer();
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "AlgoDeRecherche")->itemIndex(), 2);
    ASSERT_TRUE(runUntil([&] { return showsAllTheCoreHandedBack(form); }, 60'000));
    EXPECT_FALSE(form.link().tuningState().WarmStartPossible);
    EXPECT_EQ(form.link().tuningState().SearchStartCount, searches + 1);
    EXPECT_EQ(form.link().receiverCore().tuning(), form.link().tuningState());
    ticker->start();
    ASSERT_TRUE(form.link().receiverCore().drain());
    ASSERT_TRUE(runUntil(
        [&] { return kvtest::shownText(form, "SearchAlgo") == "Cold start at SR_init"; }, 60'000))
        << kvtest::shownText(form, "SearchAlgo").toStdString();
    // Locked again, the stream going on (the lamp the test put out may stay out when no tick
    // saw the lock go).
    const auto beforeRelock = kvtest::tsReaderLink(form).readerState().TsTotalBytes.load();
    ASSERT_TRUE(runUntil(
        [&] {
            return lockedS2() && kvtest::tsReaderLink(form).readerState().TsThreadRunning.load() &&
                   kvtest::tsReaderLink(form).readerState().TsTotalBytes.load() > beforeRelock;
        },
        60'000))
        << kvtest::shownText(form, "DemodStateTxt").toStdString();
    EXPECT_EQ(form.link().receiverCore().i2c.TransactionsAwayFromHome.load(), awayWatchdog)
        << "watchdog";

    // The reader's restart waits 1.2 s; the window goes on meanwhile.
    kvtest::clickButton(form, "RestartGetTSbtn");
    EXPECT_TRUE(kvtest::tickDisplay(form).waitPending()) << "the restart waits on the event loop";
    ASSERT_TRUE(runUntil(
        [&] {
            return !kvtest::tickDisplay(form).waitPending() &&
                   kvtest::tsReaderLink(form).tsReader() != nullptr &&
                   kvtest::tsReaderLink(form).readerState().TsThreadRunning.load() &&
                   !kvtest::tsReaderLink(form).tsReader()->suspended();
        },
        60'000));
    const auto bytes = kvtest::tsReaderLink(form).readerState().TsTotalBytes.load();
    ASSERT_TRUE(runUntil(
        [&] { return kvtest::tsReaderLink(form).readerState().TsTotalBytes.load() > bytes; },
        60'000));

    // The DVB-S2 decoder path as a first lock without TS sets it (STOPCLK2 read back with the
    // STV0910's decoder bits 3, 2 and 0 set), and the TS lamps' reset's.
    const auto clk2Shown = [&] {
        if (!runUntil([&] { return !kvtest::shownText(form, "StopClk2txt").isEmpty(); }, 60'000)) {
            return -1;
        }
        bool hex = false;
        const int clk2 = kvtest::shownText(form, "StopClk2txt").mid(1).toInt(&hex, 16);
        return hex ? clk2 : -1;
    };
    kvtest::control<QLabel>(form, "StopClk2txt")->clear();
    EXPECT_TRUE(kvtest::control<frontpanel::FecPanel>(form, "FecPanel")->setLdpcFromTick());
    kvtest::lockStatusPanel(form)->AfficheDemodMode();
    EXPECT_EQ(clk2Shown() & 0x0D, 0x0D);
    for (controls::PictureLed* led :
         {kvtest::control<controls::PictureLed>(form, "LedBytesReceived"),
          kvtest::control<controls::PictureLed>(form, "LedGetTSthreadON"),
          kvtest::control<controls::PictureLed>(form, "LedTSDataPresent")}) {
        frontpanel::LockStatusPanel::switchLed(led, false);
    }
    frontpanel::LockStatusPanel::switchLed(kvtest::control<controls::PictureLed>(form, "LedTS_OK"),
                                           true);
    kvtest::control<QLabel>(form, "StopClk2txt")->clear();
    form.ResetTSLedbtnClick();
    EXPECT_GE(clk2Shown(), 0) << "the reset's decoder path (the one the DVB mode asks for)";
    ASSERT_TRUE(form.link().receiverCore().drain());
    EXPECT_EQ(form.link().receiverCore().i2c.TransactionsAwayFromHome.load(), awayWatchdog)
        << "restart and path";
    form.btnExitClick();
}

// The user's retunes and searches with the core on its thread: each one's chip steps run on the
// core's thread only, and the receiver finds the station again.
TEST(ReceiverCoreThread, TheUsersRetunesAndSearchesLeaveTheChipToTheCore) {
    ThreadedWindow window;
    frontpanel::TfrmMain& form = window.form;
    const auto locked = [&] { return showsS2Lock(form); };
    ASSERT_TRUE(window.start());
    ASSERT_TRUE(window.lockStation());
    window.constellationOff();

    const auto tuneTo = [&](const char* khz) {
        kvtest::control<QLineEdit>(form, "mskFrequency")->setText(QString::fromLatin1(khz));
        kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
    };
    const auto choose = [&](const char* group, int item) {
        kvtest::control<controls::RadioGroup>(form, group)->setItemIndex(item);
    };
    const auto stepUp = [&](const char* bar) {
        auto* const slider = kvtest::control<QSlider>(form, bar);
        slider->setValue(slider->value() + 1);
    };
    struct Action {
        const char* name;
        std::function<void()> run;
        // The station is lost first: the action tunes away from it.
        bool away = false;
        // The action starts a search of its own (the others only write a setting).
        bool searches = true;
    };
    const Action actions[] = {
        {"the frequency entry, 3 MHz away", [&] { tuneTo("01258000"); }, true, true},
        {"the frequency entry, back", [&] { tuneTo("01255000"); }, false, true},
        {"the search button", [&] { kvtest::clickButton(form, "Button3"); }, false, true},
        {"the derotator search", [&] { kvtest::clickButton(form, "Onesearch"); }},
        {"the reset button", [&] { kvtest::clickButton(form, "ResetColdBtn"); }, false, false},
        {"the symbol-rate entry",
         [&] {
             kvtest::control<QLineEdit>(form, "mskSymbolRate")->setText(QStringLiteral("00250"));
             form.findChild<frontpanel::SymbolRatePanel*>()->mskSymbolRateChange();
         },
         false, true},
        // The master clock moves: the window's symbol-rate word must follow the core's clock.
        {"the low-symbol-rate switch, on",
         [&] { kvtest::control<controls::TzcCheckBox>(form, "LowSRcheck")->setChecked(true); },
         false, true},
        {"the low-symbol-rate switch, off",
         [&] { kvtest::control<controls::TzcCheckBox>(form, "LowSRcheck")->setChecked(false); },
         false, true},
        // The station is DVB-S2: the DVB-S mode loses it, the DVB-S2 mode finds it again.
        {"the DVB-S mode", [&] { choose("DVBmodeRg", 0); }, true, false},
        {"the DVB-S2 mode", [&] { choose("DVBmodeRg", 1); }, false, true},
        {"the automatic mode", [&] { choose("DVBmodeRg", 2); }, false, true},
        {"the frame choice", [&] { choose("FrameRg", 1); }, false, true},
        {"the LNB voltage", [&] { choose("RgLNB", 1); }, false, false},
        {"the 22 kHz tone", [&] { choose("Rg22kHz", 1); }, false, false},
        {"the AGC1 reference", [&] { stepUp("AGC1RefBar"); }, false, false},
        {"the tuner bandwidth", [&] { stepUp("TBarBandWidth"); }, false, false},
    };
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        const std::uint64_t awayBefore =
            form.link().receiverCore().i2c.TransactionsAwayFromHome.load();
        const int searchesBefore = form.link().tuningState().SearchStartCount;
        action.run();
        if (action.away) {
            ASSERT_TRUE(
                runUntil([&] { return !kvtest::lampOn(form, "LedLockDefinitif"); }, 60'000));
        } else {
            ASSERT_TRUE(runUntil(
                [&] {
                    return locked() &&
                           (!action.searches ||
                            form.link().tuningState().SearchStartCount > searchesBefore);
                },
                60'000))
                << kvtest::shownText(form, "DemodStateTxt").toStdString();
        }
        ASSERT_TRUE(window.waitTicks(3));
        ASSERT_TRUE(form.link().receiverCore().drain());
        if (!action.away) {
            // Read with the clock the window keeps: it is the chip's.
            EXPECT_EQ(kvtest::shownText(form, "SRtrouveTxt"), "250 kS/s");
        }
        EXPECT_EQ(form.link().receiverCore().i2c.TransactionsAwayFromHome.load(), awayBefore);
    }
    EXPECT_TRUE(kvtest::shownText(form, "StFreqReal").startsWith("12549"))
        << kvtest::shownText(form, "StFreqReal").toStdString();
    form.btnExitClick();
}

// The default sky seen through a NIM of the type `nim`.
sim::Scenario onNim(const char* nim) {
    sim::Scenario scenario = sim::defaultScenario();
    scenario.boards[0].devices = *sim::nimDevices(nim);
    return scenario;
}

// The created window shown with its debug panel and ticking, the constellation's sampler off and
// all that the core handed back shown.
::testing::AssertionResult showWithDebugPanel(ThreadedWindow& window) {
    window.form.show();
    kvtest::debugPanel(window.form)->show();
    ::testing::AssertionResult ticking = window.firstTicks();
    if (!ticking) {
        return ticking;
    }
    window.constellationOff();
    if (!runUntil([&] { return showsAllTheCoreHandedBack(window.form); }, 60'000)) {
        return ::testing::AssertionFailure() << "the core's results keep coming";
    }
    return ::testing::AssertionSuccess();
}

// The debug panel's board buttons with the core on its thread (on a NIM with an LNA): each
// press reaches the simulated board and shows what it read, with no exchange on the window's.
TEST(ReceiverCoreThread, TheDebugPanelsBoardButtonsLeaveTheChipToTheCore) {
    ThreadedWindow window(onNim("6"));
    frontpanel::TfrmMain& form = window.form;
    sim::SimLibrary& library = window.simulator();
    ASSERT_TRUE(window.create());
    ASSERT_TRUE(form.link().nimProfile().hasLna);
    ASSERT_TRUE(showWithDebugPanel(window));

    const std::uint8_t demodAddress = form.link().receiverCore().driver.DemodAddress;
    const auto tscfgh = static_cast<std::uint16_t>(
        boardlink::reg::TSCFGH - form.link().receiverCore().driver.DemodPathOffset);
    const std::uint8_t lna = form.link().nimProfile().lnaAddress;
    struct Press {
        const char* control;
        int item;  // the radio item chosen; -1 for a push button
        std::uint8_t device;
        // Writes the press must add on the device (at `address` only, when given).
        std::size_t writes;
        std::optional<std::uint16_t> address;
        QLabel* shown;  // cleared before, filled by what the press read back
    };
    QLabel* const tscfghShown = kvtest::control<QLabel>(form, "TSCFGHtxt");
    const Press presses[] = {
        {"ResetTSbtn", -1, demodAddress, 11, tscfgh, nullptr},
        {"RgTSerrorBit", 1, demodAddress, 1, tscfgh, tscfghShown},
        {"RgTSerrorBit", 0, demodAddress, 1, tscfgh, tscfghShown},
        {"VGLNAinitBtn", -1, lna, 1, {}, nullptr},
        {"ReadLnaBtn", -1, lna, 1, {}, kvtest::control<QLabel>(form, "VGLNA1reg0")},
        {"ReadGPIOHbtn", -1, 0, 0, {}, kvtest::control<QLabel>(form, "GPIOHvalue")},
        // Input B: the tuner's RF input path.
        {"FplugChoiceRg", 1, form.link().nimProfile().tunerAddress, 1, {}, nullptr},
    };
    const auto writesOn = [&](const Press& p) {
        sim::RegisterFileDevice* const device = library.board(0).device(p.device);
        if (device == nullptr) {
            return std::size_t{0};
        }
        const auto& writes = device->writes();
        return p.address ? static_cast<std::size_t>(std::count_if(
                               writes.begin(), writes.end(),
                               [&](const auto& w) { return w.address == *p.address; }))
                         : writes.size();
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(std::string(p.control) + " " + std::to_string(p.item));
        ASSERT_TRUE(form.link().receiverCore().drain());
        const std::uint64_t awayBefore =
            form.link().receiverCore().i2c.TransactionsAwayFromHome.load();
        const std::size_t writesBefore = writesOn(p);
        if (p.shown != nullptr) {
            p.shown->clear();
        }
        QWidget* const control = kvtest::control(form, p.control);
        if (p.item < 0) {
            auto* button = qobject_cast<QAbstractButton*>(control);
            ASSERT_NE(button, nullptr);
            button->click();
        } else {
            const QList<QRadioButton*> items = control->findChildren<QRadioButton*>();
            ASSERT_GT(items.size(), p.item);
            items[p.item]->click();
        }
        ASSERT_TRUE(runUntil(
            [&] {
                return showsAllTheCoreHandedBack(form) && writesOn(p) >= writesBefore + p.writes &&
                       (p.shown == nullptr || !p.shown->text().isEmpty());
            },
            60'000))
            << writesOn(p) - writesBefore << " writes";
        EXPECT_EQ(form.link().receiverCore().i2c.TransactionsAwayFromHome.load(), awayBefore);
    }
    // The error bit as the chip holds it, shown.
    EXPECT_EQ(kvtest::shownText(form, "TSCFGHtxt"),
              platform::delphiFormat(QStringLiteral("$%x"),
                                     {library.board(0).device(demodAddress)->reg(tscfgh)}));
    EXPECT_TRUE(kvtest::control<controls::TzcCheckBox>(form, "LnaBchk")->isChecked());
    form.btnExitClick();
}

// The debug panel's LDPC sliders with the core on its thread: each move writes its register
// on the core's thread, on the path or fixed as the register is.
TEST(ReceiverCoreThread, TheDebugPanelsLdpcSlidersLeaveTheChipToTheCore) {
    ThreadedWindow window(onNim("5"));
    frontpanel::TfrmMain& form = window.form;
    sim::SimLibrary& library = window.simulator();
    ASSERT_TRUE(window.create());
    ASSERT_TRUE(showWithDebugPanel(window));

    sim::RegisterFileDevice* const demod =
        library.board(0).device(form.link().receiverCore().driver.DemodAddress);
    ASSERT_NE(demod, nullptr);
    const struct {
        const char* bar;
        std::uint16_t address;
        int value;
    } moves[] = {
        {"CorrelMantBar",
         static_cast<std::uint16_t>(boardlink::reg::CORRELMANT -
                                    form.link().receiverCore().driver.DemodPathOffset),
         0x5A},
        {"NBITER_NF_QPSK_56TBar", boardlink::stv0910::P2_NBITER_NF9, 33},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.bar);
        auto* bar = kvtest::debugPanel(form)->findChild<QSlider*>(QString::fromLatin1(m.bar));
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(form.link().receiverCore().drain());
        const std::uint64_t awayBefore =
            form.link().receiverCore().i2c.TransactionsAwayFromHome.load();
        bar->setValue(m.value);
        ASSERT_TRUE(runUntil(
            [&] { return showsAllTheCoreHandedBack(form) && demod->reg(m.address) == m.value; },
            60'000));
        EXPECT_EQ(form.link().receiverCore().i2c.TransactionsAwayFromHome.load(), awayBefore);
    }
    form.btnExitClick();
}

// With the core on its thread, a read-back asked for before the user's next choice reads the
// chip before that choice reaches it: it must not put the older value back into the control,
// from where the next write would send it.
TEST(ReceiverCoreThread, AnOlderReadBackDoesNotUndoTheUsersNewerChoice) {
    ThreadedWindow window;
    frontpanel::TfrmMain& form = window.form;
    sim::SimLibrary& library = window.simulator();
    ASSERT_TRUE(window.create());
    kvtest::control<QTimer>(form, "tmrUpdate")->stop();
    window.constellationOff();
    // What the core handed back, shown now (as the window's mailbox does).
    const auto showResults = [&] {
        for (const std::function<void()>& show : form.link().receiverCore().takeResults()) {
            show();
        }
    };
    // The start-up's own sequences (the first symbol rate and its search) run to their end.
    ASSERT_TRUE(runUntil([&] { return showsAllTheCoreHandedBack(form); }, 60'000));
    QSlider* const alpha = kvtest::control<QSlider>(form, "TrackBarRTCalpha");
    QSlider* const beta = kvtest::control<QSlider>(form, "TrackBarRTCbeta");
    const int chosen = alpha->value() == alpha->maximum() ? alpha->value() - 1 : alpha->value() + 1;

    // A read-back (as the tick asks for one), then the user's choice before it came back.
    form.findChild<frontpanel::CarrierLoopPanel*>()->AfficheDerotatorConfig();
    alpha->setValue(chosen);
    ASSERT_TRUE(form.link().receiverCore().drain());
    showResults();
    EXPECT_EQ(alpha->value(), chosen);
    // The next choice sends every loop value as the controls hold them.
    kvtest::keyPress(beta, beta->value() == beta->maximum() ? Qt::Key_Left : Qt::Key_Right);
    ASSERT_TRUE(form.link().receiverCore().drain());
    showResults();
    ASSERT_TRUE(form.link().receiverCore().drain());
    showResults();
    sim::RegisterFileDevice* const demod =
        library.board(0).device(form.link().receiverCore().driver.DemodAddress);
    ASSERT_NE(demod, nullptr);
    const std::uint8_t rtc = demod->reg(static_cast<std::uint16_t>(
        boardlink::fld::RTC_ALPHA.Address - form.link().receiverCore().driver.DemodPathOffset));
    EXPECT_EQ(rtc >> 4, chosen);
    EXPECT_EQ(rtc & 0x0F, beta->value());
    EXPECT_EQ(alpha->value(), chosen);
    form.btnExitClick();
}

// The loop optimisation moves the loop bars inside a symbol-rate change, whose search then
// writes CARFREQ from the window's thread, and the search rests the DC compensation before it
// resets the demodulator: with the core on its thread (and busy), those writes still reach the
// chip before the window's own that follow, not after them.
TEST(ReceiverCoreThread, LoopChoicesMadeByCodeComeBeforeTheSearchThatFollows) {
    ThreadedWindow window;
    frontpanel::TfrmMain& form = window.form;
    sim::SimLibrary& library = window.simulator();
    ASSERT_TRUE(window.start());
    // The loop exponents follow the symbol rate.
    auto* const extra = kvtest::control<frontpanel::ExtraSettingsPanel>(form, "ExtraPanel");
    extra->setAutoPllCorrection(true);
    window.tuneStation();
    ASSERT_TRUE(window.waitForLock());
    kvtest::control<QTimer>(form, "tmrUpdate")->stop();
    window.constellationOff();
    ASSERT_TRUE(form.link().receiverCore().drain());
    ASSERT_TRUE(runUntil([&] { return showsAllTheCoreHandedBack(form); }, 60'000));
    const int pllBefore = extra->findChild<QSlider*>("TBarPllcorrQPSK")->value();

    // The core is held up for a while by something before.
    const auto holdTheCore = [&form] {
        auto release = std::make_shared<std::promise<void>>();
        std::shared_future<void> released = release->get_future().share();
        form.link().receiverCore().post([released] { released.wait(); });
        return std::thread([release] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            release->set_value();
        });
    };
    // Neither the symbol-rate change with the automatic PLL boxes nor the search leaves a chip
    // step on the window's thread (which would pass the held core).
    const std::uint64_t awayBefore = form.link().receiverCore().i2c.TransactionsAwayFromHome.load();
    std::thread releaser = holdTheCore();
    const int carfreqShown = kvtest::control<QSlider>(form, "TrackBarCarFreqExp")->value() * 16 +
                             kvtest::control<QSlider>(form, "TrackBarCarFreqBeta")->value();
    kvtest::control<QLineEdit>(form, "mskSymbolRate")->setText(QStringLiteral("1500"));
    form.findChild<frontpanel::SymbolRatePanel*>()->mskSymbolRateChange();
    releaser.join();
    ASSERT_TRUE(runUntil([&] { return showsAllTheCoreHandedBack(form); }, 60'000));
    ASSERT_NE(extra->findChild<QSlider*>("TBarPllcorrQPSK")->value(), pllBefore)
        << "no loop optimisation";
    sim::RegisterFileDevice* const demod =
        library.board(0).device(form.link().receiverCore().driver.DemodAddress);
    ASSERT_NE(demod, nullptr);
    // The search's carrier loop for 1500 kS/s on this NIM, not the one the bars showed.
    ASSERT_NE(carfreqShown, 0x3D);
    EXPECT_EQ(demod->reg(static_cast<std::uint16_t>(
                  0xF43D - form.link().receiverCore().driver.DemodPathOffset)),
              0x3D);

    ASSERT_EQ(kvtest::control<controls::RadioGroup>(form, "RgDCoffsetComp")->itemIndex(), 1);
    demod->clearWrites();
    releaser = holdTheCore();
    kvtest::control<frontpanel::SearchPanel>(form, "SearchPanel")->StartSearchClick();
    releaser.join();
    ASSERT_TRUE(runUntil([&] { return showsAllTheCoreHandedBack(form); }, 60'000));
    const auto at = [&](std::uint16_t path1) {
        return static_cast<std::uint16_t>(path1 -
                                          form.link().receiverCore().driver.DemodPathOffset);
    };
    const auto& writes = demod->writes();
    const auto dcOff = std::find_if(writes.begin(), writes.end(), [&](const auto& w) {
        return w.address == at(0xF404) && (w.value & 0xC0) == 0;
    });
    const auto reset = std::find_if(writes.begin(), writes.end(), [&](const auto& w) {
        return w.address == at(0xF416) && (w.value & 0x1F) == 0x1F;
    });
    ASSERT_NE(dcOff, writes.end());
    ASSERT_NE(reset, writes.end());
    EXPECT_LT(dcOff - writes.begin(), reset - writes.begin());
    EXPECT_EQ(form.link().receiverCore().i2c.TransactionsAwayFromHome.load(), awayBefore);
    form.btnExitClick();
}

// Message boxes, noting whether each was shown on the window's thread.
class ThreadNotingBoxes final : public platform::MessageBoxes {
  public:
    void show(platform::BoxKind, const QString& text) override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        texts.push_back(text);
        elsewhere += QThread::currentThread() == qApp->thread() ? 0 : 1;
    }
    QStringList texts;
    int elsewhere = 0;

  private:
    std::mutex m_mutex;
};

// The start-up's boxes with the core on its thread, the ends and a warning the core's thread
// raises: each shown by the window's thread, the ends with the log of the start-up inline.
TEST(ReceiverCoreThread, TheStartUpsBoxesShowOnTheWindowsThread) {
    const struct Case {
        const char* name;
        const char* json;
        bool refuseLatency;
        const char* box;
        bool ends;
    } cases[] = {
        {"no device", R"({"boards": []})", false, "No USB device", true},
        {"I2C master silent", R"({"board": {"model": "r2", "faults": [{"kind": "mpsseSilent"}]}})",
         false, "I2C controler INIT FAILED", true},
        {"no NIM", R"({"board": {"model": "r2", "channels": "A"}})", false,
         "NIM not detected, we quit", true},
        {"latency refused", R"({"board": {"model": "r2", "nim": "5"}})", true, "set latency failed",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimLibrary sim(StartupRun::fromJson(c.json));
        ThreadTallyLibrary library(sim);
        library.refuseLatency = c.refuseLatency;
        ThreadNotingBoxes boxes;
        platform::FastDelayClock clock;
        frontpanel::TfrmMain form(library, boxes, clock, coreOnItsThread());
        form.FormCreate();
        EXPECT_TRUE(boxes.texts.contains(c.box)) << boxes.texts.join('|').toStdString();
        EXPECT_EQ(boxes.elsewhere, 0);
        EXPECT_EQ(form.link().receiverCore().i2c.TransactionsAwayFromHome.load(), 0u);
        EXPECT_EQ(form.terminateRequested(), c.ends) << boxes.texts.join('|').toStdString();
        if (c.ends) {
            StartupRun inlineRun(StartupRun::fromJson(c.json));
            inlineRun.form->FormCreate();
            EXPECT_EQ(form.logLines(), inlineRun.form->logLines());
            EXPECT_EQ(boxes.texts, inlineRun.boxes.texts);
            EXPECT_EQ(form.exitCode(), 1);
            EXPECT_FALSE(form.isVisible());
            EXPECT_FALSE(form.startupState().FormShown);
            EXPECT_FALSE(form.exitSequenceRan());
        } else {
            // A warning only: the start-up goes on to the show handler.
            EXPECT_TRUE(form.startupState().FormShown);
            form.btnExitClick();
        }
    }
}

// The debug and extra panels' read-outs come with the tick only while the panels are shown.
TEST(ReceiverCoreTick, ThePanelsReadOutsComeWithTheTickWhileShown) {
    TunedStation s(station("DVB-S2", "QPSK 2/3"));
    receiver::ReceiverCore& core = s.form().link().receiverCore();
    receiver::TickRequest q = s.request();
    const TickStep panelSteps[] = {TickStep::IqOffsets, TickStep::EqualizerTaps,
                                   TickStep::Delineator, TickStep::ViterbiStatus,
                                   TickStep::DemodStatus3};
    const receiver::TickReadings hidden = core.measure(q);
    for (TickStep step : panelSteps) {
        EXPECT_FALSE(hidden.has(step)) << static_cast<int>(step);
    }

    q.readIqOffsets = true;
    q.readDebugPanel = true;
    const auto at = [&](std::uint16_t path1) {
        return static_cast<std::uint16_t>(path1 - q.pathOffset);
    };
    q.delineatorAddresses = {at(boardlink::reg::PDELSTATUS1), at(boardlink::reg::DMDMODCOD)};
    const receiver::TickReadings shown = core.measure(q);
    for (TickStep step : panelSteps) {
        EXPECT_TRUE(shown.ok(step)) << static_cast<int>(step);
    }
    EXPECT_TRUE(shown.dcOffsetI && shown.dcOffsetQ && shown.agc1Amm && shown.agc1Quad);
    ASSERT_EQ(shown.delineator.size(), 2u);
    ASSERT_TRUE(shown.delineator[0] && shown.delineator[1]);
    EXPECT_EQ(*shown.delineator[0], 0x03) << "LDPC and BCH locked";
    EXPECT_EQ((*shown.delineator[1] >> 2) & 0x1F, 6) << "QPSK 2/3";
}

}  // namespace
