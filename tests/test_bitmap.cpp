// The bitmap control, its effects and the fast pixel buffer.

#include <gtest/gtest.h>

#include "controls/bitmap.h"
#include "tests/controls_events.h"

namespace {

using namespace controls;

// Gives a 32-bit RGB picture of one colour, so that any one pixel shows what an effect did to all
// of them.
QImage filled(int w, int h, const QColor& colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Each case runs one effect on a 3x2 picture of one colour. Darkening takes a fixed amount from
// every channel and stops at zero: with 50, 200-128=72 while 100 and 20 fall to 0; with 30,
// 200-76=124 and 100-76=24.
TEST(BitmapEffects, DarkenLightenAndGreyByTheirRules) {
    // The lambdas capture nothing, so each converts to the plain function pointer `apply`.
    struct Case {
        const char* name;
        void (*apply)(QImage&);
        QColor in, out;
    };
    // Saturation 0 here gives 60 on every channel, the mean of 90, 30 and 60. Contrast 255 sends
    // 200 to 255 and 27 to 0, and keeps 127. The replace case shows that colours are written with
    // red in the lowest byte: 0x030201 is QColor(1, 2, 3), and 0x0000FF is pure red.
    const Case cases[] = {
        {"darken 50 takes 128", [](QImage& p) { BmpDarken(p, 50, false, 0); }, QColor(200, 100, 20),
         QColor(72, 0, 0)},
        {"darken 30 takes 76", [](QImage& p) { BmpDarken(p, 30, false, 0); }, QColor(200, 100, 20),
         QColor(124, 24, 0)},
        {"darken 10 takes 26", [](QImage& p) { BmpDarken(p, 10, false, 0); }, QColor(200, 100, 20),
         QColor(174, 74, 0)},
        {"lighten 100 is white", [](QImage& p) { BmpLighten(p, 100, false, 0); }, QColor(1, 2, 3),
         QColor(255, 255, 255)},
        {"grey weights", [](QImage& p) { BmpGreyScale(p, false, 0); }, QColor(100, 200, 50),
         QColor(154, 154, 154)},
        {"saturation 0 is grey", [](QImage& p) { BmpSaturation(p, 0); }, QColor(90, 30, 60),
         QColor(60, 60, 60)},
        {"saturation 255 keeps", [](QImage& p) { BmpSaturation(p, 255); }, QColor(90, 30, 60),
         QColor(90, 30, 60)},
        {"contrast 255 spreads", [](QImage& p) { BmpContrast(p, 255); }, QColor(200, 27, 127),
         QColor(255, 0, 127)},
        {"noise of one changes nothing",
         [](QImage& p) {
             BmpColorNoise(p, 1);
             BmpBWNoise(p, 1);
         },
         QColor(9, 8, 7), QColor(9, 8, 7)},
        {"replace a colour", [](QImage& p) { BmpReplaceColor(p, 0x030201, 0x0000FF); },
         QColor(1, 2, 3), QColor(255, 0, 0)},
    };
    // SCOPED_TRACE puts the case's name on any failure inside this iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture = filled(3, 2, c.in);
        c.apply(picture);
        // Only the last pixel is checked. The picture is uniform, so it stands for the rest.
        EXPECT_EQ(picture.pixelColor(2, 1), c.out);
    }
}

// With the transparent flag on and white as the colour, the white pixel passes both effects
// untouched. The grey pixel stays 100 through the grey effect and then loses 128 to the darkening,
// which leaves 0.
TEST(BitmapEffects, SaveBackKeepsTheTransparentColour) {
    QImage picture = filled(2, 1, Qt::white);
    picture.setPixelColor(1, 0, QColor(100, 100, 100));
    BmpGreyScale(picture, true, 0xFFFFFF);
    BmpDarken(picture, 50, true, 0xFFFFFF);
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(1, 0), QColor(0, 0, 0));
}

// Rast50 blackens the pixels where x+y is odd. Rast25 blackens every fourth pixel of a row, at x 1
// and 5 in row 0, and the same pattern shifted two places to x 3 and 7 in row 1.
TEST(BitmapEffects, RasterPatterns) {
    QImage two = filled(2, 2, Qt::white);
    BmpRaster(two, 0x000000, Rast50);
    EXPECT_EQ(two.pixelColor(1, 0), QColor(Qt::black));
    EXPECT_EQ(two.pixelColor(0, 1), QColor(Qt::black));
    EXPECT_EQ(two.pixelColor(0, 0), QColor(Qt::white));

    QImage row = filled(8, 2, Qt::white);
    BmpRaster(row, 0x000000, Rast25);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(row.pixelColor(x, 0) == QColor(Qt::black), x == 1 || x == 5) << x;
        EXPECT_EQ(row.pixelColor(x, 1) == QColor(Qt::black), x == 3 || x == 7) << x;
    }
    // Seventy-five per cent reaches right and down from each quarter dot: nothing fits in a
    // one-pixel picture.
    for (const QSize size : {QSize(1, 5), QSize(5, 1)}) {
        // Pictures one pixel wide or tall must come back all white from Rast75.
        QImage thin = filled(size.width(), size.height(), Qt::white);
        BmpRaster(thin, 0x000000, Rast75);
        EXPECT_EQ(thin, filled(size.width(), size.height(), Qt::white));
    }
}

// Flip moves row 0 to the bottom row, so (0,0) goes to (0,1). Mirror then moves column 0 to column
// 3 of the 4-wide picture.
TEST(BitmapEffects, FlipMirrorAndRotate) {
    QImage picture = filled(4, 2, Qt::white);
    picture.setPixelColor(0, 0, Qt::red);
    BmpFlip(picture);
    EXPECT_EQ(picture.pixelColor(0, 1), QColor(Qt::red));
    BmpMirror(picture);
    EXPECT_EQ(picture.pixelColor(3, 1), QColor(Qt::red));

    // A half turn puts the top-left corner at the bottom right.
    QImage source = filled(21, 21, Qt::white);
    // A half turn about the centre (10,10) of a 21x21 picture sends (5,10) to (20-5, 20-10) =
    // (15,10).
    source.setPixelColor(5, 10, Qt::blue);
    // The target starts black, so a pixel the rotation left unwritten would show black, not white.
    QImage rotated = filled(21, 21, Qt::black);
    BmpRotate(source, rotated, 180);
    EXPECT_EQ(rotated.pixelColor(15, 10), QColor(Qt::blue));
    EXPECT_EQ(rotated.pixelColor(10, 10), QColor(Qt::white));
}

// RowI is 16 for a width of five pixels. The 15-byte line below fills one row's pixels.
TEST(FastBmp, PixelsRowsAndTheirBounds) {
    TzFastBmp buffer(5, 3);
    EXPECT_EQ(buffer.RowI, 16);
    buffer.SetPixel(4, 2, 0x0000FF);
    EXPECT_EQ(buffer.GetPixel(4, 2), 0x0000FF);
    // Reads outside the 5x3 area give -1 and writes there are ignored. The row calls refuse row -1
    // and row 3, the first row past the height.
    EXPECT_EQ(buffer.GetPixel(5, 0), -1);
    EXPECT_EQ(buffer.GetPixel(0, -1), -1);
    buffer.SetPixel(-1, 0, 0xFFFFFF);  // ignored
    EXPECT_EQ(buffer.GetLine(3), nullptr);
    std::vector<std::uint8_t> line(15, 0x40);
    EXPECT_FALSE(buffer.SetLine(-1, line.data()));
    EXPECT_FALSE(buffer.GetScanLine(3, line.data()));
    EXPECT_TRUE(buffer.SetLine(0, line.data()));
    EXPECT_EQ(buffer.GetPixel(2, 0), 0x404040);
    // The pixel written as 0x0000FF comes out red in toImage, with red in the lowest byte as in
    // the effects.
    EXPECT_EQ(buffer.toImage().pixelColor(4, 2), QColor(255, 0, 0));
}

// A blur of 0, a Gaussian radius of -3 and a sharpen of -4 must each leave the picture as it was.
TEST(FastBmp, FiltersAtTheirEdges) {
    QImage picture = filled(6, 6, QColor(10, 10, 10));
    picture.setPixelColor(3, 3, QColor(250, 250, 250));
    QImage unchanged = picture;
    BmpBlur(unchanged, 0);
    BmpGaussianBlur(unchanged, -3);
    BmpSharpen(unchanged, -4);  // would divide by zero: refused
    EXPECT_EQ(unchanged, picture.convertToFormat(QImage::Format_RGB32));

    QImage blurred = picture;
    // A blur of radius 1 spreads the single bright pixel into its neighbours, so its own red falls
    // below 250.
    BmpBlur(blurred, 1);
    EXPECT_LT(blurred.pixelColor(3, 3).red(), 250);

    // One-pixel pictures sharpen and blur without reaching outside.
    for (const QSize size : {QSize(1, 1), QSize(1, 4), QSize(4, 1)}) {
        // On a flat colour, sharpening and blurring must keep 80 even when the picture has no
        // neighbours on one or both axes.
        QImage thin = filled(size.width(), size.height(), QColor(80, 80, 80));
        BmpSharpen(thin, 0);
        BmpSharpen(thin, -8);
        BmpBlur(thin, 3);
        EXPECT_EQ(thin.pixelColor(0, 0), QColor(80, 80, 80));
    }
    // A null picture goes through the effects and stays null.
    QImage empty;
    BmpSharpen(empty, 1);
    BmpDarken(empty, 10, false, 0);
    EXPECT_TRUE(empty.isNull());
}

// With no picture, the control is 30x30 and shows white. With the automatic back colour on, the
// transparent colour becomes that of the bottom-left pixel (0,7), the red one, which reads
// 0x0000FF.
TEST(BitmapControl, PictureSizeAndTheAutomaticColour) {
    TzBitmap control;
    control.setBitMap(QImage());
    EXPECT_EQ(control.size(), QSize(30, 30));
    EXPECT_EQ(control.picture().pixelColor(5, 5), QColor(Qt::white));

    QImage picture = filled(12, 8, Qt::green);
    picture.setPixelColor(0, 7, Qt::red);
    control.setAutoBackColor(true);
    control.setBitMap(picture);
    EXPECT_EQ(control.size(), QSize(12, 8));
    EXPECT_EQ(control.TransparentColor(), 0x0000FF);
    // Writing the same colour changes nothing; another one ends the automatic choice.
    const int repaints = control.repaints();
    control.setTransparentColor(0x0000FF);
    EXPECT_EQ(control.repaints(), repaints);
    EXPECT_TRUE(control.AutoBackColor());
    control.setTransparentColor(0x00FF00);
    EXPECT_FALSE(control.AutoBackColor());
}

// The yellow Window colour is what transparent pixels show. The picture is first filled blue and
// then white, so only (20,20) is blue.
TEST(BitmapControl, DrawTypesAndTransparency) {
    kvtest::Host host;
    TzBitmap* control = new TzBitmap(&host.window);
    QPalette palette = control->palette();
    palette.setColor(QPalette::Window, Qt::yellow);
    control->setPalette(palette);
    QImage picture = filled(40, 40, Qt::blue);
    picture.fill(Qt::white);
    picture.setPixelColor(20, 20, Qt::blue);
    control->setDrawType(bdDrawCenter);
    control->setBitMap(picture);
    // Centred in a 10x10 control, the 40x40 picture is offset by (40-10)/2 = 15, so control pixel
    // (5,5) shows picture pixel (20,20).
    control->resize(10, 10);
    // A picture larger than the control shows its middle; white is transparent and shows the
    // control's colour.
    QImage shown = control->picture();
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::yellow));
    // With -16 as the transparent colour, white is drawn as itself.
    control->setTransparentColor(-16);  // a system colour: drawn opaque
    shown = control->picture();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::white));
    control->setTransparentColor(0xFFFFFF);
    control->setRealTransparent(true);
    // Real transparency turns the white pixels fully transparent (alpha 0), where before they
    // showed the control's colour.
    EXPECT_EQ(control->picture().pixelColor(0, 0).alpha(), 0);

    control->setRealTransparent(false);
    control->setDrawType(bdDrawStretch);
    control->resize(80, 80);
    // Stretched from 40 to 80, control pixel 41 maps to picture pixel 41*40/80 = 20.5, taken as
    // 20, which is the blue one.
    EXPECT_EQ(control->picture().pixelColor(41, 41), QColor(Qt::blue));
}

// Each effect method changes the picture and repaints once: darkening by 50 takes grey 100 to
// black (100-128 stops at 0). Rotate leaves a picture the size of the control.
TEST(BitmapControl, EffectMethodsRepaintAndBwOnAMonochromePictureDoesNot) {
    TzBitmap control;
    control.setBitMap(filled(4, 4, QColor(100, 100, 100)));
    int repaints = control.repaints();
    control.Darken(false, 50);
    EXPECT_EQ(control.BitMap().pixelColor(0, 0), QColor(0, 0, 0));
    EXPECT_EQ(control.repaints(), repaints + 1);
    control.Rotate(90);
    EXPECT_EQ(control.BitMap().size(), control.size());

    control.setBitMap(filled(4, 4, Qt::white).convertToFormat(QImage::Format_Mono));
    repaints = control.repaints();
    // BW on a picture that is already monochrome does not repaint. On grey 200 it repaints once
    // and gives white.
    control.BW();
    EXPECT_EQ(control.repaints(), repaints);
    control.setBitMap(filled(4, 4, QColor(200, 200, 200)));
    repaints = control.repaints();
    control.BW();
    EXPECT_EQ(control.repaints(), repaints + 1);
    EXPECT_EQ(control.BitMap().pixelColor(0, 0), QColor(Qt::white));

    // An empty picture stays empty, except that a rotation fills the control's size.
    TzBitmap empty;
    // A control that never got a picture keeps a null one through Darken and Sharpen. Rotate gives
    // it the control's default 30x30 size, filled white.
    empty.Darken(false, 10);
    empty.Sharpen(2);
    EXPECT_TRUE(empty.BitMap().isNull());
    empty.Rotate(45);
    EXPECT_EQ(empty.BitMap().size(), QSize(30, 30));
    EXPECT_EQ(empty.BitMap().pixelColor(3, 3), QColor(Qt::white));
}

}  // namespace
