#pragma once
// What the display controls share: the steel and grayed patterns, the enumerations, the
// classic button colours, the caption drawing and the off-screen picture every control paints
// into; and two controls that stand on their own, the lent drawing canvas and the movable panel.

#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

class QRubberBand;

namespace controls {

// Colours given as Windows values, 0x00BBGGRR.
QColor tcolor(std::uint32_t bbggrr);

// The classic system colours the controls default to.
inline const QColor kClBtnFace{0xF0, 0xF0, 0xF0};
inline const QColor kClBtnHighlight{0xFF, 0xFF, 0xFF};
inline const QColor kClBtnShadow{0xA0, 0xA0, 0xA0};
inline const QColor kClWindow{0xFF, 0xFF, 0xFF};
inline const QColor kClGrey{0x80, 0x80, 0x80};
inline const QColor kClSilver{0xC0, 0xC0, 0xC0};
inline const QColor kClGreen{0x00, 0x80, 0x00};
inline const QColor kClLime{0x00, 0xFF, 0x00};
inline const QColor kClYellow{0xFF, 0xFF, 0x00};
inline const QColor kClMedGray{0xA0, 0xA0, 0xA4};

// 8 x 8 silver with white dots at odd x and odd y; built once, lives as long as the program.
const QImage& SteelBrush();
// 12 x 12 white with grey dots at odd columns of even rows.
const QImage& GrayedPattern();

enum zbHorzAlign { zbha_Center, zbha_Top, zbha_Bottom };
enum TzcFanceDefLook { dlfBold, dlfNone };
enum gradType {
    gHorz,
    gVert,
    gCenter,
    gTopLeftBottomRight,
    gTopRightBottomLeft,
    gDiagLeft,
    gDiagRight
};
enum TzStickType { stNone, stleft, stTop, stRight, stBottom, stBoth };

// Qt text flags for a caption: vertical placement, horizontal alignment, lines and wrapping.
int captionFlags(zbHorzAlign vertical, Qt::Alignment horizontal, bool multipleLines, bool wordWrap);
// Draws a caption in `rect`: once in `colour` when enabled, else embossed (white one pixel
// down and right, grey in place). At most 255 characters are drawn.
void drawCaption(QPainter& painter, const QRect& rect, const QString& caption, int flags,
                 bool enabled, const QColor& colour);
// A dotted focus rectangle, as the controls draw it.
void drawFocusRect(QPainter& painter, const QRect& rect);

// The picture a control paints off-screen and copies in one piece. It is built afresh at every
// paint: a face shows text, font, colours, size and state, several of which change through the
// base class without the control hearing of it (a caption set after the first paint), so a
// picture kept from an earlier paint can show what is no longer so. A face costs a few
// microseconds; paints come only after a change or an uncovering.
class FacePicture {
  public:
    // The picture for `widget`'s size, as `build` paints it now.
    const QImage& get(const QWidget* widget, const std::function<void(QPainter&)>& build);
    // Paints the picture on the widget (from its paint event).
    void copyTo(QWidget* widget, const std::function<void(QPainter&)>& build);

  private:
    QImage m_image;
};

class EzCompCanvasException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TzCompCanvas;

// A control that shows pictures of its own making over time (a video window) keeps what a lent
// canvas draws on it, so that its next picture covers the drawing as it would on a screen.
class TzCanvasHost {
  public:
    TzCanvasHost() = default;
    TzCanvasHost(const TzCanvasHost&) = delete;
    TzCanvasHost& operator=(const TzCanvasHost&) = delete;
    virtual ~TzCanvasHost();
    // The colour the control shows at a point, what a canvas drew included.
    virtual QRgb shownPixel(QPoint at) const = 0;

  protected:
    // What a canvas drew, over the control's own painting; null when there is nothing to show.
    const QImage* canvasLayer() const { return m_covered ? nullptr : &m_layer; }
    // The control's new picture covers what was drawn.
    void coverCanvasLayer();

  private:
    friend class TzCompCanvas;
    QImage m_layer;
    bool m_covered = true;
    TzCompCanvas* m_lender = nullptr;
};

// Lends a painter on another control between StartPaint and EndPaint. What is drawn stays on
// the control, over its own painting, until the next drawing period draws over it (on a
// TzCanvasHost, until the control's next picture). The control is repainted at EndPaint when
// the period drew.
class TzCompCanvas : public QObject {
    Q_OBJECT

  public:
    explicit TzCompCanvas(QObject* owner = nullptr);
    ~TzCompCanvas() override;

    QWidget* ControlComponent() const { return TW; }
    void setControlComponent(QWidget* control);
    void StartPaint();
    void EndPaint();
    // The painter of the current drawing period; a new one every period.
    QPainter* Canvas();
    bool drawing() const { return UseIt; }
    // The colour the control shows at `at`, as the screen has it: what was drawn through the
    // canvas, the control's own painting, or what another program draws into its window. Only
    // within a drawing period, as the canvas reads through the control's window.
    QRgb Pixels(QPoint at) const;
    // What has been drawn so far on a control that is not a TzCanvasHost.
    const QImage& drawn() const { return m_surface; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class TzCanvasHost;
    void closePeriod();
    void controlDestroyed();
    void hostGone();

    std::unique_ptr<QPainter> TC;
    QPointer<QWidget> TW;
    bool UseIt = false;
    QImage m_surface;
    // The host the painter of this period draws into, if any.
    TzCanvasHost* m_host = nullptr;
};

// A panel the user drags with the mouse, kept inside its parent and optionally stuck to an edge.
class TzMovePanel : public QFrame {
    Q_OBJECT

  public:
    explicit TzMovePanel(QWidget* parent = nullptr);

    TzStickType StickWhere() const { return fStick; }
    void setStickWhere(TzStickType where);
    bool StickOldStyle() const { return fOldStyle; }
    void setStickOldStyle(bool oldStyle);
    // Before a new position applies: the handler may change left, top, width and height.
    std::function<void(TzMovePanel*, int& x, int& y, int& w, int& h)> OnBeforeUpdate;
    // Set by DoStick when StickOldStyle is off; none otherwise.
    TzStickType alignedTo() const { return m_align; }

    virtual void DoStick();
    virtual void DoUpdate();

  signals:
    void OnMouseEnter();
    void OnMouseLeave();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    bool fOldStyle = true;
    bool fMoving = false;
    int fLeft = 0;
    int fTop = 0;
    TzStickType fStick = stNone;
    TzStickType m_align = stNone;
    QRubberBand* m_outline = nullptr;
    bool m_loaded = false;
};

}  // namespace controls
