#pragma once
// The window's geometry for its two views (expert and video) and its zoom states, worked out
// from the panels' present rectangles without touching a widget, so that the window only applies
// the result.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace frontpanel {

// The monitor holding most of the window; with none holding any of it, the one whose centre is
// nearest the window's.
int nearestMonitor(const std::vector<QRect>& monitors, const QRect& window);

// Items of the zoom and format selectors.
enum class ZoomItem { Adapt = 0, X1 = 1, Maxi = 2 };
enum class FormatItem { FourThirds = 0, SixteenNinths = 1, OneToOne = 2, Auto = 3 };

struct VideoDefinition {
    std::uint16_t width = 960;
    std::uint16_t height = 540;
};

// The definition the layout sizes the video for, from the format and the size read-outs.
VideoDefinition videoDefinition(FormatItem format, const QString& widthText,
                                const QString& heightText);

struct LayoutInput {
    bool expert = false;
    std::uint8_t zoomState = 0;
    ZoomItem zoom = ZoomItem::X1;
    bool libVlc = false;
    bool oscarShown = false;  // the QO-100 panel's tag is 1
    bool debugVisible = false;
    VideoDefinition definition;

    QRect tuner{0, 0, 170, 566};
    QRect settings{170, 0, 890, 566};
    QRect decoding{1060, 0, 180, 566};
    QRect instruments{0, 566, 1060, 164};
    QRect quit{1060, 566, 180, 164};
    QRect debug{0, 730, 1437, 469};
    QRect debugCarrier{1240, 0, 932, 709};  // beside the decoding column
    QRect graphVideo{190, 333, 398, 224};   // pnlVideo before this layout

    QSize client{1070, 730};
    QSize frame{1070, 730};  // the window with its frame and title bar
    QPoint windowPos{0, 0};
    QPoint savedPos{0, 0};  // WindowLeftSaved, WindowTopSaved
    QSize lastClient{1070, 730};
    int screenWidth = 1920;
    int screenHeight = 1080;
    // The monitors' rectangles, for "maxi"; the first one when the window meets none.
    std::vector<QRect> monitors;
};

enum class Border { Unchanged, Sizeable, None };

struct LayoutResult {
    double layoutScale = 1.0;
    QSize client;
    QSize lastClient;
    std::optional<QPoint> windowPos;
    Border border = Border::Unchanged;
    int screenWidth = 0;
    int screenHeight = 0;
    std::optional<int> monitorIndex;

    // Shown or hidden; unset leaves the panel as it is.
    std::optional<bool> tunerShown, settingsShown, decodingShown, instrumentsShown, quitShown,
        oscarShown, traceShown, graphVideoShown, vlcVideoShown, glassShown;

    QRect decoding;
    QRect instruments;
    QRect quit;
    int debugTop = 0;
    // Right of the decoding column, where the extra panel opens while debugging, so that no
    // column lies over it in either view.
    QRect debugCarrier;
    QRect graphVideo;  // pnlVideo
    std::optional<QRect> vlcVideo;
    QRect glass;
    double glassBevel = 0;
    std::optional<QPoint> savedPos;  // set when the debug panel is visible
};

LayoutResult computeLayout(const LayoutInput& input);

// The zoom cycle run by Esc and a click on the video.
struct ZoomCycleState {
    bool expert = false;
    std::uint8_t zoomState = 0;
    ZoomItem zoom = ZoomItem::X1;
};
// Nothing while the debug panel is visible.
std::optional<ZoomCycleState> nextZoom(const ZoomCycleState& now, bool debugVisible);
// The zoom state a click on the zoom selector gives.
std::uint8_t zoomStateForItem(ZoomItem item, std::uint8_t zoomState);

// Where a picture of `picture` size is drawn to fill a `target` sized bitmap keeping its shape:
// a portrait picture fills the width, any other the height.
QRect fitPicture(QSize picture, QSize target);

}  // namespace frontpanel
