#include "zled.h"

#include <QPainter>

namespace controls {

TzLed::TzLed(const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    resize(16, 16);
}

void TzLed::setLEDColor(TLedColor color) {
    if (color != m_color) {
        m_color = color;
        update();
    }
}

void TzLed::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = m_color == lctGreen    ? QColor(0, 200, 0)
                          : m_color == lctYellow ? QColor(230, 200, 0)
                                                 : QColor(200, 0, 0);
    painter.setBrush(colour);
    painter.setPen(Qt::darkGray);
    const int side = std::min(width(), height()) - 2;
    painter.drawEllipse(1, 1, side, side);
}

}  // namespace controls
