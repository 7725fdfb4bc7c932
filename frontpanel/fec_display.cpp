// The symbol rate read back.

#include <QProgressBar>

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "platform/win_color.h"
#include "receiver/fec/fec_decisions.h"
#include "receiver/fec/fec_logic.h"
#include "receiver/fec/fec_steps.h"
#include "receiver/receiver_core.h"

namespace frontpanel {

void TfrmMain::AfficheSymbolrateDeviationAndCarrierWidth() {
    AfficheSymbolrateDeviationAndCarrierWidth(m_link.tickReading(receiver::TickStep::SymbolRate));
}

void TfrmMain::AfficheSymbolrateDeviationAndCarrierWidth(const receiver::TickReadings& rate) {
    const bool stv0910 = m_link.nimProfile().isStv0910();
    if (!rate.ok(receiver::TickStep::SymbolRate)) {
        return;
    }
    const std::int32_t found = rate.symbolRate, offset = rate.symbolRateOffset;
    const std::uint8_t b3 = rate.sfr[0], b2 = rate.sfr[1], b1 = rate.sfr[2], b0 = rate.sfr[3];
    SymbolRateFoundSps = static_cast<std::uint32_t>(found);
    SymbolRateOffsetSps = offset;
    stSRlu->setText(QString::number(SymbolRateFoundSps) + QStringLiteral("S"));
    SRtrouveTxt->setText(
        QString::number(receiver::lockedSymbolRateKs(SymbolRateFoundSps, SymbolRateOffsetSps)) +
        QStringLiteral(" kS/s"));
    if (debugPanelVisible()) {
        frames.PanelDebug->showText(
            stv0910 ? DebugReadout::SRhexaP2Txt : DebugReadout::SRHexatxt,
            platform::delphiFormat(QStringLiteral("= %xh-%xh-%xh-%xh"), {b3, b2, b1, b0}));
    }
    CarrierWidthTxt->setText(platform::delphiFormat(
        QStringLiteral("%d Khz"),
        {receiver::carrierWidthKhz(SymbolRateFoundSps, fecDisplay->rollOff())}));
    stDeviationSymbolrate->setText(QString::number(SymbolRateOffsetSps) + QStringLiteral("S"));
}

}  // namespace frontpanel
