/*
 * Checks that every receiver readout the main window keeps matches the text of the label that
 * shows it, on a simulated tuned station. The first test drives the station through a search, a
 * DVB-S2 lock with its stream flowing, two offset-sign clicks, a retune away and a retune to a
 * DVB-S beacon, comparing after each display tick. The second test calls the FEC display panel's
 * setters directly and checks that the window's kept values follow them.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "frontpanel/fec_display_panel.h"
#include "frontpanel/readouts_panel.h"
#include "frontpanel/tuning_panel.h"
#include "receiver/fec/fec_decisions.h"
#include "receiver/fec/fec_logic.h"
#include "sim/sim_time.h"
#include "tests/startup_fixture.h"
#include "tests/window_view.h"

namespace {

using Station = kvtest::TunedStation;

// Returns a reference into the ReadoutsPanel's own state, so it shows later changes; the panel
// must exist, since the findChild result is used unchecked.
const receiver::Readouts& kept(frontpanel::TfrmMain& form) {
    return form.findChild<frontpanel::ReadoutsPanel*>()->shown();
}

// Every value the window keeps of the signal against the label that shows it.
void expectShown(frontpanel::TfrmMain& form, const std::string& when) {
    const receiver::Readouts& r = kept(form);
    const struct {
        const char* name;
        QString label;
        QString value;
    } shown[] = {
        {"standard", kvtest::shownText(form, "DemodStateTxt"), r.StandardText},
        {"FEC", kvtest::shownText(form, "FecTxt"), r.Fec},
        {"info", kvtest::shownText(form, "InfoProgramTxt"), r.InfoProgram},
        {"offset sign", kvtest::control<QAbstractButton>(form, "OffsetSignBtn")->text(),
         r.OffsetSubtracted ? QStringLiteral("-") : QStringLiteral("+")},
        {"format", kvtest::shownText(form, "FormatTxt"), r.VideoFormat},
        {"width", kvtest::shownText(form, "largeurTxt"), r.VideoWidth},
        {"height", kvtest::shownText(form, "hauteurTxt"), r.VideoHeight},
        {"TS bitrate", kvtest::shownText(form, "TSbitrateTxt"), r.TsBitrateText},
        {"input bitrate", kvtest::shownText(form, "Input_bitrateTxt"), r.InputBitrateText},
        {"error counter 1", kvtest::shownText(form, "NbErr1Txt"), r.ErrorCounts[0]},
        {"error counter 2", kvtest::shownText(form, "NbErr2Txt"), r.ErrorCounts[1]},
        {"error counter 3", kvtest::shownText(form, "NbErr3Txt"), r.ErrorCounts[2]},
        {"NIM", kvtest::shownText(form, "NimNameTxt"), r.NimName},
    };
    // Each mismatch is reported with the readout's name and the phase passed in, so a failing tick
    // can be told apart.
    for (const auto& s : shown) {
        EXPECT_EQ(s.label, s.value) << s.name << " " << when;
    }
    // The average bitrate label is parsed back to an int; text that is not a number parses as 0.
    EXPECT_EQ(kvtest::shownText(form, "BitrateMoyenTxt").toInt(), r.AverageBitrateKbps) << when;
    const QString standard = kvtest::shownText(form, "DemodStateTxt");
    // The kept standard code must agree with the shown name: "DVB-S2" gives 2, "DVB-S" gives 1,
    // and any other text gives 0.
    EXPECT_EQ(kept(form).Standard, standard == QStringLiteral("DVB-S2")  ? 2
                                   : standard == QStringLiteral("DVB-S") ? 1
                                                                         : 0)
        << when;
}

TEST(Readouts, EachValueAndItsLabelStayOneThroughALockALossAndARetuneToDvbS) {
    Station s;
    auto& form = s.form();
    const auto tick = [&](const std::string& when) {
        kvtest::tick(form);
        expectShown(form, when);
    };
    // No simulated time has passed yet, so the demodulator is still searching.
    tick("searching");
    EXPECT_EQ(kept(form).Standard, 0);

    // The DVB-S2 station locks and its stream flows.
    s.time.advance(std::chrono::seconds(1));
    tick("first lock");
    ASSERT_EQ(kept(form).Standard, 2);
    s.time.advance(std::chrono::seconds(1));
    s.run.library.pump();
    // The TS reader runs on its own thread and the manual clock does not drive it, so this waits
    // up to 200 × 10 ms of real time for its first bytes.
    for (int i = 0;
         i < 200 &&
         form.findChild<frontpanel::TsReaderLink*>()->readerState().TsTotalBytes.load() == 0;
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    tick("stream flowing");
    EXPECT_NE(kept(form).Fec, frontpanel::kFecUnknown);
    EXPECT_FALSE(kept(form).InfoProgram.isEmpty());
    EXPECT_GT(kept(form).AverageBitrateKbps, 0);

    // The offset's sign flips with its button and back.
    for (const bool subtracted : {false, true}) {
        // The first pass expects the offset not to be subtracted, so the station starts with it
        // subtracted, and the second click brings it back.
        kvtest::clickButton(form, "OffsetSignBtn");
        EXPECT_EQ(kept(form).OffsetSubtracted, subtracted);
        tick(subtracted ? "sign back" : "sign flipped");
    }

    // Tuned away: the lock goes and the code rate is unknown again.
    form.findChild<frontpanel::SymbolRatePanel*>()->tuneTuner(1'258'000);
    // Two ticks are taken so the loss is both seen and then shown steadily.
    tick("loss");
    tick("after the loss");
    EXPECT_EQ(kept(form).Standard, 0);
    EXPECT_EQ(kept(form).Fec, frontpanel::kFecUnknown);

    // The DVB-S beacon on the same frequency at 1500 kS/s.
    kvtest::control<controls::RadioGroup>(form, "DVBmodeRg")->setItemIndex(0);
    kvtest::control<QLineEdit>(form, "mskSymbolRate")->setText("01500");
    form.findChild<frontpanel::SymbolRatePanel*>()->mskSymbolRateChange();
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
    // The retune may need several simulated seconds to lock, so this allows up to 20 of them and
    // stops as soon as DVB-S (1) is kept.
    for (int i = 0; i < 20 && kept(form).Standard != 1; ++i) {
        s.time.advance(std::chrono::seconds(1));
        tick("retune to DVB-S " + std::to_string(i));
    }
    ASSERT_EQ(kept(form).Standard, 1);
    tick("DVB-S locked");
    EXPECT_EQ(kept(form).Fec, "3/4");
}

// The FEC display's own setters: what the window keeps follows through the panel's signals.
TEST(Readouts, TheFecDisplaysSettersKeepTheWindowsValuesWithTheirLabels) {
    Station s;
    auto& form = s.form();
    auto* display = form.findChild<frontpanel::FecDisplayPanel*>();
    ASSERT_NE(display, nullptr);
    display->showComputedBitrate(1234.5);
    // Counter number 2 lands in ErrorCounts[1], so the setter's index counts from 1.
    display->showErrorCount(2, QStringLiteral("17"));
    display->fecUnknownSteps();
    expectShown(form, "after the FEC display's setters");
    EXPECT_EQ(kept(form).Fec, frontpanel::kFecUnknown);
    EXPECT_EQ(kept(form).ErrorCounts[1], QStringLiteral("17"));
    // The kept average is whatever averageBitrateKbpsFor derives from 1234.5, while the panel
    // keeps the raw value.
    EXPECT_EQ(kept(form).AverageBitrateKbps, receiver::averageBitrateKbpsFor(1234.5));
    EXPECT_DOUBLE_EQ(display->computedBitrateKbps(), 1234.5);
}

}  // namespace
