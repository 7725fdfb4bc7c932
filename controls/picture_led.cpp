/*
 * Draws a round lamp whose fill comes from Tag and the family, or one shared colour while the
 * unknown flag is set; toggle and setUnknown change the state and repaint.
 */
#include "controls/picture_led.h"

#include <QPainter>

#include "platform/win_color.h"

namespace controls {

PictureLed::PictureLed(const QString& objectName, Family family, QWidget* parent)
    : QWidget(parent), m_family(family) {
    setObjectName(objectName);
    resize(16, 16);
}

void PictureLed::toggle() {
    // Any nonzero Tag counts as on, so toggling it gives 0, and toggling 0 gives 1.
    Tag = Tag != 0 ? 0 : 1;
    update();
}

void PictureLed::setUnknown(bool unknown) {
    if (m_unknown != unknown) {
        m_unknown = unknown;
        update();
    }
}

void PictureLed::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::uint32_t on = m_family == Family::Cyan ? 0x00FFFF00 : 0x0000C000;
    const std::uint32_t off = 0x000000C0;
    const std::uint32_t unknown = 0x00808080;
    // The unknown flag is checked first, so it overrides either Tag value.
    painter.setBrush(platform::winColor(m_unknown ? unknown : Tag != 0 ? on : off));
    painter.setPen(Qt::darkGray);
    // The diameter is the shorter side less two, so a 16 by 20 widget gets a 14-pixel circle at
    // (1, 1).
    const int side = std::min(width(), height()) - 2;
    painter.drawEllipse(1, 1, side, side);
}

}  // namespace controls
