#pragma once
// Small factories for the front panel's plain widgets: named as the front panel names them,
// placed at their position on their panel, and given the front panel's look.

#include <QFontMetrics>
#include <QLabel>
#include <algorithm>
#include <cstdint>
#include <span>

#include "controls/color_buttons.h"
#include "controls/flat_edit.h"
#include "controls/on_off.h"
#include "frontpanel/button_marking.h"
#include "platform/win_color.h"

namespace frontpanel {

inline QLabel* panelLabel(QWidget* parent, const char* name, int left, int top, int width = 110) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(left, top, width, 18);
    return label;
}

// A check box of the front panel: the sunken box with a black tick on aqua, on its panel's colour.
inline controls::TzcCheckBox* flatCheck(const QString& caption, QWidget* parent) {
    auto* box = new controls::TzcCheckBox(caption, parent);
    box->setFrameStyle(controls::zcbtNormal);
    box->setGlyphBkColor(controls::tcolor(0xFFFF00));
    box->setGlyphColor(Qt::black);
    box->setParentColor(true);
    return box;
}

inline controls::TzcCheckBox* panelCheck(QWidget* parent, const char* name, const char* caption,
                                         int left, int top) {
    auto* box = flatCheck(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(left, top, 90, 20);
    return box;
}

// An on/off switch of the front panel: the small rocker above its caption, wide enough for the
// caption, on aqua.
inline controls::TzcLightOnOff* panelSwitch(QWidget* parent, const char* name, const char* caption,
                                            int left, int top) {
    auto* rocker = new controls::TzcLightOnOff(QString::fromLatin1(caption), parent);
    rocker->setObjectName(QString::fromLatin1(name));
    rocker->setColor(controls::tcolor(0xDCDC5B));
    rocker->setBackColor(controls::tcolor(0xFFFF00));
    const int captionWidth = QFontMetrics(rocker->font()).horizontalAdvance(rocker->text());
    rocker->setGeometry(left, top, std::max(45, captionWidth + 10), 60);
    return rocker;
}

// A button of the front panel: white fading down to medium grey; a selected preset turns its
// bottom colour green.
inline controls::TzGradBtn* gradButton(const QString& caption, QWidget* parent) {
    auto* button = new controls::TzGradBtn(caption, parent);
    button->setColor(Qt::white);
    button->setEndColor(controls::kClMedGray);
    button->setBands(75);
    button->setShowFocus(false);
    button->setDefaultLook(controls::dlNone);
    return button;
}

inline controls::TzGradBtn* gradButton(QWidget* parent) {
    return gradButton(QString(), parent);
}

inline controls::TzGradBtn* panelButton(QWidget* parent, const char* name, const char* caption,
                                        int left, int top) {
    auto* button = gradButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, top, 90, 24);
    return button;
}

// A row of presets shares one handler, which finds the pressed button as the one holding the
// focus: that one gets Tag 1 and a green bottom, the others Tag 0 and medium grey. Returns the
// index of the selected button, or -1 when none of the row has the focus.
inline int markFocusedPreset(std::span<controls::TzGradBtn* const> row) {
    int selected = -1;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const bool focused = row[i]->hasFocus();
        markButton(row[i], focused);
        if (focused) {
            selected = static_cast<int>(i);
        }
    }
    return selected;
}

// A log memo of the front panel: a two-pixel frame all round and a vertical scroll bar.
inline controls::TzcMemo* logMemo(QWidget* parent) {
    auto* memo = new controls::TzcMemo(parent);
    memo->setFrameStyle(controls::zcetAlwaysFlatThickFrame);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

// A label's text colour, 0x00BBGGRR.
inline void setTextColour(QLabel* label, std::uint32_t bbggrr) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, platform::winColor(bbggrr));
    label->setPalette(palette);
}

}  // namespace frontpanel
