#pragma once
// A picture LED: a lamp whose Tag holds its state (0 off, 1 on). The front panel toggles it,
// never sets it; the two families differ only in their colours.

#include <QWidget>

namespace controls {

class PictureLed : public QWidget {
    Q_OBJECT

  public:
    enum class Family { Cyan, Sky };

    PictureLed(const QString& objectName, Family family, QWidget* parent);

    int Tag = 0;
    // Swaps the picture and the Tag.
    void toggle();
    bool isOn() const { return Tag != 0; }
    // Grey whatever the Tag: what the lamp stands for cannot be known now. The Tag is kept.
    void setUnknown(bool unknown);
    bool unknown() const { return m_unknown; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Family m_family;
    bool m_unknown = false;
};

}  // namespace controls
