/*
 * Checks the window-free front panel geometry: computeLayout turns a LayoutInput (view, zoom
 * state, video definition, screen, monitors, debug panel) into rectangles, sizes and optional show
 * flags, which are compared against fixed pixel values. Each helper it relies on is also tested
 * alone: the video definition from the format selector and read-outs, the zoom cycle, picture
 * fitting, nearest-monitor choice, and the window title with the caption table. The PrintTo
 * overloads make gtest print failing Qt geometry values as numbers.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "frontpanel/captions.h"
#include "frontpanel/layout_logic.h"

using frontpanel::computeLayout;
using frontpanel::FormatItem;
using frontpanel::LayoutInput;
using frontpanel::ZoomItem;

// Defined at global scope, where QRect, QPoint and QSize live, so gtest can find these overloads
// when it prints a failed comparison.
inline void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.left() << "," << r.top() << " " << r.width() << "x" << r.height();
}

inline void PrintTo(const QPoint& p, std::ostream* out) {
    *out << p.x() << "," << p.y();
}

inline void PrintTo(const QSize& s, std::ostream* out) {
    *out << s.width() << "x" << s.height();
}

TEST(Layout, VideoDefinitionFollowsTheFormatAndTheReadOuts) {
    struct Case {
        FormatItem format;
        const char* width;
        const char* height;
        int expectWidth;
        int expectHeight;
    };
    // Valid read-outs keep the height and take the width from the shape: 720 x 540 for 4:3 and 960
    // x 540 for 16:9. Dashes or zeros fall back to 960 x 540, and "70000" keeps only its low 16
    // bits, 70000 - 65536 = 4464.
    const Case cases[] = {
        {FormatItem::FourThirds, "720", "576", 720, 540},
        {FormatItem::SixteenNinths, "720", "576", 960, 540},
        {FormatItem::OneToOne, "720", "576", 720, 576},
        {FormatItem::Auto, "- - - -", "- - - -", 960, 540},
        {FormatItem::OneToOne, "0", "0", 960, 540},
        {FormatItem::Auto, "70000", "480", 4464, 480},  // the low 16 bits
    };
    for (const Case& c : cases) {
        const auto def = frontpanel::videoDefinition(c.format, c.width, c.height);
        EXPECT_EQ(def.width, c.expectWidth) << c.width;
        EXPECT_EQ(def.height, c.expectHeight) << c.height;
    }
}

TEST(Layout, ExpertViewPlacesTheSmallVideoAndItsGlassAtEveryScale) {
    LayoutInput in;
    in.expert = true;
    in.savedPos = {40, 30};
    auto out = computeLayout(in);
    EXPECT_DOUBLE_EQ(out.layoutScale, 1.0);
    EXPECT_EQ(out.graphVideo, QRect(190, 332, 398, 224));
    // The glass is the video rectangle grown by 9 on each side: 190 - 9 = 181, 332 - 9 = 323, 398
    // + 18 = 416 and 224 + 18 = 242.
    EXPECT_EQ(out.glass, QRect(181, 323, 416, 242));
    EXPECT_EQ(out.client, QSize(1241, 731));
    EXPECT_EQ(out.decoding.topLeft(), QPoint(1060, 0));
    EXPECT_EQ(out.instruments.topLeft(), QPoint(0, 566));
    EXPECT_EQ(out.quit.topLeft(), QPoint(1060, 566));
    EXPECT_EQ(out.windowPos, QPoint(40, 30));
    EXPECT_TRUE(*out.settingsShown && *out.traceShown && *out.graphVideoShown);
    EXPECT_FALSE(*out.vlcVideoShown);
    EXPECT_FALSE(out.glassShown.has_value()) << "the expert view leaves the glass as it is";

    // A form scaled to 125 %: the video keeps its place on the design grid.
    in.tuner.setHeight(708);
    out = computeLayout(in);
    EXPECT_EQ(out.graphVideo.left(), 238);

    // With libVLC its window takes the same place.
    in.tuner.setHeight(566);
    in.libVlc = true;
    out = computeLayout(in);
    EXPECT_EQ(out.vlcVideo, QRect(190, 332, 398, 224));
    EXPECT_TRUE(*out.vlcVideoShown);
    EXPECT_FALSE(*out.graphVideoShown);
}

TEST(Layout, VideoViewSizesThePictureForTheScreen) {
    LayoutInput in;
    in.definition = frontpanel::videoDefinition(FormatItem::SixteenNinths, "", "");

    // "x1" on a wide screen: the whole 960 x 540, the columns pushed outwards.
    auto out = computeLayout(in);
    EXPECT_EQ(out.glass, QRect(170, 13, 960, 540));
    EXPECT_EQ(out.decoding.left(), 1130);
    EXPECT_EQ(out.instruments.topLeft(), QPoint(35, 566));
    EXPECT_EQ(out.quit.left(), 35 + 1060);
    EXPECT_EQ(out.client, QSize(1311, 731));
    // The glass begins at x 170 and the decoding column at its right edge, 170 + 960 = 1130. The
    // video sits 9 inside the glass on every side: 179 = 170 + 9 and 942 = 960 - 18.
    EXPECT_EQ(out.graphVideo, QRect(179, 22, 942, 522)) << "the layout grew: inset 9";
    EXPECT_FALSE(*out.settingsShown);
    EXPECT_FALSE(*out.traceShown);

    // A narrower screen: the picture shrinks until the columns fit beside it.
    in.screenWidth = 1280;
    out = computeLayout(in);
    EXPECT_EQ(out.glass.width(), 913);
    // The chosen width fills the screen exactly: 170 + 5 + 913 + 180 + 12 = 1280.
    EXPECT_LE(170 + 5 + out.glass.width() + 180 + 12, 1280);

    // "adapt" on a screen narrower than the columns keeps a positive size.
    in.zoom = ZoomItem::Adapt;
    in.zoomState = 4;
    in.screenWidth = 300;
    out = computeLayout(in);
    // With a screen of 300, the width left beside the columns would be negative, so the layout
    // must still give a positive size.
    EXPECT_GT(out.glass.width(), 0);
    EXPECT_GT(out.glass.height(), 0);
}

TEST(Layout, MaxiFillsTheWindowsMonitor) {
    LayoutInput in;
    in.zoom = ZoomItem::Maxi;
    in.zoomState = 1;
    in.definition = frontpanel::videoDefinition(FormatItem::OneToOne, "720", "576");
    auto out = computeLayout(in);
    // A 720 x 576 picture at 1:1 filling a height of 1080 is 1080 × 720 / 576 = 1350 wide, and it
    // is centred at (1920 - 1350) / 2 = 285.
    EXPECT_EQ(out.glass, QRect(285, 0, 1350, 1080));
    EXPECT_EQ(out.client, QSize(1920, 1080));
    EXPECT_EQ(out.border, frontpanel::Border::None);
    EXPECT_FALSE(*out.tunerShown || *out.decodingShown || *out.instrumentsShown);

    // Zoom state 2 keeps the instrument row.
    in.zoomState = 2;
    out = computeLayout(in);
    EXPECT_TRUE(*out.instrumentsShown);
    EXPECT_FALSE(*out.tunerShown);

    // The monitor nearest the window, not the first one.
    in.monitors = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    // x 2000 lies inside the second monitor, so the window moves to that monitor's top-left corner
    // and takes its size as the screen.
    in.windowPos = {2000, 100};
    out = computeLayout(in);
    EXPECT_EQ(out.monitorIndex, 1);
    EXPECT_EQ(out.windowPos, QPoint(1920, 0));
    EXPECT_EQ(out.screenWidth, 1280);
    EXPECT_EQ(out.screenHeight, 1024);
}

TEST(Layout, TheDebugPanelSizesTheWindow) {
    // The debug panel under the instrument row, the carrier panel right of the decoding column;
    // the window keeps within the screen less its frame.
    // On a narrower screen the carrier panel ends at the window's edge.
    const struct {
        QSize screen;
        QSize frame;
        QSize client;
        int carrierWidth;
    } cases[] = {
        {{2560, 1440}, {1070, 730}, {1240 + 932 + 32, 730 + 469}, 932},
        {{1920, 1080}, {1070, 730}, {1920, 1080}, 1920 - 1240},
        {{1920, 1080}, {1080, 760}, {1910, 1050}, 1910 - 1240},
        {{2204, 1199}, {1070, 730}, {2204, 1199}, 932},
    };
    for (const auto& c : cases) {
        LayoutInput in;
        in.expert = true;
        in.debugVisible = true;
        in.windowPos = {12, 34};
        in.screenWidth = c.screen.width();
        in.screenHeight = c.screen.height();
        in.frame = c.frame;
        const auto out = computeLayout(in);
        EXPECT_EQ(out.savedPos, QPoint(12, 34));
        EXPECT_EQ(out.client, c.client) << c.screen.width() << " x " << c.screen.height();
        EXPECT_EQ(out.debugCarrier, QRect(1240, 0, c.carrierWidth, 709));
    }
    // In the video view the carrier panel follows the decoding column, which then lies further
    // right: no column covers it, and the window takes it in.
    LayoutInput in;
    in.debugVisible = true;
    in.definition = {960, 540};
    in.screenWidth = 2560;
    in.screenHeight = 1440;
    const auto out = computeLayout(in);
    ASSERT_GT(out.decoding.left(), 1060);
    EXPECT_EQ(out.debugCarrier, QRect(out.decoding.right() + 1, 0, 932, 709));
    // The window's width is the carrier panel's right edge plus one plus the 32 margin also seen
    // in the expert cases.
    EXPECT_EQ(out.client.width(), out.debugCarrier.right() + 1 + 32);
}

TEST(Layout, TheZoomCyclePassesEveryView) {
    using frontpanel::ZoomCycleState;
    // Each call without debug advances one step: x1, then maxi in state 1, then maxi in state 3,
    // then adapt in state 4, then the expert view, and back to x1 in state 0.
    ZoomCycleState state{false, 0, ZoomItem::X1};
    struct Step {
        bool expert;
        int zoomState;
        ZoomItem zoom;
    };
    const Step expected[] = {{false, 1, ZoomItem::Maxi},
                             {false, 3, ZoomItem::Maxi},
                             {false, 4, ZoomItem::Adapt},
                             {true, 4, ZoomItem::Adapt},
                             {false, 0, ZoomItem::X1}};
    for (const Step& step : expected) {
        state = *frontpanel::nextZoom(state, false);
        EXPECT_EQ(state.expert, step.expert);
        EXPECT_EQ(state.zoomState, step.zoomState);
        EXPECT_EQ(state.zoom, step.zoom);
    }
    EXPECT_FALSE(frontpanel::nextZoom(state, true).has_value()) << "Esc does nothing in debug";

    // Maxi maps state 0 to 3 but keeps 2, adapt always gives 4, and x1 always gives 0.
    EXPECT_EQ(frontpanel::zoomStateForItem(ZoomItem::Maxi, 0), 3);
    EXPECT_EQ(frontpanel::zoomStateForItem(ZoomItem::Maxi, 2), 2);
    EXPECT_EQ(frontpanel::zoomStateForItem(ZoomItem::Adapt, 1), 4);
    EXPECT_EQ(frontpanel::zoomStateForItem(ZoomItem::X1, 3), 0);
}

// The picture is scaled by the larger of the two ratios so it covers the box, then centred, with
// the overflow going negative. For 100 x 200 into 50 x 60 the scale is 0.5, giving 50 x 100 at y
// (60 - 100) / 2 = -20. A zero dimension on either side gives an empty rectangle.
TEST(Layout, APictureIsFittedKeepingItsShape) {
    EXPECT_EQ(frontpanel::fitPicture({100, 200}, {50, 60}), QRect(0, -20, 50, 100));
    EXPECT_EQ(frontpanel::fitPicture({200, 100}, {60, 50}), QRect(-20, 0, 100, 50));
    EXPECT_EQ(frontpanel::fitPicture({0, 100}, {60, 50}), QRect());
    EXPECT_EQ(frontpanel::fitPicture({1, 1}, {0, 50}), QRect());
}

// Only some NIM values have a title; 0 and 8 give none.
TEST(Captions, TheTitleNamesTheNimsRange) {
    EXPECT_EQ(frontpanel::windowTitleFor(3)->toStdString(),
              "KELVARIONE v1.0.1p - Receiver/Analyser DVB-S/S2 950 MHz to 2150 MHz - SRmini=65 "
              "kS/s - for Kelvarioner");
    EXPECT_TRUE(
        frontpanel::windowTitleFor(6)->endsWith("SRmini=25 kS/s - for "
                                                "Kelvarioner/Kelvarioner-Nox"));
    EXPECT_FALSE(frontpanel::windowTitleFor(0).has_value());
    EXPECT_FALSE(frontpanel::windowTitleFor(8).has_value());
    // Each control has one row, with a caption in each language.
    std::set<std::string> names;
    // Each control name may appear once, and both its English and its French captions must be
    // non-empty.
    for (const auto& caption : frontpanel::captionTable()) {
        EXPECT_TRUE(names.insert(caption.control).second) << caption.control;
        EXPECT_STRNE(caption.english, "") << caption.control;
        EXPECT_STRNE(caption.french, "") << caption.control;
    }
}

TEST(Layout, TheSettingsPlaceTheWindowOnTheNearestMonitor) {
    // The third monitor sits left of the first, at negative x, so a window far to the left must
    // pick index 2 rather than the first in the list.
    const std::vector<QRect> monitors = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024),
                                         QRect(-1280, 0, 1280, 1024)};
    const struct {
        QRect window;
        int monitor;
    } cases[] = {
        {QRect(100, 100, 1241, 700), 0},    // wholly on the first
        {QRect(1800, 100, 1241, 700), 1},   // mostly on the second
        {QRect(3400, 100, 1241, 700), 1},   // right of every monitor
        {QRect(-3000, 100, 1241, 700), 2},  // left of every monitor
        {QRect(100, 5000, 400, 300), 0},    // below the first
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frontpanel::nearestMonitor(monitors, c.window), c.monitor) << c.window.x();
    }
}
