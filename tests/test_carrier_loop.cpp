/*
 * Drives the carrier-loop, DVB-S2 loop and NIM controls of the main window against a simulated
 * receiver, and checks what reaches the chips. Each test builds a Receiver from a scenario file,
 * then moves sliders, check boxes or radio groups, or calls a panel's read-back. It then reads
 * registers either through path(), which takes path-1 addresses, or straight from demod(). Write
 * checks use the demodulator's write record: clearWrites() just before the step, writes() after
 * it, so a read-back that writes nothing leaves it empty. Tests that need a demodulator that stops
 * answering use the bus's nackFrom.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <functional>
#include <utility>
#include <vector>

#include "boardlink/stv09xx_regs.h"
#include "frontpanel/carrier_loop_panel.h"
#include "frontpanel/fec_panel.h"
#include "frontpanel/tuning_panel.h"
#include "receiver/loops/loop_optimisation.h"
#include "tests/chip_receiver.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

using kvtest::StartupRun;
namespace reg = boardlink::reg;

namespace {

// Adds lookups to the shared test receiver: bars of the debug panel, the carrier loop panel, and
// bars of the extra-settings panel named ExtraPanel. loop() dereferences its lookup, so the form
// must hold a CarrierLoopPanel.
struct Receiver : kvtest::ChipReceiver {
    using ChipReceiver::ChipReceiver;
    QSlider* debugBar(const char* name) {
        return kvtest::debugPanel(form())->findChild<QSlider*>(QString::fromLatin1(name));
    }
    frontpanel::CarrierLoopPanel& loop() {
        return *form().findChild<frontpanel::CarrierLoopPanel*>();
    }
    QSlider* extraBar(const char* name) {
        return kvtest::control<QSlider>(
            *kvtest::control<frontpanel::ExtraSettingsPanel>(form(), "ExtraPanel"), name);
    }
};

// Each loop control writes its register with the value its position stands for.
TEST(CarrierLoopControls, EachControlWritesItsRegister) {
    using Form = frontpanel::TfrmMain;
    // mask picks the register bits the control owns, and value is what those bits must hold after
    // move. The register is read by its path-1 address through path().
    struct Case {
        const char* control;
        std::function<void(Receiver&)> move;
        std::uint16_t path1Address;
        std::uint8_t mask;
        std::uint8_t value;
    };
    const Case cases[] = {
        {"TBarPllcorrQPSK 12, mantissa 1",
         [](Receiver& r) {
             // ACLC 0x1C traced: mantissa 1 goes to bits 4-5 (0x10) and the QPSK correction 12 to
             // the low nibble (0x0C).
             kvtest::control<QSlider>(r.form(), "TrackBarACLCm")->setValue(1);
             r.extraBar("TBarPllcorrQPSK")->setValue(12);
         },
         reg::ACLC, 0xFF, 0x1C},
        {"BCLC mantissa 2, exponent 9",
         [](Receiver& r) {
             // The exponent is set to 8 and then 9 so the last call is a real change even if the
             // bar already sat at 9, since QSlider only signals on a change. BCLC 0x29 is mantissa
             // 2 in bits 4-5 and exponent 9 in the low nibble.
             kvtest::control<QSlider>(r.form(), "TrackBarBCLCm")->setValue(2);
             r.extraBar("TrackBarBCLCe")->setValue(8);
             r.extraBar("TrackBarBCLCe")->setValue(9);
         },
         reg::BCLC, 0xFF, 0x29},
        {"bit7",
         [](Receiver& r) {
             auto* const bit7 = kvtest::control<controls::TzcCheckBox>(r.form(), "bit7");
             // The box is unchecked first so the click always checks it. Bit 7 of CARCFG must then
             // be set.
             bit7->setChecked(false);
             bit7->click();
         },
         reg::CARCFG, 0x80, 0x80},
        {"CARFREQ exponent and beta",
         [](Receiver& r) {
             // CARFREQ 0x2B is exponent 2 in bits 4-5 and beta 11 (0xB) in the low nibble.
             kvtest::control<QSlider>(r.form(), "TrackBarCarFreqBeta")->setValue(11);
             kvtest::control<QSlider>(r.form(), "TrackBarCarFreqExp")->setValue(2);
         },
         reg::CARFREQ, 0xFF, 0x2B},
        {"RTC alpha and beta",
         [](Receiver& r) {
             // RTC 0x53 is alpha 5 in the high nibble and beta 3 in the low one.
             kvtest::control<QSlider>(r.form(), "TrackBarRTCbeta")->setValue(3);
             kvtest::control<QSlider>(r.form(), "TrackBarRTCalpha")->setValue(5);
         },
         reg::RTC, 0xFF, 0x53},
        {"TBarPllcorrQPSK2", [](Receiver& r) { r.extraBar("TBarPllcorrQPSK2")->setValue(7); },
         reg::ACLC2S2Q, 0x0F, 7},
        {"BCLC2S2Q mantissa 0, exponent 4: the beta mark is set",
         [](Receiver& r) {
             // Uses the same change-forcing double move as above. 0x84 is the beta mark in bit 7
             // with exponent 4 and mantissa 0; the mark is set although the mantissa is zero.
             r.debugBar("BCLC2S2Qmbar")->setValue(0);
             r.debugBar("BCLC2S2Qebar")->setValue(5);
             r.debugBar("BCLC2S2Qebar")->setValue(4);
         },
         reg::BCLC2S2Q, 0xFF, 0x84},
        {"delineator hysteresis",
         [](Receiver& r) {
             // HYSTTHRESH 0x93 puts the unlock threshold 9 in the high nibble and the lock
             // threshold 3 in the low one.
             r.debugBar("DelinThreshLockbar")->setValue(3);
             r.debugBar("DelinThreshUnlockbar")->setValue(9);
         },
         reg::HYSTTHRESH, 0xFF, 0x93},
        {"IQmode inverted",
         [](Receiver& r) {
             // Item 3 sets both bits 4 and 5 of DEMOD.
             kvtest::control<controls::RadioGroup>(r.form(), "IQmode")->setItemIndex(3);
         },
         reg::DEMOD, 0x30, 0x30},
        {"DC offset compensation On fixed",
         [](Receiver& r) {
             // Item 3 sets both bits 6 and 7 of AGC1CFG.
             kvtest::control<controls::RadioGroup>(r.form(), "RgDCoffsetComp")->setItemIndex(3);
         },
         reg::AGC1CFG, 0xC0, 0xC0},
    };
    // Runs on a single-path NIM (1) and an STV0910 NIM (5). Each case gets a fresh receiver, so no
    // move carries into the next case.
    for (const char* file : {"nim-1.json", "nim-5.json"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(file) + " " + c.control);
            Receiver rx(file);
            c.move(rx);
            // Only the bits under the case's mask are compared, so the other fields of a shared
            // register do not matter.
            EXPECT_EQ(rx.path(c.path1Address) & c.mask, c.value);
        }
    }
    (void)sizeof(Form*);
}

// Moving the QPSK correction to 12 updates both texts and drags TrackBarACLCe to the same value.
TEST(CarrierLoopControls, TheQpskCorrectionShowsInBothTexts) {
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    kvtest::control<QSlider>(form, "TrackBarACLCm")->setValue(1);
    rx.extraBar("TBarPllcorrQPSK")->setValue(12);
    EXPECT_EQ(kvtest::shownText(form, "PllcorrQPSKTxt"), "12");
    EXPECT_EQ(kvtest::shownText(form, "ACLCexpTxt"), "12");
    EXPECT_EQ(rx.extraBar("TrackBarACLCe")->value(), 12);
}

// With automatic PLL correction on, a symbol-rate change must leave OptimiseFor's alpha and beta
// in the low nibbles of ACLC and BCLC. OptimiseFor is given the same rate, NIM type and low-rate
// box. mskSymbolRateChange is called directly after setText.
TEST(CarrierLoopControls, TheOptimisationsExponentsReachTheChip) {
    for (const char* rate : {"00250", "02000", "08000"}) {
        SCOPED_TRACE(rate);
        Receiver rx("nim-5.json");
        auto& form = rx.form();
        kvtest::control<frontpanel::ExtraSettingsPanel>(form, "ExtraPanel")
            ->setAutoPllCorrection(true);
        kvtest::control<QLineEdit>(form, "mskSymbolRate")->setText(rate);
        form.findChild<frontpanel::SymbolRatePanel*>()->mskSymbolRateChange();
        const frontpanel::LoopChoice choice = frontpanel::OptimiseFor(
            form.link().tuningState().SymbolRateSps, form.link().receiverState().NimType,
            kvtest::control<controls::TzcCheckBox>(form, "LowSRcheck")->isChecked());
        EXPECT_EQ(rx.path(reg::ACLC) & 0x0F, choice.Alpha);
        EXPECT_EQ(rx.path(reg::BCLC) & 0x0F, choice.Beta);
    }
}

TEST(CarrierLoopControls, TheReadBackBringsTheControlsBackWithoutWriting) {
    for (const char* file : {"nim-1.json", "nim-5.json"}) {
        SCOPED_TRACE(file);
        Receiver rx(file);
        auto& form = rx.form();
        // The chip is set by hand and the write record cleared before the read-back, so any write
        // it makes would show. Traced: ACLC 0x2B gives mantissa 2 and correction 11; BCLC 0x17
        // gives mantissa 1 and exponent 7. CARCFG 0x81 sets bit7 and clears bit2, and CARFREQ 0x4C
        // shows its high nibble as "04".
        rx.setPath(reg::ACLC, 0x2B);
        rx.setPath(reg::BCLC, 0x17);
        rx.setPath(reg::CARCFG, 0x81);  // loop 1 off
        rx.setPath(reg::RTC, 0x03);     // alpha 0: the bar holds 1 at least
        rx.setPath(reg::CARFREQ, 0x4C);
        rx.demod().clearWrites();
        rx.loop().AfficheDerotatorConfig();
        EXPECT_TRUE(rx.demod().writes().empty());
        EXPECT_EQ(kvtest::control<QSlider>(form, "TrackBarACLCm")->value(), 2);
        EXPECT_EQ(rx.extraBar("TBarPllcorrQPSK")->value(), 11);
        EXPECT_EQ(kvtest::control<QSlider>(form, "TrackBarBCLCm")->value(), 1);
        EXPECT_EQ(rx.extraBar("TrackBarBCLCe")->value(), 7);
        EXPECT_TRUE(kvtest::control<controls::TzcCheckBox>(form, "bit7")->isChecked());
        EXPECT_FALSE(kvtest::control<controls::TzcCheckBox>(form, "bit2")->isChecked());
        EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "Rgloop1")->itemIndex(), 0);
        EXPECT_EQ(kvtest::shownText(form, "CARCFGtxt"), "$81");
        // RTC alpha is 0 in the chip but the bar shows 1, and RTC is not rewritten to match.
        EXPECT_EQ(kvtest::control<QSlider>(form, "TrackBarRTCalpha")->value(), 1);
        EXPECT_EQ(kvtest::shownText(form, "DerotCoarseTxt"), "04");
        EXPECT_EQ(rx.path(reg::RTC), 0x03);
    }
}

// The carrier rise and fall and GAUSSR0 show as bars, and CARHDR a second time, each in a
// place of its own on the extra panel; showing them writes nothing.
TEST(CarrierLoopControls, TheRiseFallAndGaussBarsShowTheirRegisters) {
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    auto* panel = kvtest::control<frontpanel::ExtraSettingsPanel>(form, "ExtraPanel");
    const struct {
        const char* bar;
        std::uint16_t reg;
        std::uint8_t value;
        const char* text;
    } cases[] = {
        {"CarrierRiseBar", reg::LDT, 200, "CarrierRiseTxt"},
        {"CarrierfallBar", reg::LDT2, 40, "CarrierFallTxt"},
        {"GaussR0Bar", reg::GAUSSR0, 128, "GAUSSR0Txt"},
    };
    // Each bar is imaged before its register is set, so the later comparison proves the handle was
    // repainted and not only that the value changed. The CARHDR duplicate label is imaged while
    // blank for the same reason.
    std::vector<QImage> before;
    for (const auto& c : cases) {
        auto* bar = rx.extraBar(c.bar);
        ASSERT_NE(bar, nullptr) << c.bar;
        before.push_back(bar->grab().toImage());
        rx.setPath(c.reg, c.value);
    }
    auto* doublon = kvtest::control<QLabel>(*panel, "CARHDRdoublonTxt");
    ASSERT_NE(doublon, nullptr);
    const QImage blank = doublon->grab().toImage();
    rx.setPath(reg::CARHDR, 0x5A);
    rx.demod().clearWrites();
    rx.loop().AfficheDerotatorConfig();
    EXPECT_TRUE(rx.demod().writes().empty());
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(c.bar);
        auto* bar = rx.extraBar(c.bar);
        EXPECT_EQ(bar->value(), c.value);
        // The texts show the values in decimal: 200, 40 and 128.
        EXPECT_EQ(kvtest::shownText(*panel, c.text), QString::number(c.value));
        // The handle has moved on the screen.
        EXPECT_NE(bar->grab().toImage(), before[k]);
    }
    // Both CARHDR labels show the same hex text.
    EXPECT_EQ(kvtest::shownText(*panel, "CARHDRdoublonTxt"), "$5A");
    EXPECT_EQ(kvtest::shownText(*panel, "CARHDRtxt"), "$5A");
    EXPECT_NE(doublon->grab().toImage(), blank);

    // None lies over another control of the panel.
    for (const char* name :
         {"CarrierRiseBar", "CarrierfallBar", "GaussR0Bar", "CARHDRdoublonTxt"}) {
        // Each of the four widgets is checked against every other widget child of the panel, and
        // must lie wholly inside the panel's rectangle.
        const QWidget* mine = kvtest::control<QWidget>(*panel, name);
        for (const QObject* o : panel->children()) {
            const auto* other = qobject_cast<const QWidget*>(o);
            if (other != nullptr && other != mine) {
                EXPECT_FALSE(mine->geometry().intersects(other->geometry()))
                    << name << " over " << other->objectName().toStdString();
            }
        }
        EXPECT_TRUE(panel->rect().contains(mine->geometry())) << name;
    }
}

// The lock display writes the loop-2 algorithm and the error counters' set-up on every locked
// tick; the debug panel's read-backs add no write to those, even when the chip differs from the
// controls.
TEST(CarrierLoopControls, ATickWithTheDebugPanelOpenWritesNothingMore) {
    // The default scenario is tuned on preset 1 and given a second to lock. It is then ticked once
    // so the baseline tick starts from a locked display.
    Receiver rx(sim::defaultScenario());
    auto& form = rx.form();
    kvtest::control<controls::TzcCheckBox>(form, "CboxBBgain")->setChecked(false);
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->btnConfigureSRClick(1);
    rx.time.advance(std::chrono::seconds(1));
    kvtest::tickDisplay(form).AfficheMesures();
    // Clears the write records of the demodulator and the 0xC0 tuner, then runs one tick and
    // requires no tuner write. Returns the demodulator addresses written, in order, without the
    // VSTATUSVIT write at the current path.
    auto tickWrites = [&] {
        rx.demod().clearWrites();
        rx.board().chip(0xC0)->clearWrites();
        kvtest::tickDisplay(form).AfficheMesures();
        EXPECT_TRUE(rx.board().chip(0xC0)->writes().empty());
        std::vector<std::uint16_t> addresses;
        for (const auto& w : rx.demod().writes()) {
            // The debug panel's Viterbi status is cleared before it is read.
            if (w.address != reg::VSTATUSVIT - form.link().receiverCore().driver.DemodPathOffset) {
                addresses.push_back(w.address);
            }
        }
        return addresses;
    };
    // The baseline is taken with the debug panel hidden. The panel is then shown and ACLC, CARCFG
    // and RTC are made to differ from the controls; the tick must write the same addresses in the
    // same order.
    const std::vector<std::uint16_t> closed = tickWrites();
    kvtest::debugPanel(form)->show();
    rx.setPath(reg::ACLC, 0x3F);
    rx.setPath(reg::CARCFG, 0x00);
    rx.setPath(reg::RTC, 0x03);
    EXPECT_EQ(tickWrites(), closed);
    EXPECT_EQ(rx.extraBar("TBarPllcorrQPSK")->value(),
              14);  // 15, clamped by the bar, and not written
    // The chip keeps the values put in it: the read-back moved the controls but wrote nothing.
    EXPECT_EQ(rx.path(reg::ACLC), 0x3F);
    EXPECT_EQ(rx.path(reg::CARCFG), 0x00);
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "Rgloop1")->itemIndex(), 0);
}

// Switching loop 1 off clears the derotator (CFR2, CFR1) and bit 2 of CARCFG without a search.
// Switching it on sets bit 2 and starts a search, which shows as a write to DMDISTATE at the
// current path.
TEST(CarrierLoopControls, LoopSwitchesClearTheDerotatorAndOnlyOnSearches) {
    // A wide signal: the narrow band's search starts the derotator off zero.
    Receiver rx("nim-5.json", "[SRPresetButtons]\r\nSR1Value=4000\r\n");
    auto& form = rx.form();
    // From "on", whatever the settings load read back.
    kvtest::control<controls::RadioGroup>(form, "Rgloop1")->setItemIndex(1);
    rx.setPath(reg::CFR2, 0x12);
    rx.setPath(reg::CFR1, 0x34);
    rx.demod().clearWrites();
    kvtest::control<controls::RadioGroup>(form, "Rgloop1")->setItemIndex(0);
    EXPECT_EQ(rx.path(reg::CFR2), 0);
    EXPECT_EQ(rx.path(reg::CFR1), 0);
    EXPECT_EQ(rx.path(reg::CARCFG) & 0x04, 0);
    // Looks for any write to DMDISTATE, at the path in use, since the last clearWrites.
    auto searched = [&] {
        for (const auto& w : rx.demod().writes()) {
            if (w.address == reg::DMDISTATE - form.link().receiverCore().driver.DemodPathOffset) {
                return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(searched());
    kvtest::control<controls::RadioGroup>(form, "Rgloop1")->setItemIndex(1);
    EXPECT_EQ(rx.path(reg::CARCFG) & 0x04, 0x04);
    EXPECT_TRUE(searched());

    // A demodulator that stops answering stops the switch silently.
    rx.board().bus().nackFrom(0xD2, rx.board().bus().deviceTransactions(0xD2));
    rx.demod().clearWrites();
    // With the demodulator refusing, switching loop 2 must leave no write at all.
    kvtest::control<controls::RadioGroup>(form, "rgLoop2")->setItemIndex(0);
    EXPECT_TRUE(rx.demod().writes().empty());
}

// The window searches when the panel asks it to: a loop switched on asks, one switched off does
// not; and the derotator's read-back hands its registers to the register panel.
TEST(CarrierLoopControls, ThePanelTellsTheWindowWhatFollows) {
    // Counts shortSearchAsked signals: switching off from on asks nothing, switching on from off
    // asks once.
    Receiver rx("nim-5.json", "[SRPresetButtons]\r\nSR1Value=4000\r\n");
    auto& form = rx.form();
    auto* const loop1 = kvtest::control<controls::RadioGroup>(form, "Rgloop1");
    loop1->setItemIndex(1);
    int searches = 0;
    QObject::connect(&rx.loop(), &frontpanel::CarrierLoopPanel::shortSearchAsked, &rx.loop(),
                     [&] { ++searches; });
    loop1->setItemIndex(0);
    EXPECT_EQ(searches, 0);
    loop1->setItemIndex(1);
    EXPECT_EQ(searches, 1);

    // Collects each register the read-back reports. CARCFG must be reported first, with the value
    // set in the chip.
    std::vector<std::pair<quint16, quint8>> registers;
    QObject::connect(
        &rx.loop(), &frontpanel::CarrierLoopPanel::registerRead, &rx.loop(),
        [&](quint16 address, quint8 value) { registers.emplace_back(address, value); });
    rx.setPath(reg::CARCFG, 0x81);
    rx.loop().AfficheDerotatorConfig();
    ASSERT_FALSE(registers.empty());
    EXPECT_EQ(registers.front(), std::make_pair(quint16{reg::CARCFG}, quint8{0x81}));
}

TEST(CarrierLoopControls, IqSwapKeepsTheLowNibbleAndClearsTheTopBits) {
    Receiver rx("nim-1.json");
    auto& form = rx.form();
    kvtest::control<controls::RadioGroup>(form, "IQmode")->setItemIndex(0);
    // 0xC8 becomes 0x38: the low nibble 8 stays, bits 6-7 are cleared and item 3 sets bits 4-5.
    rx.setPath(reg::DEMOD, 0xC8);
    kvtest::control<controls::RadioGroup>(form, "IQmode")->setItemIndex(3);
    EXPECT_EQ(rx.path(reg::DEMOD), 0x38);
    EXPECT_EQ(kvtest::shownText(form, "DemodTxt"), "$38");
}

TEST(CarrierLoopControls, CarrierSearchBoundsInKilohertz) {
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    // The master clock is fixed at 135 MHz so the kHz figures can be traced. CFRUP 0x4000 is
    // 16384, and 16384/65536 of 135'000'000 Hz is 33'750 kHz. CFRLOW 0xC000, read as signed
    // 16-bit, is -16384, giving -33750 kHz.
    form.link().receiverCore().driver.MasterClockStv0910 = 135'000'000;
    rx.setPath(reg::CFRUP1, 0x40);
    rx.setPath(reg::CFRUP1 + 1, 0x00);
    rx.setPath(reg::CFRLOW1, 0xC0);
    rx.setPath(reg::CFRLOW1 + 1, 0x00);
    rx.loop().AfficheCarrierDeviationLimit();
    EXPECT_EQ(kvtest::shownText(form, "CFRupTxt"), "$4000 = 16384U = 33750kHz");
    EXPECT_EQ(kvtest::shownText(form, "CFRlowTxt"), "$C000 =  -16384U =  -33750kHz");
}

TEST(NimControls, TheRfInputChoiceWritesTheStv6120Paths) {
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    sim::ChipModel& tuner = *rx.board().chip(0xC0);
    // Each choice writes both tuner registers 9 and 10 and moves one RF input radio group to item
    // 1: item 1 moves path 1's group, item 0 moves path 2's.
    kvtest::control<controls::RadioGroup>(form, "FplugChoiceRg")->setItemIndex(1);
    EXPECT_EQ(tuner.reg(9) & 0x0F, 0x06);  // path 1 from LNA B, path 2 from LNA A
    EXPECT_EQ(tuner.reg(10) & 0x18, 0x10);
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "RFinputPath1Rg")->itemIndex(), 1);
    kvtest::control<controls::RadioGroup>(form, "FplugChoiceRg")->setItemIndex(0);
    EXPECT_EQ(tuner.reg(9) & 0x0F, 0x09);
    EXPECT_EQ(tuner.reg(10) & 0x18, 0x08);
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "RFinputPath2Rg")->itemIndex(), 1);
}

TEST(NimControls, TheNimResetRelocksTheStation) {
    Receiver rx(sim::defaultScenario());
    auto& form = rx.form();
    // Reads register 0xF212 of the demodulator at 0xD2 through the receiver's own driver and
    // reports bit 3.
    auto finalLock = [&] {
        std::uint8_t dstatus = 0;
        EXPECT_TRUE(form.link().receiverCore().driver.Read_register(0xD2, 0xF212, dstatus));
        return (dstatus & 0x08) != 0;
    };
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->btnConfigureSRClick(1);
    rx.time.advance(std::chrono::seconds(1));
    ASSERT_TRUE(finalLock());
    // The log is cleared so the init line found next comes from this reset.
    kvtest::control<frontpanel::InfoPanel>(form, "PanelMemo1")->clearLog();
    form.findChild<frontpanel::NimStartup*>()->ResetNIMClick();
    EXPECT_TRUE(rx.run.logged("STV0910 init OK"));
    // After the reset the expert button is still pressed and the update timer running. The station
    // relocks within a second, and AGC2REF holds the bar's value.
    EXPECT_TRUE(kvtest::control<controls::PictureButton>(form, "ExpertOnOff")->isPressed());
    EXPECT_TRUE(kvtest::control<QTimer>(form, "tmrUpdate")->isActive());
    rx.time.advance(std::chrono::seconds(1));
    EXPECT_TRUE(finalLock());
    EXPECT_EQ(rx.path(reg::AGC2REF), kvtest::control<QSlider>(form, "AGC2RefBar")->value());
}

}  // namespace

namespace {

TEST(CarrierLoopControls, FailedWritesAreNamedAndTheRestStillWritten) {
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    // The demodulator refuses from here on, so every write of the two steps fails. Each step still
    // goes through all its registers and logs one line per failure: ChangeDerotatorConfig in
    // French wording, SetDVBS2LoopCoefs in English.
    rx.board().bus().nackFrom(0xD2, rx.board().bus().deviceTransactions(0xD2));
    kvtest::control<frontpanel::InfoPanel>(form, "PanelMemo1")->clearLog();
    rx.loop().ChangeDerotatorConfig();
    for (const char* name :
         {"CARCFG", "ACLC", "BCLC", "ACLC2S2Q", "BCLC2S2Q", "ACLC2S28", "BCLC2S28", "ACLC2S216A",
          "BCLC2S216A", "ACLC2S232A", "BCLC2S232A", "CARFREQ", "RTC"}) {
        EXPECT_TRUE(
            rx.run.logged(QStringLiteral(" problème écriture ") + QString::fromLatin1(name)))
            << name;
    }
    rx.loop().SetDVBS2LoopCoefs();
    for (const char* name :
         {"HYSTTHRESH", "RTCS2", "ACLC2S2Q", "BCLC2S2Q", "ACLC2S28", "BCLC2S28", "ACLCS2", "BCLCS2",
          "ACLC2S216A", "BCLC2S216A", "ACLC2S232A", "BCLC2S232A"}) {
        EXPECT_TRUE(rx.run.logged(QStringLiteral(" problem writing ") + QString::fromLatin1(name)))
            << name;
    }
}

}  // namespace

namespace {

// The single-path NIMs have no second path: the per-modulation coefficients are written at the
// path's own registers, and the STV0910-only ones not at all.
TEST(CarrierLoopControls, SinglePathNimsWriteNoSecondPathRegisters) {
    // The write record is scanned twice. The first pass finds no address from 0xF200 to 0xF3FF and
    // does find ACLC2S216A written. The second counts writes to 0xF43B and 0xF43C, which must be
    // zero.
    Receiver rx("nim-1.json");
    rx.demod().clearWrites();
    rx.loop().ChangeDerotatorConfig();
    rx.loop().SetDVBS2LoopCoefs();
    bool perModulation = false;
    for (const auto& w : rx.demod().writes()) {
        EXPECT_FALSE(w.address >= 0xF200 && w.address < 0xF400) << std::hex << w.address;
        perModulation |= w.address == reg::ACLC2S216A;
    }
    EXPECT_TRUE(perModulation);
    std::size_t suffixless = 0;
    for (const auto& w : rx.demod().writes()) {
        suffixless += w.address == 0xF43B || w.address == 0xF43C;
    }
    EXPECT_EQ(suffixless, 0u);
}

}  // namespace

namespace {

// The DVB-S2 loop registers as the chip holds them: path registers by their path-1 address,
// the STV0910's suffixless pair at its own address.
struct S2Register {
    const char* name;
    std::uint16_t address;
    // true: read through path() by its path-1 address; false: read straight from the demodulator.
    bool path;
    // Entries marked true are skipped on NIMs of type 4 or less.
    bool stv0910Only;
};

// Reads the register where it lives: path registers through path(), the rest from the demodulator
// directly.
std::uint8_t held(Receiver& rx, const S2Register& r) {
    return r.path ? rx.path(r.address) : rx.demod().reg(r.address);
}

constexpr S2Register kAclc2s2q{"ACLC2S2Q", reg::ACLC2S2Q, true, false};
constexpr S2Register kBclc2s2q{"BCLC2S2Q", reg::BCLC2S2Q, true, false};
constexpr S2Register kAclc2s28{"ACLC2S28", reg::ACLC2S28, true, false};
constexpr S2Register kBclc2s28{"BCLC2S28", reg::BCLC2S28, true, false};
constexpr S2Register kAclc2s216a{"ACLC2S216A", reg::ACLC2S216A, true, true};
constexpr S2Register kBclc2s216a{"BCLC2S216A", reg::BCLC2S216A, true, true};
constexpr S2Register kAclc2s232a{"ACLC2S232A", reg::ACLC2S232A, true, true};
constexpr S2Register kBclc2s232a{"BCLC2S232A", reg::BCLC2S232A, true, true};
constexpr S2Register kHystthresh{"HYSTTHRESH", reg::HYSTTHRESH, true, false};
constexpr S2Register kRtcs2{"RTCS2", reg::RTCS2, true, false};
// These two are the only non-path entries, held at their own address.
constexpr S2Register kAclcs2{"ACLCS2", boardlink::stv0910::P2_ACLCS2, false, true};
constexpr S2Register kBclcs2{"BCLCS2", boardlink::stv0910::P2_BCLCS2, false, true};

// Without a move of any DVB-S2 bar, the chip holds the bars' start positions (the alpha
// exponents following the PLL corrections), from start-up on and through symbol-rate changes.
TEST(CarrierLoopControls, TheDvbs2LoopsHoldTheStartPositions) {
    // Expected start values. For example, ACLC2S2Q 0x1B has 1 in bits 4-5 and 11 in the low
    // nibble, and the BCLC entries carry bit 7.
    const std::pair<S2Register, std::uint8_t> expected[] = {
        {kAclc2s2q, 0x1B},   {kBclc2s2q, 0x84},   {kAclc2s28, 0x1A},   {kBclc2s28, 0x84},
        {kAclc2s216a, 0x28}, {kBclc2s216a, 0x96}, {kAclc2s232a, 0x18}, {kBclc2s232a, 0x96},
        {kHystthresh, 0x66}, {kRtcs2, 0x66},      {kAclcs2, 0x00},     {kBclcs2, 0x80},
    };
    for (const char* file : {"nim-1.json", "nim-2.json", "nim-5.json"}) {
        Receiver rx(file);
        auto& form = rx.form();
        // NimType above 4 marks the STV0910 NIMs; only those are checked for the STV0910-only
        // registers.
        const bool stv0910 = form.link().receiverState().NimType > 4;
        auto check = [&](const char* when) {
            for (const auto& [r, value] : expected) {
                if (r.stv0910Only && !stv0910) {
                    continue;
                }
                EXPECT_EQ(int{held(rx, r)}, int{value}) << file << ", " << when << ": " << r.name;
            }
        };
        check("after start-up");
        // Four symbol rates given as five-digit text; the whole table is checked again after each
        // change.
        for (const char* rate : {"00250", "02000", "08000", "27500"}) {
            kvtest::control<QLineEdit>(form, "mskSymbolRate")->setText(QString::fromLatin1(rate));
            form.findChild<frontpanel::SymbolRatePanel*>()->mskSymbolRateChange();
            check(rate);
        }
        // A NIM reset loads the chip's table again; the panel's values go back in.
        form.findChild<frontpanel::NimStartup*>()->ResetNIMClick();
        check("after a NIM reset");
    }
}

// Each DVB-S2 bar writes its field at once; a position beyond the bar's range is held at its
// end (exponents 0-14, the 8PSK correction 0-12, the hysteresis and RTCS2 nibbles 0-15).
TEST(CarrierLoopControls, EachDvbs2BarWritesItsField) {
    // position is where the bar is set, and field is what the masked register must then hold.
    // Positions past a bar's end test that it is held at its end.
    struct Case {
        const char* bar;
        S2Register r;
        std::uint8_t mask;
        int position;
        std::uint8_t field;
    };
    // Traced: TBarPllcorr8PSK at 15 is held at 12, and BCLC2S2Qebar at 15 becomes exponent 14 with
    // the beta mark, 0x8E. BCLC2S232Ambar at 0 still gives 0x80, the mark alone. RTCS2alphabar 9
    // lands in the high nibble as 0x90.
    const Case cases[] = {
        {"DelinThreshUnlockbar", kHystthresh, 0xF0, 15, 0xF0},
        {"DelinThreshLockbar", kHystthresh, 0x0F, 15, 0x0F},
        {"RTCS2alphabar", kRtcs2, 0xF0, 9, 0x90},
        {"RTCS2betabar", kRtcs2, 0x0F, 15, 0x0F},
        {"ACLC2S2Qmbar", kAclc2s2q, 0x30, 3, 0x30},
        {"TBarPllcorrQPSK2", kAclc2s2q, 0x0F, 15, 14},
        {"BCLC2S2Qmbar", kBclc2s2q, 0xB0, 2, 0xA0},
        {"BCLC2S2Qebar", kBclc2s2q, 0x8F, 15, 0x8E},
        {"ACLC2S28mbar", kAclc2s28, 0x30, 3, 0x30},
        {"TBarPllcorr8PSK", kAclc2s28, 0x0F, 15, 12},
        {"BCLC2S28mbar", kBclc2s28, 0xB0, 3, 0xB0},
        {"BCLC2S28ebar", kBclc2s28, 0x8F, 15, 0x8E},
        {"ACLCS2mbar", kAclcs2, 0x30, 2, 0x20},
        {"ACLCS2ebar", kAclcs2, 0x0F, 15, 14},
        {"BCLCS2mbar", kBclcs2, 0xB0, 1, 0x90},
        {"BCLCS2ebar", kBclcs2, 0x8F, 15, 0x8E},
        {"ACLC2S216Ambar", kAclc2s216a, 0x30, 0, 0x00},
        {"TBarPllcorr16APSK", kAclc2s216a, 0x0F, 15, 14},
        {"BCLC2S216Ambar", kBclc2s216a, 0xB0, 3, 0xB0},
        {"BCLC2S216Aebar", kBclc2s216a, 0x8F, 15, 0x8E},
        {"ACLC2S232Ambar", kAclc2s232a, 0x30, 3, 0x30},
        {"TBarPllcorr32APSK", kAclc2s232a, 0x0F, 15, 14},
        {"BCLC2S232Ambar", kBclc2s232a, 0xB0, 0, 0x80},
        {"BCLC2S232Aebar", kBclc2s232a, 0x8F, 15, 0x8E},
    };
    for (const char* file : {"nim-1.json", "nim-5.json"}) {
        // One receiver per NIM, with the bars moved one after another. Each check looks only at
        // the bits its own case owns.
        Receiver rx(file);
        auto& form = rx.form();
        for (const Case& c : cases) {
            // The STV0910-only bars are skipped on NIMs of type 4 or less.
            if (c.r.stv0910Only && form.link().receiverState().NimType <= 4) {
                continue;
            }
            SCOPED_TRACE(std::string(file) + " " + c.bar);
            QSlider* bar = kvtest::control<QSlider>(form, c.bar);
            bar->setValue(c.position);
            EXPECT_EQ(held(rx, c.r) & c.mask, int{c.field});
        }
    }
}

// The decoder's read-back shows each nibble of the delineator hysteresis and of RTCS2 in its
// text and bar, and writes nothing back.
TEST(CarrierLoopControls, TheReadBackShowsTheHysteresisAndRtcs2Nibbles) {
    for (const char* file : {"nim-1.json", "nim-5.json"}) {
        Receiver rx(file);
        auto& form = rx.form();
        // HYSTTHRESH 0x93 splits into unlock 9 and lock 3, and RTCS2 0x5C into alpha 5 and beta
        // 12: the four rows below.
        rx.setPath(reg::HYSTTHRESH, 0x93);
        rx.setPath(reg::RTCS2, 0x5C);
        rx.demod().clearWrites();
        kvtest::control<frontpanel::FecPanel>(form, "FecPanel")->AfficheDelineatorStatus();
        const struct {
            const char* text;
            const char* bar;
            int value;
        } rows[] = {{"DelinThreshUnLockTxt", "DelinThreshUnlockbar", 9},
                    {"DelinThreshLockTxt", "DelinThreshLockbar", 3},
                    {"RTCS2alphaTxt", "RTCS2alphabar", 5},
                    {"RTCS2betaTxt", "RTCS2betabar", 12}};
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(file) + " " + row.text);
            const QLabel* text = kvtest::debugPanel(form)->text(QString::fromLatin1(row.text));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(), QString::number(row.value));
            ASSERT_NE(rx.debugBar(row.bar), nullptr);
            EXPECT_EQ(rx.debugBar(row.bar)->value(), row.value);
        }
        // Only the "UnLock" spelling names a text on the debug panel; the "Unlock" spelling finds
        // none.
        EXPECT_EQ(kvtest::debugPanel(form)->text(QStringLiteral("DelinThreshUnlockTxt")), nullptr);
        EXPECT_TRUE(rx.demod().writes().empty());
    }
}

// The alpha exponents have no handler of their own: the PLL corrections drive them.
TEST(CarrierLoopControls, TheAlphaExponentBarsFollowThePllCorrections) {
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    // Each alpha exponent bar ends at 14 and writes nothing when moved. Toggling between 3 and 4
    // makes every move a real change.
    for (const char* name : {"ACLC2S2Qebar", "ACLC2S28ebar", "ACLC2S216Aebar", "ACLC2S232Aebar"}) {
        SCOPED_TRACE(name);
        QSlider* bar = kvtest::control<QSlider>(form, name);
        EXPECT_EQ(bar->maximum(), 14);
        rx.demod().clearWrites();
        bar->setValue(bar->value() == 3 ? 4 : 3);
        EXPECT_TRUE(rx.demod().writes().empty());
    }
    // Moving the 16APSK correction to 5 drags its exponent bar to 5 and writes 0x25. That is
    // exponent 5 under mantissa 2, kept in bits 4-5 from the start value 0x28.
    rx.extraBar("TBarPllcorr16APSK")->setValue(5);
    EXPECT_EQ(kvtest::control<QSlider>(form, "ACLC2S216Aebar")->value(), 5);
    EXPECT_EQ(rx.path(reg::ACLC2S216A), 0x25);
}

}  // namespace
