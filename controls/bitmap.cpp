/*
 * Colour helpers, a 24-bit pixel buffer with effects, free image effects and two bitmap widgets.
 * TColor packs red in the low byte, then green, then blue, and a negative TColor maps to
 * kClBtnFace. TzFastBmp keeps rows of blue-green-red bytes padded to four bytes, reached through
 * the row-pointer table CalcSet, and its effects change pixels in place. The Bmp functions work on
 * a QImage either pixel by pixel in RGB32 or by copying it through a TzFastBmp. TzcCustomBitmap
 * holds the image and its transparency settings, runs each effect on it and repaints, and TzBitmap
 * composes the widget's picture from these.
 */
#include "controls/bitmap.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

namespace controls {

namespace {

// One generator with a fixed seed, so the noise effects give the same sequence on each run of the
// program.
std::minstd_rand& generator() {
    static std::minstd_rand random(20260101u);
    return random;
}

// Uniform in 0..limit - 1.
int randomBelow(int limit) {
    // limit must be at least 1; the noise effects return early for 0 and below.
    return std::uniform_int_distribution<int>(0, limit - 1)(generator());
}

QRgb rgbOf(TColor color) {
    return ColorToRGB(color).rgb();
}

// Runs `work` on the picture's pixels in a fast buffer and writes the result back.
template <typename Work>
void throughBuffer(QImage& picture, Work work) {
    // A null picture is left untouched; afterwards the picture is converted to RGB32 and the
    // buffer drawn over it at 0,0, so its size is kept.
    if (picture.isNull()) {
        return;
    }
    TzFastBmp buffer(picture);
    work(buffer);
    picture = picture.convertToFormat(QImage::Format_RGB32);
    buffer.Draw(picture, 0, 0);
}

// Applies rule to each pixel's red, green and blue after converting to RGB32 and stores them with
// full alpha; with saveBack, pixels whose low 24 bits match the transparent colour are left as
// they are.
template <typename Rule>
void perPixel(QImage& picture, bool saveBack, TColor transparent, Rule rule) {
    if (picture.isNull()) {
        return;
    }
    picture = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb keep = rgbOf(transparent) & 0xFFFFFF;
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (saveBack && (row[x] & 0xFFFFFF) == keep) {
                continue;
            }
            int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
            rule(r, g, b);
            row[x] = qRgb(r, g, b);
        }
    }
}

// Turns a percentage, clamped to 0..100, into an amount on the 0..255 scale: 50 gives 127.5, which
// nearbyint rounds to 128, and 100 gives 255.
int percentAmount(int percent) {
    return static_cast<int>(std::nearbyint(std::clamp(percent, 0, 100) * 255 / 100.0));
}

}  // namespace

int ClampByte(int value) {
    return std::clamp(value, 0, 255);
}

QColor ColorToRGB(TColor color) {
    if (color < 0) {
        return kClBtnFace;
    }
    return tcolor(static_cast<std::uint32_t>(color));
}

// Red goes to bits 0..7, green to 8..15 and blue to 16..23, so QColor(1, 2, 3) gives 0x030201;
// alpha is dropped.
TColor toTColor(const QColor& colour) {
    return static_cast<TColor>(colour.red() | (colour.green() << 8) | (colour.blue() << 16));
}

// Subtracts the same amount from each channel and clamps to 0..255; a negative amount brightens,
// which is how LightenColor works.
QColor DarkenColor(TColor color, int amount) {
    const QColor c = ColorToRGB(color);
    return QColor(ClampByte(c.red() - amount), ClampByte(c.green() - amount),
                  ClampByte(c.blue() - amount));
}

QColor LightenColor(TColor color, int amount) {
    return DarkenColor(color, -amount);
}

QColor GreyColor(TColor color) {
    const QColor c = ColorToRGB(color);
    // Weighted grey: (100, 200, 50) gives 30 + 118 + 5.5 = 153.5, which nearbyint rounds to 154.
    const int g = ClampByte(
        static_cast<int>(std::nearbyint(0.3 * c.red() + 0.59 * c.green() + 0.11 * c.blue())));
    return QColor(g, g, g);
}

// --- TzFastBmp ---

TzFastBmp::TzFastBmp(int width, int height)
    : Width(std::max(0, width)), Height(std::max(0, height)) {
    // Rows are padded to a multiple of 4 bytes, so width 5 needs 15 bytes and gets RowI 16;
    // negative sizes were clamped to 0 and give an empty buffer.
    RowI = (3 * Width + 3) / 4 * 4;
    Size = Height * RowI;
    m_bits.assign(static_cast<std::size_t>(Size), 0);
    // CalcSet points into m_bits, so it must be rebuilt whenever m_bits is reallocated.
    buildRowTable();
}

TzFastBmp::TzFastBmp(const QImage& picture) : TzFastBmp(picture.width(), picture.height()) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < Width; ++x) {
            std::uint8_t* p = pixel(x, y);
            // Stored in blue, green, red order, which toImage and GetPixel read back at the same
            // offsets.
            p[0] = static_cast<std::uint8_t>(qBlue(source[x]));
            p[1] = static_cast<std::uint8_t>(qGreen(source[x]));
            p[2] = static_cast<std::uint8_t>(qRed(source[x]));
        }
    }
}

void TzFastBmp::buildRowTable() {
    CalcSet.resize(static_cast<std::size_t>(Height));
    for (int y = 0; y < Height; ++y) {
        CalcSet[static_cast<std::size_t>(y)] = m_bits.data() + static_cast<std::size_t>(y) * RowI;
    }
}

void TzFastBmp::Draw(QImage& target, int x, int y) const {
    QPainter painter(&target);
    painter.drawImage(x, y, toImage());
}

QImage TzFastBmp::toImage() const {
    if (Width == 0 || Height == 0) {
        return QImage();
    }
    QImage image(Width, Height, QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::uint8_t* p = CalcSet[static_cast<std::size_t>(y)];
        for (int x = 0; x < Width; ++x, p += 3) {
            row[x] = qRgb(p[2], p[1], p[0]);
        }
    }
    return image;
}

// Returns the TColor layout (red in the low byte) built from the stored blue-green-red bytes, or
// -1 for a point outside; packed colours are never negative, so -1 cannot be mistaken for one.
std::int64_t TzFastBmp::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height) {
        return -1;
    }
    const std::uint8_t* p = CalcSet[static_cast<std::size_t>(y)] + 3 * x;
    return p[2] | (p[1] << 8) | (p[0] << 16);
}

// Points outside are ignored, and a negative colour is stored as kClBtnFace's RGB.
void TzFastBmp::SetPixel(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= Width || y >= Height) {
        return;
    }
    const QColor c = ColorToRGB(color);
    std::uint8_t* p = pixel(x, y);
    p[0] = static_cast<std::uint8_t>(c.blue());
    p[1] = static_cast<std::uint8_t>(c.green());
    p[2] = static_cast<std::uint8_t>(c.red());
}

// Direct access to the row's 3 * Width bytes, which the padding follows; null for a row outside.
std::uint8_t* TzFastBmp::GetLine(int y) {
    return y >= 0 && y < Height ? CalcSet[static_cast<std::size_t>(y)] : nullptr;
}

// Copies 3 * Width bytes and leaves the padding as it is; line must hold at least that many.
bool TzFastBmp::SetLine(int y, const std::uint8_t* line) {
    if (y < 0 || y >= Height || !line) {
        return false;
    }
    std::memcpy(CalcSet[static_cast<std::size_t>(y)], line, static_cast<std::size_t>(3 * Width));
    return true;
}

bool TzFastBmp::GetScanLine(int y, std::uint8_t* line) const {
    if (y < 0 || y >= Height || !line) {
        return false;
    }
    std::memcpy(line, CalcSet[static_cast<std::size_t>(y)], static_cast<std::size_t>(3 * Width));
    return true;
}

// Each channel gets its own offset randomBelow(value) - value / 2, so value 10 gives offsets -5 to
// 4.
void TzFastBmp::ColorNoise(int value) {
    if (value <= 0) {
        return;  // no draw below one
    }
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            std::uint8_t* p = pixel(x, y);
            for (const int c : {2, 1, 0}) {  // red, green, blue
                p[c] = static_cast<std::uint8_t>(ClampByte(p[c] + randomBelow(value) - value / 2));
            }
        }
    }
}

// One offset per pixel is added to all three channels, so brightness changes without tinting.
void TzFastBmp::BWNoise(int value) {
    if (value <= 0) {
        return;
    }
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            std::uint8_t* p = pixel(x, y);
            const int r = randomBelow(value) - value / 2;
            for (int c = 0; c < 3; ++c) {
                p[c] = static_cast<std::uint8_t>(ClampByte(p[c] + r));
            }
        }
    }
}

// Channels move away from 127 by |127 - v| * value / 255: with value 255, 200 becomes 273 and
// clamps to 255, and 50 becomes -27 and clamps to 0; a negative value pulls channels toward 127.
void TzFastBmp::Contrast(int value) {
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            std::uint8_t* p = pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                const int v = p[c];
                const int d = std::abs(127 - v) * value / 255;
                p[c] = static_cast<std::uint8_t>(ClampByte(v > 127 ? v + d : v - d));
            }
        }
    }
}

// Each channel is scaled about the pixel's mean: value 255 keeps the pixel, 0 makes it grey and
// above 255 strengthens the colour, so (30, 60, 90) with value 0 becomes (60, 60, 60).
void TzFastBmp::Saturation(int value) {
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            std::uint8_t* p = pixel(x, y);
            const int m = (p[0] + p[1] + p[2]) / 3;
            for (int c = 0; c < 3; ++c) {
                p[c] = static_cast<std::uint8_t>(ClampByte(m + (p[c] - m) * value / 255));
            }
        }
    }
}

void TzFastBmp::Sharpen(int value) {
    // value + 4 is the divisor below, so -4 returns early instead of dividing by zero; an empty
    // buffer has nothing to sharpen.
    if (value + 4 == 0 || Width == 0 || Height == 0) {
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(3 * Width);
    std::vector<std::uint8_t> line(rowBytes);
    // Neighbours the rule would take from outside a one-pixel picture are the pixel itself.
    const auto clampRow = [this](int y) { return std::clamp(y, 0, Height - 1); };
    const auto clampCol = [this](int x) { return std::clamp(x, 0, Width - 1); };
    for (int y = 0; y < Height; ++y) {
        // At the top and bottom rows the row on the other side stands in for the missing
        // neighbour; clampRow keeps a one-row picture on row 0.
        const std::uint8_t* up = CalcSet[static_cast<std::size_t>(clampRow(y == 0 ? 1 : y - 1))];
        const std::uint8_t* down =
            CalcSet[static_cast<std::size_t>(clampRow(y == Height - 1 ? y - 1 : y + 1))];
        // line is rewritten in place pixel by pixel, and each finished row is stored before the
        // next reads it as up, so the left and upper neighbours are already sharpened values.
        std::memcpy(line.data(), CalcSet[static_cast<std::size_t>(y)], rowBytes);
        for (int x = 0; x < Width; ++x) {
            const int left = clampCol(x == 0 ? 1 : x - 1);
            const int right = clampCol(x == Width - 1 ? x - 1 : x + 1);
            for (int c = 0; c < 3; ++c) {
                // Four neighbours plus value times the centre, divided by value + 4: a flat area
                // of 100 with value 4 gives (400 + 400) / 8 = 100, unchanged.
                const int sum = line[static_cast<std::size_t>(3 * left + c)] +
                                line[static_cast<std::size_t>(3 * right + c)] + up[3 * x + c] +
                                down[3 * x + c] + value * line[static_cast<std::size_t>(3 * x + c)];
                line[static_cast<std::size_t>(3 * x + c)] =
                    static_cast<std::uint8_t>(ClampByte(sum / (value + 4)));
            }
        }
        SetLine(y, line.data());
    }
}

// Each pixel becomes the mean of the four corners at distance value, computed in place so later
// pixels see earlier results; where a corner would fall outside, the pixel's own row or column is
// used on that axis.
void TzFastBmp::Blur(int value) {
    if (value <= 0) {
        return;
    }
    for (int y = 0; y < Height; ++y) {
        const int ya = y - value < 0 ? y : y - value;
        const int yb = y + value >= Height ? y : y + value;
        for (int x = 0; x < Width; ++x) {
            const int xa = x - value < 0 ? x : x - value;
            const int xb = x + value >= Width ? x : x + value;
            std::uint8_t* p = pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                const int sum =
                    pixel(xa, ya)[c] + pixel(xb, ya)[c] + pixel(xa, yb)[c] + pixel(xb, yb)[c];
                // sum >> 2 divides by four and drops the remainder.
                p[c] = static_cast<std::uint8_t>(sum >> 2);
            }
        }
    }
}

// Runs Blur with value, value - 1 and so on down to 0, and Blur(0) returns at once, so value 3
// blurs at distances 3, 2 and 1.
void TzFastBmp::GaussianBlur(int value) {
    for (int v = value; v >= 0; --v) {
        Blur(v);
    }
}

// --- Effects ---

void BmpRotate(const QImage& source, QImage& destination, int Degrees) {
    // Both images must be non-null; destination keeps its size, and any pixel the loops do not
    // reach keeps its old content.
    if (source.isNull() || destination.isNull()) {
        return;
    }
    const QImage from = source.convertToFormat(QImage::Format_RGB32);
    destination = destination.convertToFormat(QImage::Format_RGB32);
    const double theta0 = Degrees * std::numbers::pi / 180.0;
    const int sx = from.width() / 2, sy = from.height() / 2;
    const int cx = destination.width() / 2, cy = destination.height() / 2;
    // n is half the larger destination side, how far the loops reach from the destination centre.
    const int n = std::max(destination.width(), destination.height()) / 2;
    const auto copy = [&](int dx, int dy, int fx, int fy) {
        if (fx >= 0 && fy >= 0 && fx < from.width() && fy < from.height() && dx >= 0 && dy >= 0 &&
            dx < destination.width() && dy < destination.height()) {
            destination.setPixel(dx, dy, from.pixel(fx, fy));
        }
    };
    for (int i = 0; i < n; ++i) {
        for (int d = 0; d < n; ++d) {
            // Each destination offset (i, d) becomes a radius and an angle shifted by Degrees and
            // is read back from the source at the rotated offset; i = 0 gets a fixed quarter-turn
            // because atan(d / i) has no value there.
            const double theta =
                i == 0 ? theta0 + std::numbers::pi / 2 : theta0 + std::atan(double(d) / i);
            const double r = std::nearbyint(std::sqrt(double(i) * i + double(d) * d));
            const int f = static_cast<int>(std::nearbyint(r * std::cos(theta)));
            const int g = static_cast<int>(std::nearbyint(r * std::sin(theta)));
            // The four copies cover the four quarter-turns of (i, d), so loops over one quadrant
            // fill the whole destination; copy skips any point outside either image.
            copy(cx + i, cy + d, sx + f, sy + g);
            copy(cx - i, cy - d, sx - f, sy - g);
            copy(cx + d, cy - i, sx + g, sy - f);
            copy(cx - d, cy + i, sx - g, sy + f);
        }
    }
}

void BmpDarken(QImage& picture, int Percent, bool SaveBack, TColor transparent) {
    const int a = percentAmount(Percent);
    perPixel(picture, SaveBack, transparent, [a](int& r, int& g, int& b) {
        r = std::max(r - a, 0), g = std::max(g - a, 0), b = std::max(b - a, 0);
    });
}

void BmpLighten(QImage& picture, int Percent, bool SaveBack, TColor transparent) {
    const int a = percentAmount(Percent);
    perPixel(picture, SaveBack, transparent, [a](int& r, int& g, int& b) {
        r = std::min(r + a, 255), g = std::min(g + a, 255), b = std::min(b + a, 255);
    });
}

void BmpGreyScale(QImage& picture, bool SaveBack, TColor transparent) {
    perPixel(picture, SaveBack, transparent, [](int& r, int& g, int& b) {
        const int grey = ClampByte(static_cast<int>(std::nearbyint(0.3 * r + 0.59 * g + 0.11 * b)));
        r = g = b = grey;
    });
}

void BmpRaster(QImage& picture, TColor color, TzRast RasterPct) {
    if (picture.isNull()) {
        return;
    }
    picture = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb ink = rgbOf(color);
    const int pw = picture.width(), ph = picture.height();
    // Marks 2 of every 8 pixels in a row, columns 1 and 5 on even rows and 3 and 7 on odd rows, so
    // Rast25 inks a quarter of the picture.
    const auto quarter = [](int x, int y) {
        const int m = x % 8;
        return y % 2 == 1 ? (m == 3 || m == 7) : (m == 1 || m == 5);
    };
    switch (RasterPct) {
        case Rast25:
        case Rast50:
            for (int y = 0; y < ph; ++y) {
                for (int x = 0; x < pw; ++x) {
                    // Rast50 inks a checkerboard where x + y is odd.
                    if (RasterPct == Rast25 ? quarter(x, y) : (x + y) % 2 == 1) {
                        picture.setPixel(x, y, ink);
                    }
                }
            }
            break;
        // Each quarter pixel is inked with the one to its right and the one below; the loops stop
        // one short of the right and bottom edges so those neighbours stay inside.
        case Rast75:
            for (int y = 0; y + 1 < ph; ++y) {
                for (int x = 0; x + 1 < pw; ++x) {
                    if (quarter(x, y)) {
                        picture.setPixel(x, y, ink);
                        picture.setPixel(x + 1, y, ink);
                        picture.setPixel(x, y + 1, ink);
                    }
                }
            }
            break;
    }
}

void BmpColorNoise(QImage& p, int v) {
    throughBuffer(p, [v](TzFastBmp& b) { b.ColorNoise(v); });
}
void BmpBWNoise(QImage& p, int v) {
    throughBuffer(p, [v](TzFastBmp& b) { b.BWNoise(v); });
}
void BmpContrast(QImage& p, int v) {
    throughBuffer(p, [v](TzFastBmp& b) { b.Contrast(v); });
}
void BmpSaturation(QImage& p, int v) {
    throughBuffer(p, [v](TzFastBmp& b) { b.Saturation(v); });
}
void BmpSharpen(QImage& p, int v) {
    throughBuffer(p, [v](TzFastBmp& b) { b.Sharpen(v); });
}
void BmpBlur(QImage& p, int v) {
    throughBuffer(p, [v](TzFastBmp& b) { b.Blur(v); });
}
void BmpGaussianBlur(QImage& p, int v) {
    throughBuffer(p, [v](TzFastBmp& b) { b.GaussianBlur(v); });
}

void BmpFlip(QImage& picture) {
    picture = picture.mirrored(false, true);
}
void BmpMirror(QImage& picture) {
    picture = picture.mirrored(true, false);
}

void BmpReplaceColor(QImage& picture, TColor OldColor, TColor NewColor) {
    if (picture.isNull()) {
        return;
    }
    picture = picture.convertToFormat(QImage::Format_RGB32);
    // Matching ignores alpha, and replaced pixels get NewColor with full alpha.
    const QRgb from = rgbOf(OldColor) & 0xFFFFFF;
    const QRgb to = rgbOf(NewColor);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if ((row[x] & 0xFFFFFF) == from) {
                row[x] = to;
            }
        }
    }
}

void DrawTransparentBmp(QPainter& canvas, const QImage& picture, int X, int Y, TColor color) {
    if (picture.isNull()) {
        return;
    }
    // Pixels whose low 24 bits equal the key become fully transparent (0), so the canvas shows
    // through them.
    QImage masked = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = rgbOf(color) & 0xFFFFFF;
    for (int y = 0; y < masked.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x) {
            if ((row[x] & 0xFFFFFF) == key) {
                row[x] = 0;
            }
        }
    }
    canvas.drawImage(X, Y, masked);
}

// --- TzcCustomBitmap ---

TzcCustomBitmap::TzcCustomBitmap(QWidget* parent) : QWidget(parent) {
    resize(30, 30);
}

void TzcCustomBitmap::repaintControl() {
    ++m_repaints;
    update();
}

// Asks the parent to repaint the area this widget covers, so what lies under transparent parts is
// redrawn when the transparency settings change.
void TzcCustomBitmap::invalidateUnder() {
    if (parentWidget()) {
        parentWidget()->update(geometry());
    }
}

// With auto colour on, the transparent colour is taken from the bottom-left pixel of the image.
void TzcCustomBitmap::takeAutoColor() {
    if (fAutoColor && !fBitMap.isNull()) {
        fTransparentColor = toTColor(fBitMap.pixelColor(0, fBitMap.height() - 1));
    }
}

void TzcCustomBitmap::setRealTransparent(bool real) {
    if (real != fRealTransparent) {
        fRealTransparent = real;
        invalidateUnder();
        repaintControl();
    }
}

void TzcCustomBitmap::setTransparent(bool transparent) {
    if (transparent != fTransparent) {
        fTransparent = transparent;
        invalidateUnder();
        repaintControl();
    }
}

void TzcCustomBitmap::setDrawType(zcBitmapDraw type) {
    if (type != fDrawType) {
        fDrawType = type;
        invalidateUnder();
        repaintControl();
    }
}

// The flag is set even without an image; a later setBitMap then takes the colour.
void TzcCustomBitmap::setAutoBackColor(bool autoColor) {
    fAutoColor = autoColor;
    if (!fBitMap.isNull()) {
        takeAutoColor();
        invalidateUnder();
    }
    repaintControl();
}

// Choosing a colour by hand turns auto colour off, so later images and effects keep this colour.
void TzcCustomBitmap::setTransparentColor(TColor color) {
    if (color != fTransparentColor) {
        fAutoColor = false;
        fTransparentColor = color;
        repaintControl();
    }
}

void TzcCustomBitmap::setBitMap(const QImage& picture) {
    fBitMap = picture;
    // Only normal drawing sizes the widget to the image; a null or empty image gives 30 x 30.
    if (fDrawType == bdDrawNormal) {
        const int h = fBitMap.height() > 0 ? fBitMap.height() : 30;
        const int w = fBitMap.width() > 0 ? fBitMap.width() : 30;
        resize(w, h);
    }
    if (!fBitMap.isNull()) {
        takeAutoColor();
        invalidateUnder();
    }
    repaintControl();
}

template <typename Effect>
void TzcCustomBitmap::effect(bool autoColourFirst, Effect apply) {
    if (autoColourFirst) {
        takeAutoColor();
    }
    apply(fBitMap);
    repaintControl();
}

void TzcCustomBitmap::Rotate(int Degrees) {
    takeAutoColor();
    // The result takes the widget's size, at least 1 x 1, filled with the transparent colour so
    // corners the rotation does not reach are keyed out when drawn transparently.
    QImage destination(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    destination.fill(ColorToRGB(fTransparentColor));
    BmpRotate(fBitMap, destination, Degrees);
    fBitMap = destination;
    repaintControl();
}

void TzcCustomBitmap::Darken(bool SaveBack, TPercentType Percent) {
    effect(true, [&](QImage& p) { BmpDarken(p, Percent, SaveBack, fTransparentColor); });
}

void TzcCustomBitmap::Lighten(bool SaveBack, TPercentType Percent) {
    effect(true, [&](QImage& p) { BmpLighten(p, Percent, SaveBack, fTransparentColor); });
}

void TzcCustomBitmap::ColorNoise(int v) {
    effect(true, [v](QImage& p) { BmpColorNoise(p, v); });
}
void TzcCustomBitmap::BWNoise(int v) {
    effect(true, [v](QImage& p) { BmpBWNoise(p, v); });
}
void TzcCustomBitmap::Contrast(int v) {
    effect(true, [v](QImage& p) { BmpContrast(p, v); });
}
void TzcCustomBitmap::Saturation(int v) {
    effect(true, [v](QImage& p) { BmpSaturation(p, v); });
}
void TzcCustomBitmap::Sharpen(int v) {
    effect(true, [v](QImage& p) { BmpSharpen(p, v); });
}
void TzcCustomBitmap::Blur(int v) {
    effect(true, [v](QImage& p) { BmpBlur(p, v); });
}
void TzcCustomBitmap::GaussianBlur(int v) {
    effect(true, [v](QImage& p) { BmpGaussianBlur(p, v); });
}

void TzcCustomBitmap::Raster(TzRast RasterPct) {
    takeAutoColor();
    BmpRaster(fBitMap, fTransparentColor, RasterPct);
    // With real transparency the widget is hidden, its repaint requested and shown again, so the
    // area under it is painted anew.
    if (fRealTransparent && isVisible()) {
        hide();
        repaintControl();
        show();
    } else {
        repaintControl();
    }
}

void TzcCustomBitmap::GreyScale(bool SaveBack) {
    effect(true, [&](QImage& p) { BmpGreyScale(p, SaveBack, fTransparentColor); });
}

void TzcCustomBitmap::BW() {
    // A picture already in a one-bit format is left alone; others are reduced to black and white
    // by threshold and stored back as RGB32 so the other effects can work on them.
    const bool mono =
        fBitMap.format() == QImage::Format_Mono || fBitMap.format() == QImage::Format_MonoLSB;
    if (fBitMap.isNull() || mono) {
        return;
    }
    fBitMap = fBitMap.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::MonoOnly)
                  .convertToFormat(QImage::Format_RGB32);
    repaintControl();
}

void TzcCustomBitmap::Flip() {
    effect(false, [](QImage& p) { BmpFlip(p); });
}
void TzcCustomBitmap::Mirror() {
    effect(false, [](QImage& p) { BmpMirror(p); });
}

void TzcCustomBitmap::ReplaceColor(TColor OldColor, TColor NewColor) {
    effect(false, [&](QImage& p) { BmpReplaceColor(p, OldColor, NewColor); });
}

void TzcCustomBitmap::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    emit OnMouseEnter();
}

void TzcCustomBitmap::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit OnMouseLeave();
}

// --- TzBitmap ---

TzBitmap::TzBitmap(QWidget* parent) : TzcCustomBitmap(parent) {}

TzBitmap::TzBitmap(const QString& objectName, QWidget* parent) : TzBitmap(parent) {
    setObjectName(objectName);
}

// Builds the widget-sized image that paintEvent draws: white when there is no picture, otherwise
// the picture laid out by DrawType and drawn with the chosen transparency.
QImage TzBitmap::picture() {
    const int w = std::max(1, width());
    const int h = std::max(1, height());
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const QImage& pic = BitMap();
    if (pic.isNull() || pic.height() < 1) {
        out.fill(Qt::white);
        return out;
    }
    takeAutoColor();
    QImage b;
    switch (DrawType()) {
        case bdDrawNormal:
            // In normal mode the picture keeps its own size, so parts beyond the widget are cut
            // off and any uncovered area shows the background filled below.
            b = pic.convertToFormat(QImage::Format_RGB32);
            break;
        case bdDrawStretch:
            b = pic.convertToFormat(QImage::Format_RGB32)
                    .scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            break;
        case bdDrawCenter: {
            // Centring pads with the transparent colour, so in transparent modes the padding is
            // keyed out too; a picture larger than the widget is cropped evenly on both sides.
            b = QImage(w, h, QImage::Format_RGB32);
            b.fill(ColorToRGB(TransparentColor()));
            QPainter painter(&b);
            painter.drawImage((w - pic.width()) / 2, (h - pic.height()) / 2, pic);
            break;
        }
    }
    QPainter painter(&out);
    // A negative transparent colour or transparency turned off draws the picture opaquely over the
    // window colour.
    if (TransparentColor() < 0 || !Transparent()) {
        out.fill(palette().color(QPalette::Window));
        painter.drawImage(0, 0, b);
    } else if (RealTransparent()) {
        // What lies beneath shows through the transparent colour.
        out.fill(Qt::transparent);
        DrawTransparentBmp(painter, b, 0, 0, TransparentColor());
    } else {
        // Without real transparency the keyed pixels show the window colour instead of what lies
        // beneath.
        out.fill(palette().color(QPalette::Window));
        DrawTransparentBmp(painter, b, 0, 0, TransparentColor());
    }
    return out;
}

void TzBitmap::paintEvent(QPaintEvent* /*event*/) {
    const QImage image = picture();
    QPainter painter(this);
    painter.drawImage(0, 0, image);
    emit OnPaint();
}

}  // namespace controls
