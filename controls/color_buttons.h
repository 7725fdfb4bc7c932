#pragma once
// Push buttons that draw their own face: one colour (TzColorBtn) or a colour gradient
// (TzGradBtn), with a two-pixel 3-D frame, an optional flat look and a drawn caption. They are
// QPushButtons, so clicked, text, setText, setDefault and setFlat work as usual; clicked is
// the button's OnClick.

#include <QColor>
#include <QPushButton>
#include <array>
#include <cstdint>

#include "controls/toolkit.h"

class QShortcut;

namespace controls {

enum TzcDefLook { dlBold, dlFrame, dlNone };

class TzColorBtn : public QPushButton {
    Q_OBJECT

  public:
    explicit TzColorBtn(QWidget* parent = nullptr);
    TzColorBtn(const QString& caption, QWidget* parent);

    bool ShowFocus() const { return fShowFocusRect; }
    void setShowFocus(bool show);
    bool Flat() const { return isFlat(); }
    void setFlat(bool flat);
    bool AutoFocus() const { return fAutoFocus; }
    void setAutoFocus(bool autoFocus) { fAutoFocus = autoFocus; }
    Qt::Alignment Alignment() const { return fAlign; }
    void setAlignment(Qt::Alignment alignment);
    QColor HighLightColor() const { return fHigh; }
    void setHighLightColor(const QColor& colour);
    QColor ShadowColor() const { return fShadow; }
    void setShadowColor(const QColor& colour);
    bool Cancel() const { return fCancel; }
    void setCancel(bool cancel);
    int ModalResult() const { return fModalResult; }
    void setModalResult(int result) { fModalResult = result; }
    bool MultipleLines() const { return fMulti; }
    void setMultipleLines(bool multi);
    bool WordWrap() const { return fWordWrap; }
    void setWordWrap(bool wrap);
    zbHorzAlign HorzAlign() const { return fHorzAlign; }
    void setHorzAlign(zbHorzAlign align);
    TzcDefLook DefaultLook() const { return fDeflook; }
    void setDefaultLook(TzcDefLook look);
    QColor Color() const { return fColor; }
    virtual void setColor(const QColor& colour);
    bool IsDown() const { return isDown(); }
    // Free for the window's use: a row of presets keeps 1 on its selected button.
    int Tag = 0;
    // The button's picture as painted, built off-screen.
    const QImage& picture();

  signals:
    void OnPaint();
    void OnMouseEnter();
    void OnMouseLeave();

  protected:
    // The face: one colour here, the gradient in TzGradBtn.
    virtual void paintFace(QPainter& painter, int w1, int h1, int d);
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void repaintFace();

  private:
    void buildPicture(QPainter& painter);
    void clickActions();

    bool fShowFocusRect = true;
    bool fMouseInCtrl = false;
    bool fAutoFocus = false;
    Qt::Alignment fAlign = Qt::AlignHCenter;
    QColor fHigh = kClBtnHighlight;
    QColor fShadow = kClBtnShadow;
    bool fCancel = false;
    int fModalResult = 0;
    bool fMulti = false;
    bool fWordWrap = false;
    zbHorzAlign fHorzAlign = zbha_Center;
    TzcDefLook fDeflook = dlBold;
    bool fDraging = false;
    QColor fColor = kClWindow;
    QShortcut* m_cancelKey = nullptr;
    FacePicture m_face;
};

class TzGradBtn : public TzColorBtn {
    Q_OBJECT

  public:
    explicit TzGradBtn(QWidget* parent = nullptr);
    TzGradBtn(const QString& caption, QWidget* parent);

    gradType FillType() const { return fGType; }
    void setFillType(gradType type);
    QColor EndColor() const { return fEndColor; }
    void setEndColor(const QColor& colour);
    int Bands() const { return fBands; }
    void setBands(int bands);
    void setColor(const QColor& colour) override;
    void PrepareGradient();

  protected:
    void paintFace(QPainter& painter, int w1, int h1, int d) override;

  private:
    QColor bandColour(int i, int n) const;

    gradType fGType = gVert;
    QColor fEndColor = kClBtnFace;
    int fBands = 75;
    std::array<std::int16_t, 3> TopRGB{};
    std::array<std::int16_t, 3> DRGB{};
};

// Windows' MulDiv: a x b / c rounded half away from zero; -1 when c is 0.
int mulDiv(int a, int b, int c);

}  // namespace controls
