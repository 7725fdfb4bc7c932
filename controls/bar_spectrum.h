#pragma once
// A bar display of up to 100 channels, optionally cut into LED segments; each bar has a cap.

#include <QWidget>
#include <array>
#include <span>

#include "controls/toolkit.h"

namespace controls {

class TzcSpectrum : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kChannels = 100;

    explicit TzcSpectrum(QWidget* parent = nullptr);
    TzcSpectrum(const QString& objectName, QWidget* parent);

    bool UseSep() const { return fSplit; }
    void setUseSep(bool sep);
    bool UseLed() const { return fLed; }
    void setUseLed(bool led);
    QColor FaceColor() const { return fFaceColor; }
    void setFaceColor(const QColor& colour);
    QColor BarColor() const { return fBarColor; }
    void setBarColor(const QColor& colour);
    QColor BarOffColor() const { return fBarOff; }
    void setBarOffColor(const QColor& colour);
    QColor TopColor() const { return fTopColor; }
    void setTopColor(const QColor& colour);
    int TopSize() const { return fTop; }
    // 0 (no cap) to 10.
    void setTopSize(int size);
    int Min() const { return fMin; }
    void setMin(int value);
    int Max() const { return fMax; }
    void setMax(int value);
    int NumberOfChannels() const { return fNum; }
    // 1 to 100; other values are refused.
    void setNumberOfChannels(int count);

    // Channels count from 1; a channel outside 1..100 is refused (and reads as 0).
    void SetChannel(int Channel, int Value);
    int GetChannel(int Channel) const;
    // Values for channels 1 to 100, stored without limits.
    void SetAllChannel(std::span<const int> values);

    const QImage& picture();

  signals:
    void OnPaint();
    void OnMouseEnter();
    void OnMouseLeave();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void changed();
    void limitAll();
    void buildPicture(QPainter& painter);

    bool fSplit = true;
    bool fLed = true;
    double W1 = 5;
    double H1 = 1;
    QColor fFaceColor = Qt::black;
    QColor fBarColor = kClLime;
    QColor fBarOff = kClGreen;
    QColor fTopColor = kClYellow;
    int fTop = 2;
    std::array<int, kChannels> fData{};
    int fMin = 0;
    int fMax = 100;
    int fNum = 20;
    FacePicture m_face;
};

}  // namespace controls
