/*
 * Drives the LNB supply and 22 kHz tone controls of a simulated board that is started from a JSON
 * description. The tests check what reaches the simulated MPSSE GPIO lines, the demodulator's
 * registers and the stored receiver state. Board runs the form's start-up first, so each test
 * begins from a started form. Its helpers then read the first simulated board's engine and the
 * chip at the demodulator address that the receiver's driver uses. On the two-output board,
 * changing the input choice reloads the voltage and tone groups with that output's stored
 * settings.
 */
#include <gtest/gtest.h>

#include "boardlink/lnb_supply.h"
#include "tests/startup_fixture.h"
#include "tests/window_view.h"

using kvtest::StartupRun;

namespace {

struct Board {
    // FormCreate runs in the constructor, so every test sees a started form; a start-up that asks
    // to terminate fails the test but still builds the Board.
    explicit Board(const char* file) : run(StartupRun::fromFile(file)) {
        run.form->FormCreate();
        EXPECT_FALSE(run.form->terminateRequested());
    }
    const sim::MpsseEngine& engine() { return run.library.board(0).engine(); }
    sim::ChipModel& demod() {
        // The chip is looked up by the address the receiver's driver holds, so demod() follows
        // whichever demodulator the start-up chose.
        return *run.library.board(0).chip(run.form->link().receiverCore().driver.DemodAddress);
    }
    controls::RadioGroup* group(const char* name) {
        return kvtest::control<controls::RadioGroup>(*run.form, name);
    }
    StartupRun run;
};

TEST(LnbSupply, SingleOutputBoardUsesTheHighGpioLines) {
    Board board("nim-6.json");  // R2+: one output
    auto& form = *board.run.form;
    EXPECT_EQ(board.engine().highValue() & 0x90, 0x00);  // the start-up switched it off
    const struct {
        int item;
        std::uint8_t bits;
    } cases[] = {{2, 0x90}, {1, 0x10}, {0, 0x00}};
    for (const auto& c : cases) {
        board.group("RgLNB")->setItemIndex(c.item);
        EXPECT_EQ(board.engine().highValue() & 0x90, c.bits) << c.item;
        EXPECT_EQ(board.engine().highValue() & 0x01, 0x01);  // NIM not reset
    }
    // On the one-output board the voltage choice reaches only the GPIO lines, and neither stored
    // voltage moves from 0.
    EXPECT_EQ(form.link().receiverState().LnbVoltageA, 0);
    EXPECT_EQ(form.link().receiverState().LnbVoltageB, 0);
}

TEST(LnbSupply, TwoOutputBoardDrivesTheChosenInput) {
    Board board("nim-5.json");  // Nox R2: two outputs
    auto& form = *board.run.form;
    auto* const voltage = board.group("RgLNB");
    auto* const tone = board.group("Rg22kHz");
    auto* const input = board.group("FplugChoiceRg");
    EXPECT_TRUE(voltage->isEnabled());
    voltage->setItemIndex(1);
    EXPECT_EQ(form.link().receiverState().LnbVoltageA, 13);

    // Choosing input 1 retitles the voltage group for output B and reloads B's stored item, which
    // is still 0 because only A was set.
    input->setItemIndex(1);
    EXPECT_EQ(voltage->title(), "B_Volt");
    EXPECT_EQ(voltage->itemIndex(), 0);  // output B's last voltage
    voltage->setItemIndex(2);
    // Item 2 on output B sets bits 0x30 of the low GPIO byte; B's stored voltage becomes 18 while
    // A keeps its 13.
    EXPECT_EQ(board.engine().lowValue() & 0x30, 0x30);
    EXPECT_EQ(form.link().receiverState().LnbVoltageB, 18);
    EXPECT_EQ(form.link().receiverState().LnbVoltageA, 13);

    tone->setItemIndex(1);
    EXPECT_EQ(tone->title(), "B_22kHz");
    // Output B's tone is written to 0xF706 and 0xF702, and its divider is the same 192 that the
    // one-output board gets in the tone test.
    EXPECT_EQ(board.demod().reg(0xF706), 192);
    EXPECT_EQ(board.demod().reg(0xF702), boardlink::kToneContinuous);
    EXPECT_EQ(form.link().receiverState().Tone22kB, 1);

    // Going back to input 0 reloads A's items: voltage item 1 from before, and tone item 0 because
    // only B's tone was switched on.
    input->setItemIndex(0);
    EXPECT_EQ(voltage->itemIndex(), 1);  // back to output A's 13 V
    EXPECT_EQ(tone->itemIndex(), 0);
}

TEST(LnbTone, DividerAndControlPerNim) {
    Board stv0903("nim-1.json");
    stv0903.group("Rg22kHz")->setItemIndex(1);
    EXPECT_EQ(stv0903.demod().reg(0xF1A9), 170);  // 120 MHz / 704 kHz = 170.4
    EXPECT_EQ(stv0903.demod().reg(0xF1A0), boardlink::kToneContinuous);
    // "TS" follows the TS reader, which is not running.
    stv0903.group("Rg22kHz")->setItemIndex(2);
    EXPECT_EQ(stv0903.demod().reg(0xF1A0), boardlink::kToneOff);

    Board single("nim-6.json");
    single.group("Rg22kHz")->setItemIndex(1);
    EXPECT_EQ(single.demod().reg(0xF746), 192);  // 135 MHz / 704 kHz = 191.8
    EXPECT_EQ(single.demod().reg(0xF742), boardlink::kToneContinuous);
    EXPECT_EQ(single.run.form->link().receiverState().Tone22kA,
              0);  // stored only on two-output boards
}

}  // namespace
