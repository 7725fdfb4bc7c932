// What the playback panel does when the programs panel chooses a program or its PIDs.

#include <QPainter>

#include "frontpanel/tfrmmain.h"
#include "platform/win_color.h"

namespace frontpanel {

void TfrmMain::buildCodecControls() {
    m_playback = new PlaybackPanel(
        m_link, m_clock, m_boxes, m_reader->playerFeed(), m_reader->mailbox(),
        m_reader->readerSide(), m_programs->programsFound(), m_readouts->shown(),
        {frames.PanelDecodage, frames.PanelInstruments, frames.pnlVideo, frames.zCompCanvas3,
         frames.zCompCanvas2, frames.ExtraPanel, frames.PanelDebug},
        this);
    frames.pnlVideoCaption = new QLabel(frames.pnlVideo);
    frames.pnlVideoCaption->setObjectName(QStringLiteral("pnlVideoCaption"));
    frames.pnlVideoCaption->setGeometry(0, 0, frames.pnlVideo->width(), frames.pnlVideo->height());
    frames.pnlVideoCaption->setAlignment(Qt::AlignCenter);
}

void TfrmMain::playSelectedPids() {
    // The old station's picture goes grey at once; the next frame covers it.
    frames.zCompCanvas3->StartPaint();
    QPainter* canvas = frames.zCompCanvas3->Canvas();
    canvas->fillRect(frames.pnlVideo->rect(), platform::winColor(0xA4A0A0));
    frames.zCompCanvas3->EndPaint();
    m_playback->followPidChange(m_reader->readerSide().SelectedVideoPid.load(),
                                m_reader->readerSide().SelectedAudioPid.load());
}

void TfrmMain::applyProgramCodecs(const stream::ProgramSelection& sel) {
    m_playback->chooseProgramCodecs(sel.VideoCodecText, sel.AudioCodecText, sel.VideoCodecLabel,
                                    sel.AudioCodecLabel, sel.VideoCodecItem, sel.AudioCodecItem);
}

}  // namespace frontpanel
