// Lock status: the lamps and texts the measurement tick turns the demodulator's status
// registers into, the TS lamp's reset, and the stream texts a stopped reader leaves behind.

#include <QTimer>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "platform/win_color.h"
#include "receiver/fec/fec_decisions.h"
#include "receiver/measurements/lock_status.h"
#include "receiver/measurements/status_steps.h"
#include "receiver/tuning/tuning_logic.h"

namespace frontpanel {

using namespace ::receiver;

void TfrmMain::buildStatusControls() {
    m_lockStatus = new LockStatusPanel(
        m_link, frames.PanelInstruments, frames.PanelReglages,
        {[this] { return m_playback->graphLed(); },
         [this](const controls::PictureLed* led) { return frames.ExtraPanel->isVlcLed(led); }},
        this);
    connect(m_lockStatus, &LockStatusPanel::vlcPlayingShown, frames.ExtraPanel,
            &ExtraSettingsPanel::showVlcLed);
    connect(m_lockStatus, &LockStatusPanel::refreshPeriodChosen, this,
            [this](int ms) { tmrUpdate->setInterval(ms); });
    auto text = [](const char* name, QWidget* parent, int left, int top) {
        return panelLabel(parent, name, left, top, 150);
    };
    m_readouts->buildFecText(frames.PanelInstruments);
    StopIQchk = flatCheck(QStringLiteral("Stop IQ"), frames.PanelInstruments);
    StopIQchk->setObjectName(QStringLiteral("StopIQchk"));
    StopIQchk->setGeometry(606, 60, 84, 20);
    zScope1 = new controls::TzScope(QStringLiteral("zScope1"), frames.PanelInstruments);
    zScope1->setGeometry(516, 60, 88, 90);
    zScope1->setMax(250);
    zScope1->setGridYstep(25);
    zScope1->setBeam1Color(controls::tcolor(0xFF00FF));
    zScope1->setAutoPush(true);
    IValTxt = text("IValTxt", frames.PanelInstruments, 516, 22);
    QvalTxt = text("QvalTxt", frames.PanelInstruments, 516, 40);
}

void TfrmMain::ResetTSLedbtnClick() {
    if (m_link.lockLevels().TsOk && !m_link.lockLevels().BytesReceived &&
        !m_link.lockLevels().TsReaderRunning && !m_link.lockLevels().TsDataPresent) {
        // DVB-S2 unless DVB-S is asked for: "Auto" with nothing decoded yet tries DVB-S2.
        fecPanel->ldpcPathQueued(
            !receiver::isDvbsChoice(m_readouts->liveStandard(), fecPanel->dvbModeItem()));
    }
    // With data flowing but no bytes counted, the playback graph is rebuilt.
    if (m_link.lockLevels().TsOk && m_link.lockLevels().TsReaderRunning &&
        m_link.lockLevels().TsDataPresent && !m_link.lockLevels().BytesReceived) {
        m_lockStatus->setBytesReceived(true);
        ClickPhoto->setEnabled(false);
        m_readouts->showVideoFormat(QStringLiteral("?"));
        m_playback->reselectVideoCodec();
    }
}

void TfrmMain::clearStreamTexts() {
    m_readouts->clearBitrateTexts();
    core->restartTsByteCount();
    m_tsStatistics->clearStatistics();
    m_tsStatistics->showSharesUnknown();
    fecDisplay->showUnderLimitMark(false);
}

}  // namespace frontpanel
