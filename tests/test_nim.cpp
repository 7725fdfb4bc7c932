/*
 * Exercises NIM detection and start-up against simulated boards described by JSON scenarios,
 * loaded from a file or given inline. Each test builds a StartupRun, calls FormCreate, and then
 * checks the receiver state, shown texts, log lines, message boxes or the register writes the
 * simulated chips recorded. Some tests inject faults: a chip model with a stuck bit, a bus that
 * stops acknowledging after a set number of transactions, or addresses with no device. Others
 * drive NimStartup methods, controls and signals after start-up to check reset pulses, input
 * choice, the reset's step order and LNA gain reads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "boardlink/register_tables.h"
#include "boardlink/tuners.h"
#include "frontpanel/nim_startup.h"
#include "receiver/startup/nim_road.h"
#include "tests/startup_fixture.h"
#include "tests/window_view.h"

using kvtest::StartupRun;

namespace {

// One parameterised scenario: the scenario file, the NimType and both labels start-up must show,
// and log lines that must all appear in the given order.
struct NimCase {
    const char* file;
    int nimType;
    const char* nimLabel;
    const char* boardLabel;
    std::vector<const char*> lines;  // in this order, not necessarily adjacent
};

class NimTypes : public ::testing::TestWithParam<NimCase> {};

TEST_P(NimTypes, StartUpFindsAndStartsTheNim) {
    const NimCase& c = GetParam();
    StartupRun run(StartupRun::fromFile(c.file));
    run.form->FormCreate();
    // ASSERT rather than EXPECT, so the remaining checks never run on a start-up that asked to
    // terminate; the failure message carries every box text shown.
    ASSERT_FALSE(run.form->terminateRequested()) << run.boxes.texts.join('\n').toStdString();
    EXPECT_EQ(run.form->link().receiverState().NimType, c.nimType);
    EXPECT_EQ(kvtest::shownText(*run.form, "NimNameTxt"), c.nimLabel);
    EXPECT_EQ(kvtest::shownText(*run.form, "KelvarionerNameTxt"), c.boardLabel);
    const QStringList lines = run.form->logLines();
    // Ordered-subsequence search: each expected line is looked for only after the previous match.
    qsizetype from = 0;
    for (const char* line : c.lines) {
        const qsizetype at = lines.indexOf(QString::fromUtf8(line), from);
        EXPECT_GE(at, 0) << "missing or out of order: " << line << "\n"
                         << lines.join('\n').toStdString();
        // On a miss, `from` stays put, so the lines that follow are still searched after the last
        // line that was found rather than failing along with it.
        from = at < 0 ? from : at + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, NimTypes,
    ::testing::Values(
        NimCase{"nim-1.json",
                1,
                "SHARP/Samsung",
                "Kelvarioner R1",
                {"             ------ NIM and Demodulator detection  ------",
                 "Demodulator Identification : chip_ident($2), release($0).",
                 "Demodulator found: STV0903", "writing test OK:255",
                 "Sharp or Samsung NIM detected", "initializing STV0903STV/0913/0910",
                 "STV0903 init OK", "                 ------ Synthesizer detection ------",
                 "Synthesizer found by reading in  a register 7", "STV6110 init OK"}},
        NimCase{"nim-2.json",
                2,
                "SERIT SP2246",
                "Kelvarioner R1",
                {"Demodulator found: STV0913", "Serit NIM detected", "STV0913 init OK",
                 "Synthesizer found by reading in  a register 8", "STV6111 init OK"}},
        NimCase{"nim-3.json",
                3,
                "EARDATEK",
                "Kelvarioner R1",
                {"STV0903 Identification correct : chip_ident($2), release($0).",
                 "Eardatek NIM detected", "STV0903 init OK",
                 "Synthesizer found by reading in  a register 1", "STB6100 init OK"}},
        NimCase{"nim-5.json",
                5,
                "Serit FTS-4335",
                "KelvarionerNox R2",
                {"STV0910 Identification correct : chip_ident($5), release($1).",
                 "Serit FTS-433x NIM detected", "STV0910 init OK", "STV6120 init OK",
                 "           ------ LNA booster detection ------", "LNA not found "}},
        NimCase{"nim-6.json",
                6,
                "Serit FTS-4334L",
                "Kelvarioner-R2+",
                {"STV0910 init OK", "STV6120 init OK",
                 "LNA found by reading in register0 the value : 32", "2nd LNA not found "}},
        NimCase{"nim-7.json",
                7,
                "FTS-4339",
                "KelvarionerNox R2",
                {"STV0910 Identification correct : chip_ident($5), release($1).",
                 "Serit FTS4339 NIM detected", "STV0910 init OK",
                 "Synthesizer found by reading in  a register 8",
                 "2nd Synthesizer found by reading in  a register 8", "STV6111A init OK",
                 "STV6111B init OK"}},
        NimCase{"nim-unknown.json",
                0,
                "NO NIM",
                "",
                {"Demodulator Identification : chip_ident($3), release($0).", "writing test OK:255",
                 "No NIM detected"}}),
    [](const auto& testInfo) {
        std::string name = testInfo.param.file;
        // Strips the 4-character "nim-" prefix and the 5-character ".json" suffix, 9 characters in
        // all: "nim-1.json" (size 10) gives substr(4, 1) = "1", and "nim-unknown.json" (size 16)
        // gives substr(4, 7) = "unknown".
        name = name.substr(4, name.size() - 9);
        return name;
    });

// One board answers with no demodulator and the other has a NIM on a board model start-up does not
// accept; each must end with its own final message box.
TEST(NimDetection, NoDemodulatorOrNoBoardModelEndsTheStartUp) {
    StartupRun none(StartupRun::fromFile("nim-none.json"));
    none.form->FormCreate();
    EXPECT_EQ(none.boxes.texts.last(), "NIM not detected, we quit");

    StartupRun incompatible(StartupRun::fromFile("nim-5-unknown-board.json"));
    incompatible.form->FormCreate();
    EXPECT_EQ(incompatible.boxes.texts.last(), "Hardware incompatible, we quit");
    EXPECT_TRUE(incompatible.form->terminateRequested());
}

// An STV0903 at 0xD0 and an STV0910 at 0xD2 on the same board: detection must settle on the 0910,
// with NimType 5 as in the nim-5 scenario, demodulator address 0xD2, path offset 512 and a tuning
// floor of 144000 kHz.
TEST(NimDetection, TheStv0910OverridesTheDemodulatorAt0xD0) {
    StartupRun run(StartupRun::fromJson(R"({"board": {"model": "nox2", "devices": [
        {"chip": "STV0903", "address": "0xD0"}, {"chip": "STV0910", "address": "0xD2"},
        {"chip": "STV6120", "address": "0xC0", "behind": "0xD2"}]}})"));
    run.form->FormCreate();
    EXPECT_EQ(run.form->link().receiverState().NimType, 6 - 1);
    EXPECT_EQ(run.form->link().receiverCore().driver.DemodAddress, 0xD2);
    EXPECT_EQ(run.form->link().receiverCore().driver.DemodPathOffset, 512);
    EXPECT_EQ(run.form->link().nimProfile().TuningRangeMinKhz, 144000u);
}

// A demodulator whose write test reads back something else than what was written.
class StuckBitDemodulator : public sim::ChipModel {
  public:
    StuckBitDemodulator() : ChipModel(sim::ChipKind::Stv0903, 0x20) {}

  protected:
    void registerWritten(std::uint16_t address, std::uint8_t value) override {
        // Clears bit 0 of every value written to 0xF536, so a written 255 is stored as 254, which
        // is the value the failed write test must log.
        ChipModel::registerWritten(address, address == 0xF536 ? value & 0xFE : value);
    }
};

TEST(NimDetection, FailedWriteTestFailsTheDetection) {
    StartupRun run(StartupRun::fromFile("nim-none.json"));
    StuckBitDemodulator demod;
    // Attached at 0xD0 on the board that otherwise has no NIM, so a demodulator does answer but
    // fails its write test.
    run.library.board(0).attach(0xD0, &demod);
    run.form->FormCreate();
    EXPECT_TRUE(run.logged("writing test failed: 254"));
    EXPECT_EQ(run.boxes.texts.last(), "NIM not detected, we quit");
}

// For three demodulators, the recorded writes must contain the whole init sequence back to back,
// starting at the first write that matches the sequence's first entry.
TEST(NimStartUp, RegistersHoldTheStartUpSequence) {
    const struct {
        const char* file;
        std::uint8_t demod;
        std::span<const boardlink::RegisterWrite> sequence;
    } cases[] = {
        {"nim-1.json", 0xD0, boardlink::Stv0903InitSequence()},
        {"nim-2.json", 0xD0, boardlink::Stv0913InitSequence()},
        {"nim-5.json", 0xD2, boardlink::Stv0910InitSequence()},
    };
    for (const auto& c : cases) {
        StartupRun run(StartupRun::fromFile(c.file));
        run.form->FormCreate();
        const auto& writes = run.library.board(0).chip(c.demod)->writes();
        // The sequence went out whole and in order, after the detection's write test.
        auto first = std::find_if(writes.begin(), writes.end(), [&](const auto& w) {
            // The first matching write marks the start, so any earlier writes, such as the
            // detection's write test, are skipped.
            return w.address == c.sequence[0].Address && w.value == c.sequence[0].Value;
        });
        ASSERT_NE(first, writes.end()) << c.file;
        // Ensures enough writes follow `first` so that `first[i]` stays inside the recorded writes
        // for every step.
        ASSERT_GE(writes.end() - first, static_cast<std::ptrdiff_t>(c.sequence.size()));
        for (std::size_t i = 0; i < c.sequence.size(); ++i) {
            EXPECT_EQ(first[i].address, c.sequence[i].Address) << c.file << " step " << i + 1;
            EXPECT_EQ(first[i].value, c.sequence[i].Value) << c.file << " step " << i + 1;
        }
    }
}

TEST(NimStartUp, DemodulatorThatStopsAnsweringStopsTheSequenceThere) {
    StartupRun run(StartupRun::fromFile("nim-1.json"));
    run.form->FormCreate();
    auto& board = run.library.board(0);
    sim::ChipModel& demod = *board.chip(0xD0);
    demod.clearWrites();
    // The NACK point is set at the transactions already seen plus 50, so only the next 50
    // transactions succeed; the test expects exactly those 50 writes to be recorded.
    board.bus().nackFrom(0xD0, board.bus().deviceTransactions(0xD0) + 50);
    // The first start-up already logged "STV0903 init OK", so the log is cleared to make its
    // absence refer to the rerun alone.
    kvtest::control<frontpanel::InfoPanel>(*run.form, "PanelMemo1")->clearLog();
    run.form->findChild<frontpanel::NimStartup*>()->InitDemod();
    EXPECT_EQ(demod.writes().size(), 50u);
    EXPECT_FALSE(run.logged("STV0903 init OK"));
}

// The hardware reset must write 0xF372 eleven times and leave bit 0 clear; the error-bit radio
// group then sets bit 1, shown as "$82", and choosing item 0 clears bits 0 to 2.
TEST(NimStartUp, TsOutputResetPulsesAndErrorBit) {
    StartupRun run(StartupRun::fromFile("nim-5.json"));
    run.form->FormCreate();
    sim::ChipModel& demod = *run.library.board(0).chip(0xD2);
    demod.clearWrites();
    run.form->findChild<frontpanel::NimStartup*>()->ResetSTV0903Hardware();
    ASSERT_EQ(demod.writes().size(), 11u);
    for (const auto& write : demod.writes()) {
        EXPECT_EQ(write.address, 0xF372);  // path 2
    }
    EXPECT_EQ(demod.writes().back().value & 0x01, 0);

    kvtest::control<controls::RadioGroup>(*run.form, "RgTSerrorBit")->setItemIndex(1);
    EXPECT_EQ(demod.reg(0xF372) & 0x02, 0x02);
    EXPECT_EQ(kvtest::shownText(*run.form, "TSCFGHtxt"), "$82");
    kvtest::control<controls::RadioGroup>(*run.form, "RgTSerrorBit")->setItemIndex(0);
    EXPECT_EQ(demod.reg(0xF372) & 0x07, 0x00);
}

// Choosing input B is refused on the nim-2 NIM, where the index stays 0, and accepted on nim-5,
// where it also checks LNA B and unchecks LNA A.
TEST(NimStartUp, InputBOnlyOnTheStv0910Nims) {
    StartupRun two(StartupRun::fromFile("nim-2.json"));
    two.form->FormCreate();
    auto* const twoInputs = kvtest::control<controls::RadioGroup>(*two.form, "FplugChoiceRg");
    twoInputs->setItemIndex(1);
    EXPECT_EQ(twoInputs->itemIndex(), 0);

    StartupRun five(StartupRun::fromFile("nim-5.json"));
    five.form->FormCreate();
    auto* const fiveInputs = kvtest::control<controls::RadioGroup>(*five.form, "FplugChoiceRg");
    fiveInputs->setItemIndex(1);
    EXPECT_EQ(fiveInputs->itemIndex(), 1);
    EXPECT_TRUE(kvtest::control<controls::TzcCheckBox>(*five.form, "LnaBchk")->isChecked());
    EXPECT_FALSE(kvtest::control<controls::TzcCheckBox>(*five.form, "LnaAchk")->isChecked());
}

// The NIM reset hands the window its part in order: the constellation held and the tick resumed
// first, then the other panels' steps of the reset's road in the road's order, the settings and
// the view, and its end last.
TEST(NimStartUp, TheResetHandsTheWindowItsStepsInOrder) {
    using frontpanel::NimStartup;
    using Step = receiver::NimRoadStep;
    StartupRun run(StartupRun::fromFile("nim-5.json"));
    run.form->FormCreate();
    ASSERT_FALSE(run.form->terminateRequested());
    auto* const nim = run.form->findChild<NimStartup*>();
    ASSERT_NE(nim, nullptr);
    struct Seen {
        QString what;
        std::optional<Step> step;
    };
    // Records every connected signal in emission order; road steps carry their value and the other
    // signals carry only a name.
    std::vector<Seen> seen;
    // `what` is captured by value because each mark call passes a different literal; `seen` is
    // captured by reference and outlives the connections for the whole test.
    const auto mark = [&](const char* what) {
        return [&seen, what] { seen.push_back({QString::fromLatin1(what), {}}); };
    };
    QObject::connect(nim, &NimStartup::nimResetBegun, mark("begun"));
    QObject::connect(nim, &NimStartup::tickResumeDue, mark("tick"));
    QObject::connect(nim, &NimStartup::resetSettingsDue, mark("settings"));
    QObject::connect(nim, &NimStartup::resetViewDue, mark("view"));
    QObject::connect(nim, &NimStartup::nimResetEnded, mark("ended"));
    QObject::connect(nim, &NimStartup::roadStepDue, [&](Step step) {
        seen.push_back({QStringLiteral("step"), step});
    });

    nim->ResetNIMClick();

    QStringList order;
    // The road's steps: those between the tick's resumption and the settings.
    std::vector<Step> handed;
    // Non-step signals build `order`; a step counts as handed only while exactly two names
    // ("begun", "tick") have been seen, that is, between the tick's resumption and the settings.
    for (const Seen& s : seen) {
        if (!s.step) {
            order << s.what;
        } else if (order.size() == 2) {
            handed.push_back(*s.step);
        }
    }
    EXPECT_EQ(order, QStringList({"begun", "tick", "settings", "view", "ended"}));
    EXPECT_EQ(seen.front().what, "begun");
    EXPECT_EQ(seen.back().what, "ended");
    // They follow the reset's road, none twice, and include those of the panels the road sets
    // up again.
    const receiver::NimRoadPlan road = receiver::ResetNimSteps();
    auto at = road.begin();
    for (const Step step : handed) {
        // The search resumes just past the previous match, so a step handed twice or out of the
        // road's order fails unless the road itself lists it again later.
        at = std::find(at, road.end(), step);
        ASSERT_NE(at, road.end()) << "out of the road's order: " << int(step);
        ++at;
    }
    // These steps are required only when the road contains them, so a road without one of them
    // does not fail the test.
    for (const Step step : {Step::FecValues, Step::SearchRangesReadBack, Step::DisplaysRearm}) {
        if (std::find(road.begin(), road.end(), step) != road.end()) {
            EXPECT_NE(std::find(handed.begin(), handed.end(), step), handed.end()) << int(step);
        }
    }
}

// A nox2 board with two VGLNAs, at 0xC8 and 0xCE, which start-up must detect as NimType 6.
TEST(NimLna, GainTableCornersAndThePanel) {
    StartupRun run(StartupRun::fromJson(R"({"board": {"model": "nox2", "devices": [
        {"chip": "STV0910", "address": "0xD2"}, {"chip": "STV6120", "address": "0xC0", "behind": "0xD2"},
        {"chip": "STVVGLNA", "address": "0xC8", "behind": "0xD2"},
        {"chip": "STVVGLNA", "address": "0xCE", "behind": "0xD2"}]}})"));
    run.form->FormCreate();
    ASSERT_EQ(run.form->link().receiverState().NimType, 6);
    auto& board = run.library.board(0);
    // Each case sets a gain-table row and column on the LNA at 0xCE and gives the gain the driver
    // must read and the text the panel must show. The shown text is the gain plus 3.0 dB in every
    // case: 10.0 shows as 13.0dB, -20.2 as -17.2dB and 0.4 as 3.4dB.
    const struct {
        int row, column;
        double gain;
        const char* text;
        bool overload;
    } cases[] = {{31, 3, 10.0, "13.0dB", false},
                 {0, 0, -20.2, "-17.2dB", true},
                 {25, 2, 0.4, "3.4dB", true}};
    for (const auto& c : cases) {
        board.chip(0xCE)->setLnaGain(c.row, c.column);
        double gain = 0;
        // Reads through the receiver's driver at 0xCE, the same device the chip model was set on,
        // so the result depends only on the row and column.
        ASSERT_TRUE(boardlink::ReadVglnaGain(run.form->link().receiverCore().driver, 0xCE, gain));
        EXPECT_DOUBLE_EQ(gain, c.gain);
        // "read lna" on the debug panel, as the user presses it.
        kvtest::clickButton(*run.form, "ReadLnaBtn");
        EXPECT_EQ(kvtest::shownText(*run.form, "LNAgainTxt"), c.text);
        // The overload label must be visible exactly in the cases that expect it, here the last
        // two.
        EXPECT_EQ(!kvtest::control<QLabel>(*run.form, "LNAoverload")->isHidden(), c.overload);
    }
    // An LNA that does not answer reports the failure.
    double gain = 0;
    // Nothing is attached at 0xCA, so both the gain read and the init write must report failure.
    EXPECT_FALSE(boardlink::ReadVglnaGain(run.form->link().receiverCore().driver, 0xCA, gain));
    EXPECT_FALSE(
        boardlink::WriteVglnaInit(run.form->link().receiverCore().driver, 0xCA, {1, 2, 3, 4}));
}

TEST(NimTuners, AbsentDevicesAnswer0xFF) {
    StartupRun run(StartupRun::fromFile("nim-1.json"));
    run.form->FormCreate();
    auto& demod = *run.library.board(0).chip(0xD0);
    demod.clearWrites();
    // No tuner sits at 0xC6, so detection must return kNoDevice after probing.
    EXPECT_EQ(boardlink::DetectTuner(run.form->link().receiverCore().driver, 1, 0xC6),
              boardlink::kNoDevice);
    int opens = 0;
    // Counts the demodulator writes of 0xC8 to 0xF12A made during the probe; the writes were
    // cleared just before, so only this probe counts.
    for (const auto& write : demod.writes()) {
        opens += write.address == 0xF12A && write.value == 0xC8;
    }
    EXPECT_EQ(opens, 4);  // registers 0 to 3, once each

    // Snapshot of the board's A counters, so the check below proves the VGLNA probe at the absent
    // 0xC8 adds no writes.
    const auto writesBefore = run.library.board(0).countersA().writes;
    EXPECT_EQ(boardlink::DetectVglna(run.form->link().receiverCore().driver, 1, 0xC8),
              boardlink::kNoDevice);
    EXPECT_EQ(run.library.board(0).countersA().writes, writesBefore);
}

}  // namespace
