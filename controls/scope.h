#pragma once
// A scrolling scope: each value added to channel 1 moves the trace one pixel to the left,
// drawn between Min and Max with a grid line every GridYstep.

#include <QWidget>
#include <deque>

namespace controls {

class Scope : public QWidget {
    Q_OBJECT

  public:
    Scope(const QString& objectName, QWidget* parent);

    int Max = 100;
    int Min = 0;
    int GridYstep = 10;
    bool ShowBeam2 = true;

    // The scope's Channel1 := value.
    void addChannel1(int value);
    const std::deque<int>& channel1() const { return m_values; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::deque<int> m_values;
};

}  // namespace controls
