// The reports panel on the front panel, and what it samples of the rest of the window.

#include "frontpanel/tfrmmain.h"

namespace frontpanel {

namespace {

const QStringList kVideoCodecNames{QStringLiteral("Mpeg2"), QStringLiteral("H264"),
                                   QStringLiteral("H265")};

}  // namespace

// Builds the callbacks that ReportsPanel uses to sample this window, then creates the panel and
// lets ClickPhoto request a photo.
void TfrmMain::buildWebReportControls() {
    ReportsPanel::Window window;
    window.shownReadings = [this](net::WebSample& s) {
        s.freqtxt = m_tuning->frequencyText();
        // QString::toUInt gives 0 when the frequency text is not a whole number.
        s.val1 = s.freqtxt.toUInt();
        const receiver::ReportMeasurementTexts measured =
            receiver::ReportTexts(m_measurements->shown());
        s.bbgaintxt = measured.bbgain;
        s.agc1txt = measured.agc1;
        s.rfleveltxt = measured.rflevel;
        s.mertxt = measured.mer;
        s.vbertxt = QString::number(m_measurements->shown().VberPercent);
        // With a non-zero DVB mode item and a live standard other than 1, the two error texts are
        // prefixed LDPC_ and BCH_ and come from counts 2 and 0. Otherwise they are counts 0 and 1,
        // unprefixed.
        if (fecPanel->dvbModeItem() != 0 && m_readouts->liveStandard() != 1) {
            s.viterrtxt = QStringLiteral("LDPC_") + m_readouts->shown().ErrorCounts[2];
            s.rserrtxt = QStringLiteral("BCH_") + m_readouts->shown().ErrorCounts[0];
        } else {
            s.viterrtxt = m_readouts->shown().ErrorCounts[0];
            s.rserrtxt = m_readouts->shown().ErrorCounts[1];
        }
        s.fecValTxt = m_readouts->shown().Fec;
        const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
        s.freqlocktxt = flag(m_link.lockLevels().CarrierLock);
        s.srlocktxt = flag(m_link.lockLevels().DefinitiveLock);
        // TS_OkTxt is "1" only when TS data is present and error count 1 reads exactly "0".
        s.TS_OkTxt = m_link.lockLevels().TsDataPresent &&
                             m_readouts->shown().ErrorCounts[1] == QStringLiteral("0")
                         ? QStringLiteral("1")
                         : QStringLiteral("0");
        s.CnrTenths = m_measurements->shown().CnrTenths;
        std::copy_n(m_constellation->constellationI().begin(), 16, s.ConstellI.begin());
        std::copy_n(m_constellation->constellationQ().begin(), 16, s.ConstellQ.begin());
    };
    window.vlcPlaying = [this] { return vlcPlaying(); };
    window.graphFrame = [this] { return m_playback->graphLastFrame(); };
    window.takeVlcSnapshot = [this](const QString& file) {
        return m_renderer->VLC_TakeSnapshot(file);
    };
    // Returns false and shows "No media" when there is no player. Otherwise it returns true,
    // whether or not a pixel was read.
    window.probeVlcPicture = [this] {
        if (m_renderer->vlcPlayer() == nullptr) {
            frames.PanelDebug->showText(DebugReadout::is_playingTxt, QStringLiteral("No media"));
            return false;
        }
        // What libVLC shows there, read as the tick's probe reads it.
        if (frames.Panel_video->rect().contains(100, 100)) {
            frames.zCompCanvas2->StartPaint();
            const QRgb rgb = frames.zCompCanvas2->Pixels(QPoint(100, 100));
            frames.zCompCanvas2->EndPaint();
            // The colour is shown with blue in the high byte and red in the low byte: red 0x12,
            // green 0x34, blue 0x56 shows as 0x563412.
            frames.PanelDebug->showText(
                DebugReadout::couleurTxt,
                QString::number((qBlue(rgb) << 16) | (qGreen(rgb) << 8) | qRed(rgb)));
        }
        return true;
    };
    window.pictureFormat = [this] { return m_playback->formatItem(); };
    window.stationReceived = [this] { return m_programs->programName(); };
    window.videoPid = [this] { return m_programs->videoPidText(); };
    window.codecs = [this] {
        // Called before the codec texts are read and joined with "+".
        m_playback->takeVideoCodecOfItem();
        return m_playback->videoCodecText() + QStringLiteral("+") + m_playback->audioCodecText();
    };
    window.exeFolder = [this] { return startup.ExeFolder; };
    // The callbacks are moved into the panel, which gets the listed frames and this window as its
    // parent.
    m_reports = new ReportsPanel(m_link, config, m_readouts->shown(), std::move(window),
                                 {frames.PanelReglages, frames.PanelDebug, centralWidget(),
                                  frames.PanelCommandesTuner, frames.PanelDecodage},
                                 this);
    connect(ClickPhoto, &QPushButton::clicked, m_reports, &ReportsPanel::AskPhoto);
}

}  // namespace frontpanel
