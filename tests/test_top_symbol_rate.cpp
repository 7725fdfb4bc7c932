// The highest symbol rate the receiver accepts, end to end on the simulator: a DVB-S2 station
// at that rate with the densest 8PSK code locks on every NIM family.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <string>

#include "frontpanel/tuning_panel.h"
#include "sim/sim_time.h"
#include "tests/startup_fixture.h"
#include "tests/window_view.h"

namespace {

constexpr std::uint32_t kTopSymbolRateKs = 45'000;

sim::Scenario topRateStation(const std::string& model, const std::string& nim) {
    return kvtest::StartupRun::fromJson(
        R"({"board": {"model": ")" + model + R"(", "nim": ")" + nim +
        R"(", "signals": [{"frequencyKhz": 1255000, "symbolRateKs": )" +
        std::to_string(kTopSymbolRateKs) +
        R"(, "standard": "DVB-S2", "modcod": "8PSK 9/10", "cnDb": 16}]}})");
}

// The window started with the top rate as its first symbol-rate preset, tuned by it, on a
// clock the test moves.
struct TopRateStation {
    explicit TopRateStation(const sim::Scenario& scenario)
        : run(scenario, {},
              kvtest::programWithSettings(
                  dir, "[SRPresetButtons]\nSR1Value=" + QByteArray::number(kTopSymbolRateKs) +
                           "\n" + kvtest::kAutoStandard)) {
        run.library.setTimeSource(time.source());
        run.form->FormCreate();
        kvtest::control<frontpanel::TuningPanel>(*run.form, "TuningPanel")->btnConfigureSRClick(1);
    }
    frontpanel::TfrmMain& form() { return *run.form; }
    QTemporaryDir dir;
    sim::ManualTime time;
    kvtest::StartupRun run;
};

TEST(TopSymbolRate, Dvbs2EightPskNineTenthsLocksOnEveryNimFamily) {
    struct Case {
        const char* model;
        const char* nim;
    } const cases[] = {{"r1", "1"}, {"nox2", "2"},   {"nox2", "3"},
                       {"r2", "5"}, {"r2plus", "6"}, {"nox2", "7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("NIM ") + c.nim);
        TopRateStation s(topRateStation(c.model, c.nim));
        auto& form = s.form();
        ASSERT_FALSE(form.terminateRequested());
        ASSERT_EQ(form.link().tuningState().SymbolRateKs, kTopSymbolRateKs);
        // A search at this rate takes milliseconds on the chip: a few ticks of simulated time.
        for (int i = 0; i < 30 && !form.link().lockLevels().DefinitiveLock; ++i) {
            s.time.advance(std::chrono::milliseconds(500));
            kvtest::tick(form);
        }
        EXPECT_TRUE(form.link().lockLevels().DefinitiveLock);
        EXPECT_TRUE(form.link().lockLevels().FecKnown);
        EXPECT_TRUE(form.link().lockLevels().TsOk);
        form.btnExitClick();
    }
}

}  // namespace
