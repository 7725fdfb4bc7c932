#pragma once
// The flat check box and memo: controls that draw their own frame in one of a family of flat
// looks. A "Flat..." look shows only while the mouse is over the control or it has the focus;
// its "Always..." twin shows all the time.
//
// TzcCheckBox is a QCheckBox: OnClick is raised on every change of its state, whether a user
// clicked or code wrote Checked, which the front panel relies on.

#include <QCheckBox>
#include <QPlainTextEdit>

#include "controls/toolkit.h"

namespace controls {

enum TzcBtnType {
    zcbtNormal,
    zcbtFlat,
    zcbtAlwaysFlat,
    zcbtFlatFocusFrame,
    zcbtAlwaysFlatFocusFrame,
    zcbtFlatThickFrame,
    zcbtAlwaysFlatThickFrame,
    zcbtFlatRaised,
    zcbtAlwaysFlatRaised,
    zcbtFlatShadow,
    zcbtAlwaysFlatShadow
};
enum TzcEditType {
    zcetNormal,
    zcetFlat,
    zcetAlwaysFlat,
    zcetFlatFocusFrame,
    zcetAlwaysFlatFocusFrame,
    zcetFlatThickFrame,
    zcetAlwaysFlatThickFrame,
    zcetFlatRaised,
    zcetAlwaysFlatRaised,
    zcetFlatShadow,
    zcetAlwaysFlatShadow,
    zcetAdvFocusFrame,
    zcetAlwaysAdvFocusFrame,
    zcetAdvThickFrame,
    zcetAlwaysAdvThickFrame
};
enum TzcEditFrameSide { zcefLeft = 1, zcefTop = 2, zcefRight = 4, zcefBottom = 8 };
// A set of TzcEditFrameSide.
using TzcEditFrameType = int;
enum TzcBtnGlyphType { zcbgNormal, zcbgType1, zcbgType2 };

// The 7 x 7 glyph of a type: row by row, '#' a pixel in the glyph colour.
const char* const* glyphRows(TzcBtnGlyphType type);

class TzcCheckBox : public QCheckBox {
    Q_OBJECT

  public:
    explicit TzcCheckBox(QWidget* parent = nullptr);
    TzcCheckBox(const QString& caption, QWidget* parent);

    bool Checked() const { return isChecked(); }
    Qt::CheckState State() const { return checkState(); }
    void setState(Qt::CheckState state) { setCheckState(state); }
    bool AllowGrayed() const { return isTristate(); }
    void setAllowGrayed(bool allow) { setTristate(allow); }
    bool FocusFrame() const { return fFocusFrame; }
    void setFocusFrame(bool frame);
    TzcBtnGlyphType GlyphType() const { return fGlyphType; }
    void setGlyphType(TzcBtnGlyphType type);
    QColor GlyphColor() const { return fGlyphColor; }
    void setGlyphColor(const QColor& colour);
    QColor GlyphBkColor() const { return fGlyphBkColor; }
    void setGlyphBkColor(const QColor& colour);
    // The background; the parent's while ParentColor is set.
    QColor Color() const;
    void setColor(const QColor& colour);
    bool ParentColor() const { return fParentColor; }
    void setParentColor(bool parentColor);
    TzcFanceDefLook DefaultLook() const { return fDeflook; }
    void setDefaultLook(TzcFanceDefLook look);
    zbHorzAlign HorzAlign() const { return fHorzAlign; }
    void setHorzAlign(zbHorzAlign align);
    bool MultipleLines() const { return fMulti; }
    void setMultipleLines(bool multi);
    bool WordWrap() const { return fWordWrap; }
    void setWordWrap(bool wrap);
    Qt::Alignment Alignment() const { return fAlign; }
    void setAlignment(Qt::Alignment alignment);
    TzcBtnType FrameStyle() const { return fLook; }
    void setFrameStyle(TzcBtnType look);
    QColor FrameColor() const { return fFrameColor; }
    void setFrameColor(const QColor& colour);
    QColor ShadowColor() const { return fShadowColor; }
    void setShadowColor(const QColor& colour);
    QColor NonShadowColor() const { return fNonShadowColor; }
    void setNonShadowColor(const QColor& colour);

    // The box and the caption's rectangle for the present size and alignment.
    QRect boxRect() const;
    QRect captionRect() const;
    const QImage& picture();

  signals:
    void OnClick();
    void OnPaint();
    void OnMouseEnter();
    void OnMouseLeave();

  protected:
    virtual void PaintCheckBox(QPainter& painter);
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void changed();
    bool hot() const { return fMouseIn || hasFocus(); }

    Qt::Alignment fAlign = Qt::AlignLeft;
    bool fMulti = false;
    bool fWordWrap = false;
    zbHorzAlign fHorzAlign = zbha_Center;
    TzcFanceDefLook fDeflook = dlfNone;
    QColor fGlyphBkColor = kClWindow;
    QColor fGlyphColor = Qt::black;
    TzcBtnType fLook = zcbtFlat;
    bool fMouseIn = false;
    QColor fFrameColor = Qt::black;
    QColor fShadowColor = kClGrey;
    QColor fNonShadowColor = kClBtnFace;
    bool fFocusFrame = true;
    TzcBtnGlyphType fGlyphType = zcbgNormal;
    QColor fColor = kClBtnFace;
    bool fParentColor = false;
    FacePicture m_face;
};

class TzcMemo : public QPlainTextEdit {
    Q_OBJECT

  public:
    // The frame's margin on every side, in pixels.
    static constexpr int kMargin = 3;

    explicit TzcMemo(QWidget* parent = nullptr);

    QColor FrameColor() const { return fFrameColor; }
    void setFrameColor(const QColor& colour);
    QColor ShadowColor() const { return fShadowColor; }
    void setShadowColor(const QColor& colour);
    QColor NonShadowColor() const { return fNonShadowColor; }
    void setNonShadowColor(const QColor& colour);
    TzcEditType FrameStyle() const { return fLook; }
    void setFrameStyle(TzcEditType look);
    TzcEditFrameType FrameWhere() const { return fWhere; }
    void setFrameWhere(TzcEditFrameType where);
    QColor Color() const;
    void setColor(const QColor& colour);

    // The frame as painted over the margin, on a picture of the memo's size.
    QImage framePicture();

  signals:
    void OnMouseEnter();
    void OnMouseLeave();

  protected:
    virtual void PaintFrame(QPainter& painter);
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void frameChanged() { update(); }
    bool hot() const { return fMouseIn || hasFocus(); }

    QColor fFrameColor = Qt::black;
    QColor fShadowColor = kClGrey;
    QColor fNonShadowColor = kClBtnFace;
    bool fMouseIn = false;
    TzcEditType fLook = zcetFlat;
    TzcEditFrameType fWhere = zcefBottom;
};

}  // namespace controls
