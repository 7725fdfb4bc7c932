// What the playback panel does when the programs panel chooses a program or its PIDs.

#include <QPainter>

#include "frontpanel/tfrmmain.h"
#include "platform/win_color.h"

namespace frontpanel {

void TfrmMain::buildCodecControls() {
    m_playback = new PlaybackPanel(*this, m_clock, m_boxes, playerFeed, readerMail, tsState,
                                   m_programs->programsFound(), m_readouts->shown(),
                                   {PanelDecodage, PanelInstruments, pnlVideo, zCompCanvas3,
                                    zCompCanvas2, ExtraPanel, PanelDebug},
                                   this);
    pnlVideoCaption = new QLabel(pnlVideo);
    pnlVideoCaption->setObjectName(QStringLiteral("pnlVideoCaption"));
    pnlVideoCaption->setGeometry(0, 0, pnlVideo->width(), pnlVideo->height());
    pnlVideoCaption->setAlignment(Qt::AlignCenter);
}

void TfrmMain::playSelectedPids() {
    // The old station's picture goes grey at once; the next frame covers it.
    zCompCanvas3->StartPaint();
    QPainter* canvas = zCompCanvas3->Canvas();
    canvas->fillRect(pnlVideo->rect(), platform::winColor(0xA4A0A0));
    zCompCanvas3->EndPaint();
    m_playback->followPidChange(tsState.SelectedVideoPid.load(), tsState.SelectedAudioPid.load());
}

void TfrmMain::applyProgramCodecs(const stream::ProgramSelection& sel) {
    m_playback->chooseProgramCodecs(sel.VideoCodecText, sel.AudioCodecText, sel.VideoCodecLabel,
                                    sel.AudioCodecLabel, sel.VideoCodecItem, sel.AudioCodecItem);
}

}  // namespace frontpanel
