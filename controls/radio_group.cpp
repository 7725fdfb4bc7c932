/*
 * Builds a captioned group with one radio button per item, numbered by position in a QButtonGroup,
 * and keeps the selected index in m_index. User clicks and code both go through setItemIndex,
 * which runs onClick only when the index changes.
 */
#include "controls/radio_group.h"

#include <QRadioButton>
#include <QVBoxLayout>

namespace controls {

RadioGroup::RadioGroup(const QString& objectName, const QString& caption, const QStringList& items,
                       QWidget* parent, int initialIndex)
    : QGroupBox(caption, parent), m_buttons(new QButtonGroup(this)) {
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        m_buttons->addButton(button, i);
        layout->addWidget(button);
    }
    // An out-of-range initial index, including the default -1, leaves every button unchecked; the
    // handler is connected only afterwards, so nothing runs here.
    if (initialIndex >= 0 && initialIndex < items.size()) {
        m_index = initialIndex;
        m_buttons->button(initialIndex)->setChecked(true);
    }
    connect(m_buttons, &QButtonGroup::idClicked, this, [this](int id) { setItemIndex(id); });
}

void RadioGroup::setItemIndex(int index) {
    // Clicking the already selected button, or an index outside -1 to count - 1, returns without
    // running onClick.
    if (index == m_index || index < -1 || index >= m_buttons->buttons().size()) {
        return;
    }
    m_index = index;
    if (index < 0) {
        // An exclusive group keeps one button checked, so exclusivity is lifted while all buttons
        // are cleared and restored afterwards.
        m_buttons->setExclusive(false);
        for (QAbstractButton* button : m_buttons->buttons()) {
            button->setChecked(false);
        }
        m_buttons->setExclusive(true);
    } else {
        m_buttons->button(index)->setChecked(true);
    }
    if (onClick) {
        onClick();
    }
}

QString RadioGroup::itemText() const {
    // Empty when no item is selected.
    return m_index < 0 ? QString() : m_buttons->button(m_index)->text();
}

void RadioGroup::setItemText(int index, const QString& text) {
    // An unknown index is ignored.
    if (QAbstractButton* button = m_buttons->button(index)) {
        button->setText(text);
    }
}

}  // namespace controls
