// The receiver core's measurement tick: its snapshot of a locked station and of a lost board,
// taken without the window's display; and the window with the core on a thread of its own.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "boardlink/stv09xx_regs.h"
#include "receiver/receiver_core.h"
#include "sim/sim_time.h"
#include "tests/startup_fixture.h"

using kvtest::StartupRun;
using receiver::TickStep;

namespace {

// The program's start-up environment: the core on a thread of its own.
frontpanel::StartupEnvironment coreOnItsThread() {
    frontpanel::StartupEnvironment environment;
    environment.executablePath = QStringLiteral("/opt/kelvarione/Kelvarione");
    environment.receiverThread = true;
    return environment;
}

// Runs the window's events until `done` or `ms` of wall time; bounds generous for a loaded
// machine and the race checker.
bool runUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer wall;
    wall.start();
    while (!done() && wall.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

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
        run.form->btnConfigureSRClick(1);
        time.advance(std::chrono::seconds(2));
    }
    frontpanel::TfrmMain& form() { return *run.form; }
    // What the window would decide, written out: the path, the clocks and what to read.
    receiver::TickRequest request() {
        receiver::TickRequest q;
        q.nimType = form().state.NimType;
        q.demodAddress = form().driver.DemodAddress;
        q.pathOffset = form().driver.DemodPathOffset;
        q.masterClock = form().driver.MasterClock;
        q.masterClockStv0910 = form().driver.MasterClockStv0910;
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
        receiver::ReceiverCore& core = *s.form().core;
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
    const receiver::TickReadings r = s.form().core->measure(q);
    for (TickStep step : {TickStep::NoiseFrame, TickStep::PowerIq, TickStep::ErrorCounters,
                          TickStep::LockTime, TickStep::LnaGain}) {
        EXPECT_FALSE(r.has(step)) << static_cast<int>(step);
    }
    EXPECT_TRUE(r.ok(TickStep::CarrierToNoise));
}

// The debug and extra panels' read-outs come with the tick only while the panels are shown.
TEST(ReceiverCoreTick, ThePanelsReadOutsComeWithTheTickWhileShown) {
    TunedStation s(station("DVB-S2", "QPSK 2/3"));
    receiver::ReceiverCore& core = *s.form().core;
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

TEST(ReceiverCoreTick, ALostBoardFailsEveryStepAndSaysSo) {
    sim::ManualTime time;
    sim::SimLibrary library(sim::defaultScenario());
    library.setTimeSource(time.source());
    platform::RecordingMessageBoxes boxes;
    platform::FastDelayClock clock{true, 1};
    frontpanel::StartupEnvironment environment;
    environment.executablePath = QStringLiteral("/opt/kelvarione/Kelvarione");
    frontpanel::TfrmMain form(library, boxes, clock, environment);
    form.FormCreate();
    form.btnConfigureSRClick(1);
    time.advance(std::chrono::seconds(2));
    receiver::TickRequest q = form.tickRequest();
    ASSERT_TRUE(form.core->measure(q).ok(TickStep::DemodStatus));

    library.board(0).engine().setSilent(true);
    receiver::TickReadings r;
    for (int i = 0; i < 5 && !r.channelLost; ++i) {
        r = form.core->measure(q);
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
    sim::SimLibrary library(sim::defaultScenario());
    platform::RecordingMessageBoxes boxes;
    platform::FastDelayClock clock;
    frontpanel::TfrmMain form(library, boxes, clock, coreOnItsThread());
    ASSERT_TRUE(form.core->threaded());
    form.FormCreate();
    ASSERT_FALSE(form.terminateRequested());
    // As the program: showing the window starts the ticks, the TS reader and the first preset
    // (the beacon); the station is the next one, chosen while the core's ticks run.
    form.show();
    ASSERT_TRUE(runUntil([&] { return form.TicksShown >= 2 && !form.WaitPending; }, 60'000));
    form.btnConfigureSRClick(1);
    ASSERT_TRUE(runUntil(
        [&] { return form.LedLockDefinitif->isOn() && form.DemodStateTxt->text() == "DVB-S2"; },
        60'000))
        << form.DemodStateTxt->text().toStdString() << ", snapshots shown: " << form.TicksShown;
    // Past the lock's first ticks (the FEC named once), the display reads nothing itself.
    const std::uint64_t locked = form.TicksShown;
    ASSERT_TRUE(runUntil([&] { return form.TicksShown >= locked + 3; }, 60'000));
    const std::uint64_t shown = form.TicksShown;
    const std::uint64_t readByWindow = form.TickStepsReadByWindow;
    ASSERT_GT(shown, 0u);
    // The ticks go on, each a new snapshot: the stream's rate moves from tick to tick while
    // the locked signal's numbers stay shown.
    std::set<QString> rates;
    std::uint64_t last = shown;
    ASSERT_TRUE(runUntil(
        [&] {
            if (form.TicksShown != last) {
                last = form.TicksShown;
                rates.insert(form.ByteReceivedTxt->text());
            }
            return form.TicksShown >= shown + 5 && rates.size() >= 2;
        },
        60'000))
        << rates.size();
    EXPECT_EQ(form.TickStepsReadByWindow, readByWindow);
    EXPECT_TRUE(form.LedLockDefinitif->isOn());
    EXPECT_EQ(form.SRtrouveTxt->text(), "250 kS/s");
    EXPECT_TRUE(form.StFreqReal->text().startsWith("12549"))
        << form.StFreqReal->text().toStdString();
    EXPECT_FALSE(form.StNoise->text().isEmpty());
    EXPECT_GT(form.MeterNoise->value(), 5.0);
    EXPECT_TRUE(runUntil([&] { return form.TsThreadRunning.load(); }, 60'000));
    form.btnExitClick();
}

// The simulator seen through the driver interface, counting the channel-A writes (each one an
// exchange asked for) that a given thread makes.
class ThreadTallyLibrary final : public d2xx::Library {
  public:
    explicit ThreadTallyLibrary(sim::SimLibrary& inner) : m_inner(inner) {}

    // Writes to channel A from `thread`, and from every other thread.
    void watch(std::thread::id thread) { m_watched = thread; }
    std::uint64_t watchedWrites() const { return m_watchedWrites.load(); }
    std::uint64_t otherWrites() const { return m_otherWrites.load(); }

    d2xx::FT_STATUS ListDevicesCount(std::uint32_t& count) override {
        return m_inner.ListDevicesCount(count);
    }
    d2xx::FT_STATUS ListDeviceByIndex(std::uint32_t index, char* buffer, std::size_t bufferSize,
                                      std::uint32_t flags) override {
        return m_inner.ListDeviceByIndex(index, buffer, bufferSize, flags);
    }
    d2xx::FT_STATUS Open(int index, d2xx::FT_HANDLE& handle) override {
        const d2xx::FT_STATUS status = m_inner.Open(index, handle);
        char serial[64] = {};
        if (status == d2xx::FT_OK &&
            m_inner.ListDeviceByIndex(static_cast<std::uint32_t>(index), serial, sizeof serial,
                                      d2xx::FT_LIST_BY_INDEX | d2xx::FT_OPEN_BY_SERIAL_NUMBER) ==
                d2xx::FT_OK &&
            std::string_view(serial).ends_with('A')) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_channelA.insert(handle);
        }
        return status;
    }
    d2xx::FT_STATUS Close(d2xx::FT_HANDLE handle) override {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_channelA.erase(handle);
        }
        return m_inner.Close(handle);
    }
    d2xx::FT_STATUS Read(d2xx::FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t count,
                         std::uint32_t& bytesRead) override {
        return m_inner.Read(handle, buffer, count, bytesRead);
    }
    d2xx::FT_STATUS Write(d2xx::FT_HANDLE handle, const std::uint8_t* buffer, std::uint32_t count,
                          std::uint32_t& bytesWritten) override {
        bool channelA = false;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            channelA = m_channelA.count(handle) > 0;
        }
        if (channelA) {
            ++(std::this_thread::get_id() == m_watched.load() ? m_watchedWrites : m_otherWrites);
        }
        return m_inner.Write(handle, buffer, count, bytesWritten);
    }
    d2xx::FT_STATUS ResetDevice(d2xx::FT_HANDLE handle) override {
        return m_inner.ResetDevice(handle);
    }
    d2xx::FT_STATUS Purge(d2xx::FT_HANDLE handle, std::uint32_t mask) override {
        return m_inner.Purge(handle, mask);
    }
    d2xx::FT_STATUS SetTimeouts(d2xx::FT_HANDLE handle, std::uint32_t readMs,
                                std::uint32_t writeMs) override {
        return m_inner.SetTimeouts(handle, readMs, writeMs);
    }
    d2xx::FT_STATUS GetQueueStatus(d2xx::FT_HANDLE handle, std::uint32_t& bytesWaiting) override {
        return m_inner.GetQueueStatus(handle, bytesWaiting);
    }
    d2xx::FT_STATUS StopInTask(d2xx::FT_HANDLE handle) override {
        return m_inner.StopInTask(handle);
    }
    d2xx::FT_STATUS RestartInTask(d2xx::FT_HANDLE handle) override {
        return m_inner.RestartInTask(handle);
    }
    d2xx::FT_STATUS CreateDeviceInfoList(std::uint32_t& count) override {
        return m_inner.CreateDeviceInfoList(count);
    }
    d2xx::FT_STATUS GetDeviceInfoDetail(std::uint32_t index, d2xx::DeviceInfo& info) override {
        return m_inner.GetDeviceInfoDetail(index, info);
    }
    d2xx::FT_STATUS GetDriverVersion(d2xx::FT_HANDLE handle, std::uint32_t& version) override {
        return m_inner.GetDriverVersion(handle, version);
    }
    d2xx::FT_STATUS GetLibraryVersion(std::uint32_t& version) override {
        return m_inner.GetLibraryVersion(version);
    }
    d2xx::FT_STATUS EE_UARead(d2xx::FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t size,
                              std::uint32_t& bytesRead) override {
        return m_inner.EE_UARead(handle, buffer, size, bytesRead);
    }
    d2xx::FT_STATUS EE_UASize(d2xx::FT_HANDLE handle, std::uint32_t& size) override {
        return m_inner.EE_UASize(handle, size);
    }
    d2xx::FT_STATUS SetLatencyTimer(d2xx::FT_HANDLE handle, std::uint8_t ms) override {
        return m_inner.SetLatencyTimer(handle, ms);
    }
    d2xx::FT_STATUS SetBitMode(d2xx::FT_HANDLE handle, std::uint8_t mask,
                               std::uint8_t mode) override {
        return m_inner.SetBitMode(handle, mask, mode);
    }
    d2xx::FT_STATUS SetUSBParameters(d2xx::FT_HANDLE handle, std::uint32_t inSize,
                                     std::uint32_t outSize) override {
        return m_inner.SetUSBParameters(handle, inSize, outSize);
    }

  private:
    sim::SimLibrary& m_inner;
    std::mutex m_mutex;
    std::set<d2xx::FT_HANDLE> m_channelA;
    std::atomic<std::thread::id> m_watched{};
    std::atomic<std::uint64_t> m_watchedWrites{0};
    std::atomic<std::uint64_t> m_otherWrites{0};
};

// The constellation's samples and the TS rates, asked for by the window's timers and display,
// are read on the core's thread and shown by the window.
TEST(ReceiverCoreThread, TheSamplerAndTheTsRatesReadOnTheCoresThread) {
    sim::SimLibrary simulator(sim::defaultScenario());
    ThreadTallyLibrary library(simulator);
    platform::RecordingMessageBoxes boxes;
    platform::FastDelayClock clock;
    frontpanel::TfrmMain form(library, boxes, clock, coreOnItsThread());
    ASSERT_TRUE(form.core->threaded());
    form.FormCreate();
    ASSERT_FALSE(form.terminateRequested());
    form.show();
    ASSERT_TRUE(runUntil([&] { return form.TicksShown >= 2 && !form.WaitPending; }, 60'000));
    form.btnConfigureSRClick(1);
    ASSERT_TRUE(runUntil(
        [&] { return form.LedLockDefinitif->isOn() && form.DemodStateTxt->text() == "DVB-S2"; },
        60'000));
    const std::uint64_t locked = form.TicksShown;
    ASSERT_TRUE(runUntil([&] { return form.TicksShown >= locked + 3; }, 60'000));

    // The packet-count timer runs beside the sampler.
    form.TSdisplayModeRg->setItemIndex(3);
    if (!form.TmrfaitMesureTSrate->isActive()) {
        form.TSdisplayModeRgClick();
    }
    ASSERT_TRUE(form.TmrfaitMesureTSrate->isActive());
    ASSERT_TRUE(form.TmrConstell->isActive());
    form.clearConstellation();
    QLabel* const bitrate = form.PanelDebug->FIFOtsBitRateTxt;
    QLabel* const speed = form.PanelDebug->TSspeedTxt;
    bitrate->clear();
    speed->clear();

    library.watch(std::this_thread::get_id());
    const std::uint64_t byWindow = library.watchedWrites();
    const std::uint64_t byOthers = library.otherWrites();
    // The debug panel's TS rates, as its display asks for them.
    form.AfficheFIFOTsBitrate();
    form.AfficheTsSpeed();
    const auto pointsOff = [&] {
        int n = 0;
        for (const QPoint& p : form.ConstellRing) {
            n += std::abs(p.x()) >= 8 || std::abs(p.y()) >= 8;
        }
        return n;
    };
    const std::uint64_t shown = form.TicksShown;
    ASSERT_TRUE(runUntil(
        [&] {
            return pointsOff() >= 900 && !bitrate->text().isEmpty() && !speed->text().isEmpty() &&
                   form.TicksShown >= shown + 5;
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
    sim::SimLibrary library(sim::defaultScenario());
    platform::RecordingMessageBoxes boxes;
    platform::FastDelayClock clock;
    frontpanel::TfrmMain form(library, boxes, clock, coreOnItsThread());
    ASSERT_TRUE(form.core->threaded());
    form.FormCreate();
    ASSERT_FALSE(form.terminateRequested());
    const auto lockedS2 = [&] {
        return form.LedLockDefinitif->isOn() && form.DemodStateTxt->text() == "DVB-S2";
    };
    form.show();
    ASSERT_TRUE(runUntil([&] { return form.TicksShown >= 2 && !form.WaitPending; }, 60'000));
    form.btnConfigureSRClick(1);
    ASSERT_TRUE(runUntil(lockedS2, 60'000)) << form.DemodStateTxt->text().toStdString();
    const std::uint64_t locked = form.TicksShown;
    ASSERT_TRUE(runUntil([&] { return form.TicksShown >= locked + 3; }, 60'000));
    // The constellation's sampler reads on its own timer; it is not what is looked at here.
    form.ConstellOnOffButton->setSwitchOn(false);
    form.ConstellOnOffButtonClick();

    const std::uint64_t awayBefore = form.i2c.TransactionsAwayFromHome.load();
    const std::uint64_t readBefore = form.TickStepsReadByWindow;
    const int searchesBefore = form.tuning.SearchStartCount;
    // The station fades out: the tick sees the loss and restarts the search.
    library.setSignalPresent(0, 0, false);
    ASSERT_TRUE(runUntil(
        [&] {
            return !form.LedLockDefinitif->isOn() && form.tuning.SearchStartCount > searchesBefore;
        },
        60'000));
    const std::uint64_t loss = form.TicksShown;
    ASSERT_TRUE(runUntil([&] { return form.TicksShown >= loss + 3; }, 60'000));
    ASSERT_TRUE(form.core->drain());
    EXPECT_EQ(form.i2c.TransactionsAwayFromHome.load(), awayBefore) << "after the loss";
    // It comes back: the restarted search finds it again.
    library.setSignalPresent(0, 0, true);
    ASSERT_TRUE(runUntil(lockedS2, 60'000)) << form.DemodStateTxt->text().toStdString();
    const std::uint64_t relocked = form.TicksShown;
    ASSERT_TRUE(runUntil([&] { return form.TicksShown >= relocked + 3; }, 60'000));
    EXPECT_EQ(form.i2c.TransactionsAwayFromHome.load(), awayBefore) << "after the relock";
    EXPECT_EQ(form.TickStepsReadByWindow, readBefore);
    EXPECT_TRUE(form.LedViterbiOuLDPC->isOn());
    form.btnExitClick();
}

// The first lock and the steps around the TS with the core on its thread: the MODCOD read and
// shown, the TS watchdog's cold reset and short search, the reader's restart, the DVB-S2
// decoder path set as at a first lock without TS, the search mode shown. The window thread
// makes no channel-A exchange, and the restart's waits leave its event loop running.
TEST(ReceiverCoreThread, TheFirstLockAndTheTsStepsLeaveTheChipToTheCore) {
    sim::SimLibrary library(sim::defaultScenario());
    platform::RecordingMessageBoxes boxes;
    platform::FastDelayClock clock;
    frontpanel::TfrmMain form(library, boxes, clock, coreOnItsThread());
    ASSERT_TRUE(form.core->threaded());
    form.FormCreate();
    ASSERT_FALSE(form.terminateRequested());
    const auto lockedS2 = [&] {
        return form.LedLockDefinitif->isOn() && form.DemodStateTxt->text() == "DVB-S2";
    };
    const auto streamFlows = [&] {
        return lockedS2() && form.LedTSDataPresent->isOn() && form.TsThreadRunning.load() &&
               form.tsState.TsTotalBytes.load() > 0;
    };
    form.show();
    ASSERT_TRUE(runUntil([&] { return form.TicksShown >= 2 && !form.WaitPending; }, 60'000));
    form.btnConfigureSRClick(1);
    const std::uint64_t away = form.i2c.TransactionsAwayFromHome.load();

    // The first lock: the FEC named from the MODCOD the simulator sends, the stream flowing.
    ASSERT_TRUE(runUntil(streamFlows, 60'000)) << form.DemodStateTxt->text().toStdString();
    ASSERT_TRUE(runUntil([&] { return form.FecTxt->text().startsWith("QPSK 2/3_"); }, 60'000))
        << form.FecTxt->text().toStdString();
    EXPECT_TRUE(form.CNneededTxt->text().endsWith(" dB")) << form.CNneededTxt->text().toStdString();
    EXPECT_TRUE(form.ComputedTSBitrateTxt->text().endsWith("kb/s"));
    EXPECT_EQ(form.i2c.TransactionsAwayFromHome.load(), away) << "first lock";

    // The extra panel's read-outs come with the ticks, from the first one asked for after it
    // showed (not the one in flight when it did).
    ASSERT_TRUE(runUntil([&] { return form.TickInFlight; }, 60'000));
    form.ExtraPanel->show();
    form.ExtraPanel->StIDCoffsetStatus->clear();
    form.ExtraPanel->StIQComp->clear();
    ASSERT_TRUE(runUntil(
        [&] {
            return !form.ExtraPanel->StIDCoffsetStatus->text().isEmpty() &&
                   !form.ExtraPanel->StIQComp->text().isEmpty();
        },
        60'000));
    const std::uint64_t extraShown = form.TicksShown;
    ASSERT_TRUE(runUntil([&] { return form.TicksShown >= extraShown + 3; }, 60'000));
    form.ExtraPanel->hide();
    ASSERT_TRUE(form.core->drain());
    EXPECT_EQ(form.i2c.TransactionsAwayFromHome.load(), away) << "extra panel";

    // The watchdog sees TS lock without data: cold reset and a short search, then the relock.
    const int searches = form.tuning.SearchStartCount;
    form.AlgoDeRecherche->setItemIndex(4);
    ASSERT_TRUE(runUntil([&] { return form.SearchAlgo->text() == "Warm start"; }, 60'000));
    const std::uint64_t awayWatchdog = form.i2c.TransactionsAwayFromHome.load();
    form.tuning.WarmStartPossible = true;
    frontpanel::TfrmMain::ledOn(form.LedTS_OK);
    frontpanel::TfrmMain::ledOff(form.LedTSDataPresent);
    form.TimerLedTS_OKTimer();
    EXPECT_EQ(form.AlgoDeRecherche->itemIndex(), 2);
    EXPECT_FALSE(form.tuning.WarmStartPossible);
    EXPECT_EQ(form.tuning.SearchStartCount, searches + 1);
    ASSERT_TRUE(form.core->drain());
    ASSERT_TRUE(
        runUntil([&] { return form.SearchAlgo->text() == "Cold start at SR_init"; }, 60'000))
        << form.SearchAlgo->text().toStdString();
    // Locked again, the stream going on (the lamp the test put out may stay out when no tick
    // saw the lock go).
    const auto beforeRelock = form.tsState.TsTotalBytes.load();
    ASSERT_TRUE(runUntil(
        [&] {
            return lockedS2() && form.TsThreadRunning.load() &&
                   form.tsState.TsTotalBytes.load() > beforeRelock;
        },
        60'000))
        << form.DemodStateTxt->text().toStdString();
    EXPECT_EQ(form.i2c.TransactionsAwayFromHome.load(), awayWatchdog) << "watchdog";

    // The reader's restart waits 1.2 s; the window goes on meanwhile.
    form.RestartGetTSbtn->click();
    EXPECT_TRUE(form.WaitPending) << "the restart waits on the event loop";
    ASSERT_TRUE(runUntil(
        [&] {
            return !form.WaitPending && form.tsReader() != nullptr && form.TsThreadRunning.load() &&
                   !form.tsReader()->suspended();
        },
        60'000));
    const auto bytes = form.tsState.TsTotalBytes.load();
    ASSERT_TRUE(runUntil([&] { return form.tsState.TsTotalBytes.load() > bytes; }, 60'000));

    // The DVB-S2 decoder path as a first lock without TS sets it (STOPCLK2 read back with the
    // STV0910's decoder bits 3, 2 and 0 set), and the TS lamps' reset's.
    const auto clk2Shown = [&] {
        if (!runUntil([&] { return !form.PanelDebug->StopClk2txt->text().isEmpty(); }, 60'000)) {
            return -1;
        }
        bool hex = false;
        const int clk2 = form.PanelDebug->StopClk2txt->text().mid(1).toInt(&hex, 16);
        return hex ? clk2 : -1;
    };
    form.PanelDebug->StopClk2txt->clear();
    EXPECT_TRUE(form.setLdpcFromTick());
    form.AfficheDemodMode();
    EXPECT_EQ(clk2Shown() & 0x0D, 0x0D);
    for (controls::PictureLed* led :
         {form.LedBytesReceived, form.LedGetTSthreadON, form.LedTSDataPresent}) {
        frontpanel::TfrmMain::ledOff(led);
    }
    frontpanel::TfrmMain::ledOn(form.LedTS_OK);
    form.PanelDebug->StopClk2txt->clear();
    form.ResetTSLedbtnClick();
    EXPECT_GE(clk2Shown(), 0) << "the reset's decoder path (the one the DVB mode asks for)";
    ASSERT_TRUE(form.core->drain());
    EXPECT_EQ(form.i2c.TransactionsAwayFromHome.load(), awayWatchdog) << "restart and path";
    form.btnExitClick();
}

}  // namespace
