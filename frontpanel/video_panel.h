#pragma once
// The graph's video panel: paints the last decoded frame over the rectangle the graph gives,
// on the panel's grey background until the first frame. What a lent canvas draws on it stays
// until the next frame.

#include <QFrame>
#include <QImage>
#include <atomic>
#include <mutex>

#include "controls/toolkit.h"

class QSocketNotifier;

namespace frontpanel {

class VideoPanel final : public QFrame, public controls::TzCanvasHost {
    Q_OBJECT

  public:
    explicit VideoPanel(QWidget* parent);
    ~VideoPanel() override;

    // Any thread: keeps the frame for the window thread to paint, without waiting.
    void setFrame(const QImage& frame);
    // Window thread: back to the empty background.
    void clearFrame();
    QImage frame() const;
    // The colour painted at this point of the panel (0xRRGGBB), what a canvas drew included.
    QRgb pixelAt(QPoint point) const;
    QRgb shownPixel(QPoint at) const override { return pixelAt(at); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Window thread: shows the frame that woke it.
    void takeNewFrame();
    // Where the frame goes in the panel; empty without a frame.
    QRect frameTarget(const QImage& frame) const;
    // The caption (a child label) shows only while there is no picture.
    void showCaption(bool shown);

    mutable std::mutex m_mutex;
    QImage m_frame;
    // A frame came that the window thread has not taken up yet: one wake-up is on its way.
    std::atomic<bool> m_newFrame{false};
    // The event counter a new frame writes to, watched on the window thread.
    int m_wakeFd = -1;
    QSocketNotifier* m_frameWake = nullptr;
};

}  // namespace frontpanel
