/*
 * Tests of the tuner and AGC controls of the main window, run against simulated boards loaded from
 * NIM scenario files. A Receiver builds a started run, puts the simulator on a manual clock before
 * the form is created, and exposes the demodulator and tuner chip models so a test can seed or
 * read their registers directly. Each test moves sliders, radio groups or check boxes by name,
 * then compares chip registers, shown texts and the panel's signals with expected values.
 * Demodulator registers are named by their path-1 address and shifted by the driver's path offset
 * to the path the NIM uses.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "boardlink/stv09xx_regs.h"
#include "frontpanel/tuner_agc_panel.h"
#include "sim/sim_time.h"
#include "tests/startup_fixture.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

using kvtest::StartupRun;
namespace reg = boardlink::reg;

namespace {

// The window's bars and radio groups, found by their names.
QSlider* bar(const QObject& form, const char* name) {
    return kvtest::control<QSlider>(form, name);
}
controls::RadioGroup* group(const QObject& form, const char* name) {
    return kvtest::control<controls::RadioGroup>(form, name);
}

struct Receiver {
    explicit Receiver(const char* file) : run(StartupRun::fromFile(file)) {
        // The test's clock stops the simulator's pacing threads, so the registers the test
        // writes behind the receiver's back are not read by another thread meanwhile.
        run.library.setTimeSource(time.source());
        // The form is created only after the manual clock is in place, so start-up pacing already
        // follows it. The expectation catches a scenario whose start-up asked the program to quit.
        run.form->FormCreate();
        EXPECT_FALSE(run.form->terminateRequested());
    }
    frontpanel::TfrmMain& form() { return *run.form; }
    frontpanel::TunerAgcPanel& tunerAgc() {
        return *form().findChild<frontpanel::TunerAgcPanel*>();
    }
    sim::SimBoard& board() { return run.library.board(0); }
    sim::ChipModel& demod() {
        return *board().chip(form().link().receiverCore().driver.DemodAddress);
    }
    // Every scenario these tests use is expected to have its tuner at bus address 0xC0 on board 0.
    sim::ChipModel& tuner() { return *board().chip(0xC0); }
    // A path register of the demodulator, where this NIM has it.
    std::uint16_t path(std::uint16_t path1Address) {
        // Subtracting the driver's DemodPathOffset maps a path-1 address onto the NIM's path. The
        // cast keeps the difference in 16 bits.
        return static_cast<std::uint16_t>(path1Address -
                                          form().link().receiverCore().driver.DemodPathOffset);
    }
    // time is declared before run, so it is built first and destroyed last, outliving the library
    // that was handed its source.
    sim::ManualTime time;
    StartupRun run;
};

// Each control writes its register with the value its position stands for, on the
// single-path STV0903 and on the STV0910's path 2.
TEST(TunerAgcControls, EachControlWritesItsRegister) {
    using Form = frontpanel::TfrmMain;
    // onTuner reads the tuner register at path1Address as is; otherwise the address is shifted to
    // the demodulator's path. mask picks out the field the control owns.
    struct Case {
        const char* control;
        std::function<void(Form&)> move;
        bool onTuner;
        std::uint16_t path1Address;
        std::uint8_t mask;
        std::uint8_t value;
    };
    const Case cases[] = {
        {"AGC1RefBar", [](Form& f) { bar(f, "AGC1RefBar")->setValue(60); }, false, reg::AGC1REF,
         0xFF, 60},
        {"AGC2RefBar", [](Form& f) { bar(f, "AGC2RefBar")->setValue(211); }, false, reg::AGC2REF,
         0xFF, 211},
        {"rgAGC2ref 56", [](Form& f) { group(f, "rgAGC2ref")->setItemIndex(0); }, false,
         reg::AGC2REF, 0xFF, 56},
        {"AGC2coefBar", [](Form& f) { bar(f, "AGC2coefBar")->setValue(5); }, false, reg::AGC2O,
         0x07, 5},
        {"AGC1betaBar at Clk/16",
         [](Form& f) {
             // The expected 0x0B under mask 0x0F is the beta of 3 with bit 3 also set once the
             // speed group is on item 1.
             group(f, "RgAGC1Speed")->setItemIndex(1);
             bar(f, "AGC1betaBar")->setValue(3);
         },
         false, reg::AGC1CN, 0x0F, 0x0B},
        // Position 4 is 8 dB: four 2 dB steps in the gain field of register 1.
        {"TbarBaseBandGain", [](Form& f) { bar(f, "TbarBaseBandGain")->setValue(4); }, true, 1,
         0x0F, 4},
    };
    // Each case gets a fresh Receiver, so a register left by an earlier case cannot pass a later
    // one by accident.
    for (const char* file : {"nim-1.json", "nim-5.json"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(file) + " " + c.control);
            Receiver rx(file);
            // Automatic baseband gain is switched off first, because when it is on the display
            // tick moves the gain bar and the tuner's gain by itself.
            kvtest::control<controls::TzcCheckBox>(rx.form(), "CboxBBgain")->setChecked(false);
            c.move(rx.form());
            const std::uint8_t value = c.onTuner ? rx.tuner().reg(c.path1Address)
                                                 : rx.demod().reg(rx.path(c.path1Address));
            // Only the masked bits are compared; the rest of the register may hold anything.
            EXPECT_EQ(value & c.mask, c.value);
        }
    }
}

TEST(TunerAgcControls, TheBandwidthBarSetsTheFilterAndShowsWhatTheTunerTook) {
    for (const char* file : {"nim-1.json", "nim-2.json", "nim-3.json", "nim-5.json"}) {
        SCOPED_TRACE(file);
        Receiver rx(file);
        auto& form = rx.form();
        QSlider* const bandwidth = bar(form, "TBarBandWidth");
        // Going to 0 first makes the move to 10 a real change, so the slider's handler runs even
        // if the bar already stood at 10.
        bandwidth->setValue(0);
        bandwidth->setValue(10);
        // With the bar at 10, the nim-2 tuner reports 32 and the others 30. The text shows the
        // tuner's figure while the bar stays where it was put.
        const int expected = std::string(file) == "nim-2.json" ? 32 : 30;
        EXPECT_EQ(kvtest::shownText(form, "BandWidthTxt"), QString::number(expected));
        EXPECT_EQ(bandwidth->value(), 10);
    }
}

TEST(TunerAgcControls, ReadBacksBringTheControlsBackWithoutWriting) {
    for (const char* file : {"nim-1.json", "nim-5.json"}) {
        SCOPED_TRACE(file);
        Receiver rx(file);
        auto& form = rx.form();
        rx.demod().setReg(rx.path(reg::AGC1REF), 99);
        rx.demod().setReg(rx.path(reg::AGC2REF), 90);
        // 0x36 under the coefficient's mask 0x07 leaves 6, which the coefficient bar must show.
        rx.demod().setReg(rx.path(reg::AGC2O), 0x36);
        // 0x05 has bit 3 clear, so the speed group comes back on item 0 and beta on 5.
        rx.demod().setReg(rx.path(reg::AGC1CN), 0x05);
        // Clearing the log after seeding leaves only writes caused by the four getters, and there
        // must be none.
        rx.demod().clearWrites();
        rx.tunerAgc().getSTV0903AGC1Ref();
        rx.tunerAgc().getSTV0903AGC2Ref();
        rx.tunerAgc().getSTV0903AGC2Coef();
        rx.tunerAgc().getSTV0903AGC1betaAndPWM();
        EXPECT_TRUE(rx.demod().writes().empty());
        EXPECT_EQ(bar(form, "AGC1RefBar")->value(), 99);
        EXPECT_EQ(kvtest::shownText(form, "AGC1RefTxt"), "99");
        EXPECT_EQ(bar(form, "AGC2RefBar")->value(), 90);
        EXPECT_EQ(kvtest::shownText(form, "AGC2RefTxt"), "90");
        EXPECT_EQ(bar(form, "AGC2coefBar")->value(), 6);
        EXPECT_EQ(bar(form, "AGC1betaBar")->value(), 5);
        EXPECT_EQ(group(form, "RgAGC1Speed")->itemIndex(), 0);
    }
}

TEST(TunerAgcControls, TheAgc2ReferenceSetsTheScaleAndTheCalibrationMark) {
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    auto* const constellation = form.findChild<frontpanel::ConstellationPanel*>();
    struct Case {
        int reference;
        double scale;
        bool struckOut;
    };
    // Only the three references of the preset group are marked calibrated; the STV0910's 57,
    // which has a C/N table of its own, is struck out all the same.
    const Case cases[] = {
        {56, 1.85, false}, {57, 1.2, true}, {87, 1.2, false}, {211, 0.98, false}, {100, 1.2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        bar(form, "AGC2RefBar")->setValue(c.reference);
        // The chip takes the reference as set, whichever scale the constellation then uses.
        EXPECT_EQ(rx.demod().reg(rx.path(reg::AGC2REF)), c.reference);
        EXPECT_DOUBLE_EQ(constellation->constellationScale(), c.scale);
        EXPECT_EQ(kvtest::control<QLabel>(form, "StNoise")->font().strikeOut(), c.struckOut);
    }
}

// What the window shows elsewhere follows the panel's word: the scale and calibration mark of
// each reference, and the baseband gain the tuner took, in the measurements and on the panel.
TEST(TunerAgcControls, ThePanelTellsTheWindowTheReferenceAndTheGain) {
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    std::vector<std::pair<double, bool>> references;
    QObject::connect(
        &rx.tunerAgc(), &frontpanel::TunerAgcPanel::agc2ReferenceShown, &form,
        [&](double scale, bool calibrated) { references.emplace_back(scale, calibrated); });
    bar(form, "AGC2RefBar")->setValue(211);
    bar(form, "AGC2RefBar")->setValue(100);
    // The calibrated flag is the opposite of the strike-out: 211 is unmarked and reported
    // calibrated, while 100 is struck out and reported uncalibrated.
    EXPECT_EQ(references, (std::vector<std::pair<double, bool>>{{0.98, true}, {1.2, false}}));

    std::vector<int> gains;
    QObject::connect(&rx.tunerAgc(), &frontpanel::TunerAgcPanel::basebandGainRead, &form,
                     [&](int db) { gains.push_back(db); });
    QSlider* const gain = bar(form, "TbarBaseBandGain");
    // Moving to the end the bar is not on guarantees exactly one change and so one
    // basebandGainRead.
    gain->setValue(gain->value() == gain->minimum() ? gain->maximum() : gain->minimum());
    // Asserting the count first makes gains.front() below valid.
    ASSERT_EQ(gains.size(), 1u);
    EXPECT_EQ(kvtest::shownText(form, "BaseBandGainTxt"), QString::number(gains.front()));
    EXPECT_EQ(kvtest::measurementsPanel(form)->shown().BasebandGainDb, gains.front());
}

TEST(TunerAgcControls, AFailedWriteLeavesTheControlAndSkipsTheReadBack) {
    Receiver rx("nim-1.json");
    auto& form = rx.form();
    kvtest::control<QLabel>(form, "AGC1RefTxt")->setText("before");
    // The bus is made to refuse device 0xD0 from its current transaction count on, so the write
    // the slider causes next is refused.
    rx.board().bus().nackFrom(0xD0, rx.board().bus().deviceTransactions(0xD0));
    bar(form, "AGC1RefBar")->setValue(70);
    // After the refused write the slider keeps 70, the label keeps its marker text because no
    // read-back ran, and the register never gets 70.
    EXPECT_EQ(bar(form, "AGC1RefBar")->value(), 70);
    EXPECT_EQ(kvtest::shownText(form, "AGC1RefTxt"), "before");
    EXPECT_NE(rx.demod().reg(reg::AGC1REF), 70);
}

TEST(TunerAgcControls, Agc1PushPullWritesTheOutputPadOnEveryDemodulator) {
    for (const char* file : {"nim-1.json", "nim-5.json"}) {
        SCOPED_TRACE(file);
        Receiver rx(file);
        auto& form = rx.form();
        kvtest::control<controls::TzcCheckBox>(form, "PushPull")->setChecked(false);
        rx.tunerAgc().setSTV0903AGC1PushPull();
        // With PushPull unchecked bit 7 of 0xF152 is set, and checked it is cleared. The address
        // is read without a path shift on both NIMs.
        EXPECT_EQ(rx.demod().reg(0xF152) & 0x80, 0x80);
        kvtest::control<controls::TzcCheckBox>(form, "PushPull")->setChecked(true);
        rx.tunerAgc().setSTV0903AGC1PushPull();
        EXPECT_EQ(rx.demod().reg(0xF152) & 0x80, 0);
    }
}

TEST(TunerAgcControls, TheAgcReadingsFollowTheReferenceAndTheBasebandGain) {
    sim::ManualTime time;
    // Strong enough that the AGC1 is within its range, not on its rail.
    StartupRun run(StartupRun::fromJson(
        R"({"board": {"model": "r2", "nim": "5", "signals": [{"frequencyKhz": 1255000,
            "symbolRateKs": 250, "standard": "DVB-S2", "modcod": "QPSK 2/3", "cnDb": 8,
            "levelDbm": -40}]}})"));
    // As in Receiver, the clock must be set before FormCreate so that acquisition waits for
    // time.advance.
    run.library.setTimeSource(time.source());
    run.form->FormCreate();
    auto& form = *run.form;
    kvtest::control<controls::TzcCheckBox>(form, "CboxBBgain")->setChecked(false);
    kvtest::control<QLineEdit>(form, "mskSymbolRate")->setText("00250");
    // Entering and applying 250 kS/s tunes the station in the scenario. The second that follows
    // gives the AGCs time to settle.
    form.findChild<frontpanel::SymbolRatePanel*>()->mskSymbolRateChange();
    time.advance(std::chrono::seconds(1));
    // A 16-bit AGC word as the receiver reads it, high byte first.
    auto word = [&](std::uint16_t path1Address) {
        boardlink::Stv09xxDriver& driver = form.link().receiverCore().driver;
        const auto address = static_cast<std::uint16_t>(path1Address - driver.DemodPathOffset);
        std::uint8_t high = 0;
        std::uint8_t low = 0;
        EXPECT_TRUE(driver.Read_register(driver.DemodAddress, address, high));
        EXPECT_TRUE(driver.Read_register(driver.DemodAddress, address + 1, low));
        // The high byte is read first and weighted by 256; for example 0x12 then 0x34 gives 4660.
        return high * 256 + low;
    };
    bar(form, "AGC2RefBar")->setValue(56);
    time.advance(std::chrono::milliseconds(200));
    const int agc2At56 = word(reg::AGC2I1);
    bar(form, "AGC2RefBar")->setValue(211);
    time.advance(std::chrono::milliseconds(200));
    // Raising the reference from 56 to 211 must more than triple the AGC2 integrator word, after
    // 200 ms to settle.
    EXPECT_GT(word(reg::AGC2I1), agc2At56 * 3);

    bar(form, "TbarBaseBandGain")->setValue(0);
    time.advance(std::chrono::milliseconds(200));
    const int agc1AtNoGain = word(reg::AGCIQIN1);
    // Bar 8 is 16 dB at 2 dB a step, against 0 dB before.
    bar(form, "TbarBaseBandGain")->setValue(8);
    time.advance(std::chrono::milliseconds(200));
    // 16 dB more ahead of the ADC: the AGC1 asks the tuner for less RF gain.
    EXPECT_GT(word(reg::AGCIQIN1), agc1AtNoGain);
}

}  // namespace

namespace {

TEST(TunerAgcControls, TheDvbModesReferenceReachesTheChip) {
    Receiver rx("nim-1.json");
    auto& form = rx.form();
    bar(form, "AGC2RefBar")->setValue(87);
    // The bar must first have reached the chip, so that the 56 checked after the mode change is a
    // new write.
    ASSERT_EQ(rx.demod().reg(reg::AGC2REF), 87);
    // Item 1 of the mode group is DVB-S2. Choosing it sets both the bar and the chip register to
    // 56, whatever reference was there before.
    group(form, "DVBmodeRg")->setItemIndex(1);  // DVB-S2
    EXPECT_EQ(bar(form, "AGC2RefBar")->value(), 56);
    EXPECT_EQ(rx.demod().reg(reg::AGC2REF), 56);
}

TEST(TunerAgcControls, TheAutomaticBasebandGainMovesTheTunersGain) {
    // Nothing in the band: the AGC1 runs to its rail and the gain climbs a step a tick.
    Receiver rx("nim-1.json");
    auto& form = rx.form();
    kvtest::control<controls::TzcCheckBox>(form, "CboxBBgain")->setChecked(true);
    bar(form, "TbarBaseBandGain")->setValue(0);
    // The starting gain is checked on the tuner, so a rise after the ticks is one the automatic
    // gain made.
    ASSERT_EQ(rx.tuner().reg(1) & 0x0F, 0);
    for (int tick = 0; tick < 3; ++tick) {
        // Each call to AfficheMesures is one display tick.
        kvtest::tickDisplay(form).AfficheMesures();
    }
    const int gain = bar(form, "TbarBaseBandGain")->value();
    EXPECT_GT(gain, 0);
    EXPECT_EQ(rx.tuner().reg(1) & 0x0F, gain);
    // The text is in dB at 2 dB a step: a gain of 3 shows "6".
    EXPECT_EQ(kvtest::shownText(form, "BaseBandGainTxt"), QString::number(gain * 2));
}

}  // namespace

namespace {

// On the STV6111 the gain bar writes nothing, but the debug panel's register line still
// follows; the STB6100's line is written with its own format.
TEST(TunerAgcControls, TheRegisterLineOfTheDebugPanel) {
    {
        Receiver rx("nim-2.json");
        auto& form = rx.form();
        kvtest::control<controls::TzcCheckBox>(form, "CboxBBgain")->setChecked(false);
        kvtest::debugPanel(form)->show();
        rx.tuner().clearWrites();
        QSlider* const gain = bar(form, "TbarBaseBandGain");
        // Toggling between 3 and 4 makes sure the value really changes, so the handler runs.
        gain->setValue(gain->value() == 3 ? 4 : 3);
        EXPECT_TRUE(rx.tuner().writes().empty());
        // The line still ends in its last separator, although no tuner write was made.
        EXPECT_TRUE(kvtest::shownText(form, "RegTunertxt").endsWith(" et "))
            << kvtest::shownText(form, "RegTunertxt").toStdString();
    }
    {
        Receiver rx("nim-3.json");
        auto& form = rx.form();
        kvtest::debugPanel(form)->show();
        // The STB6100's register line is rebuilt on demand here rather than by moving a control.
        rx.tunerAgc().AfficheContenuTuner();
        EXPECT_TRUE(kvtest::shownText(form, "RegTunertxt").startsWith(" $"))
            << kvtest::shownText(form, "RegTunertxt").toStdString();
        // Its format begins with " $" and separates registers with " - ", twelve times in all.
        EXPECT_EQ(kvtest::shownText(form, "RegTunertxt").count(" - "), 12);
    }
}

}  // namespace
