// What the playback panel does when the programs panel chooses a program or its PIDs.

#include <QPainter>

#include "frontpanel/tfrmmain.h"
#include "platform/win_color.h"

namespace frontpanel {

void TfrmMain::buildCodecControls() {
    m_playback =
        new PlaybackPanel(*this, m_clock, m_boxes, m_reader->playerFeed(), m_reader->mailbox(),
                          m_reader->readerState(), m_programs->programsFound(), readouts,
                          {PanelDecodage, PanelInstruments, pnlVideo, zCompCanvas3, zCompCanvas2,
                           ExtraPanel, PanelDebug},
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
    m_playback->followPidChange(m_reader->readerState().SelectedVideoPid.load(),
                                m_reader->readerState().SelectedAudioPid.load());
}

void TfrmMain::applyProgramCodecs(const stream::ProgramSelection& sel) {
    m_playback->chooseProgramCodecs(sel.VideoCodecText, sel.AudioCodecText, sel.VideoCodecLabel,
                                    sel.AudioCodecLabel, sel.VideoCodecItem, sel.AudioCodecItem);
}

}  // namespace frontpanel
