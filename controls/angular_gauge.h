#pragma once
// An angular gauge: a needle over a 240-degree scale from Min to Max, with its caption.

#include <QString>
#include <QWidget>

namespace controls {

class AngularGauge : public QWidget {
    Q_OBJECT

  public:
    AngularGauge(const QString& objectName, const QString& caption, double min, double max,
                 QWidget* parent);

    double value() const { return m_value; }
    void setValue(double value);
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    void setMaximum(double max);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_caption;
    double m_min;
    double m_max;
    double m_value = 0;
};

}  // namespace controls
