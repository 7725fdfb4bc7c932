#pragma once
// The carrier search: the search mode, its ranges and options, the search buttons and their
// counts. The searches run on the core; the panel shows what they started with and tells the
// window what it does not show itself.

#include <QObject>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "frontpanel/carrier_loop_controls.h"

class QLabel;
class QWidget;

namespace controls {
class RadioGroup;
class TzcCheckBox;
class TzGradBtn;
}  // namespace controls

namespace receiver {
struct CarrierStartOutcome;
struct SearchModeOutcome;
struct SearchRequest;
struct TuningState;
}  // namespace receiver

namespace frontpanel {

class DebugPanel;
class PanelHost;

class SearchPanel : public QObject {
    Q_OBJECT

  public:
    // What a search reads of the window's other controls (the rate scan and the standard).
    using WindowChoices = std::function<void(receiver::SearchRequest&)>;
    // The search's controls on the settings panel, the wide scan on the tuner column.
    SearchPanel(PanelHost& host, QWidget* settingsPanel, QWidget* tunerColumn, DebugPanel& debug,
                const CarrierLoopControls& loop, WindowChoices windowChoices, QObject* parent);

    int searchItem() const;
    // Setting the item runs its handler when the item changes.
    void setSearchItem(int item);
    // The cold start item, without its handler.
    void showColdStartQuietly();
    bool warmTextHidden() const;
    void setWarmShown(bool shown);
    void setWarmScanVisible(bool visible);
    int scanWidthItem() const;
    void setScanWidthItem(int item);
    void setMaxRangeItem(int item);
    void setMaxRangeText(int item, const QString& text);
    bool dxMode() const;
    void setDxMode(bool on);
    bool doppler() const;
    void setDoppler(bool on);
    // The LNB offset of a frequency preset is kept.
    bool keepOffset() const;
    bool wideScan() const;
    void setWideScan(bool on);
    // Each control of the search with its place on the trace panel, in the expert view.
    void placeOnTrace(const std::function<void(QWidget*, const QRect&)>& place) const;

  public slots:
    void StartSearchClick();
    void OnesearchClick();
    void MiniSearchClick();
    void ChangeAlgoRecherche();
    void ResetColdBtnClick();
    void WarmScanCheckClick();
    // The short search, decided on the core; `onlyUnlocked`: only while the core sees no lock.
    void shortSearch(bool queued, bool onlyUnlocked);
    // The carrier words and the derotator start a carrier start was written with.
    void showCarrierStarted(const receiver::CarrierStartOutcome& carrier);

  signals:
    // A full search starts: nothing is known of the next lock yet.
    void searchStarting();
    // The search count, carrier target and narrow offset a full search started with.
    void searchStarted(const receiver::TuningState& shown);
    // The demodulator mode a search wrote, read back.
    void demodModeRead(std::uint8_t mode);
    // The demodulator mode configuration register, as the search wrote it.
    void registerWritten(std::uint16_t address, std::uint8_t value);
    // The search's loop settings stand: the derotator's configuration may be shown.
    void loopSettingsWritten();
    // The wide scan box was clicked.
    void wideScanClicked();

  private:
    // What a search reads of the controls, copied for the core.
    receiver::SearchRequest searchRequest() const;
    // The carrier words a search started with, on the debug panel.
    void showCarrierWords(const receiver::CarrierStartOutcome& carrier);
    // The search mode a command wrote: its logs and the mode read back.
    void showSearchMode(const std::optional<receiver::SearchModeOutcome>& mode);

    PanelHost& m_host;
    DebugPanel& m_debug;
    CarrierLoopControls m_loop;
    WindowChoices m_windowChoices;
    controls::RadioGroup* AlgoDeRecherche;
    controls::RadioGroup* SRmaxTuningRange;
    controls::RadioGroup* FreqScanWidthRg;
    controls::TzcCheckBox* DXmodeChk;
    controls::TzcCheckBox* DopplerCheckbox;
    controls::TzcCheckBox* KeepItcheckbox;
    controls::TzcCheckBox* WideSRScan;
    controls::TzcCheckBox* WarmScanCheck;
    controls::TzGradBtn* Button3;
    controls::TzGradBtn* Onesearch;
    controls::TzGradBtn* ResetColdBtn;
    QLabel* ColdWarmTxt;
    QLabel* nbSSCTxt;
    QLabel* NbOneSearchTxt;
};

}  // namespace frontpanel
