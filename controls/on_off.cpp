/*
 * Two-state switches drawn as a picture: TzcCustomOnOff handles the state, input, hit regions and
 * background, and calls PaintOn, PaintOff or PaintDisabled for the face, which TzcLightOnOff
 * overrides to draw a rocker with a lamp. Layout and the on and off regions are remade together by
 * RebuildRegions when the size, lamp size or placement changes. They are also remade lazily when
 * the size they were made for no longer matches. A press is accepted only inside the region that
 * would change the state. Every state change goes through the toggled signal, which repaints and
 * raises OnOn or OnOff.
 */
#include "controls/on_off.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace controls {

TzcCustomOnOff::TzcCustomOnOff(QWidget* parent) : QAbstractButton(parent) {
    // buildPicture fills the whole rectangle before drawing the face, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    resize(89, 33);
    // Both click() and setChecked() end up here, so the repaint and OnOn or OnOff happen once per
    // real state change, whichever path made it.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        changed();
        if (on) {
            emit OnOn();
        } else {
            emit OnOff();
        }
    });
}

void TzcCustomOnOff::changed() {
    // Every setter and state change funnels into this repaint request.
    update();
}

void TzcCustomOnOff::setColor(const QColor& colour) {
    fColor = colour;
    changed();
}

void TzcCustomOnOff::setBackColor(const QColor& colour) {
    if (colour != fBackColor) {
        fBackColor = colour;
        changed();
    }
}

void TzcCustomOnOff::setAlignment(Qt::Alignment alignment) {
    if (alignment != fAlign) {
        fAlign = alignment;
        changed();
    }
}

void TzcCustomOnOff::setHighLightColor(const QColor& colour) {
    if (colour != fHigh) {
        fHigh = colour;
        changed();
    }
}

void TzcCustomOnOff::setShadowColor(const QColor& colour) {
    if (colour != fShadow) {
        fShadow = colour;
        changed();
    }
}

void TzcCustomOnOff::setMultipleLines(bool multi) {
    fMulti = multi;
    changed();
}

void TzcCustomOnOff::setWordWrap(bool wrap) {
    fWordWrap = wrap;
    changed();
}

void TzcCustomOnOff::setShowTextPress(bool show) {
    if (show != fShowPress) {
        fShowPress = show;
        changed();
    }
}

void TzcCustomOnOff::setHorzAlign(zbHorzAlign align) {
    fHorzAlign = align;
    changed();
}

void TzcCustomOnOff::setSteelLook(bool steel) {
    fSteel = steel;
    changed();
}

void TzcCustomOnOff::setUseFocusFrame(bool frame) {
    if (frame != fFrame) {
        fFrame = frame;
        changed();
    }
}

void TzcCustomOnOff::setUseFocusBold(bool bold) {
    if (bold != fBold) {
        fBold = bold;
        changed();
    }
}

void TzcCustomOnOff::RebuildRegions() {
    // prepareLayout must run first: TzcLightOnOff's region makers read the glyph measures it
    // computes, and would otherwise use those of the previous size.
    prepareLayout();
    fOnReg = MakeOnRegion();
    fOffReg = MakeOffRegion();
    // Recorded last, so ensureRegions treats the regions as current only once both are made.
    m_regionSize = size();
}

void TzcCustomOnOff::ensureRegions() const {
    if (m_regionSize != size()) {
        // The regions are asked for from const methods such as hitButton, while a rebuild writes
        // the descendant's layout fields, which are not mutable.
        const_cast<TzcCustomOnOff*>(this)->RebuildRegions();
    }
}

const QRegion& TzcCustomOnOff::onRegion() const {
    ensureRegions();
    return fOnReg;
}

const QRegion& TzcCustomOnOff::offRegion() const {
    ensureRegions();
    return fOffReg;
}

QRegion TzcCustomOnOff::MakeOnRegion() {
    return QRegion(0, 0, width(), height() / 2);
}

QRegion TzcCustomOnOff::MakeOffRegion() {
    // With an odd height such as 33, the on region is rows 0 to 15 (height 16) and the off region
    // starts at row 16 and takes the remaining 17, so no row is left out.
    return QRegion(0, height() / 2, width(), height() - height() / 2);
}

// mousePressEvent calls this, so a press outside the accepting region is ignored and passed on to
// the parent.
bool TzcCustomOnOff::hitButton(const QPoint& pos) const {
    // Only the part that would change the state takes a press.
    return rect().contains(pos) && (isChecked() ? offRegion() : onRegion()).contains(pos);
}

void TzcCustomOnOff::PaintCaption(const QRect& rect, QPainter& canvas) {
    QFont captionFont = font();
    // Bold only while focused, and only if UseFocusBold is set; otherwise the widget font is used
    // as is.
    captionFont.setBold(hasFocus() && fBold);
    canvas.setFont(captionFont);
    QRect textRect = rect;
    // With ShowTextPress the caption shifts one pixel right and down while held; TzcLightOnOff
    // turns this off.
    if (isEnabled() && isDown() && fShowPress) {
        textRect.translate(1, 1);
    }
    drawCaption(canvas, textRect, text(), captionFlags(fHorzAlign, fAlign, fMulti, fWordWrap),
                isEnabled(), palette().color(QPalette::ButtonText));
}

const QImage& TzcCustomOnOff::picture() {
    // Hands m_face the same drawing step that paintEvent uses.
    return m_face.get(this, [this](QPainter& painter) { buildPicture(painter); });
}

void TzcCustomOnOff::buildPicture(QPainter& painter) {
    // Brings the descendant's layout up to the current size before the face, which reads the glyph
    // and caption rectangles, is drawn.
    ensureRegions();
    if (fSteel) {
        painter.fillRect(rect(), QBrush(SteelBrush()));
    } else {
        painter.fillRect(rect(), fBackColor);
    }
    // Disabled wins over the switch state, so a disabled switch shows neither the on nor the off
    // face.
    if (!isEnabled()) {
        PaintDisabled(painter);
    } else if (isChecked()) {
        PaintOn(painter);
    } else {
        PaintOff(painter);
    }
    // The focus frame is drawn last, over the face, and only when focused, enabled and
    // UseFocusFrame is set.
    if (hasFocus() && isEnabled() && fFrame) {
        drawFocusRect(painter, rect());
    }
}

void TzcCustomOnOff::paintEvent(QPaintEvent* /*event*/) {
    m_face.copyTo(this, [this](QPainter& painter) { buildPicture(painter); });
    // OnPaint is raised on every paint, after the face is drawn.
    emit OnPaint();
}

void TzcCustomOnOff::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The base handler runs first; layout and regions are then remade for the new size, which also
    // keeps ensureRegions from rebuilding again.
    RebuildRegions();
}

void TzcCustomOnOff::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Ignored events go on to the parent: a non-left press, a press on a disabled switch, or one
    // on the face already in place.
    if (event->button() != Qt::LeftButton || !isEnabled() || !hitButton(at)) {
        event->ignore();
        return;
    }
    // A repeated press while already down neither refocuses nor repaints again.
    if (!isDown()) {
        setFocus(Qt::MouseFocusReason);
        setDown(true);
        changed();
    }
    // Marks the drag as this switch's, so only the moves and the release that follow an accepted
    // press are handled.
    fDraging = true;
    event->accept();
}

void TzcCustomOnOff::mouseMoveEvent(QMouseEvent* event) {
    if (!fDraging) {
        event->ignore();
        return;
    }
    // Tracks the whole widget rectangle, not the hit region, so dragging out drops the pressed
    // look and dragging back restores it.
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != isDown()) {
        setDown(inside);
        changed();
    }
    event->accept();
}

void TzcCustomOnOff::mouseReleaseEvent(QMouseEvent* event) {
    if (!fDraging) {
        event->ignore();
        return;
    }
    fDraging = false;
    const bool inside = rect().contains(event->position().toPoint());
    if (inside && isDown()) {
        // click() toggles the switch (OnOn or OnOff) and then raises clicked.
        click();
    }
    // Cleared after click(), and on a release outside, so the face returns to its unpressed look
    // either way.
    setDown(false);
    changed();
    event->accept();
}

void TzcCustomOnOff::keyPressEvent(QKeyEvent* event) {
    // Return and Enter switch at once on the key press; every other key, such as Space, which
    // QAbstractButton handles on press and release, goes to the base class and then repaints.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && hasFocus()) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
    changed();
}

void TzcCustomOnOff::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    // Focus changes the bold caption and the focus frame, hence the repaint.
    changed();
}

void TzcCustomOnOff::focusOutEvent(QFocusEvent* event) {
    // Dropping the drag flag first means a later move or release from the interrupted press is
    // ignored.
    fDraging = false;
    QAbstractButton::focusOutEvent(event);
    changed();
}

void TzcCustomOnOff::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // Only these changes alter the drawn face: the disabled look, the caption font, the palette
    // colours and the style.
    switch (event->type()) {
        case QEvent::EnabledChange:
        case QEvent::FontChange:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
            changed();
            break;
        default:
            break;
    }
}

void TzcCustomOnOff::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // With Autofocus, hovering takes focus; nothing happens when the switch is already focused or
    // disabled.
    if (fAutoFocus && !hasFocus() && isEnabled()) {
        setFocus(Qt::MouseFocusReason);
    }
    // OnMouseEnter is raised whether or not focus was taken.
    emit OnMouseEnter();
}

void TzcCustomOnOff::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    emit OnMouseLeave();
}

// --- TzcLightOnOff ---

TzcLightOnOff::TzcLightOnOff(QWidget* parent) : TzcLightOnOff(QString(), parent) {}

TzcLightOnOff::TzcLightOnOff(const QString& caption, QWidget* parent) : TzcCustomOnOff(parent) {
    setText(caption);
    setColor(kClBtnFace);
    setShowTextPress(false);
    // The minimum is set before the size; 45 by 60 is above the size-1 minimum of 28 by 43.
    applyMinimum();
    resize(45, 60);
    // Computes layout and regions for the starting size now instead of waiting for a resize event.
    RebuildRegions();
}

void TzcLightOnOff::applyMinimum() {
    // Three pixels wider and higher than the glyph layout() makes: size 1 gives a 25 by 40 glyph
    // and a 28 by 43 minimum, size 3 a 45 by 60 glyph and a 48 by 63 minimum.
    setMinimumSize(10 * fSize + 18, 10 * fSize + 33);
}

void TzcLightOnOff::setSize(int newSize) {
    // Out-of-range sizes are pinned, so 0 becomes 1 and 5 becomes 3; a pinned value equal to the
    // current one does nothing.
    newSize = std::clamp(newSize, 1, 3);
    if (newSize != fSize) {
        fSize = newSize;
        applyMinimum();
        // Grows only a dimension that is below the new minimum; a smaller lamp size leaves the
        // widget as it is.
        resize(size().expandedTo(minimumSize()));
        // Needed even when the widget size did not change, since the glyph measures did and no
        // resize event would come.
        RebuildRegions();
        changed();
    }
}

void TzcLightOnOff::setOnColor(const QColor& colour) {
    if (colour != fOnCol) {
        fOnCol = colour;
        changed();
    }
}

void TzcLightOnOff::setOffColor(const QColor& colour) {
    if (colour != fOffCol) {
        fOffCol = colour;
        changed();
    }
}

void TzcLightOnOff::setGlyphAlign(TzcOnOffGraphPlacement align) {
    if (align != fGlyphAlign) {
        fGlyphAlign = align;
        // The placement moves the glyph, and with it both regions.
        RebuildRegions();
        changed();
    }
}

void TzcLightOnOff::layout() {
    const int w = width();
    const int h = height();
    // At size 1 in the default 45 by 60 widget with top placement, the glyph is 25 by 40 at left
    // 10, top 0, and the caption starts at row 41 with height 19.
    gWidth = 10 * fSize + 15;
    gHeight = 10 * fSize + 30;
    switch (fGlyphAlign) {
        case zcgp_Top:
            gleft = (w - gWidth) / 2;
            gTop = 0;
            // The caption takes the rest of the widget beside the glyph, less a one-pixel gap.
            tLeft = 0, tTop = gHeight + 1, tWidth = w, tHeight = h - gHeight - 1;
            break;
        case zcgp_Bottom:
            gleft = (w - gWidth) / 2;
            gTop = h - gHeight;
            tLeft = 0, tTop = 0, tWidth = w, tHeight = h - gHeight - 1;
            break;
        case zcgp_Left:
            gleft = 0;
            gTop = (h - gHeight) / 2;
            tLeft = gWidth + 1, tTop = 0, tWidth = w - gWidth - 1, tHeight = h;
            break;
        case zcgp_Right:
            // The right placement leaves two pixels to the right of the glyph.
            gleft = w - gWidth - 2;
            gTop = (h - gHeight) / 2;
            tLeft = 0, tTop = 0, tWidth = w - gWidth - 1, tHeight = h;
            break;
    }
    // H1, H2 and H4 are set and H3 takes the remainder, so the four bands always add up to
    // gHeight; at size 1 they are 2, 10, 14 and 14, with W1 2 and W2 4.
    H1 = 2 * fSize;
    H2 = gHeight / 4;
    H4 = (gHeight - H1 - H2) / 2;
    H3 = gHeight - H1 - H2 - H4;
    W1 = gWidth / 10;
    W2 = 2 * W1;
}

QPolygon TzcLightOnOff::at(std::initializer_list<QPoint> points) const {
    QPolygon polygon;
    for (const QPoint& p : points) {
        // Glyph points are relative to the glyph's corner; this shifts them into widget
        // coordinates for both painting and regions.
        polygon << p + QPoint(gleft, gTop);
    }
    return polygon;
}

void TzcLightOnOff::polygon(QPainter& canvas, const QColor& brush,
                            std::initializer_list<QPoint> points) {
    // Every face is outlined with a one-pixel black pen.
    canvas.setPen(QPen(Qt::black, 1));
    canvas.setBrush(brush);
    canvas.drawPolygon(at(points));
}

QRegion TzcLightOnOff::MakeOnRegion() {
    const int gW = gWidth;
    const int gH = gHeight;
    // The lower slanted face that PaintOff draws; while off, a press there switches on.
    return QRegion(at({{W1, H1 + H3}, {gW - W1, H1 + H3}, {gW - W2, gH - H2}, {0, gH - H2}}),
                   Qt::OddEvenFill);
}

QRegion TzcLightOnOff::MakeOffRegion() {
    const int gW = gWidth;
    // The upper slanted face that PaintOn draws; while on, a press there switches off.
    return QRegion(at({{0, H2}, {gW - W2, H2}, {gW - W1, H2 + H4}, {W1, H2 + H4}}),
                   Qt::OddEvenFill);
}

void TzcLightOnOff::edgeAndLamp(QPainter& canvas, bool on) {
    const int gW = gWidth;
    const int gH = gHeight;
    // At size 1 only the bottom black strip is drawn; larger sizes also get a black right edge.
    if (fSize == 1) {
        polygon(canvas, Qt::black, {{W2 - 1, gH - 1}, {W2 - 1, gH}, {gW, gH}, {gW, gH - 1}});
    } else {
        polygon(canvas, Qt::black,
                {{gW - 1, 0}, {gW - 1, gH - 1}, {W2 - 1, gH - 1}, {W2 - 1, gH}, {gW, gH}, {gW, 0}});
    }
    // Size 1 moves the lamp one pixel left and two pixels up.
    const int one = fSize == 1 ? 1 : 0;
    int l, t, r, b;
    // At size 1, on gives l 7, t 32, r 20, b 36, a 12 by 3 lamp at glyph offset (7, 32); off gives
    // l 5, t 24, r 18, b 28, also 12 by 3 but higher up.
    if (on) {
        l = W2 + 2 * W1 - one;
        t = gH - 3 * H1 - 2 * one;
        r = gW + W1 - 2 * W2 + 1;
        b = gH - 2 * H1;
    } else {
        l = W2 + W1 - one;
        t = gH - H2 - 2 * H1 - 2 * one;
        r = gW - 2 * W2 + 1;
        b = gH - H2 - H1;
    }
    const QColor lamp = on ? fOnCol : fOffCol;
    canvas.setPen(QPen(lamp, 1));
    canvas.setBrush(lamp);
    // The corner radius grows with the size, 1.5 pixels per step.
    canvas.drawRoundedRect(QRect(gleft + l, gTop + t, r - l - 1, b - t - 1), 1.5 * fSize,
                           1.5 * fSize);
    // The caption is drawn here, so PaintOn and PaintOff both draw it after the lamp.
    PaintCaption(captionRect(), canvas);
}

void TzcLightOnOff::PaintOff(QPainter& canvas) {
    const int gW = gWidth;
    const int gH = gHeight;
    // Off face: shadow on the right and bottom, highlight along the top, and the body in Color.
    polygon(canvas, ShadowColor(),
            {{gW, 0}, {gW, gH}, {gW - W2, gH - H2}, {gW - W1, H1 + H3}, {gW - W1, H1}});
    polygon(canvas, ShadowColor(), {{gW, gH}, {W2, gH}, {0, gH - H2}, {gW - W2, gH - H2}});
    polygon(canvas, HighLightColor(), {{W2, 0}, {gW, 0}, {gW - W1, H1}, {W1, H1}});
    polygon(canvas, Color(), {{W1, H1}, {gW - W1, H1}, {gW - W1, H1 + H3}, {W1, H1 + H3}});
    polygon(canvas, Color(), {{W1, H1 + H3}, {gW - W1, H1 + H3}, {gW - W2, gH - H2}, {0, gH - H2}});
    edgeAndLamp(canvas, false);
}

void TzcLightOnOff::PaintOn(QPainter& canvas) {
    const int gW = gWidth;
    const int gH = gHeight;
    // The on face mirrors the off one: the upper band becomes the slanted face and the lower one
    // stands upright.
    polygon(canvas, ShadowColor(),
            {{gW, 0}, {gW, gH}, {gW - W1, gH - H1}, {gW - W1, H2 + H4}, {gW - W2, H2}});
    polygon(canvas, ShadowColor(), {{W1, gH - H1}, {gW - W1, gH - H1}, {gW, gH}, {W2, gH}});
    polygon(canvas, HighLightColor(), {{W2, 0}, {gW, 0}, {gW - W2, H2}, {0, H2}});
    polygon(canvas, Color(), {{0, H2}, {gW - W2, H2}, {gW - W1, H2 + H4}, {W1, H2 + H4}});
    polygon(canvas, Color(),
            {{W1, H2 + H4}, {gW - W1, H2 + H4}, {gW - W1, gH - H1}, {W1, gH - H1}});
    edgeAndLamp(canvas, true);
}

void TzcLightOnOff::PaintDisabled(QPainter& canvas) {
    const int gW = gWidth;
    const int gH = gHeight;
    // A flat rectangle in Color, with a highlight edge at top left and a shadow edge at bottom
    // right, and no lamp.
    polygon(canvas, Color(), {{0, 0}, {0, gH}, {gW, gH}, {gW, 0}});
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(QPen(HighLightColor(), 1));
    canvas.drawPolyline(at({{0, gH}, {0, 0}, {gW + 1, 0}}));
    canvas.setPen(QPen(ShadowColor(), 1));
    canvas.drawPolyline(at({{gW, 1}, {gW, gH - 1}, {1, gH - 1}}));
    PaintCaption(captionRect(), canvas);
}

}  // namespace controls
