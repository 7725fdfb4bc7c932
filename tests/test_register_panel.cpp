/*
 * Drives the register panel of the front-panel window against simulated receiver boards. The tests
 * check that each control writes its demodulator register, that a user's move is emitted as one
 * signal and reaches the chip, and that values pushed or read back show on the controls without
 * any write. Receiver builds a window over a NIM scenario file, optionally with settings text, and
 * its setPath and path take a register's path-1 address and reach it on the demodulator path the
 * driver uses. Most cases clear the chip's write log just before acting, so the log holds only
 * that action's writes. Further tests cover the threaded core, the timing-lock gauge formula, the
 * register dump files written into a temporary current directory, and what start-up and the NIM
 * reset show.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "boardlink/register_dump.h"
#include "boardlink/stv09xx_regs.h"
#include "frontpanel/register_panel_link.h"
#include "frontpanel/search_panel.h"
#include "frontpanel/tuner_agc_panel.h"
#include "sim/sim_time.h"
#include "tests/chip_receiver.h"
#include "tests/threaded_window.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

using kvtest::StartupRun;
namespace reg = boardlink::reg;

namespace {

struct Receiver : kvtest::ChipReceiver {
    using ChipReceiver::ChipReceiver;
    // Looked up anew on each call, so it always names the panel of this receiver's own form.
    frontpanel::RegisterPanel& panel() { return *kvtest::registerPanel(*run.form); }
};

// The looping tests run once on the STV0903 board and once on the STV0910 board, as the dump
// test's file names show for these two scenarios.
const char* const kNims[] = {"nim-1.json", "nim-5.json"};

// A control of the panel found by its object name, as a user would find it on screen.
template <class Control>
Control* control(QWidget& panel, const char* name) {
    // A missing control is recorded as a failure and then ends the run, because every caller
    // dereferences the result straight away.
    auto* found = panel.findChild<Control*>(QString::fromLatin1(name));
    if (found == nullptr) {
        ADD_FAILURE() << "no control named " << name;
        std::abort();
    }
    return found;
}

// DMDCFGMD's box for bit k.
QCheckBox* modeBit(QWidget& panel, int k) {
    // The eight boxes are named DMDCFGMDchk0 to DMDCFGMDchk7, bit 0 first.
    return control<QCheckBox>(panel, ("DMDCFGMDchk" + std::to_string(k)).c_str());
}

// Each control, moved as a user would, writes its register with the value its position stands
// for; other bits of the register stay as the chip had them.
TEST(RegisterPanel, EachHandlerWritesItsRegister) {
    using Panel = frontpanel::RegisterPanel;
    // before seeds the register on the current path, after is the whole register expected once
    // move has run, and check, when given, looks at the texts the handler updated.
    struct Case {
        const char* name;
        std::uint16_t path1Address;
        std::uint8_t before;
        std::function<void(Panel&)> move;
        std::uint8_t after;
        std::function<void(Panel&)> check = nullptr;
    };
    // Rows show how bits are merged: Algo1 item 1 turns CARCFG 0xE7 into 0xE1 (low bits to 1, bit
    // 2 cleared), Algo2 item 0 turns CAR2CFG 0x26 into 0x24 keeping bit 2, and NOSCFG item 3
    // replaces only the low three bits of 0x0C to give 0x0B.
    const Case cases[] = {
        {"KDIV78 100", reg::KDIV78, 0,
         [](Panel& p) { control<QSlider>(p, "KDIV78Bar")->setValue(100); }, 100,
         [](Panel& p) { EXPECT_EQ(control<QLabel>(p, "KDIV78txt")->text(), "100"); }},
        {"VTH78 200", reg::VTH78, 0,
         [](Panel& p) { control<QSlider>(p, "VTH78Bar")->setValue(200); }, 200,
         [](Panel& p) { EXPECT_EQ(control<QLabel>(p, "VTH78txt")->text(), "200"); }},
        {"CFRINC 256 keeps bit 6 and sets bit 7", reg::CFRINC1, 0x7F,
         [](Panel& p) { control<QSlider>(p, "TrackBarCFRINC")->setValue(256); }, 0xC4,
         [](Panel& p) {
             // Slider 256 shows 4 x 256 = 1024 = 0x0400. CFRINC1 takes the high bits 0x04 plus bit
             // 7, keeps bit 6 from 0x7F and becomes 0xC4, with CFRINC0 at 0x00, as the label's
             // $C400 shows. With 77 the value is 308 = 0x0134, so 0x3F, whose bit 6 is clear,
             // becomes 0x81.
             EXPECT_EQ(control<QLabel>(p, "CFRIncTxt")->text(), "1024");
             EXPECT_EQ(control<QLabel>(p, "CFRinc_Txt")->text(), "$C400=");
         }},
        {"CFRINC 77, bit 6 clear", reg::CFRINC1, 0x3F,
         [](Panel& p) { control<QSlider>(p, "TrackBarCFRINC")->setValue(77); }, 0x81,
         [](Panel& p) { EXPECT_EQ(control<QLabel>(p, "CFRIncTxt")->text(), "308"); }},
        {"timing lock rise", reg::TMGTHRISE, 0,
         [](Panel& p) { control<QSlider>(p, "TrackBarThRise")->setValue(30); }, 30,
         [](Panel& p) { EXPECT_EQ(control<QLabel>(p, "TmgRiseTxt")->text(), "30"); }},
        {"timing lock fall", reg::TMGTHFALL, 0,
         [](Panel& p) { control<QSlider>(p, "TrackBarThFall")->setValue(12); }, 12,
         [](Panel& p) { EXPECT_EQ(control<QLabel>(p, "TmgFallTxt")->text(), "12"); }},
        {"DMDCFGMD from the eight boxes", reg::DMDCFGMD, 0x00,
         [](Panel& p) {
             for (int k = 0; k < 8; ++k) {
                 // The boxes start at 0x99, whose bit 6 is clear, so the click turns that bit on
                 // and the register ends at 0x99 | 0x40 = 0xD9.
                 modeBit(p, k)->setChecked(((0x99 >> k) & 1) != 0);
             }
             modeBit(p, 6)->click();
         },
         0xD9, [](Panel& p) { EXPECT_EQ(control<QLabel>(p, "DMDCFGMDtxt")->text(), "$D9"); }},
        {"Algo1 citroen1 with loop 1 off", reg::CARCFG, 0xE7,
         [](Panel& p) { control<controls::RadioGroup>(p, "RgDerotAlgo")->setItemIndex(1); }, 0xE1},
        {"Algo2 CNR>7dB keeps the loop bit", reg::CAR2CFG, 0x26,
         [](Panel& p) { control<controls::RadioGroup>(p, "RgAlgo")->setItemIndex(0); }, 0x24},
        {"equaliser median", reg::EQUALCFG, 0x00,
         [](Panel& p) { control<controls::RadioGroup>(p, "RgEquaCfg")->setItemIndex(3); }, 0x44},
        {"equaliser fastest", reg::EQUALCFG, 0x00,
         [](Panel& p) { control<controls::RadioGroup>(p, "RgEquaCfg")->setItemIndex(4); }, 0x47},
        {"constellation superpose at the derotator 1 output", reg::IQCONST, 0x80,
         [](Panel& p) {
             // The point of measure is set before the mode, and the check confirms both items
             // still stand, with IQCONST ending at (2 << 5) | 6 = 0x46 from 0x80.
             control<controls::RadioGroup>(p, "RgPointMeasure")->setItemIndex(6);
             control<controls::RadioGroup>(p, "RgConstellMode")->setItemIndex(2);
         },
         0x46,
         [](Panel& p) {
             EXPECT_EQ(control<controls::RadioGroup>(p, "RgConstellMode")->itemIndex(), 2);
             EXPECT_EQ(control<controls::RadioGroup>(p, "RgPointMeasure")->itemIndex(), 6);
         }},
        {"NOS speed 2^14 keeps the high bits", reg::NOSCFG, 0x0C,
         [](Panel& p) { control<controls::RadioGroup>(p, "RgNOSspeed")->setItemIndex(3); }, 0x0B},
    };
    // Every case gets a fresh receiver on each board, so no register or control state carries over
    // from the case before.
    for (const char* file : kNims) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(file) + ": " + c.name);
            // A wide signal: the narrow band's search set-up rewrites the carrier loop.
            Receiver rx(file, "[SRPresetButtons]\r\nSR1Value=4000\r\n");
            // Loop 1 switched off, from "on" whatever the settings load read back.
            auto* const loop1 = kvtest::control<controls::RadioGroup>(rx.form(), "Rgloop1");
            loop1->setItemIndex(1);
            loop1->setItemIndex(0);
            // The register is seeded after the loop move, so before is what the case's own handler
            // starts from.
            rx.setPath(c.path1Address, c.before);
            c.move(rx.panel());
            // The result is read through the same path-1 address, so one expectation serves both
            // the single and the dual demodulator board.
            EXPECT_EQ(rx.path(c.path1Address), c.after);
            if (c.check) {
                c.check(rx.panel());
            }
        }
    }
}

// Each emission of a panel signal, with its arguments.
using Emissions = std::vector<QVariantList>;
using Watch = std::function<void(frontpanel::RegisterPanel&, Emissions&)>;

// Returns a Watch which, applied to a panel, records every emission of signal as a list of its
// arguments wrapped in QVariants, in the order they come.
template <class... Args>
Watch watch(void (frontpanel::RegisterPanel::*signal)(Args...)) {
    return [signal](frontpanel::RegisterPanel& panel, Emissions& seen) {
        QObject::connect(&panel, signal, &panel, [&seen](Args... args) {
            seen.push_back(QVariantList{QVariant::fromValue(args)...});
        });
    };
}

// A user's move on the panel goes out as its signal, and the window puts that on the chip.
TEST(RegisterPanel, AUsersChoiceIsSignalledAndReachesTheChip) {
    using Panel = frontpanel::RegisterPanel;
    struct Case {
        const char* name;
        Watch signal;
        std::function<void(Panel&)> act;
        // The signal's arguments; an invalid entry stands for any value.
        QVariantList arguments;
        std::function<int(Receiver&)> chip;
        int expected;
    };
    // Builds a case's chip reader: the register on the receiver's current path, masked so only the
    // bits the move controls are compared.
    auto pathReg = [](std::uint16_t address, int mask = 0xFF) {
        return [address, mask](Receiver& r) { return r.path(address) & mask; };
    };
    // The carrier increment goes out already scaled, 77 becoming 308, and CFRINC0 then holds its
    // low byte 0x34. A derotator move sends its own loop's algorithm, leaves the other entry free,
    // and ends with true for RgDerotAlgo and false for RgAlgo. TS crossing is checked on the whole
    // TSGENERAL register, read at its plain address.
    const Case cases[] = {
        {"KDIV78",
         watch(&Panel::registerChosen),
         [](Panel& p) { control<QSlider>(p, "KDIV78Bar")->setValue(100); },
         {quint16{reg::KDIV78}, quint8{100}},
         pathReg(reg::KDIV78),
         100},
        {"timing lock fall",
         watch(&Panel::timingLockLevelsChosen),
         [](Panel& p) { control<QSlider>(p, "TrackBarThFall")->setValue(12); },
         {QVariant(), quint8{12}},
         pathReg(reg::TMGTHFALL),
         12},
        {"carrier increment",
         watch(&Panel::carrierIncrementChosen),
         [](Panel& p) { control<QSlider>(p, "TrackBarCFRINC")->setValue(77); },
         {308},
         pathReg(reg::CFRINC0),
         308 & 0xFF},
        {"DMDCFGMD bit 6",
         watch(&Panel::demodModeChosen),
         [](Panel& p) {
             for (int k = 0; k < 8; ++k) {
                 // Only bit 0 is set before the click adds bit 6, so the signal and the register
                 // both carry 0x41.
                 modeBit(p, k)->setChecked(k == 0);
             }
             modeBit(p, 6)->click();
         },
         {quint8{0x41}},
         pathReg(reg::DMDCFGMD),
         0x41},
        {"Algo1 citroen2",
         watch(&Panel::derotatorAlgorithmsChosen),
         [](Panel& p) { control<controls::RadioGroup>(p, "RgDerotAlgo")->setItemIndex(2); },
         {2, QVariant(), true},
         pathReg(reg::CARCFG, 0x03),
         2},
        {"Algo2 CNR<7dB",
         watch(&Panel::derotatorAlgorithmsChosen),
         [](Panel& p) { control<controls::RadioGroup>(p, "RgAlgo")->setItemIndex(1); },
         {QVariant(), 1, false},
         pathReg(reg::CAR2CFG, 0x03),
         1},
        {"equaliser very slow",
         watch(&Panel::equaliserChosen),
         [](Panel& p) { control<controls::RadioGroup>(p, "RgEquaCfg")->setItemIndex(2); },
         {quint8{0x41}},
         pathReg(reg::EQUALCFG),
         0x41},
        {"constellation staggered",
         watch(&Panel::constellationProbeChosen),
         [](Panel& p) { control<controls::RadioGroup>(p, "RgConstellMode")->setItemIndex(3); },
         {3, QVariant()},
         pathReg(reg::IQCONST, 0x60),
         0x60},
        {"NOS speed 2^16",
         watch(&Panel::constellationSpeedChosen),
         [](Panel& p) { control<controls::RadioGroup>(p, "RgNOSspeed")->setItemIndex(2); },
         {2},
         pathReg(reg::NOSCFG, 0x07),
         2},
        {"TS outputs crossed",
         watch(&Panel::tsCrossingChosen),
         [](Panel& p) { control<controls::TzcLightOnOff>(p, "TScroiseBtn")->click(); },
         {true},
         [](Receiver& r) { return int{r.demod().reg(reg::TSGENERAL)}; },
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Receiver rx("nim-5.json", "[SRPresetButtons]\r\nSR1Value=4000\r\n");
        Emissions seen;
        c.signal(rx.panel(), seen);
        c.act(rx.panel());
        // Exactly one emission per move: a handler that emits twice or not at all fails here,
        // before the arguments are compared.
        ASSERT_EQ(seen.size(), 1u);
        const QVariantList& got = seen.front();
        ASSERT_EQ(got.size(), c.arguments.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            // Arguments are compared as integers through toLongLong, so quint8, quint16, int and
            // bool expectations match whatever integral type the signal uses; invalid entries are
            // skipped.
            if (c.arguments[i].isValid()) {
                EXPECT_EQ(got[i].toLongLong(), c.arguments[i].toLongLong()) << "argument " << i;
            }
        }
        // The chip is checked right after act returns, so the window must already have put the
        // signalled choice on the chip by then.
        EXPECT_EQ(c.chip(rx), c.expected);
    }
}

// A value pushed to the panel shows on its controls, and showing it writes nothing back.
TEST(RegisterPanel, AValuePushedShowsWithoutGoingBackToTheChip) {
    using Panel = frontpanel::RegisterPanel;
    using controls::RadioGroup;
    struct Case {
        const char* name;
        std::function<void(Panel&)> push;
        std::function<void(Panel&)> check;
    };
    // Pushed values decode as the readers do: showCarrierIncrement(0xC4, 0x01) shows 0xC401 &
    // 0x3FFF = 1025, showSymbolRateWord shows 0x1234 as 4660 beside the given rate, and CARCFG
    // 0x46 and CAR2CFG 0x21 select items 2 and 1 from their low two bits.
    const Case cases[] = {
        {"KDIV78", [](Panel& p) { p.showRegister(reg::KDIV78, 85); },
         [](Panel& p) {
             EXPECT_EQ(control<QSlider>(p, "KDIV78Bar")->value(), 85);
             EXPECT_EQ(control<QLabel>(p, "KDIV78txt")->text(), "85");
         }},
        {"timing lock rise", [](Panel& p) { p.showRegister(reg::TMGTHRISE, 30); },
         [](Panel& p) {
             EXPECT_EQ(control<QSlider>(p, "TrackBarThRise")->value(), 30);
             EXPECT_EQ(control<QLabel>(p, "TmgRiseTxt")->text(), "30");
         }},
        {"DMDCFGMD", [](Panel& p) { p.showRegister(reg::DMDCFGMD, 0x59); },
         [](Panel& p) {
             EXPECT_EQ(control<QLabel>(p, "DMDCFGMDtxt")->text(), "$59");
             for (int k = 0; k < 8; ++k) {
                 EXPECT_EQ(modeBit(p, k)->isChecked(), ((0x59 >> k) & 1) != 0) << k;
             }
         }},
        {"equaliser", [](Panel& p) { p.showRegister(reg::EQUALCFG, 0x44); },
         [](Panel& p) { EXPECT_EQ(control<RadioGroup>(p, "RgEquaCfg")->itemIndex(), 3); }},
        {"loop algorithms",
         [](Panel& p) {
             p.showRegister(reg::CARCFG, 0x46);
             p.showRegister(reg::CAR2CFG, 0x21);
         },
         [](Panel& p) {
             EXPECT_EQ(control<RadioGroup>(p, "RgDerotAlgo")->itemIndex(), 2);
             EXPECT_EQ(control<RadioGroup>(p, "RgAlgo")->itemIndex(), 1);
             EXPECT_EQ(p.loop2Algorithm(), 1);
         }},
        {"constellation",
         [](Panel& p) {
             p.showConstellationProbe(3, 8);
             p.showRegister(reg::NOSCFG, 0x0B);
         },
         [](Panel& p) {
             EXPECT_EQ(control<RadioGroup>(p, "RgConstellMode")->itemIndex(), 3);
             EXPECT_EQ(control<RadioGroup>(p, "RgPointMeasure")->itemIndex(), 8);
             EXPECT_EQ(control<RadioGroup>(p, "RgNOSspeed")->itemIndex(), 3);
         }},
        {"symbol-rate word",
         [](Panel& p) { p.showSymbolRateWord(Panel::Reading::SymbolRateUp, 0x1234, 12345); },
         [](Panel& p) { EXPECT_EQ(control<QLabel>(p, "SFRUpTxt")->text(), "4660U= 12345S"); }},
        {"carrier increment", [](Panel& p) { p.showCarrierIncrement(0xC4, 0x01); },
         [](Panel& p) {
             EXPECT_EQ(control<QLabel>(p, "CFRIncTxt")->text(), "1025");
             EXPECT_EQ(control<QLabel>(p, "CFRinc_Txt")->text(), "$C401=");
         }},
        {"IQ swap and timing lock",
         [](Panel& p) {
             p.showIqSwap(true);
             p.showTimingLock(6144);
         },
         [](Panel& p) {
             EXPECT_EQ(control<QLabel>(p, "EtatIQswapTxt")->text(), "ON");
             EXPECT_EQ(control<QLabel>(p, "TimingLockTxt")->text(), "6144");
         }},
        {"TS outputs crossed", [](Panel& p) { p.setTsCrossed(true); },
         [](Panel& p) {
             EXPECT_TRUE(control<controls::TzcLightOnOff>(p, "TScroiseBtn")->isChecked());
             EXPECT_TRUE(p.tsCrossed());
         }},
    };
    Receiver rx("nim-5.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One receiver serves every case, so the log is cleared before each push and each case
        // checks only its own writes.
        rx.demod().clearWrites();
        c.push(rx.panel());
        c.check(rx.panel());
        EXPECT_TRUE(rx.demod().writes().empty());
    }
}

// The program's mode: the panel's choice and read run on the core's thread, and what they
// show comes back through the window's event loop.
TEST(RegisterPanel, OnTheCoresThreadTheValuesComeBackQueued) {
    // The simulator takes its time from a manually driven source rather than its own.
    sim::ManualTime time;
    kvtest::ThreadedWindow window(StartupRun::fromFile("nim-5.json"));
    sim::SimLibrary& library = window.simulator();
    library.setTimeSource(time.source());
    frontpanel::TfrmMain& form = window.form;
    ASSERT_TRUE(window.create());
    // The start-up work queued on the core is drained and the window's events processed, so the
    // panel starts from the state start-up left.
    ASSERT_TRUE(form.link().receiverCore().drain());
    QCoreApplication::processEvents();
    frontpanel::RegisterPanel& panel = *kvtest::registerPanel(form);
    sim::ChipModel& demod = *library.board(0).chip(form.link().receiverCore().driver.DemodAddress);
    // Turns a path-1 address into the chip address the driver uses by subtracting its
    // DemodPathOffset.
    const auto at = [&](std::uint16_t path1Address) {
        return static_cast<std::uint16_t>(path1Address -
                                          form.link().receiverCore().driver.DemodPathOffset);
    };
    // Polls done through kvtest::runUntil with a limit of 30'000, giving the window's event loop
    // the chance to deliver what the core sent back.
    const auto shownSoon = [](const std::function<bool()>& done) {
        return kvtest::runUntil(done, 30'000);
    };

    QLabel* const kdiv = control<QLabel>(panel, "KDIV78txt");
    control<QSlider>(panel, "KDIV78Bar")->setValue(101);
    // Nothing shows before the window's loop takes what the core sent back.
    EXPECT_NE(kdiv->text(), "101");
    // Draining the core puts the slider's write on the chip; the label still waits for the event
    // loop, which shownSoon runs.
    ASSERT_TRUE(form.link().receiverCore().drain());
    EXPECT_EQ(demod.reg(at(reg::KDIV78)), 101);
    EXPECT_TRUE(shownSoon([&] { return kdiv->text() == "101"; }));

    // The value goes straight onto the chip, so only GetVTH78's read on the core's thread can
    // bring 33 to the label, and it arrives only once the event loop runs.
    demod.setReg(at(reg::VTH78), 33);
    QLabel* const vth = control<QLabel>(panel, "VTH78txt");
    panel.GetVTH78();
    EXPECT_NE(vth->text(), "33");
    EXPECT_TRUE(shownSoon([&] { return vth->text() == "33"; }));
    EXPECT_EQ(control<QSlider>(panel, "VTH78Bar")->value(), 33);
    // The core is stopped before the window and the simulator go out of scope.
    form.link().receiverCore().stop();
}

// The settings panel's register controls.
TEST(RegisterPanel, SettingsPanelControlsWriteTheirRegister) {
    for (const char* file : kNims) {
        SCOPED_TRACE(file);
        Receiver rx(file);
        auto& form = rx.form();
        // AGC1CN holds 0x91 with bit 3 clear, so item 1 must give 0x99 and item 0 give 0x91; two
        // rounds try both directions whatever item is current.
        rx.setPath(reg::AGC1CN, 0x91);
        auto* const speed = kvtest::control<controls::RadioGroup>(form, "RgAGC1Speed");
        for (int i = 0; i < 2; ++i) {
            const int other = 1 - speed->itemIndex();
            speed->setItemIndex(other);
            EXPECT_EQ(rx.path(reg::AGC1CN), 0x91 | (other << 3));
        }

        // The symbol-rate mode restarts the search, which writes the mode into DMDCFGMD.
        kvtest::control<controls::RadioGroup>(form, "RgSRfix")->setItemIndex(1);
        // The log is cleared between the two moves, so DMDISTATE's writes are only those of the
        // restart caused by going back to item 0, whose last is 0x15 and whose DMDCFGMD keeps bit
        // 4 (0x10) clear.
        rx.demod().clearWrites();
        kvtest::control<controls::RadioGroup>(form, "RgSRfix")->setItemIndex(0);
        EXPECT_EQ(rx.path(reg::DMDCFGMD) & 0x10, 0);
        const auto starts = rx.writesTo(reg::DMDISTATE);
        ASSERT_GE(starts.size(), 2u);
        EXPECT_EQ(starts.back(), 0x15);

        auto* const scale = kvtest::control<controls::TzcCheckBox>(form, "CBoxOscilloScale");
        const auto* const scope = kvtest::control<controls::TzScope>(form, "zScope1");
        // The scale box halves the scope's range from 256 to 128 and its grid step from 25 to 13,
        // and unchecking it puts both back.
        scale->setChecked(true);
        EXPECT_EQ(scope->Max(), 128);
        EXPECT_EQ(scope->GridYstep(), 13);
        scale->setChecked(false);
        EXPECT_EQ(scope->Max(), 256);
        EXPECT_EQ(scope->GridYstep(), 25);
    }
}

// Each reader brings its control and text in line with the chip, and writes nothing back.
TEST(RegisterPanel, EachReaderShowsTheChipWithoutWriting) {
    using Panel = frontpanel::RegisterPanel;
    struct Case {
        const char* name;
        // registers lists path-1 addresses with the values seeded before read runs; check gets the
        // whole receiver because some results, such as Rgloop1 or CARCFGtxt, live on the form
        // outside the register panel.
        std::vector<std::pair<std::uint16_t, std::uint8_t>> registers;
        std::function<void(Panel&)> read;
        std::function<void(Receiver&)> check;
    };
    // CFRINC1 0xC4 with CFRINC0 0x01 gives 0xC401 & 0x3FFF = 1025, and FECM bit 0 shows the IQ
    // swap (0x11 ON, 0x10 OFF). IQCONST 0x68 splits into mode 3 from bits 6 and 5 and point 8
    // below them. NOSCFG 0x0B gives item 3 from its low three bits.
    const Case cases[] = {
        {"KDIV78",
         {{reg::KDIV78, 85}},
         [](Panel& p) { p.GetKDIV78(); },
         [](Receiver& r) {
             EXPECT_EQ(control<QSlider>(r.panel(), "KDIV78Bar")->value(), 85);
             EXPECT_EQ(control<QLabel>(r.panel(), "KDIV78txt")->text(), "85");
         }},
        {"VTH78",
         {{reg::VTH78, 33}},
         [](Panel& p) { p.GetVTH78(); },
         [](Receiver& r) {
             EXPECT_EQ(control<QSlider>(r.panel(), "VTH78Bar")->value(), 33);
             EXPECT_EQ(control<QLabel>(r.panel(), "VTH78txt")->text(), "33");
         }},
        {"CFRINC",
         {{reg::CFRINC1, 0xC4}, {reg::CFRINC0, 0x01}},
         [](Panel& p) { p.GetCFRInc(); },
         [](Receiver& r) {
             EXPECT_EQ(control<QLabel>(r.panel(), "CFRIncTxt")->text(), "1025");
             EXPECT_EQ(control<QLabel>(r.panel(), "CFRinc_Txt")->text(), "$C401=");
         }},
        {"timing lock levels",
         {{reg::TMGTHRISE, 0x1E}, {reg::TMGTHFALL, 0x0A}},
         [](Panel& p) { p.GetTimingLockDetectLevel(); },
         [](Receiver& r) {
             EXPECT_EQ(control<QSlider>(r.panel(), "TrackBarThRise")->value(), 30);
             EXPECT_EQ(control<QSlider>(r.panel(), "TrackBarThFall")->value(), 10);
             EXPECT_EQ(control<QLabel>(r.panel(), "TmgRiseTxt")->text(), "30");
             EXPECT_EQ(control<QLabel>(r.panel(), "TmgFallTxt")->text(), "10");
         }},
        {"DMDCFGMD",
         {{reg::DMDCFGMD, 0x59}},
         [](Panel& p) { p.readDMDCFGMDbtnClick(); },
         [](Receiver& r) {
             EXPECT_EQ(control<QLabel>(r.panel(), "DMDCFGMDtxt")->text(), "$59");
             for (int k = 0; k < 8; ++k) {
                 EXPECT_EQ(modeBit(r.panel(), k)->isChecked(), ((0x59 >> k) & 1) != 0) << k;
             }
         }},
        {"derotator set-up",
         {{reg::CARCFG, 0x46}, {reg::CAR2CFG, 0x21}},
         [](Panel& p) { p.getDerotatorSetup(); },
         [](Receiver& r) {
             // 0x46 has bit 2 set and shows loop 1 at item 1, while 0x21 has it clear and shows
             // loop 2 at item 0; the algorithm items come from the low two bits, 2 and 1.
             EXPECT_EQ(control<controls::RadioGroup>(r.panel(), "RgDerotAlgo")->itemIndex(), 2);
             EXPECT_EQ(kvtest::control<controls::RadioGroup>(r.form(), "Rgloop1")->itemIndex(), 1);
             EXPECT_EQ(kvtest::shownText(r.form(), "CARCFGtxt"), "$46");
             EXPECT_EQ(control<controls::RadioGroup>(r.panel(), "RgAlgo")->itemIndex(), 1);
             EXPECT_EQ(kvtest::control<controls::RadioGroup>(r.form(), "rgLoop2")->itemIndex(), 0);
             EXPECT_EQ(kvtest::shownText(r.form(), "CAR2CFGtxt"), "$21");
         }},
        {"Viterbi configuration and IQ swap",
         {{reg::FECM, 0x11}},
         [](Panel& p) {
             p.getViterbiConfig();
             p.getIQswapState();
         },
         [](Receiver& r) {
             EXPECT_EQ(control<QLabel>(r.panel(), "FECMtxt")->text(), "$11");
             EXPECT_EQ(control<QLabel>(r.panel(), "EtatIQswapTxt")->text(), "ON");
         }},
        {"IQ swap off",
         {{reg::FECM, 0x10}},
         [](Panel& p) { p.getIQswapState(); },
         [](Receiver& r) {
             EXPECT_EQ(control<QLabel>(r.panel(), "EtatIQswapTxt")->text(), "OFF");
         }},
        {"constellation mode and point",
         {{reg::IQCONST, 0x68}},
         [](Panel& p) { p.AfficheConstellModeAndPointOfMeasure(); },
         [](Receiver& r) {
             EXPECT_EQ(control<controls::RadioGroup>(r.panel(), "RgConstellMode")->itemIndex(), 3);
             EXPECT_EQ(control<controls::RadioGroup>(r.panel(), "RgPointMeasure")->itemIndex(), 8);
         }},
        {"constellation speed",
         {{reg::NOSCFG, 0x0B}},
         [](Panel& p) { p.AfficheConstellSpeed(); },
         [](Receiver& r) {
             EXPECT_EQ(control<controls::RadioGroup>(r.panel(), "RgNOSspeed")->itemIndex(), 3);
         }},
        {"AGC1 period",
         {{reg::AGC1CN, 0x91}},
         [](Panel&) {},
         [](Receiver& r) {
             // The AGC1 reader belongs to the tuner AGC panel, so it is called from the check,
             // after the log was cleared, and the no-writes rule still covers it; 0x91 has bit 3
             // clear, hence item 0.
             r.form().findChild<frontpanel::TunerAgcPanel*>()->getAGC1Speed();
             EXPECT_EQ(kvtest::control<controls::RadioGroup>(r.form(), "RgAGC1Speed")->itemIndex(),
                       0);
         }},
    };
    for (const char* file : kNims) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(file) + ": " + c.name);
            Receiver rx(file);
            for (const auto& [address, value] : c.registers) {
                rx.setPath(address, value);
            }
            // Cleared after seeding, so only what the reader itself does can show up as a write.
            rx.demod().clearWrites();
            c.read(rx.panel());
            c.check(rx);
            EXPECT_TRUE(rx.demod().writes().empty());
        }
    }
}

TEST(RegisterPanel, TheSymbolRateWordsShowTheRateAtTheMasterClock) {
    for (const char* file : kNims) {
        SCOPED_TRACE(file);
        Receiver rx(file);
        auto& form = rx.form();
        auto& panel = rx.panel();
        // STV0910 boards (NimType above 4) use MasterClockStv0910 and the others MasterClock; the
        // rate shown is word x clock / 65536, rounded to the nearest integer.
        const double clock = form.link().receiverState().NimType > 4
                                 ? form.link().receiverCore().driver.MasterClockStv0910
                                 : form.link().receiverCore().driver.MasterClock;
        auto expected = [clock](int word) {
            return QString::number(word) + "U= " +
                   QString::number(static_cast<qlonglong>(std::nearbyint(clock / 65536 * word))) +
                   "S";
        };
        // Each word is split high byte first across a register and the next address, so SFRINIT1
        // 0x07 and 0x95 form 0x0795 = 1941.
        rx.setPath(reg::SFRINIT1, 0x07);
        rx.setPath(reg::SFRINIT1 + 1, 0x95);
        rx.setPath(reg::SFRUP1, 0x12);
        rx.setPath(reg::SFRUP1 + 1, 0x34);
        rx.setPath(reg::SFRLOW1, 0x00);
        rx.setPath(reg::SFRLOW1 + 1, 0x01);
        panel.GetSFRInit();
        panel.GetSFRUp();
        panel.GetSFRLow();
        EXPECT_EQ(control<QLabel>(panel, "SFRinitTxt")->text(), expected(0x0795));
        EXPECT_EQ(control<QLabel>(panel, "SFRUpTxt")->text(), expected(0x1234));
        EXPECT_EQ(control<QLabel>(panel, "SFRLowTxt")->text(), expected(1));
    }
}

TEST(RegisterPanel, EqualiserReadBack) {
    // Each pair is an EQUALCFG value and the item expected after reading it: 0x40 is item 1, 0x41
    // item 2, 0x44 item 3 and 0x47 item 4.
    const std::pair<std::uint8_t, int> cases[] = {{0x00, 0}, {0x07, 0}, {0x40, 1}, {0x41, 2},
                                                  {0x44, 3}, {0x42, 3}, {0x47, 4}};
    Receiver rx("nim-5.json");
    auto& panel = rx.panel();
    // Starting at item 3 makes the first read's move to item 0 a visible change, and 0x42 after
    // 0x44 is expected to leave item 3 in place.
    control<controls::RadioGroup>(panel, "RgEquaCfg")->setItemIndex(3);
    for (const auto& [value, item] : cases) {
        SCOPED_TRACE(value);
        rx.setPath(reg::EQUALCFG, value);
        rx.demod().clearWrites();
        panel.AfficheEqualCfg();
        // 0x42 is none of the settings: the item stays where it was.
        EXPECT_EQ(control<controls::RadioGroup>(panel, "RgEquaCfg")->itemIndex(), item);
        EXPECT_TRUE(rx.demod().writes().empty());
    }
}

// The search configuration and the loop algorithms are changed with the demodulator stopped and
// its state put back; a state that could not be read is not "put back" as a guess.
TEST(RegisterPanel, SearchStateIsRestoredOnlyWhenItWasRead) {
    for (const char* file : kNims) {
        SCOPED_TRACE(file);
        Receiver rx(file);
        auto& panel = rx.panel();
        // With DMDISTATE at 0x15, a DMDCFGMD box click writes 0x1C and then puts 0x15 back; a loop
        // algorithm change starts with the same pair, though further writes may follow.
        rx.setPath(reg::DMDISTATE, 0x15);
        rx.demod().clearWrites();
        modeBit(panel, 2)->click();
        EXPECT_EQ(rx.writesTo(reg::DMDISTATE), (std::vector<std::uint8_t>{0x1C, 0x15}));
        rx.demod().clearWrites();
        control<controls::RadioGroup>(panel, "RgAlgo")->setItemIndex(1);
        EXPECT_EQ(rx.writesTo(reg::DMDISTATE).front(), 0x1C);
        EXPECT_EQ(rx.writesTo(reg::DMDISTATE).at(1), 0x15);

        // rx.at gives DMDISTATE's chip address on the current path; the log is cleared so logged
        // sees only this part's messages, failed1 from the box click and raté1 from the derotator
        // change.
        rx.demod().refuseReadsAt(rx.at(reg::DMDISTATE));
        kvtest::control<frontpanel::InfoPanel>(rx.form(), "PanelMemo1")->clearLog();
        rx.demod().clearWrites();
        modeBit(panel, 2)->click();
        EXPECT_TRUE(rx.run.logged("failed1"));
        control<controls::RadioGroup>(panel, "RgDerotAlgo")->setItemIndex(2);
        EXPECT_TRUE(rx.run.logged(QString::fromUtf8("raté1")));
        // With the state unreadable, neither change writes anything at all, not even the stop.
        EXPECT_TRUE(rx.demod().writes().empty());
    }
}

// The window follows the link's signals: a change of the loops' algorithms counts as a loop
// write, shows the derotator read back, then searches from the state put back; a DMDCFGMD
// write has the carrier limits read again. A state that could not be read is followed by
// neither.
TEST(RegisterPanelLink, WhatFollowsAChangeIsSignalledInOrder) {
    using Link = frontpanel::RegisterPanelLink;
    Receiver rx(kNims[0]);
    auto& panel = rx.panel();
    // The link is found by object name on the form, and each of its four follower signals appends
    // its label to seen when emitted.
    auto& link = *kvtest::control<Link>(rx.form(), "RegisterPanelLink");
    std::vector<std::string> seen;
    const std::pair<void (Link::*)(), const char*> followers[] = {
        {&Link::loopWriteAsked, "loop write"},
        {&Link::derotatorAlgorithmsWritten, "read-back"},
        {&Link::searchStateRestored, "search"},
        {&Link::demodModeRestored, "limits"},
    };
    for (const auto& [signal, name] : followers) {
        QObject::connect(&link, signal, &link, [&seen, name] { seen.emplace_back(name); });
    }
    using Seen = std::vector<std::string>;
    // An Algo2 change gives loop write, derotator read-back and search in that order; a DMDCFGMD
    // box click then gives only the limits signal.
    control<controls::RadioGroup>(panel, "RgAlgo")->setItemIndex(1);
    EXPECT_EQ(seen, (Seen{"loop write", "read-back", "search"}));
    seen.clear();
    modeBit(panel, 2)->click();
    EXPECT_EQ(seen, Seen{"limits"});

    seen.clear();
    // Once DMDISTATE reads are refused, the derotator change still asks for the loop write but
    // nothing follows it, and the box click emits nothing.
    rx.demod().refuseReadsAt(rx.at(reg::DMDISTATE));
    control<controls::RadioGroup>(panel, "RgDerotAlgo")->setItemIndex(2);
    modeBit(panel, 2)->click();
    EXPECT_EQ(seen, Seen{"loop write"});
}

TEST(RegisterPanel, TsCrossingOnTheDualDemodulatorOnly) {
    Receiver rx("nim-5.json");
    auto& panel = rx.panel();
    kvtest::debugPanel(rx.form())->show();
    control<controls::TzcLightOnOff>(panel, "TScroiseBtn")->click();
    // Crossing sets TSGENERAL to 10, shown in hex as $A, and switching back leaves 8, so the two
    // states differ in the 0x02 bit; each switch logs its own line.
    EXPECT_EQ(rx.demod().reg(reg::TSGENERAL), 10);
    EXPECT_EQ(control<QLabel>(panel, "TSGENERALtxt")->text(), "$A");
    EXPECT_TRUE(rx.run.logged("STV0910 mode: demod1==> L2 et  demod2==> L1 "));
    control<controls::TzcLightOnOff>(panel, "TScroiseBtn")->click();
    EXPECT_EQ(rx.demod().reg(reg::TSGENERAL), 8);
    EXPECT_TRUE(rx.run.logged("STV0910 mode droit demod1==> L1 et demod2==> L2"));

    // On the STV0903 board the same click writes nothing to the demodulator.
    Receiver single("nim-1.json");
    single.demod().clearWrites();
    control<controls::TzcLightOnOff>(single.panel(), "TScroiseBtn")->click();
    EXPECT_TRUE(single.demod().writes().empty());
}

// a = ((v + 32768) div 1024) x 800 div 255 - 97; x 1.85 at the AGC2 reference 56; x 2.55;
// 0..100.
TEST(RegisterPanel, TimingLockGaugeFormula) {
    struct Case {
        std::int32_t tmglock;
        int agc2Ref;
        int percent;
    };
    // For 6144 at reference 87: (6144 + 32768) div 1024 = 38, 38 x 800 div 255 = 119, minus 97
    // gives 22, and 22 x 2.55 = 56.1 shows 56. At reference 56 the same a becomes 41, and 104.55
    // is held at 100; results below zero are held at 0.
    const Case cases[] = {
        {-32768, 87, 0},  {-32768, 56, 0},  // a = -97
        {-1024, 87, 0},                     // a = 0
        {0, 87, 8},                         // a = 3: 7.65
        {0, 56, 15},                        // 3 x 1.85 = 5.55 -> 6: 15.3
        {6144, 87, 56},                     // a = 22: 56.1
        {6144, 56, 100},                    // 22 x 1.85 -> 41: 104.55
        {32767, 87, 100},                   // a = 100: 255
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tmglock << " at " << c.agc2Ref);
        EXPECT_EQ(frontpanel::TimingLockPercent(c.tmglock, c.agc2Ref), c.percent);
    }
}

TEST(RegisterPanel, TheTickShowsTheTimingLock) {
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    kvtest::debugPanel(form)->show();
    // TMGLOCK1 and the next register form 0x1800 = 6144, which at AGC2 reference 87 gives the
    // formula test's 56.
    rx.setPath(reg::TMGLOCK1, 0x18);
    rx.setPath(reg::TMGLOCK1 + 1, 0x00);
    kvtest::control<QSlider>(form, "AGC2RefBar")->setValue(87);
    kvtest::measurementsPanel(form)->AfficheTimingLock();
    EXPECT_EQ(kvtest::control<controls::AngularGauge>(form, "TimingLock")->value(), 56);
    EXPECT_EQ(control<QLabel>(rx.panel(), "TimingLockTxt")->text(), "6144");
}

}  // namespace

namespace {

// The dump writes to the current directory: each test gets an empty one of its own.
struct InTemporaryDirectory {
    // The temporary directory is created before the current one is saved and switched, and the
    // destructor restores the saved directory before the temporary one is removed with its files.
    InTemporaryDirectory() : previous(QDir::currentPath()) { QDir::setCurrent(dir.path()); }
    ~InTemporaryDirectory() { QDir::setCurrent(previous); }
    // The file's lines; the empty line that ends each block is the last but one entry of the
    // split, the empty string after the final line end the last.
    QStringList lines(const char* name) const {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
    }
    QTemporaryDir dir;
    QString previous;
};

// Matches one demodulator line: the 1-based number as a space and two digits or as three digits,
// the address in four upper-case hex digits, the value in two, then the register's name.
const QRegularExpression kDemodLine(QString::fromUtf8(
    R"(^( \d\d|\d{3}) -  registre n° \$([0-9A-F]{4})   = \$([0-9A-F]{2})  (\w+)$)"));

// Checks one block of demodulator lines against the table and the chip, in table order.
void expectDemodBlock(const QStringList& block, std::span<const boardlink::RegisterContent> table,
                      sim::ChipModel& chip) {
    // One line per table entry, so a dump that skips or repeats a register fails here.
    ASSERT_EQ(block.size(), static_cast<qsizetype>(table.size()));
    for (qsizetype i = 0; i < block.size(); ++i) {
        const auto match = kDemodLine.match(block[i]);
        ASSERT_TRUE(match.hasMatch()) << block[i].toStdString();
        const auto& entry = table[std::size_t(i)];
        // Lines are numbered from 1 in table order, and each value must match what the chip model
        // holds at the entry's address.
        EXPECT_EQ(match.captured(1).trimmed().toInt(), i + 1);
        EXPECT_EQ(match.captured(2).toUInt(nullptr, 16), entry.Address);
        EXPECT_EQ(match.captured(3).toUInt(nullptr, 16), chip.reg(entry.Address)) << entry.Name;
        EXPECT_EQ(match.captured(4), QString::fromLatin1(entry.Name));
    }
}

// `infix` stands between the register number and the equals sign.
QStringList tunerLines(sim::ChipModel& tuner, int count, const char* infix) {
    // Builds the expected lines for tuner registers 0 to count - 1: a two-digit decimal number,
    // the infix, then the value as two upper-case hex digits, so 0x5 is written $05.
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        const QString value =
            QString::number(tuner.reg(static_cast<std::uint16_t>(i)), 16).rightJustified(2, '0');
        lines << QString::fromUtf8("valeur du registre n° %1%2= ($%3).")
                     .arg(i, 2, 10, QLatin1Char('0'))
                     .arg(QString::fromLatin1(infix), value.toUpper());
    }
    return lines;
}

TEST(RegisterDump, EveryRegisterOfTheNimsTableThenTheTuners) {
    struct Case {
        const char* scenario;
        const char* demodFile;
        const char* tunerFile;
        // Tuners at 0xC0 and, when not 0, 0xC6, with their register count.
        std::uint8_t secondTuner;
        int tunerRegisters;
    };
    const Case cases[] = {
        {"nim-1.json", "contenuSTV0903.txt", "contenuSTV6110.txt", 0, 8},
        {"nim-2.json", "contenuSTV0913.txt", "contenuSTV6111.txt", 0, 11},
        {"nim-3.json", "contenuSTV0903.txt", "contenuSTB6100.txt", 0, 12},
        {"nim-5.json", "contenuSTV0910.txt", "contenuSTV6120.txt", 0, 25},
        {"nim-7.json", "contenuSTV0910.txt", "contenuSTV6111AetB.txt", 0xC6, 11},
    };
    // Each scenario gets its own empty temporary directory, so the files read back hold only this
    // dump.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        InTemporaryDirectory here;
        Receiver rx(c.scenario);
        control<QPushButton>(rx.panel(), "DumpBtn")->click();

        const auto target = boardlink::dumpTargetFor(rx.form().link().receiverState().NimType);
        ASSERT_TRUE(target);
        QStringList demod = here.lines(c.demodFile);
        ASSERT_GE(demod.size(), 2);
        // The demodulator file ends with the empty line closing its block and then a final line
        // end, which leave two empty entries after the split.
        EXPECT_EQ(demod.takeLast(), "");
        EXPECT_EQ(demod.takeLast(), "");
        expectDemodBlock(demod, target->table, rx.demod());

        QStringList expected;
        if (c.secondTuner == 0) {
            expected = tunerLines(*rx.board().chip(0xC0), c.tunerRegisters, "  ");
        } else {
            // With two tuners, tuner A at 0xC0 comes first with infix A, then tuner B at 0xC6 with
            // infix B, and one blank line ends the file.
            expected = tunerLines(*rx.board().chip(0xC0), c.tunerRegisters, " A ") +
                       tunerLines(*rx.board().chip(c.secondTuner), c.tunerRegisters, " B ");
        }
        expected << ""
                 << "";
        EXPECT_EQ(here.lines(c.tunerFile), expected);
    }
}

TEST(RegisterDump, TheFirstStv0903LineAndASecondDumpAppended) {
    InTemporaryDirectory here;
    Receiver rx("nim-1.json");
    rx.demod().setReg(reg::MID, 0x20);
    rx.panel().DumpAllRegisters();
    rx.panel().DumpAllRegisters();
    const QStringList lines = here.lines("contenuSTV0903.txt");
    // A dump is one line per STV0903 register plus the blank line closing it, so two appended
    // dumps give 2 x block lines, and the split adds one empty entry.
    const qsizetype block = boardlink::Stv0903RegisterTable().size() + 1;
    ASSERT_EQ(lines.size(), 2 * block + 1);
    for (qsizetype start : {qsizetype{0}, block}) {
        EXPECT_EQ(lines[start], QString::fromUtf8(" 01 -  registre n° $F100   = $20  MID"));
        EXPECT_EQ(lines[start + block - 1], "");
    }
    // The file is in Latin-1, like the texts of the receiver's other files.
    QFile raw(here.dir.filePath("contenuSTV0903.txt"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The degree sign is stored as the single byte 0xB0.
    EXPECT_TRUE(raw.readLine().contains("n\xB0 $F100"));
}

// A demodulator that stops answering midway: the dump gives up after a few registers instead of
// spending every read's retries on each register left, and both files end as usual.
TEST(RegisterDump, ADemodulatorThatStopsAnsweringEndsTheDump) {
    InTemporaryDirectory here;
    Receiver rx("nim-7.json");
    const std::uint8_t address = rx.form().link().receiverCore().driver.DemodAddress;
    sim::I2cBus& bus = rx.board().bus();
    // The bus starts refusing the demodulator 300 transactions from now, so the dump gets part way
    // through its table before every read fails.
    const std::uint64_t stormFrom = bus.deviceTransactions(address) + 300;
    bus.nackFrom(address, stormFrom);
    kvtest::control<frontpanel::InfoPanel>(rx.form(), "PanelMemo1")->clearLog();
    rx.panel().DumpAllRegisters();
    const std::uint64_t spentInTheStorm = bus.deviceTransactions(address) - stormFrom;

    EXPECT_TRUE(rx.run.logged("register dump stopped: the demodulator does not answer"));
    QStringList demod = here.lines("contenuSTV0910.txt");
    EXPECT_EQ(demod.takeLast(), "");
    EXPECT_EQ(demod.takeLast(), "");
    // The file still ends as usual and holds only well-formed lines, more than 100 and fewer than
    // 300, so the dump ran for a while before stopping.
    EXPECT_GT(demod.size(), 100);
    EXPECT_LT(demod.size(), 300);
    for (const QString& line : demod) {
        EXPECT_TRUE(kDemodLine.match(line).hasMatch()) << line.toStdString();
    }
    // Once the demodulator is given up on, the tuner file holds a failure line for each of tuners
    // A and B, then the usual ending.
    EXPECT_EQ(here.lines("contenuSTV6111AetB.txt"),
              (QStringList{QString::fromUtf8("lecture tuner A ratée"),
                           QString::fromUtf8("lecture tuner B ratée"), "", ""}));

    // What one refused read costs; the dump spent no more than its few reads' worth. The
    // device's pause is lifted first, so that this read goes out in full.
    rx.form().link().receiverCore().i2c.RetryChannel();
    const std::uint64_t before = bus.deviceTransactions(address);
    std::uint8_t value = 0;
    EXPECT_FALSE(rx.form().link().receiverCore().driver.Read_register(address, reg::MID, value));
    const std::uint64_t perRead = bus.deviceTransactions(address) - before;
    // The whole storm may cost at most five refused reads' worth of transactions, measured against
    // one full refused read of MID.
    EXPECT_LE(spentInTheStorm, 5 * perRead) << perRead;
}

}  // namespace

namespace {

// Joins a 16-bit word from the register at path1High as the high byte and the next register as the
// low byte, both on the current path.
std::uint16_t word(Receiver& rx, std::uint16_t path1High) {
    return static_cast<std::uint16_t>(rx.path(path1High) << 8 |
                                      rx.path(static_cast<std::uint16_t>(path1High + 1)));
}

// The start-up and its settings load show what the chip holds and set the equaliser and the
// constellation probe; the NIM reset does it again.
TEST(RegisterPanel, TheReadersRunAtStartUpAndAfterTheNimReset) {
    for (const char* file : kNims) {
        SCOPED_TRACE(file);
        Receiver rx(file);
        auto& form = rx.form();
        auto& panel = rx.panel();
        // VTH78's slider is expected at no less than 5, whatever lower value the register holds,
        // and CFRIncTxt shows the increment word with its top two bits removed by 0x3FFF.
        auto expectShown = [&] {
            EXPECT_TRUE(control<QLabel>(panel, "SFRinitTxt")
                            ->text()
                            .startsWith(QString::number(word(rx, reg::SFRINIT1)) + "U= "));
            EXPECT_TRUE(control<QLabel>(panel, "SFRUpTxt")
                            ->text()
                            .startsWith(QString::number(word(rx, reg::SFRUP1)) + "U= "));
            EXPECT_EQ(control<QLabel>(panel, "CFRIncTxt")->text(),
                      QString::number(word(rx, reg::CFRINC1) & 0x3FFF));
            EXPECT_EQ(control<QLabel>(panel, "KDIV78txt")->text(),
                      QString::number(rx.path(reg::KDIV78)));
            EXPECT_EQ(control<QSlider>(panel, "VTH78Bar")->value(),
                      std::max<int>(5, rx.path(reg::VTH78)));
            EXPECT_EQ(control<QSlider>(panel, "TrackBarThRise")->value(), rx.path(reg::TMGTHRISE));
            EXPECT_EQ(control<QLabel>(panel, "FECMtxt")->text(),
                      QString("$%1").arg(rx.path(reg::FECM), 0, 16).toUpper());
            EXPECT_EQ(control<controls::RadioGroup>(panel, "RgDerotAlgo")->itemIndex(),
                      rx.path(reg::CARCFG) & 3);
            EXPECT_EQ(control<controls::RadioGroup>(panel, "RgAlgo")->itemIndex(),
                      rx.path(reg::CAR2CFG) & 3);
            EXPECT_EQ(rx.path(reg::IQCONST), 0x00);
        };
        expectShown();
        // Start-up leaves EQUALCFG at 0x00 and NOSCFG's low three bits at 6.
        EXPECT_EQ(rx.path(reg::EQUALCFG), 0x00);
        EXPECT_EQ(rx.path(reg::NOSCFG) & 7, 6);

        // The reset writes the equaliser as the panel stands and shows the constellation speed
        // the restarted chip holds; the retunes after it show their symbol-rate bounds while the
        // debug panel is open.
        kvtest::debugPanel(form)->show();
        control<controls::RadioGroup>(panel, "RgEquaCfg")->setItemIndex(2);
        control<controls::RadioGroup>(panel, "RgNOSspeed")->setItemIndex(2);
        // EQUALCFG is cleared so the reset's write of item 2, 0x41, can be seen; NOSCFG item 2 is
        // chosen, but the reset's own value replaces it on the chip and on the panel.
        rx.setPath(reg::EQUALCFG, 0x00);
        form.findChild<frontpanel::NimStartup*>()->ResetNIMClick();
        expectShown();
        EXPECT_EQ(rx.path(reg::EQUALCFG), 0x41);
        // The start-up sequence's NOSCFG 0x0C, not the item chosen before.
        EXPECT_EQ(rx.path(reg::NOSCFG) & 7, 4);
        EXPECT_EQ(control<controls::RadioGroup>(panel, "RgNOSspeed")->itemIndex(), 4);
    }
}

TEST(RegisterPanel, TheSettingsCrossTheTsOutputs) {
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    // Written after the start-up, beside the program, so only the second load reads it.
    {
        // The settings file is written into the receiver's directory after start-up, with TS=1 in
        // its buttons section, and FullInitialisation reads it as the second load.
        QFile file(rx.dir.filePath("kelvarioneConfig.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[buttons]\r\nTS=1\r\n");
    }
    form.FullInitialisation();
    EXPECT_TRUE(control<controls::TzcLightOnOff>(rx.panel(), "TScroiseBtn")->isChecked());
    EXPECT_EQ(rx.demod().reg(reg::TSGENERAL), 10);
}

// A symbol-rate change rewrites DMDCFGMD and the symbol-rate bounds: the panel shows them.
TEST(RegisterPanel, TheSymbolRateChangeShowsWhatItWrote) {
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    auto& panel = rx.panel();
    kvtest::debugPanel(form)->show();
    // The rate 01500 is typed and the change handler called directly; the mode boxes must then
    // match DMDCFGMD bit for bit, and the init and low labels must match the SFR words.
    kvtest::control<QLineEdit>(form, "mskSymbolRate")->setText("01500");
    form.findChild<frontpanel::SymbolRatePanel*>()->mskSymbolRateChange();
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(modeBit(panel, k)->isChecked(), ((rx.path(reg::DMDCFGMD) >> k) & 1) != 0) << k;
    }
    EXPECT_TRUE(control<QLabel>(panel, "SFRinitTxt")
                    ->text()
                    .startsWith(QString::number(word(rx, reg::SFRINIT1)) + "U= "));
    EXPECT_TRUE(control<QLabel>(panel, "SFRLowTxt")
                    ->text()
                    .startsWith(QString::number(word(rx, reg::SFRLOW1)) + "U= "));
}

// The search starts with the native loop algorithm; the lock display keeps the one chosen.
TEST(RegisterPanel, TheSearchSelectsTheNativeLoopAlgorithm) {
    for (const char* file : kNims) {
        SCOPED_TRACE(file);
        Receiver rx(file);
        auto& form = rx.form();
        // Item 0 writes 0 into CAR2CFG's low two bits; starting a search selects item 2 and writes
        // 2 there.
        control<controls::RadioGroup>(rx.panel(), "RgAlgo")->setItemIndex(0);
        EXPECT_EQ(rx.path(reg::CAR2CFG) & 3, 0);
        kvtest::control<frontpanel::SearchPanel>(form, "SearchPanel")->StartSearchClick();
        EXPECT_EQ(control<controls::RadioGroup>(rx.panel(), "RgAlgo")->itemIndex(), 2);
        EXPECT_EQ(rx.path(reg::CAR2CFG) & 3, 2);
    }
}

// The NIM reset stops the constellation's drawing while it works and starts it again when the
// switch is on; with the switch off, switching it on starts it.
TEST(RegisterPanel, TheNimResetStopsAndRestartsTheConstellation) {
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    auto* const constellation = form.findChild<frontpanel::ConstellationPanel*>();
    // A reset with the switch on leaves the constellation drawing; once the switch is off, a reset
    // leaves it stopped until the switch is clicked on again.
    form.findChild<frontpanel::NimStartup*>()->ResetNIMClick();
    EXPECT_TRUE(constellation->constellationDrawing());
    kvtest::clickButton(form, "ConstellOnOffButton");
    ASSERT_FALSE(kvtest::control<controls::TzcLightOnOff>(form, "ConstellOnOffButton")->SwitchOn());
    form.findChild<frontpanel::NimStartup*>()->ResetNIMClick();
    EXPECT_FALSE(constellation->constellationDrawing());
    kvtest::clickButton(form, "ConstellOnOffButton");
    EXPECT_TRUE(constellation->constellationDrawing());
}

}  // namespace
