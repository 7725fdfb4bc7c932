// The video panel takes up each frame the decoder hands in from its own thread when that frame
// wakes the window thread, not by looking for one on a timer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <thread>

#include "controls/toolkit.h"
#include "frontpanel/video_panel.h"

namespace {

constexpr QRgb kGrey = 0xA0A0A4;

QImage filled(QRgb rgb) {
    QImage frame(64, 36, QImage::Format_RGB32);
    frame.fill(rgb);
    return frame;
}

// Runs the window thread's events, sleeping while there are none, until `done` holds. A guard
// of ten seconds is the only timer: anything sooner was woken by the panel itself.
template <typename Done>
bool waitWithoutPolling(Done done) {
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(10'000);
    while (!done() && guard.isActive()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return done();
}

// A shown panel with its caption, and a canvas that paints grey over it as a PID change does.
struct Panel {
    Panel() {
        panel.resize(160, 90);
        caption->setGeometry(panel.rect());
        canvas.setControlComponent(&panel);
        panel.show();
    }
    QRgb centre() const { return panel.pixelAt(QPoint(80, 45)); }
    void paintGrey() {
        canvas.StartPaint();
        canvas.Canvas()->fillRect(panel.rect(), QColor::fromRgb(kGrey));
        canvas.EndPaint();
    }
    bool polls() const {
        for (const QTimer* timer : panel.findChildren<QTimer*>()) {
            if (timer->isActive()) {
                return true;
            }
        }
        return false;
    }

    frontpanel::VideoPanel panel{nullptr};
    QLabel* caption = new QLabel(QStringLiteral("no picture"), &panel);
    controls::TzCompCanvas canvas;
};

TEST(VideoPanel, AFrameFromTheDecodersThreadShowsWithoutAPoll) {
    Panel p;
    // No programme plays: nothing runs on the window thread for the panel.
    EXPECT_FALSE(p.polls());
    EXPECT_FALSE(p.caption->isHidden());

    std::thread decoder([&p] { p.panel.setFrame(filled(0xC02010)); });
    decoder.join();
    ASSERT_TRUE(waitWithoutPolling([&p] { return p.caption->isHidden(); }));
    EXPECT_EQ(p.centre(), 0xC02010u);
    EXPECT_FALSE(p.polls());

    // Back to the empty background: the caption shows again until the next frame.
    p.panel.clearFrame();
    EXPECT_FALSE(p.caption->isHidden());
    std::thread next([&p] { p.panel.setFrame(filled(0x30C030)); });
    next.join();
    ASSERT_TRUE(waitWithoutPolling([&p] { return p.caption->isHidden(); }));
    EXPECT_EQ(p.centre(), 0x30C030u);
}

// Frames that come while a wake-up is on its way share it, and the last of them shows at once,
// not with the frame after it; the decoder runs while the window thread takes frames up.
TEST(VideoPanel, TheLastFrameOfEachBurstShowsWithoutWaitingForAnother) {
    Panel p;
    for (int round = 0; round < 200; ++round) {
        p.paintGrey();
        ASSERT_EQ(p.centre(), kGrey);
        const QRgb last = QColor::fromHsv(round % 360, 255, 255).rgb() & 0xFFFFFF;
        const int before = round % 8;
        std::thread decoder([&p, before, last] {
            for (int i = 0; i < before; ++i) {
                p.panel.setFrame(filled(0x000000));
            }
            p.panel.setFrame(filled(last));
        });
        const bool shown = waitWithoutPolling([&p, last] { return p.centre() == last; });
        decoder.join();
        ASSERT_TRUE(shown) << "round " << round << ": 0x" << std::hex << p.centre();
    }
    EXPECT_FALSE(p.polls());
}

}  // namespace
