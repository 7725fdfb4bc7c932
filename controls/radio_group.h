#pragma once
// A captioned group of exclusive choices. Setting the item from code runs the click handler
// only when the item changes, as the front panel's logic expects; -1 selects no item.

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>
#include <functional>

namespace controls {

class RadioGroup : public QGroupBox {
    Q_OBJECT

  public:
    // `initialIndex` is the design-time item: set without running the handler.
    RadioGroup(const QString& objectName, const QString& caption, const QStringList& items,
               QWidget* parent, int initialIndex = -1);

    int itemIndex() const { return m_index; }
    int count() const { return static_cast<int>(m_buttons->buttons().size()); }
    void setItemIndex(int index);
    QString itemText() const;
    // Relabels one item; the selection stays.
    void setItemText(int index, const QString& text);

    // The click handler.
    std::function<void()> onClick;

  private:
    QButtonGroup* m_buttons;
    int m_index = -1;
};

}  // namespace controls
