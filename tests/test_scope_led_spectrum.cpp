// The scope, the LED and the bar spectrum.

#include <gtest/gtest.h>

#include <vector>

#include "controls/bar_spectrum.h"
#include "controls/scope.h"
#include "controls/zled.h"
#include "tests/controls_events.h"

namespace {

using namespace controls;

// A 50-wide, 101-high scope with the grid hidden and Max 100, so beam pixels are the only ones
// that differ from the face and a sample's row follows rowOf.
struct ScopeFixture {
    TzScope scope;
    ScopeFixture() {
        scope.resize(50, 101);
        scope.setShowGrid(false);
        scope.setMax(100);
    }
    // Whether beam 1 is drawn at (x, y).
    bool beamAt(int x, int y) { return scope.picture().pixelColor(x, y) == scope.Beam1Color(); }
};

// The row a sample is drawn at: 101 rows for 0..100.
int rowOf(int v) {
    // Integer division: 50 gives 100 - 5050 / 100 = 50 and 80 gives 100 - 8080 / 100 = 20, so
    // larger values are drawn higher, row 0 being the top.
    return 101 - 1 - v * 101 / 100;
}

TEST(Scope, ThePushedSampleEntersAtTheRightAndTheTraceMovesLeftOnePixel) {
    ScopeFixture f;
    f.scope.setChannel1(50);
    f.scope.Push();
    // Column 49 is the rightmost of the 50; the sample just pushed is drawn there and not two
    // columns to its left.
    EXPECT_TRUE(f.beamAt(49, rowOf(50)));
    EXPECT_FALSE(f.beamAt(47, rowOf(50)));
    f.scope.setChannel1(80);
    f.scope.Push();
    EXPECT_TRUE(f.beamAt(49, rowOf(80)));
    EXPECT_TRUE(f.beamAt(48, rowOf(50)));
    // After the second push, 50 has moved to column 48 and 80 has taken column 49; beam1() lists
    // the newest sample first.
    EXPECT_FALSE(f.beamAt(49, rowOf(50)));
    EXPECT_EQ(f.scope.beam1()[0], 80);
    EXPECT_EQ(f.scope.beam1()[1], 50);
    // An adjustment moves the drawn beam, not the samples.
    f.scope.setAjust1(10);
    // The adjustment is added only when drawing: 80 plus 10 is drawn at the row of 90.
    EXPECT_TRUE(f.beamAt(49, rowOf(90)));
    EXPECT_EQ(f.scope.beam1()[0], 80);
}

TEST(Scope, AutoPushAdvancesOncePerChannelWritten) {
    ScopeFixture f;
    f.scope.setAutoPush(true);
    f.scope.setChannel1(10);
    EXPECT_EQ(f.scope.beam1()[0], 10);
    f.scope.setChannel2(20);
    f.scope.setChannel1(30);
    // The first push of a pair takes the other beam's previous value.
    EXPECT_EQ(f.scope.beam1()[0], 30);
    EXPECT_EQ(f.scope.beam2()[0], 20);
    // Three writes, three pushes: beam1 holds 30, 10, 10 and beam2 holds 20, 20, 0, newest first;
    // the 0 is beam2's value before anything was written to it.
    EXPECT_EQ(f.scope.beam1()[1], 10);
    EXPECT_EQ(f.scope.beam2()[1], 20);
    EXPECT_EQ(f.scope.beam2()[2], 0);
}

TEST(Scope, BeforePushMayRefuseThePush) {
    ScopeFixture f;
    f.scope.setChannel1(40);
    f.scope.Push();
    const QImage before = f.scope.picture();
    // The handler clears doPush, after which a push changes neither the samples nor the picture.
    f.scope.OnBeforePush = [](TzScope*, bool& doPush) { doPush = false; };
    f.scope.setChannel1(90);
    f.scope.Push();
    EXPECT_EQ(f.scope.beam1()[0], 40);
    EXPECT_EQ(f.scope.picture(), before);
}

TEST(Scope, PropertyRulesAtTheirEdges) {
    struct Case {
        const char* name;
        int min, max;  // written in this order
        int expMin, expMax;
    };
    // Read in order: a min above the current max becomes one below it (150 gives 99 under a max of
    // 100), an equal min is kept, and a max below the min becomes one above it (10 then 5 gives
    // 11).
    const Case cases[] = {{"min above max", 150, 100, 99, 100},
                          {"min equal to max", 100, 100, 100, 100},
                          {"max below min", 10, 5, 10, 11},
                          {"plain", -20, 300, -20, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TzScope scope;
        scope.setMin(c.min);
        scope.setMax(c.max);
        EXPECT_EQ(scope.Min(), c.expMin);
        EXPECT_EQ(scope.Max(), c.expMax);
    }
    TzScope scope;
    scope.resize(2000, 10);
    // Resizing holds the width to 20..1000 here, and both heights of 10 come back as 35.
    EXPECT_EQ(scope.size(), QSize(1000, 35));
    scope.resize(10, 10);
    EXPECT_EQ(scope.size(), QSize(20, 35));
    scope.resize(60, 40);
    // The x grid step is held to 0..width: 500 on this 60-wide scope gives 60, and -3 gives 0.
    scope.setGridXstep(500);
    EXPECT_EQ(scope.GridXstep(), 60);
    scope.setGridXstep(-3);
    EXPECT_EQ(scope.GridXstep(), 0);
}

TEST(Scope, TheGridKeepsItsDistanceFromTheRightEdge) {
    TzScope scope;
    scope.resize(50, 100);
    scope.setShowBeam1(false);
    const auto columns = [&] {
        std::vector<int> xs;
        const QImage image = scope.picture();
        for (int x = 0; x < 50; ++x) {
            xs.push_back(image.pixelColor(x, 5) == scope.GridColor());
        }
        return xs;
    }();
    for (int x = 0; x < 50; ++x) {
        // Vertical lines are counted from the right edge every 10 columns: 50 - x divisible by 10
        // gives x = 10, 20, 30, 40, and column 0 never carries one.
        EXPECT_EQ(columns[static_cast<std::size_t>(x)], x > 0 && (50 - x) % 10 == 0) << x;
    }
    // Rows at 10 % steps of 0..100: 100 - 10, 100 - 20, ...
    EXPECT_EQ(scope.picture().pixelColor(3, 90), scope.GridColor());
    // Row 90 is the line for 10 %, and the row just below it is face.
    EXPECT_EQ(scope.picture().pixelColor(3, 91), scope.FaceColor());
}

// Extreme samples, zero and negative grid steps, an empty scale (min = max = 0) and the whole int
// range as a scale must all paint; only the picture's size is checked against the widget's.
TEST(Scope, HostileSettingsPaintWithoutFault) {
    TzScope scope;
    scope.resize(60, 40);
    scope.setShowBeam2(true);
    scope.setChannel1(std::numeric_limits<int>::max());
    scope.setChannel2(std::numeric_limits<int>::min());
    scope.Push();
    scope.setGridXstep(0);
    scope.setGridYstep(0);
    EXPECT_EQ(scope.picture().size(), QSize(60, 40));
    scope.setMin(0);
    scope.setMax(0);  // no scale: face and grid only
    scope.setGridYstep(-7);
    EXPECT_EQ(scope.picture().size(), QSize(60, 40));
    scope.setMin(std::numeric_limits<int>::min());
    scope.setMax(std::numeric_limits<int>::max());
    scope.setGridYstep(1);  // billions of grid values: at most one line per percent
    EXPECT_EQ(scope.picture().size(), QSize(60, 40));
    // Short and long sample lists are taken up to the history's length.
    scope.SetAllChannel1(std::vector<int>{7, 8});
    EXPECT_EQ(scope.beam1()[1], 8);
    scope.SetAllChannel2(std::vector<int>(5000, 3));
    // Of the 5000 samples, only indexes up to 999 are filled; index 1000 still reads 0.
    EXPECT_EQ(scope.beam2()[999], 3);
    EXPECT_EQ(scope.beam2()[1000], 0);
}

TEST(Led, TheColourTableLitAndUnlit) {
    struct Case {
        LedColorType colour;
        QRgb lit, unlit;
    };
    const Case cases[] = {{lctRed, 0xFF0000, 0x800000},      {lctBlue, 0x0000FF, 0x000080},
                          {lctGreen, 0x00FF00, 0x008000},    {lctyellow, 0xFFFF00, 0x808000},
                          {lctMangenta, 0xFF00FF, 0x800080}, {lctGrey, 0xC0C0C0, 0x000000},
                          {lctCyan, 0x00FFFF, 0x008080},     {lctWhite, 0xFFFFFF, 0x808080}};
    // Each colour is sampled at one pixel of a square 34-pixel LED with alpha masked off; unlit
    // channels drop from 0xFF to 0x80, except grey, which goes to black.
    for (const auto& c : cases) {
        TzLed led;
        led.resize(34, 34);
        led.setLedStyle(lstSquare);
        led.setLEDColor(c.colour);
        EXPECT_EQ(led.picture().pixelColor(12, 14).rgb() & 0xFFFFFF, c.unlit) << c.colour;
        led.setLEDON(true);
        EXPECT_EQ(led.picture().pixelColor(12, 14).rgb() & 0xFFFFFF, c.lit) << c.colour;
    }
}

TEST(Led, TheUserColourComesFromItsHandlers) {
    TzLed led;
    led.setLEDColor(lctUser);
    // Without handlers, lctUser shows 0x80, 0, 0; once both handlers are set, currentColour takes
    // the one that matches the LED state.
    EXPECT_EQ(led.currentColour(), QColor(0x80, 0, 0));
    led.OnGetOffColor = [](TzLed*, QColor& c) { c = Qt::blue; };
    led.OnGetOnColor = [](TzLed*, QColor& c) { c = Qt::cyan; };
    EXPECT_EQ(led.currentColour(), QColor(Qt::blue));
    led.setLEDON(true);
    EXPECT_EQ(led.currentColour(), QColor(Qt::cyan));
    // The round LED shows its colour in the middle.
    led.resize(34, 34);
    EXPECT_EQ(led.picture().pixelColor(17, 20), QColor(Qt::cyan));
}

TEST(Led, PulseBlinkAndTheirTimer) {
    TzLed led;
    // Counts the OnChange calls the LED makes.
    kvtest::Count changes(&led, &TzLed::OnChange);
    led.Pulse(3);
    EXPECT_TRUE(led.LEDON());
    ASSERT_NE(led.timer(), nullptr);
    // Pulse(3) lights the LED and starts a single-shot timer of 300 ms.
    EXPECT_EQ(led.timer()->interval(), 300);
    EXPECT_TRUE(led.timer()->isSingleShot());
    // Emitting timeout by name runs the LED's handler at once, since timer and LED share a thread,
    // so no event loop is needed; const_cast because timer() hands back a const pointer.
    QMetaObject::invokeMethod(const_cast<QTimer*>(led.timer()), "timeout");
    EXPECT_FALSE(led.LEDON());
    EXPECT_EQ(led.timer(), nullptr);
    // Two changes: lit by the pulse and dark after the timeout, which also leaves no timer behind.
    EXPECT_EQ(changes.n, 2);

    // A pulse turned into blinking keeps blinking from its state.
    led.Flash();
    EXPECT_EQ(led.timer()->interval(), 500);
    led.setBlink(true);
    ASSERT_NE(led.timer(), nullptr);
    EXPECT_FALSE(led.timer()->isSingleShot());
    const bool lit = led.LEDON();
    QMetaObject::invokeMethod(const_cast<QTimer*>(led.timer()), "timeout");
    EXPECT_NE(led.LEDON(), lit);
    led.Pulse(1);  // nothing while blinking
    EXPECT_FALSE(led.timer()->isSingleShot());
    led.setBlinkInterval(200);
    EXPECT_EQ(led.timer()->interval(), 200);
    led.setBlink(false);
    EXPECT_EQ(led.timer(), nullptr);
}

TEST(Led, SizesFromTheSmallestToTheLargestPaint) {
    // Sizes from 1 to 300, in each style and with the steel look, must paint a picture of exactly
    // the widget's size.
    for (const int w : {1, 17, 120, 300}) {
        for (const LedStyleType style : {lstRound, lstSquare, lstSimpleRound}) {
            TzLed led;
            led.resize(w, w);
            led.setLedStyle(style);
            led.setSteelLook(true);
            EXPECT_EQ(led.picture().size(), QSize(w, w));
        }
    }
}

TEST(Spectrum, ValuesAreHeldToTheScale) {
    TzcSpectrum spectrum;
    spectrum.setMax(64);
    // SetChannel clamps to Min..Max: 500 becomes 64 and -9 becomes 0; lowering Max to 32 clamps
    // stored values again, and a Min of 40 above it becomes 31, which lifts channel 2.
    spectrum.SetChannel(1, 500);
    EXPECT_EQ(spectrum.GetChannel(1), 64);
    spectrum.SetChannel(2, -9);
    EXPECT_EQ(spectrum.GetChannel(2), 0);
    spectrum.setMax(32);
    EXPECT_EQ(spectrum.GetChannel(1), 32);
    EXPECT_EQ(spectrum.GetChannel(2), 0);
    spectrum.setMin(40);  // above Max: Max - 1
    EXPECT_EQ(spectrum.Min(), 31);
    EXPECT_EQ(spectrum.GetChannel(2), 31);
    // SetAllChannel stores as given.
    spectrum.SetAllChannel(std::vector<int>{1000, -1000});
    EXPECT_EQ(spectrum.GetChannel(1), 1000);
    EXPECT_EQ(spectrum.GetChannel(2), -1000);
}

TEST(Spectrum, OutOfRangeChannelsAndCountsAreRefused) {
    TzcSpectrum spectrum;
    // Channel numbers 0 and 101 are ignored and read back 0; a channel count of 0 or 101 is
    // refused, leaving 20.
    spectrum.SetChannel(0, 5);
    spectrum.SetChannel(101, 5);
    EXPECT_EQ(spectrum.GetChannel(0), 0);
    EXPECT_EQ(spectrum.GetChannel(101), 0);
    spectrum.setNumberOfChannels(0);
    EXPECT_EQ(spectrum.NumberOfChannels(), 20);
    spectrum.setNumberOfChannels(101);
    EXPECT_EQ(spectrum.NumberOfChannels(), 20);
    spectrum.resize(10, 10);
    // A 10 by 10 size comes back as 20 by 35, and the spectrum still paints with Min equal to Max.
    EXPECT_EQ(spectrum.size(), QSize(20, 35));
    spectrum.setMin(5);
    spectrum.setMax(5);
    EXPECT_EQ(spectrum.picture().size(), QSize(20, 35));
}

TEST(Spectrum, BarsCapsAndSegments) {
    TzcSpectrum spectrum;
    spectrum.resize(80, 100);
    // Four bars over 80 pixels give 20 columns each, with x = 19 the face-coloured gap after bar
    // 1; bar 1 at 50 on this 100-high face shows face at row 40, its cap at row 50 and bar again
    // by row 53.
    spectrum.setNumberOfChannels(4);
    spectrum.setUseLed(false);
    spectrum.SetChannel(1, 50);
    spectrum.SetChannel(2, 100);
    QImage image = spectrum.picture();
    // Bar 1 from the bottom up to half, with its yellow cap just below its top.
    EXPECT_EQ(image.pixelColor(5, 90), spectrum.BarColor());
    EXPECT_EQ(image.pixelColor(5, 40), spectrum.FaceColor());
    EXPECT_EQ(image.pixelColor(5, 50), spectrum.TopColor());
    EXPECT_EQ(image.pixelColor(5, 53), spectrum.BarColor());
    // The separator after each bar.
    EXPECT_EQ(image.pixelColor(19, 90), spectrum.FaceColor());
    spectrum.setTopSize(0);
    // With a cap size of 0, the cap row is drawn in bar colour.
    EXPECT_EQ(spectrum.picture().pixelColor(5, 50), spectrum.BarColor());
    // The LED look cuts everything into segments on odd rows.
    spectrum.setUseLed(true);
    image = spectrum.picture();
    EXPECT_EQ(image.pixelColor(5, 91), spectrum.FaceColor());
    EXPECT_EQ(image.pixelColor(5, 90), spectrum.BarColor());
    // Bar 4 was never set, so in the LED look its unlit segments show BarOffColor.
    EXPECT_EQ(image.pixelColor(65, 20), spectrum.BarOffColor());
}

}  // namespace
