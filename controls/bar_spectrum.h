#pragma once
// A bar spectrum: one vertical bar per channel, drawn from zero up (or down) to its value.

#include <QWidget>
#include <vector>

namespace controls {

class BarSpectrum : public QWidget {
    Q_OBJECT

  public:
    BarSpectrum(const QString& objectName, int channels, int min, int max, QWidget* parent);

    // Channels count from 1.
    void setChannel(int channel, int value);
    int channel(int channel) const { return m_values.at(std::size_t(channel - 1)); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<int> m_values;
    int m_min;
    int m_max;
};

}  // namespace controls
