#pragma once
// The carrier loop, derotator and I/Q controls of the debug and extra panels: each control
// writes its register at once, and the read-backs put what the chip holds into the same
// controls with their signals blocked, so a read-back never writes, never nests and never
// starts a search. The extra panel builds the controls; this panel drives them.

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "frontpanel/carrier_loop_controls.h"

namespace boardlink {
struct DerotatorConfig;
}

namespace receiver {
enum class Compensation;
struct DcOffsetItem;
struct DcOffsetShown;
struct DerotatorControls;
struct DerotatorFirst;
struct DerotatorRest;
struct IqCompensation;
struct LoopSwitchRequest;
}  // namespace receiver

namespace frontpanel {

class DebugPanel;
class ExtraSettingsPanel;
class PanelHost;

class CarrierLoopPanel : public QObject {
    Q_OBJECT

  public:
    // `built` holds the controls the extra panel built; the panel takes them over.
    CarrierLoopPanel(PanelHost& host, const CarrierLoopControls& built, DebugPanel& debug,
                     ExtraSettingsPanel& extra, QObject* parent);

    // The DC compensation item as its control holds it, for the search.
    receiver::DcOffsetItem dcOffsetItem() const;
    // The loop switches' items ("Off", "On"), as a loop algorithm write keeps them.
    int loop1Item() const;
    int loop2Item() const;
    // The compensation state as the search read it back, shown as the controls' handlers show
    // it; and after a DC item change.
    void showIqCompensation(const std::optional<receiver::IqCompensation>& iq, int dcIndex);
    void showDcOffset(const std::optional<receiver::DcOffsetShown>& dc);

  public slots:
    void ChangeDerotatorConfig();
    void SetDVBS2LoopCoefs();
    void rgDerot1OnOFFClick();
    void rgDerot2OnOFFClick();
    void CFR2CFR1betaRgClick();
    void SetIQswapMode();
    void RgDCoffsetCompClick();
    void RgIQAmplitudeCompClick();
    void RgIQQuadratureCompClick();
    void AfficheDerotatorConfig();
    void AfficheCarrierDeviationLimit();
    void AfficheIQmode();
    void getIQCompensationState();
    void SetRangeValues();
    void ChangeScanType();
    // After the chip's start-up table: the DVB-S2 loop bars' positions into the chip.
    void restoreDvbs2Loops();
    // A loop write asked for outside this panel (the loop algorithms).
    void noteLoopWriteAsked();
    // The loop switches and their registers as the register panel read them.
    void showLoopSwitches(int loop1On, std::uint8_t carcfg, std::optional<int> loop2On,
                          std::uint8_t car2cfg);

  signals:
    // A chip register read back, for the register panel.
    void registerRead(quint16 path1Address, quint8 value);
    void carrierIncrementRead(quint8 high, quint8 low);
    // The delineator's read-outs are due: between the derotator's two halves, and after a
    // DVB-S2 loop write when the core has no thread of its own.
    void delineatorStatusDue();
    // A loop switch asked for a short search.
    void shortSearchAsked();

  private:
    receiver::DerotatorControls derotatorControls();
    // The exponents the derotator's controls came to, and the PLL corrections they follow.
    void showDerotatorExponents(int pllCorrectionQpsk, const boardlink::DerotatorConfig& derot);
    // The DVB-S2 alpha exponents take the PLL corrections.
    void followPllCorrections();
    void carrierLoopSwitch(const receiver::LoopSwitchRequest& request);
    void writeCompensation(receiver::Compensation which, controls::RadioGroup* selector);
    void delineatorAfterLoopWrite();
    void logEach(const std::vector<QString>& lines);
    // The carrier loop's read-back on its controls, the debug panel and the extra panel.
    void showDerotatorFirst(const receiver::DerotatorFirst& r);
    void showDerotatorRest(const receiver::DerotatorRest& r);

    PanelHost& m_host;
    DebugPanel& m_debug;
    ExtraSettingsPanel& m_extra;
    CarrierLoopControls loop;
    // Loop writes asked for so far: a read-back asked for before the latest one shows nothing,
    // since the user's newer choice is still on its way to the chip.
    std::uint64_t LoopWritesAsked = 0;
};

}  // namespace frontpanel
