/*
 * Draws a dish inside a disc, scaled to the widget's smaller side, and lights one wave at a time.
 * A timer advances the phase every 250 ms and asks for a repaint, but only while setAnimated(true)
 * keeps it running.
 */
#include "frontpanel/logo.h"

#include <QPainter>
#include <QPainterPath>

namespace frontpanel {

namespace {

constexpr int kPhases = 4;
constexpr int kStepMs = 250;

}  // namespace

LogoPicture::LogoPicture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Logo"));
    m_timer.setInterval(kStepMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        // The phase cycles 0,1,2,3,0; paintEvent folds it onto three arcs.
        m_phase = (m_phase + 1) % kPhases;
        update();
    });
}

void LogoPicture::setAnimated(bool animated) {
    if (animated) {
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

void LogoPicture::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawing uses a 32-unit square centred in the widget: a 64×48 widget gets side 48, shifted 8
    // to the right and scaled by 1.5.
    const qreal side = std::min(width(), height());
    p.translate((width() - side) / 2, (height() - side) / 2);
    p.scale(side / 32.0, side / 32.0);
    // A navy disc with the dish on its stand.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1B, 0x3A, 0x6B));
    p.drawEllipse(QRectF(0.5, 0.5, 31, 31));
    p.setBrush(QColor(0xF0, 0xF0, 0xF0));
    QPainterPath dish;
    dish.moveTo(6, 12);
    dish.quadTo(8, 26, 20, 26);
    dish.lineTo(6, 12);
    p.drawPath(dish);
    p.setPen(QPen(QColor(0xF0, 0xF0, 0xF0), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 20), QPointF(17, 15));
    p.drawLine(QPointF(11, 25), QPointF(9, 29));
    // The waves, the brightest one moving outwards with the phase.
    for (int i = 0; i < kPhases - 1; ++i) {
        // With four phases and three arcs, phases 0,1,2,3 light arcs 0,1,2,0, so the innermost arc
        // stays lit for two steps.
        const bool lit = i == m_phase % (kPhases - 1);
        p.setPen(QPen(lit ? QColor(0xFF, 0xC8, 0x00) : QColor(0x7F, 0xB2, 0xE5), 1.8, Qt::SolidLine,
                      Qt::RoundCap));
        const qreal r = 4.0 + 4.0 * i;
        // Qt arc angles are in sixteenths of a degree, so this draws a quarter circle of radius 4,
        // 8 or 12 around the point (17,15).
        p.drawArc(QRectF(17 - r, 15 - r, 2 * r, 2 * r), 0 * 16, 90 * 16);
    }
}

}  // namespace frontpanel
