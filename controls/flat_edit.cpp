/*
 * Paints the flat check box and memo defined in the header. TzcCheckBox draws its whole face in
 * PaintCheckBox: background, a 13 x 13 box, the glyph or grayed pattern, the frame for its look,
 * the caption and the focus rectangle. The same routine serves the screen through m_face.copyTo
 * and an off-screen picture through m_face.get. Every setter and event that can change the face
 * calls changed(), which only schedules a repaint. TzcMemo lets QPlainTextEdit paint first, then
 * paints its frame over the kMargin-wide margin. Both controls treat mouse-over or focus as "hot",
 * and hot is what shows a Flat look.
 */
#include "controls/flat_edit.h"

#include <QEvent>
#include <QPainter>

namespace controls {

namespace {

const QColor k3dLight{0xE3, 0xE3, 0xE3};
const QColor k3dDarkShadow{0x69, 0x69, 0x69};

constexpr const char* kTick[7] = {"......#", ".....##", "#...###", "##.###.",
                                  "#####..", ".###...", "..#...."};
constexpr const char* kCross[7] = {"##...##", ".##.##.", "..###..", "...#...",
                                   "..###..", ".##.##.", "##...##"};
constexpr const char* kSlash[7] = {".....##", "....##.", "...##..", "..##...",
                                   ".##....", "##.....", "#......"};

// Edges of a rectangle given by its edges, right and bottom excluded; each call moves the
// rectangle in past the sides it drew, as the system's edge drawing does.
struct Edges {
    QPainter& painter;
    int l, t, r, b;

    // Fills a one-pixel row from x0 up to, but not including, x1; an empty or reversed span draws
    // nothing.
    void hline(int y, int x0, int x1, const QColor& c) {
        if (x1 > x0)
            painter.fillRect(x0, y, x1 - x0, 1, c);
    }
    void vline(int x, int y0, int y1, const QColor& c) {
        if (y1 > y0)
            painter.fillRect(x, y0, 1, y1 - y0, c);
    }
    // Top-left and bottom-right colours on all four sides.
    void all(const QColor& topLeft, const QColor& bottomRight) {
        // Example: with l=0, t=0, r=13, b=13 this draws row 0, column 0, row 12 and column 12.
        // Afterwards the edges are 1, 1, 12, 12.
        hline(t, l, r, topLeft);
        vline(l, t, b, topLeft);
        hline(b - 1, l, r, bottomRight);
        vline(r - 1, t, b, bottomRight);
        ++l, ++t, --r, --b;
    }
    // Only the right and bottom edges move in. After all() and then this on a 13 x 13 box, the
    // edges are l=1, t=1, r=11, b=11, so a following line at e.l or e.t lands just inside the
    // outer ring.
    void rightBottom(const QColor& c) {
        hline(b - 1, l, r, c);
        vline(r - 1, t, b, c);
        --r, --b;
    }
    void rect(int x0, int y0, int x1, int y1, const QColor& c) {
        if (x1 > x0 && y1 > y0)
            painter.fillRect(x0, y0, x1 - x0, y1 - y0, c);
    }
    // Unlike the other helpers, x1 and y1 are inclusive, so closed(0, 0, 12, 12) outlines the
    // outermost ring of a 13 x 13 rectangle.
    void closed(int x0, int y0, int x1, int y1, const QColor& c) {
        // Through (x0, y0), (x0, y1), (x1, y1), (x1, y0) and back.
        vline(x0, y0, y1 + 1, c);
        hline(y1, x0, x1 + 1, c);
        vline(x1, y0, y1 + 1, c);
        hline(y0, x0, x1 + 1, c);
    }
    // Works on copies of the edges and never moves them in. Example on a 13 x 13 box at 0, 0: the
    // non-shadow colour fills rows 10 to 12 and columns 10 to 12. When hot, the shadow then covers
    // rows 11 to 12 from x=2 and columns 11 to 12 from y=2, which leaves a two-pixel offset at the
    // start of each band.
    void shadow(bool hotOrAlways, const QColor& nonShadow, const QColor& shadowColour) {
        const int L = l, T = t, R = r, B = b;
        rect(L, B - 3, L + 3, B, nonShadow);
        rect(R - 3, T, R, T + 3, nonShadow);
        rect(R - 3, T, R, B, nonShadow);
        rect(L, B - 3, R, B, nonShadow);
        if (hotOrAlways) {
            rect(L + 2, B - 2, R, B, shadowColour);
            rect(R - 2, T + 2, R, B, shadowColour);
        }
    }
};

}  // namespace

// zcbgNormal, and any value not listed, falls through to kTick.
const char* const* glyphRows(TzcBtnGlyphType type) {
    switch (type) {
        case zcbgType1:
            return kCross;
        case zcbgType2:
            return kSlash;
        case zcbgNormal:
            break;
    }
    return kTick;
}

// --- TzcCheckBox ---

TzcCheckBox::TzcCheckBox(QWidget* parent) : TzcCheckBox(QString(), parent) {}

TzcCheckBox::TzcCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // The size a box has until its window lays it out.
    resize(97, 20);
    // Every change of state, by a click or from code, is the box's click.
    connect(this, &QCheckBox::stateChanged, this, [this] {
        changed();
        emit OnClick();
    });
}

// update() only queues a paint, so several setters in a row cost one repaint.
void TzcCheckBox::changed() {
    update();
}

void TzcCheckBox::setFocusFrame(bool frame) {
    // An unchanged value skips the repaint; the setters for alignment, multiple lines and word
    // wrap repaint on every call.
    if (frame != fFocusFrame) {
        fFocusFrame = frame;
        changed();
    }
}

void TzcCheckBox::setGlyphType(TzcBtnGlyphType type) {
    if (type != fGlyphType) {
        fGlyphType = type;
        changed();
    }
}

void TzcCheckBox::setGlyphColor(const QColor& colour) {
    if (colour != fGlyphColor) {
        fGlyphColor = colour;
        changed();
    }
}

void TzcCheckBox::setGlyphBkColor(const QColor& colour) {
    if (colour != fGlyphBkColor) {
        fGlyphBkColor = colour;
        changed();
    }
}

QColor TzcCheckBox::Color() const {
    // With ParentColor set but no parent, the box's own colour is used.
    if (fParentColor && parentWidget()) {
        return parentWidget()->palette().color(QPalette::Window);
    }
    return fColor;
}

void TzcCheckBox::setColor(const QColor& colour) {
    // Setting a colour turns ParentColor off, so the given colour is what gets painted.
    fColor = colour;
    fParentColor = false;
    changed();
}

void TzcCheckBox::setParentColor(bool parentColor) {
    fParentColor = parentColor;
    changed();
}

void TzcCheckBox::setDefaultLook(TzcFanceDefLook look) {
    if (look != fDeflook) {
        fDeflook = look;
        changed();
    }
}

void TzcCheckBox::setHorzAlign(zbHorzAlign align) {
    fHorzAlign = align;
    changed();
}

void TzcCheckBox::setMultipleLines(bool multi) {
    fMulti = multi;
    changed();
}

void TzcCheckBox::setWordWrap(bool wrap) {
    fWordWrap = wrap;
    changed();
}

void TzcCheckBox::setAlignment(Qt::Alignment alignment) {
    if (alignment != fAlign) {
        fAlign = alignment;
        changed();
    }
}

void TzcCheckBox::setFrameStyle(TzcBtnType look) {
    if (look != fLook) {
        fLook = look;
        changed();
    }
}

void TzcCheckBox::setFrameColor(const QColor& colour) {
    if (colour != fFrameColor) {
        fFrameColor = colour;
        changed();
    }
}

void TzcCheckBox::setShadowColor(const QColor& colour) {
    if (colour != fShadowColor) {
        fShadowColor = colour;
        changed();
    }
}

void TzcCheckBox::setNonShadowColor(const QColor& colour) {
    if (colour != fNonShadowColor) {
        fNonShadowColor = colour;
        changed();
    }
}

QRect TzcCheckBox::boxRect() const {
    const int h = height();
    // Example: with height 20 and zbha_Center, dy = (20 - 13) / 2 = 3. Any value other than centre
    // or top puts the box at the bottom, at dy = 7.
    const int dy = fHorzAlign == zbha_Center ? (h - 13) / 2 : fHorzAlign == zbha_Top ? 0 : h - 13;
    // Right alignment moves the box to the right edge; at the default width of 97 that is dx = 84.
    const int dx = (fAlign & Qt::AlignRight) ? width() - 13 : 0;
    return QRect(dx, dy, 13, 13);
}

QRect TzcCheckBox::captionRect() const {
    // 17 pixels, the box plus a gap, are kept on the box's side. Example: width 97, left-aligned,
    // gives (17, 0, 80, 20), and the 2-pixel inset makes it (19, 2, 76, 16).
    const QRect r = (fAlign & Qt::AlignRight) ? QRect(0, 0, width() - 17, height())
                                              : QRect(17, 0, width() - 17, height());
    return r.adjusted(2, 2, -2, -2);
}

const QImage& TzcCheckBox::picture() {
    return m_face.get(this, [this](QPainter& painter) { PaintCheckBox(painter); });
}

void TzcCheckBox::PaintCheckBox(QPainter& painter) {
    const QRect box = boxRect();
    const bool enabled = isEnabled();
    const QColor background = Color();
    painter.fillRect(rect(), background);
    // A disabled box is filled with the background rather than the glyph background.
    const QColor boxFill = enabled ? fGlyphBkColor : background;
    painter.fillRect(box, boxFill);

    switch (checkState()) {
        case Qt::Checked: {
            const char* const* rows = glyphRows(fGlyphType);
            const QColor ink = enabled ? fGlyphColor : kClGrey;
            // The 7 x 7 glyph sits 3 pixels in from each side: 3 + 7 + 3 = 13.
            for (int y = 0; y < 7; ++y) {
                for (int x = 0; x < 7; ++x) {
                    if (rows[y][x] == '#') {
                        painter.fillRect(box.left() + 3 + x, box.top() + 3 + y, 1, 1, ink);
                    }
                }
            }
            break;
        }
        case Qt::PartiallyChecked: {
            const QImage& pattern = GrayedPattern();
            // The 9 x 9 pattern sits 2 pixels in (2 + 9 + 2 = 13). Its white pixels take the box
            // fill, so the pattern shows on the glyph background, or on the window background when
            // disabled.
            for (int y = 0; y < 9; ++y) {
                for (int x = 0; x < 9; ++x) {
                    const QColor c = pattern.pixelColor(x, y);
                    painter.fillRect(box.left() + 2 + x, box.top() + 2 + y, 1, 1,
                                     c == Qt::white ? boxFill : c);
                }
            }
            break;
        }
        case Qt::Unchecked:
            break;
    }

    // The box as edges, right and bottom excluded, for the frame helpers.
    Edges e{painter, box.left(), box.top(), box.left() + 13, box.top() + 13};
    const bool isHot = hot();
    switch (fLook) {
        case zcbtNormal:
        case zcbtFlat:
            // zcbtNormal is always framed; zcbtFlat is framed only while hot. The black lines fall
            // on the inner ring's top-left, as traced at rightBottom.
            if (fLook == zcbtNormal || isHot) {
                e.all(kClBtnShadow, kClBtnHighlight);
                e.rightBottom(k3dLight);
                e.vline(e.l, e.t, e.b, Qt::black);
                e.hline(e.t, e.l, e.r, Qt::black);
            }
            break;
        case zcbtFlatRaised:
        case zcbtAlwaysFlatRaised:
            if (fLook == zcbtAlwaysFlatRaised || isHot) {
                e.all(k3dLight, k3dDarkShadow);
                e.rightBottom(kClBtnShadow);
            }
            break;
        case zcbtFlatShadow:
        case zcbtAlwaysFlatShadow:
            e.shadow(isHot || fLook == zcbtAlwaysFlatShadow, fNonShadowColor, fShadowColor);
            break;
        case zcbtFlatFocusFrame:
        case zcbtAlwaysFlatFocusFrame:
            if (fLook == zcbtAlwaysFlatFocusFrame || isHot) {
                // With closed's inclusive corners, r - 1 and b - 1 give the box's outer ring; the
                // thick look adds the ring inside it.
                e.closed(e.l, e.t, e.r - 1, e.b - 1, fFrameColor);
            }
            break;
        case zcbtFlatThickFrame:
        case zcbtAlwaysFlatThickFrame:
            if (fLook == zcbtAlwaysFlatThickFrame || isHot) {
                e.closed(e.l, e.t, e.r - 1, e.b - 1, fFrameColor);
                e.closed(e.l + 1, e.t + 1, e.r - 2, e.b - 2, fFrameColor);
            }
            break;
        case zcbtAlwaysFlat:
            break;
    }

    QFont captionFont = font();
    if (fDeflook == dlfBold) {
        // Under dlfBold the caption is bold only while the box has the focus; other looks keep the
        // font's own weight.
        captionFont.setBold(hasFocus());
    }
    painter.setFont(captionFont);
    const QRect textRect = captionRect();
    drawCaption(painter, textRect, text(), captionFlags(fHorzAlign, fAlign, fMulti, fWordWrap),
                enabled, palette().color(QPalette::WindowText));
    if (fFocusFrame && hasFocus()) {
        // The focus rectangle grows the caption rectangle back out by its 2-pixel inset, and moves
        // one pixel right when the box is on the right.
        QRect focus = textRect.adjusted(-2, -2, 2, 2);
        if (fAlign & Qt::AlignRight) {
            focus.translate(1, 0);
        }
        drawFocusRect(painter, focus);
    }
}

bool TzcCheckBox::hitButton(const QPoint& pos) const {
    // The whole widget, caption included, counts as the button for clicks.
    return rect().contains(pos);
}

void TzcCheckBox::paintEvent(QPaintEvent* /*event*/) {
    m_face.copyTo(this, [this](QPainter& painter) { PaintCheckBox(painter); });
    // OnPaint is raised after the face has been drawn.
    emit OnPaint();
}

void TzcCheckBox::enterEvent(QEnterEvent* event) {
    QCheckBox::enterEvent(event);
    // Hover makes the box hot only when it is enabled and can take focus.
    fMouseIn = isEnabled() && focusPolicy() != Qt::NoFocus;
    // The normal look's frame does not depend on hover, so it needs no repaint here.
    if (fLook != zcbtNormal) {
        changed();
    }
    emit OnMouseEnter();
}

void TzcCheckBox::leaveEvent(QEvent* event) {
    QCheckBox::leaveEvent(event);
    fMouseIn = false;
    if (fLook != zcbtNormal) {
        changed();
    }
    emit OnMouseLeave();
}

void TzcCheckBox::focusInEvent(QFocusEvent* event) {
    // Focus changes the hot state, the bold caption and the focus rectangle, so the face is
    // repainted.
    QCheckBox::focusInEvent(event);
    changed();
}

void TzcCheckBox::focusOutEvent(QFocusEvent* event) {
    QCheckBox::focusOutEvent(event);
    changed();
}

void TzcCheckBox::changeEvent(QEvent* event) {
    QCheckBox::changeEvent(event);
    // Every change event repaints. Enabling or disabling also switches mouse transparency.
    if (event->type() == QEvent::EnabledChange) {
        // A disabled box lets clicks through to what lies beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
    }
    changed();
}

// --- TzcMemo ---

TzcMemo::TzcMemo(QWidget* parent) : QPlainTextEdit(parent) {
    // The margin the frame is painted on, outside the text and the scroll bars. It is the
    // frame's own width: QFrame sets the contents margins from that width whenever it is
    // polished or restyled, so margins set by hand would be reset to 0 once shown. PaintFrame
    // covers the whole margin, so the plain box drawn there never shows.
    QFrame::setFrameStyle(QFrame::Box | QFrame::Plain);
    // With lineWidth at kMargin, QFrame keeps kMargin-wide contents margins on every side.
    setLineWidth(kMargin);
}

QColor TzcMemo::Color() const {
    return palette().color(QPalette::Base);
}

// Base and Window are set together so the text area and the painted margin match. Color() then
// reads Base back.
void TzcMemo::setColor(const QColor& colour) {
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Window, colour);
    setPalette(p);
    frameChanged();
}

void TzcMemo::setFrameColor(const QColor& colour) {
    if (colour != fFrameColor) {
        fFrameColor = colour;
        frameChanged();
    }
}

void TzcMemo::setShadowColor(const QColor& colour) {
    if (colour != fShadowColor) {
        fShadowColor = colour;
        frameChanged();
    }
}

void TzcMemo::setNonShadowColor(const QColor& colour) {
    if (colour != fNonShadowColor) {
        fNonShadowColor = colour;
        frameChanged();
    }
}

void TzcMemo::setFrameStyle(TzcEditType look) {
    if (look != fLook) {
        fLook = look;
        frameChanged();
    }
}

void TzcMemo::setFrameWhere(TzcEditFrameType where) {
    if (where != fWhere) {
        fWhere = where;
        frameChanged();
    }
}

QImage TzcMemo::framePicture() {
    // The 1 x 1 minimum keeps the image valid when the memo has no size. Pixels inside the margin
    // stay white.
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintFrame(painter);
    return image;
}

void TzcMemo::PaintFrame(QPainter& painter) {
    const int ww = width();
    const int wh = height();
    const QColor colour = Color();
    Edges e{painter, 0, 0, ww, wh};
    // The four margin bands are first filled with the memo's colour, which hides QFrame's plain
    // box; the chosen look is then drawn over them.
    e.rect(0, 0, kMargin, wh, colour);
    e.rect(0, 0, ww, kMargin, colour);
    e.rect(ww - kMargin, 0, ww, wh, colour);
    e.rect(0, wh - kMargin, ww, wh, colour);
    const bool isHot = hot();
    // True for the Always twin, or for any look while hot.
    const auto always = [&](TzcEditType twin) { return fLook == twin || isHot; };
    // Draws full-length lines only on the sides named in fWhere, at 0 or 1 pixel in. The default,
    // zcefBottom, gives just the bottom line.
    const auto sides = [&](int inset) {
        if (fWhere & zcefLeft)
            e.vline(inset, 0, wh, fFrameColor);
        if (fWhere & zcefRight)
            e.vline(ww - 1 - inset, 0, wh, fFrameColor);
        if (fWhere & zcefTop)
            e.hline(inset, 0, ww, fFrameColor);
        if (fWhere & zcefBottom)
            e.hline(wh - 1 - inset, 0, ww, fFrameColor);
    };
    switch (fLook) {
        case zcetNormal:
        case zcetFlat:
        case zcetFlatRaised:
        case zcetAlwaysFlatRaised: {
            const bool raised = fLook == zcetFlatRaised || fLook == zcetAlwaysFlatRaised;
            // zcetNormal and zcetAlwaysFlatRaised are always drawn; zcetFlat and zcetFlatRaised
            // only while hot.
            if (!(fLook == zcetNormal || fLook == zcetAlwaysFlatRaised || isHot)) {
                break;
            }
            if (raised) {
                e.all(k3dLight, k3dDarkShadow);
            } else {
                e.all(kClBtnShadow, kClBtnHighlight);
            }
            // After all() the edges are 1, 1, ww - 1, wh - 1. Column 1 and row 1 get the face
            // colour, which the black lines below cover in the sunken looks. Example: at 100 x 50,
            // rightBottom then draws row 48 and column 98.
            e.rect(1, 1, 2, wh - 2, kClBtnFace);
            e.rect(1, 1, ww - 2, 2, kClBtnFace);
            e.rightBottom(raised ? kClBtnShadow : k3dLight);
            if (!raised) {
                e.vline(1, 1, wh - 2, Qt::black);
                e.hline(1, 1, ww - 2, Qt::black);
            }
            break;
        }
        case zcetFlatShadow:
        case zcetAlwaysFlatShadow:
            e.shadow(always(zcetAlwaysFlatShadow), fNonShadowColor, fShadowColor);
            break;
        case zcetFlatFocusFrame:
        case zcetAlwaysFlatFocusFrame:
            if (always(zcetAlwaysFlatFocusFrame)) {
                e.closed(0, 0, ww - 1, wh - 1, fFrameColor);
            }
            break;
        case zcetFlatThickFrame:
        case zcetAlwaysFlatThickFrame:
            if (always(zcetAlwaysFlatThickFrame)) {
                e.closed(0, 0, ww - 1, wh - 1, fFrameColor);
                e.closed(1, 1, ww - 2, wh - 2, fFrameColor);
            }
            break;
        case zcetAdvFocusFrame:
        case zcetAlwaysAdvFocusFrame:
            if (always(zcetAlwaysAdvFocusFrame)) {
                sides(0);
            }
            break;
        case zcetAdvThickFrame:
        case zcetAlwaysAdvThickFrame:
            if (always(zcetAlwaysAdvThickFrame)) {
                sides(0);
                sides(1);
            }
            break;
        case zcetAlwaysFlat:
            break;
    }
}

bool TzcMemo::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Paint: {
            // The text edit paints first, and the frame is painted over the result. The early
            // return keeps the event from being dispatched a second time at the bottom.
            const bool done = QPlainTextEdit::event(event);
            QPainter painter(this);
            PaintFrame(painter);
            return done;
        }
        case QEvent::Enter:
            // Enter and Leave only set state and raise signals, then go on to QPlainTextEdit's
            // handling below.
            fMouseIn = true;
            if (fLook != zcetNormal)
                frameChanged();
            emit OnMouseEnter();
            break;
        case QEvent::Leave:
            fMouseIn = false;
            if (fLook != zcetNormal)
                frameChanged();
            emit OnMouseLeave();
            break;
        // The margin is filled from the palette's Base, so a palette change needs a repaint.
        case QEvent::PaletteChange:
            frameChanged();
            break;
        default:
            break;
    }
    return QPlainTextEdit::event(event);
}

void TzcMemo::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    // Focus is part of the hot state, so the frame is repainted.
    frameChanged();
}

void TzcMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    frameChanged();
}

}  // namespace controls
