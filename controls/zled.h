#pragma once
// A coloured LED of the front panel: red or green (and the other lamp colours by number).

#include <QWidget>

namespace controls {

enum TLedColor { lctRed = 0, lctYellow = 1, lctGreen = 2 };

class TzLed : public QWidget {
    Q_OBJECT

  public:
    TzLed(const QString& objectName, QWidget* parent);

    TLedColor LEDColor() const { return m_color; }
    void setLEDColor(TLedColor color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TLedColor m_color = lctRed;
};

}  // namespace controls
