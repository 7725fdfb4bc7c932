#pragma once
// The constellation (the last 1024 symbols, sampled every 20 ms and drawn once after each
// measurement tick) and the carrier-offset trace. The window places the frames they go on and
// tells the panel when a tick begins and ends.

#include <QImage>
#include <QObject>
#include <QPoint>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "receiver/receiver_core.h"

class QFrame;
class QTimer;

namespace controls {
class TzBitmap;
class TzCompCanvas;
class TzcCheckBox;
class TzcLightOnOff;
class TzMovePanel;
}  // namespace controls

namespace receiver {
class ConstellationMailbox;
}

namespace frontpanel {

class PanelHost;

class ConstellationPanel : public QObject {
    Q_OBJECT

  public:
    // What the panel reads of the rest of the window.
    struct Host {
        // The demodulator path as it is now, for the core's sampler.
        std::function<receiver::TickRequest()> samplerPath;
        // The expert view is on.
        std::function<bool()> expertView;
        // The scan width selector's item, which sets the trace's scale.
        std::function<int()> scanWidthItem;
        // The settings view is hidden: the trace does not move.
        std::function<bool()> settingsHidden;
    };

    // The constellation goes on `instruments`, the trace on `tracePanel`; `window` lends its
    // palette and holds the drawing canvases.
    ConstellationPanel(PanelHost& host, Host callbacks, QWidget* window, QWidget* instruments,
                       QFrame* tracePanel);
    ~ConstellationPanel() override;

    void rempli_16val_TabloConstellations();
    // The sampler on or off: the window's timer when the core is inline, else the core's own,
    // which samples only while the drawing runs too and leaves the samples for the tick.
    void startConstellationSampler();
    void stopConstellationSampler();
    void setConstellDrawerRunning(bool running);
    void DrawConstellation();
    void drawConstellationOnce();
    void ConstellOnOffButtonClick();
    void clearConstellation();
    void InitTraceDerot();
    void dessineTraceDerot();
    // Step 16 of the tick: when the trace moves on.
    void traceStep();
    // The factor the samples are drawn with, as the AGC2 reference sets it.
    void setConstellationScale(double scale) { ConstellationScale = scale; }
    // The tick reads the demodulator: no drawing until it ends; at its end the ring may be
    // drawn again.
    void holdDrawing() { ConstellBusy = 1; }
    void allowDrawing() { ConstellBusy = 0; }
    // The sampler's timer paused (true) or resumed; the previous state returned.
    bool blockSampling(bool block);
    // A sample asked of the core and not taken yet.
    bool sampleReading() const;
    // A ring whose samples all landed on `point`, as a pure carrier leaves it.
    void fillConstellationRing(QPoint point) { ConstellRing.fill(point); }

    // The switch is on.
    bool switchedOn() const;
    // Off while the NIM resets or the user switched the constellation off.
    bool constellationDrawing() const { return ConstellDrawerRunning; }
    // The factor the constellation's samples are drawn with.
    double constellationScale() const { return ConstellationScale; }
    // The constellation's ring of screen points.
    const std::array<QPoint, 1024>& constellationPoints() const { return ConstellRing; }
    // Where the next sample goes in the ring.
    std::uint16_t constellationRingPos() const { return ConstellRingPos; }
    // The in-phase and quadrature words of the last samples read.
    const std::array<std::int32_t, 32>& constellationI() const { return ConstellI; }
    const std::array<std::int32_t, 32>& constellationQ() const { return ConstellQ; }
    // 1 while the ring waits for the next tick's drawing (drawn this tick, or switched off).
    std::uint8_t constellationBusy() const { return ConstellBusy.load(); }
    // The derotator trace: the points it keeps, and where the next one goes.
    int traceCount() const { return TraceCount; }
    int traceHead() const { return TraceHead; }

  private:
    // A sample of 16 symbols into the ring (the ones not read keep their old place).
    void storeConstellationSample(const std::array<std::int32_t, 16>& symbolsI,
                                  const std::array<std::int32_t, 16>& symbolsQ,
                                  const std::array<bool, 16>& read);
    // The samples the core left since the last look, into the ring, oldest first.
    void takeConstellationSample();
    void followConstellationSampler();
    void MemoriseTraceDerot();
    // Draws the trace's bitmap on TracePanel at ImageTrace's place.
    void drawTraceBitmap();

    PanelHost& m_host;
    Host m_callbacks;
    QWidget* m_window;

    QTimer* TmrConstell;
    controls::TzMovePanel* zConstell;
    // The constellation is drawn through this canvas over zConstell.
    controls::TzCompCanvas* zCompCanvas1;
    controls::TzcLightOnOff* ConstellOnOffButton;
    // Gives the trace's place on TracePanel; the trace is drawn through zCompCanvas4.
    QWidget* ImageTrace;
    controls::TzCompCanvas* zCompCanvas4;
    controls::TzcCheckBox* StopDerotTraceChk;
    // The trace's off-screen picture, copied onto ImageTrace.
    controls::TzBitmap* TraceDerot;

    // The samples as the core reads them, one at a time; shared with the reads posted to the
    // core.
    std::shared_ptr<receiver::ConstellationMailbox> ConstellSamples;
    // Handshake with the tick: 1 while the tick runs.
    std::atomic<std::uint8_t> ConstellBusy{1};
    // The last 16 samples, the ring of 1024 screen points and its switch.
    std::array<std::int32_t, 32> ConstellI{};
    std::array<std::int32_t, 32> ConstellQ{};
    std::array<QPoint, 1024> ConstellRing{};
    std::uint16_t ConstellRingPos = 0;
    // The axes and circle for the current size, and the picture the points go on, both kept
    // from one drawing to the next.
    QImage ConstellBackground;
    QImage ConstellPicture;
    bool ConstellOff = false;
    // The sampler is started (with the core on its thread, where TmrConstell stays stopped).
    bool m_constellSamplerOn = false;
    double ConstellationScale = 1.2;
    // The drawing after each tick; a NIM reset stops it while it works.
    bool ConstellDrawerRunning = true;
    std::array<std::int32_t, 1000> TraceHistory{};
    int TraceCount = 0;
    int TraceHead = 0;
    bool DerotTraceReady = false;
    std::uint8_t DerotTraceTickCount = 0;
};

}  // namespace frontpanel
