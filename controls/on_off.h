#pragma once
// Two-state switches: a press on the part that would change the state toggles SwitchOn,
// raising OnOn or OnOff and then clicked (the switch's OnClick). TzcLightOnOff draws a small
// rocker with a lamp beside its caption. The switch is a checkable QAbstractButton whose
// checked state is SwitchOn.

#include <QAbstractButton>
#include <QRegion>

#include "controls/toolkit.h"

namespace controls {

enum TzcOnOffGraphPlacement { zcgp_Top, zcgp_Bottom, zcgp_Left, zcgp_Right };

class TzcCustomOnOff : public QAbstractButton {
    Q_OBJECT

  public:
    explicit TzcCustomOnOff(QWidget* parent = nullptr);

    bool SwitchOn() const { return isChecked(); }
    // Raises OnOn or OnOff on a change, never clicked.
    void setSwitchOn(bool on) { setChecked(on); }
    QColor Color() const { return fColor; }
    void setColor(const QColor& colour);
    QColor BackColor() const { return fBackColor; }
    void setBackColor(const QColor& colour);
    bool Autofocus() const { return fAutoFocus; }
    void setAutofocus(bool autoFocus) { fAutoFocus = autoFocus; }
    Qt::Alignment Alignment() const { return fAlign; }
    void setAlignment(Qt::Alignment alignment);
    QColor HighLightColor() const { return fHigh; }
    void setHighLightColor(const QColor& colour);
    QColor ShadowColor() const { return fShadow; }
    void setShadowColor(const QColor& colour);
    bool MultipleLines() const { return fMulti; }
    void setMultipleLines(bool multi);
    bool WordWrap() const { return fWordWrap; }
    void setWordWrap(bool wrap);
    bool ShowTextPress() const { return fShowPress; }
    void setShowTextPress(bool show);
    zbHorzAlign HorzAlign() const { return fHorzAlign; }
    void setHorzAlign(zbHorzAlign align);
    bool SteelLook() const { return fSteel; }
    void setSteelLook(bool steel);
    bool UseFocusFrame() const { return fFrame; }
    void setUseFocusFrame(bool frame);
    bool UseFocusBold() const { return fBold; }
    void setUseFocusBold(bool bold);
    bool IsDown() const { return isDown(); }

    // The part of the control a press must fall in to switch on, and to switch off.
    const QRegion& onRegion() const;
    const QRegion& offRegion() const;
    const QImage& picture();

  signals:
    void OnOn();
    void OnOff();
    void OnPaint();
    void OnMouseEnter();
    void OnMouseLeave();

  protected:
    virtual void PaintDisabled(QPainter& /*canvas*/) {}
    virtual void PaintOn(QPainter& /*canvas*/) {}
    virtual void PaintOff(QPainter& /*canvas*/) {}
    void PaintCaption(const QRect& rect, QPainter& canvas);
    void RebuildRegions();
    // Measures a descendant takes from the size, before regions are made or a paint.
    virtual void prepareLayout() {}
    // The halves of the control, unless a descendant knows better.
    virtual QRegion MakeOnRegion();
    virtual QRegion MakeOffRegion();
    void changed();

    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void buildPicture(QPainter& painter);

    bool fAutoFocus = false;
    QColor fBackColor = kClBtnFace;
    Qt::Alignment fAlign = Qt::AlignHCenter;
    QColor fHigh = kClBtnHighlight;
    QColor fShadow = kClBtnShadow;
    bool fMulti = false;
    bool fWordWrap = false;
    bool fShowPress = true;
    zbHorzAlign fHorzAlign = zbha_Center;
    bool fSteel = false;
    // Rebuilt when the size they were made for changes (a hidden widget gets no resize event).
    void ensureRegions() const;
    mutable QRegion fOnReg;
    mutable QRegion fOffReg;
    mutable QSize m_regionSize;
    bool fFrame = false;
    bool fBold = true;
    bool fDraging = false;
    QColor fColor{0xFF, 0x00, 0xFF};
    FacePicture m_face;
};

class TzcLightOnOff : public TzcCustomOnOff {
    Q_OBJECT

  public:
    explicit TzcLightOnOff(QWidget* parent = nullptr);
    TzcLightOnOff(const QString& caption, QWidget* parent);

    int Size() const { return fSize; }
    // 1 to 3.
    void setSize(int size);
    QColor OnColor() const { return fOnCol; }
    void setOnColor(const QColor& colour);
    QColor OffColor() const { return fOffCol; }
    void setOffColor(const QColor& colour);
    TzcOnOffGraphPlacement GlyphAlign() const { return fGlyphAlign; }
    void setGlyphAlign(TzcOnOffGraphPlacement align);
    // The rocker's rectangle and the caption's.
    QRect glyphRect() const { return QRect(gleft, gTop, gWidth, gHeight); }
    QRect captionRect() const { return QRect(tLeft, tTop, tWidth, tHeight); }

  protected:
    void PaintDisabled(QPainter& canvas) override;
    void PaintOn(QPainter& canvas) override;
    void PaintOff(QPainter& canvas) override;
    QRegion MakeOnRegion() override;
    QRegion MakeOffRegion() override;
    void prepareLayout() override { layout(); }

  private:
    void layout();
    void applyMinimum();
    QPolygon at(std::initializer_list<QPoint> points) const;
    void polygon(QPainter& canvas, const QColor& brush, std::initializer_list<QPoint> points);
    void edgeAndLamp(QPainter& canvas, bool on);

    int fSize = 1;
    QColor fOnCol = kClLime;
    QColor fOffCol = kClGreen;
    TzcOnOffGraphPlacement fGlyphAlign = zcgp_Top;
    int W1 = 0, W2 = 0, H1 = 0, H2 = 0, H3 = 0, H4 = 0;
    int gleft = 0, gTop = 0, gWidth = 0, gHeight = 0;
    int tLeft = 0, tTop = 0, tWidth = 0, tHeight = 0;
};

}  // namespace controls
