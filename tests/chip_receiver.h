#pragma once
// The receiver started on a simulator scenario with the test's clock, and the demodulator's
// path registers read and written as the window sees them (path 1 addresses, moved to the
// NIM's path).

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <vector>

#include "sim/sim_time.h"
#include "tests/startup_fixture.h"

namespace kvtest {

struct ChipReceiver {
    // With `settings`, the receiver reads them as its main settings file.
    explicit ChipReceiver(const sim::Scenario& scenario, const QByteArray& settings = {})
        : run(scenario, {}, settingsBeside(settings)) {
        // The test's clock stops the simulator's pacing threads, so registers set behind the
        // receiver's back are not read by another thread meanwhile.
        run.library.setTimeSource(time.source());
        run.form->FormCreate();
        EXPECT_FALSE(run.form->terminateRequested());
    }
    explicit ChipReceiver(const char* file, const QByteArray& settings = {})
        : ChipReceiver(StartupRun::fromFile(file), settings) {}
    frontpanel::TfrmMain& form() { return *run.form; }
    sim::SimBoard& board() { return run.library.board(0); }
    sim::ChipModel& demod() {
        return *board().chip(form().link().receiverCore().driver.DemodAddress);
    }
    std::uint16_t at(std::uint16_t path1Address) {
        return static_cast<std::uint16_t>(path1Address -
                                          form().link().receiverCore().driver.DemodPathOffset);
    }
    std::uint8_t path(std::uint16_t path1Address) { return demod().reg(at(path1Address)); }
    void setPath(std::uint16_t path1Address, std::uint8_t value) {
        demod().setReg(at(path1Address), value);
    }
    // The values written to this path register since the writes were last cleared.
    std::vector<std::uint8_t> writesTo(std::uint16_t path1Address) {
        std::vector<std::uint8_t> values;
        for (const auto& w : demod().writes()) {
            if (w.address == at(path1Address)) {
                values.push_back(w.value);
            }
        }
        return values;
    }
    // The program's path, with the settings file beside it, the standard on "Auto" unless the
    // file chooses one.
    QString settingsBeside(const QByteArray& settings) {
        return kvtest::programWithSettings(dir, settings + kvtest::kAutoStandard);
    }
    QTemporaryDir dir;
    sim::ManualTime time;
    StartupRun run;
};

}  // namespace kvtest
