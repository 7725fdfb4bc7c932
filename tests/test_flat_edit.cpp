// The flat check box and the memo.

#include <gtest/gtest.h>

#include <functional>

#include "controls/flat_edit.h"
#include "frontpanel/panel_widgets.h"
#include "tests/controls_events.h"

namespace {

using namespace controls;

// Only a change of state counts as a click: the second setChecked(true) leaves the count at 1, and
// the move back to false takes it to 2.
TEST(FlatCheckBox, WritingCheckedRunsOnClickOnlyOnAChange) {
    TzcCheckBox box(QStringLiteral("Low SR"), nullptr);
    kvtest::Count clicks(&box, &TzcCheckBox::OnClick);
    box.setChecked(true);
    EXPECT_EQ(clicks.n, 1);
    box.setChecked(true);
    EXPECT_EQ(clicks.n, 1);
    box.setChecked(false);
    EXPECT_EQ(clicks.n, 2);
    // A user's click is the same one event.
    box.click();
    EXPECT_TRUE(box.Checked());
    EXPECT_EQ(clicks.n, 3);
}

// The box starts unchecked, so with grayed allowed each click steps unchecked to partial to
// checked and back to unchecked; the box is parented to the host window, which deletes it.
TEST(FlatCheckBox, ThreeClicksWithGrayedGoRoundTheStates) {
    kvtest::Host host;
    auto* box = new TzcCheckBox(QStringLiteral("x"), &host.window);
    box->setAllowGrayed(true);
    box->show();
    std::vector<Qt::CheckState> states;
    for (int i = 0; i < 3; ++i) {
        kvtest::clickAt(box, {50, 10});
        states.push_back(box->State());
    }
    EXPECT_EQ(states,
              (std::vector<Qt::CheckState>{Qt::PartiallyChecked, Qt::Checked, Qt::Unchecked}));
}

TEST(FlatCheckBox, TheGlyphsOfEachStateAndType) {
    TzcCheckBox box(QStringLiteral("x"), nullptr);
    // With a height of 20 the 13-pixel box is centred vertically: (20 - 13) / 2 rounds down to 3,
    // which is the top in the rect below.
    box.resize(97, 20);
    box.setGlyphColor(Qt::red);
    box.setFrameStyle(zcbtAlwaysFlat);
    const QRect b = box.boxRect();
    EXPECT_EQ(b, QRect(0, 3, 13, 13));
    for (const TzcBtnGlyphType type : {zcbgNormal, zcbgType1, zcbgType2}) {
        box.setGlyphType(type);
        box.setChecked(true);
        const QImage image = box.picture();
        // The 7 by 7 glyph sits 3 pixels inside the box (3 + 7 + 3 = 13); each '#' in its rows
        // must be the glyph colour and every other pixel the glyph background.
        const char* const* rows = glyphRows(type);
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 7; ++x) {
                const QColor expected = rows[y][x] == '#' ? QColor(Qt::red) : box.GlyphBkColor();
                ASSERT_EQ(image.pixelColor(b.left() + 3 + x, b.top() + 3 + y), expected)
                    << type << " " << x << "," << y;
            }
        }
    }
    // The partial state paints a grey row one pixel above the glyph, from column 3, while column 2
    // stays background.
    box.setAllowGrayed(true);
    box.setState(Qt::PartiallyChecked);
    const QImage grayed = box.picture();
    EXPECT_EQ(grayed.pixelColor(b.left() + 3, b.top() + 2), kClGrey);
    EXPECT_EQ(grayed.pixelColor(b.left() + 2, b.top() + 2), box.GlyphBkColor());
}

TEST(FlatCheckBox, RightAlignmentPutsTheBoxAtTheRightEdge) {
    TzcCheckBox box(QStringLiteral("x"), nullptr);
    box.resize(97, 20);
    box.setAlignment(Qt::AlignRight);
    // Right aligned, the box's left edge is 97 - 13 = 84; the caption keeps a 2-pixel inset and
    // gives up the box's 17 pixels, so its width is 97 - 17 - 4 = 76.
    EXPECT_EQ(box.boxRect(), QRect(84, 3, 13, 13));
    EXPECT_EQ(box.captionRect(), QRect(2, 2, 97 - 17 - 4, 16));
    box.setAlignment(Qt::AlignLeft);
    box.setHorzAlign(zbha_Bottom);
    // Bottom placement puts the box flush with the bottom edge: 20 - 13 = 7.
    EXPECT_EQ(box.boxRect(), QRect(0, 7, 13, 13));
}

TEST(FlatCheckBox, ADisabledBoxIsGreyAndLetsClicksThrough) {
    TzcCheckBox box(QStringLiteral("x"), nullptr);
    box.resize(97, 20);
    box.setColor(Qt::yellow);
    box.setChecked(true);
    box.setEnabled(false);
    const QImage image = box.picture();
    const QRect b = box.boxRect();
    // Tick in grey on the control's colour.
    EXPECT_EQ(image.pixelColor(b.left() + 3 + 6, b.top() + 3), kClGrey);
    EXPECT_EQ(image.pixelColor(b.left() + 3, b.top() + 3), QColor(Qt::yellow));
    // A disabled box is transparent to the mouse, so clicks reach the widget below; enabling it
    // clears the attribute again.
    EXPECT_TRUE(box.testAttribute(Qt::WA_TransparentForMouseEvents));
    box.setEnabled(true);
    EXPECT_FALSE(box.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(FlatCheckBox, AFlatFrameShowsOnlyWhileHot) {
    kvtest::Host host;
    auto* box = new TzcCheckBox(QStringLiteral("x"), &host.window);
    box->resize(97, 20);
    box->show();
    // The box's corner pixel shows whether a frame is drawn: glyph background means none, the
    // button shadow colour means a frame.
    const QPoint corner = box->boxRect().topLeft();
    EXPECT_EQ(box->picture().pixelColor(corner), box->GlyphBkColor());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // The event is delivered at once, so the next picture already shows the hot state.
    QApplication::sendEvent(box, &enter);
    EXPECT_EQ(box->picture().pixelColor(corner), kClBtnShadow);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(box, &leave);
    EXPECT_EQ(box->picture().pixelColor(corner), box->GlyphBkColor());
    box->setFrameStyle(zcbtNormal);
    EXPECT_EQ(box->picture().pixelColor(corner), kClBtnShadow);
}

TEST(Memo, TheThickFrameGoesAllRoundAndTheAdvancedOneOnlyWhereAsked) {
    TzcMemo memo;
    memo.resize(60, 40);
    memo.setFrameColor(Qt::red);
    memo.setFrameStyle(zcetAlwaysFlatThickFrame);
    QImage frame = memo.framePicture();
    // The thick frame is two pixels wide on each side of the 60 by 40 memo; the third pixel in is
    // already the memo colour.
    for (const QPoint p : {QPoint(0, 20), QPoint(1, 20), QPoint(30, 0), QPoint(30, 1),
                           QPoint(59, 20), QPoint(58, 20), QPoint(30, 39), QPoint(30, 38)}) {
        EXPECT_EQ(frame.pixelColor(p), QColor(Qt::red)) << p.x() << "," << p.y();
    }
    EXPECT_EQ(frame.pixelColor(2, 20), memo.Color());

    memo.setFrameStyle(zcetAlwaysAdvFocusFrame);
    frame = memo.framePicture();
    // Without a chosen side, the advanced frame is drawn only along the bottom edge.
    EXPECT_EQ(frame.pixelColor(30, 39), QColor(Qt::red));
    EXPECT_EQ(frame.pixelColor(0, 20), memo.Color());
    EXPECT_EQ(frame.pixelColor(30, 0), memo.Color());
    memo.setFrameWhere(zcefLeft | zcefTop);
    frame = memo.framePicture();
    EXPECT_EQ(frame.pixelColor(0, 20), QColor(Qt::red));
    EXPECT_EQ(frame.pixelColor(30, 39), memo.Color());

    // The text and its scroll bar sit inside the three-pixel margin.
    EXPECT_EQ(memo.contentsRect(), QRect(3, 3, 54, 34));
}

// Shown, the memo keeps its margin: the frame painted there is not covered by the text nor by
// the scroll bar.
TEST(Memo, TheFrameShowsAroundTheShownMemo) {
    struct Case {
        const char* what;
        std::function<TzcMemo*(QWidget* parent)> make;
    };
    const Case cases[] = {
        {"a thick frame without scroll bar",
         [](QWidget* parent) {
             auto* memo = new TzcMemo(parent);
             memo->setFrameColor(Qt::red);
             memo->setFrameStyle(zcetAlwaysFlatThickFrame);
             return memo;
         }},
        {"the front panel's log memo", [](QWidget* parent) { return frontpanel::logMemo(parent); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own host window, so one memo never paints over the other.
        kvtest::Host host;
        TzcMemo* memo = c.make(&host.window);
        memo->setGeometry(10, 10, 120, 80);
        memo->setPlainText(QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix\nseven"));
        memo->show();
        // Processing events lets the show and the first paint finish before the widget is grabbed.
        QApplication::processEvents();
        const QImage shown = memo->grab().toImage();
        // The same eight frame pixels as in the unshown test, moved to a 120 by 80 memo.
        for (const QPoint p : {QPoint(0, 40), QPoint(1, 40), QPoint(60, 0), QPoint(60, 1),
                               QPoint(119, 40), QPoint(118, 40), QPoint(60, 79), QPoint(60, 78)}) {
            EXPECT_EQ(shown.pixelColor(p), memo->FrameColor()) << p.x() << "," << p.y();
        }
        EXPECT_EQ(shown.pixelColor(2, 40), memo->Color());
        // 120 - 6 = 114 and 80 - 6 = 74: the margin holds whether or not the memo has a scroll
        // bar.
        EXPECT_EQ(memo->contentsRect(), QRect(3, 3, 114, 74));
    }
}

}  // namespace
