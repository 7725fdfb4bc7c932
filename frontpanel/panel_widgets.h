#pragma once
// Small factories for the front panel's plain widgets: named as the front panel names them and
// placed at their position on their panel.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <cstdint>

#include "win_color.h"

namespace frontpanel {

inline QLabel* panelLabel(QWidget* parent, const char* name, int left, int top, int width = 110) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(left, top, width, 18);
    return label;
}

inline QCheckBox* panelCheck(QWidget* parent, const char* name, const char* caption, int left,
                             int top) {
    auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(left, top, 90, 20);
    return box;
}

inline QPushButton* panelButton(QWidget* parent, const char* name, const char* caption, int left,
                                int top) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, top, 90, 24);
    return button;
}

// A label's text colour, 0x00BBGGRR.
inline void setTextColour(QLabel* label, std::uint32_t bbggrr) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, platform::winColor(bbggrr));
    label->setPalette(palette);
}

}  // namespace frontpanel
