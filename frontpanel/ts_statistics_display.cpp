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
#include "receiver/receiver_core.h"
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
    // The button runs one demodulator packet count by hand, the same routine the timer repeats.
    connect(zGradBtn1, &QPushButton::clicked, this, &TfrmMain::TmrfaitMesureTSrateTimer);
    TmrfaitMesureTSrate = new QTimer(this);
    TmrfaitMesureTSrate->setObjectName(QStringLiteral("TmrfaitMesureTSrate"));
    // Started only by TSdisplayModeRgClick in the demodulator view. Each run schedules a 250 or
    // 300 ms wait, and WaitPending keeps runs from overlapping.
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
    core->changeTsStatistics(ReceiverCore::TsStatisticsChange::Clear);
}

TsStatisticsRequest TfrmMain::tsStatisticsRequest() {
    TsStatisticsRequest request;
    request.TickPeriodMs = tickPeriod.TickPeriodMs;
    request.NowMs = m_clock.tickMs();
    request.RingLength = RingLengthForItem(TSdisplayModeRg->itemIndex());
    request.AudioPidFound = psiAnalysis.AudioPidFound;
    return request;
}

void TfrmMain::TsStatisticsStep() {
    // A tick the core measured ended with them; inline they are decided here and now.
    const TsStatisticsOutcome outcome = TickShown && TickShown->tsStatistics
                                            ? *TickShown->tsStatistics
                                            : core->decideTsStatistics(tsStatisticsRequest());
    BytesThisTick = outcome.BytesThisTick;
    const TsStatisticsTick& out = outcome.Tick;

    // Stopped blanks every readout to dashes and returns before any figure is drawn.
    if (out.Stopped) {
        PanelDebug->showText(DebugReadout::NullPacketsPourcentTxt, QStringLiteral("--.-%"));
        for (QLabel* label : {NullPacketsPourcentMoyenTxt, VideoPacketsPourcentMoyenTxt,
                              AudioPacketsPourcentMoyenTxt}) {
            label->setText(QStringLiteral("--.-%"));
        }
        VideoPacketsBitrateTxt->setText(QStringLiteral("---- kb/s"));
        AudioPacketsBitrateTxt->setText(QStringLiteral("---- kb/s"));
        TS_bitrateTxt->setText(QStringLiteral("-----kb/s"));
        setTextColour(TS_bitrateTxt, 0xFFFF00);
        showTsBitrate(QStringLiteral("- - - - - - - - kb/s"));
        setTextColour(TSbitrateTxt, 0xFFFFFF);
        return;
    }
    // The ring average and scope are updated before the early returns below, so they move even on
    // ticks without rates or shares.
    if (out.RingAverage) {
        showTsBitrate(platform::delphiFormat(QStringLiteral("%.3nkb/s"), {*out.RingAverage}));
        zScopeTSbitrate->setChannel1(static_cast<int>(std::nearbyint(*out.RingAverage)));
    }
    // The first tick after counting starts only has the null packet snapshot; rates need a second
    // tick, so nothing more is shown.
    if (out.JustStarted) {
        fecDisplay->AfficheAndOptimiseModCod();
        if (debugPanelVisible()) {
            Log(QString::fromUtf8("comptage démarré, NullPacket First Count: ") +
                QString::number(outcome.Stats.NullPacketSnapshot));
        }
        return;
    }
    if (!out.Rates) {
        return;
    }
    const TsPacketRates& rates = *out.Rates;
    if (debugPanelVisible()) {
        PanelDebug->showText(
            DebugReadout::NullPacketsPourcentCumulTxt,
            platform::delphiFormat(QStringLiteral("%.6d p / %.6d ms = %.6d kbps"),
                                   {qint64(rates.NullPackets), rates.ElapsedMs, rates.Null}));
    }
    // With a player instance open, the input bitrate is shown with a "_v" suffix instead of the TS
    // bitrate.
    ByteReceivedTxt->setText(VlcInstanceCount > 0 ? readouts.InputBitrateText + QStringLiteral("_v")
                                                  : readouts.TsBitrateText);
    TS_bitrateTxt->setText(
        platform::delphiFormat(QStringLiteral("%.3nkb/s"), {out.AverageSinceStart}));
    // Without shares, the percentage labels keep the last values they showed.
    if (!out.Shares) {
        return;
    }
    const TsShares& shares = *out.Shares;
    NullPacketsPourcentMoyenTxt->setText(percentText(shares.Null));
    // The letter, and below it the colour, both switch on NullHappy: kHappyColour when happy, 0xFF
    // when not.
    NullPacketHappy->setText(shares.NullHappy ? QStringLiteral("K") : QStringLiteral("L"));
    setTextColour(NullPacketHappy, shares.NullHappy ? kHappyColour : 0xFF);
    VideoPacketsPourcentMoyenTxt->setText(percentText(shares.Video));
    VideoPacketsBitrateTxt->setText(
        platform::delphiFormat(QStringLiteral("%5dkb/s"), {rates.Video}));
    // When audio is not counted, the audio labels keep their previous text instead of being
    // cleared.
    if (outcome.AudioCounted) {
        AudioPacketsPourcentMoyenTxt->setText(percentText(shares.Audio));
        AudioPacketsBitrateTxt->setText(
            platform::delphiFormat(QStringLiteral("%5dkb/s"), {rates.Audio}));
    }
    // The pie is rebuilt from scratch on each tick, but only in expert mode with the settings
    // panel visible. Overhead comes from shares; the other slices come from rates.
    if (ExpertOnOffTag == 1 && PanelReglages->isVisible()) {
        PayloadPie->clear();
        PayloadPie->append(QStringLiteral("Video"), rates.Video);
        PayloadPie->append(QStringLiteral("Audio"), rates.Audio);
        PayloadPie->append(QStringLiteral("Null Packet"), rates.Null);
        PayloadPie->append(QStringLiteral("F_Null Packet"), rates.FNull);
        PayloadPie->append(QStringLiteral("Overhead"), shares.Overhead);
    }
    fecDisplay->showUnderLimit();
    // The modcod is recomputed only when the extra panel asks for it.
    if (ExtraPanel->refreshModcod()) {
        fecDisplay->AfficheAndOptimiseModCod();
    }
}

void TfrmMain::TSdisplayModeRgClick() {
    // The view is treated as DVB-S2 either when the live standard is 2 or when the FEC panel's
    // mode item is 1.
    const ErrorCountingChoice c = ErrorCountingForView(
        TSdisplayModeRg->itemIndex(), LiveStandard == 2 || fecPanel->dvbModeItem() == 1);
    // Outside the demodulator view, the periodic packet count stops and error counting is turned
    // back on. In that view the reverse happens further down.
    if (!c.DemodView) {
        PanelDebug->setErrorCountingEnabled(true);
        TmrfaitMesureTSrate->stop();
    }
    if (c.DvbsTypeItem) {
        PanelDebug->setChoice(DebugChoice::ErrTypeGroupDVBS, *c.DvbsTypeItem);
    }
    if (c.Dvbs2TypeItem) {
        PanelDebug->setChoice(DebugChoice::ErrTypeGroupDVBS2, *c.Dvbs2TypeItem);
    }
    PanelDebug->setChoice(DebugChoice::NbrOfEventGrp, c.EventsItem);
    if (!c.DemodView) {
        fecDisplay->showErrorCaption(true);
        return;
    }
    TmrfaitMesureTSrate->start();
    fecDisplay->showErrorCaption(false);
    fecDisplay->showErrorCount(1, QStringLiteral("--------"));
    PanelDebug->setErrorCountingEnabled(false);
}

void TfrmMain::TmrfaitMesureTSrateTimer() {
    // Skipping here instead of queuing means at most one counter wait is in flight at a time.
    if (WaitPending) {
        return;  // the window is already waiting; the next run counts again
    }
    // Counter 1 restarts, counts TS packets for a quarter second, and is read in one go.
    const PacketCounterPath path{driver.DemodAddress, driver.DemodPathOffset};
    // If the restart command fails, no wait is scheduled and the readout is left unchanged until
    // the next run.
    if (!chipCommand(
            [path](boardlink::Stv09xxDriver& d) { return restartPacketCounter(d, path); })) {
        return;
    }
    // The low symbol rate setting lengthens the count window to 300 ms. The wait's result is
    // ignored, and the counter is read anyway.
    deferWait(LowSRcheck->isChecked() ? 300 : 250,
              [this, path](bool) { showDemodPacketRate(path.address, path.offset); });
}

void TfrmMain::showDemodPacketRate(std::uint8_t address, std::uint16_t offset) {
    // The read runs with the driver, and the returned closure is applied afterwards. A failed read
    // returns an empty closure, so nothing is shown.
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
    // Nothing is shown when DemodBitrateToShow returns empty. Its inputs are view item 3, DVB-S2
    // error type 15 and the bitrate computed from the FEC settings.
    const auto kbps = DemodBitrateToShow(DemodPacketRate(e12, e11, e10, LowSRcheck->isChecked()),
                                         TSdisplayModeRg->itemIndex() == 3,
                                         PanelDebug->choice(DebugChoice::ErrTypeGroupDVBS2) == 15,
                                         fecDisplay->computedBitrateKbps());
    if (kbps) {
        zScopeTSbitrate->setChannel1(static_cast<int>(std::nearbyint(*kbps)));
        showTsBitrate(platform::delphiFormat(QStringLiteral("%.3nkb/s"), {*kbps}));
    }
}

void TfrmMain::ResetPurcentBtnClick() {
    // Counting stops first, so no tick can refill the labels between blanking them and restarting
    // the counts.
    core->changeTsStatistics(ReceiverCore::TsStatisticsChange::StopCounting);
    showInputBitrate(QStringLiteral("-----kb/s"));
    TS_bitrateTxt->setText(QStringLiteral("-----kb/s"));
    setTextColour(TS_bitrateTxt, 0xFFFF00);
    showTsBitrate(QStringLiteral("- - - - - - - - kb/s"));
    setTextColour(TSbitrateTxt, 0xFFFFFF);
    PanelDebug->showText(DebugReadout::NullPacketsPourcentTxt, QStringLiteral("--.-%"));
    for (QLabel* label : {NullPacketsPourcentMoyenTxt, VideoPacketsPourcentMoyenTxt,
                          AudioPacketsPourcentMoyenTxt}) {
        label->setText(QStringLiteral("--.-%"));
    }
    VideoPacketsBitrateTxt->setText(QStringLiteral("---- kb/s"));
    AudioPacketsBitrateTxt->setText(QStringLiteral("---- kb/s"));
    core->restartTsPacketCounts();
    ForceAnalyseDVBTimer();
    // Focus moves only once the form is shown and the decoding panel is visible.
    if (startup.FormShown && PanelDecodage->isVisible()) {
        AutoPIDbtn->setFocus();
    }
}

void TfrmMain::ForceAnalyseDVBTimer() {
    UDPOnOff->setFocus();
    // The analysis is reset before automatic PID detection is armed, so detection starts from an
    // empty analysis.
    stream::InitAnalyseTS(psiAnalysis, psiCapture);
    psiCapture.AutoPidArmed = true;
}

void TfrmMain::AfficheFIFOTsBitrate() {
    // The NIM type is copied on the window thread, so the read itself does not touch window state.
    const std::uint8_t nimType = state.NimType;
    coreRead([this, nimType](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const std::optional<double> bitsPerSecond = readTsBitrate(d, nimType);
        if (!bitsPerSecond) {
            return [] {};
        }
        return [this, bitsPerSecond] {
            PanelDebug->showText(
                DebugReadout::FIFOtsBitRateTxt,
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
            // The speed register is shown as hexadecimal, followed by the clock in hertz with no
            // decimals.
            PanelDebug->showText(DebugReadout::TSspeedTxt,
                                 platform::delphiFormat(QStringLiteral("$%x => %.0nHz"),
                                                        {s.speed, double(s.clockHz)}));
        };
    });
}

}  // namespace frontpanel
