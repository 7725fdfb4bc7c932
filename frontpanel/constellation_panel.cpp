// With the core on its thread the core samples and the tick takes its samples; inline the
// panel's TmrConstell asks for each one.

#include "frontpanel/constellation_panel.h"

#include <QFrame>
#include <QPainter>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>

#include "boardlink/stv09xx_driver.h"
#include "controls/bitmap.h"
#include "controls/toolkit.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/panel_widgets.h"
#include "receiver/loops/chip_controls.h"
#include "receiver/measurements/constellation_mailbox.h"
#include "receiver/measurements/signal_logic.h"
#include "receiver/startup/startup_steps.h"

namespace frontpanel {

using namespace ::receiver;

ConstellationPanel::ConstellationPanel(PanelHost& host, Host callbacks, QWidget* window,
                                       QWidget* instruments, QFrame* tracePanel)
    : QObject(window),
      m_host(host),
      m_callbacks(std::move(callbacks)),
      m_window(window),
      ConstellSamples(std::make_shared<ConstellationMailbox>()) {
    setObjectName(QStringLiteral("constellationPanel"));
    TmrConstell = new QTimer(this);
    TmrConstell->setObjectName(QStringLiteral("TmrConstell"));
    TmrConstell->setInterval(20);
    zConstell = new controls::TzMovePanel(instruments);
    zConstell->setObjectName(QStringLiteral("zConstell"));
    zConstell->setGeometry(940, 2, 117, 117);
    zCompCanvas1 = new controls::TzCompCanvas(window);
    zCompCanvas1->setObjectName(QStringLiteral("zCompCanvas1"));
    zCompCanvas1->setControlComponent(zConstell);
    ConstellOnOffButton = new controls::TzcLightOnOff(QStringLiteral("Constell"), instruments);
    ConstellOnOffButton->setObjectName(QStringLiteral("ConstellOnOffButton"));
    // The lever beside its caption: under the constellation there is no room for the caption
    // below it.
    ConstellOnOffButton->setGlyphAlign(controls::zcgp_Left);
    ConstellOnOffButton->setGeometry(940, 120, 117, 43);
    ConstellOnOffButton->setColor(controls::tcolor(0xDCDC5B));
    ConstellOnOffButton->setBackColor(controls::tcolor(0xFFFF00));
    ConstellOnOffButton->setSwitchOn(true);
    connect(ConstellOnOffButton, &QAbstractButton::clicked, this,
            &ConstellationPanel::ConstellOnOffButtonClick);
    connect(TmrConstell, &QTimer::timeout, this,
            &ConstellationPanel::rempli_16val_TabloConstellations);

    // ImageTrace paints nothing of its own: the trace drawn on TracePanel shows through it.
    ImageTrace = new QWidget(tracePanel);
    ImageTrace->setObjectName(QStringLiteral("ImageTrace"));
    ImageTrace->setGeometry(640, 8, 236, 128);
    zCompCanvas4 = new controls::TzCompCanvas(window);
    zCompCanvas4->setObjectName(QStringLiteral("zCompCanvas4"));
    zCompCanvas4->setControlComponent(tracePanel);
    TraceDerot = new controls::TzBitmap(QStringLiteral("TraceDerot"), tracePanel);
    TraceDerot->setDrawType(controls::bdDrawStretch);
    TraceDerot->setGeometry(640, 8, 236, 128);
    TraceDerot->hide();
    StopDerotTraceChk = panelCheck(tracePanel, "StopDerotTraceChk", "Stop trace", 640, 140);
}

ConstellationPanel::~ConstellationPanel() = default;

void ConstellationPanel::clearConstellation() {
    ConstellRing.fill(QPoint(0, 0));
    ConstellRingPos = 0;
}

void ConstellationPanel::rempli_16val_TabloConstellations() {
    // The sample read since the last run goes into the ring first: it waits for this run
    // instead of waking the window thread on its own, as the ring is drawn once a tick.
    takeConstellationSample();
    // With the core on its thread the timer may run ahead of it: one sample at a time.
    if (!ConstellSamples->startRead()) {
        return;
    }
    m_host.coreRead(
        [samples = ConstellSamples](boardlink::Stv09xxDriver& d) -> std::function<void()> {
            samples->put(readConstellationSample(d));
            return nullptr;
        });
    // Inline the sample is there already.
    takeConstellationSample();
}

void ConstellationPanel::takeConstellationSample() {
    for (const ConstellationSample& sample : ConstellSamples->takeAll()) {
        storeConstellationSample(sample.symbolsI, sample.symbolsQ, sample.read);
    }
}

void ConstellationPanel::startConstellationSampler() {
    if (!m_host.receiverCore().threaded()) {
        TmrConstell->start();
        return;
    }
    m_constellSamplerOn = true;
    followConstellationSampler();
}

void ConstellationPanel::stopConstellationSampler() {
    TmrConstell->stop();
    m_constellSamplerOn = false;
    followConstellationSampler();
}

void ConstellationPanel::setConstellDrawerRunning(bool running) {
    ConstellDrawerRunning = running;
    followConstellationSampler();
}

void ConstellationPanel::followConstellationSampler() {
    if (!m_host.receiverCore().threaded()) {
        return;
    }
    if (m_constellSamplerOn && ConstellDrawerRunning) {
        // The path as it is now: the core never reads the window's members.
        m_host.receiverCore().startConstellationSampling(
            m_callbacks.samplerPath(), std::chrono::milliseconds(TmrConstell->interval()),
            ConstellSamples);
    } else {
        m_host.receiverCore().stopConstellationSampling();
    }
}

void ConstellationPanel::storeConstellationSample(const std::array<std::int32_t, 16>& symbolsI,
                                                  const std::array<std::int32_t, 16>& symbolsQ,
                                                  const std::array<bool, 16>& read) {
    const int halfW = zConstell->width() / 2 - 2;
    const int halfH = zConstell->height() / 2 - 2;
    for (int k = 0; k < 16; ++k) {
        if (!read[std::size_t(k)]) {
            continue;  // the old sample stays
        }
        const std::int32_t i = ScaledSymbol(symbolsI[std::size_t(k)], ConstellationScale);
        const std::int32_t q = ScaledSymbol(symbolsQ[std::size_t(k)], ConstellationScale);
        ConstellI[std::size_t(k)] = i;
        ConstellQ[std::size_t(k)] = q;
        ConstellRing[std::size_t(ConstellRingPos + k)] = QPoint(i * halfW / 128, q * halfH / 128);
    }
    ConstellRingPos = static_cast<std::uint16_t>(ConstellRingPos + 16);
    if (ConstellRingPos > 1023) {
        ConstellRingPos = 0;
    }
}

void ConstellationPanel::DrawConstellation() {
    const int w = zConstell->width();
    const int h = zConstell->height();
    // The axes and the circle only change with the size: drawn once, then copied each tick.
    if (ConstellBackground.size() != QSize(w, h)) {
        ConstellBackground = QImage(w, h, QImage::Format_RGB32);
        ConstellBackground.fill(Qt::black);
        QPainter painter(&ConstellBackground);
        painter.setPen(platform::winColor(0x8000));
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(0, h / 2, w, h / 2);
        painter.drawLine(w / 2, 0, w / 2, h);
        painter.drawEllipse(QRect(QPoint(w / 10, h / 10), QPoint(w * 9 / 10, h * 9 / 10)));
        ConstellPicture = QImage();
    }
    if (ConstellPicture.isNull()) {
        ConstellPicture = ConstellBackground.copy();
    } else {
        std::memcpy(ConstellPicture.bits(), ConstellBackground.constBits(),
                    static_cast<std::size_t>(ConstellBackground.sizeInBytes()));
    }
    const QRgb yellow = platform::winColor(0xFFFF).rgb();
    for (const QPoint& p : ConstellRing) {
        const int x = w / 2 + p.x();
        const int y = h / 2 + p.y();
        if (x >= 0 && x < w && y >= 0 && y < h) {
            reinterpret_cast<QRgb*>(ConstellPicture.scanLine(y))[x] = yellow;
        }
    }
    zCompCanvas1->StartPaint();
    zCompCanvas1->Canvas()->drawImage(0, 0, ConstellPicture);
    zCompCanvas1->EndPaint();
}

void ConstellationPanel::drawConstellationOnce() {
    // The core's samples since the last tick go into the ring whether or not it is drawn; the
    // sampler then follows the path, which a NIM or output change may have moved.
    takeConstellationSample();
    if (m_constellSamplerOn) {
        followConstellationSampler();
    }
    // At most one drawing per tick, and none while the switch is off.
    if (ConstellDrawerRunning && ConstellBusy.load() == 0 && !ConstellOff) {
        DrawConstellation();
        ConstellBusy = 1;
    }
}

void ConstellationPanel::ConstellOnOffButtonClick() {
    if (ConstellOnOffButton->SwitchOn()) {
        startConstellationSampler();
        ConstellOff = false;
        // A NIM reset made with the switch off left the drawing stopped: switching on starts it.
        setConstellDrawerRunning(true);
    } else {
        ConstellBusy = 1;
        ConstellOff = true;
        stopConstellationSampler();
    }
}

void ConstellationPanel::InitTraceDerot() {
    TraceDerot->resize(ImageTrace->size());
    TraceDerot->BitMap() = QImage(ImageTrace->size(), QImage::Format_RGB32);
    TraceDerot->BitMap().fill(Qt::black);
    drawTraceBitmap();
    DerotTraceReady = true;
    TraceCount = 0;
    TraceHead = 0;
}

void ConstellationPanel::MemoriseTraceDerot() {
    const int height = ImageTrace->height();
    if (TraceCount < height) {
        ++TraceCount;
        TraceHead = TraceCount;
    } else if (++TraceHead > height) {
        TraceHead = 1;
    }
    TraceHistory[std::size_t(TraceHead)] = m_host.tuningState().DeviationKhz;
}

void ConstellationPanel::dessineTraceDerot() {
    if (!DerotTraceReady) {
        InitTraceDerot();
    } else if (m_callbacks.expertView()) {
        MemoriseTraceDerot();
    }
    const int w = ImageTrace->width();
    const int h = ImageTrace->height();
    QImage& picture = TraceDerot->BitMap();
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setPen(m_window->palette().color(QPalette::Highlight));
    QPoint from(w / 2, 0);
    QPoint to(w / 2, h);
    painter.drawLine(from, to);
    painter.setPen(platform::winColor(0xFFFF));
    for (int i = 0; i < TraceCount; ++i) {
        const int index = i < TraceHead ? TraceHead - i : TraceHead + TraceCount - i;
        const QPoint next(TraceX(w, m_host.tuningState().CarrierTargetKhz,
                                 TraceHistory[std::size_t(index)], m_callbacks.scanWidthItem()),
                          h - i - 1);
        painter.drawLine(to, next);
        to = next;
    }
    painter.end();
    drawTraceBitmap();
}

void ConstellationPanel::drawTraceBitmap() {
    zCompCanvas4->StartPaint();
    zCompCanvas4->Canvas()->drawImage(ImageTrace->pos(), TraceDerot->BitMap());
    zCompCanvas4->EndPaint();
    ImageTrace->update();
}

void ConstellationPanel::traceStep() {
    if (m_callbacks.settingsHidden() || StopDerotTraceChk->isChecked()) {
        return;
    }
    if (!DerotTraceReady) {
        InitTraceDerot();
    }
    if (!m_host.lockLevels().TsReaderRunning) {
        dessineTraceDerot();
        DerotTraceTickCount = 0;
        return;
    }
    // With the stream running the trace slows down: the first five ticks, then every 15th.
    if (DerotTraceTickCount < 5) {
        dessineTraceDerot();
        ++DerotTraceTickCount;
        return;
    }
    if (DerotTraceTickCount % 15 == 0) {
        dessineTraceDerot();
    }
    if (++DerotTraceTickCount >= 105) {
        DerotTraceTickCount = 5;
    }
}

bool ConstellationPanel::blockSampling(bool block) {
    return TmrConstell->blockSignals(block);
}

bool ConstellationPanel::sampleReading() const {
    return ConstellSamples->reading();
}

bool ConstellationPanel::switchedOn() const {
    return ConstellOnOffButton->SwitchOn();
}

}  // namespace frontpanel
