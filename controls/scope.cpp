#include "scope.h"

#include <QPainter>
#include <algorithm>

namespace controls {

Scope::Scope(const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    resize(200, 60);
}

void Scope::addChannel1(int value) {
    m_values.push_back(value);
    while (m_values.size() > static_cast<std::size_t>(std::max(1, width()))) {
        m_values.pop_front();
    }
    update();
}

void Scope::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const int span = std::max(1, Max - Min);
    const auto y = [&](int v) {
        return height() - 1 - (std::clamp(v, Min, Max) - Min) * (height() - 1) / span;
    };
    painter.setPen(QColor(0, 80, 0));
    if (GridYstep > 0) {
        for (int v = Min; v <= Max; v += GridYstep) {
            painter.drawLine(0, y(v), width(), y(v));
        }
    }
    painter.setPen(Qt::yellow);
    const int first = width() - static_cast<int>(m_values.size());
    for (std::size_t i = 1; i < m_values.size(); ++i) {
        const int x = first + static_cast<int>(i);
        painter.drawLine(x - 1, y(m_values[i - 1]), x, y(m_values[i]));
    }
}

}  // namespace controls
