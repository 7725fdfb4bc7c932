/*
 * Draws a rounded push button filled with the bright or dark colour of the pair picked by the
 * Pictures value, bright while Tag is nonzero, with the caption centred on it. A left-button
 * release inside the widget only emits clicked; the shown state changes only through setPressed.
 */
#include "controls/picture_button.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/win_color.h"

namespace controls {

PictureButton::PictureButton(const QString& objectName, Pictures pictures, const QString& caption,
                             QWidget* parent)
    : QWidget(parent), m_pictures(pictures), m_caption(caption) {
    setObjectName(objectName);
    setFocusPolicy(Qt::StrongFocus);
    resize(40, 24);
}

void PictureButton::setPressed(bool pressed) {
    // Sets Tag and repaints without emitting clicked.
    Tag = pressed ? 1 : 0;
    update();
}

void PictureButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::uint32_t lit = m_pictures == Pictures::Orange ? 0x0000A5FF : 0x00FFFF00;
    const std::uint32_t dark = m_pictures == Pictures::Orange ? 0x00005080 : 0x00606000;
    painter.setBrush(platform::winColor(Tag != 0 ? lit : dark));
    painter.setPen(Qt::darkGray);
    painter.drawRoundedRect(rect().adjusted(1, 1, -1, -1), 4, 4);
    if (!m_caption.isEmpty()) {
        // The caption colour follows the fill: black text on the bright fill, white on the dark
        // one.
        painter.setPen(Tag != 0 ? Qt::black : Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, m_caption);
    }
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

}  // namespace controls
