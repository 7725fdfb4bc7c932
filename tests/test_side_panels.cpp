/*
 * Builds each side panel of the front panel alone under a plain parent widget and drives it
 * through the object names of its controls, as the layout and a user meet them. The checks
 * separate two ways of driving a panel: a click or a setting made by code counts as a choice and
 * emits its signal, while show calls and read-backs only display a value and stay silent. The
 * window's state reaches the panels through callbacks passed at construction, so a test can change
 * what those callbacks report between steps and watch the panel follow.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <vector>

#include "frontpanel/button_marking.h"
#include "frontpanel/debug_panel.h"

#include "frontpanel/external_setup_panel.h"
#include "frontpanel/extra_settings_panel.h"
#include "frontpanel/info_panel.h"
#include "frontpanel/qo100_panel.h"
#include "tests/window_view.h"

using frontpanel::CarrierLoopControls;
using frontpanel::ExternalSetupPanel;
using frontpanel::ExtraSettingsPanel;
using frontpanel::InfoPanel;

namespace {

// A panel's control, found by its name as the layout and the user see it.
template <typename Control = QPushButton>
Control* named(const QWidget& panel, const QString& name) {
    // findChild searches all descendants. The non-fatal EXPECT reports a missing name and returns
    // null, so a caller that dereferences the result must check it first, as the ASSERT_NE lines
    // do.
    auto* control = panel.findChild<Control*>(name);
    EXPECT_NE(control, nullptr) << name.toStdString();
    return control;
}

QString labelText(const QWidget& panel, const char* name) {
    const auto* label = named<QLabel>(panel, name);
    return label ? label->text() : QString();
}

// Digit button names are built from OscarF, then H or L for the high or low row, then 1 to 9.
controls::TzGradBtn* digitButton(const QWidget& panel, bool high, int n) {
    return named<controls::TzGradBtn>(panel,
                                      QStringLiteral("OscarF%1%2Btn").arg(high ? "H" : "L").arg(n));
}

controls::TzGradBtn* rateButton(const QWidget& panel, int n) {
    return named<controls::TzGradBtn>(panel, QStringLiteral("QO100SR%1Btn").arg(n));
}

}  // namespace

// The terms-of-use panel (863 x 694) takes the information panel's (586 x 343) place with
// the same right edge and top, never left of the window nor below the instrument row.
TEST(InfoPanel, TheTermsOfUseTakeItsPlaceInsideTheWindow) {
    // Where the information panel sits and where the instrument row ends, against where the terms
    // should open.
    struct Case {
        QPoint infoAt;
        int instrumentsBottom;
        QPoint licenseAt;
    };
    const Case cases[] = {
        {{473, 71}, 1000, {196, 71}},
        {{473, 71}, 730, {196, 36}},  // moved up to end on the instrument row
        {{100, 71}, 1000, {0, 71}},   // held at the left edge
        {{473, 71}, 600, {196, 0}},   // and at the top
    };
    // The terms keep the info panel's right edge: 473 + 586 - 863 = 196. With the instrument row
    // ending at 730, the top rises to 730 - 694 = 36. At x 100 the left edge would be -177 and is
    // held at 0. With the row ending at 600, the top would be -94 and is held at 0.
    for (const Case& c : cases) {
        QWidget window;
        window.resize(1400, 1100);
        bool infoChecked = true;
        // The two callbacks give the state of the panel's box and the bottom of the instrument
        // row. The lambdas capture by reference, so the panel reads the loop's current values.
        InfoPanel info({[&] { return infoChecked; }, [&] { return c.instrumentsBottom; }}, &window);
        window.show();
        info.move(c.infoAt);
        info.show();
        const auto* terms = named<QFrame>(window, "LicensePanel");
        ASSERT_NE(terms, nullptr);
        named(info, "SeeLicenseBtn")->click();
        EXPECT_TRUE(terms->isVisible());
        EXPECT_FALSE(info.isVisible());
        EXPECT_EQ(terms->pos(), c.licenseAt) << c.infoAt.x() << " " << c.instrumentsBottom;
        named(*terms, "Button2")->click();
        EXPECT_FALSE(terms->isVisible());
        EXPECT_TRUE(info.isVisible()) << "back while its box is checked";

        // The terms are reopened and then closed after the box is unticked: the box is read when
        // the terms close, not when they open.
        named(info, "SeeLicenseBtn")->click();
        infoChecked = false;
        named(*terms, "Button2")->click();
        EXPECT_FALSE(info.isVisible()) << "not back once its box is unchecked";
    }
}

TEST(InfoPanel, TheTermsOfUseHideWhatLiesBeneath) {
    QWidget window;
    window.resize(1400, 1100);
    // A control of the front panel where the terms of use open.
    auto* beneath = new QWidget(&window);
    beneath->setGeometry(0, 0, 1400, 1100);
    beneath->setAutoFillBackground(true);
    QPalette red = beneath->palette();
    red.setColor(QPalette::Window, Qt::red);
    beneath->setPalette(red);
    InfoPanel info({[] { return true; }, [] { return 1000; }}, &window);
    window.show();
    info.move(473, 71);
    info.show();
    named(info, "SeeLicenseBtn")->click();
    const auto* terms = named<QFrame>(window, "LicensePanel");
    ASSERT_TRUE(terms->isVisible());
    // The red child fills the window behind the terms. The point checked lies inside the 694-high
    // panel, so red there would mean the panel paints no background of its own.
    const QImage shown = window.grab().toImage();
    // Below the memo, beside the close button.
    const QPoint inside = terms->mapTo(&window, QPoint(400, 675));
    EXPECT_NE(shown.pixelColor(inside), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(inside), terms->palette().color(QPalette::Window));
}

TEST(InfoPanel, TheLogShowsItsLinesUntilTheUserClearsIt) {
    QWidget window;
    InfoPanel info({[] { return true; }, [] { return 730; }}, &window);
    // Logged lines are joined with newlines in both the memo and logText, and the clear button
    // empties the memo.
    info.appendLogLine("first");
    info.appendLogLine("second");
    const auto* memo = named<QPlainTextEdit>(info, "Memo1");
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->toPlainText(), "first\nsecond");
    EXPECT_EQ(info.logText(), "first\nsecond");
    named(info, "ClearMemoBtn")->click();
    EXPECT_EQ(memo->toPlainText(), "");

    window.show();
    info.show();
    named(info, "SeeLicenseBtn")->click();
    const auto* terms = named<QFrame>(window, "LicensePanel");
    ASSERT_TRUE(terms->isVisible());
    info.hideTerms();
    EXPECT_FALSE(terms->isVisible());
}

TEST(InfoPanel, TheLogKeepsItsNewestLinesWithinItsBound) {
    QWidget window;
    InfoPanel info({[] { return true; }, [] { return 730; }}, &window);
    // 2000 lines past the bound force trimming. The kept count only has to lie between half the
    // bound and the bound, so a trim may drop a whole block of lines at once.
    const int added = frontpanel::kLogMemoMaxLines + 2000;
    for (int i = 0; i < added; ++i) {
        info.appendLogLine(QStringLiteral("line %1").arg(i));
    }
    const QStringList lines = info.logText().split(QLatin1Char('\n'));
    EXPECT_LE(lines.size(), frontpanel::kLogMemoMaxLines);
    EXPECT_GE(lines.size(), frontpanel::kLogMemoMaxLines / 2);
    EXPECT_EQ(lines.last(), QStringLiteral("line %1").arg(added - 1));
    // The oldest went first: what is left runs on to the newest without a gap.
    EXPECT_EQ(lines.first(), QStringLiteral("line %1").arg(added - lines.size()));
}

TEST(SidePanels, CloseButtonsHideTheirPanel) {
    QWidget window;
    window.resize(1400, 900);
    int closed = 0;
    bool debugShown = true;
    bool infoUnchecked = false;
    InfoPanel info({[] { return true; }, [] { return 730; }}, &window);
    // The info panel's close button only asks: it emits closeRequested and leaves the hiding to
    // the window, through the panel's box.
    QObject::connect(&info, &InfoPanel::closeRequested, [&] { infoUnchecked = true; });
    // The external panel's callback tells whether the debug panel is shown. While it returns true,
    // the close button keeps the panel visible and emits nothing.
    ExternalSetupPanel external({[&] { return debugShown; }}, &window);
    QObject::connect(&external, &ExternalSetupPanel::closed, [&] { ++closed; });
    CarrierLoopControls loop;
    // The extra panel's callback gives the place where the panel waits once closed. Each panel
    // that closes emits closed, and both are counted together in closed.
    ExtraSettingsPanel extra(loop, {[] { return QPoint(1240, 0); }}, &window);
    QObject::connect(&extra, &ExtraSettingsPanel::closed, [&] { ++closed; });
    window.show();

    named(info, "FermePanelMemo1Btn")->click();
    EXPECT_TRUE(infoUnchecked) << "the window hides it with its box";

    external.show();
    named(external, "FermeExternalPanelBtn")->click();
    EXPECT_TRUE(external.isVisible()) << "kept while the debug panel is shown";
    EXPECT_EQ(closed, 0);
    debugShown = false;
    named(external, "FermeExternalPanelBtn")->click();
    EXPECT_FALSE(external.isVisible());
    EXPECT_EQ(closed, 1);

    extra.show();
    named(extra, "FermeExtraPanelBtn")->click();
    EXPECT_FALSE(extra.isVisible());
    EXPECT_EQ(extra.pos(), QPoint(1240, 0)) << "waits beside the decoding column";
    EXPECT_EQ(closed, 2);
}

TEST(QO100Panel, ShowsWhatItIsGivenAndNamesWhatIsPressed) {
    // The panel alone, without a window: what it shows comes from its setters only.
    QWidget parent;
    frontpanel::QO100Panel panel(&parent);
    parent.show();
    std::vector<quint32> chosen;
    std::vector<int> presets;
    QObject::connect(&panel, &frontpanel::QO100Panel::frequencyChosen,
                     [&chosen](quint32 kHz) { chosen.push_back(kHz); });
    QObject::connect(&panel, &frontpanel::QO100Panel::symbolRatePresetChosen,
                     [&presets](int preset) { presets.push_back(preset); });

    // A rate button's text is only what setSymbolRatePresetText gives it; setShown(true) also sets
    // the tag to 1.
    panel.setSymbolRatePresetText(4, "1500");
    EXPECT_EQ(rateButton(panel, 4)->text(), "1500");
    panel.setShown(true);
    EXPECT_FALSE(panel.isHidden());
    EXPECT_EQ(panel.tag(), 1);

    // The frequency the window shows is what the digits build on.
    panel.showFrequencyEntry("10492 ");
    // '10492 ' with low digit 7 gives 10492750 kHz. Then '10493750' with high digit 8 gives
    // 10498750: the 3 before the 750 is replaced by 8.
    digitButton(panel, false, 7)->click();
    panel.showFrequencyEntry("10493750");
    digitButton(panel, true, 8)->click();
    EXPECT_EQ(chosen, (std::vector<quint32>{10'492'750, 10'498'750}));

    // Disabling touches the 18 digit buttons only; the nine rate buttons stay enabled.
    panel.disableQO100FrqBtn();
    for (int i = 1; i <= 9; ++i) {
        EXPECT_FALSE(digitButton(panel, true, i)->isEnabled()) << i;
        EXPECT_FALSE(digitButton(panel, false, i)->isEnabled()) << i;
        EXPECT_TRUE(rateButton(panel, i)->isEnabled()) << i;
    }
    panel.enableQO100FrqBtn();
    EXPECT_TRUE(digitButton(panel, false, 9)->isEnabled());

    // The start-up's press goes through the button: marked, and named like a user's press.
    panel.pressSymbolRatePreset(1);
    rateButton(panel, 9)->click();
    EXPECT_EQ(presets, (std::vector<int>{1, 9}));
    // Only the rate button pressed last carries tag 1; the earlier press of 1 is cleared to 0.
    EXPECT_EQ(frontpanel::buttonTag(rateButton(panel, 9)), 1);
    EXPECT_EQ(frontpanel::buttonTag(rateButton(panel, 1)), 0);

    // Ctrl+Q flips the tag and the visibility each on its own.
    panel.toggleTagAndVisibility();
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(panel.tag(), 0);
    // Clicking the close button on a panel already hidden changes neither the visibility nor the
    // tag.
    named(panel, "CloseOscar100Btn")->click();
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(panel.tag(), 0);
}

// The selected button of a row ends its gradient in green, the others in medium grey, as painted.
TEST(QO100Panel, ThePressedButtonOfARowIsPaintedGreen) {
    // A row's button getter and the button pressed in that row.
    struct Case {
        const char* row;
        std::function<controls::TzGradBtn*(const QWidget&, int)> button;
        int pressed;
    };
    const Case cases[] = {
        {"high digits", [](const QWidget& p, int n) { return digitButton(p, true, n); }, 5},
        {"low digits", [](const QWidget& p, int n) { return digitButton(p, false, n); }, 9},
        {"rates", [](const QWidget& p, int n) { return rateButton(p, n); }, 3},
    };
    // Green means the green channel leads both red and blue by more than 60. Grey means the three
    // channels lie within 8 of each other.
    const auto green = [](const QColor& c) {
        return c.green() > c.red() + 60 && c.green() > c.blue() + 60;
    };
    const auto grey = [](const QColor& c) {
        return std::abs(c.red() - c.green()) < 8 && std::abs(c.green() - c.blue()) < 8;
    };
    QWidget parent;
    frontpanel::QO100Panel panel(&parent);
    parent.show();
    panel.setShown(true);
    panel.showFrequencyEntry("10491500");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Clicking one button must mark it and leave the other eight buttons of its row grey.
        c.button(panel, c.pressed)->click();
        for (int n = 1; n <= 9; ++n) {
            controls::TzGradBtn* button = c.button(panel, n);
            // Low on the face, left of the caption, above the frame.
            const QColor bottom = button->grab().toImage().pixelColor(3, button->height() - 4);
            EXPECT_TRUE(n == c.pressed ? green(bottom) : grey(bottom))
                << n << ": " << bottom.name().toStdString();
        }
    }
}

TEST(ExternalSetupPanel, ItShowsWhatItIsGivenAndAsksForApply) {
    QWidget parent;
    ExternalSetupPanel panel({[] { return false; }}, &parent);
    int applies = 0;
    QObject::connect(&panel, &ExternalSetupPanel::applyStationRequested, [&applies] { ++applies; });

    // The multicast text is shown as given, trailing space included.
    panel.showMulticastGroup("Msg IP:231.0.0.1:6789 ");
    EXPECT_EQ(labelText(panel, "RXMulticastGroupTxt"), "Msg IP:231.0.0.1:6789 ");
    panel.appendStationLines({"[GlobalMsg]", "Freq=10491500"});
    panel.appendStationLines({"***  message applied  ***"});
    EXPECT_EQ(panel.stationText(), "[GlobalMsg]\nFreq=10491500\n***  message applied  ***");
    // Two calls append three lines in all, and the count label shows 3.
    EXPECT_EQ(labelText(panel, "NblignesStation"), "3");
    // Emptied, the memo keeps the count it showed until lines come again.
    panel.clearStationLines();
    EXPECT_EQ(panel.stationText(), "");
    EXPECT_EQ(labelText(panel, "NblignesStation"), "3");

    auto* autoBox = named<QCheckBox>(panel, "AutoMsgConfigChk");
    ASSERT_NE(autoBox, nullptr);
    // click() goes through the box, so autoApply reads the user's choice; setAutoApply goes the
    // other way and unticks the box.
    autoBox->click();
    EXPECT_TRUE(panel.autoApply());
    panel.setAutoApply(false);
    EXPECT_FALSE(autoBox->isChecked());

    // Apply is only requested: one click gives one applyStationRequested.
    named(panel, "ConfigStationBtn")->click();
    EXPECT_EQ(applies, 1);
}

TEST(ExtraSettingsPanel, ItNamesTheUsersChoicesAndShowsLibVlcsState) {
    QWidget window;
    CarrierLoopControls loop;
    ExtraSettingsPanel extra(loop, {[] { return QPoint(1240, 0); }}, &window);
    std::vector<int> renderers;
    std::vector<int> aspects;
    std::vector<bool> appMutes;
    std::vector<bool> vlcMutes;
    std::vector<int> volumes;
    QObject::connect(&extra, &ExtraSettingsPanel::rendererChosen,
                     [&](int item) { renderers.push_back(item); });
    QObject::connect(&extra, &ExtraSettingsPanel::vlcAspectRatioChosen,
                     [&](int item) { aspects.push_back(item); });
    QObject::connect(&extra, &ExtraSettingsPanel::appMuteChosen,
                     [&](bool muted) { appMutes.push_back(muted); });
    QObject::connect(&extra, &ExtraSettingsPanel::vlcMuteChosen,
                     [&](bool muted) { vlcMutes.push_back(muted); });
    QObject::connect(&extra, &ExtraSettingsPanel::appVolumeChosen,
                     [&](int position) { volumes.push_back(position); });

    // The user's clicks, and the code's settings that count as such.
    auto* renderer = named<QWidget>(extra, "RendererTypeRg");
    ASSERT_NE(renderer, nullptr);
    // value(1) is the second radio button, or null if there is none. The user's click and
    // setRenderer(0) both reach rendererChosen.
    renderer->findChildren<QRadioButton*>().value(1)->click();
    extra.setRenderer(0);
    EXPECT_EQ(renderers, (std::vector<int>{1, 0}));
    EXPECT_EQ(extra.renderer(), 0);
    // The aspect group is enabled first because click() does nothing on a disabled button; the
    // mute box below is enabled for the same reason.
    extra.setVlcAspectEnabled(true);
    named<QWidget>(extra, "VLCAspectRatioRg")->findChildren<QRadioButton*>().value(1)->click();
    EXPECT_EQ(aspects, std::vector<int>{1});
    EXPECT_EQ(extra.vlcAspectRatio(), 1);
    named<QCheckBox>(extra, "AppMuteChk")->click();
    EXPECT_EQ(appMutes, std::vector<bool>{true});
    EXPECT_TRUE(extra.appMuted());
    // setValue on the slider stands for a drag, and the new position is signalled.
    named<QSlider>(extra, "tbAppVolume")->setValue(13107);
    EXPECT_EQ(volumes, std::vector<int>{13107});
    EXPECT_EQ(extra.appVolume(), 13107);

    // libVLC's state as the window gives it: the player's own mute counts as no choice.
    extra.setVlcMuteEnabled(true);
    // showVlcMuted only displays the player's state; the user's click that follows emits false, an
    // unmute.
    extra.showVlcMuted(true);
    EXPECT_TRUE(extra.vlcMuted());
    EXPECT_TRUE(vlcMutes.empty());
    named<QCheckBox>(extra, "VLC_AudioMuteChk")->click();
    EXPECT_EQ(vlcMutes, std::vector<bool>{false});
    // The LED follows the instance count: on at 2, off at 0.
    extra.showVlcInstances(2);
    EXPECT_EQ(labelText(extra, "NbVLCinstancesTxt"), "2");
    EXPECT_TRUE(extra.vlcLedOn());
    extra.showVlcInstances(0);
    EXPECT_EQ(labelText(extra, "NbVLCinstancesTxt"), "0");
    EXPECT_FALSE(extra.vlcLedOn());

    // Withdrawing the VLC renderer disables its button, item 1, and leaves item 0 usable.
    extra.withdrawVlcRenderer();
    EXPECT_TRUE(renderer->findChildren<QRadioButton*>().value(0)->isEnabled());
    EXPECT_FALSE(renderer->findChildren<QRadioButton*>().value(1)->isEnabled());
    std::vector<bool> autoPll;
    QObject::connect(&extra, &ExtraSettingsPanel::autoPllCorrectionChanged,
                     [&](bool on) { autoPll.push_back(on); });
    // On from the start; the user's untick and a setting's tick both count.
    named<QCheckBox>(extra, "autoPllCorrQPSK")->click();
    extra.setAutoPllCorrection(true);
    EXPECT_EQ(autoPll, (std::vector<bool>{false, true}));
    EXPECT_TRUE(extra.autoPllCorrection());
    auto* iss = named<QCheckBox>(extra, "ISSCheckBox");
    ASSERT_NE(iss, nullptr);
    // disableISS both unticks the box and disables it, so a ticked box cannot stay on.
    iss->setChecked(true);
    extra.disableISS();
    EXPECT_FALSE(iss->isChecked());
    EXPECT_FALSE(iss->isEnabled());
}

// Each bar's move leaves with its own name and new position, and the getters read the same
// bars; a read-back shows the position without a signal, so it never writes the chip.
TEST(ExtraSettingsPanel, TheLoopBarsNameThemselvesAndReadBacksStayQuiet) {
    using Pll = ExtraSettingsPanel::PllCorrection;
    using Exponent = ExtraSettingsPanel::LoopExponent;
    QWidget window;
    CarrierLoopControls loop;
    ExtraSettingsPanel extra(loop, {[] { return QPoint(1240, 0); }}, &window);
    std::vector<std::pair<Pll, int>> corrections;
    std::vector<std::pair<Exponent, int>> exponents;
    QObject::connect(&extra, &ExtraSettingsPanel::pllCorrectionChanged,
                     [&](Pll which, int value) { corrections.emplace_back(which, value); });
    QObject::connect(&extra, &ExtraSettingsPanel::loopExponentChanged,
                     [&](Exponent which, int value) { exponents.emplace_back(which, value); });

    const struct {
        const char* bar;
        Pll which;
    } pllBars[] = {{"TBarPllcorrQPSK", Pll::Qpsk},
                   {"TBarPllcorrQPSK2", Pll::Qpsk2},
                   {"TBarPllcorr8PSK", Pll::Psk8},
                   {"TBarPllcorr16APSK", Pll::Apsk16},
                   {"TBarPllcorr32APSK", Pll::Apsk32}};
    // Each row uses a different position, so a signal from the wrong bar would show. setValue and
    // setPllCorrection emit, while showPllCorrection moves the bar silently, which leaves two
    // signals for each row.
    int position = 1;
    for (const auto& row : pllBars) {
        SCOPED_TRACE(row.bar);
        auto* bar = named<QSlider>(extra, row.bar);
        ASSERT_NE(bar, nullptr);
        corrections.clear();
        bar->setValue(position);
        EXPECT_EQ(corrections, (std::vector<std::pair<Pll, int>>{{row.which, position}}));
        EXPECT_EQ(extra.pllCorrection(row.which), position);
        extra.setPllCorrection(row.which, position + 1);
        EXPECT_EQ(bar->value(), position + 1);
        extra.showPllCorrection(row.which, position + 2);
        EXPECT_EQ(bar->value(), position + 2);
        EXPECT_EQ(corrections, (std::vector<std::pair<Pll, int>>{{row.which, position},
                                                                 {row.which, position + 1}}));
        ++position;
    }

    const struct {
        const char* bar;
        Exponent which;
    } exponentBars[] = {{"TrackBarACLCe", Exponent::Alpha}, {"TrackBarBCLCe", Exponent::Beta}};
    for (const auto& row : exponentBars) {
        SCOPED_TRACE(row.bar);
        auto* bar = named<QSlider>(extra, row.bar);
        ASSERT_NE(bar, nullptr);
        exponents.clear();
        // The 3 by drag and the 4 by set are signalled. The 5 by show is only displayed, yet the
        // getter reads 5 from the bar.
        bar->setValue(3);
        extra.setLoopExponent(row.which, 4);
        extra.showLoopExponent(row.which, 5);
        EXPECT_EQ(bar->value(), 5);
        EXPECT_EQ(extra.loopExponent(row.which), 5);
        EXPECT_EQ(exponents,
                  (std::vector<std::pair<Exponent, int>>{{row.which, 3}, {row.which, 4}}));
    }
    // corrections still holds the last PLL row's two entries; an exponent move must add none to
    // them.
    EXPECT_EQ(corrections.size(), 2u) << "an exponent's move is no correction's";
}

// What the window gives shows where the user looks, in the read-outs' own formats.
TEST(ExtraSettingsPanel, ItShowsTheIqCompensationsAndTheEqualiser) {
    QWidget window;
    CarrierLoopControls loop;
    ExtraSettingsPanel extra(loop, {[] { return QPoint(1240, 0); }}, &window);
    // DC offsets show as integers and IQ values with two decimals, each followed by a space.
    extra.showDcOffsets(-12, 7);
    extra.showIqAmplitude(1.5);
    extra.showIqQuadrature(-0.25);
    EXPECT_EQ(labelText(extra, "StIDCoffsetStatus"), "-12 ");
    EXPECT_EQ(labelText(extra, "StQDCOffsetStatus"), "7 ");
    EXPECT_EQ(labelText(extra, "StIQComp"), "1.50 ");
    EXPECT_EQ(labelText(extra, "StIQQuadra"), "-0.25 ");

    // Positive taps rise on the upper spectrum, the others fall on the lower one; tap 1 is
    // the first channel.
    extra.showEqualizerTaps({40, -3, 0, 76, -70, 1, -1, 9});
    // Positive taps go to the upper spectrum and negative ones to the lower, the other side
    // getting 0. Both sides are held within ±64, so 76 shows as 64 and -70 as -64.
    const auto* up = named<controls::TzcSpectrum>(extra, "zcSpectrum1");
    const auto* down = named<controls::TzcSpectrum>(extra, "zcSpectrum2");
    ASSERT_TRUE(up && down);
    const int upper[] = {40, 0, 0, 64, 0, 1, 0, 9};
    const int lower[] = {0, -3, 0, 0, -64, 0, -1, 0};
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(up->GetChannel(k), upper[k - 1]);
        EXPECT_EQ(down->GetChannel(k), lower[k - 1]);
    }

    // The frame noise goes to channel 1 of the noise scope.
    extra.showFrameNoise(321);
    const auto* noise = named<controls::TzScope>(extra, "zScope3");
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(noise->Channel1(), 321);

    extra.setRefreshModcod(true);
    EXPECT_TRUE(named<QCheckBox>(extra, "refreshModcodChk")->isChecked());
    // After setRefreshModcod ticked the box from code, the user's click reaches the getter.
    named<QCheckBox>(extra, "refreshModcodChk")->click();
    EXPECT_FALSE(extra.refreshModcod());
}

TEST(DebugPanel, EachButtonNamesItsRequestAndTheCodecsShow) {
    QWidget window;
    frontpanel::DebugPanel debug(&window);
    using frontpanel::DebugPanel;
    const struct {
        const char* button;
        void (DebugPanel::*signal)();
    } cases[] = {
        {"ResetNIMbtn", &DebugPanel::nimResetRequested},
        {"ResetTSbtn", &DebugPanel::tsResetRequested},
        {"ResetTSLedbtn", &DebugPanel::tsLedResetRequested},
        {"VGLNAinitBtn", &DebugPanel::lnaInitRequested},
        {"ReadLnaBtn", &DebugPanel::lnaReadRequested},
        {"ReadGPIOHbtn", &DebugPanel::gpioReadRequested},
        {"Button1", &DebugPanel::codecsRequested},
    };
    std::vector<QString> heard;
    for (const auto& c : cases) {
        // Each signal is connected to record its own button's name, so a button emitting another
        // button's signal would show a wrong name.
        QObject::connect(&debug, c.signal, [&heard, &c] { heard.push_back(c.button); });
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        heard.clear();
        named(debug, c.button)->click();
        // Exactly one signal for each click, and it is the button's own.
        EXPECT_EQ(heard, std::vector<QString>{c.button});
    }

    // The codecs text becomes the caption of Button1, the button that requests the codecs.
    debug.showCodecs("H264+AAC");
    EXPECT_EQ(named(debug, "Button1")->text(), "H264+AAC");
    named(debug, "ResetTSbtn")->hide();
    // showLowRateReadouts brings a hidden ResetTSbtn back.
    debug.showLowRateReadouts();
    EXPECT_FALSE(named(debug, "ResetTSbtn")->isHidden());
}

// Every read-out lands in the label of its own name: a read-out shown in a neighbour's label
// would pass unnoticed on a running receiver, where most of them look alike.
TEST(DebugPanel, EachReadoutShowsInTheLabelOfItsName) {
    QWidget window;
    frontpanel::DebugPanel debug(&window);
    using Readout = frontpanel::DebugPanel::Readout;
    const QMetaEnum readouts = QMetaEnum::fromType<Readout>();
    // The enum's key count must match kReadoutCount, so a readout added to one and not to the
    // other fails here.
    ASSERT_EQ(readouts.keyCount(), frontpanel::DebugPanel::kReadoutCount);
    const auto objectName = [&readouts](int k) {
        const QString key = QString::fromLatin1(readouts.valueToKey(k));
        // The one name with an accent, which an enumerator cannot carry.
        return key == "DeviationTrouveeTxt" ? QString::fromUtf8("DeviationTrouvéeTxt") : key;
    };
    for (int k = 0; k < readouts.keyCount(); ++k) {
        // Each readout gets a different text, so a label that shows a neighbour's text fails its
        // own check.
        debug.showText(Readout(k), QStringLiteral("shown %1").arg(k));
    }
    for (int k = 0; k < readouts.keyCount(); ++k) {
        SCOPED_TRACE(objectName(k).toStdString());
        // Found by name in the whole window too: the carrier panel's labels included.
        EXPECT_EQ(kvtest::control<QLabel>(window, objectName(k))->text(),
                  QStringLiteral("shown %1").arg(k));
    }

    const struct {
        int lna;
        int index;
        const char* name;
    } registers[] = {
        {1, 0, "VGLNA1reg0"}, {1, 3, "VGLNA1reg3"}, {2, 0, "VGLNA2reg0"}, {2, 3, "VGLNA2reg3"}};
    for (const auto& r : registers) {
        // Each LNA register's value is its own label name, so the check shows that both the LNA
        // and the index land in the right label.
        debug.showLnaRegister(r.lna, r.index, QString::fromLatin1(r.name));
    }
    for (const auto& r : registers) {
        EXPECT_EQ(kvtest::shownText(window, r.name), r.name);
    }

    // The overload label is shown and hidden instead of being given a text.
    debug.showLnaOverload(true);
    EXPECT_FALSE(kvtest::control<QLabel>(debug, "LNAoverload")->isHidden());
    debug.showLnaOverload(false);
    EXPECT_TRUE(kvtest::control<QLabel>(debug, "LNAoverload")->isHidden());

    debug.appendAnalysisLog("PAT found");
    debug.appendVlcLog("vlc started");
    EXPECT_EQ(kvtest::control<QPlainTextEdit>(window, "Memo2")->toPlainText(), "PAT found");
    EXPECT_EQ(kvtest::control<QPlainTextEdit>(window, "VLCMemo2")->toPlainText(), "vlc started");
    // Clearing the analysis log leaves the VLC log as it was.
    debug.clearAnalysisLog();
    EXPECT_TRUE(kvtest::control<QPlainTextEdit>(window, "Memo2")->toPlainText().isEmpty());
    EXPECT_EQ(kvtest::control<QPlainTextEdit>(window, "VLCMemo2")->toPlainText(), "vlc started");
}

// The switches as the window reads them: a user's click on a path or LNA box is a change the
// tuner must follow; a read-back of what the tuner holds must not write it again.
TEST(DebugPanel, SwitchesFollowTheirBoxesAndOnlyTheUsersChangesAreSignalled) {
    QWidget window;
    frontpanel::DebugPanel debug(&window);
    using Switch = frontpanel::DebugPanel::Switch;
    int changes = 0;
    QObject::connect(&debug, &frontpanel::DebugPanel::tunerSwitchChanged, [&] { ++changes; });
    const struct {
        Switch which;
        const char* name;
        bool signalled;
    } cases[] = {
        {Switch::Path1, "Path1", true},         {Switch::Path2, "Path2", true},
        {Switch::LNAAonoff, "LNAAonoff", true}, {Switch::LNADonOff, "LNADonOff", true},
        {Switch::SYN1, "SYN1", false},          {Switch::SD1off, "SD1off", false},
        {Switch::SYN2, "SYN2", false},          {Switch::SD2off, "SD2off", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The box's state is read first because the boxes start in different states; the click
        // flips it.
        auto* box = kvtest::control<QCheckBox>(debug, c.name);
        const bool before = box->isChecked();
        changes = 0;
        // Only the two path boxes and the two LNA boxes signal; the SYN and SD boxes change
        // without a signal.
        box->click();
        EXPECT_EQ(debug.isOn(c.which), !before);
        EXPECT_EQ(changes, c.signalled ? 1 : 0);

        changes = 0;
        // showSwitch puts the box back without any signal, as a read-back of the tuner would.
        debug.showSwitch(c.which, before);
        EXPECT_EQ(box->isChecked(), before);
        EXPECT_EQ(debug.isOn(c.which), before);
        EXPECT_EQ(changes, 0);
    }
}

// The choices as the window reads and sets them, and which of them start the window's handlers:
// the error source and the counting rewrite the counters, the older mode choice runs its own.
TEST(DebugPanel, ChoicesFollowTheirGroupsAndSignalTheirChanges) {
    QWidget window;
    frontpanel::DebugPanel debug(&window);
    using Choice = frontpanel::DebugPanel::Choice;
    int counting = 0, oldMode = 0;
    QObject::connect(&debug, &frontpanel::DebugPanel::errorCountingChosen, [&] { ++counting; });
    QObject::connect(&debug, &frontpanel::DebugPanel::oldModeChosen, [&] { ++oldMode; });
    const struct {
        Choice which;
        const char* name;
        int initial;
        int other;
        bool counts;
        bool old;
    } cases[] = {
        {Choice::ErrTypeGroupDVBS, "ErrTypeGroupDVBS", 1, 3, true, false},
        {Choice::ErrTypeGroupDVBS2, "ErrTypeGroupDVBS2", 2, 15, true, false},
        {Choice::NbrOfEventGrp, "NbrOfEventGrp", 0, 2, true, false},
        {Choice::RFinputPath1Rg, "RFinputPath1Rg", 0, 1, false, false},
        {Choice::RFinputPath2Rg, "RFinputPath2Rg", 1, 0, false, false},
        {Choice::Select2ModRgOld, "Select2ModRgOld", 0, 2, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* group = kvtest::control<controls::RadioGroup>(debug, c.name);
        // initial is each group's item at construction, and other is an item different from it.
        EXPECT_EQ(debug.choice(c.which), c.initial);
        counting = oldMode = 0;
        // A click signals errorCountingChosen for the three counting groups and oldModeChosen for
        // Select2ModRgOld, and it signals nothing for the RF input groups.
        group->findChildren<QRadioButton*>().value(c.other)->click();
        EXPECT_EQ(debug.choice(c.which), c.other);
        EXPECT_EQ(counting, c.counts ? 1 : 0);
        EXPECT_EQ(oldMode, c.old ? 1 : 0);

        // Set from code it runs as the user's choice, once, and not again for the same item.
        counting = oldMode = 0;
        // The group holds other at this point, so the first setChoice is a change and signals. The
        // second finds the same item already selected and signals nothing.
        debug.setChoice(c.which, c.initial);
        debug.setChoice(c.which, c.initial);
        EXPECT_EQ(group->itemIndex(), c.initial);
        EXPECT_EQ(counting, c.counts ? 1 : 0);
        EXPECT_EQ(oldMode, c.old ? 1 : 0);
    }
}

TEST(DebugPanel, TheErrorSourceOfTheStandardReceivedIsTheOneShown) {
    QWidget window;
    frontpanel::DebugPanel debug(&window);
    const auto* dvbs = kvtest::control<QWidget>(debug, "ErrTypeGroupDVBS");
    const auto* dvbs2 = kvtest::control<QWidget>(debug, "ErrTypeGroupDVBS2");
    const auto* events = kvtest::control<QWidget>(debug, "NbrOfEventGrp");
    // At start the DVB-S error group shows and the DVB-S2 group is hidden; showErrorTypes swaps
    // them, back and forth.
    EXPECT_FALSE(dvbs->isHidden());
    EXPECT_TRUE(dvbs2->isHidden());
    for (bool s2 : {true, false, true}) {
        debug.showErrorTypes(s2);
        EXPECT_EQ(dvbs->isHidden(), s2);
        EXPECT_EQ(dvbs2->isHidden(), !s2);
    }
    // Turning counting off disables all three groups, whether they are hidden or not.
    debug.setErrorCountingEnabled(false);
    for (const QWidget* group : {dvbs, dvbs2, events}) {
        EXPECT_FALSE(group->isEnabled()) << group->objectName().toStdString();
    }
    debug.setErrorCountingEnabled(true);
    for (const QWidget* group : {dvbs, dvbs2, events}) {
        EXPECT_TRUE(group->isEnabled()) << group->objectName().toStdString();
    }
}

// The carrier panel moves with the layout and shows and hides with the panel.
TEST(DebugPanel, TheCarrierPanelFollowsThePanel) {
    QWidget window;
    frontpanel::DebugPanel debug(&window);
    auto* carrier = kvtest::control<QFrame>(window, "DebugCarrierPanel");
    // logsArea returns the carrier frame itself.
    EXPECT_EQ(debug.logsArea(), carrier);
    // The geometry set goes to the frame unchanged, and carrierGeometry reads it back.
    debug.setCarrierGeometry(QRect(900, 10, 400, 300));
    EXPECT_EQ(carrier->geometry(), QRect(900, 10, 400, 300));
    EXPECT_EQ(debug.carrierGeometry(), carrier->geometry());
    // setVisible on the debug panel shows and hides the carrier frame along with it.
    debug.setVisible(true);
    EXPECT_FALSE(carrier->isHidden());
    debug.setVisible(false);
    EXPECT_TRUE(carrier->isHidden());
}
