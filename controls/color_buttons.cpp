/*
 * Draws push buttons whose face is painted by this code: TzColorBtn has a plain colour, a bevel in
 * chosen highlight and shadow colours, and caption, bold, frame and focus looks; TzGradBtn fills
 * the face with banded gradients instead. Every state change ends in repaintFace, which only
 * schedules an update. paintEvent then has m_face produce the face through buildPicture, which
 * calls paintFace (the part TzGradBtn replaces) and draws the bevel, caption and focus rectangle
 * over it. fMouseInCtrl and fDraging decide whether a flat button shows its bevel, and the press,
 * release, click, focus and enable handlers keep both in step. A focused button clicks itself on
 * Enter, an application-wide filter sends an Enter nobody took to the window's default button, and
 * Escape clicks a cancel button.
 */
#include "controls/color_buttons.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcut>
#include <algorithm>
#include <cstdlib>

namespace controls {

// Rounds a*b/c to the nearest integer, halves away from zero; for example mulDiv(1, 5, 2) gives 3
// and mulDiv(-1, 5, 2) gives -3. A zero divisor gives -1. The product is formed in 64 bits, so a*b
// itself cannot overflow.
int mulDiv(int a, int b, int c) {
    if (c == 0) {
        return -1;
    }
    const long long p = static_cast<long long>(a) * b;
    const long long q = c;
    const long long half = std::llabs(q) / 2;
    const bool negative = (p < 0) != (q < 0);
    const long long r = (std::llabs(p) + half) / std::llabs(q);
    return static_cast<int>(negative ? -r : r);
}

namespace {

// A rectangle given by its edges, the right and bottom ones excluded.
QRect ltrb(int l, int t, int r, int b) {
    return QRect(l, t, r - l, b - t);
}

// Joins consecutive points with one-pixel segments; a list of fewer than two points draws nothing.
void polyline(QPainter& painter, const QColor& colour, std::initializer_list<QPoint> points) {
    painter.setPen(QPen(colour, 1));
    const QPoint* p = points.begin();
    for (std::size_t i = 1; i < points.size(); ++i) {
        painter.drawLine(p[i - 1], p[i]);
    }
}

// Enter that no control took (it has come up to the window unaccepted) clicks the window's
// default button, as a dialog's does; a focused colour button takes Enter itself first.
class DefaultButtonKey : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* window = qobject_cast<QWidget*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Dialogs are left to their own default-button handling; only a plain top-level window,
        // and only an Enter or Return with no modifier, is handled here.
        if (!window || !window->isWindow() || qobject_cast<QDialog*>(window) ||
            (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            key->modifiers() != Qt::NoModifier) {
            return false;
        }
        // The first enabled, visible default TzColorBtn found anywhere under the window is
        // clicked, and the key is consumed; plain QPushButtons are not searched.
        for (TzColorBtn* button : window->findChildren<TzColorBtn*>()) {
            if (button->isDefault() && button->isEnabled() && button->isVisible()) {
                button->click();
                return true;
            }
        }
        return false;
    }
};

}  // namespace

TzColorBtn::TzColorBtn(QWidget* parent) : TzColorBtn(QString(), parent) {}

TzColorBtn::TzColorBtn(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    // The face fills the whole widget, so Qt need not clear the background first; hover events let
    // flat buttons react to the pointer.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    resize(89, 33);
    connect(this, &QAbstractButton::clicked, this, &TzColorBtn::clickActions);
    connect(this, &QAbstractButton::pressed, this, &TzColorBtn::repaintFace);
    connect(this, &QAbstractButton::released, this, &TzColorBtn::repaintFace);
    // One filter serves every button. The QPointer turns null once the filter dies with its
    // application, so a later application gets a new one. A button made before any application
    // exists installs nothing.
    static QPointer<DefaultButtonKey> defaultKey;
    if (!defaultKey && QCoreApplication::instance()) {
        defaultKey = new DefaultButtonKey(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(defaultKey);
    }
}

void TzColorBtn::repaintFace() {
    update();
}

void TzColorBtn::setShowFocus(bool show) {
    fShowFocusRect = show;
    repaintFace();
}

void TzColorBtn::setFlat(bool flat) {
    if (flat != isFlat()) {
        QPushButton::setFlat(flat);
        // A button turned flat while under the pointer shows its bevel at once, without waiting
        // for an enter event.
        fMouseInCtrl = flat && underMouse();
        repaintFace();
    }
}

void TzColorBtn::setAlignment(Qt::Alignment alignment) {
    if (alignment != fAlign) {
        fAlign = alignment;
        repaintFace();
    }
}

void TzColorBtn::setHighLightColor(const QColor& colour) {
    if (colour != fHigh) {
        fHigh = colour;
        repaintFace();
    }
}

void TzColorBtn::setShadowColor(const QColor& colour) {
    if (colour != fShadow) {
        fShadow = colour;
        repaintFace();
    }
}

void TzColorBtn::setCancel(bool cancel) {
    fCancel = cancel;
    // The shortcut is made only once and stays after cancel is turned off; the fCancel check
    // inside the handler is what then stops Escape from clicking.
    if (cancel && !m_cancelKey) {
        // Escape clicks a cancel button wherever the focus is in its window.
        m_cancelKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        m_cancelKey->setContext(Qt::WindowShortcut);
        connect(m_cancelKey, &QShortcut::activated, this, [this] {
            if (fCancel && isEnabled() && isVisible()) {
                click();
            }
        });
    }
}

void TzColorBtn::setMultipleLines(bool multi) {
    fMulti = multi;
    repaintFace();
}

void TzColorBtn::setWordWrap(bool wrap) {
    fWordWrap = wrap;
    repaintFace();
}

void TzColorBtn::setHorzAlign(zbHorzAlign align) {
    fHorzAlign = align;
    repaintFace();
}

void TzColorBtn::setDefaultLook(TzcDefLook look) {
    if (look != fDeflook) {
        fDeflook = look;
        repaintFace();
    }
}

void TzColorBtn::setColor(const QColor& colour) {
    fColor = colour;
    repaintFace();
}

const QImage& TzColorBtn::picture() {
    return m_face.get(this, [this](QPainter& painter) { buildPicture(painter); });
}

// The base face is one solid fill of the whole widget; the size and press offset matter only to
// TzGradBtn's faces.
void TzColorBtn::paintFace(QPainter& painter, int /*w1*/, int /*h1*/, int /*d*/) {
    painter.fillRect(rect(), fColor);
}

void TzColorBtn::buildPicture(QPainter& painter) {
    const int w1 = width() - 1;
    const int h1 = height() - 1;
    const bool down = isDown();
    const bool focused = hasFocus();
    // In the frame look a focused or default button has its bevel moved one pixel inward and gets
    // a black outline drawn around the edge.
    const int b = (fDeflook == dlFrame && (focused || isDefault())) ? 1 : 0;
    paintFace(painter, w1, h1, down ? 1 : 0);

    // A flat button shows the bevel only while hovered and enabled, held, or down. When down, the
    // inner top-left and outer bottom-right colours swap, which makes the button look sunken.
    if (!isFlat() || (fMouseInCtrl && isEnabled()) || fDraging || down) {
        polyline(painter, fShadow, {{b, h1 - b}, {b, b}, {w1 - b, b}});
        polyline(painter, fShadow,
                 {{w1 - 1 - b, b + 1}, {w1 - 1 - b, h1 - 1 - b}, {b, h1 - 1 - b}});
        polyline(painter, down ? Qt::black : fHigh,
                 {{b + 1, h1 - b}, {b + 1, b + 1}, {w1 - b, b + 1}});
        polyline(painter, down ? fHigh : Qt::black, {{w1 - b, -b}, {w1 - b, h1 - b}, {b, h1 - b}});
    }
    if (b == 1) {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(0, 0, w1, h1);
    }

    // With the default 89x33 size, w1 is 88 and h1 is 32, so the caption rectangle is 79x23 at (5,
    // 5). It moves one pixel down and right while pressed.
    QRect textRect = ltrb(5, 5, w1 - 4, h1 - 4);
    if (isEnabled() && down) {
        textRect.translate(1, 1);
    }
    QFont captionFont = font();
    if (fDeflook == dlBold) {
        captionFont.setBold(focused || isDefault());
    }
    painter.setFont(captionFont);
    drawCaption(painter, textRect, text(), captionFlags(fHorzAlign, fAlign, fMulti, fWordWrap),
                isEnabled(), palette().color(QPalette::ButtonText));

    if (focused && isEnabled() && fShowFocusRect) {
        drawFocusRect(painter, rect().adjusted(3 + b, 3 + b, -3 - b, -3 - b));
    }
}

void TzColorBtn::paintEvent(QPaintEvent* /*event*/) {
    // OnPaint is emitted only after the face is on screen, so handlers may draw over it.
    m_face.copyTo(this, [this](QPainter& painter) { buildPicture(painter); });
    emit OnPaint();
}

void TzColorBtn::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    if (isFlat() && !fMouseInCtrl && isEnabled()) {
        fMouseInCtrl = true;
        repaintFace();
    }
    if (fAutoFocus && !hasFocus() && isEnabled() && focusPolicy() != Qt::NoFocus) {
        setFocus(Qt::MouseFocusReason);
    }
    emit OnMouseEnter();
}

void TzColorBtn::leaveEvent(QEvent* event) {
    // A flat button held down keeps its frame when the pointer leaves.
    if (isFlat() && fMouseInCtrl && !fDraging) {
        fMouseInCtrl = false;
        repaintFace();
    }
    QPushButton::leaveEvent(event);
    emit OnMouseLeave();
}

void TzColorBtn::mousePressEvent(QMouseEvent* event) {
    // Only a left press inside the button starts a drag; fDraging is set before the base press
    // handler runs.
    if (event->button() == Qt::LeftButton && isEnabled() &&
        rect().contains(event->position().toPoint())) {
        // The pressed button holds the focus: a row's shared handler finds it that way.
        if (!isDown() && focusPolicy() != Qt::NoFocus) {
            setFocus(Qt::MouseFocusReason);
        }
        fDraging = true;
    }
    QPushButton::mousePressEvent(event);
    repaintFace();
}

void TzColorBtn::mouseReleaseEvent(QMouseEvent* event) {
    // The base release emits clicked when the pointer is still inside, and clickActions then
    // clears fDraging. The block below therefore runs only for a release outside the button, which
    // ends the drag without a click.
    QPushButton::mouseReleaseEvent(event);
    if (fDraging) {
        fDraging = false;
        fMouseInCtrl = isFlat() && underMouse();
        repaintFace();
    }
}

void TzColorBtn::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        // Accepting the key keeps it from going up to the window, where DefaultButtonKey would
        // otherwise click the default button as well.
        click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TzColorBtn::focusInEvent(QFocusEvent* event) {
    QPushButton::focusInEvent(event);
    repaintFace();
}

void TzColorBtn::focusOutEvent(QFocusEvent* event) {
    // Losing focus mid-press ends the drag, so a flat button does not keep its bevel.
    fDraging = false;
    QPushButton::focusOutEvent(event);
    repaintFace();
}

void TzColorBtn::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    switch (event->type()) {
        case QEvent::EnabledChange:
            // A disabled button never counts as hovered; re-enabling it under the pointer restores
            // the flat bevel.
            fMouseInCtrl = isEnabled() && isFlat() && underMouse();
            repaintFace();
            break;
        case QEvent::FontChange:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
            repaintFace();
            break;
        default:
            break;
    }
}

void TzColorBtn::clickActions() {
    fMouseInCtrl = isFlat() && underMouse();
    fDraging = false;
    repaintFace();
    // A nonzero modal result closes the button's window with that code, but only when that window
    // is a QDialog.
    if (fModalResult != 0) {
        if (auto* dialog = qobject_cast<QDialog*>(window())) {
            dialog->done(fModalResult);
        }
    }
}

// --- TzGradBtn ---

TzGradBtn::TzGradBtn(QWidget* parent) : TzGradBtn(QString(), parent) {}

TzGradBtn::TzGradBtn(const QString& caption, QWidget* parent) : TzColorBtn(caption, parent) {
    PrepareGradient();
}

void TzGradBtn::setFillType(gradType type) {
    fGType = type;
    PrepareGradient();
    repaintFace();
}

void TzGradBtn::setEndColor(const QColor& colour) {
    fEndColor = colour;
    PrepareGradient();
    repaintFace();
}

void TzGradBtn::setBands(int bands) {
    // The band count is read only while painting, so no gradient values need recomputing here.
    fBands = bands;
    repaintFace();
}

void TzGradBtn::setColor(const QColor& colour) {
    TzColorBtn::setColor(colour);
    PrepareGradient();
    repaintFace();
}

// Stores the start colour and the signed per-channel difference to the end colour; the difference
// lies in -255..255.
void TzGradBtn::PrepareGradient() {
    const QColor top = Color();
    const std::array<int, 3> start{top.red(), top.green(), top.blue()};
    const std::array<int, 3> end{fEndColor.red(), fEndColor.green(), fEndColor.blue()};
    for (std::size_t c = 0; c < 3; ++c) {
        TopRGB[c] = static_cast<std::int16_t>(start[c]);
        DRGB[c] = static_cast<std::int16_t>(end[c] - start[c]);
    }
}

// Band i of n is start + i*difference/n, rounded: i = 0 gives the start colour and i = n the end
// colour. From red 0 to 255 with n = 4, band 1 gets mulDiv(1, 255, 4) = 64.
QColor TzGradBtn::bandColour(int i, int n) const {
    const auto channel = [&](std::size_t c) {
        return std::clamp(TopRGB[c] + mulDiv(i, DRGB[c], n), 0, 255);
    };
    return QColor(channel(0), channel(1), channel(2));
}

void TzGradBtn::paintFace(QPainter& painter, int w1, int h1, int d) {
    if (Color().rgb() == fEndColor.rgb()) {
        TzColorBtn::paintFace(painter, w1, h1, d);
        return;
    }
    // Fewer than one band would divide by zero: one band is the least drawn.
    const int bands = std::max(1, fBands);
    switch (fGType) {
        // bands+1 strips are drawn, each from mulDiv(i, h1, bands+1) to mulDiv(i+1, h1, bands+1);
        // with h1 = 32 and 3 bands the edges fall at 0, 8, 16, 24 and 32. Everything is shifted by
        // d while the button is down.
        case gVert:
            for (int i = 0; i <= bands; ++i) {
                const int y0 = mulDiv(i, h1, bands + 1);
                const int y1 = mulDiv(i + 1, h1, bands + 1);
                painter.fillRect(d, d + y0, w1, y1 - y0, bandColour(i, bands));
            }
            break;
        case gHorz:
            for (int i = 0; i <= bands; ++i) {
                const int x0 = mulDiv(i, w1, bands + 1);
                const int x1 = mulDiv(i + 1, w1, bands + 1);
                painter.fillRect(d + x0, d, x1 - x0, h1, bandColour(i, bands));
            }
            break;
        case gCenter: {
            QRect r = rect().translated(d, d).adjusted(1, 1, -1, -1);
            // No more rings are drawn than fit in half the width or height. For 88x32 with 16
            // bands, n is 16, and each ring is 2 pixels wide at the sides and 1 pixel high at top
            // and bottom.
            const int n = std::min({bands, w1 / 2, h1 / 2});
            if (n < 1) {
                // Too small for rings: the centre colour only.
                painter.fillRect(r, fEndColor);
                break;
            }
            const int sx = std::max(1, (w1 / 2) / n);
            const int sy = std::max(1, (h1 / 2) / n);
            for (int i = 0; i <= n && r.isValid(); ++i) {
                const QColor colour = bandColour(i, n);
                if (i == n) {
                    painter.fillRect(r, colour);
                    break;
                }
                // Each ring is four strips: top, left, bottom and right. QRect's bottom and right
                // are inclusive, hence the +1. What remains inside after the last ring takes the
                // end colour.
                painter.fillRect(r.left(), r.top(), r.width(), sy, colour);
                painter.fillRect(r.left(), r.top(), sx, r.height(), colour);
                painter.fillRect(r.left(), r.bottom() + 1 - sy, r.width(), sy, colour);
                painter.fillRect(r.right() + 1 - sx, r.top(), sx, r.height(), colour);
                r.adjust(sx, sy, -sx, -sy);
            }
            break;
        }
        case gTopLeftBottomRight:
        case gTopRightBottomLeft:
        case gDiagLeft:
        case gDiagRight:
            // No face of their own: the picture's white shows.
            break;
    }
}

}  // namespace controls
