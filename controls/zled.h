#pragma once
// A round or square LED in nine colours that can blink or light for a timed pulse. The front
// panel also keeps a state in its colour, set and read back elsewhere.

#include <QTimer>
#include <QWidget>
#include <functional>

#include "controls/toolkit.h"

namespace controls {

enum LedColorType {
    lctRed,
    lctBlue,
    lctGreen,
    lctyellow,
    lctMangenta,
    lctGrey,
    lctCyan,
    lctWhite,
    lctUser
};
enum LedStyleType { lstRound, lstSquare, lstSimpleRound };

class TzLed : public QWidget {
    Q_OBJECT

  public:
    explicit TzLed(QWidget* parent = nullptr);
    TzLed(const QString& objectName, QWidget* parent);

    bool SteelLook() const { return fSteel; }
    void setSteelLook(bool steel);
    LedColorType LEDColor() const { return fLEDColor; }
    void setLEDColor(LedColorType color);
    // Lit. (Qt's own enabled state stays the widget's.)
    bool LEDON() const { return fLEDON; }
    void setLEDON(bool on);
    bool Blink() const { return fIsBlink; }
    void setBlink(bool blink);
    int BlinkInterval() const { return fInterval; }
    void setBlinkInterval(int ms);
    LedStyleType LedStyle() const { return fStyle; }
    void setLedStyle(LedStyleType style);
    // Lit for Duration tenths of a second; nothing while blinking.
    void Pulse(int Duration);
    void Flash() { Pulse(5); }

    // For lctUser: the handler may replace the lit or unlit colour.
    std::function<void(TzLed* sender, QColor& TheColor)> OnGetOnColor;
    std::function<void(TzLed* sender, QColor& TheColor)> OnGetOffColor;

    // The colour the LED shows now.
    QColor currentColour();
    // Lit and unlit colours of the table.
    static QColor litColour(LedColorType color);
    static QColor unlitColour(LedColorType color);
    // The blink or pulse timer, while there is one.
    const QTimer* timer() const { return fTimer; }
    const QImage& picture();

  signals:
    void OnChange();
    void OnPaint();
    void OnMouseEnter();
    void OnMouseLeave();

  protected:
    virtual void ToggleLed();
    virtual void EndPulse();
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void changed();
    void freeTimer();
    void buildPicture(QPainter& painter);

    bool fSteel = false;
    LedColorType fLEDColor = lctRed;
    bool fLEDON = false;
    bool fIsBlink = false;
    QTimer* fTimer = nullptr;
    int fInterval = 500;
    LedStyleType fStyle = lstRound;
    FacePicture m_face;
};

}  // namespace controls
