#pragma once
// A control that holds and shows one picture, in-place image effects on pictures, and a small
// 24-bit pixel buffer the pixel effects run on.

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "controls/toolkit.h"

namespace controls {

enum zcBitmapDraw { bdDrawNormal, bdDrawStretch, bdDrawCenter };
enum TzRast { Rast25, Rast50, Rast75 };
// 0 to 100.
using TPercentType = std::uint8_t;
// A colour as Windows gives it: 0x00BBGGRR, negative for a system colour.
using TColor = std::int32_t;

// Limits a value to 0..255.
int ClampByte(int value);
// System colours resolved (as the button face); plain colours as they are.
QColor ColorToRGB(TColor color);
TColor toTColor(const QColor& colour);
QColor DarkenColor(TColor color, int amount);
QColor LightenColor(TColor color, int amount);
QColor GreyColor(TColor color);

// A top-down 24-bit buffer (blue, green, red per pixel) with a table of row addresses.
class TzFastBmp {
  public:
    TzFastBmp(int width, int height);
    explicit TzFastBmp(const QImage& picture);

    int Width = 0;
    int Height = 0;
    int Size = 0;
    // Bytes per row: three per pixel, rounded up to a multiple of four.
    int RowI = 0;

    // Copies the buffer onto `target` at (x, y), one to one.
    void Draw(QImage& target, int x, int y) const;
    QImage toImage() const;

    // -1 outside the buffer.
    std::int64_t GetPixel(int x, int y) const;
    // Ignored outside the buffer.
    void SetPixel(int x, int y, TColor color);
    // A row's address; null for a row outside the buffer.
    std::uint8_t* GetLine(int y);
    // Row operations on a row outside the buffer are refused (false).
    bool SetLine(int y, const std::uint8_t* line);
    bool GetScanLine(int y, std::uint8_t* line) const;

    void ColorNoise(int value);
    void BWNoise(int value);
    void Contrast(int value);
    void Saturation(int value);
    // Refused at -4, where the divisor is zero.
    void Sharpen(int value);
    void Blur(int value);
    void GaussianBlur(int value);

  private:
    void buildRowTable();
    std::uint8_t* pixel(int x, int y) { return CalcSet[static_cast<std::size_t>(y)] + 3 * x; }

    std::vector<std::uint8_t> m_bits;
    std::vector<std::uint8_t*> CalcSet;
};

// The effects, each on any picture.
void BmpRotate(const QImage& source, QImage& destination, int Degrees);
void BmpDarken(QImage& picture, int Percent, bool SaveBack, TColor transparent);
void BmpLighten(QImage& picture, int Percent, bool SaveBack, TColor transparent);
void BmpGreyScale(QImage& picture, bool SaveBack, TColor transparent);
void BmpRaster(QImage& picture, TColor color, TzRast RasterPct);
void BmpColorNoise(QImage& picture, int value);
void BmpBWNoise(QImage& picture, int value);
void BmpContrast(QImage& picture, int value);
void BmpSaturation(QImage& picture, int value);
void BmpSharpen(QImage& picture, int value);
void BmpBlur(QImage& picture, int value);
void BmpGaussianBlur(QImage& picture, int value);
void BmpFlip(QImage& picture);
void BmpMirror(QImage& picture);
void BmpReplaceColor(QImage& picture, TColor OldColor, TColor NewColor);
// Draws the picture at (X, Y) with the pixels of `color` left out.
void DrawTransparentBmp(QPainter& canvas, const QImage& picture, int X, int Y, TColor color);

class TzcCustomBitmap : public QWidget {
    Q_OBJECT

  public:
    explicit TzcCustomBitmap(QWidget* parent = nullptr);

    bool RealTransparent() const { return fRealTransparent; }
    void setRealTransparent(bool real);
    bool AutoBackColor() const { return fAutoColor; }
    void setAutoBackColor(bool autoColor);
    // The picture, drawn on directly by the front panel.
    QImage& BitMap() { return fBitMap; }
    const QImage& BitMap() const { return fBitMap; }
    void setBitMap(const QImage& picture);
    TColor TransparentColor() const { return fTransparentColor; }
    void setTransparentColor(TColor color);
    bool Transparent() const { return fTransparent; }
    void setTransparent(bool transparent);
    zcBitmapDraw DrawType() const { return fDrawType; }
    void setDrawType(zcBitmapDraw type);

    void Rotate(int Degrees);
    void Darken(bool SaveBack, TPercentType Percent);
    void Lighten(bool SaveBack, TPercentType Percent);
    void ColorNoise(int NoiseValue);
    void BWNoise(int NoiseValue);
    void Contrast(int ContrastValue);
    void Saturation(int SaturationValue);
    void Sharpen(int SharpenValue);
    void Blur(int BlurValue);
    void GaussianBlur(int BlurValue);
    void Raster(TzRast RasterPct);
    void GreyScale(bool SaveBack);
    void BW();
    void Flip();
    void Mirror();
    void ReplaceColor(TColor OldColor, TColor NewColor);

    // Repaints counted, for what a change shows.
    int repaints() const { return m_repaints; }

  signals:
    void OnPaint();
    void OnMouseEnter();
    void OnMouseLeave();

  protected:
    void takeAutoColor();
    void invalidateUnder();
    void repaintControl();
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    template <typename Effect>
    void effect(bool autoColourFirst, Effect apply);

    bool fRealTransparent = false;
    bool fAutoColor = false;
    QImage fBitMap;
    TColor fTransparentColor = 0xFFFFFF;
    bool fTransparent = true;
    zcBitmapDraw fDrawType = bdDrawNormal;
    int m_repaints = 0;
};

class TzBitmap : public TzcCustomBitmap {
    Q_OBJECT

  public:
    explicit TzBitmap(QWidget* parent = nullptr);
    TzBitmap(const QString& objectName, QWidget* parent);

    // The control's picture as painted, with what shows through left transparent.
    QImage picture();

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace controls
