#pragma once
// The information panel: the log memo with its clear, terms-of-use and close buttons, and the
// terms-of-use panel that takes its place while it is open. The window places the panel and
// owns the check box that shows it.

#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>

#include "controls/flat_edit.h"

namespace frontpanel {

// The log memo keeps this many of the newest lines: a flood of log lines must not take memory
// without end.
inline constexpr int kLogMemoMaxLines = 5000;

class InfoPanel : public QFrame {
    Q_OBJECT

  public:
    // What the panel uses of the main window.
    struct Host {
        // The information box is checked.
        std::function<bool()> infoChecked;
        // The bottom edge of the instrument row, which the terms-of-use panel never passes.
        std::function<int()> instrumentsBottom;
    };

    // The terms-of-use panel is made a sibling of this one, on the same parent.
    InfoPanel(Host host, QWidget* parent);

    // The log memo.
    void appendLogLine(const QString& line);
    QString logText() const;
    void clearLog();
    // The terms-of-use panel ("LicensePanel", a sibling of this one) hidden.
    void hideTerms();

  signals:
    // "X" pressed: the window unchecks the information box and hides the panel.
    void closeRequested();

  private:
    void ClearMemoBtnClick();
    void SeeLicenseBtnClick();
    void FermePanelMemo1BtnClick();

    Host m_host;
    controls::TzcMemo* Memo1;
    QPushButton* ClearMemoBtn;
    QPushButton* SeeLicenseBtn;
    QPushButton* FermePanelMemo1Btn;
    QFrame* LicensePanel;
    controls::TzcMemo* LicenseMemo;
    QPushButton* Button2;
};

}  // namespace frontpanel
