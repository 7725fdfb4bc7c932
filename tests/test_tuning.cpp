#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QKeyEvent>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "frontpanel/readouts_panel.h"
#include "frontpanel/search_panel.h"
#include "frontpanel/tuning_panel.h"
#include "sim/acquisition.h"
#include "sim/sim_time.h"
#include "tests/startup_fixture.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

using kvtest::StartupRun;

namespace {

// A receiver started on a NIM scenario, its settings loaded from `settings` (defaults where it
// says nothing).
struct Receiver {
    explicit Receiver(const char* file, const QByteArray& settings = {})
        : run(StartupRun::fromFile(file), {}, settingsBeside(settings)) {
        run.form->FormCreate();
        EXPECT_FALSE(run.form->terminateRequested());
    }
    // The program's path, with the settings file beside it.
    QString settingsBeside(const QByteArray& settings) {
        return kvtest::programWithSettings(dir, settings);
    }
    frontpanel::TfrmMain& form() { return *run.form; }
    sim::ChipModel& demod() {
        return *run.library.board(0).chip(form().link().receiverCore().driver.DemodAddress);
    }
    sim::ChipModel& tuner() { return *run.library.board(0).chip(0xC0); }
    QColor colour(QWidget* entry) { return entry->palette().color(QPalette::Base); }
    QTemporaryDir dir;
    StartupRun run;
};

TEST(TuningEntry, TheStartUpTunesFrequencyPresetOneAndStartsTheSearch) {
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    auto* frequency = kvtest::control<QLineEdit>(form, "mskFrequency");
    EXPECT_EQ(frequency->text(), "01255000");
    EXPECT_EQ(kvtest::control<controls::TzGradBtn>(form, "OffsetSignBtn")->text(), "-");
    EXPECT_EQ(form.link().tuningState().IfDemandedKhz, 1'255'000u);
    // The settings' first symbol rate, 250 kS/s, is entered before the preset: a narrow
    // signal, tuned 800 Hz per kS/s below.
    EXPECT_EQ(kvtest::control<QLineEdit>(form, "mskSymbolRate")->text(), "00250");
    EXPECT_NEAR(rx.tuner().localOscillatorKhz(), 1'255'000 - 200, 1);
    EXPECT_NEAR(form.link().tuningState().FreqMise, 1'255'000 - 200, 1);
    EXPECT_EQ(rx.colour(frequency), QColor(0, 255, 0));
    EXPECT_EQ(rx.demod().reg(0xF216), 0x15);  // cold start on path 2
    EXPECT_EQ(kvtest::control<controls::TzGradBtn>(form, "Freq4Btn")->text(), "11538 Mhz");
}

TEST(TuningEntry, EnterAppliesTheEntryOnceAndHandsTheFocusToTheProgramChoice) {
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    auto* frequency = kvtest::control<QLineEdit>(form, "mskFrequency");
    form.show();
    QApplication::setActiveWindow(&form);
    kvtest::settle(form);
    ASSERT_TRUE(form.startupState().FormShown);
    // What one change writes to the tuner, as the reference.
    frequency->setText("01280000");
    std::size_t writes = rx.tuner().writes().size();
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
    const std::size_t oneChange = rx.tuner().writes().size() - writes;
    ASSERT_GT(oneChange, 0u);

    frequency->setFocus();
    ASSERT_TRUE(frequency->hasFocus());
    frequency->setText("01255000");
    writes = rx.tuner().writes().size();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(frequency, &enter);
    EXPECT_EQ(form.link().tuningState().IfDemandedKhz, 1'255'000u);
    EXPECT_TRUE(kvtest::control<controls::PictureButton>(form, "AutoPIDbtn")->hasFocus());
    EXPECT_EQ(rx.tuner().writes().size() - writes, oneChange);
}

TEST(TuningEntry, OutOfRangeTurnsTheEntriesRedAndWritesNothing) {
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    auto* lnbOffset = kvtest::control<QLineEdit>(form, "MskLNBOffset");
    auto* frequency = kvtest::control<QLineEdit>(form, "mskFrequency");
    const std::size_t writes = rx.tuner().writes().size();
    frequency->setText("10491500");
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
    // The line names the tuner's target: 200 kHz below for the first symbol rate, 250 kS/s.
    EXPECT_TRUE(rx.run.logged("Bad frequency: 10491300"));
    EXPECT_EQ(rx.colour(frequency), QColor(255, 0, 0));
    EXPECT_EQ(rx.colour(lnbOffset), QColor(255, 0, 0));
    EXPECT_EQ(rx.tuner().writes().size(), writes);

    // Through a 9750 MHz LNB the same station lands in range.
    lnbOffset->setText("09750000");
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
    EXPECT_EQ(form.link().tuningState().IfDemandedKhz, 741'500u);
    EXPECT_EQ(rx.colour(frequency), QColor(0, 255, 0));
}

TEST(TuningEntry, AFrequencyOutOfRangeIsLoggedOnceUntilAGoodOneIsTuned) {
    QTemporaryDir dir;
    QFile file(dir.filePath("kelvarioneConfig.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[FreqPresetButtons]\r\nFreq1Value=-1255000\r\n");
    file.close();
    StartupRun run(StartupRun::fromFile("nim-5.json"), {}, kvtest::programIn(dir.path()));
    auto& form = *run.form;
    auto* frequency = kvtest::control<QLineEdit>(form, "mskFrequency");
    const auto badLines = [&form] {
        return form.logLines().filter(QRegularExpression("^Bad frequency: ")).size();
    };
    // The start-up retunes the same bad entry many times, at several symbol rates: one line
    // says it.
    form.FormCreate();
    form.FormShow();
    kvtest::settle(form);
    EXPECT_EQ(badLines(), 1);
    form.findChild<frontpanel::SymbolRatePanel*>()->mskSymbolRateChange();
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
    EXPECT_EQ(badLines(), 1);

    // Another bad value is logged, and after a good one the same bad value again.
    frequency->setText("10491500");
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
    EXPECT_EQ(badLines(), 2);
    // The tuner's target: a little below the station for the narrow symbol rate in use.
    EXPECT_TRUE(form.logLines().last().startsWith("Bad frequency: 1049"))
        << form.logLines().last().toStdString();
    frequency->setText("01255000");
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
    frequency->setText("10491500");
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
    EXPECT_EQ(badLines(), 3);
    form.btnExitClick();
}

TEST(TuningEntry, SymbolRateProgramsTheDemodulatorAndRetunesNarrow) {
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    auto* rate = kvtest::control<QLineEdit>(form, "mskSymbolRate");
    rate->setText("00250");
    form.findChild<frontpanel::SymbolRatePanel*>()->mskSymbolRateChange();
    EXPECT_EQ(form.link().tuningState().SymbolRateKs, 250u);
    EXPECT_EQ(form.link().tuningState().AnalysisLimit, 62);
    EXPECT_FALSE(form.link().tuningState().SymbolRateChangeActive);
    // 250 kS/s on the STV0910 NIM: the tuner sits 200 kHz below the carrier.
    EXPECT_EQ(form.link().tuningState().NarrowOffsetHz, -200'000);
    EXPECT_EQ(form.link().tuningState().TunerTargetKhz, 1'254'800u);
    EXPECT_NEAR(rx.tuner().localOscillatorKhz(), 1'254'800, 1);
    const std::uint32_t sfr = (rx.demod().reg(0xF25E) << 8) | rx.demod().reg(0xF25F);
    EXPECT_EQ(sfr, 121u);  // 250 kS/s at 135 MHz
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "FreqScanWidthRg")->itemIndex(), 4);

    // A rate below the NIM's minimum is refused and the previous one stays.
    rate->setText("00000");
    form.findChild<frontpanel::SymbolRatePanel*>()->mskSymbolRateChange();
    EXPECT_EQ(rx.colour(rate), QColor(255, 0, 0));
    EXPECT_EQ(form.link().tuningState().SymbolRateKs, 250u);
    EXPECT_FALSE(form.link().tuningState().SymbolRateChangeActive);
}

TEST(TuningEntry, TheSymbolRatePanelTellsTheWindowWhatARateChangeBrings) {
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    auto* panel = form.findChild<frontpanel::SymbolRatePanel*>();
    ASSERT_NE(panel, nullptr);
    std::vector<std::string> told;
    const auto record = [&](auto signal, const char* name) {
        QObject::connect(panel, signal, &form, [&told, name] { told.emplace_back(name); });
    };
    using P = frontpanel::SymbolRatePanel;
    record(&P::playbackStopNeeded, "stop playback");
    record(&P::captureLimitSet, "capture limit");
    record(&P::bandwidthDue, "bandwidth");
    record(&P::symbolRateApplied, "applied");
    struct Case {
        const char* entry;
        std::vector<std::string> told;
    };
    const Case cases[] = {
        // The playback stops before the rate is read; the TS side, the tuner's bandwidth and
        // the rest follow a rate taken, in that order.
        {"00250", {"stop playback", "capture limit", "bandwidth", "applied"}},
        // No rate in the entry: nothing beyond.
        {"", {"stop playback"}},
    };
    for (const Case& c : cases) {
        told.clear();
        kvtest::control<QLineEdit>(form, "mskSymbolRate")->setText(c.entry);
        panel->mskSymbolRateChange();
        EXPECT_EQ(told, c.told) << c.entry;
    }
}

TEST(CarrierSearch, DerotatorStartAndNarrowWindow) {
    Receiver rx("nim-1.json");
    auto& form = rx.form();
    // A narrow rate on the low-rate clock.
    kvtest::control<QLineEdit>(form, "mskSymbolRate")->setText("01000");
    form.findChild<frontpanel::SymbolRatePanel*>()->mskSymbolRateChange();
    kvtest::clickButton(form, "LowSRcheck");
    ASSERT_EQ(form.link().tuningState().SymbolRateKs, 1000u);
    ASSERT_EQ(form.link().receiverCore().driver.MasterClock, 60'000'000u);
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->OffsetFrequencyChange(100);
    EXPECT_EQ(form.link().tuningState().CarrierInitWord, -109);
    EXPECT_EQ(rx.demod().reg(0xF448), 0xFF);
    EXPECT_EQ(rx.demod().reg(0xF449), 0x93);
    EXPECT_EQ(form.link().tuningState().CarrierLowWord, 0xFF26);
    EXPECT_EQ(form.link().tuningState().CarrierUpWord, 0);
    // 15 MHz away the window keeps its previous bounds.
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->OffsetFrequencyChange(-15000);
    EXPECT_EQ(form.link().tuningState().CarrierInitWord, 16384);
    EXPECT_EQ(form.link().tuningState().CarrierLowWord, 0xFF26);
}

TEST(CarrierSearch, FullStartWritesInItsOrder) {
    Receiver rx("nim-1.json");
    auto& form = rx.form();
    kvtest::control<QLineEdit>(form, "mskSymbolRate")->setText("04000");
    form.findChild<frontpanel::SymbolRatePanel*>()->mskSymbolRateChange();
    ASSERT_EQ(form.link().tuningState().SymbolRateSps, 4'000'000u);
    rx.demod().clearWrites();
    kvtest::control<frontpanel::SearchPanel>(form, "SearchPanel")->StartSearchClick();
    std::vector<std::pair<int, int>> writes;
    for (const auto& w : rx.demod().writes()) {
        writes.emplace_back(w.address, w.value);
    }
    // Derotator start, TS reset toggles, DC-offset compensation off, demodulator reset, carrier
    // loop, mode and bandwidth settings, the cold start, three more toggles, compensation on.
    const std::vector<int> expected = {0xF448, 0xF449, 0xF438, 0xF572, 0xF572, 0xF404, 0xF416,
                                       0xF438, 0xF414, 0xF415, 0xF451, 0xF43D, 0xF451, 0xF43E,
                                       0xF416, 0xF416, 0xF572, 0xF572, 0xF572, 0xF404};
    ASSERT_EQ(writes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(writes[i].first, expected[i]) << "write " << i;
    }
    EXPECT_EQ(writes[5].second & 0xC0, 0x00);
    EXPECT_EQ(writes[14].second, 0x1F);
    EXPECT_EQ(writes[15].second, 0x15);
    EXPECT_EQ(writes[11].second, 0x1A);  // 2 to 10 MS/s on the STV0903
    EXPECT_EQ(writes[13].second, 0x20);
    EXPECT_EQ(writes[19].second & 0xC0, 0x40);
}

TEST(CarrierSearch, LoopBandwidthBySymbolRate) {
    // DVB-S2 is wanted when the demodulator decodes it or the mode box allows it: "Auto" counts
    // below 160 kS/s only.
    const struct {
        std::uint32_t rateSps;
        int modeItem;  // DVB-S, DVB-S2, Auto
        const char* decoding;
        std::uint8_t carfreq;
        std::uint8_t carhdr;
    } cases[] = {
        {99'999, 2, "", 0xAC, 0x40},        {100'000, 1, "", 0x5A, 0x40},
        {100'000, 0, "", 0x4A, 0x40},       {100'000, 0, "DVB-S2", 0x5A, 0x40},
        {160'000, 1, "", 0x9F, 0x40},       {160'000, 2, "", 0x7B, 0x40},
        {250'000, 2, "DVB-S2", 0x9F, 0x40}, {250'000, 0, "DVB-S", 0x7B, 0x40},
        {260'000, 1, "DVB-S2", 0x3D, 0x40}, {2'000'000, 0, "", 0x2C, 0x20},
    };
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rateSps) + " " + std::to_string(c.modeItem) + " " +
                     c.decoding);
        kvtest::control<controls::RadioGroup>(form, "DVBmodeRg")->setItemIndex(c.modeItem);
        const std::string decoding = c.decoding;
        form.findChild<frontpanel::ReadoutsPanel*>()->showStandard(decoding == "DVB-S2"  ? 2
                                                                   : decoding == "DVB-S" ? 1
                                                                                         : 0,
                                                                   c.decoding);
        receiver::TuningState tuning = form.link().tuningState();
        tuning.SymbolRateSps = c.rateSps;
        form.link().changeTuning(tuning);
        rx.demod().setReg(0xF23E, 0);
        kvtest::control<frontpanel::SearchPanel>(form, "SearchPanel")->StartSearchClick();
        EXPECT_EQ(rx.demod().reg(0xF23D), c.carfreq);
        EXPECT_EQ(rx.demod().reg(0xF23E), c.carhdr);
    }
    // The TS reset bit ends where it began after a search start.
    const std::uint8_t before = rx.demod().reg(0xF372) & 0x01;
    kvtest::control<frontpanel::SearchPanel>(form, "SearchPanel")->StartSearchClick();
    EXPECT_EQ(rx.demod().reg(0xF372) & 0x01, before);
}

TEST(Acquisition, TheFirstPresetsLockTheDefaultStationAndTwoMegahertzAwayDoesNot) {
    StartupRun run(sim::defaultScenario());
    sim::ManualTime time;
    run.library.setTimeSource(time.source());
    run.form->FormCreate();
    auto& form = *run.form;
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")
        ->btnConfigureSRClick(1);  // as the first show does: 250 kS/s
    sim::ChipModel& demod = *run.library.board(0).chip(0xD2);
    auto finalLock = [&] {
        std::uint8_t dstatus = 0;
        EXPECT_TRUE(form.link().receiverCore().driver.Read_register(0xD2, 0xF212, dstatus));
        return (dstatus & 0x08) != 0;
    };
    EXPECT_FALSE(finalLock());
    time.advance(std::chrono::seconds(1));
    EXPECT_TRUE(finalLock());
    EXPECT_EQ(demod.reg(0xF216), 0x15);

    kvtest::control<QLineEdit>(form, "mskFrequency")->setText("01257000");
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
    time.advance(std::chrono::seconds(5));
    EXPECT_FALSE(finalLock());
}

TEST(TuningEntry, DisplaysCopyAndCounters) {
    Receiver rx("nim-1.json");
    auto& form = rx.form();
    auto* lnbOffset = kvtest::control<QLineEdit>(form, "MskLNBOffset");
    // 23 - Round(605000 x 13 / 1950000) on the STV0903 + STV6110 NIM.
    EXPECT_EQ(kvtest::shownText(form, "LNAgainTxt"), "19 dB");
    EXPECT_EQ(kvtest::shownText(form, "FrequenceIFDemandeeTxt"), "1255000kHz");

    lnbOffset->setText("09750000");
    // Tuned 200 kHz below the station through a 9750 MHz LNB, the carrier found 205 kHz up.
    receiver::TuningState tuning = form.link().tuningState();
    tuning.TunerFrequencyKhz = 1'254'800;
    tuning.DeviationKhz = 205;
    tuning.IfDemandedKhz = 1'255'000;
    tuning.LnbOffsetKhz = 9'750'000;
    form.link().changeTuning(tuning);
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->CopyFreqBtnClick();
    EXPECT_EQ(kvtest::control<QLineEdit>(form, "mskFrequency")->text(), "11005005");
    EXPECT_EQ(form.link().tuningState().IfDemandedKhz, 1'255'005u);

    // Adapting the offset needs the final lock.
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->CorrectLNBFreqBtnClick();
    EXPECT_EQ(lnbOffset->text(), "09750000");

    // The search-start counter wraps past 65000.
    tuning = form.link().tuningState();
    tuning.SearchStartCount = 65000;
    form.link().changeTuning(tuning);
    kvtest::control<frontpanel::SearchPanel>(form, "SearchPanel")->StartSearchClick();
    EXPECT_EQ(form.link().tuningState().SearchStartCount, 0);
    EXPECT_EQ(kvtest::shownText(form, "nbSSCTxt"), "0");
}

TEST(Presets, FrequencyPresetTakesItsOffsetAndSign) {
    Receiver rx("nim-5.json", "[SRPresetButtons]\r\nSR2Value=1500\r\n");
    auto& form = rx.form();
    auto* lnbOffset = kvtest::control<QLineEdit>(form, "MskLNBOffset");
    auto* offsetSign = kvtest::control<controls::TzGradBtn>(form, "OffsetSignBtn");
    // The sign as painted on the shown window follows its text, whatever was painted before.
    form.show();
    QCoreApplication::processEvents();
    const QImage minus = offsetSign->grab().toImage();
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")
        ->btnConfigureFreqClick(4);  // offset "00000010"
    EXPECT_EQ(offsetSign->text(), "+");
    EXPECT_NE(offsetSign->grab().toImage(), minus);
    EXPECT_EQ(lnbOffset->text(), "00000010");
    EXPECT_EQ(kvtest::control<QLineEdit>(form, "mskFrequency")->text(), "01788000");
    EXPECT_EQ(form.link().tuningState().IfDemandedKhz, 1'788'010u);
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->btnConfigureFreqClick(1);
    EXPECT_EQ(offsetSign->text(), "-");
    EXPECT_EQ(offsetSign->grab().toImage(), minus);
    EXPECT_EQ(lnbOffset->text(), "00000000");
    EXPECT_EQ(form.link().tuningState().LastFreqPreset, 1);

    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->btnConfigureSRClick(2);
    EXPECT_EQ(kvtest::control<QLineEdit>(form, "mskSymbolRate")->text(), "01500");
    EXPECT_EQ(form.link().tuningState().SymbolRateKs, 1500u);
}

TEST(Presets, TheTuningPanelTellsTheWindowWhatFollowsAPresetInOrder) {
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    auto* panel = kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel");
    using frontpanel::TuningPanel;
    std::vector<std::string> told;
    const auto tell = [&](const char* what) { return [&told, what] { told.emplace_back(what); }; };
    QObject::connect(panel, &TuningPanel::offsetSignShown, panel,
                     [&](bool subtracted) { told.emplace_back(subtracted ? "-" : "+"); });
    QObject::connect(panel, &TuningPanel::frequencyChanging, panel, tell("changing"));
    QObject::connect(panel, &TuningPanel::searchStarts, panel, tell("search"));
    QObject::connect(panel, &TuningPanel::tuned, panel, tell("tuned"));
    QObject::connect(panel, &TuningPanel::frequencyPresetApplied, panel, tell("preset"));
    panel->btnConfigureFreqClick(4);  // offset "00000010", added
    EXPECT_EQ(told, (std::vector<std::string>{"+", "changing", "search", "tuned", "preset"}));
    // The window keeps the sign shown, which the next change reads back.
    EXPECT_FALSE(form.link().shownReadouts().OffsetSubtracted);
    told.clear();
    panel->OffsetSignBtnClick();
    EXPECT_EQ(told, (std::vector<std::string>{"-", "changing", "search", "tuned"}));
    EXPECT_TRUE(form.link().shownReadouts().OffsetSubtracted);
    EXPECT_EQ(form.link().tuningState().IfDemandedKhz, 1'787'990u);
}

}  // namespace

namespace {

QStringList itemTexts(const controls::RadioGroup* group) {
    QStringList texts;
    for (const QRadioButton* button : group->findChildren<QRadioButton*>()) {
        texts << button->text();
    }
    return texts;
}

}  // namespace

// A retune starts from a clean slate: what the last station showed and the TS error counters
// go, and the full search forgets the last lock's figures.
TEST(TuningEntry, ARetuneForgetsTheLastStation) {
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    const auto dirty = [&] {
        kvtest::control<QLabel>(form, "ProviderTxt")->setText("Old provider");
        kvtest::control<QLabel>(form, "ProgramRcvTxt")->setText("Old station");
        kvtest::control<QChartView>(form, "Chart1")
            ->chart()
            ->setTitle("Payload Diagram<br>Old station");
        kvtest::control<QLabel>(form, "P2_LockTimeTxt")->setText("120 ms");
        kvtest::control<QLabel>(form, "CNneededTxt")->setText("1.0 dB");
        kvtest::control<QLabel>(form, "CNbadIcon")->show();
        kvtest::control<QLabel>(form, "ReportTxt")->show();
        kvtest::tsReaderLink(form).readerSide().TsSyncErrors = 3;
        kvtest::tsReaderLink(form).readerSide().TsIncompleteChunks = 4;
        kvtest::tsReaderLink(form).readerSide().TsShortReads = 5;
        kvtest::tsReaderLink(form).readerSide().FastRead = false;
    };
    const auto expectClean = [&] {
        EXPECT_EQ(kvtest::shownText(form, "ProviderTxt"), "- - - - -");
        EXPECT_EQ(kvtest::shownText(form, "ProgramRcvTxt"), "");
        EXPECT_EQ(kvtest::control<QChartView>(form, "Chart1")->chart()->title(),
                  "Payload Diagram<br>New Station");
        EXPECT_EQ(kvtest::shownText(form, "P2_LockTimeTxt"), "- - - - ms");
        EXPECT_EQ(kvtest::shownText(form, "CNneededTxt"), "????");
        EXPECT_TRUE(kvtest::control<QLabel>(form, "CNbadIcon")->isHidden());
        EXPECT_TRUE(kvtest::control<QLabel>(form, "ReportTxt")->isHidden());
        EXPECT_EQ(kvtest::tsReaderLink(form).readerState().TsSyncErrors.load(), 0);
        EXPECT_EQ(kvtest::tsReaderLink(form).readerState().TsIncompleteChunks.load(), 0);
        EXPECT_EQ(kvtest::tsReaderLink(form).readerState().TsShortReads.load(), 0);
    };
    dirty();
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
    expectClean();
    EXPECT_FALSE(kvtest::tsReaderLink(form).readerState().FastRead.load());

    dirty();
    kvtest::control<QLineEdit>(form, "mskSymbolRate")->setText("00333");
    form.findChild<frontpanel::SymbolRatePanel*>()->mskSymbolRateChange();
    expectClean();
    EXPECT_TRUE(kvtest::tsReaderLink(form).readerState().FastRead.load());
}

// Above 4000 kS/s the TS rate comes from the 8-block reads and the selector goes; back below,
// the user's choice returns, even after two fast rates in a row.
TEST(TuningEntry, FastRatesForceTheTsRateSource) {
    Receiver rx("nim-5.json");
    auto& form = rx.form();
    auto* rate = kvtest::control<QLineEdit>(form, "mskSymbolRate");
    auto* tsRateSource = kvtest::control<controls::RadioGroup>(form, "TSdisplayModeRg");
    tsRateSource->setItemIndex(2);
    const struct {
        const char* rate;
        int item;
        bool shown;
    } steps[] = {{"04001", 1, false}, {"27500", 1, false}, {"04000", 2, true}};
    for (const auto& step : steps) {
        rate->setText(step.rate);
        form.findChild<frontpanel::SymbolRatePanel*>()->mskSymbolRateChange();
        EXPECT_EQ(tsRateSource->itemIndex(), step.item) << step.rate;
        EXPECT_EQ(!tsRateSource->isHidden(), step.shown) << step.rate;
    }
}

// With the debug panel, the symbol-rate change shows the master clock's ranges and the
// minimum range the chip holds.
TEST(TuningEntry, TheDebugPanelShowsTheClocksSymbolRateRanges) {
    const struct {
        const char* scenario;
        QStringList maxItems;
        QStringList minItems;
        bool tmgcfg3;
    } cases[] = {
        // 135 MHz, rounded: 67.5 goes to the even 68.
        {"nim-5.json",
         {"68MS/s", "34MS/s", "17MS/s"},
         {"4219kS/s", "1055kS/s", "264kS/s", "66kS/s"},
         true},
        // The STV0903's 120 MHz, cut: 937.5 gives 937.
        {"nim-1.json",
         {"60MS/s", "30MS/s", "15MS/s"},
         {"3750kS/s", "937kS/s", "234kS/s", "58kS/s"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        Receiver rx(c.scenario);
        auto& form = rx.form();
        auto* minRange = kvtest::control<controls::RadioGroup>(form, "SRminiTuningRg");
        kvtest::debugPanel(form)->show();
        kvtest::control<QLineEdit>(form, "mskSymbolRate")->setText("02500");
        form.findChild<frontpanel::SymbolRatePanel*>()->mskSymbolRateChange();
        EXPECT_EQ(itemTexts(kvtest::control<controls::RadioGroup>(form, "SRmaxTuningRange")),
                  c.maxItems);
        EXPECT_EQ(itemTexts(minRange), c.minItems);
        const std::uint8_t tmgcfg = rx.demod().reg(
            static_cast<std::uint16_t>(0xF450 - form.link().receiverCore().driver.DemodPathOffset));
        EXPECT_EQ(minRange->itemIndex(), tmgcfg & 0x03);
        EXPECT_EQ(kvtest::shownText(form, "TMGCFGtxt"), QString::asprintf("$%.2X", tmgcfg));
        EXPECT_EQ(kvtest::shownText(form, "TMGCFG3txt").isEmpty(), !c.tmgcfg3);
    }
}

namespace {

// A board whose tuner crystal runs slow by as many ppm as the calibration in its EEPROM says,
// with one DVB-S2 station at 1,255,000 kHz, 1000 kS/s, tuned by the first presets on a clock
// the test moves.
struct CalibratedReceiver {
    static constexpr double kStationKhz = 1'255'000;

    CalibratedReceiver(const char* nim, double ppm)
        : run(scenario(nim, ppm), {}, settingsBeside()) {
        run.library.setTimeSource(time.source());
        run.form->FormCreate();
        EXPECT_FALSE(run.form->terminateRequested());
        kvtest::control<frontpanel::TuningPanel>(*run.form, "TuningPanel")->btnConfigureSRClick(1);
    }
    static sim::Scenario scenario(const char* nim, double ppm) {
        sim::Scenario s = StartupRun::fromJson(
            std::string(R"({"board": {"model": "nox2", "serial": "KV2001", "nim": ")") + nim +
            R"(", "ppm": )" + std::to_string(ppm) +
            R"(, "signals": [{"frequencyKhz": 1255000, "symbolRateKs": 1000,
                "standard": "DVB-S2", "modcod": "QPSK 2/3", "cnDb": 12}]}})");
        for (sim::DeviceSpec& device : s.boards.at(0).devices) {
            if (device.address == 0xC0 || device.address == 0xC6) {
                device.crystalErrorPpm = -ppm;
            }
        }
        return s;
    }
    QString settingsBeside() {
        QFile file(dir.filePath("kelvarioneConfig.ini"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[SRPresetButtons]\nSR1Value=1000\n") + kvtest::kAutoStandard);
        return kvtest::programIn(dir.path());
    }

    frontpanel::TfrmMain& form() { return *run.form; }
    sim::ChipModel& demod() {
        return *run.library.board(0).chip(form().link().receiverCore().driver.DemodAddress);
    }
    double tunerLoKhz() { return run.library.board(0).chip(0xC0)->localOscillatorKhz(); }
    // The derotator's start value, as a carrier offset from the tuner's LO in the sky's sense.
    double derotatorStartKhz(bool inverted) {
        const auto at = static_cast<std::uint16_t>(
            0xF448 - form().link().receiverCore().driver.DemodPathOffset);
        const auto word = static_cast<std::int16_t>(demod().reg(at) << 8 | demod().reg(at + 1));
        const double clockKhz =
            demod().masterClockHz(sim::Acquisition::crystalHz(
                demod().kind(), form().link().receiverCore().driver.DemodAddress)) /
            1000;
        return (inverted ? 1 : -1) * word * clockKhz / 65536;
    }
    bool derotatorStarted() {
        const auto at = static_cast<std::uint16_t>(
            0xF448 - form().link().receiverCore().driver.DemodPathOffset);
        for (const auto& w : demod().writes()) {
            if (w.address == at) {
                return true;
            }
        }
        return false;
    }
    bool locked() {
        return kvtest::control<controls::PictureLed>(form(), "LedLockDefinitif")->isOn();
    }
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

    QTemporaryDir dir;
    sim::ManualTime time;
    StartupRun run;
};

TEST(TuningEntry, TheCrystalCalibrationReachesTheTunerTheDerotatorAndTheFoundFrequency) {
    const struct {
        const char* nim;
        bool inverted;  // the spectrum reaches the demodulator mirrored
        double ppm;
        double loToleranceKhz;  // the STV6110 tunes in 500 kHz steps here, the STB6100 in 15
    } cases[] = {
        {"1", false, 40, 250},  {"3", false, 40, 15}, {"2", true, 40, 2},
        {"5", true, 40, 2},     {"7", true, 40, 2},   {"1", false, -9.5, 250},
        {"3", false, -9.5, 15}, {"5", true, -9.5, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("NIM ") + c.nim + " " + std::to_string(c.ppm) + " ppm");
        CalibratedReceiver rx(c.nim, c.ppm);
        auto& form = rx.form();
        ASSERT_DOUBLE_EQ(form.link().receiverState().PpmCalibration, c.ppm);
        // A narrow signal: the tuner is put below the station, and the slow crystal is made up
        // for, so the tuner really sits there.
        ASSERT_LT(form.link().tuningState().NarrowOffsetHz, 0);
        const double wantedLoKhz =
            CalibratedReceiver::kStationKhz + form.link().tuningState().NarrowOffsetHz / 1000.0;
        EXPECT_NEAR(rx.tunerLoKhz(), wantedLoKhz, c.loToleranceKhz);
        const double carrierKhz = CalibratedReceiver::kStationKhz - rx.tunerLoKhz();

        // The full search started the derotator where the carrier is.
        EXPECT_NEAR(rx.derotatorStartKhz(c.inverted), carrierKhz, 2);
        // So does a short search from the target the frequency change set ...
        rx.demod().clearWrites();
        kvtest::control<frontpanel::SearchPanel>(form, "SearchPanel")->OnesearchClick();
        ASSERT_TRUE(rx.derotatorStarted());
        EXPECT_NEAR(rx.derotatorStartKhz(c.inverted), carrierKhz, 2);
        // ... and one from the target a search restarted alone (as a FEC choice does) set.
        kvtest::control<frontpanel::SearchPanel>(form, "SearchPanel")->StartSearchClick();
        rx.demod().clearWrites();
        kvtest::control<frontpanel::SearchPanel>(form, "SearchPanel")->OnesearchClick();
        ASSERT_TRUE(rx.derotatorStarted());
        EXPECT_NEAR(rx.derotatorStartKhz(c.inverted), carrierKhz, 2);

        // Locked, the frequency found is the station's, and copying it retunes to the same place.
        ASSERT_TRUE(rx.tickUntil(3, [&] { return rx.locked(); }));
        kvtest::tickDisplay(form).AfficheMesures();
        EXPECT_NEAR(kvtest::shownText(form, "StFreqReal").chopped(4).toInt(),
                    CalibratedReceiver::kStationKhz, 2);
        kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->CopyFreqBtnClick();
        EXPECT_NEAR(kvtest::control<QLineEdit>(form, "mskFrequency")->text().toInt(),
                    CalibratedReceiver::kStationKhz, 2);
        EXPECT_NEAR(rx.tunerLoKhz(), wantedLoKhz, c.loToleranceKhz);
        // Locked again, the LNB offset adapted to what was found is next to nothing.
        ASSERT_TRUE(rx.tickUntil(3, [&] { return rx.locked(); }));
        kvtest::tickDisplay(form).AfficheMesures();
        kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->CorrectLNBFreqBtnClick();
        EXPECT_NEAR(kvtest::control<QLineEdit>(form, "MskLNBOffset")->text().toInt(), 0, 4);
    }
}

}  // namespace
