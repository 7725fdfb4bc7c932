/*
 * Draws a needle on a 240-degree arc at an angle that follows the value between minimum and
 * maximum, with the caption below; setValue and setMaximum repaint only when the stored value
 * changes.
 */
#include "controls/angular_gauge.h"

#include <QPainter>
#include <QtMath>
#include <algorithm>

namespace controls {

AngularGauge::AngularGauge(const QString& objectName, const QString& caption, double min,
                           double max, QWidget* parent)
    : QWidget(parent), m_caption(caption), m_min(min), m_max(max), m_value(min) {
    setObjectName(objectName);
    resize(120, 100);
}

void AngularGauge::setValue(double value) {
    if (value != m_value) {
        m_value = value;
        update();
    }
}

void AngularGauge::setMaximum(double max) {
    if (max != m_max) {
        m_max = max;
        update();
    }
}

void AngularGauge::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The dial is a square limited by the width and by 6/5 of the height, less 8; a 120 x 100
    // widget gets side 112, placed at x 4.
    const int side = std::min(width(), height() * 6 / 5) - 8;
    const QRectF dial((width() - side) / 2.0, 4, side, side);
    // The scale runs from 210 degrees (Min) clockwise to -30 degrees (Max).
    painter.setPen(QPen(Qt::darkGray, 3));
    painter.drawArc(dial, -30 * 16, 240 * 16);
    // A maximum not above the minimum uses span 1, and the clamp pins out-of-range values to the
    // ends; halfway gives 210 - 120 = 90 degrees, a needle pointing straight up.
    const double span = m_max > m_min ? m_max - m_min : 1;
    const double fraction = std::clamp((m_value - m_min) / span, 0.0, 1.0);
    const double angle = qDegreesToRadians(210 - 240 * fraction);
    const QPointF centre = dial.center();
    const double radius = side / 2.0 - 6;
    painter.setPen(QPen(Qt::red, 2));
    // The sine is negated because widget y grows downward.
    painter.drawLine(centre, centre + QPointF(radius * std::cos(angle), -radius * std::sin(angle)));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRectF(0, height() - 18, width(), 18), Qt::AlignCenter, m_caption);
}

}  // namespace controls
