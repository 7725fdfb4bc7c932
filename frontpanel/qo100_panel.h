#pragma once
// The QO-100 band-plan panel: digit buttons that build a downlink frequency of the wide-band
// transponder and nine symbol-rate buttons. It marks its own buttons and tells what the user
// chose; the window tunes.

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <array>

#include "controls/color_buttons.h"
#include "controls/toolkit.h"

namespace frontpanel {

class QO100Panel : public controls::TzMovePanel {
    Q_OBJECT

  public:
    explicit QO100Panel(QWidget* parent);

    // 1 while shown, 0 while hidden.
    int tag() const { return m_tag; }
    void setShown(bool shown);
    // Ctrl+Q: the tag and the visibility each flip, whatever the other is.
    void toggleTagAndVisibility();

    // The frequency entry as the window shows it; the digit buttons build on it.
    void showFrequencyEntry(const QString& text);
    // The caption of symbol-rate button `preset` (1..9).
    void setSymbolRatePresetText(int preset, const QString& text);
    // Gives button `preset` (1..9) the focus and presses it, as a user would.
    void pressSymbolRatePreset(int preset);
    void enableQO100FrqBtn();
    void disableQO100FrqBtn();
    // Every digit and symbol-rate button unselected.
    void unmarkAll();

  signals:
    // Any digit button was pressed, whether or not it gives a frequency of the transponder.
    void bandPlanDigitPressed();
    // The digits give this downlink frequency, within the transponder.
    void frequencyChosen(quint32 kHz);
    // Symbol-rate button `preset` (1..9) was pressed.
    void symbolRatePresetChosen(int preset);

  private:
    void btnConfigureFreqHOscarClick(int pressed);
    void btnConfigureFreqLOscarClick(int pressed);
    void btnConfigureSROscarClick(int pressed);
    void CloseOscar100BtnClick();
    // Marks button `pressed` of the row selected and the others not.
    static void markRow(const std::array<controls::TzGradBtn*, 9>& row, int pressed);
    // The frequency entry's text laid over "00000000".
    QString frequencyTemplate() const;
    void chooseCandidate(const QString& candidate);

    int m_tag = 0;
    QString m_frequencyEntry;
    QLabel* FreqEnteteTxt;
    QPushButton* CloseOscar100Btn;
    std::array<controls::TzGradBtn*, 9> OscarFHBtn{};
    std::array<controls::TzGradBtn*, 9> OscarFLBtn{};
    std::array<controls::TzGradBtn*, 9> QO100SRBtn{};
};

}  // namespace frontpanel
