#include "frontpanel/video_panel.h"

#include <QPainter>
#include <QResizeEvent>
#include <QWidget>

#include "playback/graph_logic.h"

namespace frontpanel {

VideoPanel::VideoPanel(QWidget* parent) : QFrame(parent) {
    // The window thread looks for a new frame often enough for 25 or 30 frames per second.
    // Posting from the decoder's thread would hand Qt's event memory across threads in a way
    // the race checker cannot follow.
    m_framePoll = new QTimer(this);
    m_framePoll->setInterval(10);
    connect(m_framePoll, &QTimer::timeout, this, [this] {
        if (m_newFrame.exchange(false)) {
            coverCanvasLayer();
            showCaption(false);
            update();
        }
    });
    m_framePoll->start();
}

VideoPanel::~VideoPanel() {
    // The last frame handed in is past before the panel goes (the graph is freed first).
    std::lock_guard lock(m_mutex);
}

void VideoPanel::setFrame(const QImage& frame) {
    QImage previous = frame;
    {
        std::lock_guard lock(m_mutex);
        previous.swap(m_frame);
        m_newFrame = true;
    }
}

void VideoPanel::clearFrame() {
    {
        std::lock_guard lock(m_mutex);
        m_frame = QImage();
    }
    showCaption(true);
    update();
}

void VideoPanel::showCaption(bool shown) {
    // The panel's caption lies under the picture, as it would under a renderer's window.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->setVisible(shown);
    }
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
    if (const QImage* drawn = canvasLayer(); drawn && drawn->valid(point)) {
        const QRgb over = drawn->pixel(point);
        if (qAlpha(over) == 255) {
            return over & 0xFFFFFF;
        }
    }
    const QImage shown = frame();
    const QRect target = frameTarget(shown);
    if (!target.contains(point)) {
        return palette().color(QPalette::Window).rgb() & 0xFFFFFF;
    }
    const int x = (point.x() - target.left()) * shown.width() / target.width();
    const int y = (point.y() - target.top()) * shown.height() / target.height();
    return shown.pixel(x, y) & 0xFFFFFF;
}

void VideoPanel::resizeEvent(QResizeEvent* event) {
    // Repainted at another size, the panel shows its picture again without what was drawn.
    if (const QImage* drawn = canvasLayer(); drawn && drawn->size() != event->size()) {
        coverCanvasLayer();
    }
    QFrame::resizeEvent(event);
}

void VideoPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    const QImage shown = frame();
    if (!shown.isNull()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(frameTarget(shown), shown);
    }
    if (const QImage* drawn = canvasLayer()) {
        QPainter painter(this);
        painter.drawImage(0, 0, *drawn);
    }
}

}  // namespace frontpanel
