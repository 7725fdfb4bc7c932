#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <map>
#include <set>

#include "controls/on_off.h"
#include "controls/picture_button.h"
#include "controls/radio_group.h"
#include "frontpanel/colour_scheme.h"
#include "frontpanel/qo100_panel.h"
#include "frontpanel/readouts_panel.h"
#include "tests/controls_events.h"
#include "tests/startup_fixture.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

using frontpanel::CaptionLanguage;
using kvtest::StartupRun;

namespace {

QString describe(const QWidget* w) {
    const QRect r = w->geometry();
    // Items of a group have no name of their own.
    const QString name = w->objectName().isEmpty() && w->parentWidget()
                             ? w->parentWidget()->objectName() + QStringLiteral(" item")
                             : w->objectName();
    return QStringLiteral("%1(%2,%3 %4x%5)")
        .arg(name)
        .arg(r.left())
        .arg(r.top())
        .arg(r.width())
        .arg(r.height());
}

// Panels shown on demand over whatever lies beneath them: the QO-100 panel over the tuner
// column, the side panels and the debug panels.
const QStringList kCoveringPanels = {"OscarPanel2",      "PanelMemo1",   "ExtraPanel",
                                     "ExternalPanel",    "LicensePanel", "PanelDebug",
                                     "DebugCarrierPanel"};
// The video windows inside their glass frame, which in the expert view lie on the settings
// panel; none of that panel's own controls may lie under them (checked apart).
const QStringList kVideoWindows = {"VideoGlassPanel", "pnlVideo", "Panel_video"};

bool allowedPair(const QWidget* a, const QWidget* b) {
    const QString x = a->objectName();
    const QString y = b->objectName();
    if (kCoveringPanels.contains(x) || kCoveringPanels.contains(y)) {
        return true;
    }
    const bool videoX = kVideoWindows.contains(x);
    const bool videoY = kVideoWindows.contains(y);
    return (videoX && videoY) || (videoX && y == "PanelReglages") ||
           (videoY && x == "PanelReglages");
}

QList<QWidget*> visibleChildren(const QWidget* parent) {
    QList<QWidget*> kids;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && w->isVisibleTo(parent) && !w->isWindow()) {
            kids << w;
        }
    }
    return kids;
}

// Visible siblings whose rectangles meet, in every container of the window.
QStringList overlaps(const QWidget* parent) {
    QStringList found;
    const QList<QWidget*> kids = visibleChildren(parent);
    for (int i = 0; i < kids.size(); ++i) {
        for (int j = i + 1; j < kids.size(); ++j) {
            if (kids[i]->geometry().intersects(kids[j]->geometry()) &&
                !allowedPair(kids[i], kids[j])) {
                found << describe(kids[i]) + QStringLiteral(" / ") + describe(kids[j]);
            }
        }
        found << overlaps(kids[i]);
    }
    return found;
}

// Controls of the settings panel lying under a visible video window.
QStringList underTheVideo(const frontpanel::TfrmMain& form) {
    QStringList found;
    const QWidget* central = form.centralWidget();
    const QWidget* settingsPanel = kvtest::control(form, "PanelReglages");
    const QWidget* trace = kvtest::control(form, "TracePanel");
    for (const QString& name : kVideoWindows) {
        const auto* video = central->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
        if (!video || !video->isVisibleTo(central) || !settingsPanel->isVisibleTo(central)) {
            continue;
        }
        // The settings lie on the settings panel and on the trace panel's free part.
        QList<QWidget*> settings = visibleChildren(settingsPanel);
        if (trace->isVisibleTo(settingsPanel)) {
            settings << visibleChildren(trace);
        }
        for (QWidget* w : settings) {
            // The trace and the glass frame have fixed rectangles that meet by a few pixels.
            if (w == trace && name == QStringLiteral("VideoGlassPanel")) {
                continue;
            }
            const QRect r(w->mapTo(central, QPoint(0, 0)), w->size());
            if (r.intersects(video->geometry())) {
                found << describe(w) + QStringLiteral(" under ") + describe(video);
            }
        }
    }
    return found;
}

// Shows the debug panel's controls that appear only at times: the LNA's overload mark and the
// capture's dump.
void showDebugControlsShownAtTimes(frontpanel::TfrmMain& form) {
    kvtest::control<QLabel>(form, "LNAoverload")->show();
    kvtest::control(form, "MemoBuffer")->show();
}

// Video windows that a side panel lies over.
QStringList sidePanelsOverTheVideo(const frontpanel::TfrmMain& form) {
    QStringList found;
    const QWidget* central = form.centralWidget();
    for (const char* panelName : {"ExtraPanel", "ExternalPanel"}) {
        const QWidget* panel = kvtest::control(form, panelName);
        for (const QString& name : kVideoWindows) {
            const auto* video = central->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
            if (panel->isVisibleTo(central) && video && video->isVisibleTo(central) &&
                panel->geometry().intersects(video->geometry())) {
                found << describe(panel) + QStringLiteral(" over ") + describe(video);
            }
        }
    }
    return found;
}

// Read-outs whose text is meant to be clipped by their box.
const QStringList kClippedReadOuts = {};

// Labels, buttons and check boxes whose caption is wider than the control.
QStringList cutCaptions(const QWidget* parent) {
    QStringList found;
    for (QWidget* w : visibleChildren(parent)) {
        found << cutCaptions(w);
        QString text;
        int extra = 0;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->wordWrap() || label->textFormat() == Qt::RichText) {
                continue;
            }
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text().remove('&');
            // A colour button draws a caption on one line unless told otherwise.
            if (auto* colour = qobject_cast<controls::TzColorBtn*>(w);
                colour && !colour->MultipleLines()) {
                text.replace('\n', ' ');
            }
            // Push buttons paint their caption inside a frame of about 5 pixels a side.
            extra = 10;
            if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
                const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
                extra = w->style()->pixelMetric(
                            check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth,
                            nullptr, w) +
                        w->style()->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing
                                                      : QStyle::PM_RadioButtonLabelSpacing,
                                                nullptr, w);
            }
        }
        if (text.isEmpty() || kClippedReadOuts.contains(w->objectName())) {
            continue;
        }
        int widest = 0;
        for (const QString& line : text.split('\n')) {
            widest = std::max(widest, QFontMetrics(w->font()).horizontalAdvance(line));
        }
        if (widest + extra > w->width()) {
            found << describe(w) + QStringLiteral(" \"%1\" needs %2").arg(text).arg(widest + extra);
        }
    }
    return found;
}

}  // namespace

// Both views at the design size, the expert one also with the manual FEC choice and the controls
// shown only at times; and the extra panel opened over the expert view.
TEST(WindowLayout, NoControlOverlapsASibling) {
    StartupRun run(sim::defaultScenario());
    auto& form = *run.form;
    auto& views = kvtest::windowViews(form);
    form.FormCreate();
    form.show();
    kvtest::settle(form);
    views.useScreenSize(1920, 1080);
    for (const int expert : {1, 0}) {
        views.chooseView(expert, views.zoomState());
        views.SetAffichage();
        kvtest::settle(form);
        const QStringList found = overlaps(form.centralWidget()) + underTheVideo(form);
        EXPECT_TRUE(found.isEmpty()) << "expert " << expert << ": " << found.size() << "\n"
                                     << found.join('\n').toStdString();
    }
    views.chooseView(1, views.zoomState());
    views.SetAffichage();
    for (const char* now : {"ColdWarmTxt", "optimizeChk", "PushPull"}) {
        kvtest::control(form, now)->show();
    }
    auto* fecMode = kvtest::control<controls::RadioGroup>(form, "SelectModRg");
    for (const int standard : {0, 1}) {  // DVB-S, DVB-S2
        kvtest::control<controls::RadioGroup>(form, "DVBmodeRg")->setItemIndex(standard);
        fecMode->setItemIndex(1);
        ASSERT_TRUE(kvtest::control(form, "ManualFECPanel")->isVisible());
        const QStringList found = overlaps(form.centralWidget()) + underTheVideo(form);
        EXPECT_TRUE(found.isEmpty())
            << "manual FEC, standard " << standard << ": " << found.join('\n').toStdString();
        fecMode->setItemIndex(0);
    }

    // The side panels over the expert view, and the debug panels with them beside the columns.
    const QWidget* extra = kvtest::control(form, "ExtraPanel");
    const QWidget* external = kvtest::control(form, "ExternalPanel");
    kvtest::clickButton(form, "ShowExtraPanelChk");
    ASSERT_TRUE(extra->isVisible());
    kvtest::clickButton(form, "ShowExternalPanelChk");
    ASSERT_TRUE(external->isVisible());
    for (const bool debug : {false, true}) {
        kvtest::debugPanel(form)->setVisible(debug);
        views.SetAffichage();
        views.ShowExtraPanelChkClick();
        views.ShowExternalPanelChkClick();
        kvtest::settle(form);
        QStringList found = overlaps(extra) + overlaps(external);
        EXPECT_TRUE(found.isEmpty()) << "debug " << debug << ": " << found.size() << "\n"
                                     << found.join('\n').toStdString();
    }

    // The whole debug panel and the logs on the carrier panel, in both views, with what they
    // show only at times; the DVB-S2 error source in the DVB-S one's place.
    showDebugControlsShownAtTimes(form);
    for (const int expert : {1, 0}) {
        for (const bool dvbs2 : {false, true}) {
            views.chooseView(expert, views.zoomState());
            views.SetAffichage();
            kvtest::control<controls::RadioGroup>(form, "ErrTypeGroupDVBS")->setVisible(!dvbs2);
            kvtest::control<controls::RadioGroup>(form, "ErrTypeGroupDVBS2")->setVisible(dvbs2);
            kvtest::settle(form);
            const QStringList found = overlaps(kvtest::debugPanel(form)) +
                                      overlaps(kvtest::control<QFrame>(form, "DebugCarrierPanel")) +
                                      overlaps(form.centralWidget()) + underTheVideo(form);
            EXPECT_TRUE(found.isEmpty()) << "debug panel, expert " << expert << ", DVB-S2 " << dvbs2
                                         << ": " << found.size() << "\n"
                                         << found.join('\n').toStdString();
            // No column lies over the carrier panel, where the logs are.
            for (const char* columnName : {"PanelCommandesTuner", "PanelDecodage", "PanelQuit"}) {
                const QWidget* column = kvtest::control(form, columnName);
                EXPECT_FALSE(column->isVisible() &&
                             column->geometry().intersects(
                                 kvtest::control<QFrame>(form, "DebugCarrierPanel")->geometry()))
                    << "expert " << expert << ": " << describe(column).toStdString();
            }
        }
    }
}

// While debugging, the side panels open right of the decoding column; the external panel keeps
// clear of the video in either view, shown at start-up or later, and after the view changes.
TEST(WindowLayout, WhileDebuggingTheSidePanelsStayClearOfTheVideo) {
    StartupRun run(sim::defaultScenario(), QStringList{"--debug"});
    auto& form = *run.form;
    auto& views = kvtest::windowViews(form);
    form.FormCreate();
    form.show();
    kvtest::settle(form);
    ASSERT_TRUE(form.debugPanelVisible());
    const QWidget* extra = kvtest::control(form, "ExtraPanel");
    const QWidget* external = kvtest::control(form, "ExternalPanel");
    const QWidget* decoding = kvtest::control(form, "PanelDecodage");
    ASSERT_TRUE(external->isVisible());
    views.useScreenSize(1920, 1080);
    for (const int expert : {0, 1, 0}) {
        views.chooseView(expert, views.zoomState());
        views.SetAffichage();
        kvtest::settle(form);
        const QStringList found = sidePanelsOverTheVideo(form);
        EXPECT_TRUE(found.isEmpty())
            << "expert " << expert << ": " << found.join('\n').toStdString();
        // Right of the extra panel's place, or under it where the window has no room.
        EXPECT_TRUE(external->x() == extra->x() + extra->width() ||
                    (external->x() == extra->x() && external->y() == extra->y() + extra->height()))
            << "expert " << expert;
        // The box and the key place it there as well; and the extra panel beside the column,
        // moved left only as far as the window's edge asks.
        views.ShowExternalPanelChkClick();
        EXPECT_TRUE(sidePanelsOverTheVideo(form).isEmpty()) << "expert " << expert;
        kvtest::clickButton(form, "ShowExtraPanelChk");
        EXPECT_TRUE(extra->isVisible());
        EXPECT_EQ(extra->x(), std::min(decoding->x() + decoding->width(),
                                       form.centralWidget()->width() - extra->width()));
        EXPECT_TRUE(sidePanelsOverTheVideo(form).isEmpty()) << "expert " << expert;
        kvtest::control<QPushButton>(*extra, "FermeExtraPanelBtn")->click();
    }
}

TEST(WindowLayout, EveryCaptionFitsItsControl) {
    StartupRun run(sim::defaultScenario());
    auto& form = *run.form;
    auto& views = kvtest::windowViews(form);
    form.FormCreate();
    form.show();
    kvtest::settle(form);
    views.useScreenSize(1920, 1080);
    // The French design captions and the English ones laid over them.
    for (const auto language : {CaptionLanguage::English, CaptionLanguage::French}) {
        const char* name = language == CaptionLanguage::English ? "English" : "French";
        form.applyCaptions(language);
        for (const int expert : {1, 0}) {
            views.chooseView(expert, views.zoomState());
            views.SetAffichage();
            kvtest::settle(form);
            const QStringList found = cutCaptions(form.centralWidget());
            EXPECT_TRUE(found.isEmpty())
                << name << ", expert " << expert << ": " << found.size() << "\n"
                << found.join('\n').toStdString();
        }
        // The manual FEC choice of each standard, in the expert view.
        views.chooseView(1, views.zoomState());
        views.SetAffichage();
        auto* fecMode = kvtest::control<controls::RadioGroup>(form, "SelectModRg");
        const QWidget* manualFec = kvtest::control(form, "ManualFECPanel");
        for (const int standard : {0, 1}) {
            kvtest::control<controls::RadioGroup>(form, "DVBmodeRg")->setItemIndex(standard);
            fecMode->setItemIndex(1);
            ASSERT_TRUE(manualFec->isVisible());
            const QStringList manual = cutCaptions(manualFec);
            EXPECT_TRUE(manual.isEmpty()) << name << ", manual FEC, standard " << standard << ": "
                                          << manual.join('\n').toStdString();
            fecMode->setItemIndex(0);
        }
        // The side panels, and the debug panel.
        const QWidget* shownExtraPanel = kvtest::control(form, "ExtraPanel");
        const QWidget* shownExternalPanel = kvtest::control(form, "ExternalPanel");
        auto* extraBox = kvtest::control<QCheckBox>(form, "ShowExtraPanelChk");
        auto* externalBox = kvtest::control<QCheckBox>(form, "ShowExternalPanelChk");
        extraBox->setChecked(true);
        views.ShowExtraPanelChkClick();
        externalBox->setChecked(true);
        views.ShowExternalPanelChkClick();
        kvtest::debugPanel(form)->show();
        showDebugControlsShownAtTimes(form);
        for (const bool dvbs2 : {false, true}) {
            kvtest::control<controls::RadioGroup>(form, "ErrTypeGroupDVBS")->setVisible(!dvbs2);
            kvtest::control<controls::RadioGroup>(form, "ErrTypeGroupDVBS2")->setVisible(dvbs2);
            const QStringList found =
                cutCaptions(shownExtraPanel) + cutCaptions(shownExternalPanel) +
                cutCaptions(kvtest::debugPanel(form)) +
                cutCaptions(kvtest::control<QFrame>(form, "DebugCarrierPanel"));
            EXPECT_TRUE(found.isEmpty())
                << name << ", DVB-S2 " << dvbs2 << ": " << found.size() << "\n"
                << found.join('\n').toStdString();
        }
        kvtest::debugPanel(form)->hide();
        extraBox->setChecked(false);
        views.ShowExtraPanelChkClick();
        externalBox->setChecked(false);
        views.ShowExternalPanelChkClick();
    }

    // The payload chart's title within the chart's margins and the padding of its text item.
    QChart* chart = kvtest::control<QChartView>(form, "Chart1")->chart();
    qreal left = 0, top = 0, right = 0, bottom = 0;
    chart->layout()->getContentsMargins(&left, &top, &right, &bottom);
    const qreal room = chart->size().width() - left - right - chart->margins().left() -
                       chart->margins().right() - 10;
    // The station's name has a line of its own.
    for (const QString& line : chart->title().split(QStringLiteral("<br>"))) {
        EXPECT_LE(QFontMetrics(chart->titleFont()).horizontalAdvance(line), room)
            << line.toStdString();
    }

    // The switches draw their caption in a part of themselves, inside their panel; all but the
    // constellation's, which lies under the constellation, have the rocker above the caption.
    const controls::TzcLightOnOff* switches[] = {
        kvtest::control<controls::TzcLightOnOff>(form, "ConstellOnOffButton"),
        kvtest::control<controls::TzcLightOnOff>(form, "GetTSOnOffButton"),
        kvtest::registerPanel(form)->findChild<controls::TzcLightOnOff*>("TScroiseBtn"),
        kvtest::control<controls::TzcLightOnOff>(form, "SavePictureXML"),
        kvtest::control<controls::TzcLightOnOff>(form, "SaveXMLdata")};
    for (const auto* rocker : switches) {
        SCOPED_TRACE(rocker->objectName().toStdString());
        const QRect caption = rocker->captionRect();
        const QFontMetrics metrics(rocker->font());
        EXPECT_GE(caption.width(), metrics.horizontalAdvance(rocker->text()));
        EXPECT_GE(caption.height(), metrics.height());
        EXPECT_TRUE(rocker->parentWidget()->contentsRect().contains(rocker->geometry()))
            << describe(rocker).toStdString();
        EXPECT_EQ(rocker->Size(), 1);
        if (rocker->objectName() != QStringLiteral("ConstellOnOffButton")) {
            EXPECT_EQ(rocker->GlyphAlign(), controls::zcgp_Top);
            EXPECT_LT(rocker->glyphRect().bottom(), caption.top());
        }
    }
    EXPECT_TRUE(kvtest::control<controls::TzcLightOnOff>(form, "GetTSOnOffButton")->SwitchOn());
}

namespace {

// Every caption the window shows: labels' and buttons' texts and groups' titles.
std::map<const QWidget*, QString> captionsOf(const frontpanel::TfrmMain& form) {
    std::map<const QWidget*, QString> texts;
    for (const QWidget* w : form.findChildren<QWidget*>()) {
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            texts[w] = label->text();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            texts[w] = button->text();
        } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
            texts[w] = group->title();
        }
    }
    return texts;
}

}  // namespace

TEST(Languages, FrenchAndBackChangeTheTableCaptionsAndNothingElse) {
    StartupRun run(sim::defaultScenario());
    auto& form = *run.form;
    form.FormCreate();
    ASSERT_NE(form.link().receiverState().NimType, 0);
    // The settings load laid the English captions and the NIM's title over the design.
    auto english = captionsOf(form);
    EXPECT_EQ(form.windowTitle(), *frontpanel::windowTitleFor(form.link().receiverState().NimType));
    // The city's label carries its caption only until the load writes the city into it.
    auto* city = form.findChild<QWidget*>(QStringLiteral("VilleTxt"));
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(english.at(city), form.settings().Ville);
    english[city] = QStringLiteral("City");

    // Every caption is a label, button or group of its own, in either language; none is left
    // as the tooltip of the control it names.
    std::set<QString> captionTexts;
    for (const auto& caption : frontpanel::captionTable()) {
        const auto* w = form.findChild<QWidget*>(QString::fromLatin1(caption.control));
        EXPECT_TRUE(qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
                    qobject_cast<const QGroupBox*>(w))
            << caption.control;
        captionTexts.insert(QString::fromUtf8(caption.english));
        captionTexts.insert(QString::fromUtf8(caption.french));
    }
    const auto captionTooltips = [&] {
        QStringList found;
        for (const QWidget* w : form.findChildren<QWidget*>()) {
            if (captionTexts.count(w->toolTip()) != 0) {
                found << w->objectName() + QStringLiteral(": ") + w->toolTip();
            }
        }
        return found.join(QLatin1Char('\n')).toStdString();
    };
    EXPECT_EQ(captionTooltips(), "");

    form.applyCaptions(CaptionLanguage::French);
    EXPECT_EQ(captionTooltips(), "");
    const auto french = captionsOf(form);
    EXPECT_EQ(form.windowTitle(), frontpanel::designWindowTitle());
    ASSERT_EQ(french.size(), english.size());
    std::set<QString> changed;
    for (const auto& [widget, text] : english) {
        if (french.at(widget) != text) {
            changed.insert(widget->objectName());
        }
    }
    std::set<QString> expected;
    for (const auto& caption : frontpanel::captionTable()) {
        const auto* w = form.findChild<QWidget*>(QString::fromLatin1(caption.control));
        if (w == nullptr) {
            continue;
        }
        if (qstrcmp(caption.english, caption.french) != 0) {
            expected.insert(w->objectName());
        }
        EXPECT_EQ(english.at(w), QString::fromUtf8(caption.english)) << caption.control;
        EXPECT_EQ(french.at(w), QString::fromUtf8(caption.french)) << caption.control;
    }
    EXPECT_EQ(changed, expected);
    // The program's own captions that have both languages are there.
    for (const char* name : {"GetInfoIni", "RgIQImbComp", "ChoixImage", "VoirPhoto", "CheckInfo",
                             "DirAntenneTxt", "StaticText77", "StaticText42"}) {
        EXPECT_TRUE(expected.count(QString::fromLatin1(name))) << name;
    }
    // The external panel's entries have their captions beside them.
    for (const char* name : {"DirAntenneTxt", "StaticText76", "StaticText77", "StaticText42"}) {
        const auto* label = form.findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->parentWidget(), kvtest::control(form, "ExternalPanel")) << name;
    }
    EXPECT_EQ(form.findChild<QLabel*>("StaticText76")->text(), "Gain");

    form.LangueChangeGB();
    EXPECT_EQ(captionsOf(form), english);
}

TEST(Languages, CaptionLabelsCoverNothingInEitherView) {
    StartupRun run(sim::defaultScenario());
    auto& form = *run.form;
    auto& views = kvtest::windowViews(form);
    form.FormCreate();
    form.show();
    kvtest::settle(form);
    views.useScreenSize(1920, 1080);
    ASSERT_FALSE(form.captionLabels().empty());
    kvtest::clickButton(form, "ShowExternalPanelChk");
    ASSERT_TRUE(kvtest::control(form, "ExternalPanel")->isVisible());
    const QWidget* glassPanel = kvtest::control(form, "VideoGlassPanel");
    for (const int expert : {1, 0}) {
        views.chooseView(expert, views.zoomState());
        views.SetAffichage();
        kvtest::settle(form);
        const QRect glass(glassPanel->mapTo(form.centralWidget(), QPoint(0, 0)),
                          glassPanel->size());
        std::vector<const QWidget*> mine(form.captionLabels().begin(), form.captionLabels().end());
        mine.push_back(kvtest::control(form, "VoirPhoto"));
        for (const QWidget* label : mine) {
            if (!label->isVisible()) {
                continue;
            }
            for (const QWidget* sibling : visibleChildren(label->parentWidget())) {
                if (sibling != label && !kCoveringPanels.contains(sibling->objectName())) {
                    EXPECT_FALSE(label->geometry().intersects(sibling->geometry()))
                        << "expert " << expert << ": " << describe(label).toStdString() << " / "
                        << describe(sibling).toStdString();
                }
            }
            // A panel shown on demand lies over the video, with its captions.
            const QRect r(label->mapTo(form.centralWidget(), QPoint(0, 0)), label->size());
            EXPECT_FALSE(glassPanel->isVisible() && r.intersects(glass) &&
                         !kCoveringPanels.contains(label->parentWidget()->objectName()))
                << describe(label).toStdString() << " under the video";
        }
    }
}

namespace {

struct Window {
    Window() : run(sim::defaultScenario()) {
        run.form->FormCreate();
        run.form->show();
        kvtest::settle(*run.form);
        // A known screen: the offscreen one is small.
        kvtest::windowViews(*run.form).useScreenSize(1920, 1080);
    }
    frontpanel::TfrmMain& form() { return *run.form; }
    // A control of the window, found by its name.
    template <class T = QWidget>
    T* control(const char* name) {
        return kvtest::control<T>(*run.form, name);
    }
    // A key pressed while `focus` (the window when null) has the focus.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QWidget* focus = nullptr) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(focus ? focus : run.form.get(), &press);
    }
    StartupRun run;
};

}  // namespace

TEST(WindowLayout, TheExpertViewAtTheDesignSize) {
    Window w;
    auto& form = w.form();
    auto& views = kvtest::windowViews(form);
    views.chooseView(1, views.zoomState());
    views.SetAffichage();
    EXPECT_EQ(w.control("pnlVideo")->geometry(), QRect(190, 332, 398, 224));
    EXPECT_EQ(w.control("VideoGlassPanel")->geometry(), QRect(181, 323, 416, 242));
    EXPECT_EQ(w.control("PanelDecodage")->geometry(), QRect(1060, 0, 180, 566));
    EXPECT_EQ(w.control("PanelInstruments")->geometry(), QRect(0, 566, 1060, 164));
    EXPECT_EQ(w.control("PanelQuit")->geometry(), QRect(1060, 566, 180, 164));
    EXPECT_EQ(form.centralWidget()->size(), QSize(1241, 731));
    EXPECT_TRUE(w.control("PanelReglages")->isVisible());
    EXPECT_TRUE(w.control<controls::PictureButton>("ExpertOnOff")->isPressed());
}

// The panels of each view and zoom state at the design size, 16/9 (960 x 540), each reached from
// the expert view; the full-screen states on the offscreen platform's one 800 x 800 screen.
TEST(WindowLayout, ThePanelsOfEachViewAndZoomState) {
    Window w;
    auto& form = w.form();
    auto& views = kvtest::windowViews(form);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    ASSERT_EQ(screen, QSize(800, 800)) << "the offscreen platform's screen";
    w.control<controls::RadioGroup>("RgFormat")->setItemIndex(1);
    auto* zoom = w.control<controls::RadioGroup>("RgAffichage");
    const auto select = [zoom](int item) {
        const auto handler = std::exchange(zoom->onClick, nullptr);
        zoom->setItemIndex(item);
        zoom->onClick = handler;
    };
    struct Case {
        const char* view;
        int expert;
        int zoomState;
        int item;  // adapt, x1, maxi
        bool columns, instruments;
        QRect decoding, instrumentRow, quit, glass, video;
    };
    const QRect decoding(1060, 0, 180, 566), row(0, 566, 1060, 164), quit(1060, 566, 180, 164);
    const Case cases[] = {
        {"expert",
         1,
         0,
         1,
         true,
         true,
         decoding,
         row,
         quit,
         {181, 323, 416, 242},
         {190, 332, 398, 224}},
        // Wider than the row: the row is centred under the video and the window grows.
        {"x1",
         0,
         0,
         1,
         true,
         true,
         {1130, 0, 180, 566},
         {35, 566, 1060, 164},
         {1095, 566, 180, 164},
         {170, 13, 960, 540},
         {179, 22, 942, 522}},
        {"adapt",
         0,
         4,
         0,
         true,
         true,
         decoding,
         row,
         quit,
         {173, 35, 882, 496},
         {185, 47, 858, 472}},
        // The instrument row at the screen's foot less 18, which moves it out: the window grows.
        {"video alone",
         0,
         1,
         2,
         false,
         false,
         decoding,
         {0, 618, 1060, 164},
         {1060, 618, 180, 164},
         {0, 0, 800, 450},
         {9, 9, 782, 432}},
        {"video and instruments",
         0,
         2,
         2,
         false,
         true,
         decoding,
         {0, 618, 1060, 164},
         {1060, 618, 180, 164},
         {0, 0, 800, 450},
         {9, 9, 782, 432}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        views.chooseView(1, 0);
        select(1);
        views.SetAffichage();
        views.chooseView(c.expert, c.zoomState);
        select(c.item);
        views.SetAffichage();

        EXPECT_EQ(w.control("PanelReglages")->isVisible(), c.expert == 1);
        EXPECT_EQ(w.control("TracePanel")->isVisible(), c.expert == 1);
        EXPECT_EQ(w.control("PanelCommandesTuner")->isVisible(), c.columns);
        EXPECT_EQ(w.control("PanelDecodage")->isVisible(), c.columns);
        EXPECT_EQ(w.control("PanelQuit")->isVisible(), c.columns);
        EXPECT_EQ(w.control("PanelInstruments")->isVisible(), c.instruments);
        EXPECT_EQ(w.control("PanelCommandesTuner")->geometry(), QRect(0, 0, 170, 566));
        if (c.expert == 1) {
            EXPECT_EQ(w.control("PanelReglages")->geometry(), QRect(170, 0, 890, 566));
            EXPECT_EQ(w.control("TracePanel")->geometry(), QRect(1, 77, 890, 250));
        }
        EXPECT_EQ(w.control("PanelDecodage")->geometry(), c.decoding);
        EXPECT_EQ(w.control("PanelInstruments")->geometry(), c.instrumentRow);
        EXPECT_EQ(w.control("PanelQuit")->geometry(), c.quit);
        EXPECT_EQ(w.control("VideoGlassPanel")->geometry(), c.glass);
        EXPECT_EQ(w.control("pnlVideo")->geometry(), c.video);
        EXPECT_TRUE(w.control("pnlVideo")->isVisible());
    }

    // The whole monitor with every panel: the video fills the screen's width less the window's
    // frame and the two columns, centred between them; the row stays.
    views.chooseView(0, 3);
    select(2);
    views.SetAffichage();
    for (QWidget* panel : {w.control("PanelCommandesTuner"), w.control("PanelDecodage"),
                           w.control("PanelInstruments"), w.control("PanelQuit")}) {
        EXPECT_TRUE(panel->isVisible()) << panel->objectName().toStdString();
    }
    EXPECT_EQ(w.control("PanelDecodage")->geometry(), decoding);
    EXPECT_EQ(w.control("PanelInstruments")->geometry(), row);
    const int frame = form.frameGeometry().width() - form.width();
    const int vw = 800 - frame - 170 - 180;
    const int vh = static_cast<int>(std::nearbyint(540.0 * vw / 960));
    const QRect glass(170 + (888 - vw) / 2, 0, vw, vh);
    EXPECT_EQ(w.control("VideoGlassPanel")->geometry(), glass);
    EXPECT_EQ(w.control("pnlVideo")->geometry(), glass.adjusted(12, 12, -12, -12));
}

TEST(WindowLayout, TheVideoViewSizesThePictureByTheFormat) {
    Window w;
    auto& form = w.form();
    auto& views = kvtest::windowViews(form);
    views.chooseView(0, views.zoomState());
    form.findChild<frontpanel::ReadoutsPanel*>()->showVideoWidth("720");
    form.findChild<frontpanel::ReadoutsPanel*>()->showVideoHeight("576");
    struct Case {
        int format;
        QSize glass;
    };
    const Case cases[] = {{0, {720, 540}}, {1, {960, 540}}, {2, {720, 576}}, {3, {720, 576}}};
    for (const Case& c : cases) {
        // Its click lays the window out.
        w.control<controls::RadioGroup>("RgFormat")->setItemIndex(c.format);
        const QWidget* glass = w.control("VideoGlassPanel");
        EXPECT_EQ(glass->size(), c.glass) << c.format;
        EXPECT_TRUE(glass->isVisible());
        EXPECT_FALSE(w.control("PanelReglages")->isVisible());
        // The video lies inside its glass frame and the columns beside it.
        EXPECT_TRUE(glass->geometry().contains(w.control("pnlVideo")->geometry()));
        EXPECT_GE(w.control("PanelDecodage")->x(), glass->geometry().right());
        EXPECT_GE(w.control("PanelInstruments")->y(), glass->geometry().bottom());
    }
    EXPECT_EQ(kvtest::shownText(form, "FormatTxt"), "?");
}

TEST(WindowLayout, EscAndTheExpertButtonChangeTheView) {
    Window w;
    auto& form = w.form();
    auto& views = kvtest::windowViews(form);
    views.chooseView(1, views.zoomState());
    views.SetAffichage();
    w.key(Qt::Key_Escape);
    EXPECT_EQ(views.expertTag(), 0);
    EXPECT_EQ(views.zoomState(), 0);
    EXPECT_EQ(w.control<controls::RadioGroup>("RgAffichage")->itemIndex(), 1);
    EXPECT_FALSE(w.control("PanelReglages")->isVisible());

    w.key(Qt::Key_Escape);
    EXPECT_EQ(views.zoomState(), 1);
    EXPECT_FALSE(w.control("PanelCommandesTuner")->isVisible()) << "the video alone, full screen";

    views.chooseView(views.expertTag(), 0);
    w.control<controls::RadioGroup>("RgAffichage")->setItemIndex(1);
    w.control<controls::PictureButton>("ExpertOnOff")->click();
    EXPECT_EQ(views.expertTag(), 1);
    EXPECT_TRUE(w.control("PanelReglages")->isVisible());
    EXPECT_TRUE(w.control("PanelCommandesTuner")->isVisible());

    // With the debug panel shown Esc does nothing.
    kvtest::debugPanel(form)->show();
    w.key(Qt::Key_Escape);
    EXPECT_EQ(views.expertTag(), 1);
}

TEST(WindowLayout, SidePanelsAndTheirShortcuts) {
    Window w;
    auto& form = w.form();
    auto& views = kvtest::windowViews(form);
    views.chooseView(0, views.zoomState());
    views.SetAffichage();
    const QWidget* glass = w.control("VideoGlassPanel");
    QWidget* info = w.control("PanelMemo1");
    auto* infoBox = w.control<QCheckBox>("CheckInfo");
    const QWidget* extra = w.control("ExtraPanel");
    const QWidget* external = w.control("ExternalPanel");
    const auto* extraBox = w.control<QCheckBox>("ShowExtraPanelChk");
    const auto* externalBox = w.control<QCheckBox>("ShowExternalPanelChk");
    const auto* oscar = w.control<frontpanel::QO100Panel>("OscarPanel2");
    auto* frequency = w.control<QLineEdit>("mskFrequency");
    ASSERT_TRUE(glass->isVisible());

    infoBox->click();
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->x(), w.control("PanelDecodage")->x() - info->width() - 1);
    EXPECT_FALSE(glass->isVisible());
    const auto* terms = form.findChild<QFrame*>("LicensePanel");
    ASSERT_NE(terms, nullptr);
    info->findChild<QPushButton*>("SeeLicenseBtn")->click();
    EXPECT_TRUE(terms->isVisible());
    EXPECT_FALSE(info->isVisible());
    terms->findChild<QPushButton*>("Button2")->click();
    EXPECT_TRUE(info->isVisible());
    info->findChild<QPushButton*>("FermePanelMemo1Btn")->click();
    EXPECT_FALSE(info->isVisible());
    EXPECT_FALSE(infoBox->isChecked());
    EXPECT_TRUE(glass->isVisible());

    // The window's keys act whatever has the focus: the window, an entry, the log.
    infoBox->click();
    auto* log = info->findChild<controls::TzcMemo*>("Memo1");
    ASSERT_TRUE(log->isVisible());
    frequency->setText(QStringLiteral("10491500"));
    const struct {
        const char* name;
        QWidget* focus;
    } targets[] = {{"window", nullptr}, {"entry", frequency}, {"log", log}};
    for (const auto& t : targets) {
        SCOPED_TRACE(t.name);
        infoBox->setChecked(false);
        views.VoirInfos();
        w.key(Qt::Key_A, Qt::ControlModifier, t.focus);
        EXPECT_TRUE(extra->isVisible());
        EXPECT_TRUE(extraBox->isChecked());
        EXPECT_FALSE(glass->isVisible());
        EXPECT_FALSE(frequency->hasSelectedText());
        EXPECT_FALSE(log->textCursor().hasSelection());
        w.key(Qt::Key_A, Qt::ControlModifier, t.focus);
        EXPECT_FALSE(extra->isVisible());
        EXPECT_TRUE(glass->isVisible());

        w.key(Qt::Key_E, Qt::ControlModifier, t.focus);
        EXPECT_TRUE(external->isVisible());
        EXPECT_TRUE(externalBox->isChecked());
        w.key(Qt::Key_E, Qt::ControlModifier, t.focus);
        EXPECT_FALSE(external->isVisible());
        EXPECT_FALSE(externalBox->isChecked());

        const bool oscarShown = oscar->isVisible();
        const int oscarTag = oscar->tag();
        w.key(Qt::Key_Q, Qt::ControlModifier, t.focus);
        EXPECT_NE(oscar->isVisible(), oscarShown);
        w.key(Qt::Key_Q, Qt::ControlModifier, t.focus);
        EXPECT_EQ(oscar->isVisible(), oscarShown);
        EXPECT_EQ(oscar->tag(), oscarTag);

        // Ctrl+D shows the debug panel and sizes the window to it, and gives the size back. The
        // window keeps within the screen: a screen that takes it all.
        views.useScreenSize(2560, 1440);
        const QSize before = form.centralWidget()->size();
        w.key(Qt::Key_D, Qt::ControlModifier, t.focus);
        EXPECT_TRUE(form.debugPanelVisible());
        EXPECT_TRUE(kvtest::debugPanel(form)->isVisible());
        EXPECT_EQ(kvtest::debugPanel(form)->y(),
                  w.control("PanelInstruments")->y() + w.control("PanelInstruments")->height());
        EXPECT_EQ(form.centralWidget()->height(),
                  kvtest::debugPanel(form)->y() + kvtest::debugPanel(form)->height());
        w.key(Qt::Key_D, Qt::ControlModifier, t.focus);
        EXPECT_FALSE(form.debugPanelVisible());
        EXPECT_EQ(form.centralWidget()->size(), before);

        // Esc runs the zoom cycle: from the expert view to the video view.
        views.chooseView(1, views.zoomState());
        views.SetAffichage();
        w.key(Qt::Key_Escape, Qt::NoModifier, t.focus);
        EXPECT_EQ(views.expertTag(), 0);
        EXPECT_EQ(frequency->text(), QStringLiteral("10491500"));
    }
    // Shown, the QO-100 panel lies over the tuner column's presets, not under them.
    if (!oscar->isVisible()) {
        w.key(Qt::Key_Q, Qt::ControlModifier);
    }
    const QWidget* column = oscar->parentWidget();
    for (const QPoint corner :
         {oscar->geometry().topLeft() + QPoint(2, 2), oscar->geometry().center(),
          oscar->geometry().bottomRight() - QPoint(2, 2)}) {
        const QWidget* top = column->childAt(corner);
        EXPECT_TRUE(top == oscar || oscar->isAncestorOf(top))
            << (top ? top->objectName().toStdString() : "nothing");
    }
}

// The window manager moves the window without reporting a title-bar press: its moves pause the
// measurement and constellation timers, which restart once the window stays still. The
// program's own moves pause nothing.
TEST(WindowLayout, AWindowManagerMovePausesTheTimersUntilItSettles) {
    Window w;
    auto& form = w.form();
    auto& views = kvtest::windowViews(form);
    kvtest::control<QTimer>(form, "tmrUpdate")->start();
    ASSERT_TRUE(w.control<controls::TzcLightOnOff>("ConstellOnOffButton")->SwitchOn());
    kvtest::control<QTimer>(form, "TmrConstell")->start();
    QWindow* window = form.windowHandle();
    ASSERT_NE(window, nullptr);

    form.move(form.pos() + QPoint(10, 10));
    QCoreApplication::processEvents();
    EXPECT_TRUE(kvtest::control<QTimer>(form, "tmrUpdate")->isActive()) << "the program's own move";

    // A drag: several moves in a row, as the window manager reports them.
    for (int step = 1; step <= 3; ++step) {
        window->setPosition(window->position() + QPoint(7, 5));
        QCoreApplication::processEvents();
        EXPECT_FALSE(kvtest::control<QTimer>(form, "tmrUpdate")->isActive()) << step;
        EXPECT_FALSE(kvtest::control<QTimer>(form, "TmrConstell")->isActive()) << step;
        EXPECT_TRUE(views.titleBarPaused());
    }
    QDeadlineTimer bound(10'000);
    while (!kvtest::control<QTimer>(form, "tmrUpdate")->isActive() && !bound.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_TRUE(kvtest::control<QTimer>(form, "tmrUpdate")->isActive());
    EXPECT_TRUE(kvtest::control<QTimer>(form, "TmrConstell")->isActive());
    EXPECT_FALSE(views.titleBarPaused());

    // Once the exit sequence has begun nothing restarts them.
    window->setPosition(window->position() + QPoint(7, 5));
    QCoreApplication::processEvents();
    EXPECT_FALSE(kvtest::control<QTimer>(form, "tmrUpdate")->isActive());
    form.btnExitClick();
    bound = QDeadlineTimer(1000);
    while (!bound.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_FALSE(kvtest::control<QTimer>(form, "tmrUpdate")->isActive());
}

// The panels the user moves: the extra, external, QO-100 and picture panels follow a drag on
// their free surface and stay inside the window; the terms of use are a framed memo.
TEST(WindowLayout, TheMovablePanelsFollowADrag) {
    Window w;
    auto& form = w.form();
    auto& views = kvtest::windowViews(form);
    views.chooseView(1, views.zoomState());
    views.SetAffichage();
    for (const char* name : {"ExtraPanel", "ExternalPanel", "OscarPanel2", "PanelPhoto"}) {
        QWidget* panel = w.control(name);
        SCOPED_TRACE(panel->objectName().toStdString());
        ASSERT_NE(qobject_cast<controls::TzMovePanel*>(panel), nullptr);
        panel->move(40, 40);
        panel->show();
        // A point of the panel no child covers.
        QPoint grab(-1, -1);
        for (int y = 2; y < panel->height() && grab.x() < 0; y += 2) {
            for (int x = 2; x < panel->width(); x += 2) {
                if (panel->childAt(x, y) == nullptr) {
                    grab = {x, y};
                    break;
                }
            }
        }
        ASSERT_GE(grab.x(), 0);
        kvtest::press(panel, grab);
        kvtest::moveTo(panel, grab + QPoint(30, 20));
        kvtest::release(panel, grab + QPoint(30, 20));
        // Its parent's right and bottom edges hold it one pixel inside.
        const QSize room = panel->parentWidget()->size() - panel->size() - QSize(1, 1);
        EXPECT_EQ(panel->pos(), QPoint(std::min(70, room.width()), std::min(60, room.height())));
        // Dropped beyond the top left, it stops at the window's edge.
        kvtest::press(panel, grab);
        kvtest::release(panel, grab - QPoint(500, 500));
        EXPECT_EQ(panel->pos(), QPoint(0, 0));
        panel->hide();
    }

    const auto* terms = form.findChild<controls::TzcMemo*>("LicenseMemo");
    ASSERT_NE(terms, nullptr);
    EXPECT_TRUE(terms->isReadOnly());
    EXPECT_EQ(terms->FrameStyle(), controls::zcetAlwaysFlatThickFrame);
    EXPECT_EQ(terms->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(terms->toPlainText().isEmpty());
}

TEST(WindowLayout, TheExtraPanelsCloseButtonUnticksItsBox) {
    Window w;
    auto& form = w.form();
    auto& views = kvtest::windowViews(form);
    views.chooseView(0, views.zoomState());
    views.SetAffichage();
    QWidget* extra = w.control("ExtraPanel");
    auto* box = w.control<QCheckBox>("ShowExtraPanelChk");
    const QWidget* glass = w.control("VideoGlassPanel");
    const QWidget* decoding = w.control("PanelDecodage");
    box->click();
    ASSERT_TRUE(extra->isVisible());
    ASSERT_FALSE(glass->isVisible());

    kvtest::control<QPushButton>(*extra, "FermeExtraPanelBtn")->click();
    EXPECT_FALSE(extra->isVisible());
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(glass->isVisible());
    EXPECT_EQ(extra->pos(), QPoint(decoding->x() + decoding->width(), decoding->y()));
    // One click on the box opens it again.
    box->click();
    EXPECT_TRUE(extra->isVisible());
    EXPECT_TRUE(box->isChecked());

    // While debugging, one click on the close button closes it too, ticked box or not.
    kvtest::debugPanel(form)->show();
    views.SetAffichage();
    for (const bool ticked : {true, false}) {
        SCOPED_TRACE(ticked ? "ticked" : "unticked");
        box->setChecked(ticked);
        views.ShowExtraPanelChkClick();
        ASSERT_TRUE(extra->isVisible());
        kvtest::control<QPushButton>(*extra, "FermeExtraPanelBtn")->click();
        EXPECT_FALSE(extra->isVisible());
        EXPECT_FALSE(box->isChecked());
    }
}

namespace {

// Where the panel lies in the window, the window's painted pixels are the panel's own: the panel
// is shown there, on top, and not cut by the window's edge.
double paintedShare(QWidget& window, QWidget& panel, const QRect& coveredBy = {}) {
    const QRect at(panel.mapTo(&window, QPoint(0, 0)), panel.size());
    if (!window.rect().contains(at)) {
        return 0.0;
    }
    const QImage whole = window.grab().toImage();
    const QImage own = panel.grab().toImage();
    const qreal ratio = whole.devicePixelRatio();
    int same = 0, all = 0;
    for (int y = 0; y < panel.height(); y += 3) {
        for (int x = 0; x < panel.width(); x += 3) {
            if (coveredBy.contains(at.topLeft() + QPoint(x, y))) {
                continue;
            }
            ++all;
            const QPoint p(qRound((at.x() + x) * ratio), qRound((at.y() + y) * ratio));
            same += whole.pixel(p) == own.pixel(qRound(x * ratio), qRound(y * ratio)) ? 1 : 0;
        }
    }
    return all == 0 ? 0.0 : double(same) / all;
}

}  // namespace

// The side panels ticked before debugging stay within reach of a 1920 x 1080 screen while
// debugging, and come back where their boxes put them afterwards.
TEST(WindowLayout, SidePanelsStayWithinReachThroughTheDebugView) {
    const struct {
        int expert;
        bool extra;
        bool external;
    } cases[] = {{0, false, true}, {1, false, true}, {0, true, true}, {1, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "expert " << c.expert << ", extra " << c.extra
                                        << ", external " << c.external);
        Window w;
        auto& form = w.form();
        auto& views = kvtest::windowViews(form);
        views.chooseView(c.expert, views.zoomState());
        views.SetAffichage();
        kvtest::settle(form);
        QWidget* central = form.centralWidget();
        QWidget* extra = w.control("ExtraPanel");
        QWidget* external = w.control("ExternalPanel");
        if (c.extra) {
            kvtest::clickButton(form, "ShowExtraPanelChk");
        }
        if (c.external) {
            kvtest::clickButton(form, "ShowExternalPanelChk");
        }
        const auto shownPanels = [&] {
            std::vector<QWidget*> panels;
            for (QWidget* panel : {extra, external}) {
                if (panel->isVisible()) {
                    panels.push_back(panel);
                }
            }
            return panels;
        };
        const std::size_t ticked = std::size_t(c.extra) + std::size_t(c.external);
        ASSERT_EQ(shownPanels().size(), ticked);

        w.key(Qt::Key_D, Qt::ControlModifier);
        kvtest::settle(form);
        ASSERT_TRUE(form.debugPanelVisible());
        EXPECT_LE(central->width(), 1920);
        EXPECT_LE(central->height(), 1080);
        // The box's panel and the key's: every side panel the debug view may show.
        w.key(Qt::Key_E, Qt::ControlModifier);
        w.key(Qt::Key_A, Qt::ControlModifier);
        kvtest::settle(form);
        ASSERT_EQ(shownPanels().size(), 2U);
        for (QWidget* panel : shownPanels()) {
            EXPECT_TRUE(central->rect().contains(panel->geometry()))
                << describe(panel).toStdString() << " in " << central->width() << " x "
                << central->height();
            EXPECT_GT(paintedShare(*central, *panel), 0.9) << describe(panel).toStdString();
        }
        EXPECT_FALSE(extra->geometry().intersects(external->geometry()));

        w.key(Qt::Key_D, Qt::ControlModifier);
        kvtest::settle(form);
        ASSERT_FALSE(form.debugPanelVisible());
        EXPECT_EQ(w.control<QCheckBox>("ShowExtraPanelChk")->isChecked(), c.extra);
        EXPECT_EQ(w.control<QCheckBox>("ShowExternalPanelChk")->isChecked(), c.external);
        EXPECT_EQ(extra->isVisible(), c.extra);
        EXPECT_EQ(external->isVisible(), c.external);
        // Outside debugging the two panels may overlap, the external one on top.
        const QRect overExtra = external->isVisible() ? external->geometry() : QRect();
        for (QWidget* panel : shownPanels()) {
            EXPECT_TRUE(central->rect().contains(panel->geometry()))
                << describe(panel).toStdString() << " in " << central->width() << " x "
                << central->height();
            EXPECT_GT(paintedShare(*central, *panel, panel == extra ? overExtra : QRect()), 0.9)
                << describe(panel).toStdString();
        }
    }
}

// In either view, the debug panels and every control shown on them lie within a 1920 x 1080
// screen: none is cut by the window's edge.
TEST(WindowLayout, TheDebugViewKeepsWithinTheScreen) {
    for (const int expert : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "expert " << expert);
        Window w;
        auto& form = w.form();
        auto& views = kvtest::windowViews(form);
        views.chooseView(expert, views.zoomState());
        views.SetAffichage();
        w.key(Qt::Key_D, Qt::ControlModifier);
        showDebugControlsShownAtTimes(form);
        kvtest::settle(form);
        ASSERT_TRUE(form.debugPanelVisible());
        QWidget* central = form.centralWidget();
        const QRect screen = QRect(0, 0, 1920, 1080) & central->rect();
        int checked = 0;
        for (QWidget* widget : central->findChildren<QWidget*>()) {
            if (!widget->isVisible() || widget->isWindow()) {
                continue;
            }
            const QRect r(widget->mapTo(central, QPoint(0, 0)), widget->size());
            EXPECT_TRUE(screen.contains(r))
                << describe(widget).toStdString() << " at " << r.left() << "," << r.top() << " on "
                << screen.width() << " x " << screen.height();
            ++checked;
        }
        EXPECT_GT(checked, 100);
    }
}

namespace {

// The share of the control's painted pixels that have exactly the colour.
double colourShare(QWidget& control, QColor colour) {
    const QImage image = control.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int same = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            same += QColor(image.pixel(x, y)) == colour ? 1 : 0;
        }
    }
    return image.isNull() ? 0.0 : double(same) / (image.width() * image.height());
}

// Pixels where green clearly outweighs red and blue: text drawn in the found colour.
int greenPixels(QWidget& control) {
    const QImage image = control.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            count += (c.green() > 170 && c.red() < 90 && c.blue() < 90) ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

// Every control of the scheme paints itself in its colour: backgrounds and faces cover a good
// part of the control, the found values are written in green.
TEST(WindowLayout, TheColourSchemeIsPainted) {
    Window w;
    auto& form = w.form();
    for (const frontpanel::SchemeColour& entry : frontpanel::colourScheme()) {
        SCOPED_TRACE(entry.control);
        QWidget* control = qstrcmp(entry.control, "TfrmMain") == 0 ? static_cast<QWidget*>(&form)
                                                                   : w.control(entry.control);
        const QColor colour(int(entry.bbggrr & 0xFF), int((entry.bbggrr >> 8) & 0xFF),
                            int((entry.bbggrr >> 16) & 0xFF));
        switch (entry.role) {
            case frontpanel::SchemeRole::Text: {
                auto* label = qobject_cast<QLabel*>(control);
                ASSERT_NE(label, nullptr);
                label->setText(QStringLiteral("1255000 kHz"));
                EXPECT_GT(greenPixels(*label), 10);
                break;
            }
            case frontpanel::SchemeRole::Face:
            case frontpanel::SchemeRole::Background:
                EXPECT_GT(colourShare(*control, colour), 0.05) << colour.name().toStdString();
                break;
        }
    }
}

// The logo is drawn, and its animation, switched on by the start-up, changes what it shows.
TEST(WindowLayout, TheLogoIsDrawnAndMoves) {
    Window w;
    QWidget* logo = w.control("Logo");
    ASSERT_TRUE(logo->isVisible());
    EXPECT_TRUE(logo->parentWidget()->rect().contains(logo->geometry()));
    const QImage first = logo->grab().toImage();
    const QColor background = logo->parentWidget()->palette().color(QPalette::Window);
    int drawn = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            drawn += QColor(first.pixel(x, y)) != background ? 1 : 0;
        }
    }
    EXPECT_GT(drawn, first.width() * first.height() / 2);
    // Not hidden under another control of its panel.
    for (const QWidget* sibling : visibleChildren(logo->parentWidget())) {
        if (sibling != logo) {
            EXPECT_FALSE(sibling->geometry().intersects(logo->geometry()))
                << describe(sibling).toStdString();
        }
    }
    const QDeadlineTimer deadline(30000);
    bool moved = false;
    while (!moved && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        moved = logo->grab().toImage() != first;
    }
    EXPECT_TRUE(moved);
}

namespace {

// Pixels of the grabbed label that differ from its background: its text drawn.
int textPixels(QWidget& label) {
    const QImage image = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor background(image.pixel(0, 0));
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += QColor(image.pixel(x, y)) != background ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

// Each caption is a label of its own beside the control it names, its text drawn in the
// language chosen, covering nothing.
TEST(Languages, CaptionsAreLabelsDrawnBesideTheirControls) {
    const struct {
        const char* label;
        const char* control;
    } cases[] = {
        {"StaticText37", "TbarBaseBandGain"},
        {"StaticText40", "TBarBandWidth"},
        {"Label15", "DeviationTrouvéeTxt"},
        {"StaticText89", "stSRlu"},
        {"StaticText7", "stDeviationSymbolrate"},
        {"StaticText91", "SRtrouveTxt"},
        {"StaticText9", "DemodStateTxt"},
        {"StaticText15", "AGC1betaBar"},
        {"Seuil", "AGC1RefBar"},
        {"StaticText14", "AGC2RefBar"},
        {"StaticText17", "StIQComp"},
        {"StaticText64", "mskVideoPid"},
        {"StaticText52", "hauteurTxt"},
        {"Label4", "ProgramRcvTxt"},
        {"Label5", "ProviderTxt"},
        {"StaticText45", "tbAppVolume"},
        {"StaticText48", "V_CodecTxt"},
        {"StaticText49", "A_CodecTxt"},
        {"REcordOnOffTxt", "RecordOnOffBtn"},
        {"StaticText29", "NbErr1Txt"},
        {"StaticText21", "LedCar_lock"},
        {"StaticText83", "FreqWithLNBAsked"},
        {"StaticText82", "FreqMiseTxt"},
        {"Label14", "DeviationCibleTxt"},
    };
    Window w;
    auto& form = w.form();
    // Where each caption shows: its panel on screen, the debug read-outs as the low-rate
    // switch shows them.
    kvtest::clickButton(form, "ShowExtraPanelChk");
    w.key(Qt::Key_D, Qt::ControlModifier);
    showDebugControlsShownAtTimes(form);
    kvtest::settle(form);
    for (const auto language : {CaptionLanguage::French, CaptionLanguage::English}) {
        form.applyCaptions(language);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.label
                         << (language == CaptionLanguage::English ? " English" : " French"));
            auto* label = form.findChild<QLabel*>(QString::fromLatin1(c.label));
            const auto* control = form.findChild<QWidget*>(QString::fromUtf8(c.control));
            if (label == nullptr || control == nullptr) {
                ADD_FAILURE() << "no caption label, or no control";
                continue;
            }
            const frontpanel::Caption* caption = nullptr;
            for (const auto& entry : frontpanel::captionTable()) {
                if (qstrcmp(entry.control, c.label) == 0) {
                    caption = &entry;
                }
            }
            ASSERT_NE(caption, nullptr);
            EXPECT_EQ(label->text(), QString::fromUtf8(caption->text(language)));
            EXPECT_EQ(label->parentWidget(), control->parentWidget());
            EXPECT_EQ(label->isVisibleTo(label->parentWidget()),
                      control->isVisibleTo(control->parentWidget()));
            // Beside it: within a few pixels across and down.
            const QRect l = label->geometry(), r = control->geometry();
            const int gapX = std::max({0, r.left() - l.right(), l.left() - r.right()});
            const int gapY = std::max({0, r.top() - l.bottom(), l.top() - r.bottom()});
            EXPECT_LE(gapX + gapY, 40)
                << describe(label).toStdString() << " / " << describe(control).toStdString();
            // The whole caption fits, on one line or wrapped at its spaces.
            const QRect needed =
                QFontMetrics(label->font())
                    .boundingRect(QRect(QPoint(0, 0), l.size()),
                                  label->wordWrap() ? Qt::TextWordWrap : 0, label->text());
            EXPECT_TRUE(QRect(QPoint(0, 0), l.size()).contains(needed))
                << describe(label).toStdString() << " needs " << needed.width() << " x "
                << needed.height();
            // Clear of its panel's frame, by a few pixels more at the sides.
            EXPECT_TRUE(label->parentWidget()->rect().adjusted(6, 2, -6, -2).contains(l))
                << describe(label).toStdString() << " in "
                << describe(label->parentWidget()).toStdString();
            // It covers no other visible widget of the window but the panels it lies on.
            const QRect onWindow(label->mapTo(&form, QPoint(0, 0)), label->size());
            for (const QWidget* other : form.findChildren<QWidget*>()) {
                if (other == label || !other->isVisible() || other->isWindow() ||
                    other->isAncestorOf(label) || kCoveringPanels.contains(other->objectName()) ||
                    kCoveringPanels.contains(other->parentWidget()->objectName()) ||
                    kVideoWindows.contains(other->objectName())) {
                    continue;
                }
                const QRect seen(other->mapTo(&form, QPoint(0, 0)), other->size());
                EXPECT_FALSE(onWindow.intersects(seen))
                    << describe(label).toStdString() << " / " << describe(other).toStdString();
            }
            EXPECT_GT(textPixels(*label), 20);
        }
    }
}

// The layout tells the window the format chosen, or "?" for the automatic one, and the window's
// read-out shows it.
TEST(WindowLayout, TheLayoutShowsTheFormatChosen) {
    Window w;
    auto& views = kvtest::windowViews(w.form());
    QStringList shown;
    QObject::connect(&views, &frontpanel::WindowViews::videoFormatShown,
                     [&shown](const QString& text) { shown << text; });
    auto* readout = w.control<QLabel>("FormatTxt");
    const struct {
        int item;
        const char* text;
    } cases[] = {{1, "16/9"}, {0, "4/3"}, {3, "?"}, {2, "1/1"}};
    QImage before = readout->grab().toImage();
    for (const auto& c : cases) {
        shown.clear();
        w.control<controls::RadioGroup>("RgFormat")->setItemIndex(c.item);
        ASSERT_FALSE(shown.isEmpty()) << c.text;
        EXPECT_EQ(shown.last(), c.text);
        EXPECT_EQ(readout->text(), c.text);
        // The read-out is drawn anew with the text.
        const QImage now = readout->grab().toImage();
        EXPECT_NE(now, before) << c.text;
        EXPECT_GT(textPixels(*readout), 5) << c.text;
        before = now;
    }
}
