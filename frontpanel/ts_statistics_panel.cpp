/*
 * Shows the transport-stream statistics that the receiver core decides on each tick: the bitrate
 * read-outs, the payload shares and a payload pie chart. It also measures the demodulator's packet
 * rate on a timer. TsStatisticsStep takes the tick's outcome, either from the window's callback or
 * by asking the core with tsStatisticsRequest, and writes each stage it holds to the panel's own
 * labels and to the labels and scope the window lent. A packet-rate run goes in a fixed order:
 * restart the chip's counter, let the window's deferred wait pass while it counts, then read three
 * counter bytes in the core and show the converted rate. Reset puts every read-out back to dashes
 * and tells the core to stop counting and restart its packet counts.
 */
#include "frontpanel/ts_statistics_panel.h"

#include <QChart>
#include <QChartView>
#include <QPieSeries>
#include <QTimer>
#include <cmath>
#include <optional>

#include "boardlink/stv09xx_driver.h"
#include "controls/radio_group.h"
#include "controls/scope.h"
#include "frontpanel/debug_panel.h"
#include "frontpanel/extra_settings_panel.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/panel_widgets.h"
#include "platform/delphi_format.h"
#include "platform/win_color.h"
#include "receiver/fec/fec_steps.h"
#include "receiver/receiver_core.h"
#include "receiver/ts/ts_statistics.h"

namespace frontpanel {

using namespace ::receiver;

namespace {

// Colour of the null-packet indicator when the shares flag it as happy; otherwise the indicator is
// drawn in 0xFF.
constexpr std::uint32_t kHappyColour = 0xB400;

// Text for the three share labels: the share formatted by delphiFormat with a percent sign
// appended.
QString percentText(double percent) {
    return platform::delphiFormat(QStringLiteral("%2.1n"), {percent}) + QStringLiteral("%");
}

}  // namespace

// The host, debug and extra panels are held by reference, so they must outlive this panel. The
// lent widgets are kept as raw pointers and are never owned. The shares and reset button go on
// `decoding`; the packet-rate button and the chart go on `settings`.
TsStatisticsPanel::TsStatisticsPanel(PanelHost& host, Host callbacks, Lent lent, DebugPanel& debug,
                                     ExtraSettingsPanel& extra, QWidget* decoding,
                                     QWidget* settings, QObject* parent)
    : QObject(parent),
      m_host(host),
      m_callbacks(std::move(callbacks)),
      m_lent(lent),
      m_debug(debug),
      m_extra(extra),
      m_settings(settings) {
    setObjectName(QStringLiteral("tsStatisticsPanel"));
    NullPacketsPourcentMoyenTxt = panelLabel(decoding, "NullPacketsPourcentMoyenTxt", 8, 530, 36);
    VideoPacketsPourcentMoyenTxt =
        panelLabel(decoding, "VideoPacketsPourcentMoyenTxt", 46, 530, 36);
    AudioPacketsPourcentMoyenTxt =
        panelLabel(decoding, "AudioPacketsPourcentMoyenTxt", 84, 530, 36);
    VideoPacketsBitrateTxt = panelLabel(decoding, "VideoPacketsBitrateTxt", 8, 548, 80);
    AudioPacketsBitrateTxt = panelLabel(decoding, "AudioPacketsBitrateTxt", 92, 548, 80);
    NullPacketHappy = panelLabel(decoding, "NullPacketHappy", 122, 530, 20);
    // The indicator shows a single letter, which this symbol font turns into a glyph.
    NullPacketHappy->setFont(QFont(QStringLiteral("Wingdings")));
    RestPurcentBtn = panelButton(decoding, "RestPurcentBtn", "reset%", 8, 510);
    // Fixes the reset button at 60 by 20 at its place, whatever size panelButton gave it.
    RestPurcentBtn->setGeometry(8, 510, 60, 20);
    connect(RestPurcentBtn, &QPushButton::clicked, this, &TsStatisticsPanel::ResetPurcentBtnClick);
    zGradBtn1 = panelButton(settings, "zGradBtn1", "read P. bitrate", 790, 440);
    zGradBtn1->setFixedWidth(96);
    // One click runs a single measurement directly; the timer below repeats the same slot.
    connect(zGradBtn1, &QPushButton::clicked, this, &TsStatisticsPanel::TmrfaitMesureTSrateTimer);
    TmrfaitMesureTSrate = new QTimer(this);
    TmrfaitMesureTSrate->setObjectName(QStringLiteral("TmrfaitMesureTSrate"));
    // Each run defers a 250 or 300 ms wait. A timeout that arrives while that wait is still
    // pending returns at once and skips a run.
    TmrfaitMesureTSrate->setInterval(333);
    connect(TmrfaitMesureTSrate, &QTimer::timeout, this,
            &TsStatisticsPanel::TmrfaitMesureTSrateTimer);
    // The series is parented to the panel. The chart is handed to the view, which takes ownership
    // of it.
    PayloadPie = new QPieSeries(this);
    auto* chart = new QChart();
    chart->addSeries(PayloadPie);
    chart->legend()->hide();
    chart->setTitle(QStringLiteral("Payload Diagram"));
    Chart1 = new QChartView(chart, settings);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setGeometry(500, 330, 190, 230);
}

// Escaping keeps a station name holding '<' or '&' from being read as markup in the rich-text
// title.
void TsStatisticsPanel::setPayloadTitle(const QString& station) {
    // The chart's title is rich text: the station goes on a line of its own.
    Chart1->chart()->setTitle(QStringLiteral("Payload Diagram<br>") + station.toHtmlEscaped());
}

// Only asks the core to clear what it keeps; the labels keep their text until the next step or
// reset.
void TsStatisticsPanel::clearStatistics() {
    m_host.receiverCore().changeTsStatistics(ReceiverCore::TsStatisticsChange::Clear);
}

// Returns the statistics part of the core's kept record by value.
TsStatistics TsStatisticsPanel::tsStatistics() const {
    return m_host.receiverCore().keptTsStatistics().Stats;
}

// Collects the window's current inputs for one decision. The ring length follows the TS display
// mode's current item through RingLengthForItem.
TsStatisticsRequest TsStatisticsPanel::tsStatisticsRequest() {
    TsStatisticsRequest request;
    request.TickPeriodMs = m_callbacks.tickPeriodMs();
    request.NowMs = m_callbacks.nowMs();
    request.RingLength = RingLengthForItem(m_lent.tsDisplayMode->itemIndex());
    request.AudioPidFound = m_callbacks.audioPidFound();
    return request;
}

// The outcome is handled in stages, each of which may return early: stopped, ring average, just
// started, rates, shares. A later stage is reached only when the earlier optional values are
// present.
void TsStatisticsPanel::TsStatisticsStep() {
    // A tick the core measured ended with them; inline they are decided here and now.
    const TsStatisticsOutcome* const shown = m_callbacks.tickOutcome();
    // When the callback gives a pointer, the outcome is copied from it; otherwise the core decides
    // one now from tsStatisticsRequest.
    const TsStatisticsOutcome outcome =
        shown ? *shown : m_host.receiverCore().decideTsStatistics(tsStatisticsRequest());
    // Kept for bytesThisTick(), even when this tick shows nothing else.
    BytesThisTick = outcome.BytesThisTick;
    const TsStatisticsTick& out = outcome.Tick;

    // Stopped: the shares and both bitrates go back to their dash texts and colours, and nothing
    // further is shown.
    if (out.Stopped) {
        showSharesUnknown();
        m_lent.averageBitrate->setText(QStringLiteral("-----kb/s"));
        setTextColour(m_lent.averageBitrate, 0xFFFF00);
        m_callbacks.showTsBitrate(QStringLiteral("- - - - - - - - kb/s"));
        setTextColour(m_lent.tsBitrate, 0xFFFFFF);
        return;
    }
    if (out.RingAverage) {
        m_callbacks.showTsBitrate(
            platform::delphiFormat(QStringLiteral("%.3nkb/s"), {*out.RingAverage}));
        // The scope takes whole numbers: a ring average of 4567.6 kb/s plots as 4568.
        m_lent.bitrateScope->setChannel1(static_cast<int>(std::nearbyint(*out.RingAverage)));
    }
    // Counting just started, so no rates exist yet. Only the MODCOD display is asked for again,
    // with a debug log of the first null-packet snapshot.
    if (out.JustStarted) {
        emit modcodDue();
        if (m_debug.shown()) {
            m_host.Log(QString::fromUtf8("comptage démarré, NullPacket First Count: ") +
                       QString::number(outcome.Stats.NullPacketSnapshot));
        }
        return;
    }
    if (!out.Rates) {
        return;
    }
    const TsPacketRates& rates = *out.Rates;
    // Debug read-out of the null packets counted, the elapsed ms and the null-packet rate these
    // give.
    if (m_debug.shown()) {
        m_debug.showText(
            DebugReadout::NullPacketsPourcentCumulTxt,
            platform::delphiFormat(QStringLiteral("%.6d p / %.6d ms = %.6d kbps"),
                                   {qint64(rates.NullPackets), rates.ElapsedMs, rates.Null}));
    }
    const receiver::Readouts& readouts = m_callbacks.readouts();
    // While at least one VLC instance exists, the label shows the input bitrate text with "_v"
    // after it; otherwise it shows the TS bitrate text.
    m_lent.bytesReceived->setText(m_callbacks.vlcInstances() > 0
                                      ? readouts.InputBitrateText + QStringLiteral("_v")
                                      : readouts.TsBitrateText);
    m_lent.averageBitrate->setText(
        platform::delphiFormat(QStringLiteral("%.3nkb/s"), {out.AverageSinceStart}));
    // Rates came without shares: the bitrates are updated and the percentages keep their last
    // text.
    if (!out.Shares) {
        return;
    }
    const TsShares& shares = *out.Shares;
    NullPacketsPourcentMoyenTxt->setText(percentText(shares.Null));
    // The letter is chosen by the happy flag and drawn in the symbol font set in the constructor.
    NullPacketHappy->setText(shares.NullHappy ? QStringLiteral("K") : QStringLiteral("L"));
    setTextColour(NullPacketHappy, shares.NullHappy ? kHappyColour : 0xFF);
    VideoPacketsPourcentMoyenTxt->setText(percentText(shares.Video));
    VideoPacketsBitrateTxt->setText(
        platform::delphiFormat(QStringLiteral("%5dkb/s"), {rates.Video}));
    // The audio labels change only when this outcome counted audio; otherwise they keep their
    // previous text.
    if (outcome.AudioCounted) {
        AudioPacketsPourcentMoyenTxt->setText(percentText(shares.Audio));
        AudioPacketsBitrateTxt->setText(
            platform::delphiFormat(QStringLiteral("%5dkb/s"), {rates.Audio}));
    }
    // The pie is rebuilt from scratch, and only in expert view with the settings frame visible.
    // Its five slices are the four rates plus the overhead share.
    if (m_callbacks.expertView() && m_settings->isVisible()) {
        PayloadPie->clear();
        PayloadPie->append(QStringLiteral("Video"), rates.Video);
        PayloadPie->append(QStringLiteral("Audio"), rates.Audio);
        PayloadPie->append(QStringLiteral("Null Packet"), rates.Null);
        PayloadPie->append(QStringLiteral("F_Null Packet"), rates.FNull);
        PayloadPie->append(QStringLiteral("Overhead"), shares.Overhead);
    }
    // Emitted after every tick that shows shares; modcodDue follows only when the extra settings
    // panel asks for a refresh.
    emit sharesShown();
    if (m_extra.refreshModcod()) {
        emit modcodDue();
    }
}

// Applies the "TS from" choice through ErrorCountingForView, using the current item and whether
// DVB-S2 is decoded. Outside the demodulator's view, debug error counting is enabled, the timer
// stops and false is emitted. In that view, the timer starts, true is emitted and debug error
// counting is disabled. The debug choices are set in both cases.
void TsStatisticsPanel::TSdisplayModeRgClick() {
    const ErrorCountingChoice c =
        ErrorCountingForView(m_lent.tsDisplayMode->itemIndex(), m_callbacks.dvbs2());
    if (!c.DemodView) {
        m_debug.setErrorCountingEnabled(true);
        TmrfaitMesureTSrate->stop();
    }
    if (c.DvbsTypeItem) {
        m_debug.setChoice(DebugChoice::ErrTypeGroupDVBS, *c.DvbsTypeItem);
    }
    if (c.Dvbs2TypeItem) {
        m_debug.setChoice(DebugChoice::ErrTypeGroupDVBS2, *c.Dvbs2TypeItem);
    }
    m_debug.setChoice(DebugChoice::NbrOfEventGrp, c.EventsItem);
    if (!c.DemodView) {
        emit errorCountViewChanged(false);
        return;
    }
    TmrfaitMesureTSrate->start();
    emit errorCountViewChanged(true);
    m_debug.setErrorCountingEnabled(false);
}

void TsStatisticsPanel::TmrfaitMesureTSrateTimer() {
    if (m_callbacks.waitPending()) {
        return;  // the window is already waiting; the next run counts again
    }
    // Counter 1 restarts, counts TS packets for a quarter second, and is read in one go.
    const receiver::TickRequest demod = m_callbacks.demodPath();
    // The path is captured by value, so the later read uses the same address and offset as the
    // restart, even if the demodulator path changes meanwhile.
    const PacketCounterPath path{demod.demodAddress, demod.pathOffset};
    // A failed restart ends the run before any wait is deferred.
    if (!m_host.chipCommand(
            [path](boardlink::Stv09xxDriver& d) { return restartPacketCounter(d, path); })) {
        return;
    }
    // At a low symbol rate the counter gets 300 ms instead of 250 ms. The wait's bool argument is
    // ignored and the read always follows.
    m_callbacks.deferWait(m_callbacks.lowSymbolRate() ? 300 : 250,
                          [this, path](bool) { showDemodPacketRate(path.address, path.offset); });
}

// The read runs in the core and returns the work to do with its result. A failed read returns an
// empty closure, so nothing changes.
void TsStatisticsPanel::showDemodPacketRate(std::uint8_t address, std::uint16_t offset) {
    m_host.coreRead([this, path = PacketCounterPath{address, offset}](
                        boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const auto count = readPacketCounter(d, path);
        if (!count) {
            return [] {};
        }
        // The three counter bytes are passed in order as e12, e11 and e10.
        return [this, e = *count] { showDemodPacketCount(e[0], e[1], e[2]); };
    });
}

// DemodPacketRate turns the bytes into a rate. DemodBitrateToShow then decides what to show, given
// whether display mode item 3 is chosen, whether the DVB-S2 error-type choice is 15, and the
// computed bitrate. With no value, the scope and text keep what they showed.
void TsStatisticsPanel::showDemodPacketCount(std::uint8_t e12, std::uint8_t e11, std::uint8_t e10) {
    const auto kbps = DemodBitrateToShow(
        DemodPacketRate(e12, e11, e10, m_callbacks.lowSymbolRate()),
        m_lent.tsDisplayMode->itemIndex() == 3,
        m_debug.choice(DebugChoice::ErrTypeGroupDVBS2) == 15, m_callbacks.computedBitrateKbps());
    if (kbps) {
        m_lent.bitrateScope->setChannel1(static_cast<int>(std::nearbyint(*kbps)));
        m_callbacks.showTsBitrate(platform::delphiFormat(QStringLiteral("%.3nkb/s"), {*kbps}));
    }
}

// The core stops counting before the read-outs are cleared. The packet counts restart only
// afterwards, and percentagesReset comes last.
void TsStatisticsPanel::ResetPurcentBtnClick() {
    m_host.receiverCore().changeTsStatistics(ReceiverCore::TsStatisticsChange::StopCounting);
    m_callbacks.showInputBitrate(QStringLiteral("-----kb/s"));
    m_lent.averageBitrate->setText(QStringLiteral("-----kb/s"));
    setTextColour(m_lent.averageBitrate, 0xFFFF00);
    m_callbacks.showTsBitrate(QStringLiteral("- - - - - - - - kb/s"));
    setTextColour(m_lent.tsBitrate, 0xFFFFFF);
    showSharesUnknown();
    m_host.receiverCore().restartTsPacketCounts();
    emit percentagesReset();
}

// Also writes the debug panel's null-packet percentage; the bitrate labels are left alone.
void TsStatisticsPanel::showSharesUnknown() {
    m_debug.showText(DebugReadout::NullPacketsPourcentTxt, QStringLiteral("--.-%"));
    for (QLabel* label : {NullPacketsPourcentMoyenTxt, VideoPacketsPourcentMoyenTxt,
                          AudioPacketsPourcentMoyenTxt}) {
        label->setText(QStringLiteral("--.-%"));
    }
    VideoPacketsBitrateTxt->setText(QStringLiteral("---- kb/s"));
    AudioPacketsBitrateTxt->setText(QStringLiteral("---- kb/s"));
}

void TsStatisticsPanel::setPieSize(double size) {
    PayloadPie->setPieSize(size);
}

// Only stops the repeat. A wait already deferred still reads and shows its count.
void TsStatisticsPanel::stopPacketRate() {
    TmrfaitMesureTSrate->stop();
}

QWidget* TsStatisticsPanel::packetRateButton() const {
    return zGradBtn1;
}

void TsStatisticsPanel::AfficheFIFOTsBitrate() {
    // The NIM type is read before the core read and captured by value.
    const std::uint8_t nimType = m_host.receiverState().NimType;
    m_host.coreRead([this, nimType](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const std::optional<double> bitsPerSecond = readTsBitrate(d, nimType);
        if (!bitsPerSecond) {
            return [] {};
        }
        // The result is captured by value, and the debug text is written only when the read
        // succeeded.
        return [this, bitsPerSecond] {
            m_debug.showText(DebugReadout::FIFOtsBitRateTxt,
                             platform::delphiFormat(QStringLiteral("%.1nb/s"), {*bitsPerSecond}));
        };
    });
}

// Shows the raw speed value in hex next to the clock in Hz that the read returned.
void TsStatisticsPanel::AfficheTsSpeed() {
    const std::uint8_t nimType = m_host.receiverState().NimType;
    m_host.coreRead([this, nimType](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const std::optional<TsSpeed> speed = readTsSpeed(d, nimType);
        if (!speed) {
            return [] {};
        }
        return [this, s = *speed] {
            m_debug.showText(DebugReadout::TSspeedTxt,
                             platform::delphiFormat(QStringLiteral("$%x => %.0nHz"),
                                                    {s.speed, double(s.clockHz)}));
        };
    });
}

}  // namespace frontpanel
