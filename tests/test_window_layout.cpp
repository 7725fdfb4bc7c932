#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QWidget>

#include "startup_fixture.h"

using kvtest::StartupRun;

namespace {

struct Window {
    Window() : run(sim::defaultScenario()) {
        run.form->FormCreate();
        run.form->show();
        kvtest::settle(*run.form);
        // A known screen: the offscreen one is small.
        run.form->ScreenWidth = 1920;
        run.form->ScreenHeight = 1080;
    }
    frontpanel::TfrmMain& form() { return *run.form; }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(run.form.get(), &press);
    }
    StartupRun run;
};

}  // namespace

TEST(WindowLayout, TheExpertViewAtTheDesignSize) {
    Window w;
    auto& form = w.form();
    form.ExpertOnOffTag = 1;
    form.SetAffichage();
    EXPECT_EQ(form.pnlVideo->geometry(), QRect(190, 332, 398, 224));
    EXPECT_EQ(form.VideoGlassPanel->geometry(), QRect(181, 323, 416, 242));
    EXPECT_EQ(form.PanelDecodage->geometry(), QRect(1060, 0, 180, 566));
    EXPECT_EQ(form.PanelInstruments->geometry(), QRect(0, 566, 1060, 164));
    EXPECT_EQ(form.PanelQuit->geometry(), QRect(1060, 566, 180, 164));
    EXPECT_EQ(form.centralWidget()->size(), QSize(1241, 731));
    EXPECT_TRUE(form.PanelReglages->isVisible());
    EXPECT_TRUE(form.ExpertOnOff->isPressed());
}

TEST(WindowLayout, TheVideoViewSizesThePictureByTheFormat) {
    Window w;
    auto& form = w.form();
    form.ExpertOnOffTag = 0;
    form.largeurTxt->setText("720");
    form.hauteurTxt->setText("576");
    struct Case {
        int format;
        QSize glass;
    };
    const Case cases[] = {{0, {720, 540}}, {1, {960, 540}}, {2, {720, 576}}, {3, {720, 576}}};
    for (const Case& c : cases) {
        form.RgFormat->setItemIndex(c.format);  // its click lays the window out
        EXPECT_EQ(form.VideoGlassPanel->size(), c.glass) << c.format;
        EXPECT_TRUE(form.VideoGlassPanel->isVisible());
        EXPECT_FALSE(form.PanelReglages->isVisible());
        // The video lies inside its glass frame and the columns beside it.
        EXPECT_TRUE(form.VideoGlassPanel->geometry().contains(form.pnlVideo->geometry()));
        EXPECT_GE(form.PanelDecodage->x(), form.VideoGlassPanel->geometry().right());
        EXPECT_GE(form.PanelInstruments->y(), form.VideoGlassPanel->geometry().bottom());
    }
    EXPECT_EQ(form.FormatTxt->text(), "?");
}

TEST(WindowLayout, EscAndTheExpertButtonChangeTheView) {
    Window w;
    auto& form = w.form();
    form.ExpertOnOffTag = 1;
    form.SetAffichage();
    w.key(Qt::Key_Escape);
    EXPECT_EQ(form.ExpertOnOffTag, 0);
    EXPECT_EQ(form.ZoomState, 0);
    EXPECT_EQ(form.RgAffichage->itemIndex(), 1);
    EXPECT_FALSE(form.PanelReglages->isVisible());

    w.key(Qt::Key_Escape);
    EXPECT_EQ(form.ZoomState, 1);
    EXPECT_FALSE(form.PanelCommandesTuner->isVisible()) << "the video alone, full screen";

    form.ZoomState = 0;
    form.RgAffichage->setItemIndex(1);
    form.ExpertOnOff->click();
    EXPECT_EQ(form.ExpertOnOffTag, 1);
    EXPECT_TRUE(form.PanelReglages->isVisible());
    EXPECT_TRUE(form.PanelCommandesTuner->isVisible());

    // With the debug panel shown Esc does nothing.
    form.PanelDebug->show();
    w.key(Qt::Key_Escape);
    EXPECT_EQ(form.ExpertOnOffTag, 1);
}

TEST(WindowLayout, SidePanelsAndTheirShortcuts) {
    Window w;
    auto& form = w.form();
    form.ExpertOnOffTag = 0;
    form.SetAffichage();
    ASSERT_TRUE(form.VideoGlassPanel->isVisible());

    form.CheckInfo->click();
    EXPECT_TRUE(form.PanelMemo1->isVisible());
    EXPECT_EQ(form.PanelMemo1->x(), form.PanelDecodage->x() - form.PanelMemo1->width() - 1);
    EXPECT_FALSE(form.VideoGlassPanel->isVisible());
    form.SeeLicenseBtn->click();
    EXPECT_TRUE(form.LicensePanel->isVisible());
    EXPECT_FALSE(form.PanelMemo1->isVisible());
    form.Button2->click();
    EXPECT_TRUE(form.PanelMemo1->isVisible());
    form.FermePanelMemo1Btn->click();
    EXPECT_FALSE(form.PanelMemo1->isVisible());
    EXPECT_FALSE(form.CheckInfo->isChecked());
    EXPECT_TRUE(form.VideoGlassPanel->isVisible());

    w.key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(form.ExtraPanel->isVisible());
    EXPECT_TRUE(form.ShowExtraPanelChk->isChecked());
    EXPECT_FALSE(form.VideoGlassPanel->isVisible());
    w.key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(form.ExtraPanel->isVisible());
    EXPECT_TRUE(form.VideoGlassPanel->isVisible());

    const bool oscarShown = form.OscarPanel2->isVisible();
    const int oscarTag = form.OscarPanel2->property("Tag").toInt();
    w.key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_NE(form.OscarPanel2->isVisible(), oscarShown);
    w.key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(form.OscarPanel2->isVisible(), oscarShown);
    EXPECT_EQ(form.OscarPanel2->property("Tag").toInt(), oscarTag);
}
