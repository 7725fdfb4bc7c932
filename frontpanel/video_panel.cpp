#include "frontpanel/video_panel.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QPainter>
#include <QResizeEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "playback/graph_logic.h"

namespace frontpanel {

VideoPanel::VideoPanel(QWidget* parent) : QFrame(parent) {
    // Each new frame wakes the window thread once; while no programme plays nothing does. The
    // decoder's thread only adds to an event counter: posting a Qt event from it would hand
    // Qt's event memory across threads in a way the race checker cannot follow.
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd >= 0) {
        m_frameWake = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read, this);
        connect(m_frameWake, &QSocketNotifier::activated, this, &VideoPanel::takeNewFrame);
    } else {
        // Out of descriptors: look for a frame often enough for 25 or 30 frames per second.
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, &VideoPanel::takeNewFrame);
        poll->start(10);
    }
}

VideoPanel::~VideoPanel() {
    {
        // The last frame handed in is past before the panel goes (the graph is freed first).
        std::lock_guard lock(m_mutex);
    }
    delete m_frameWake;
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
    }
}

void VideoPanel::setFrame(const QImage& frame) {
    QImage previous = frame;
    {
        std::lock_guard lock(m_mutex);
        previous.swap(m_frame);
        // Frames that come before the window thread wakes ride on the wake-up already asked for.
        if (!m_newFrame.exchange(true)) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
        }
    }
}

void VideoPanel::takeNewFrame() {
    // The counter is emptied before the flag is taken: a frame that comes in between asks for
    // a wake-up of its own, at worst one too many, never one too few.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t taken = ::read(m_wakeFd, &count, sizeof count);
    if (m_newFrame.exchange(false)) {
        coverCanvasLayer();
        showCaption(false);
        update();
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
