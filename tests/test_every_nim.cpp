#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include "frontpanel/fec_display_panel.h"
#include "frontpanel/search_panel.h"
#include "frontpanel/tuning_panel.h"
#include "sim/acquisition.h"
#include "sim/signal_measurements.h"
#include "sim/sim_time.h"
#include "tests/startup_fixture.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

using kvtest::StartupRun;

namespace {

constexpr double kStationKhz = 1'255'000;

struct StationCase {
    sim::DvbStandard standard;
    const char* modcod;
    double symbolRateKs;
};

const char* const kNimFiles[] = {"nim-1.json", "nim-2.json", "nim-3.json",
                                 "nim-5.json", "nim-6.json", "nim-7.json"};

const StationCase kStations[] = {
    {sim::DvbStandard::DvbS, "QPSK 3/4", 250},
    {sim::DvbStandard::DvbS2, "QPSK 2/3", 250},
    {sim::DvbStandard::DvbS, "QPSK 3/4", 1000},
    {sim::DvbStandard::DvbS2, "QPSK 2/3", 1000},
};

sim::SignalSpec stationOf(const StationCase& c) {
    sim::SignalSpec signal;
    signal.frequencyKhz = kStationKhz;
    signal.symbolRateKs = c.symbolRateKs;
    signal.standard = c.standard;
    signal.modcod = *sim::modcodFromName(c.standard, c.modcod);
    signal.cnDb = 12;
    return signal;
}

// A receiver started on a NIM scenario with one station on the first frequency preset and the
// first symbol-rate preset set to the station's rate; the show handler's preset applied, on a
// clock the test moves.
struct Receiver {
    Receiver(const char* nimFile, const sim::SignalSpec& station)
        : run(withStation(nimFile, station), {}, settingsBeside(station)) {
        run.library.setTimeSource(time.source());
        run.form->FormCreate();
        EXPECT_FALSE(run.form->terminateRequested());
        kvtest::control<frontpanel::TuningPanel>(*run.form, "TuningPanel")->btnConfigureSRClick(1);
    }

    static sim::Scenario withStation(const char* nimFile, const sim::SignalSpec& station) {
        sim::Scenario scenario = StartupRun::fromFile(nimFile);
        scenario.boards.at(0).sky = {station};
        return scenario;
    }
    QString settingsBeside(const sim::SignalSpec& station) {
        QFile file(dir.filePath("kelvarioneConfig.ini"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[SRPresetButtons]\nSR1Value=" +
                   QByteArray::number(static_cast<int>(station.symbolRateKs)) + "\n" +
                   kvtest::kAutoStandard);
        return kvtest::programIn(dir.path());
    }

    frontpanel::TfrmMain& form() { return *run.form; }
    boardlink::Stv09xxDriver& driver() { return form().link().receiverCore().driver; }
    sim::ChipModel& demod() { return *run.library.board(0).chip(driver().DemodAddress); }
    double chipClock() {
        return demod().masterClockHz(
            sim::Acquisition::crystalHz(demod().kind(), driver().DemodAddress));
    }
    double driverClock() {
        return form().link().receiverState().NimType >= 5 ? driver().MasterClockStv0910
                                                          : driver().MasterClock;
    }
    double tunerLoKhz() { return run.library.board(0).chip(0xC0)->localOscillatorKhz(); }

    // Measurement ticks every 200 ms for `seconds`, until `done` holds.
    template <typename Done>
    bool tickUntil(double seconds, Done done) {
        for (double t = 0; t < seconds; t += 0.2) {
            time.advance(std::chrono::milliseconds(200));
            kvtest::tickDisplay(form()).AfficheMesures();
            if (done()) {
                return true;
            }
        }
        return false;
    }
    bool locked() {
        return kvtest::control<controls::PictureLed>(form(), "LedLockDefinitif")->isOn() &&
               kvtest::control<controls::PictureLed>(form(), "LedTS_OK")->isOn();
    }
    // The scenario's events count from the start-up, at the clock's zero.
    void advanceTo(double seconds) {
        const auto at = std::chrono::duration_cast<sim::SimTimePoint::duration>(
            std::chrono::duration<double>(seconds));
        if (at > time.now().time_since_epoch()) {
            time.advance(at - time.now().time_since_epoch());
        }
    }

    QTemporaryDir dir;
    sim::ManualTime time;
    StartupRun run;
};

double shownBitsPerSecond(const QString& text) {
    QString digits = text;
    digits.remove(QStringLiteral("b/s"));
    digits.remove(QLocale::system().groupSeparator());
    return digits.toDouble();
}

// One NIM and station: lock from the first presets, and the read-backs that depend on the clock.
void locksAndShows(const char* nimFile, const StationCase& c) {
    const sim::SignalSpec station = stationOf(c);
    Receiver rx(nimFile, station);
    auto& form = rx.form();

    // The clock the conversions use is the one the chip runs at.
    EXPECT_DOUBLE_EQ(rx.driverClock(), rx.chipClock());

    kvtest::debugPanel(form)
        ->show();  // the clock-based TS rate and the found offset are shown there
    ASSERT_TRUE(rx.tickUntil(2, [&] { return rx.locked(); }));
    kvtest::tickDisplay(form).AfficheMesures();

    const double rateSps = station.symbolRateKs * 1000;
    EXPECT_NEAR(kvtest::shownText(form, "stSRlu").chopped(1).toDouble(), rateSps, rateSps / 100);
    EXPECT_EQ(kvtest::shownText(form, "SRtrouveTxt"),
              QString::number(static_cast<int>(c.symbolRateKs)) + " kS/s");
    const int skyKhz = static_cast<int>(std::lround(kStationKhz - rx.tunerLoKhz()));
    EXPECT_NEAR(kvtest::shownText(form, "DeviationCibleTxt").chopped(3).toInt(), skyKhz, 1);
    EXPECT_NEAR(kvtest::control<QLabel>(form, QString::fromUtf8("DeviationTrouvéeTxt"))
                    ->text()
                    .chopped(4)
                    .toInt(),
                skyKhz, 1);
    const double bitrate = sim::tsBitrate(station);
    EXPECT_NEAR(shownBitsPerSecond(kvtest::shownText(form, "FIFOtsBitRateTxt")), bitrate,
                bitrate / 100);
    if (c.standard == sim::DvbStandard::DvbS2) {
        // As the TS statistics ask once the stream runs.
        form.findChild<frontpanel::FecDisplayPanel*>()->AfficheAndOptimiseModCod();
    }
    // Shown in kb/s.
    EXPECT_NEAR(shownBitsPerSecond(kvtest::shownText(form, "ComputedTSBitrateTxt").remove('k')),
                bitrate / 1000, bitrate / 1000 / 100);
}

TEST(EveryNim, LocksTheFirstPresetsStationAndShowsWhatItSends) {
    for (const char* nimFile : kNimFiles) {
        for (const StationCase& c : kStations) {
            SCOPED_TRACE(std::string(nimFile) + " " +
                         (c.standard == sim::DvbStandard::DvbS ? "DVB-S " : "DVB-S2 ") +
                         std::to_string(static_cast<int>(c.symbolRateKs)) + " kS/s");
            locksAndShows(nimFile, c);
        }
    }
}

// `searchAgain`: the full search restarted after the first lock, as a FEC choice does, so the
// fade's short search starts from the target the full search set rather than the measured one.
void relocksAfterFade(const char* nimFile, bool searchAgain) {
    sim::SignalSpec station = stationOf({sim::DvbStandard::DvbS2, "QPSK 2/3", 1000});
    station.events = {{2.0, false, {}, {}}, {4.0, true, {}, {}}};
    Receiver rx(nimFile, station);
    ASSERT_TRUE(rx.tickUntil(1, [&] { return rx.locked(); }));
    if (searchAgain) {
        kvtest::control<frontpanel::SearchPanel>(rx.form(), "SearchPanel")->StartSearchClick();
        ASSERT_TRUE(rx.tickUntil(0.8, [&] { return rx.locked(); }));
    }
    rx.advanceTo(2.0);
    ASSERT_TRUE(rx.tickUntil(2, [&] {
        return !kvtest::control<controls::PictureLed>(rx.form(), "LedLockDefinitif")->isOn();
    }));
    // Back at 4 s: locked again within 5 s.
    rx.advanceTo(4.0);
    EXPECT_TRUE(rx.tickUntil(5, [&] { return rx.locked(); }));
}

TEST(EveryNim, RelocksAfterTheStationFadesForTwoSeconds) {
    for (const char* nimFile : kNimFiles) {
        for (bool searchAgain : {false, true}) {
            SCOPED_TRACE(std::string(nimFile) + (searchAgain ? " after a new search" : ""));
            relocksAfterFade(nimFile, searchAgain);
        }
    }
}

void locksAgainAfterANimReset(const char* nimFile) {
    Receiver rx(nimFile, stationOf({sim::DvbStandard::DvbS2, "QPSK 2/3", 1000}));
    ASSERT_TRUE(rx.tickUntil(2, [&] { return rx.locked(); }));
    // The reset restarts the chip on its start-up clock.
    rx.form().findChild<frontpanel::NimStartup*>()->ResetNIMClick();
    EXPECT_DOUBLE_EQ(rx.driverClock(), rx.chipClock());
    EXPECT_TRUE(rx.tickUntil(2, [&] { return rx.locked(); }));
}

TEST(EveryNim, LocksAgainAfterANimReset) {
    for (const char* nimFile : kNimFiles) {
        SCOPED_TRACE(nimFile);
        locksAgainAfterANimReset(nimFile);
    }
}

}  // namespace
