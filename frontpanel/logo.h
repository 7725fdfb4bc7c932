#pragma once
// The program's logo: a dish sending waves, drawn here rather than loaded, with the waves
// moving outwards while its animation is on.

#include <QTimer>
#include <QWidget>

namespace frontpanel {

class LogoPicture : public QWidget {
  public:
    explicit LogoPicture(QWidget* parent);
    void setAnimated(bool animated);
    bool animated() const { return m_timer.isActive(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QTimer m_timer;
    int m_phase = 0;
};

}  // namespace frontpanel
