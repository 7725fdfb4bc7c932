/*
 * Draws an LED whose on/off state, colour, style and steel look come from setters that each call
 * update(). Every paint rebuilds the whole face through FacePicture from buildPicture, taking
 * colours from a fixed table or, for lctUser, from the OnGetOnColor and OnGetOffColor handlers.
 * Blinking and pulsing share one QTimer. Blinking connects it repeating to ToggleLed. Pulse reuses
 * or creates it as a single shot to EndPulse, which switches the LED off and frees the timer.
 * setLEDON emits OnChange only when the state actually changes.
 */
#include "controls/zled.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace controls {

namespace {

struct LedColours {
    QColor lit;
    QColor unlit;
};

// lctRed and lctUser both fall through to red; for lctUser that red is only a starting value for
// the handlers. Grey's unlit colour is black, while the others use half intensity.
LedColours tableColours(LedColorType color) {
    switch (color) {
        case lctBlue:
            return {QColor(0, 0, 0xFF), QColor(0, 0, 0x80)};
        case lctGreen:
            return {QColor(0, 0xFF, 0), QColor(0, 0x80, 0)};
        case lctyellow:
            return {QColor(0xFF, 0xFF, 0), QColor(0x80, 0x80, 0)};
        case lctMangenta:
            return {QColor(0xFF, 0, 0xFF), QColor(0x80, 0, 0x80)};
        case lctGrey:
            return {QColor(0xC0, 0xC0, 0xC0), QColor(0, 0, 0)};
        case lctCyan:
            return {QColor(0, 0xFF, 0xFF), QColor(0, 0x80, 0x80)};
        case lctWhite:
            return {QColor(0xFF, 0xFF, 0xFF), QColor(0x80, 0x80, 0x80)};
        case lctRed:
        case lctUser:
            break;
    }
    return {QColor(0xFF, 0, 0), QColor(0x80, 0, 0)};
}

// Angle in degrees of a point seen from the centre of an ellipse, as Qt counts it.
double pointAngle(const QRectF& box, QPointF p) {
    // Dividing by the radii gives the angle on the ellipse rather than on a circle. y is negated
    // because screen y grows downwards while Qt arc angles run counter-clockwise. Example: box 20
    // × 10 centred at (10, 5), point (10, 0) gives 90°.
    const QPointF c = box.center();
    // The radii are at least 1 so that a tiny box never divides by zero.
    const double rx = std::max(1.0, box.width() / 2);
    const double ry = std::max(1.0, box.height() / 2);
    return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180.0 / std::numbers::pi;
}

// An arc of the ellipse in `box`, counter-clockwise from the direction of `from` to that of `to`.
void arc(QPainter& painter, const QRectF& box, QPointF from, QPointF to) {
    const double start = pointAngle(box, from);
    double span = pointAngle(box, to) - start;
    // Keeps the span in (0, 360], so equal directions draw a full ellipse. Example: from 350° to
    // 10° gives −340, which becomes 20. drawArc expects sixteenths of a degree.
    while (span <= 0) {
        span += 360;
    }
    painter.drawArc(box, static_cast<int>(start * 16), static_cast<int>(span * 16));
}

QRectF box(int l, int t, int r, int b) {
    // Right and bottom are exclusive, and one more pixel is dropped. Example: box(0, 0, 17, 17)
    // gives a 16 × 16 rect at the origin.
    return QRectF(l, t, r - l - 1, b - t - 1);
}

}  // namespace

TzLed::TzLed(QWidget* parent) : QWidget(parent) {
    // buildPicture fills the whole rect, so Qt needs no background erase before painting. The
    // default 17 × 17 size gives a scale of 1.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(17, 17);
}

TzLed::TzLed(const QString& objectName, QWidget* parent) : TzLed(parent) {
    setObjectName(objectName);
}

QColor TzLed::litColour(LedColorType color) {
    return tableColours(color).lit;
}
QColor TzLed::unlitColour(LedColorType color) {
    return tableColours(color).unlit;
}

void TzLed::changed() {
    update();
}

void TzLed::setSteelLook(bool steel) {
    fSteel = steel;
    changed();
}

void TzLed::setLEDColor(LedColorType color) {
    fLEDColor = color;
    changed();
}

void TzLed::setLEDON(bool on) {
    if (on != fLEDON) {
        fLEDON = on;
        changed();
        emit OnChange();
    }
}

void TzLed::freeTimer() {
    if (fTimer) {
        // It may be the timer whose tick is running now.
        fTimer->stop();
        // Disconnecting from this LED stops any later timeout from reaching ToggleLed or EndPulse;
        // deleteLater lets a running tick finish first.
        fTimer->disconnect(this);
        fTimer->deleteLater();
        fTimer = nullptr;
    }
}

void TzLed::setBlink(bool blink) {
    if (blink == fIsBlink) {
        return;
    }
    // Each start gets a fresh timer at the current interval. Switching blinking off leaves the LED
    // in whatever state it was in.
    freeTimer();
    fIsBlink = blink;
    if (blink) {
        fTimer = new QTimer(this);
        fTimer->setInterval(fInterval);
        connect(fTimer, &QTimer::timeout, this, &TzLed::ToggleLed);
        fTimer->start();
    }
    changed();
}

void TzLed::setBlinkInterval(int ms) {
    if (ms == fInterval) {
        return;
    }
    freeTimer();
    fInterval = ms;
    // The new interval is applied right away only while blinking; otherwise it is kept for the
    // next setBlink(true).
    if (fIsBlink) {
        fTimer = new QTimer(this);
        fTimer->setInterval(fInterval);
        connect(fTimer, &QTimer::timeout, this, &TzLed::ToggleLed);
        fTimer->start();
    }
    changed();
}

void TzLed::setLedStyle(LedStyleType style) {
    if (style != fStyle) {
        fStyle = style;
        changed();
    }
}

void TzLed::Pulse(int Duration) {
    if (fIsBlink) {
        return;
    }
    if (!fTimer) {
        fTimer = new QTimer(this);
    }
    fTimer->stop();
    // Earlier connections are dropped, so a pulse started during another pulse restarts the wait
    // instead of ending twice. Example: Pulse(5) waits 500 ms; a negative Duration waits 0.
    fTimer->disconnect(this);
    fTimer->setSingleShot(true);
    fTimer->setInterval(std::max(0, Duration) * 100);
    connect(fTimer, &QTimer::timeout, this, &TzLed::EndPulse);
    fTimer->start();
    setLEDON(true);
}

void TzLed::ToggleLed() {
    setLEDON(!fLEDON);
}

void TzLed::EndPulse() {
    setLEDON(false);
    freeTimer();
}

QColor TzLed::currentColour() {
    QColor colour = fLEDON ? litColour(fLEDColor) : unlitColour(fLEDColor);
    // The handler receives the table colour, which is red lit or dark red unlit for lctUser, and
    // may replace it.
    if (fLEDColor == lctUser) {
        const auto& handler = fLEDON ? OnGetOnColor : OnGetOffColor;
        if (handler) {
            handler(this, colour);
        }
    }
    return colour;
}

const QImage& TzLed::picture() {
    return m_face.get(this, [this](QPainter& painter) { buildPicture(painter); });
}

void TzLed::buildPicture(QPainter& painter) {
    const int w = width();
    const int h = height();
    // The scale grows by one step for every 17 pixels of width. Example: 17 gives 1, 51 gives 3,
    // and 200 would give 11, which is clamped to 6. half stays at least 1 so the reflection pen
    // always has a width.
    const int s = std::clamp(w / 17, 1, 6);
    const int half = std::max(1, s / 2);
    if (fSteel) {
        painter.fillRect(rect(), QBrush(SteelBrush()));
    } else {
        const QWidget* parent = parentWidget();
        // Filling with the parent's window colour makes the corners around a round LED blend into
        // the parent.
        painter.fillRect(rect(), (parent ? parent : this)->palette().color(QPalette::Window));
    }
    const QColor colour = currentColour();
    // Antialiasing is off for the square style so that its frames and highlights land on whole
    // pixels.
    painter.setRenderHint(QPainter::Antialiasing, fStyle != lstSquare);
    const auto pen = [&](const QColor& c, int width) { painter.setPen(QPen(c, width)); };
    const auto reflection = [&] {
        painter.setBrush(Qt::NoBrush);
        const QRectF r = box(4 * s, 4 * s, w - 4 * s, h - 4 * s);
        pen(kClGrey, half);
        arc(painter, r, QPointF(w - 4 * s, h - 2 * s), QPointF(w - 4 * s, h - 9 * s));
        pen(Qt::white, half);
        arc(painter, r, QPointF(8 * s, 0), QPointF(7 * s, 9 * s));
        pen(kClSilver, half);
        arc(painter, r, QPointF(8 * s, 0), QPointF(7 * s, 8 * s));
    };
    switch (fStyle) {
        case lstRound: {
            painter.setBrush(colour);
            pen(Qt::black, s);
            // Insetting by half the pen width keeps the black outline stroke inside the widget.
            painter.drawEllipse(box(0, 0, w, h).adjusted(s / 2.0, s / 2.0, -s / 2.0, -s / 2.0));
            const QRectF inner = box(s, s, w - s, h - s);
            painter.setBrush(Qt::NoBrush);
            pen(kClSilver, s);
            painter.drawEllipse(inner);
            pen(kClGrey, s);
            arc(painter, inner, QPointF(s, h - s), QPointF(w - s, s));
            pen(Qt::black, s);
            painter.drawEllipse(box(2 * s, 2 * s, w - 2 * s, h - 2 * s));
            const int cx = w / 2;
            const int cy = h / 2;
            // Four short black arcs on the inner ring mark the top, bottom, left and right, each
            // spanning 3 × s on either side of the centre line.
            arc(painter, inner, QPointF(cx + 3 * s, s), QPointF(cx - 3 * s, s));
            arc(painter, inner, QPointF(cx - 3 * s, h - s), QPointF(cx + 3 * s, h - s));
            arc(painter, inner, QPointF(s, cy - 3 * s), QPointF(s, cy + 3 * s));
            arc(painter, inner, QPointF(w - s, cy + 3 * s), QPointF(w - s, cy - 3 * s));
            reflection();
            break;
        }
        case lstSimpleRound:
            painter.setBrush(colour);
            pen(Qt::black, s);
            painter.drawEllipse(box(0, 0, w, h).adjusted(s / 2.0, s / 2.0, -s / 2.0, -s / 2.0));
            reflection();
            break;
        case lstSquare: {
            // The whole rect takes the LED colour, and the frames, bevels and highlights are
            // painted over it.
            painter.fillRect(rect(), colour);
            painter.setBrush(Qt::NoBrush);
            pen(Qt::black, s);
            painter.drawPolygon(QPolygon({QPoint(s - 1, s - 1), QPoint(w - 1, s - 1),
                                          QPoint(w - 1, h - 1), QPoint(s - 1, h - 1)}));
            painter.drawPolygon(
                QPolygon({QPoint(3 * s - 1, 3 * s - 1), QPoint(w - 1 - 2 * s, 3 * s - 1),
                          QPoint(w - 1 - 2 * s, h - 1 - 2 * s), QPoint(3 * s - 1, h - 1 - 2 * s)}));
            pen(kClSilver, s);
            painter.drawPolyline(
                QPolygon({QPoint(2 * s - 1, h - s - 1), QPoint(2 * s - 1, 2 * s - 1),
                          QPoint(w - 2 * s + 1, 2 * s - 1)}));
            pen(kClGrey, s);
            painter.drawPolyline(
                QPolygon({QPoint(w - s - 1, 3 * s - 1), QPoint(w - s - 1, h - s - 1),
                          QPoint(2 * s - 1, h - s - 1)}));
            // Two small grey blocks near the bottom-right and a white and a silver block near the
            // top-left form the glint, each 2 × s wide and s high.
            painter.fillRect(
                QRect(QPoint(w - 6 * s, h - 5 * s), QPoint(w - 4 * s - 1, h - 4 * s - 1)), kClGrey);
            painter.fillRect(
                QRect(QPoint(w - 9 * s, h - 5 * s), QPoint(w - 7 * s - 1, h - 4 * s - 1)), kClGrey);
            painter.fillRect(QRect(4 * s, 4 * s, 2 * s, s), Qt::white);
            painter.fillRect(QRect(7 * s, 4 * s, 2 * s, s), kClSilver);
            break;
        }
    }
}

void TzLed::paintEvent(QPaintEvent* /*event*/) {
    m_face.copyTo(this, [this](QPainter& painter) { buildPicture(painter); });
    // Emitted after the rebuilt face has been copied onto the widget.
    emit OnPaint();
}

void TzLed::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    emit OnMouseEnter();
}

void TzLed::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit OnMouseLeave();
}

}  // namespace controls
