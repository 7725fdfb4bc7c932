// A board that stops answering, or is unplugged, is said in the log and shown on the front
// panel: the lock lamps go out and the demodulator state reads what happened. A demodulator
// left alone as not answering shows its readings and lock lamps as unknown meanwhile.

#include "frontpanel/tfrmmain.h"

#include <utility>

#include "receiver/fec/fec_logic.h"
#include "receiver/startup/startup_steps.h"

namespace frontpanel {

namespace {

const QString kBoardLostText = QStringLiteral("board lost");
const QString kUnpluggedText = QStringLiteral("unplugged");
const QString kNotAnsweringText = QStringLiteral("not answering");

}  // namespace

void TfrmMain::showBoardLinkStatus() {
    const receiver::BoardLinkStatus link = receiver::boardLinkStatus(i2c);
    for (const QString& line : link.notices) {
        Log(line);
    }
    if (m_boardUnplugged) {
        return;
    }
    if (link.lost) {
        if (link.unplugged) {
            boardUnplugged();
        } else if (!m_boardLostShown) {
            showBoardLost(kBoardLostText);
        }
    } else {
        // Answering again (a NIM reset or ReInit): the status display repaints the lamps.
        m_boardLostShown = false;
    }
}

bool TfrmMain::demodNotAnswering() {
    if (TickShown) {
        return TickShown->demodNotAnswering;
    }
    // Without a tick's readings the core runs inline, on this thread.
    return !core->threaded() && core->deviceNotAnswering(driver.DemodAddress);
}

void TfrmMain::showDemodAnswering() {
    const bool unknown = !m_boardLostShown && !m_boardUnplugged && demodNotAnswering();
    if (!unknown && !std::exchange(m_demodUnknownShown, false)) {
        return;
    }
    m_lockStatus->showDemodLampsUnknown(unknown);
    if (unknown) {
        // Shown every tick it lasts: a step of the tick may have shown a kept value again.
        m_demodUnknownShown = true;
        m_lockStatus->showDemodState(kNotAnsweringText);
        m_readouts->showFecUnknown();
        m_measurements->showUnknown();
        fecDisplay->hideMargin();
        fecDisplay->hideVberText();
        return;
    }
    // Answering again: what is kept until the next readings replace it.
    m_lockStatus->showDemodState(m_readouts->shown().StandardText);
    m_readouts->showFecKept();
    m_measurements->showKept();
}

void TfrmMain::boardUnplugged() {
    if (m_boardUnplugged) {
        return;
    }
    m_boardUnplugged = true;
    Log(QStringLiteral("no more USB device: the board was unplugged"));
    showBoardLost(kUnpluggedText);
}

void TfrmMain::showBoardLost(const QString& text) {
    m_boardLostShown = true;
    m_readouts->showStandard(0, text);
    m_lockStatus->showBoardLost();
}

}  // namespace frontpanel
