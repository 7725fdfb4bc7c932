#include "video_panel.h"

#include <QPainter>

#include "graph_logic.h"

namespace frontpanel {

VideoPanel::VideoPanel(QWidget* parent) : QFrame(parent) {}

void VideoPanel::setFrame(const QImage& frame) {
    QImage previous = frame;
    {
        std::lock_guard lock(m_mutex);
        previous.swap(m_frame);
    }
    // Posted by name: nothing of ours crosses the thread through Qt's queue.
    if (!m_updatePosted.exchange(true)) {
        QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
    }
}

void VideoPanel::clearFrame() {
    {
        std::lock_guard lock(m_mutex);
        m_frame = QImage();
    }
    update();
}

QImage VideoPanel::frame() const {
    std::lock_guard lock(m_mutex);
    return m_frame;
}

QRect VideoPanel::frameTarget(const QImage& frame) const {
    if (frame.isNull()) {
        return {};
    }
    return playback::ResizeVideo(frame.size(), contentsRect().size(), true)
        .Target.translated(contentsRect().topLeft());
}

QRgb VideoPanel::pixelAt(QPoint point) const {
    const QImage shown = frame();
    const QRect target = frameTarget(shown);
    if (!target.contains(point)) {
        return palette().color(QPalette::Window).rgb() & 0xFFFFFF;
    }
    const int x = (point.x() - target.left()) * shown.width() / target.width();
    const int y = (point.y() - target.top()) * shown.height() / target.height();
    return shown.pixel(x, y) & 0xFFFFFF;
}

void VideoPanel::paintEvent(QPaintEvent* event) {
    m_updatePosted = false;
    QFrame::paintEvent(event);
    const QImage shown = frame();
    if (!shown.isNull()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(frameTarget(shown), shown);
    }
}

}  // namespace frontpanel
