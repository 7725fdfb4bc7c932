/*
 * Implements the shared drawing helpers and the two standalone controls. FacePicture::get reuses
 * one RGB32 buffer per size, fills it white and runs the caller's build function into it every
 * time. TzCompCanvas lends a QPainter in three steps: StartPaint only opens a period, Canvas
 * begins the painter lazily on either a TzCanvasHost's layer or the canvas's own m_surface, and
 * EndPaint ends it, swaps in a fresh painter and repaints the control. A host and its canvas point
 * at each other through m_lender and m_host, and each side clears that link when it ends.
 * TzMovePanel drags a rubber-band outline, then on release moves, clamps (DoUpdate) and sticks
 * (DoStick), in that order.
 */
#include "controls/toolkit.h"

#include <QEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScreen>

#include "platform/win_color.h"

namespace controls {

QColor tcolor(std::uint32_t bbggrr) {
    return platform::winColor(bbggrr);
}

// The function-local static is initialised once on first call, and C++ makes that initialisation
// thread-safe. The loops put white dots at x and y in {1,3,5,7}, which gives 16 white pixels on
// silver.
const QImage& SteelBrush() {
    static const QImage brush = [] {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(kClSilver);
        for (int y = 1; y < 8; y += 2) {
            for (int x = 1; x < 8; x += 2) {
                image.setPixelColor(x, y, Qt::white);
            }
        }
        return image;
    }();
    return brush;
}

const QImage& GrayedPattern() {
    static const QImage pattern = [] {
        QImage image(12, 12, QImage::Format_RGB32);
        image.fill(Qt::white);
        // Rows 0, 2 … 10 and columns 1, 3 … 11 give 6 × 6 = 36 grey pixels.
        for (int y = 0; y < 12; y += 2) {
            for (int x = 1; x < 12; x += 2) {
                image.setPixelColor(x, y, kClGrey);
            }
        }
        return image;
    }();
    return pattern;
}

// The parameter named vertical picks the vertical flag. Masking horizontal keeps any vertical bits
// it carries out of the result. Example: (zbha_Bottom, AlignRight | AlignTop, false, false) gives
// AlignBottom | AlignRight | TextSingleLine, and the AlignTop is dropped.
int captionFlags(zbHorzAlign vertical, Qt::Alignment horizontal, bool multipleLines,
                 bool wordWrap) {
    int flags = 0;
    switch (vertical) {
        case zbha_Top:
            flags |= Qt::AlignTop;
            break;
        case zbha_Bottom:
            flags |= Qt::AlignBottom;
            break;
        case zbha_Center:
            flags |= Qt::AlignVCenter;
            break;
    }
    flags |= static_cast<int>(horizontal & Qt::AlignHorizontal_Mask);
    if (!multipleLines) {
        flags |= Qt::TextSingleLine;
    }
    if (wordWrap) {
        flags |= Qt::TextWordWrap;
    }
    return flags;
}

void drawCaption(QPainter& painter, const QRect& rect, const QString& caption, int flags,
                 bool enabled, const QColor& colour) {
    const QString text = caption.left(255);
    if (enabled) {
        painter.setPen(colour);
        // With TextShowMnemonic, a single '&' underlines the next character instead of being
        // drawn, and "&&" draws one '&'.
        painter.drawText(rect, flags | Qt::TextShowMnemonic, text);
        return;
    }
    // The white copy goes down first so that the grey text drawn afterwards in place covers most
    // of it. Swapping the two steps would hide the grey under the white.
    painter.setPen(Qt::white);
    painter.drawText(rect.translated(1, 1), flags | Qt::TextShowMnemonic, text);
    painter.setPen(kClGrey);
    painter.drawText(rect, flags | Qt::TextShowMnemonic, text);
}

void drawFocusRect(QPainter& painter, const QRect& rect) {
    // save and restore keep the dotted pen and empty brush from leaking into the caller's painter.
    painter.save();
    QPen pen(Qt::black, 1, Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A 1-pixel pen on drawRect covers one pixel beyond the width and height, so shrinking by one
    // keeps the outline inside rect. Example: for a 10 × 10 rect, the outline runs from 0 to 9.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

const QImage& FacePicture::get(const QWidget* widget, const std::function<void(QPainter&)>& build) {
    const qreal ratio = widget->devicePixelRatioF();
    // Size is in device pixels and at least 1 × 1. Example: a 100 × 40 widget at ratio 1.5 gets a
    // 150 × 60 buffer, and a 0 × 0 widget still gets a valid image.
    const QSize size = (widget->size() * ratio).expandedTo(QSize(1, 1));
    // The buffer is kept while the size holds; its content never is.
    if (m_image.size() != size) {
        m_image = QImage(size, QImage::Format_RGB32);
    }
    // With the ratio set, build paints in logical coordinates and drawImage scales the image back.
    // The white fill means build never starts from the previous paint.
    m_image.setDevicePixelRatio(ratio);
    m_image.fill(Qt::white);
    // This painter ends when get returns, so the image is complete before any caller draws it.
    QPainter painter(&m_image);
    build(painter);
    return m_image;
}

void FacePicture::copyTo(QWidget* widget, const std::function<void(QPainter&)>& build) {
    // The reference stays valid only until the next get on this FacePicture.
    const QImage& image = get(widget, build);
    QPainter painter(widget);
    painter.drawImage(0, 0, image);
}

// --- TzCanvasHost ---

TzCanvasHost::~TzCanvasHost() {
    // The painter must let go of the layer before the layer goes.
    if (m_lender) {
        // hostGone ends the lent painter and clears the canvas's m_host, so the canvas no longer
        // points at this host.
        m_lender->hostGone();
    }
}

void TzCanvasHost::coverCanvasLayer() {
    // While a canvas holds the layer, the request is ignored so that the open period keeps its
    // drawing. Once it is covered, the next Canvas call replaces the layer with a blank one.
    if (!m_lender) {
        m_covered = true;
    }
}

// --- TzCompCanvas ---

TzCompCanvas::TzCompCanvas(QObject* owner) : QObject(owner), TC(std::make_unique<QPainter>()) {}

TzCompCanvas::~TzCompCanvas() {
    // Closing an open period ends the painter, releases any host and repaints the control if
    // anything was drawn.
    if (UseIt) {
        closePeriod();
    }
}

void TzCompCanvas::setControlComponent(QWidget* control) {
    // Any open period on the old control is closed first. Dropping m_surface keeps the old
    // control's drawing off the new one.
    if (TW && UseIt) {
        closePeriod();
    }
    if (TW) {
        TW->removeEventFilter(this);
        disconnect(TW, nullptr, this, nullptr);
    }
    TW = control;
    m_surface = QImage();
    if (TW) {
        TW->installEventFilter(this);
        connect(TW, &QObject::destroyed, this, &TzCompCanvas::controlDestroyed);
    }
}

// Only marks the period open; the painter does not begin until the first Canvas call, which is why
// a period that only reads pixels never repaints.
void TzCompCanvas::StartPaint() {
    if (UseIt) {
        throw EzCompCanvasException("We are allready drawing");
    }
    if (!TW) {
        throw EzCompCanvasException("No component to draw on");
    }
    UseIt = true;
}

QPainter* TzCompCanvas::Canvas() {
    // The picture drawn into is made ready only when a period draws: a period that only reads
    // a pixel costs nothing and repaints nothing.
    if (!UseIt || TC->isActive() || !TW) {
        // Outside a period, or with no control, the painter returned has not begun. Within a
        // period, later calls return the same begun painter.
        return TC.get();
    }
    // Logical pixels, with no device pixel ratio, unlike FacePicture.
    const QSize size = TW->size().expandedTo(QSize(1, 1));
    // Makes a transparent image of the current size and, when keep is set, copies the old one to
    // its top-left. Example: going from 100 × 50 to 120 × 60 keeps the drawing and adds a
    // transparent strip; shrinking crops it.
    const auto grown = [&size](const QImage& old, bool keep) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        if (keep && !old.isNull()) {
            QPainter copy(&image);
            copy.drawImage(0, 0, old);
        }
        return image;
    };
    if (auto* host = dynamic_cast<TzCanvasHost*>(TW.data())) {
        // A covered layer is rebuilt without its old content. Setting m_lender then makes
        // coverCanvasLayer ignore the host until the period closes.
        if (host->m_layer.size() != size || host->m_covered) {
            host->m_layer = grown(host->m_layer, !host->m_covered);
        }
        host->m_covered = false;
        host->m_lender = this;
        m_host = host;
        TC->begin(&host->m_layer);
    } else {
        // The own surface always keeps earlier drawing, so periods accumulate on it; the event
        // filter paints it over the control.
        if (m_surface.size() != size) {
            m_surface = grown(m_surface, true);
        }
        TC->begin(&m_surface);
    }
    return TC.get();
}

void TzCompCanvas::EndPaint() {
    // Throws when no period is open.
    if (!UseIt) {
        throw EzCompCanvasException("We are not drawing");
    }
    closePeriod();
}

QRgb TzCompCanvas::Pixels(QPoint at) const {
    if (!UseIt) {
        throw EzCompCanvasException("We are not drawing");
    }
    // The lookup order is host first, then a screen grab of a visible native window, then the
    // widget's own grab, each one pixel wide.
    if (const auto* host = dynamic_cast<const TzCanvasHost*>(TW.data())) {
        return host->shownPixel(at);
    }
    // A window of its own that another program draws into (libVLC's): only the screen has it.
    if (TW->testAttribute(Qt::WA_NativeWindow) && TW->isVisible()) {
        if (QScreen* screen = TW->screen()) {
            const QImage shot = screen->grabWindow(TW->winId(), at.x(), at.y(), 1, 1).toImage();
            if (!shot.isNull()) {
                return shot.pixel(0, 0);
            }
        }
    }
    const QImage own = TW->grab(QRect(at, QSize(1, 1))).toImage();
    // Returns 0 when the grab gives no image.
    return own.isNull() ? 0 : own.pixel(0, 0);
}

void TzCompCanvas::closePeriod() {
    // isActive has to be read before end(), which would reset it. A repaint is requested only when
    // the period actually began the painter.
    UseIt = false;
    const bool drew = TC->isActive();
    if (drew) {
        TC->end();
    }
    if (m_host) {
        // Both directions of the host link are cleared, so neither object keeps a stale pointer.
        m_host->m_lender = nullptr;
        m_host = nullptr;
    }
    // Pens, brushes and fonts of one period never carry over into the next.
    TC = std::make_unique<QPainter>();
    if (TW && drew) {
        TW->update();
    }
}

// UseIt is cleared as well, so a later EndPaint throws "We are not drawing" and the canvas
// destructor skips closePeriod.
void TzCompCanvas::hostGone() {
    // The host's own destructor runs this: the control is half gone, so no repaint.
    UseIt = false;
    TC->end();
    m_host = nullptr;
    TC = std::make_unique<QPainter>();
}

void TzCompCanvas::controlDestroyed() {
    // Reached through the destroyed connection: an open period is closed, then the control and its
    // drawing are forgotten.
    if (UseIt) {
        closePeriod();
    }
    TW = nullptr;
    m_surface = QImage();
}

bool TzCompCanvas::eventFilter(QObject* watched, QEvent* event) {
    // Only a non-host control ever has a non-null m_surface, since the host branch of Canvas never
    // writes it, so paint events of host controls pass straight through.
    if (watched == TW && event->type() == QEvent::Paint && !m_surface.isNull()) {
        // The control paints itself first; what was drawn through the canvas goes on top.
        static_cast<QObject*>(TW.data())->event(event);
        QPainter painter(TW);
        painter.drawImage(0, 0, m_surface);
        // Returning true stops Qt from delivering the same paint event to the control a second
        // time.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// --- TzMovePanel ---

TzMovePanel::TzMovePanel(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setFocusPolicy(Qt::NoFocus);
    // Raised above its siblings so that it sits on top from the start.
    raise();
}

void TzMovePanel::setStickWhere(TzStickType where) {
    // Sticks again even when the value has not changed, whereas setStickOldStyle acts only on a
    // change.
    fStick = where;
    DoStick();
}

void TzMovePanel::setStickOldStyle(bool oldStyle) {
    if (oldStyle != fOldStyle) {
        fOldStyle = oldStyle;
        DoStick();
    }
}

void TzMovePanel::DoStick() {
    raise();
    QWidget* parent = parentWidget();
    // The new style resizes the panel to span its parent's edge, while the old style only moves
    // it. Example: in a 400 × 300 parent, a 50 × 80 panel with stRight becomes (350, 0, 50, 300)
    // in the new style, or moves to (350, y) in the old.
    if (!fOldStyle) {
        m_align = fStick;
        // Without a parent, m_align is still recorded but the geometry stays as it is.
        if (!parent) {
            return;
        }
        const int pw = parent->width();
        const int ph = parent->height();
        switch (fStick) {
            case stNone:
                break;
            case stleft:
                setGeometry(0, 0, width(), ph);
                break;
            case stTop:
                setGeometry(0, 0, pw, height());
                break;
            case stRight:
                setGeometry(pw - width(), 0, width(), ph);
                break;
            case stBottom:
                setGeometry(0, ph - height(), pw, height());
                break;
            // In the new style stBoth lays out like stTop; in the old style it moves to (0, 0).
            case stBoth:
                setGeometry(0, 0, pw, height());
                break;
        }
        return;
    }
    m_align = stNone;
    switch (fStick) {
        case stNone:
            break;
        case stleft:
            move(0, y());
            break;
        case stTop:
            move(x(), 0);
            break;
        case stRight:
            if (parent) {
                move(parent->width() - width(), y());
            }
            break;
        case stBottom:
            if (parent) {
                move(x(), parent->height() - height());
            }
            break;
        case stBoth:
            move(0, 0);
            break;
    }
}

void TzMovePanel::DoUpdate() {
    int x = this->x();
    int y = this->y();
    int w = width();
    int h = height();
    const bool wasVisible = isVisible();
    // Hidden while the handler may change the geometry; setVisible at the end restores whatever
    // visibility it had.
    hide();
    if (OnBeforeUpdate) {
        OnBeforeUpdate(this, x, y, w, h);
    }
    setGeometry(x, y, w, h);
    int left = this->x();
    int top = this->y();
    if (top < 0) {
        top = 0;
    }
    if (left < 0) {
        left = 0;
    }
    QWidget* parent = parentWidget();
    // Clamping applies only inside a child parent. Example: a 50-wide panel at left 370 in a
    // 400-wide parent overflows, so left becomes 400 − 50 − 1 = 349.
    if (parent && !parent->isWindow()) {
        if (left + width() > parent->width()) {
            left = parent->width() - width() - 1;
        }
        if (top + height() > parent->height()) {
            top = parent->height() - height() - 1;
        }
    }
    move(left, top);
    setVisible(wasVisible);
}

void TzMovePanel::mousePressEvent(QMouseEvent* event) {
    QFrame::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        return;
    }
    // fLeft and fTop hold the press point in panel coordinates, which is the offset of the grab.
    fMoving = true;
    fLeft = event->position().toPoint().x();
    fTop = event->position().toPoint().y();
    if (parentWidget()) {
        if (!m_outline) {
            // Created once as a child of the parent and reused for every later drag.
            m_outline = new QRubberBand(QRubberBand::Rectangle, parentWidget());
        }
        m_outline->setGeometry(geometry());
        m_outline->show();
    }
}

void TzMovePanel::mouseMoveEvent(QMouseEvent* event) {
    QFrame::mouseMoveEvent(event);
    if (!fMoving || !m_outline) {
        return;
    }
    const QPoint at = event->position().toPoint();
    // The panel itself stays put and only the outline follows the mouse. Example: panel at (100,
    // 50), pressed at (10, 5), mouse now at (30, 12), outline at (120, 57).
    m_outline->setGeometry(x() + at.x() - fLeft, y() + at.y() - fTop, width(), height());
}

void TzMovePanel::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    if (fMoving) {
        if (m_outline) {
            m_outline->hide();
        }
        const QPoint at = event->position().toPoint();
        // A click without movement skips the move, but DoUpdate and DoStick still run. The clamp
        // runs before the stick, so sticking decides the final position.
        if (at.x() != fLeft || at.y() != fTop) {
            const bool wasVisible = isVisible();
            hide();
            move(x() + at.x() - fLeft, y() + at.y() - fTop);
            setVisible(wasVisible);
        }
        DoUpdate();
        DoStick();
    }
    fMoving = false;
}

void TzMovePanel::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    emit OnMouseEnter();
}

void TzMovePanel::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    emit OnMouseLeave();
}

void TzMovePanel::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // Sticks only on the first show, so a stick set before showing is applied then.
    if (!m_loaded) {
        m_loaded = true;
        DoStick();
    }
}

}  // namespace controls
