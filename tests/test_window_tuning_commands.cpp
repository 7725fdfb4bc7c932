// The tuning entries driven from their controls with the core on its own thread: the core
// decides on its tuning and makes the chip steps, the window takes the tuning it left with its
// own later changes on top, and both end with the same tuning.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTimer>
#include <cstdint>

#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "receiver/receiver_core.h"
#include "receiver/tuning/tuning_logic.h"
#include "tests/threaded_window.h"
#include "tests/window_view.h"

namespace {

using kvtest::runUntil;

// The entry left by the user: its editing-finished signal applies it.
void enter(frontpanel::TfrmMain& form, const char* name, const QString& text) {
    auto* entry = kvtest::control<QLineEdit>(form, name);
    entry->setText(text);
    Q_EMIT entry->editingFinished();
}

TEST(WindowTuningCommands, EntriesDecideOnTheCoreAndALaterChangeIsKeptOnBothSides) {
    kvtest::ThreadedWindow window;
    frontpanel::TfrmMain& form = window.form;
    ASSERT_TRUE(window.start());
    ASSERT_TRUE(window.lockStation());
    window.constellationOff();
    // No tick asked for any more: what the core keeps changes only by the commands below.
    kvtest::control<QTimer>(form, "tmrUpdate")->stop();
    ASSERT_TRUE(runUntil([&] {
        return !kvtest::tickDisplay(form).tickInFlight() &&
               !kvtest::tickDisplay(form).waitPending();
    }));
    receiver::ReceiverCore& core = form.link().receiverCore();
    ASSERT_TRUE(runUntil([&] { return kvtest::showsAllTheCoreHandedBack(form); }));
    const std::uint64_t away = core.i2c.TransactionsAwayFromHome.load();

    const auto entered =
        receiver::entryNumber(kvtest::control<QLineEdit>(form, "mskFrequency")->text());
    ASSERT_TRUE(entered);
    const std::uint32_t frequency = *entered + 100;
    const std::uint32_t rate = form.link().tuningState().SymbolRateKs == 1500 ? 1400 : 1500;
    // The retune is queued to the core; the symbol rate follows before its result is shown. The
    // rate's change ends on the window's side (no longer running), after its own command was
    // sent: the core's answers to both must not undo it.
    enter(form, "mskFrequency",
          platform::delphiFormat(QStringLiteral("%.8d"), {qlonglong{frequency}}));
    enter(form, "mskSymbolRate", platform::delphiFormat(QStringLiteral("%.5d"), {qlonglong{rate}}));

    // Each answer of the core is shown in a round of its own (the next command is sent from the
    // one before's): none may bring back the change the window ended.
    bool runningShown = false;
    ASSERT_TRUE(runUntil([&] {
        const bool all = kvtest::showsAllTheCoreHandedBack(form);
        runningShown = runningShown || form.link().tuningState().SymbolRateChangeActive;
        return all && core.tuning() == form.link().tuningState();
    }));
    EXPECT_FALSE(runningShown);
    const receiver::TuningState kept = core.tuning();
    EXPECT_EQ(kept.EnteredFrequencyKhz, frequency);
    EXPECT_EQ(kept.SymbolRateKs, rate);
    EXPECT_FALSE(kept.SymbolRateChangeActive);
    EXPECT_FALSE(form.link().tuningState().SymbolRateChangeActive);
    EXPECT_NE(kept.FreqMise, 0u);
    EXPECT_EQ(kvtest::shownText(form, "FreqWithLNBAsked"),
              QString::number(frequency) + QStringLiteral("kHz"));
    // Every chip step of the entries ran on the core's thread.
    EXPECT_EQ(core.i2c.TransactionsAwayFromHome.load(), away);
    form.btnExitClick();
}

}  // namespace
