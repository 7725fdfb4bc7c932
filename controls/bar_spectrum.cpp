/*
 * Paints up to 100 level bars into one picture, with W1 as the width per channel and H1 as the
 * height per percent; resizes and channel-count changes recompute both. Setters store their value
 * and call changed, which only schedules a repaint, and paintEvent and picture both hand
 * buildPicture to m_face. SetChannel, setMin and setMax keep stored values between Min and Max,
 * while SetAllChannel stores values as given.
 */
#include "controls/bar_spectrum.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace controls {

TzcSpectrum::TzcSpectrum(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(20, 35);
    resize(100, 100);
    W1 = width() / static_cast<double>(fNum);
    H1 = height() / 100.0;
}

TzcSpectrum::TzcSpectrum(const QString& objectName, QWidget* parent) : TzcSpectrum(parent) {
    setObjectName(objectName);
}

void TzcSpectrum::changed() {
    update();
}

void TzcSpectrum::setUseSep(bool sep) {
    if (sep != fSplit) {
        fSplit = sep;
        changed();
    }
}

void TzcSpectrum::setUseLed(bool led) {
    if (led != fLed) {
        fLed = led;
        changed();
    }
}

void TzcSpectrum::setFaceColor(const QColor& colour) {
    fFaceColor = colour;
    changed();
}

void TzcSpectrum::setBarColor(const QColor& colour) {
    fBarColor = colour;
    changed();
}

void TzcSpectrum::setBarOffColor(const QColor& colour) {
    fBarOff = colour;
    changed();
}

void TzcSpectrum::setTopColor(const QColor& colour) {
    fTopColor = colour;
    changed();
}

void TzcSpectrum::setTopSize(int size) {
    size = std::clamp(size, 0, 10);
    if (size != fTop) {
        fTop = size;
        changed();
    }
}

void TzcSpectrum::limitAll() {
    for (int& value : fData) {
        value = std::max(std::min(value, fMax), fMin);
    }
}

void TzcSpectrum::setMin(int value) {
    // A minimum above the maximum becomes Max - 1, so with Max 100, setMin(150) gives 99; a
    // minimum equal to Max is kept and leaves every bar empty.
    fMin = value > fMax ? fMax - 1 : value;
    limitAll();
    changed();
}

void TzcSpectrum::setMax(int value) {
    // The same rule the other way round: a maximum below Min becomes Min + 1.
    fMax = value < fMin ? fMin + 1 : value;
    limitAll();
    changed();
}

void TzcSpectrum::setNumberOfChannels(int count) {
    if (count < 1 || count > kChannels || count == fNum) {
        return;
    }
    fNum = count;
    // Recomputed because buildPicture places each bar's edges from W1.
    W1 = width() / static_cast<double>(fNum);
    H1 = height() / 100.0;
    changed();
}

void TzcSpectrum::SetChannel(int Channel, int Value) {
    if (Channel < 1 || Channel > kChannels) {
        return;
    }
    fData[static_cast<std::size_t>(Channel - 1)] = std::max(std::min(Value, fMax), fMin);
    changed();
}

int TzcSpectrum::GetChannel(int Channel) const {
    if (Channel < 1 || Channel > kChannels) {
        return 0;
    }
    return fData[static_cast<std::size_t>(Channel - 1)];
}

void TzcSpectrum::SetAllChannel(std::span<const int> values) {
    std::copy_n(values.begin(), std::min<std::size_t>(values.size(), kChannels), fData.begin());
    changed();
}

const QImage& TzcSpectrum::picture() {
    return m_face.get(this, [this](QPainter& painter) { buildPicture(painter); });
}

void TzcSpectrum::buildPicture(QPainter& painter) {
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), fLed ? fBarOff : fFaceColor);
    // Widened to long long so (value - Min) * 100 cannot overflow int for wide ranges.
    const long long range = static_cast<long long>(fMax) - fMin;
    for (int i = 0; i < fNum; ++i) {
        // With Min = Max there is no scale: the bars stay empty.
        const long long p =
            range > 0
                ? (static_cast<long long>(fData[static_cast<std::size_t>(i)]) - fMin) * 100 / range
                : 0;
        // Example: a 100 x 100 widget with 20 channels gives W1 5 and H1 1; channel index 2 spans
        // x 10 to 14, so with split the bar fills x 10 to 13 and column 14 gets the separator, and
        // a value of 50 with Min 0 and Max 200 gives p 25 and a bar top at y 75.
        const int x1 = static_cast<int>(std::trunc(i * W1));
        const int x2 = static_cast<int>(std::trunc((i + 1) * W1)) - (fSplit ? 1 : 0);
        const int y = h - static_cast<int>(std::trunc(static_cast<double>(p) * H1));
        // A bar with p 0, or a column too narrow to hold one, draws no bar, only its separator and
        // cap.
        if (x2 > x1 && y < h) {
            painter.fillRect(QRect(QPoint(x1, y), QPoint(x2 - 1, h - 1)), fBarColor);
        }
        painter.setPen(QPen(fFaceColor, 1));
        painter.drawLine(x2, 0, x2, h);
        // The cap covers the top fTop rows of the bar, starting at the bar's top edge.
        if (fTop > 0 && x2 > x1) {
            painter.fillRect(QRect(x1, y, x2 - x1, fTop), fTopColor);
        }
    }
    // Every odd row from y 1 is painted in the face colour over bars and background, cutting them
    // into one-row segments; unlit rows show fBarOff.
    if (fLed) {
        painter.setPen(QPen(fFaceColor, 1));
        for (int y = 1; y <= h; y += 2) {
            painter.drawLine(0, y, w, y);
        }
    }
}

void TzcSpectrum::paintEvent(QPaintEvent* /*event*/) {
    m_face.copyTo(this, [this](QPainter& painter) { buildPicture(painter); });
    emit OnPaint();
}

// Keeps W1 and H1 in step with the new size before the next paint.
void TzcSpectrum::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    W1 = width() / static_cast<double>(fNum);
    H1 = height() / 100.0;
}

void TzcSpectrum::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    emit OnMouseEnter();
}

void TzcSpectrum::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit OnMouseLeave();
}

}  // namespace controls
