#pragma once
// The external setup panel: the station messages received over multicast, their automatic
// application and the button that applies the last one, with its own close button. The window
// places the panel and carries the station-message handlers.

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>

#include "controls/flat_edit.h"
#include "controls/toolkit.h"

namespace frontpanel {

class ExternalSetupPanel : public controls::TzMovePanel {
    Q_OBJECT

  public:
    // What the panel uses of the main window.
    struct Host {
        std::function<bool()> debugPanelVisible;
    };

    ExternalSetupPanel(Host host, QWidget* parent);

    // The group listened to, or why there is none.
    void showMulticastGroup(const QString& text);
    // Lines added to the station memo; the line count shown follows.
    void appendStationLines(const QStringList& lines);
    // The memo emptied or put back; the line count shown stays as it was.
    void clearStationLines();
    void setStationText(const QString& text);
    QString stationText() const;
    void setMaxStationLines(int lines);
    // The "auto" box: a message received is applied without the button.
    bool autoApply() const;
    void setAutoApply(bool on);

  signals:
    // "X" closed the panel: its check box goes off and the glass frame may come back.
    void closed();
    // "Apply" was pressed.
    void applyStationRequested();

  private:
    // Does nothing while the debug panel is visible.
    void FermeExternalPanelBtnClick();

    Host m_host;
    QPlainTextEdit* MemoStation;
    QLabel* RXMulticastGroupTxt;
    QLabel* NblignesStation;
    controls::TzcCheckBox* AutoMsgConfigChk;
    QPushButton* ConfigStationBtn;
    QPushButton* FermeExternalPanelBtn;
};

}  // namespace frontpanel
