// The rocker switch: its hit regions, its events and its size rules.

#include <gtest/gtest.h>

#include "controls/on_off.h"
#include "tests/controls_events.h"

namespace {

using namespace controls;

// Each test builds its own switch. host comes first because sw is created with host.window as its
// parent, and members are built in declaration order. The counters are built after sw, which they
// watch.
struct Switch {
    kvtest::Host host;
    TzcLightOnOff* sw = new TzcLightOnOff(QStringLiteral("Constell"), &host.window);
    kvtest::Count ons{sw, &TzcCustomOnOff::OnOn};
    kvtest::Count offs{sw, &TzcCustomOnOff::OnOff};
    kvtest::Count clicks{sw, &QAbstractButton::clicked};
    std::vector<QString> order;

    // The lambdas are connected in this order, so order records emissions as they happen. The face
    // test expects OnOn before clicked.
    Switch() {
        sw->show();
        QObject::connect(sw, &TzcCustomOnOff::OnOn, [this] { order.push_back("on"); });
        QObject::connect(sw, &QAbstractButton::clicked, [this] { order.push_back("click"); });
    }
    // The middle of the lower and the upper face of the rocker (size 1, 45 x 60).
    QPoint lower() const { return sw->glyphRect().topLeft() + QPoint(12, 29); }
    // Both points are 12 pixels into the glyph; the upper face is 15 pixels above the lower one.
    QPoint upper() const { return sw->glyphRect().topLeft() + QPoint(12, 14); }
};

// At size 1 the 25-pixel glyph is centred in the 45-pixel width, (45 - 25) / 2 = 10. The caption
// fills rows 41 to 59 under it, 41 + 19 = 60.
TEST(OnOff, TheLayoutOfSizeOne) {
    Switch s;
    EXPECT_EQ(s.sw->size(), QSize(45, 60));
    EXPECT_EQ(s.sw->glyphRect(), QRect(10, 0, 25, 40));
    EXPECT_EQ(s.sw->captionRect(), QRect(0, 41, 45, 19));
    // "on" is the lower face standing out while off, "off" the upper one while on.
    EXPECT_TRUE(s.sw->onRegion().contains(s.lower()));
    EXPECT_FALSE(s.sw->onRegion().contains(s.upper()));
    EXPECT_TRUE(s.sw->offRegion().contains(s.upper()));
    EXPECT_FALSE(s.sw->offRegion().contains(s.lower()));
}

// Starting off, the upper face does nothing and gives no click, and the lower face turns the
// switch on. The lower face again changes nothing, and the upper one turns it off: two changes,
// two clicks, one OnOff.
TEST(OnOff, OnlyAPressOnTheFaceThatWouldChangeTheStateSwitches) {
    Switch s;
    kvtest::clickAt(s.sw, s.upper());
    EXPECT_FALSE(s.sw->SwitchOn());
    EXPECT_EQ(s.clicks.n, 0);
    kvtest::clickAt(s.sw, s.lower());
    EXPECT_TRUE(s.sw->SwitchOn());
    EXPECT_EQ(s.order, (std::vector<QString>{"on", "click"}));
    kvtest::clickAt(s.sw, s.lower());
    EXPECT_TRUE(s.sw->SwitchOn());
    kvtest::clickAt(s.sw, s.upper());
    EXPECT_FALSE(s.sw->SwitchOn());
    EXPECT_EQ(s.offs.n, 1);
    EXPECT_EQ(s.clicks.n, 2);
}

// Moving the held button outside clears IsDown, so the release there neither toggles nor clicks.
TEST(OnOff, ReleasingOutsideLeavesTheStateAlone) {
    Switch s;
    kvtest::press(s.sw, s.lower());
    EXPECT_TRUE(s.sw->IsDown());
    kvtest::moveTo(s.sw, {200, 200});
    EXPECT_FALSE(s.sw->IsDown());
    kvtest::release(s.sw, {200, 200});
    EXPECT_FALSE(s.sw->SwitchOn());
    EXPECT_EQ(s.clicks.n, 0);
}

// Space switches at its release and Return at its press; each change gives one click.
TEST(OnOff, SpaceAndEnterToggle) {
    Switch s;
    s.sw->setFocus();
    kvtest::key(s.sw, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_FALSE(s.sw->SwitchOn());
    kvtest::key(s.sw, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_TRUE(s.sw->SwitchOn());
    kvtest::key(s.sw, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_FALSE(s.sw->SwitchOn());
    EXPECT_EQ(s.clicks.n, 2);
}

// Setting the state the switch already has emits nothing, so only the first setSwitchOn(true)
// counts.
TEST(OnOff, SettingFromCodeRaisesOnOrOffButNoClick) {
    Switch s;
    s.sw->setSwitchOn(false);
    EXPECT_EQ(s.offs.n, 0);
    s.sw->setSwitchOn(true);
    s.sw->setSwitchOn(true);
    EXPECT_EQ(s.ons.n, 1);
    EXPECT_EQ(s.clicks.n, 0);
}

// A resize below the minimum ends at 28 x 43. At size 3 the glyph is 45 x 60, and size 9 leaves
// Size() at 3.
TEST(OnOff, SizeRules) {
    Switch s;
    s.sw->resize(20, 30);
    EXPECT_EQ(s.sw->size(), QSize(28, 43));
    s.sw->setSize(3);
    EXPECT_GE(s.sw->width(), 48);
    EXPECT_GE(s.sw->height(), 63);
    EXPECT_EQ(s.sw->glyphRect().size(), QSize(45, 60));
    s.sw->setSize(9);
    EXPECT_EQ(s.sw->Size(), 3);
}

// The lamp is checked at (8, 25) when off and (10, 33) when on. Disabled, the lower face is
// painted in Color() and a click leaves the switch off.
TEST(OnOff, ThePicturesShowTheLampAndADisabledSwitchIgnoresTheMouse) {
    Switch s;
    const QPoint offLamp = s.sw->glyphRect().topLeft() + QPoint(8, 25);
    const QPoint onLamp = s.sw->glyphRect().topLeft() + QPoint(10, 33);
    EXPECT_EQ(s.sw->picture().pixelColor(offLamp), s.sw->OffColor());
    s.sw->setSwitchOn(true);
    EXPECT_EQ(s.sw->picture().pixelColor(onLamp), s.sw->OnColor());

    s.sw->setSwitchOn(false);
    s.sw->setEnabled(false);
    EXPECT_EQ(s.sw->picture().pixelColor(s.lower()), s.sw->Color());
    kvtest::clickAt(s.sw, s.lower());
    EXPECT_FALSE(s.sw->SwitchOn());
}

}  // namespace
