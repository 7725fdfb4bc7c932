#pragma once
// The QO-100 band-plan panel: digit buttons that build a downlink frequency of the wide-band
// transponder and nine symbol-rate buttons. It fills the window's entries and runs their
// handlers; it never talks to the board itself.

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <array>

#include "controls/toolkit.h"

namespace frontpanel {

class TfrmMain;

class QO100Panel : public controls::TzMovePanel {
    Q_OBJECT

  public:
    QO100Panel(TfrmMain& form, QWidget* parent);

    // 1 while shown, 0 while hidden.
    int Tag = 0;
    void setShown(bool shown);

    // The pressed button is the sender; a sender that is not a button of the row marks none
    // and applies nothing.
    void btnConfigureFreqHOscarClick(QObject* sender);
    void btnConfigureFreqLOscarClick(QObject* sender);
    void btnConfigureSROscarClick(QObject* sender);
    void CloseOscar100BtnClick();
    void enableQO100FrqBtn();
    void disableQO100FrqBtn();
    // Every digit and symbol-rate button unselected.
    void unmarkAll();

    QLabel* FreqEnteteTxt;
    QPushButton* CloseOscar100Btn;
    std::array<QPushButton*, 9> OscarFHBtn{};
    std::array<QPushButton*, 9> OscarFLBtn{};
    std::array<QPushButton*, 9> QO100SRBtn{};

  private:
    // Marks the row, the sender selected; its index, or -1 when the sender is not in the row.
    static int markRow(const std::array<QPushButton*, 9>& row, QObject* sender);
    // The frequency entry's text laid over "00000000".
    QString frequencyTemplate() const;
    void tuneCandidate(const QString& candidate);

    TfrmMain& m_form;
};

}  // namespace frontpanel
