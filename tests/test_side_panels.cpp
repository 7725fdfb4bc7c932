#include <gtest/gtest.h>

#include <QWidget>

#include "frontpanel/external_setup_panel.h"
#include "frontpanel/extra_settings_panel.h"
#include "frontpanel/info_panel.h"

using frontpanel::CarrierLoopControls;
using frontpanel::ExternalSetupPanel;
using frontpanel::ExtraSettingsPanel;
using frontpanel::InfoPanel;

// The terms-of-use panel (863 x 694) takes the information panel's (586 x 343) place with
// the same right edge and top, never left of the window nor below the instrument row.
TEST(InfoPanel, TheTermsOfUseTakeItsPlaceInsideTheWindow) {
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
    for (const Case& c : cases) {
        QWidget window;
        window.resize(1400, 1100);
        bool infoChecked = true;
        InfoPanel info({[&] { return infoChecked; }, [&] { return c.instrumentsBottom; }, [] {}},
                       &window);
        window.show();
        info.move(c.infoAt);
        info.show();
        info.SeeLicenseBtn->click();
        EXPECT_TRUE(info.LicensePanel->isVisible());
        EXPECT_FALSE(info.isVisible());
        EXPECT_EQ(info.LicensePanel->pos(), c.licenseAt)
            << c.infoAt.x() << " " << c.instrumentsBottom;
        info.Button2->click();
        EXPECT_FALSE(info.LicensePanel->isVisible());
        EXPECT_TRUE(info.isVisible()) << "back while its box is checked";

        info.SeeLicenseBtn->click();
        infoChecked = false;
        info.Button2->click();
        EXPECT_FALSE(info.isVisible()) << "not back once its box is unchecked";
    }
}

TEST(SidePanels, CloseButtonsHideTheirPanel) {
    QWidget window;
    window.resize(1400, 900);
    int closed = 0;
    bool debugShown = true;
    bool infoUnchecked = false;
    InfoPanel info({[] { return true; }, [] { return 730; }, [&] { infoUnchecked = true; }},
                   &window);
    ExternalSetupPanel external({[&] { return debugShown; }, [&] { ++closed; }}, &window);
    CarrierLoopControls loop;
    ExtraSettingsPanel extra(loop, {[] { return QPoint(1240, 0); }, [&] { ++closed; }}, &window);
    window.show();

    info.FermePanelMemo1Btn->click();
    EXPECT_TRUE(infoUnchecked) << "the window hides it with its box";

    external.show();
    external.FermeExternalPanelBtn->click();
    EXPECT_TRUE(external.isVisible()) << "kept while the debug panel is shown";
    EXPECT_EQ(closed, 0);
    debugShown = false;
    external.FermeExternalPanelBtn->click();
    EXPECT_FALSE(external.isVisible());
    EXPECT_EQ(closed, 1);

    extra.show();
    extra.FermeExtraPanelBtn->click();
    EXPECT_FALSE(extra.isVisible());
    EXPECT_EQ(extra.pos(), QPoint(1240, 0)) << "waits beside the decoding column";
    EXPECT_EQ(closed, 2);
}
