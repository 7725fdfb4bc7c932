#pragma once
// The standard (DVB-S, DVB-S2 or automatic) and the FEC choice ("Auto": every code rate the
// boxes allow; "Manual": one DVB-S rate or one DVB-S2 MODCOD), with the DVB-S2 MODCOD lists and
// the LDPC path they lead to on the demodulator. What must follow elsewhere on the window goes
// out as signals.

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "frontpanel/extra_settings_panel.h"
#include "frontpanel/panel_host.h"

class QFrame;

namespace controls {
class RadioGroup;
class TzcCheckBox;
}  // namespace controls

namespace receiver {
struct ModcodParams;
struct ModcodResult;
struct LdpcStopped;
}  // namespace receiver

namespace frontpanel {

class DebugPanel;

class FecPanel : public QObject {
    Q_OBJECT

  public:
    // The mode and DVB-S rate groups are built on `settings` at once; the rest of the choice by
    // buildFecChoiceControls(). `lowSymbolRate` tells whether the low symbol-rate mode is on.
    FecPanel(PanelHost& host, QFrame* settings, DebugPanel& debug,
             std::function<bool()> lowSymbolRate, QObject* parent);

    // The MODCOD lists, the manual FEC frame and the rate boxes.
    void buildFecChoiceControls();

    // The items chosen: DVB mode (DVB-S, DVB-S2, Auto), FEC mode (Auto, Manual), DVB-S rate.
    int dvbModeItem() const;
    int fecModeItem() const;
    int dvbsRateItem() const;
    // FEC settings written so far.
    std::int32_t fecSetCount() const { return FecSetCount; }

    // The debug panel's decoder registers: one read-out per register, built once.
    void buildDelineatorControls();
    // The registers those read-outs show, in their order.
    std::vector<std::uint16_t> delineatorAddresses() const;

    // Where the settings panel's arrangement puts the choice.
    void arrangeOnSettingsPanel(const std::function<void(QWidget*, const QRect&)>& place);

  public slots:
    // Choosing an item from code runs its handler when the item changes.
    void chooseDvbMode(int item);
    void chooseFecMode(int item);
    void chooseDvbsRate(int item);

    void DVBmodeRgClick();
    void SelectModRgClick();
    void ModulationRgClick();
    void FEC_DVBS2_RgClick();
    void FEC_DVBSRgClick();
    void setSTV0903FECvalues();
    void getSTV0903FECvalues();
    void Select2ModRgOldClick();
    void readDMDCFGMDbtnClick();

    // The DVB-S2 MODCOD lists and the DVB-S/DVB-S2 decoder path on the chip.
    bool Stop_modcod();
    void Activate_modcod_Full();
    void Activate_modcod_Single();
    void StopLDPCmode();
    void SetLDPCmode();
    // The first lock's SetLDPCmode and 5 ms wait: queued to the core when it has a thread
    // (true then), else at once, false when the wait failed.
    bool setLdpcFromTick();
    // SetLDPCmode (true) or StopLDPCmode, queued to the core when it has a thread.
    void ldpcPathQueued(bool dvbs2);
    // StopLDPCmode queued by the tick, before a search the same tick queues.
    void stopLdpcFromTick();
    // The decoder read-outs: from the tick shown when it has them, else read.
    void AfficheDelineatorStatus();

  signals:
    // A rate chosen by hand: the cold/warm start text no longer applies.
    void coldWarmHidden();
    // The search algorithm goes back to its default and is applied.
    void searchAlgorithmReset();
    // A MODCOD was chosen by hand: the search algorithm may not stay on its MODCOD-less one.
    void manualModcodChosen();
    void infoProgramShown(const QString& text);
    // The C/N the chosen DVB-S rate needs is to be shown ("All": hidden).
    void dvbsRateNeedShown();
    // The C/N needed: both texts hidden or shown, or only its caption hidden.
    void cnNeedHidden();
    void cnNeedShown();
    void cnCaptionHidden();
    // The C/N margin's report and icon are hidden.
    void marginHidden();
    void agc2ReferenceChosen(int value);
    void rollOffChosen(double rollOff);
    void issDisabled();
    void errorDisplayChosen(bool dvbs2);
    // The demodulator mode register is to be read back.
    void demodModeConfigAsked();
    // The end of the DVB mode's handler: manual or blind mode set.
    void manualModeSet();
    void blindModeSet();
    // A rate was written: the loops follow it.
    void rateWritten();
    void searchAsked();
    // The FEC values were written: the tuning is applied again.
    void fecValuesSet();
    // The FEC mode was clicked: a station message waiting is dropped.
    void fecModeClicked();
    void bandChoicesShown(bool shown);
    // A carrier-loop coefficient read back gives the PLL correction of its modulation.
    void pllCorrectionRead(ExtraSettingsPanel::PllCorrection which, int exponent);

  private:
    using ModcodStep = receiver::ModcodResult (*)(boardlink::Stv09xxDriver&,
                                                  const receiver::ModcodParams&);

    void debugLog(const QString& line);
    // DMDCFGMD written on the core's thread; `then` follows on the window's when it was.
    void writeDemodModeConfig(std::uint8_t value, std::function<void()> then);
    void finishManualMode();
    void finishBlindMode();
    void selectHighestDvbsRate();
    int firstCheckedModulation() const;
    void showManualDvbsSelectors();
    // The C/N texts shown, AGC2 at 56 and DMDCFGMD written for DVB-S2; `then` follows.
    void prepareDvbs2(std::function<void()> then);
    void showManualDvbs2Selectors();
    receiver::ModcodParams modcodParams();
    std::function<void()> showModcodSteps(receiver::ModcodResult shown);
    PanelHost::ChipSteps modcodSequence(ModcodStep step);
    PanelHost::ChipSteps stopLdpcSequence(bool stv0910);
    void showLdpcStopped(const receiver::LdpcStopped& stopped);
    // Sets the read-outs without running their bars' handlers: a read-back never writes.
    void showDelineator(const std::vector<std::optional<std::uint8_t>>& values);

    PanelHost& m_host;
    QFrame* m_settings;
    DebugPanel& m_debug;
    std::function<bool()> m_lowSymbolRate;

    controls::RadioGroup* DVBmodeRg;
    controls::RadioGroup* FecSQPSKrg;
    controls::RadioGroup* SelectModRg = nullptr;
    controls::RadioGroup* ModulationRg = nullptr;
    controls::RadioGroup* FrameRg = nullptr;
    controls::RadioGroup* PilotsRg = nullptr;
    controls::RadioGroup* FecS2QPSKrg = nullptr;
    controls::RadioGroup* Fec8PSKrg = nullptr;
    controls::RadioGroup* FEC16APSKrg = nullptr;
    controls::RadioGroup* FEC32APSKrg = nullptr;
    QFrame* AllFECPanel = nullptr;
    QFrame* ManualFECPanel = nullptr;
    // 1/4 ... 9/10, in the order of the DVB-S2 code rates.
    std::array<controls::TzcCheckBox*, 13> rateBoxes{};
    controls::TzcCheckBox* chkQPSK = nullptr;
    controls::TzcCheckBox* chk8PSK = nullptr;
    controls::TzcCheckBox* chk16APSK = nullptr;
    controls::TzcCheckBox* chk32APSK = nullptr;
    controls::TzcCheckBox* chkLongFrame = nullptr;
    controls::TzcCheckBox* chkShortFrame = nullptr;
    controls::TzcCheckBox* chkPilotON = nullptr;
    controls::TzcCheckBox* chkPilotOff = nullptr;

    std::int32_t FecSetCount = 0;
    // Per decoder read-out row, what shows its value.
    std::vector<std::function<void(std::uint8_t)>> m_delineatorReads;
};

}  // namespace frontpanel
