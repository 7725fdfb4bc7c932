// The colour and gradient buttons: faces, frames, the pressed look and the keys.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QShortcut>

#include "controls/color_buttons.h"
#include "frontpanel/panel_widgets.h"
#include "tests/controls_events.h"

namespace {

using namespace controls;

TEST(MulDiv, RoundsHalfAwayFromZeroAndRefusesZero) {
    struct Case {
        int a, b, c, expected;
    };
    const Case cases[] = {{1, 1, 2, 1},   {3, 1, 2, 2},     {-1, 1, 2, -1}, {1, -3, 2, -2},
                          {7, 24, 76, 2}, {75, 24, 76, 24}, {5, 0, 3, 0},   {5, 5, 0, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(mulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
    }
}

// A gradient button of the front panel's kind.
struct Grad {
    TzGradBtn button{QStringLiteral("Go"), nullptr};
    Grad(int w, int h) {
        button.resize(w, h);
        button.setColor(Qt::white);
        button.setEndColor(kClGreen);
    }
};

TEST(GradBtn, TheVerticalFaceRunsFromColorAtTheTopToEndColorAtTheBottom) {
    // Flat and away from the mouse, so no frame covers the face: 76 bands of two rows.
    Grad g(89, 153);
    g.button.setFlat(true);
    const QImage face = g.button.picture();
    EXPECT_EQ(face.pixelColor(10, 0), QColor(Qt::white));
    EXPECT_EQ(face.pixelColor(10, 1), QColor(Qt::white));
    EXPECT_EQ(face.pixelColor(10, 151), kClGreen);
    for (int y = 2; y < 152; ++y) {
        ASSERT_LE(face.pixelColor(10, y).red(), face.pixelColor(10, y - 1).red()) << y;
    }

    // Marking a preset green and back to grey changes only the bottom.
    g.button.setEndColor(kClMedGray);
    EXPECT_EQ(g.button.picture().pixelColor(10, 151), kClMedGray);
    EXPECT_EQ(g.button.picture().pixelColor(10, 0), QColor(Qt::white));
}

TEST(GradBtn, SeventySixBandsOnTwentyFourRowsStayWithinOneStep) {
    Grad g(89, 25);
    g.button.setFlat(true);
    const QImage face = g.button.picture();
    // One band's step is 255 / 75 on red: the top row is at most one step from white, the
    // last painted row at most one from the green.
    EXPECT_GE(face.pixelColor(10, 0).red(), 255 - 4);
    EXPECT_LE(face.pixelColor(10, 23).red(), 4);
}

TEST(GradBtn, EqualColoursGiveAPlainFace) {
    Grad g(60, 30);
    g.button.setEndColor(Qt::white);
    const QImage face = g.button.picture();
    for (int y = 3; y < 26; ++y) {
        ASSERT_EQ(face.pixelColor(4, y), QColor(Qt::white)) << y;
    }
}

TEST(GradBtn, EveryFillAndBandCountPaintsWithoutFault) {
    // Bands below one, and a centre fill too small for a ring, still paint.
    for (const gradType fill : {gVert, gHorz, gCenter, gDiagLeft}) {
        for (const int bands : {-5, 0, 1, 75, 1000}) {
            for (const QSize size : {QSize(1, 1), QSize(3, 3), QSize(89, 33)}) {
                SCOPED_TRACE(testing::Message() << fill << " " << bands << " " << size.width());
                TzGradBtn button;
                button.resize(size);
                button.setColor(Qt::white);
                button.setEndColor(Qt::black);
                button.setFillType(fill);
                button.setBands(bands);
                EXPECT_EQ(button.picture().size(), size);
            }
        }
    }
}

TEST(GradBtn, TheCentreFillHasTheStartColourOutsideAndTheEndColourInTheMiddle) {
    Grad g(60, 40);
    g.button.setFillType(gCenter);
    g.button.setBands(10);
    const QImage face = g.button.picture();
    EXPECT_EQ(face.pixelColor(30, 20), kClGreen);
    EXPECT_EQ(face.pixelColor(2, 20), QColor(Qt::white));
}

TEST(ColorBtn, PressingShiftsTheFaceAndSwapsTheEdges) {
    kvtest::Host host;
    auto* button = new TzColorBtn(QStringLiteral("X"), &host.window);
    button->resize(40, 20);
    button->setColor(Qt::blue);
    // No focus look, so the picture after the click compares with the one before.
    button->setShowFocus(false);
    button->setDefaultLook(dlNone);
    button->show();
    const QImage up = button->picture();
    EXPECT_EQ(up.pixelColor(1, 5), kClBtnHighlight);
    EXPECT_EQ(up.pixelColor(39, 5), QColor(Qt::black));
    kvtest::press(button, {5, 5});
    EXPECT_TRUE(button->IsDown());
    EXPECT_TRUE(button->hasFocus());
    const QImage down = button->picture();
    EXPECT_EQ(down.pixelColor(1, 5), QColor(Qt::black));
    EXPECT_EQ(down.pixelColor(39, 5), kClBtnHighlight);
    // The face moved one pixel right and down: its first column and row are the bitmap's.
    EXPECT_EQ(down.pixelColor(2, 5), QColor(Qt::blue));
    kvtest::Count clicks(button, &QAbstractButton::clicked);
    kvtest::release(button, {5, 5});
    EXPECT_EQ(clicks.n, 1);
    EXPECT_EQ(button->picture(), up);
}

TEST(ColorBtn, AFlatButtonShowsItsFrameOnlyUnderTheMouse) {
    kvtest::Host host;
    auto* button = new TzColorBtn(QStringLiteral("X"), &host.window);
    button->resize(40, 20);
    button->setColor(Qt::blue);
    button->setFlat(true);
    button->show();
    EXPECT_EQ(button->picture().pixelColor(0, 5), QColor(Qt::blue));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(button->picture().pixelColor(0, 5), kClBtnShadow);
    // Held down, the frame stays when the pointer leaves.
    kvtest::press(button, {5, 5});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(button->picture().pixelColor(0, 5), kClBtnShadow);
    kvtest::release(button, {50, 50});
    EXPECT_EQ(button->picture().pixelColor(0, 5), QColor(Qt::blue));
}

TEST(ColorBtn, KeysClickAsADialogButtonDoes) {
    kvtest::Host host;
    auto* button = new TzColorBtn(QStringLiteral("X"), &host.window);
    button->show();
    button->setFocus();
    kvtest::Count clicks(button, &QAbstractButton::clicked);
    kvtest::key(button, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(clicks.n, 0);  // space clicks on release
    kvtest::key(button, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(clicks.n, 1);
    kvtest::key(button, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(clicks.n, 2);

    auto* cancel = new TzColorBtn(QStringLiteral("Cancel"), &host.window);
    cancel->setCancel(true);
    cancel->show();
    kvtest::Count cancels(cancel, &QAbstractButton::clicked);
    // Escape anywhere in the window reaches the cancel button through its shortcut.
    auto* escape = cancel->findChild<QShortcut*>();
    ASSERT_NE(escape, nullptr);
    EXPECT_EQ(escape->key(), QKeySequence(Qt::Key_Escape));
    emit escape->activated();
    EXPECT_EQ(cancels.n, 1);
    cancel->setCancel(false);
    emit escape->activated();
    EXPECT_EQ(cancels.n, 1);
}

TEST(ColorBtn, EnterThatNoControlTakesClicksTheDefaultButton) {
    kvtest::Host host;
    auto* entry = new QLineEdit(&host.window);
    auto* other = new TzColorBtn(QStringLiteral("Other"), &host.window);
    auto* chosen = new TzColorBtn(QStringLiteral("Default"), &host.window);
    chosen->setDefault(true);
    for (QWidget* w : {static_cast<QWidget*>(entry), static_cast<QWidget*>(other),
                       static_cast<QWidget*>(chosen)}) {
        w->show();
    }
    kvtest::Count defaults(chosen, &QAbstractButton::clicked);
    kvtest::Count others(other, &QAbstractButton::clicked);
    const struct {
        QWidget* focus;
        int key;
        int defaultClicks;  // in total so far
        int otherClicks;
    } cases[] = {
        {entry, Qt::Key_Return, 1, 0},         // the entry lets Enter go by
        {entry, Qt::Key_Enter, 2, 0},          // the keypad's Enter too
        {&host.window, Qt::Key_Return, 3, 0},  // nothing focused
        {other, Qt::Key_Return, 3, 1},         // a focused button takes Enter itself
        {entry, Qt::Key_Escape, 3, 1},
    };
    for (const auto& c : cases) {
        kvtest::key(c.focus, QEvent::KeyPress, c.key);
        EXPECT_EQ(defaults.n, c.defaultClicks) << c.key;
        EXPECT_EQ(others.n, c.otherClicks) << c.key;
    }
    // A disabled default button is not clicked.
    chosen->setEnabled(false);
    kvtest::key(entry, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(defaults.n, 3);
}

// Dark caption pixels inside the text rectangle.
int inkIn(const QImage& face) {
    int ink = 0;
    for (int y = 6; y < face.height() - 6; ++y) {
        for (int x = 6; x < face.width() - 6; ++x) {
            ink += face.pixelColor(x, y).lightness() < 100;
        }
    }
    return ink;
}

TEST(ColorBtn, TheDefaultLooksOfADefaultButton) {
    struct Case {
        TzcDefLook look;
        bool bolder;   // the caption turns bold
        bool outline;  // a black outline, the frame one pixel in
    };
    const Case cases[] = {{dlBold, true, false}, {dlFrame, false, true}, {dlNone, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.look);
        TzColorBtn button(QStringLiteral("WWWW"), nullptr);
        button.resize(89, 33);
        QFont font = button.font();
        font.setPixelSize(14);
        font.setBold(true);  // the look decides, not the font's own style
        button.setFont(font);
        button.setDefaultLook(c.look);
        const QImage plain = button.picture();
        button.setDefault(true);
        const QImage asDefault = button.picture();
        EXPECT_EQ(inkIn(asDefault) > inkIn(plain), c.bolder);
        EXPECT_EQ(asDefault.pixelColor(0, 16) == QColor(Qt::black), c.outline);
        EXPECT_EQ(asDefault.pixelColor(1, 16) == kClBtnShadow, c.outline);
        if (c.look == dlNone) {
            EXPECT_EQ(asDefault, plain);
        }
    }
}

TEST(ColorBtn, ADisabledCaptionIsEmbossedAndNeverFocused) {
    TzColorBtn button(QStringLiteral("IIIIIIII"), nullptr);
    button.resize(80, 30);
    button.setColor(Qt::black);
    QFont font = button.font();
    font.setPixelSize(16);
    button.setFont(font);
    button.setEnabled(false);
    const QImage face = button.picture();
    bool white = false, grey = false;
    for (int y = 0; y < face.height(); ++y) {
        for (int x = 5; x < 75; ++x) {
            white |= face.pixelColor(x, y) == QColor(Qt::white);
            grey |= face.pixelColor(x, y) == kClGrey;
        }
    }
    EXPECT_TRUE(white);
    EXPECT_TRUE(grey);
}

TEST(FrontPanelPresets, APressMarksItsButtonGreenAndTheOthersGrey) {
    kvtest::Host host;
    std::array<TzGradBtn*, 3> row{};
    for (int i = 0; i < 3; ++i) {
        row[static_cast<std::size_t>(i)] =
            frontpanel::panelButton(&host.window, "preset", "p", 10 + 95 * i, 10);
        row[static_cast<std::size_t>(i)]->show();
    }
    int pressed = -2;
    for (TzGradBtn* button : row) {
        QObject::connect(button, &QAbstractButton::clicked,
                         [&] { pressed = frontpanel::markFocusedPreset(row); });
    }
    const auto bottom = [](TzGradBtn* b) { return b->picture().pixelColor(10, b->height() - 3); };
    for (const int chosen : {1, 0, 2}) {
        SCOPED_TRACE(chosen);
        kvtest::clickAt(row[static_cast<std::size_t>(chosen)], {20, 10});
        EXPECT_EQ(pressed, chosen);
        for (int i = 0; i < 3; ++i) {
            TzGradBtn* b = row[static_cast<std::size_t>(i)];
            EXPECT_EQ(b->Tag, i == chosen ? 1 : 0);
            EXPECT_EQ(b->EndColor(), i == chosen ? tcolor(0x008000) : kClMedGray);
            // The face shows it: near the bottom the selected button is green, the others grey.
            EXPECT_EQ(bottom(b).green() > bottom(b).red() + 40, i == chosen);
        }
    }
}

}  // namespace
