#pragma once
// The tuning entry: the frequency and LNB offset entries with the offset's sign, the symbol-rate
// entry, the frequency and symbol-rate presets, the read-outs of the frequency asked and set, the
// offset bar and the buttons that copy the frequency found or adapt the LNB offset to it. The
// changes are decided on the core; the panel shows them and tells the window what follows them
// there.

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QSlider;
class QWidget;

namespace controls {
class TzGradBtn;
}

namespace receiver {
struct CarrierStartOutcome;
struct ConfigSetup;
struct FreqPresetChoice;
struct RetuneResult;
struct TunerSetDecision;
struct TuningState;
}  // namespace receiver

namespace frontpanel {

class DebugPanel;
class PanelHost;

class TuningPanel : public QObject {
    Q_OBJECT

  public:
    // The tuner's range the entry is checked against, as the NIM detected it.
    struct TunerRange {
        const std::uint32_t& minKhz;
        const std::uint32_t& maxKhz;
    };
    // Which RF input the tuner takes; whether a preset keeps the LNB offset; the control that
    // takes the focus after Enter in an entry, or none while it may not.
    using InputA = std::function<bool()>;
    using KeepOffset = std::function<bool()>;
    using FocusAfterEntry = std::function<QWidget*()>;
    // Builds the entries on the tuner column; the rest is built by the build* calls, in the
    // order the window builds its own controls among them.
    TuningPanel(PanelHost& host, QWidget* tunerColumn, QWidget* decodingColumn,
                const DebugPanel& debug, const receiver::ConfigSetup& config, TunerRange range,
                InputA inputA, KeepOffset keepOffset, FocusAfterEntry focusAfterEntry,
                QObject* parent);

    // The frequency and symbol-rate presets on the tuner column.
    void buildPresets();
    // The frequency read-outs on the decoding column.
    void buildReadOuts();
    // The offset bar on the tuner column, the copy and offset buttons on the decoding column.
    void buildOffsetControls();

    QString frequencyText() const;
    QString lnbOffsetText() const;
    QString symbolRateText() const;
    void setFrequencyText(const QString& text);
    void setLnbOffsetText(const QString& text);
    void setSymbolRateText(const QString& text);
    void setFrequencyPresetText(int n, const QString& text);
    void setSymbolRatePresetText(int n, const QString& text);
    // The symbol-rate entry marked as taken by the chip, or refused.
    void markSymbolRate(bool taken);
    // The tuner's frequency read back.
    void showFrequencySet(const QString& text);
    void showCarrierTarget(int khz);
    void setCarrierTargetVisible(bool visible);
    // The carrier target and narrow offset a search started with.
    void showSearchStarted(const receiver::TuningState& shown);
    // The offset bar at `y` on the tuner column.
    void placeOffsetBar(int y);
    // The read-outs from `y` on, `row` high, beside the second synthesizer's; returns the edge
    // under the offset button.
    int placeInDecodingColumn(int y, int row, QWidget* secondFrequencySet);

  public slots:
    void mskFrequencyChange();
    void OffsetSignBtnClick();
    void CopyFreqBtnClick();
    void CorrectLNBFreqBtnClick();
    void OffsetFrequencyChange(std::int32_t khz);
    void btnConfigureFreqClick(int n);
    void btnConfigureSRClick(int n);
    void showOffsetSign(bool subtracted);

  signals:
    void frequencyTextChanged(const QString& text);
    // The symbol-rate entry is to be applied.
    void symbolRateEntered();
    // A new station is entered: what is shown of the old one goes.
    void frequencyChanging();
    // The tuner is set and a search is to start.
    void searchStarts();
    // The tuner is set and the carrier target asked for: the read-backs may follow.
    void tuned();
    // A frequency preset was entered: its input, LNB supply and options follow.
    void frequencyPresetApplied(const receiver::FreqPresetChoice& preset);
    void offsetSignShown(bool subtracted);
    void carrierStarted(const receiver::CarrierStartOutcome& carrier);

  private:
    void retuned(const receiver::RetuneResult& r);
    void tunerSet(const QString& line, const receiver::TunerSetDecision& set);
    void freqPresetChosen(const receiver::FreqPresetChoice& preset);

    PanelHost& m_host;
    QWidget* m_tunerColumn;
    QWidget* m_decodingColumn;
    const DebugPanel& m_debug;
    const receiver::ConfigSetup& m_config;
    TunerRange m_range;
    InputA m_inputA;
    KeepOffset m_keepOffset;
    FocusAfterEntry m_focusAfterEntry;
    // The entry (frequency, LNB offset and its sign) last logged as out of range; cleared by a
    // frequency in range.
    QString m_badFrequencyLogged;
    QLineEdit* mskFrequency;
    QLineEdit* MskLNBOffset;
    controls::TzGradBtn* OffsetSignBtn;
    QLineEdit* mskSymbolRate;
    std::array<controls::TzGradBtn*, 8> FreqBtn{};
    std::array<controls::TzGradBtn*, 8> SRBtn{};
    QLabel* FreqMiseTxt = nullptr;
    QLabel* FrequenceIFDemandeeTxt = nullptr;
    QLabel* FreqWithLNBAsked = nullptr;
    QLabel* FreqOffsetTxt = nullptr;
    QLabel* DeviationCibleTxt = nullptr;
    QSlider* OffsetFreqBar = nullptr;
    controls::TzGradBtn* CopyFreqBtn = nullptr;
    controls::TzGradBtn* CorrectLNBFreqBtn = nullptr;
};

}  // namespace frontpanel
