/*
 * Computes window geometry without touching any widget. computeLayout copies the current geometry
 * from LayoutInput into a LayoutResult and passes it to one of two views: the expert view, with
 * the settings column and a fixed-size video, or the video view, where the picture is scaled by
 * the zoom item and zoomState and the columns move around it. It then widens the client area for
 * the debug panels when they show. The helpers pick the monitor the window mostly covers, derive
 * the video definition from the format and the size read-outs, map zoom items to zoomState values,
 * step the zoom cycle and fit a picture into a target.
 */
#include "frontpanel/layout_logic.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace frontpanel {

namespace {

// nearbyint uses the current rounding mode, which by default sends halves to the even neighbour:
// 2.5 gives 2 and 3.5 gives 4.
int roundHalfEven(double value) {
    return static_cast<int>(std::nearbyint(value));
}

// The read-outs hold a size or dashes; anything else counts as the default.
std::uint16_t readOut(const QString& text, std::uint16_t fallback) {
    // Only the low 16 bits of the parsed number are kept, e.g. "720" gives 720, while "65536" (low
    // bits zero) and unparsable dashes both give the fallback.
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    const auto low = static_cast<std::uint16_t>(value & 0xFFFF);
    return ok && low != 0 ? low : fallback;
}

// Flags are only ever set to true: when no oscar panel is wanted, oscarShown keeps the value it
// already had.
void showColumns(LayoutResult& out, bool oscar) {
    out.tunerShown = true;
    out.decodingShown = true;
    out.instrumentsShown = true;
    out.quitShown = true;
    if (oscar) {
        out.oscarShown = true;
    }
}

void expertView(const LayoutInput& in, LayoutResult& out) {
    const double scale = out.layoutScale;
    out.windowPos = in.savedPos;
    out.graphVideoShown = false;
    out.vlcVideoShown = false;
    out.settingsShown = true;

    // Both sums are capped at the client size plus the screen minus the frame, e.g. client 800,
    // screen 1920 and frame 820 allow at most 1900.
    int height = in.decoding.height() + in.instruments.height() + 1;
    int width = in.tuner.width() + in.settings.width() + in.decoding.width() + 1;
    width = std::min(width, in.client.width() + in.screenWidth - in.frame.width());
    height = std::min(height, in.client.height() + in.screenHeight - in.frame.height());
    out.client = {width, height};
    out.lastClient = out.client;

    out.decoding.moveLeft(in.settings.left() + in.settings.width());
    out.instruments.moveTopLeft({0, in.decoding.height()});
    out.quit.moveTopLeft({out.instruments.left() + out.instruments.width(), out.instruments.top()});
    out.debugTop = out.instruments.top() + out.instruments.height();
    showColumns(out, in.oscarShown);

    // Design coordinates divided by the layout scale: at scale 1 the video is (190,332,398,224)
    // and the glass extends 9 px beyond it on every side, giving (181,323,416,242).
    out.graphVideo = QRect(roundHalfEven(190 / scale), roundHalfEven(332 / scale),
                           roundHalfEven(398 / scale), roundHalfEven(224 / scale));
    out.glass = QRect(roundHalfEven(out.graphVideo.left() - 9 / scale),
                      roundHalfEven(out.graphVideo.top() - 9 / scale),
                      roundHalfEven(out.graphVideo.width() + 18 / scale),
                      roundHalfEven(out.graphVideo.height() + 18 / scale));
    out.glassBevel = 0.02;

    out.traceShown = true;
    if (in.libVlc) {
        out.vlcVideo = out.graphVideo;
        out.vlcVideoShown = true;
    } else {
        out.graphVideoShown = true;
    }
}

void videoView(const LayoutInput& in, LayoutResult& out) {
    const double layoutScale = out.layoutScale;
    const int rowWidth = in.instruments.width() + in.quit.width();
    const VideoDefinition def = in.definition;
    out.glassShown = false;

    double s = 0;
    // In Maxi the screen is the monitor nearest the window when there are several, the only one
    // when there is one, else the input screen size. The scale is the larger of the two ratios so
    // the picture fits both ways: 1920x1080 into 1500x900 gives max(1.2, 1.28) = 1.28.
    if (in.zoom == ZoomItem::Maxi) {
        QRect screen(0, 0, in.screenWidth, in.screenHeight);
        if (in.monitors.size() > 1) {
            const QRect window(in.windowPos, in.frame);
            const int index = nearestMonitor(in.monitors, window);
            out.monitorIndex = index;
            screen = in.monitors[static_cast<std::size_t>(index)];
        } else if (in.monitors.size() == 1) {
            screen = in.monitors.front();
        }
        out.windowPos = screen.topLeft();
        out.screenWidth = screen.width();
        out.screenHeight = screen.height();
        int availH = out.screenHeight;
        int availW = out.screenWidth;
        // zoomState 3 keeps the columns, so the video gets only the room the frame, the instrument
        // row and the tuner and decoding columns leave. State 1 hides every column and state 2
        // keeps only the instruments.
        if (in.zoomState == 3) {
            out.border = Border::Sizeable;
            availH =
                out.screenHeight + in.client.height() - in.frame.height() - in.instruments.height();
            availW = in.client.width() + out.screenWidth - in.frame.width() - in.tuner.width() -
                     in.decoding.width();
            showColumns(out, in.oscarShown);
        } else {
            out.border = Border::None;
            if (in.zoomState == 1) {
                out.tunerShown = out.decodingShown = out.instrumentsShown = out.quitShown =
                    out.oscarShown = false;
            } else if (in.zoomState == 2) {
                out.tunerShown = out.oscarShown = out.decodingShown = out.quitShown = false;
                out.instrumentsShown = true;
            }
        }
        if (availH > 0 && availW > 0) {
            s = std::max(static_cast<double>(def.height) / availH,
                         static_cast<double>(def.width) / availW);
        }
    } else {
        out.windowPos = in.savedPos;
        if (in.zoom == ZoomItem::X1) {
            s = layoutScale;
        } else {
            // Outside X1 and Maxi, the picture's width is fitted to the instrument row minus the
            // tuner column and an 8 px margin.
            const int room = in.instruments.width() - in.tuner.width() - 8;
            if (room > 0) {
                s = static_cast<double>(def.width) / room;
            }
        }
        // Columns plus margins: with def.width 1920, a 1600 px screen and sides 500, the scale
        // becomes 1920/1100, about 1.745.
        const int sides = in.tuner.width() + 5 + in.decoding.width() + 12;
        // On a screen narrower than the columns the divisor would not be positive: the size
        // found above stays.
        if (sides + def.width > out.screenWidth && out.screenWidth - sides > 0) {
            s = static_cast<double>(def.width) / (out.screenWidth - sides);
        }
        showColumns(out, in.oscarShown);
    }
    // A scale still at 0 means no branch could compute one, so the layout scale applies.
    if (s <= 0) {
        s = layoutScale;
    }
    const int vh = static_cast<std::uint16_t>(roundHalfEven(def.height / s));
    const int vw = static_cast<std::uint16_t>(roundHalfEven(def.width / s));
    const bool fullScreen = in.zoomState == 1 || in.zoomState == 2;

    // In zoomState 0 or 4, a picture shorter than the decoding column is centred vertically beside
    // it.
    const int top = (vh < in.decoding.height() && (in.zoomState == 0 || in.zoomState == 4))
                        ? (in.decoding.height() - vh) / 2
                        : 0;
    // Free width between the columns, e.g. rowWidth 1200, tuner 200 and decoding 300 give 698; a
    // 600 px picture then starts 49 px right of the tuner.
    const int room = rowWidth - in.tuner.width() - in.decoding.width() - 2;
    int left = 0;
    if (fullScreen) {
        left = (out.screenWidth - vw) / 2;
    } else {
        left = in.tuner.left() + in.tuner.width() + (room > vw ? (room - vw) / 2 : 0);
    }
    // In full screen the instruments sit 18 px above the screen's bottom, otherwise just under the
    // picture, and never above the decoding column's bottom.
    int instrTop = fullScreen ? out.screenHeight - in.instruments.height() - 18 : top + vh;
    instrTop = std::max(instrTop, in.decoding.height());

    const int videoRow = in.tuner.width() + vw + in.decoding.width();
    int instrLeft = 0;
    int quitLeft = in.instruments.width();
    int decodLeft = quitLeft;
    // When tuner, picture and decoding together are wider than the instrument row, the decoding
    // column moves to the picture's right edge and the instruments are recentred.
    if (videoRow > rowWidth) {
        instrLeft = (in.zoomState == 2 && in.graphVideo.width() < out.screenWidth)
                        ? left + (vw - in.instruments.width()) / 2
                        : (videoRow - rowWidth) / 2;
        quitLeft = instrLeft + in.instruments.width();
        decodLeft = left + vw;
    }

    int width = 0;
    int height = 0;
    if (fullScreen) {
        width = out.screenWidth;
        height = out.screenHeight;
    } else {
        width = std::min(decodLeft + in.decoding.width() + 1,
                         in.client.width() + out.screenWidth - in.frame.width());
        height = std::min(instrTop + in.instruments.height() + 1,
                          in.client.height() + out.screenHeight - in.frame.height());
    }
    if (out.windowPos && out.windowPos->x() < 0) {
        out.windowPos->setX(0);
    }

    // Compared with the input positions before the result moves them: a grown layout uses the
    // thinner 9 px inset.
    const bool grows = decodLeft > in.decoding.left() || instrTop > in.instruments.top();
    out.client = {width, height};
    out.lastClient = out.client;
    out.decoding.moveLeft(decodLeft);
    out.instruments.moveTopLeft({instrLeft, instrTop});
    out.quit.moveTopLeft({quitLeft, instrTop});
    out.glass = QRect(left, top, vw, vh);
    // The bevel is relative to the width, e.g. 600 px gives 0.02, the same as the expert view's.
    out.glassBevel = vw > 0 ? 12.0 / vw : 0;
    out.glassShown = true;

    // At scale 1 the inset is 12 px, so a 600x338 glass holds a 576x314 video.
    const int inset = roundHalfEven((grows ? 9 : 12) / layoutScale);
    const QRect video(left + inset, top + inset, vw - 2 * inset, vh - 2 * inset);
    if (in.libVlc) {
        out.vlcVideo = video;
        out.vlcVideoShown = true;
        out.graphVideoShown = false;
        out.graphVideo = video;
    } else {
        out.graphVideo = video;
        out.graphVideoShown = true;
        out.vlcVideoShown = false;
    }
    out.traceShown = false;
    out.settingsShown = false;
}

}  // namespace

// The largest overlap wins. While nothing overlaps, the monitor whose centre is nearest by squared
// distance wins, and ties keep the earlier index. An empty list returns 0.
int nearestMonitor(const std::vector<QRect>& monitors, const QRect& window) {
    int best = 0;
    long long bestArea = -1;
    long long bestDistance = std::numeric_limits<long long>::max();
    for (int i = 0; i < static_cast<int>(monitors.size()); ++i) {
        const QRect common = monitors[i].intersected(window);
        const long long area = common.isEmpty() ? 0 : 1LL * common.width() * common.height();
        const QPoint d = monitors[i].center() - window.center();
        const long long distance = 1LL * d.x() * d.x() + 1LL * d.y() * d.y();
        if (area > bestArea || (area == bestArea && area == 0 && distance < bestDistance)) {
            best = i;
            bestArea = area;
            bestDistance = distance;
        }
    }
    return best;
}

VideoDefinition videoDefinition(FormatItem format, const QString& widthText,
                                const QString& heightText) {
    VideoDefinition def;
    // Only OneToOne and Auto read the size read-outs; the other formats start from
    // VideoDefinition's own values.
    if (format == FormatItem::OneToOne || format == FormatItem::Auto) {
        def.width = readOut(widthText, 960);
        def.height = readOut(heightText, 540);
    }
    if (format == FormatItem::FourThirds) {
        // The +1 lets an exact result survive integer division: height 540 gives (2160+1)/3 = 720
        // here and (8640+1)/9 = 960 below.
        def.width = static_cast<std::uint16_t>((4 * def.height + 1) / 3);
    } else if (format == FormatItem::SixteenNinths) {
        def.width = static_cast<std::uint16_t>((16 * def.height + 1) / 9);
    }
    return def;
}

LayoutResult computeLayout(const LayoutInput& in) {
    LayoutResult out;
    // A tuner column 283 px high gives a scale of 2.0, so design coordinates are halved.
    out.layoutScale = in.tuner.height() > 0 ? 566.0 / in.tuner.height() : 1.0;
    out.client = in.client;
    out.lastClient = in.lastClient;
    out.screenWidth = in.screenWidth;
    out.screenHeight = in.screenHeight;
    out.decoding = in.decoding;
    out.instruments = in.instruments;
    out.quit = in.quit;
    out.debugTop = in.debug.top();
    if (in.expert) {
        expertView(in, out);
    } else {
        videoView(in, out);
    }
    out.debugCarrier = in.debugCarrier;
    out.debugCarrier.moveLeft(out.decoding.left() + out.decoding.width());
    // The window position is kept in savedPos, and the client grows to the carrier panel's right
    // edge plus 32 and the debug panel's bottom, within the screen.
    if (in.debugVisible) {
        out.savedPos = in.windowPos;
        // Within the screen, as the views are: the debug panels are wider than most screens.
        out.client = {std::min(out.debugCarrier.left() + out.debugCarrier.width() + 32,
                               in.client.width() + in.screenWidth - in.frame.width()),
                      std::min(out.debugTop + in.debug.height(),
                               in.client.height() + in.screenHeight - in.frame.height())};
        // The carrier panel ends at the window's edge on a narrower screen.
        out.debugCarrier.setWidth(
            std::min(out.debugCarrier.width(), out.client.width() - out.debugCarrier.left()));
    }
    return out;
}

std::uint8_t zoomStateForItem(ZoomItem item, std::uint8_t zoomState) {
    switch (item) {
        case ZoomItem::Adapt:
            return 4;
        case ZoomItem::X1:
            return 0;
        case ZoomItem::Maxi:
            // Maxi from a windowed state (0 or 4) goes to 3, while the full-screen states 1 to 3
            // are kept.
            return (zoomState == 0 || zoomState == 4) ? 3 : zoomState;
    }
    return zoomState;
}

// The cycle from X1 (state 0) runs to state 1 (Maxi), then to 3 (2 is skipped), then to 4 (Adapt),
// then to the expert view and back to X1. It yields nothing while the debug panels show.
std::optional<ZoomCycleState> nextZoom(const ZoomCycleState& now, bool debugVisible) {
    if (debugVisible) {
        return std::nullopt;
    }
    ZoomCycleState next = now;
    if (now.expert) {
        next.expert = false;
        next.zoomState = 0;
        next.zoom = ZoomItem::X1;
        return next;
    }
    if (now.zoom == ZoomItem::Adapt) {
        next.expert = true;
        return next;
    }
    next.zoomState = static_cast<std::uint8_t>(now.zoomState + 1);
    if (next.zoomState > 4) {
        next.zoomState = 0;
        next.zoom = ZoomItem::X1;
    } else {
        next.zoom = next.zoomState < 4 ? ZoomItem::Maxi : ZoomItem::Adapt;
        next.zoomState = zoomStateForItem(next.zoom, next.zoomState);
        if (next.zoomState == 2) {
            next.zoomState = 3;
        }
    }
    return next;
}

// Portrait pictures fill the target's width and are centred vertically; the others fill its height
// and are centred across. The drawn side may exceed the target: 1920x1080 into 400x300 draws 533
// px wide starting at x -66.
QRect fitPicture(QSize picture, QSize target) {
    if (picture.isEmpty() || target.isEmpty()) {
        return {};
    }
    if (picture.width() < picture.height()) {
        const int drawn = target.width() * picture.height() / picture.width();
        return {0, target.height() / 2 - drawn / 2, target.width(), drawn};
    }
    const int drawn = target.height() * picture.width() / picture.height();
    return {target.width() / 2 - drawn / 2, 0, drawn, target.height()};
}

}  // namespace frontpanel
