#include "bar_spectrum.h"

#include <QPainter>
#include <algorithm>

namespace controls {

BarSpectrum::BarSpectrum(const QString& objectName, int channels, int min, int max, QWidget* parent)
    : QWidget(parent), m_values(std::size_t(std::max(1, channels)), 0), m_min(min), m_max(max) {
    setObjectName(objectName);
    resize(120, 60);
}

void BarSpectrum::setChannel(int channel, int value) {
    if (channel >= 1 && channel <= static_cast<int>(m_values.size())) {
        m_values[std::size_t(channel - 1)] = value;
        update();
    }
}

void BarSpectrum::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const int span = std::max(1, m_max - m_min);
    const auto y = [&](int v) {
        return height() - (std::clamp(v, m_min, m_max) - m_min) * height() / span;
    };
    const int barWidth = std::max(1, width() / static_cast<int>(m_values.size()));
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        const int x = static_cast<int>(i) * barWidth;
        const int top = std::min(y(0), y(m_values[i]));
        const int bottom = std::max(y(0), y(m_values[i]));
        painter.fillRect(x + 1, top, barWidth - 2, std::max(1, bottom - top), Qt::green);
    }
}

}  // namespace controls
