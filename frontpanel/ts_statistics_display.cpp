// The TS bitrate views (received per tick and since the start, the demodulator's packet count,
// and what the FEC implies), the payload shares per PID and the pie chart.

#include <QChart>
#include <QChartView>
#include <QPieSeries>

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "platform/win_color.h"
#include "receiver/fec_steps.h"
#include "receiver/ts_statistics.h"

namespace frontpanel {

using namespace ::receiver;

namespace {

constexpr std::uint32_t kHappyColour = 0xB400;

QString percentText(double percent) {
    return platform::delphiFormat(QStringLiteral("%2.1n"), {percent}) + QStringLiteral("%");
}

}  // namespace

void TfrmMain::buildStatisticsControls() {
    NullPacketHappy = panelLabel(PanelDecodage, "NullPacketHappy", 122, 530, 20);
    NullPacketHappy->setFont(QFont(QStringLiteral("Wingdings")));
    RestPurcentBtn = panelButton(PanelDecodage, "RestPurcentBtn", "reset%", 8, 510);
    RestPurcentBtn->setGeometry(8, 510, 60, 20);
    connect(RestPurcentBtn, &QPushButton::clicked, this, &TfrmMain::ResetPurcentBtnClick);
    zGradBtn1 = panelButton(PanelReglages, "zGradBtn1", "read P. bitrate", 790, 440);
    zGradBtn1->setFixedWidth(96);
    connect(zGradBtn1, &QPushButton::clicked, this, &TfrmMain::TmrfaitMesureTSrateTimer);
    TmrfaitMesureTSrate = new QTimer(this);
    TmrfaitMesureTSrate->setInterval(333);
    connect(TmrfaitMesureTSrate, &QTimer::timeout, this, &TfrmMain::TmrfaitMesureTSrateTimer);
    PayloadPie = new QPieSeries(this);
    auto* chart = new QChart();
    chart->addSeries(PayloadPie);
    chart->legend()->hide();
    chart->setTitle(QStringLiteral("Payload Diagram"));
    Chart1 = new QChartView(chart, PanelReglages);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setGeometry(500, 330, 190, 230);
}

void TfrmMain::setPayloadTitle(const QString& station) {
    // The chart's title is rich text: the station goes on a line of its own.
    Chart1->chart()->setTitle(QStringLiteral("Payload Diagram<br>") + station.toHtmlEscaped());
}

void TfrmMain::clearStatistics() {
    StatsStarted = false;
    NullPacketSnapshot = FNullPacketSnapshot = VideoPacketSnapshot = AudioPacketSnapshot = 0;
    TicksWithData = 0;
}

void TfrmMain::TsStatisticsStep(std::int32_t bytesThisTick) {
    // 1.
    const std::uint32_t periodMs = tickPeriod.TickPeriodMs;
    InstantBitrate = periodMs > 0 ? bytesThisTick * 8.0 / periodMs : 0;
    // 2. Counting stopped: the texts say so and everything starts again later.
    if (!tsState.PidStatsOn.load()) {
        for (QLabel* label : {PanelDebug->NullPacketsPourcentTxt, NullPacketsPourcentMoyenTxt,
                              VideoPacketsPourcentMoyenTxt, AudioPacketsPourcentMoyenTxt}) {
            label->setText(QStringLiteral("--.-%"));
        }
        VideoPacketsBitrateTxt->setText(QStringLiteral("---- kb/s"));
        AudioPacketsBitrateTxt->setText(QStringLiteral("---- kb/s"));
        clearStatistics();
        TS_bitrateTxt->setText(QStringLiteral("-----kb/s"));
        setTextColour(TS_bitrateTxt, 0xFFFF00);
        showTsBitrate(QStringLiteral("- - - - - - - - kb/s"));
        setTextColour(TSbitrateTxt, 0xFFFFFF);
        return;
    }
    const std::uint32_t now = m_clock.tickMs();
    const std::int64_t total = tsState.TsTotalBytes.load();
    // 3.
    if (StatsStarted) {
        const std::uint32_t elapsed =
            now < StatsStartTime ? 0xFFFFFFFFu - StatsStartTime + now : now - StatsStartTime;
        if (elapsed > 0) {
            AverageBitrateSinceStart = double(total - StatsStartBytes) * 8 / elapsed;
        }
        if (const auto average =
                bitrateRing.push(InstantBitrate, RingLengthForItem(TSdisplayModeRg->itemIndex()))) {
            showTsBitrate(platform::delphiFormat(QStringLiteral("%.3nkb/s"), {*average}));
            zScopeTSbitrate->setChannel1(static_cast<int>(std::nearbyint(*average)));
        }
    }
    // 4.
    if (InstantBitrate > 0) {
        ++TicksWithData;
    }
    const std::uint64_t nulls = tsState.NullPacketCount.load();
    const std::uint64_t fnulls = tsState.FNullPacketCount.load();
    const std::uint64_t videos = tsState.VideoPacketCount.load();
    const std::uint64_t audios = tsState.AudioPacketCount.load();
    // 5. The start, once three ticks carried data.
    if (NullPacketSnapshot == 0 && FNullPacketSnapshot == 0 && VideoPacketSnapshot == 0) {
        if (TicksWithData > 2) {
            NullPacketSnapshot = nulls;
            FNullPacketSnapshot = fnulls;
            VideoPacketSnapshot = videos;
            AudioPacketSnapshot = audios;
            PidSnapshotTime = now;
            if (bytesThisTick > 0 && !StatsStarted) {
                StatsStartTime = now;
                StatsStarted = true;
                StatsStartBytes = total;
            }
            AfficheAndOptimiseModCod();
            if (debugPanelVisible()) {
                Log(QString::fromUtf8("comptage démarré, NullPacket First Count: ") +
                    QString::number(NullPacketSnapshot));
            }
        }
        return;
    }
    // 6. Every fourth tick with data.
    if (now <= PidSnapshotTime) {
        return;
    }
    const std::uint32_t elapsed = now - PidSnapshotTime;
    if (TicksWithData % 4 != 0 || elapsed == 0) {
        return;
    }
    const std::uint32_t nullRate = PacketRateKbps(nulls - NullPacketSnapshot, elapsed);
    const std::uint32_t fnullRate = PacketRateKbps(fnulls - FNullPacketSnapshot, elapsed);
    const std::uint32_t videoRate = PacketRateKbps(videos - VideoPacketSnapshot, elapsed);
    const bool audioCounted =
        tsState.SelectedAudioPid.load() != stream::NoPid && psiAnalysis.AudioPidFound;
    const std::uint32_t audioRate =
        audioCounted ? PacketRateKbps(audios - AudioPacketSnapshot, elapsed) : 0;
    if (debugPanelVisible()) {
        PanelDebug->NullPacketsPourcentCumulTxt->setText(
            platform::delphiFormat(QStringLiteral("%.6d p / %.6d ms = %.6d kbps"),
                                   {qint64(nulls - NullPacketSnapshot), elapsed, nullRate}));
    }
    ByteReceivedTxt->setText(VlcInstanceCount > 0 ? readouts.InputBitrateText + QStringLiteral("_v")
                                                  : readouts.TsBitrateText);
    TS_bitrateTxt->setText(
        platform::delphiFormat(QStringLiteral("%.3nkb/s"), {AverageBitrateSinceStart}));
    const double average = AverageBitrateSinceStart;
    if (average <= 0) {
        return;
    }
    const double nullPct = SharePercent(nullRate, average, true);
    NullPacketsPourcentMoyenTxt->setText(percentText(nullPct));
    const bool happy = NullShareHappy(nullPct);
    NullPacketHappy->setText(happy ? QStringLiteral("K") : QStringLiteral("L"));
    setTextColour(NullPacketHappy, happy ? kHappyColour : 0xFF);
    const double fnullPct = SharePercent(fnullRate, average, false);
    const double videoPct = SharePercent(videoRate, average, true);
    VideoPacketsPourcentMoyenTxt->setText(percentText(videoPct));
    VideoPacketsBitrateTxt->setText(platform::delphiFormat(QStringLiteral("%5dkb/s"), {videoRate}));
    double audioPct = 0;
    if (audioCounted) {
        audioPct = SharePercent(audioRate, average, true);
        AudioPacketsPourcentMoyenTxt->setText(percentText(audioPct));
        AudioPacketsBitrateTxt->setText(
            platform::delphiFormat(QStringLiteral("%5dkb/s"), {audioRate}));
    }
    if (ExpertOnOffTag == 1 && PanelReglages->isVisible()) {
        PayloadPie->clear();
        PayloadPie->append(QStringLiteral("Video"), videoRate);
        PayloadPie->append(QStringLiteral("Audio"), audioRate);
        PayloadPie->append(QStringLiteral("Null Packet"), nullRate);
        PayloadPie->append(QStringLiteral("F_Null Packet"), fnullRate);
        PayloadPie->append(QStringLiteral("Overhead"),
                           OverheadSlice(average, videoRate, audioRate, nullRate, fnullRate,
                                         videoPct, audioPct, nullPct, fnullPct));
    }
    showUnderLimit();
    if (ExtraPanel->refreshModcod()) {
        AfficheAndOptimiseModCod();
    }
}

void TfrmMain::TSdisplayModeRgClick() {
    if (TSdisplayModeRg->itemIndex() == 3) {
        PanelDebug->ErrTypeGroupDVBS->setItemIndex(15);
        PanelDebug->ErrTypeGroupDVBS2->setItemIndex(15);
        PanelDebug->NbrOfEventGrp->setItemIndex(7);
        TmrfaitMesureTSrate->start();
        Error1Text->hide();
        showErrorCount(1, QStringLiteral("--------"));
        for (RadioGroup* g : {PanelDebug->ErrTypeGroupDVBS, PanelDebug->ErrTypeGroupDVBS2,
                              PanelDebug->NbrOfEventGrp}) {
            g->setEnabled(false);
        }
        return;
    }
    for (RadioGroup* g :
         {PanelDebug->ErrTypeGroupDVBS, PanelDebug->ErrTypeGroupDVBS2, PanelDebug->NbrOfEventGrp}) {
        g->setEnabled(true);
    }
    TmrfaitMesureTSrate->stop();
    if (LiveStandard == 2 || DVBmodeRg->itemIndex() == 1) {
        PanelDebug->ErrTypeGroupDVBS2->setItemIndex(2);
        PanelDebug->NbrOfEventGrp->setItemIndex(1);
    } else {
        PanelDebug->ErrTypeGroupDVBS->setItemIndex(1);
        PanelDebug->NbrOfEventGrp->setItemIndex(0);
    }
    Error1Text->show();
}

void TfrmMain::TmrfaitMesureTSrateTimer() {
    if (WaitPending) {
        return;  // the window is already waiting; the next run counts again
    }
    // Counter 1 restarts, counts TS packets for a quarter second, and is read in one go.
    const PacketCounterPath path{driver.DemodAddress, driver.DemodPathOffset};
    if (!chipCommand(
            [path](boardlink::Stv09xxDriver& d) { return restartPacketCounter(d, path); })) {
        return;
    }
    deferWait(LowSRcheck->isChecked() ? 300 : 250,
              [this, path](bool) { showDemodPacketRate(path.address, path.offset); });
}

void TfrmMain::showDemodPacketRate(std::uint8_t address, std::uint16_t offset) {
    coreRead([this, path = PacketCounterPath{address, offset}](
                 boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const auto count = readPacketCounter(d, path);
        if (!count) {
            return [] {};
        }
        return [this, e = *count] { showDemodPacketCount(e[0], e[1], e[2]); };
    });
}

void TfrmMain::showDemodPacketCount(std::uint8_t e12, std::uint8_t e11, std::uint8_t e10) {
    const auto rate = DemodPacketRate(e12, e11, e10, LowSRcheck->isChecked());
    if (!rate || PanelDebug->ErrTypeGroupDVBS2->itemIndex() != 15) {
        return;
    }
    if (TSdisplayModeRg->itemIndex() == 3 && ComputedBitrate * 250 / 1504 < *rate &&
        *rate < ComputedBitrate * 1250 / 1504) {
        zScopeTSbitrate->setChannel1(static_cast<int>(std::nearbyint(*rate * 1.504)));
        showTsBitrate(platform::delphiFormat(QStringLiteral("%.3nkb/s"), {double(*rate) * 1.504}));
    }
}

void TfrmMain::ResetPurcentBtnClick() {
    StatsStarted = false;
    showInputBitrate(QStringLiteral("-----kb/s"));
    TS_bitrateTxt->setText(QStringLiteral("-----kb/s"));
    setTextColour(TS_bitrateTxt, 0xFFFF00);
    showTsBitrate(QStringLiteral("- - - - - - - - kb/s"));
    setTextColour(TSbitrateTxt, 0xFFFFFF);
    for (QLabel* label : {PanelDebug->NullPacketsPourcentTxt, NullPacketsPourcentMoyenTxt,
                          VideoPacketsPourcentMoyenTxt, AudioPacketsPourcentMoyenTxt}) {
        label->setText(QStringLiteral("--.-%"));
    }
    VideoPacketsBitrateTxt->setText(QStringLiteral("---- kb/s"));
    AudioPacketsBitrateTxt->setText(QStringLiteral("---- kb/s"));
    // The reader may be counting meanwhile; a packet may be lost to the reset.
    tsState.NullPacketCount = 0;
    tsState.FNullPacketCount = 0;
    tsState.VideoPacketCount = 0;
    tsState.AudioPacketCount = 0;
    clearStatistics();
    ForceAnalyseDVBTimer();
    if (startup.FormShown && PanelDecodage->isVisible()) {
        AutoPIDbtn->setFocus();
    }
}

void TfrmMain::ForceAnalyseDVBTimer() {
    UDPOnOff->setFocus();
    stream::InitAnalyseTS(psiAnalysis, psiCapture);
    psiCapture.AutoPidArmed = true;
}

void TfrmMain::AfficheFIFOTsBitrate() {
    const std::uint8_t nimType = state.NimType;
    coreRead([this, nimType](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const std::optional<double> bitsPerSecond = readTsBitrate(d, nimType);
        if (!bitsPerSecond) {
            return [] {};
        }
        return [this, bitsPerSecond] {
            PanelDebug->FIFOtsBitRateTxt->setText(
                platform::delphiFormat(QStringLiteral("%.1nb/s"), {*bitsPerSecond}));
        };
    });
}

void TfrmMain::AfficheTsSpeed() {
    const std::uint8_t nimType = state.NimType;
    coreRead([this, nimType](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const std::optional<TsSpeed> speed = readTsSpeed(d, nimType);
        if (!speed) {
            return [] {};
        }
        return [this, s = *speed] {
            PanelDebug->TSspeedTxt->setText(platform::delphiFormat(QStringLiteral("$%x => %.0nHz"),
                                                                   {s.speed, double(s.clockHz)}));
        };
    });
}

}  // namespace frontpanel
