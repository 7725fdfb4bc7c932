// The toolkit's shared patterns, the painted faces, the lent canvas and the movable panel.

#include <gtest/gtest.h>

#include <QLabel>
#include <functional>
#include <memory>

#include "controls/color_buttons.h"
#include "controls/flat_edit.h"
#include "controls/on_off.h"
#include "controls/toolkit.h"
#include "tests/controls_events.h"

namespace {

using namespace controls;

// SteelBrush is an 8×8 tile, white at (1,1) and (7,7), with silver pixels beside them.
// GrayedPattern is 12×12 and grey exactly where x is odd and y is even.
TEST(SharedPatterns, SteelAndGrayedHaveTheirDots) {
    const QImage& steel = SteelBrush();
    ASSERT_EQ(steel.size(), QSize(8, 8));
    EXPECT_EQ(steel.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(steel.pixelColor(7, 7), QColor(Qt::white));
    EXPECT_EQ(steel.pixelColor(0, 1), kClSilver);
    EXPECT_EQ(steel.pixelColor(1, 2), kClSilver);

    const QImage& grayed = GrayedPattern();
    ASSERT_EQ(grayed.size(), QSize(12, 12));
    int dots = 0;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool grey = grayed.pixelColor(x, y) == kClGrey;
            dots += grey;
            EXPECT_EQ(grey, x % 2 == 1 && y % 2 == 0) << x << "," << y;
        }
    }
    // Six odd columns times six even rows gives 36 grey dots; any other count means a dot is
    // missing or stray.
    EXPECT_EQ(dots, 36);
}

// A change made after a control's first paint shows at its next paint exactly as on a control
// that had it from the start: captions set by the settings load after the window is shown,
// the language switch, colours that come from the parent.
TEST(Faces, ChangesAfterTheFirstPaintArePainted) {
    // Each case builds one control on the parent it is given, then applies one change to it after
    // it has been painted.
    struct Case {
        const char* what;
        std::function<QWidget*(QWidget* parent)> make;
        std::function<void(QWidget* control)> change;
    };
    // The static cast means every control given a caption change this way must derive from
    // QAbstractButton.
    const auto setText = [](const char* text) {
        return [text](QWidget* w) { static_cast<QAbstractButton*>(w)->setText(text); };
    };
    // A gradient button running from white to medium grey, 78×24, so an empty caption and a
    // one-character sign both fit and repaint inside the same face.
    const auto grad = [](const char* caption) {
        return [caption](QWidget* parent) {
            auto* button = new TzGradBtn(QString::fromLatin1(caption), parent);
            button->setColor(Qt::white);
            button->setEndColor(kClMedGray);
            button->setGeometry(0, 0, 78, 24);
            return button;
        };
    };
    const auto check = [](QWidget* parent) {
        auto* box = new TzcCheckBox(QStringLiteral("Voir images Web"), parent);
        box->setFrameStyle(zcbtNormal);
        box->setParentColor(true);
        box->setGeometry(0, 0, 120, 20);
        return box;
    };
    const auto rocker = [](QWidget* parent) {
        auto* control = new TzcLightOnOff(QStringLiteral("Constell"), parent);
        control->setGeometry(0, 0, 60, 60);
        return control;
    };
    const Case cases[] = {
        {"a preset's caption", grad(""), setText("1255Mhz")},
        {"the offset's sign", grad("-"), setText("+")},
        {"a colour button's caption",
         [](QWidget* parent) {
             auto* button = new TzColorBtn(QString(), parent);
             button->setColor(Qt::yellow);
             return button;
         },
         setText("SR250")},
        {"a check box's caption", check, setText("Web pictures")},
        {"a check box's font", check,
         [](QWidget* w) {
             QFont font = w->font();
             font.setPixelSize(15);
             w->setFont(font);
         }},
        {"a check box on its parent's colour", check,
         [](QWidget* w) {
             QPalette palette = w->parentWidget()->palette();
             palette.setColor(QPalette::Window, Qt::cyan);
             w->parentWidget()->setPalette(palette);
         }},
        {"a switch's caption", rocker, setText("Get TS")},
    };
    // A control shown on its window, painted there as it is now.
    const auto shownPicture = [](QWidget* control) {
        control->show();
        QApplication::processEvents();
        return control->grab().toImage();
    };
    // For each case the control is grabbed, changed and grabbed again; a second control gets the
    // same change before its first paint. "before" must differ from "wanted", or the case proves
    // nothing. "after" must then equal "wanted".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::Host host;
        QWidget* control = c.make(&host.window);
        const QImage before = shownPicture(control);
        c.change(control);
        const QImage after = shownPicture(control);

        // A separate host keeps the reference control from sharing a window, palette or font with
        // the one under test.
        kvtest::Host fresh;
        QWidget* expected = c.make(&fresh.window);
        c.change(expected);
        const QImage wanted = shownPicture(expected);
        EXPECT_NE(before, wanted) << "the change shows";
        EXPECT_EQ(after, wanted);
    }
}

TEST(CompCanvas, MisuseRaisesItsMessagesAndLeavesTheStateAlone) {
    QLabel target;
    target.resize(40, 30);
    TzCompCanvas canvas;
    // The lambda returns the exception's text, or an empty string when the call raised nothing, so
    // a wrong call that does not raise fails the comparison.
    const auto message = [](auto call) {
        try {
            call();
        } catch (const EzCompCanvasException& e) {
            return QString::fromLatin1(e.what());
        }
        return QString();
    };
    // Without a control StartPaint raises, and EndPaint raises before any period has begun.
    EXPECT_EQ(message([&] { canvas.StartPaint(); }), "No component to draw on");
    EXPECT_EQ(message([&] { canvas.EndPaint(); }), "We are not drawing");
    canvas.setControlComponent(&target);
    // Outside a drawing period there is no window to read from.
    EXPECT_EQ(message([&] { canvas.Pixels(QPoint(1, 1)); }), "We are not drawing");
    canvas.StartPaint();
    // A second StartPaint raises but leaves the open period in place, as the check on drawing()
    // below confirms.
    EXPECT_EQ(message([&] { canvas.StartPaint(); }), "We are allready drawing");
    EXPECT_TRUE(canvas.drawing());
    canvas.EndPaint();
    EXPECT_FALSE(canvas.drawing());
}

// Every period hands out a new painter in its default state, with a black pen, not the red one set
// before. What earlier periods drew stays in drawn(): the red square from the first period and the
// blue one from the second are both there.
TEST(CompCanvas, EachPeriodLendsAFreshPainterAndWhatIsDrawnStays) {
    QLabel target;
    target.resize(40, 30);
    TzCompCanvas canvas;
    canvas.setControlComponent(&target);
    canvas.StartPaint();
    QPainter* first = canvas.Canvas();
    first->setPen(Qt::red);
    first->fillRect(0, 0, 10, 10, Qt::red);
    canvas.EndPaint();
    canvas.StartPaint();
    EXPECT_NE(canvas.Canvas(), first);
    EXPECT_EQ(canvas.Canvas()->pen().color(), QColor(Qt::black));
    canvas.Canvas()->fillRect(20, 0, 10, 10, Qt::blue);
    canvas.EndPaint();
    EXPECT_EQ(canvas.drawn().pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(canvas.drawn().pixelColor(25, 5), QColor(Qt::blue));

    // What was drawn shows over the control's own painting.
    const QImage shown = target.grab().toImage();
    // Grabbing the label renders the canvas image over the label's own painting, so pixel (5,5) is
    // red.
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::red));
}

// A control that shows pictures of its own, as a video window does, and counts its paintings.
class PictureWindow : public QWidget, public TzCanvasHost {
  public:
    PictureWindow() {
        resize(40, 30);
        // RGB32 has no alpha, so the picture is always opaque under the canvas layer.
        picture = QImage(size(), QImage::Format_RGB32);
        picture.fill(Qt::darkGray);
    }
    // After a new picture, reads and grabs show that picture and no longer the earlier drawing, as
    // the test below checks with green.
    void showPicture(const QColor& colour) {
        picture.fill(colour);
        coverCanvasLayer();
        update();
    }
    // A layer pixel wins only when it is fully opaque (alpha 255). Pixels the canvas never
    // touched, or only partly covered, fall through to the picture.
    QRgb shownPixel(QPoint at) const override {
        const QImage* drawn = canvasLayer();
        return drawn && qAlpha(drawn->pixel(at)) == 255 ? drawn->pixel(at) : picture.pixel(at);
    }
    QImage picture;
    int paints = 0;

  protected:
    // Counts every paint so a test can show that a read-only period causes none. Paints the
    // picture first and then the canvas layer on top.
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter painter(this);
        painter.drawImage(0, 0, picture);
        if (const QImage* drawn = canvasLayer()) {
            painter.drawImage(0, 0, *drawn);
        }
    }
};

TEST(CompCanvas, TheReadPixelIsWhatTheControlShows) {
    // A plain control: its own painting, with what the canvas drew over it.
    QLabel label;
    label.resize(40, 30);
    QPalette palette = label.palette();
    // With auto-fill on, the label paints this colour everywhere the canvas has not drawn, so
    // (30,20) reads 0x204080.
    palette.setColor(QPalette::Window, QColor(0x20, 0x40, 0x80));
    label.setPalette(palette);
    label.setAutoFillBackground(true);
    TzCompCanvas canvas;
    canvas.setControlComponent(&label);
    canvas.StartPaint();
    EXPECT_EQ(canvas.Pixels(QPoint(30, 20)), qRgb(0x20, 0x40, 0x80));
    canvas.Canvas()->fillRect(0, 0, 10, 10, Qt::red);
    // Reads inside a period already see what was drawn earlier in that same period.
    EXPECT_EQ(canvas.Pixels(QPoint(5, 5)), qRgb(255, 0, 0));
    canvas.EndPaint();

    // A control with pictures of its own: the drawing lasts until its next picture.
    kvtest::Host host;
    auto* window = new PictureWindow;
    window->setParent(&host.window);
    window->show();
    QCoreApplication::processEvents();
    canvas.setControlComponent(window);
    const auto read = [&canvas] {
        canvas.StartPaint();
        const QRgb shown = canvas.Pixels(QPoint(5, 5));
        canvas.EndPaint();
        return shown;
    };
    canvas.StartPaint();
    canvas.Canvas()->fillRect(window->rect(), QColor(0xA0, 0xA0, 0xA4));
    canvas.EndPaint();
    // For a TzCanvasHost control the drawing goes to the control's own layer, not to the canvas's
    // image, so drawn() stays null.
    EXPECT_TRUE(canvas.drawn().isNull());
    EXPECT_EQ(read(), qRgb(0xA0, 0xA0, 0xA4));
    EXPECT_EQ(window->grab().toImage().pixel(20, 20), qRgb(0xA0, 0xA0, 0xA4));
    window->showPicture(Qt::green);
    EXPECT_EQ(read(), qRgb(0, 255, 0));
    EXPECT_EQ(window->grab().toImage().pixel(20, 20), qRgb(0, 255, 0));

    // A period that only reads repaints nothing: the control's picture is left alone.
    QCoreApplication::processEvents();
    const int paints = window->paints;
    read();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->paints, paints);

    // Freed while drawing into it: the period closes.
    canvas.StartPaint();
    canvas.Canvas()->fillRect(0, 0, 4, 4, Qt::blue);
    delete window;
    EXPECT_FALSE(canvas.drawing());
    EXPECT_EQ(canvas.ControlComponent(), nullptr);
}

TEST(CompCanvas, FreeingTheControlWhileDrawingClosesThePeriod) {
    auto* target = new QLabel;
    target->resize(20, 20);
    TzCompCanvas canvas;
    canvas.setControlComponent(target);
    canvas.StartPaint();
    delete target;
    EXPECT_FALSE(canvas.drawing());
    EXPECT_EQ(canvas.ControlComponent(), nullptr);
    // Once the period has closed because the control was freed, EndPaint has nothing to end and
    // raises.
    EXPECT_THROW(canvas.EndPaint(), EzCompCanvasException);
}

struct PanelCase {
    const char* name;
    QPoint grab;
    QPoint drop;
    QPoint expected;
};

TEST(MovePanel, ADragEndsInsideTheParent) {
    // The panel starts at (50,50), 40×30, in a 300×200 parent. Grabbing at (5,5) and dropping at
    // (25,15) moves it by (20,10), to (70,60). Far drops are clamped to 300−40−1 = 259 and
    // 200−30−1 = 169, or to 0. A drop at the grab point leaves it at (50,50).
    const PanelCase cases[] = {
        {"inside", {5, 5}, {25, 15}, {70, 60}},
        {"beyond right and bottom", {5, 5}, {400, 400}, {300 - 40 - 1, 200 - 30 - 1}},
        {"above and left", {5, 5}, {-200, -200}, {0, 0}},
        {"no move", {5, 5}, {5, 5}, {50, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::Host host;
        QWidget parent(&host.window);
        parent.setGeometry(0, 0, 300, 200);
        // A sibling covering the whole parent and raised above the panel, so the last-child check
        // below shows that the drop itself brought the panel to the front.
        QWidget other(&parent);
        auto* panel = new TzMovePanel(&parent);
        panel->setGeometry(50, 50, 40, 30);
        other.setGeometry(0, 0, 300, 200);
        other.raise();
        parent.show();
        int updates = 0;
        // OnBeforeUpdate must fire exactly once per drag, including the drag that does not move
        // the panel.
        panel->OnBeforeUpdate = [&](TzMovePanel*, int&, int&, int&, int&) { ++updates; };
        kvtest::press(panel, c.grab);
        kvtest::moveTo(panel, c.drop);
        kvtest::release(panel, c.drop);
        EXPECT_EQ(panel->pos(), c.expected);
        EXPECT_EQ(updates, 1);
        // Every drop brings the panel to the front.
        EXPECT_EQ(parent.children().last(), panel);
    }
}

TEST(MovePanel, StickingRightOldStyleMovesWithoutAligning) {
    QWidget parent;
    parent.resize(300, 200);
    TzMovePanel panel(&parent);
    panel.setGeometry(10, 20, 40, 30);
    panel.setStickWhere(stRight);
    // Sticking right in the old style moves the panel to 300−40 = 260 and keeps its size and y.
    // Unlike the drag limit there is no −1, and alignedTo stays stNone.
    EXPECT_EQ(panel.geometry(), QRect(260, 20, 40, 30));
    EXPECT_EQ(panel.alignedTo(), stNone);
    panel.setStickOldStyle(false);
    EXPECT_EQ(panel.alignedTo(), stRight);
    // With the old style off the panel is aligned to the right, taking the parent's full height
    // from y = 0.
    EXPECT_EQ(panel.geometry(), QRect(260, 0, 40, 200));
}

TEST(MovePanel, TheHandlerMayChangeTheNewBounds) {
    QWidget parent;
    parent.resize(300, 200);
    TzMovePanel panel(&parent);
    panel.setGeometry(10, 20, 40, 30);
    // The handler receives the new bounds by reference, and whatever it writes is what DoUpdate
    // applies.
    panel.OnBeforeUpdate = [](TzMovePanel*, int& x, int& y, int& w, int& h) {
        x = 100, y = 90, w = 50, h = 20;
    };
    panel.DoUpdate();
    EXPECT_EQ(panel.geometry(), QRect(100, 90, 50, 20));
}

}  // namespace
