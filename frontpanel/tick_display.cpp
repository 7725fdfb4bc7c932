/*
 * Turns each measurement tick's chip readings into what the window's panels show, and decides the
 * lock lamps, the TS reader's start and stop and the board link's state. With the core on its own
 * thread, AfficheMesures sends one TickRequest built by tickRequest and returns. takeTick later
 * collects the core's readings, and tickMeasured keeps them in TickShown and calls AfficheMesures
 * again, which then displays them. With the core inline, TickShown stays empty and each step reads
 * the chip through tickReading. WaitPending and m_tickDueAfterWait hold off further ticks while a
 * deferred wait runs. A single-shot one-second watchdog, armed when the TS lamp lights, restarts
 * the search from cold.
 */
#include "frontpanel/tick_display.h"

#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "boardlink/mpsse_i2c.h"
#include "boardlink/stv09xx_driver.h"
#include "controls/on_off.h"
#include "controls/radio_group.h"
#include "controls/scope.h"
#include "controls/toolkit.h"
#include "frontpanel/constellation_panel.h"
#include "frontpanel/core_link.h"
#include "frontpanel/debug_panel.h"
#include "frontpanel/extra_settings_panel.h"
#include "frontpanel/fec_display_panel.h"
#include "frontpanel/fec_panel.h"
#include "frontpanel/lnb_panel.h"
#include "frontpanel/lock_status_panel.h"
#include "frontpanel/measurements_panel.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/panel_widgets.h"
#include "frontpanel/playback_panel.h"
#include "frontpanel/programs_panel.h"
#include "frontpanel/readouts_panel.h"
#include "frontpanel/register_panel.h"
#include "frontpanel/renderer_panel.h"
#include "frontpanel/search_panel.h"
#include "frontpanel/ts_statistics_panel.h"
#include "frontpanel/tuning_panel.h"
#include "platform/delay_clock.h"
#include "platform/delphi_format.h"
#include "platform/win_color.h"
#include "receiver/fec/fec_decisions.h"
#include "receiver/fec/fec_logic.h"
#include "receiver/measurements/lock_status.h"
#include "receiver/measurements/status_steps.h"
#include "receiver/settings/config_setup.h"
#include "receiver/startup/startup_steps.h"
#include "receiver/tuning/tuning_logic.h"
#include "stream/psi_capture.h"
#include "stream/ts_reader.h"

namespace frontpanel {

using namespace ::receiver;

namespace {

// Texts for the standard display when the board is lost or unplugged, and for the demodulator
// state when it stops answering.
const QString kBoardLostText = QStringLiteral("board lost");
const QString kUnpluggedText = QStringLiteral("unplugged");
const QString kNotAnsweringText = QStringLiteral("not answering");

}  // namespace

// Binds the shared receiver objects by reference, moves in the callbacks to the rest of the
// window, and creates the TS watchdog timer as a child so it goes with this object.
TickDisplay::TickDisplay(PanelHost& host, CoreLink& link, boardlink::Stv09xxDriver& chipDriver,
                         boardlink::MpsseI2c& i2cLink, platform::DelayClock& clock,
                         const receiver::ConfigSetup& settings, Panels panels, Widgets widgets,
                         Elsewhere elsewhere, Stream stream, QObject* owner)
    : QObject(owner),
      m_host(host),
      m_link(link),
      driver(chipDriver),
      i2c(i2cLink),
      m_clock(clock),
      config(settings),
      m_p(panels),
      m_w(widgets),
      m_elsewhere(std::move(elsewhere)),
      tsState(stream.reader),
      TsPresent(stream.tsPresent),
      psiCapture(stream.psiCapture) {
    setObjectName(QStringLiteral("TickDisplay"));
    TimerLedTS_OK = new QTimer(this);
    TimerLedTS_OK->setObjectName(QStringLiteral("TimerLedTS_OK"));
    // One second, single shot: each start in AfficheDemodStatus restarts the count, and it fires
    // only if no TS-lamp-off stop comes first.
    TimerLedTS_OK->setInterval(1000);
    TimerLedTS_OK->setSingleShot(true);
    connect(TimerLedTS_OK, &QTimer::timeout, this, &TickDisplay::TimerLedTS_OKTimer);
}

// The receiver's watchdog rule decides from the current lock levels whether to reset. A threaded
// core gets the queued cold reset, while an inline core has the Reset and One-search buttons
// pressed in turn, with a 100 µs pause between them.
void TickDisplay::TimerLedTS_OKTimer() {
    // TS lock without data for a second: start the search again from cold.
    if (receiver::TimerLedTS_OKTimer(m_host.lockLevels())) {
        if (m_host.receiverCore().threaded()) {
            coldResetFromWatchdog();
        } else {
            m_p.search->ResetColdBtnClick();
            driver.DelayMicroseconds(100);
            m_p.search->OnesearchClick();
        }
    }
    // Left stopped whatever the decision; only the next TS lamp switching on arms it again.
    TimerLedTS_OK->stop();
}

// Reproduces the Reset button's cold reset on behalf of the watchdog, with the chip work done in a
// tuning sequence on the core's side.
void TickDisplay::coldResetFromWatchdog() {
    // The Reset button's steps: the cold item (its handler runs when the item changes, and
    // once more after), the warm start forgotten; their mode writes go to the core, then the
    // short search after them.
    const int modeWrites = receiver::coldResetModeWrites(m_p.search->searchItem());
    m_p.search->showColdStartQuietly();
    m_p.search->setWarmShown(false);
    // The first lambda runs with the core's driver and tuning state and returns a closure for the
    // window side. That closure shows each mode the writes set, and logs a line for each write
    // whose result came back empty.
    m_host.tuningSequence(true,
                          [this, modeWrites](receiver::ReceiverCore&, boardlink::Stv09xxDriver& d,
                                             TuningState& t) -> std::function<void()> {
                              const auto modes = receiver::coldResetOnWatchdog(d, t, modeWrites);
                              return [this, modes] {
                                  for (const auto& mode : modes) {
                                      if (mode) {
                                          m_p.lockStatus->showDemodMode(*mode);
                                      } else {
                                          m_host.Log(QStringLiteral(" set demode mode raté"));
                                      }
                                  }
                              };
                          });
    // Asked for after the tuning sequence has been queued, so the search follows the mode writes.
    m_elsewhere.oneSearch();
}

void TickDisplay::stopTsWatchdog() {
    TimerLedTS_OK->stop();
}

bool TickDisplay::debugPanelVisible() const {
    return m_p.debug->shown();
}

// Counts only while a core tick's readings are being shown; inline reads are not counted.
void TickDisplay::countLockDecisionRedone() {
    if (TickShown) {
        ++LockDecisionsRedone;
    }
}

// Polls the core for finished readings; a tick without a published state keeps the last one
// published.
void TickDisplay::takeTick() {
    if (auto readings = m_host.receiverCore().takeReadings()) {
        if (readings->published) {
            m_publishedState = readings->published;
        }
        tickMeasured(*readings);
    }
}

// Shows the demodulator's lock state for this tick and acts on it. If the status read fails, it
// returns at once and every lamp keeps its value. The core's published decision is passed to
// lockDecision together with the inputs and the function that decides from them. Two further steps
// can also end the method early: a failed loop-2 write, and a failed LDPC set on first lock.
void TickDisplay::AfficheDemodStatus() {
    receiver::TickReadings status = tickReading(receiver::TickStep::DemodStatus);
    if (!status.ok(receiver::TickStep::DemodStatus)) {
        return;
    }
    const std::uint8_t tsStatus = status.tsStatus;
    // Handed to AfficheTSStatus of the same tick, which takes both with std::exchange instead of
    // reading the TS status again.
    TickTsStatus = tsStatus;
    TickTsDecided = status.decided.ts;
    receiver::DemodStatusInput in;
    in.found = receiver::decodeDemodStatus(status);
    in.levels = m_host.lockLevels();
    in.firstLockPending = m_link.tuningState().FirstLockPending;
    in.dvbModeItem = m_p.fec->dvbModeItem();
    in.infoProgramEmpty = m_host.shownReadouts().InfoProgram.isEmpty();
    const receiver::DemodStatusDecision decision =
        lockDecision(status.decided.demod, in, &receiver::AfficheDemodStatus);
    const receiver::DemodStatusLevels& found = in.found;

    // The searching text follows the language setting: French when Langue is "Français", English
    // otherwise.
    switch (decision.standardText) {
        case receiver::StandardText::Searching:
            m_elsewhere.showStandard(decision.standard,
                                     config.Langue == QString::fromUtf8("Français")
                                         ? QStringLiteral("recherche")
                                         : QStringLiteral("searching"));
            break;
        case receiver::StandardText::S2Header:
            m_elsewhere.showStandard(decision.standard, QStringLiteral("S2 Header"));
            break;
        case receiver::StandardText::Dvbs2:
            m_elsewhere.showStandard(decision.standard, QStringLiteral("DVB-S2"));
            break;
        case receiver::StandardText::Dvbs:
            m_elsewhere.showStandard(decision.standard, QStringLiteral("DVB-S"));
            break;
    }
    // Once the standard is decoded, standard 2 selects the LDPC caption and the DVB-S2 loop-2
    // setting. If that write fails, the rest of this tick's demodulator display is skipped.
    if (decision.standardDecoded) {
        const bool dvbs2 = decision.standard == 2;
        m_p.lockStatus->showVberCaption(dvbs2 ? QStringLiteral("LDPC") : QStringLiteral("Vber"));
        const std::uint8_t car2cfg = receiver::car2CfgFor(m_p.registers->loop2Algorithm(), dvbs2);
        if (!m_host.chipCommand([car2cfg](boardlink::Stv09xxDriver& chip) {
                return receiver::writeCar2Cfg(chip, car2cfg);
            })) {
            return;
        }
        m_p.debug->showErrorTypes(dvbs2);
        m_p.fecDisplay->SetErrorTypeControl();
    }

    m_p.lockStatus->setCarrierLock(decision.levels.CarrierLock);
    // Kept for the debug panel at the end. For example, a timing field of 0 reads "no locked", 1
    // reads "being locked", and 2 or more reads "locked".
    const int timing = found.timing;
    const QString timingText = timing == 0   ? QStringLiteral("timing no locked")
                               : timing == 1 ? QStringLiteral("timing in process of being locked")
                                             : QStringLiteral("timing locked");
    m_p.lockStatus->setTimingLock(decision.levels.TimingLock);
    // Lamp on (re)arms the one-second watchdog and lamp off disarms it; with no change, the
    // watchdog keeps running or stays stopped.
    if (decision.tsOk == receiver::LampChange::On) {
        m_p.lockStatus->setTsOk(true);
        TimerLedTS_OK->start();
    } else if (decision.tsOk == receiver::LampChange::Off) {
        m_p.lockStatus->setTsOk(false);
        TimerLedTS_OK->stop();
    }

    // Written back on every tick that gets this far, so the tuning state follows the decision even
    // when it is unchanged.
    m_host.changeTuning(
        [pending = decision.firstLockPending](TuningState& t) { t.FirstLockPending = pending; },
        {receiver::TuningField::FirstLockPending});
    if (decision.finalLock) {
        m_p.lockStatus->setDefinitiveLock(true);
        // The first lock fills in the program info from the standard text, sets the LDPC and
        // records the carrier offset. The offset is converted by demodulatorSenseKhz for the NIM
        // type, then both shown and stored as the tuning's carrier target in kHz.
        if (decision.firstLock) {
            if (decision.infoFromStandard) {
                m_elsewhere.showInfoProgram(m_host.shownReadouts().StandardText);
            }
            if (decision.setLdpc && !m_p.fec->setLdpcFromTick()) {
                return;
            }
            const receiver::TickReadings carrier = tickReading(receiver::TickStep::CarrierOffset);
            if (carrier.ok(receiver::TickStep::CarrierOffset)) {
                const auto khz = static_cast<std::int32_t>(receiver::demodulatorSenseKhz(
                    m_host.receiverState().NimType, carrier.carrierOffsetKhz));
                m_p.tuning->showCarrierTarget(khz);
                m_host.changeTuning([khz](TuningState& t) { t.CarrierTargetKhz = khz; },
                                    {receiver::TuningField::CarrierTargetKhz});
            }
        }
        // DemodStandard is 1 for DVB-S, 2 for DVB-S2 and 0 when the lock is lost, for the TS
        // reader's state.
        if (decision.dvbsRuns) {
            tsState.DemodStandard = 1;
            if (decision.dvbsFec.known) {
                m_p.lockStatus->setFecKnown(*decision.dvbsFec.known);
            }
            if (decision.dvbsFec.show) {
                m_p.fecDisplay->AfficheFec();
            }
            m_p.lockStatus->setFecLock(decision.dvbsFec.lock);
        }
        if (decision.dvbs2Runs) {
            tsState.DemodStandard = 2;
            // Read into the status's readings, so that the core decides with the status.
            tickReadingInto(receiver::TickStep::ModcodRegisters, status);
            TickTsDecided = status.decided.ts;
            // modcodSteady stays empty when the register read fails, and the FEC decision then
            // goes without it.
            receiver::FecModcodInput now{m_host.lockLevels(), std::nullopt, found.ldpcLock};
            if (status.ok(receiver::TickStep::ModcodRegisters)) {
                now.modcodSteady = receiver::modcodSteady(status.modcodRegs);
            }
            const receiver::FecDecision fec = lockDecision(
                status.decided.dvbs2Fec, now,
                [](const receiver::FecModcodInput& n) { return receiver::fecFromModcod(n); });
            if (fec.known) {
                m_p.lockStatus->setFecKnown(*fec.known);
            }
            if (fec.show) {
                m_p.fecDisplay->AfficheAndOptimiseModCod();
            }
            m_p.lockStatus->setFecLock(fec.lock);
        }
        const receiver::WarmStartInput warmNow{
            m_p.search->searchItem(), m_host.lockLevels().FecLock, m_p.search->warmTextHidden()};
        const receiver::WarmStartDecision warm = lockDecision(
            status.decided.warm, warmNow,
            [](const receiver::WarmStartInput& n) { return receiver::warmStartAfterLock(n); });
        // Marks a warm start possible and arms it only when the decision says so; an armed warm
        // start is never cleared here.
        if (warm.possible) {
            m_host.changeTuning(
                [arm = warm.arm](TuningState& t) {
                    t.WarmStartPossible = true;
                    if (arm) {
                        t.WarmStartArmed = true;
                    }
                },
                {receiver::TuningField::WarmStartPossible, receiver::TuningField::WarmStartArmed});
            m_p.search->setWarmShown(true);
        }
    } else {
        // Lock lost: the standard goes to 0, the LDPC stops, and every FEC and TS lamp goes off
        // before any new search is asked for.
        tsState.DemodStandard = 0;
        // Queued to the core when it has a thread, ahead of the search the loss restarts.
        m_p.fec->stopLdpcFromTick();
        m_p.fecDisplay->fecUnknownSteps();
        m_p.lockStatus->setDefinitiveLock(false);
        m_p.lockStatus->setFecKnown(false);
        m_p.lockStatus->setFecLock(false);
        m_p.lockStatus->setTsOk(false);
        if (decision.searchAgain) {
            m_elsewhere.oneSearch();
        }
    }
    // The TS debug registers are read through coreRead. Its returned closure pairs values[k] with
    // labels[k] and leaves a label untouched when its value came back empty.
    if (debugPanelVisible()) {
        m_p.debug->showText(DebugReadout::TimingstatusTxt, timingText);
        m_p.debug->showText(DebugReadout::TSstatusTxt,
                            platform::delphiFormat(QStringLiteral("$%x"), {tsStatus}));
        const std::vector<DebugReadout> labels = {
            DebugReadout::TSSTATELtxt, DebugReadout::TSstatus2Txt, DebugReadout::TSDEBUGLtxt};
        m_host.coreRead([panel = m_p.debug,
                         labels](boardlink::Stv09xxDriver& d) -> std::function<void()> {
            return [panel, labels, values = receiver::readTsDebugRegisters(d)] {
                for (std::size_t k = 0; k < labels.size(); ++k) {
                    if (values[k]) {
                        panel->showText(
                            labels[k], platform::delphiFormat(QStringLiteral("$%x"), {*values[k]}));
                    }
                }
            };
        });
    }
}

// Shows the TS output state and starts or stops the reader to match. `then` runs once all the
// step's waits are over, unless the exit sequence begins during a wait. The TS status comes from
// AfficheDemodStatus of this tick when it left one; otherwise it is read here. If that read fails,
// `then` runs at once and nothing changes.
void TickDisplay::AfficheTSStatus(std::function<void()> then) {
    std::uint8_t tsStatus = 0;
    auto published = std::exchange(TickTsDecided, std::nullopt);
    if (const auto read = std::exchange(TickTsStatus, std::nullopt)) {
        tsStatus = *read;
    } else if (const receiver::TickReadings ts = tickReading(receiver::TickStep::TsStatus);
               ts.ok(receiver::TickStep::TsStatus)) {
        tsStatus = ts.tsStatus;
        published = ts.decided.ts;
    } else {
        if (then) {
            then();
        }
        return;
    }
    // TS lock as decoded from the status byte; `done` uses it to keep asking libVLC to play.
    const bool locked = receiver::tsOutputLocked(tsStatus);
    // Every tick with TS lock asks libVLC to play until it does, also when the renderer was
    // switched during the lock.
    auto done = [this, then, locked] {
        if (locked) {
            m_p.renderer->vlcPlayRequestStep();
        }
        if (then) {
            then();
        }
    };
    // The reader gets half a second to start or stop; the window paints meanwhile.
    auto startStream = [this, done] {
        TsPresent = true;
        if (!tsState.TsThreadRunning && m_elsewhere.tsReaderExists()) {
            m_elsewhere.resumeTsReader();
            deferWait(500, [this, done](bool waited) {
                // The reader may have gone meanwhile (a NIM reset from a button).
                if (waited && m_elsewhere.tsReaderExists()) {
                    tsState.TsThreadRunning = true;
                }
                done();
            });
            return;
        }
        done();
    };
    // Any AutoPID setting other than "no" turns automatic PID detection on.
    auto armAutoPid = [this] {
        if (config.AutoPID != QStringLiteral("no")) {
            m_p.programs->setAutoPid(true);
        }
    };
    // A reader whose resume or suspend wait failed on an earlier tick is retried here, so its
    // running flag always catches up with the lock.
    const receiver::TsStatusInput now{locked, m_host.lockLevels().TsDataPresent,
                                      tsState.TsThreadRunning, m_link.tuningState().WarmStartArmed};
    switch (lockDecision(published, now, [](const receiver::TsStatusInput& n) {
        return receiver::AfficheTSStatus(n);
    })) {
        // A retried start and a warm start take the same path as first data, minus the lock time
        // and the data lamp.
        case receiver::TsStatusStep::RetryStart:
        case receiver::TsStatusStep::WarmStart:
            startStream();
            break;
        // The running flag drops only when the wait succeeded, so a failed wait is retried on a
        // later tick.
        case receiver::TsStatusStep::RetryStop:
            m_elsewhere.suspendTsReader();
            deferWait(500, [this, done](bool waited) {
                if (waited) {
                    tsState.TsThreadRunning = false;
                }
                done();
            });
            break;
        case receiver::TsStatusStep::FirstData:
            if (const receiver::TickReadings lock = tickReading(receiver::TickStep::LockTime);
                lock.ok(receiver::TickStep::LockTime)) {
                m_p.lockStatus->showLockTime(
                    platform::delphiFormat(QStringLiteral("%.0n ms"), {lock.lockTimeMs}));
            }
            m_p.lockStatus->setTsDataPresent(true);
            startStream();
            break;
        // TsPresent is true only on ticks that start the stream; a steady lock clears it again.
        case receiver::TsStatusStep::Steady:
            TsPresent = false;
            done();
            break;
        case receiver::TsStatusStep::Nothing:
            done();
            break;
        // Data gone: libVLC stops and forgets the video size. A running reader is suspended with
        // two 500 ms waits, one before its flag drops and one before auto-PID is armed, so `then`
        // comes about a second later. With no reader running, auto-PID is armed at once.
        case receiver::TsStatusStep::DataLost:
            m_p.lockStatus->setTsDataPresent(false);
            if (m_p.renderer->vlcInstanceCount() > 0) {
                m_p.renderer->VLC_btnStopClick();
                m_p.renderer->forgetVideoSize();
            }
            TsPresent = false;
            if (tsState.TsThreadRunning && m_elsewhere.tsReaderExists()) {
                m_elsewhere.suspendTsReader();
                deferWait(500, [this, done, armAutoPid](bool waited) {
                    if (!waited) {
                        done();
                        return;
                    }
                    tsState.TsThreadRunning = false;
                    deferWait(500, [done, armAutoPid](bool waitedAgain) {
                        if (waitedAgain) {
                            armAutoPid();
                        }
                        done();
                    });
                });
                return;
            }
            armAutoPid();
            done();
            break;
    }
}

// Runs `then` after ms milliseconds as scaled by the delay clock, while holding off ticks. If the
// exit sequence has begun, the continuation is dropped, `then` included. A tick that arrived
// meanwhile is shown afterwards, but only when `then` did not start another wait.
void TickDisplay::deferWait(std::uint32_t ms, std::function<void(bool waited)> then) {
    WaitPending = true;
    QTimer::singleShot(static_cast<int>(m_clock.timerMs(ms)), this, [this, then] {
        WaitPending = false;
        // What was left to do after the wait would run on a board already switched off.
        if (m_host.exiting()) {
            return;
        }
        // A wait of nothing: false where the busy-wait would have failed (no counter).
        then(driver.DelayMicroseconds(0));
        if (!WaitPending && std::exchange(m_tickDueAfterWait, false)) {
            AfficheMesures();
        }
    });
}

// Read only when panelStepOffered allows this step; shown in hex on the debug panel.
void TickDisplay::AfficheViterbiStatus() {
    if (!panelStepOffered(receiver::TickStep::ViterbiStatus)) {
        return;
    }
    if (const receiver::TickReadings r = tickReading(receiver::TickStep::ViterbiStatus);
        r.ok(receiver::TickStep::ViterbiStatus)) {
        m_p.debug->showText(DebugReadout::ViterbiStatusTxt,
                            platform::delphiFormat(QStringLiteral("$%x"),
                                                   {receiver::viterbiStatusBits(r.viterbiStatus)}));
    }
}

// One tick's display, run in a fixed order. It does nothing once exiting, and it only marks itself
// due while a wait is pending. With a threaded core and no readings yet, it sends at most one
// request and returns. The reply comes back through takeTick and tickMeasured, which set TickShown
// and call this method again, so the same call then goes on to display.
void TickDisplay::AfficheMesures() {
    if (m_host.exiting()) {
        return;
    }
    if (WaitPending) {
        m_tickDueAfterWait = true;
        return;
    }
    // On its own thread the core reads the chip first; the display follows its snapshot.
    if (m_host.receiverCore().threaded() && !TickShown) {
        if (!TickInFlight) {
            TickInFlight = true;
            receiver::TickRequest request = tickRequest();
            // The core ends the tick with the TS statistics, from what the reader counted by then.
            request.tsStatistics = m_p.tsStatistics->tsStatisticsRequest();
            m_host.receiverCore().requestTick(request);
        }
        return;
    }
    // The reader's mail is taken in before anything is shown, so the stream texts match this tick.
    m_elsewhere.drainReaderMail();
    showBoardLinkStatus();
    // 1. The constellation thread does not draw while the tick reads the demodulator.
    m_p.constellation->holdDrawing();
    // 2.
    emit windowPlaceDue();
    // 3-4. The picture probe and the automatic format.
    if (!m_w.videoGlass->isHidden() && m_p.playback->PictureProbe() &&
        m_host.shownReadouts().VideoFormat == QStringLiteral("?")) {
        m_p.playback->AutomaticVideoFormat();
    }
    // 5.
    if (m_host.nimProfile().hasLna) {
        m_elsewhere.readLnaRegisters();
    }
    // 6. The status display sets what the later steps read in the same tick.
    TickTsStatus.reset();
    TickTsDecided.reset();
    m_p.measurements->AfficheRFlevelSTV0903();
    m_p.measurements->AfficheCarrierLockSTV0903();
    AfficheDemodStatus();
    // The rest of the tick follows AfficheTSStatus's waits, possibly a second later; WaitPending
    // holds off new ticks until then.
    AfficheTSStatus([this] { afficheMesuresRest(); });
}

// Steps 7 to 19 of the tick. The last line empties TickShown, so the next AfficheMesures with a
// threaded core asks for fresh readings.
void TickDisplay::afficheMesuresRest() {
    m_p.measurements->AfficheCarrierDeviation();
    m_elsewhere.showSymbolRateDeviation();
    m_p.measurements->AfficheTimingLock();
    m_elsewhere.showCarrierToNoise();
    // The Stop noise and Stop IQ boxes also make tickRequest ask the core not to read those
    // values.
    if (!m_w.stopNoise->isChecked()) {
        m_p.measurements->AfficheNoise();
    }
    m_p.fecDisplay->AfficheVber();
    m_p.fecDisplay->AfficheErreurs();
    showDemodAnswering();

    // 7.
    if (!m_w.stopIq->isChecked()) {
        const receiver::TickReadings iq = tickReading(receiver::TickStep::PowerIq);
        if (iq.ok(receiver::TickStep::PowerIq)) {
            const std::uint8_t powerI = iq.powerI, powerQ = iq.powerQ;
            m_w.iText->setText(QString::number(powerI));
            m_w.qText->setText(QString::number(powerQ));
            m_w.iqScope->setChannel1(powerI);
            m_w.iqScope->setChannel2(powerQ);
        }
    }
    // 8.
    if (!m_p.extra->isHidden()) {
        m_p.measurements->AfficheEqualizer();
        m_p.registers->getIQswapState();
    }
    // 9. The MER tone on every third tick, from 2.0 dB up.
    m_p.measurements->merToneStep();

    // 10. The TS reader's LED, the second board line and the tone in "TS" mode follow the
    // reader.
    const bool stv0910 = m_host.nimProfile().isStv0910();
    const bool outputB =
        stv0910 && m_host.receiverState().twoOutputBoard() && m_p.lnb->toneOnOutputB();
    const bool tsTone = m_p.lnb->toneItem() == 2;
    const auto readerLine = [&](bool on) {
        const receiver::ReaderLineParams p{on, tsTone, stv0910, outputB};
        m_host.chipCommand([p](boardlink::Stv09xxDriver& d) {
            receiver::showReaderLine(d, p);
            return true;
        });
    };
    // lampChange compares the reader's running flag with the lamp. When the reader stops, the
    // stream texts and computed bitrate are cleared with the lamp.
    switch (receiver::lampChange(tsState.TsThreadRunning, m_host.lockLevels().TsReaderRunning)) {
        case receiver::LampChange::On:
            m_p.lockStatus->setTsReaderRunning(true);
            readerLine(true);
            break;
        case receiver::LampChange::Off:
            m_p.lockStatus->setTsReaderRunning(false);
            m_elsewhere.clearStreamTexts();
            m_p.fecDisplay->clearComputedBitrate();
            readerLine(false);
            break;
        case receiver::LampChange::None:
            break;
    }
    // 11.
    if (m_p.renderer->vlcInstanceCount() > 0) {
        m_p.renderer->VLC_GetStatsBtnClick();
        if (m_host.shownReadouts().VideoWidth == QStringLiteral("- - - -") ||
            m_host.shownReadouts().VideoFormat == QStringLiteral("?")) {
            m_p.renderer->VLC_GetSizeBtnClick();
        }
    }

    // 12.
    if (const auto average = m_tickPeriod.tick(m_clock.tickMs())) {
        m_p.debug->showText(DebugReadout::DeltaAfficheTimeTxt,
                            *average < 0 ? QStringLiteral("???ms")
                                         : QString::number(*average) + QStringLiteral("ms"));
    }
    // 13-14.
    m_p.tsStatistics->TsStatisticsStep();

    // 15. The byte-flow LED.
    switch (byteFlow.step(m_p.tsStatistics->bytesThisTick(), m_host.lockLevels().BytesReceived)) {
        case ByteLedChange::SwitchOn: {
            if (std::exchange(m_streamStallLogged, false)) {
                m_host.Log(QStringLiteral("TS stream flows again"));
            }
            m_p.lockStatus->setBytesReceived(true);
            m_w.photo->setEnabled(true);
            // The same bitrate threshold drives the under-limit mark and the low-bitrate read-out.
            m_p.fecDisplay->showUnderLimitMark(m_p.fecDisplay->computedBitrateKbps() < 109.2);
            m_p.readouts->showTsBitrateLow(m_p.fecDisplay->computedBitrateKbps() < 109.2);
            // With bytes flowing the glass frame lets the picture behind it show.
            emit bytesFlowShown();
            break;
        }
        // Bytes stopped: every stream read-out goes back to its placeholder and the core's TS
        // average to 1.0. The video codec is chosen again while the reader still runs on a present
        // stream.
        case ByteLedChange::SwitchOff:
            // Still locked and read, yet nothing comes: said once, until the bytes come back.
            if (m_host.lockLevels().TsDataPresent && m_host.lockLevels().TsReaderRunning) {
                m_host.Log(QStringLiteral("TS stream stalled: no bytes while locked"));
                m_streamStallLogged = true;
            }
            m_p.lockStatus->setBytesReceived(false);
            m_w.photo->setEnabled(false);
            m_elsewhere.showVideoFormat(QStringLiteral("?"));
            m_p.lockStatus->showLockTime(QStringLiteral("- - - ms"));
            m_p.debug->showText(DebugReadout::VLC_PIDvideoTxt, QStringLiteral("- - - -"));
            m_p.debug->showText(DebugReadout::VLC_PIDaudioTxt, QStringLiteral("- - - -"));
            m_p.renderer->forgetTracks();
            m_elsewhere.showVideoWidth(QStringLiteral("- - - -"));
            m_elsewhere.showVideoHeight(QStringLiteral("- - - -"));
            m_elsewhere.clearStreamTexts();
            m_elsewhere.showInputBitrate(QStringLiteral("- - - - -"));
            m_host.receiverCore().setTsAverageSinceStart(1.0);
            if (m_host.lockLevels().TsReaderRunning && m_host.lockLevels().TsDataPresent) {
                m_p.playback->reselectVideoCodec();
            }
            break;
        case ByteLedChange::None:
            break;
    }

    // 16.
    m_p.constellation->traceStep();
    // 17.
    if (!m_p.extra->isHidden() && panelStepOffered(receiver::TickStep::IqOffsets)) {
        const receiver::TickReadings iq = tickReading(receiver::TickStep::IqOffsets);
        if (iq.dcOffsetI && iq.dcOffsetQ) {
            m_p.extra->showDcOffsets(*iq.dcOffsetI, *iq.dcOffsetQ);
        }
        if (iq.agc1Amm) {
            m_p.extra->showIqAmplitude(*iq.agc1Amm / 128.0);
        }
        if (iq.agc1Quad) {
            m_p.extra->showIqQuadrature(*iq.agc1Quad / 128.0);
        }
    }
    // 18.
    if (debugPanelVisible()) {
        m_p.fec->AfficheDelineatorStatus();
        AfficheViterbiStatus();
        m_p.tsStatistics->AfficheTsSpeed();
        m_p.tsStatistics->AfficheFIFOTsBitrate();
        m_p.debug->showText(DebugReadout::Compteur_mal_alignTxt,
                            QString::number(tsState.TsSyncErrors.load()));
        m_p.debug->showText(DebugReadout::Compteur_trop_courtTxt,
                            QString::number(tsState.TsIncompleteChunks.load()));
        m_p.debug->showText(DebugReadout::Compteur_trop_trop_courtTxt,
                            QString::number(tsState.TsShortReads.load()));
        m_p.debug->showText(DebugReadout::PacketInAnalyzeBufferTxt,
                            QString::number(psiCapture.ring().AnalysisCount.load() * 7) +
                                QStringLiteral(" packets"));
        if (m_p.programs->analysis().Tables) {
            m_p.debug->showText(DebugReadout::NbpacketsWithoutPayloadTxt,
                                QString::number(m_p.programs->analysis().Tables->NoPayloadPackets));
        }
        m_p.debug->showText(DebugReadout::txtPacketCount,
                            QString::number(tsState.TsTotalBytes.load() / 188));
        // When the step is not offered, empty readings stand in and fail ok, so nothing is shown.
        if (const receiver::TickReadings r = panelStepOffered(receiver::TickStep::DemodStatus3)
                                                 ? tickReading(receiver::TickStep::DemodStatus3)
                                                 : receiver::TickReadings{};
            r.ok(receiver::TickStep::DemodStatus3)) {
            m_p.debug->showText(DebugReadout::DSTATUS3txt,
                                platform::delphiFormat(QStringLiteral("$%x"), {r.dStatus3}));
        }
    }
    // 19. Without the constellation switch nothing is drawn.
    if (m_p.constellation->switchedOn()) {
        m_p.constellation->allowDrawing();
    }
    m_p.constellation->drawConstellationOnce();
    TickShown.reset();
}

// Describes what the core should read this tick, from the driver's chip addresses and clocks and
// the window's current controls. Each call bumps TickSerial, including the calls tickReading makes
// for inline reads. s2 is set when standard 2 is shown or DVB mode item 1 is chosen. Error
// counters are read only for TS display modes below item 3.
receiver::TickRequest TickDisplay::tickRequest() {
    receiver::TickRequest r;
    r.serial = ++TickSerial;
    r.nimType = m_host.receiverState().NimType;
    r.demodAddress = driver.DemodAddress;
    r.pathOffset = driver.DemodPathOffset;
    r.masterClock = driver.MasterClock;
    r.masterClockStv0910 = driver.MasterClockStv0910;
    r.agc2Ref = m_w.agc2Ref->value();
    // The LNA in front of input A is the second one.
    r.lnaAddress = m_w.inputChoice->itemIndex() == 1 ? m_host.nimProfile().lnaAddress
                                                     : m_host.nimProfile().secondLnaAddress;
    r.dvbModeIndex = m_p.fec->dvbModeItem();
    // liveStandard: the core fills in the standard it keeps.
    r.s2 = m_host.shownReadouts().Standard == 2 || r.dvbModeIndex == 1;
    r.readNoiseFrame = !m_w.stopNoise->isChecked();
    r.readPowerIq = !m_w.stopIq->isChecked();
    r.readErrorCounters = m_w.tsDisplayMode->itemIndex() < 3;
    // The lock time is read only until TS data is seen.
    r.lockTimeDue = !m_host.lockLevels().TsDataPresent;
    r.fecLocked = m_host.lockLevels().FecLock;
    r.readIqOffsets = !m_p.extra->isHidden();
    r.readDebugPanel = debugPanelVisible();
    if (r.readDebugPanel) {
        r.delineatorAddresses = m_p.fec->delineatorAddresses();
    }
    r.modcodType = m_p.fecDisplay->modcodType();
    r.ppmCalibration = m_host.receiverState().PpmCalibration;
    r.offsetSubtracted = m_host.shownReadouts().OffsetSubtracted;
    r.lock.searchAlgoItem = m_p.search->searchItem();
    r.lock.warmTextHidden = m_p.search->warmTextHidden();
    r.lock.infoProgramEmpty = m_host.shownReadouts().InfoProgram.isEmpty();
    r.lock.tsReaderRunning = tsState.TsThreadRunning;
    r.fec = m_p.fecDisplay->fecRequest();
    return r;
}

// Serves a step from the core's tick when that tick holds it. Otherwise it reads the chip with a
// fresh request, counting such extra reads while a core tick is being shown.
receiver::TickReadings TickDisplay::tickReading(receiver::TickStep step) {
    if (TickShown && TickShown->has(step)) {
        return *TickShown;
    }
    if (TickShown) {
        ++TickStepsReadByWindow;
    }
    receiver::TickReadings readings;
    m_host.receiverCore().readTunedStep(step, tickRequest(), readings);
    return readings;
}

// Adds a step to readings the caller already has, so that later decisions see it with the rest.
void TickDisplay::tickReadingInto(receiver::TickStep step, receiver::TickReadings& readings) {
    if (readings.has(step)) {
        return;
    }
    if (TickShown) {
        ++TickStepsReadByWindow;
    }
    m_host.receiverCore().readTunedStep(step, tickRequest(), readings);
}

// Takes a core tick. The in-flight mark is cleared and the core's tuning change confirmed first,
// even when exiting or waiting, so the next request can go out. During a wait the tick is dropped:
// the window's tuning, standard and code rate go back to the core, and a fresh tick is marked due.
void TickDisplay::tickMeasured(const receiver::TickReadings& readings) {
    TickInFlight = false;
    m_link.tuningConfirmed(readings.tuningWindowChange);
    if (m_host.exiting()) {
        return;
    }
    if (WaitPending) {
        // A wait from elsewhere holds the display: a fresh tick follows it. The core's tuning
        // goes back to the window's, which this tick's decisions never reached.
        m_link.resendTuning();
        // So do the standard and the code rate shown.
        m_host.receiverCore().setLiveStandard(m_host.shownReadouts().Standard);
        m_host.receiverCore().setCodeRateShown(
            {m_host.shownReadouts().Fec != kFecUnknown, m_p.fecDisplay->cnNeededDb()});
        m_tickDueAfterWait = true;
        return;
    }
    ++TicksShown;
    TickShown = readings;
    AfficheMesures();
}

// Logs the link's notices every tick. An unplugged board stays shown as unplugged, since nothing
// here clears that flag. A lost board is shown once, until the link answers again.
void TickDisplay::showBoardLinkStatus() {
    const receiver::BoardLinkStatus link = receiver::boardLinkStatus(i2c);
    for (const QString& line : link.notices) {
        m_host.Log(line);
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

// Core readings carry the answer. Without readings and with a threaded core, false is returned
// rather than touching the bus from this thread.
bool TickDisplay::demodNotAnswering() {
    if (TickShown) {
        return TickShown->demodNotAnswering;
    }
    // Without a tick's readings the core runs inline, on this thread.
    return !m_host.receiverCore().threaded() &&
           m_host.receiverCore().deviceNotAnswering(driver.DemodAddress);
}

// "Not answering" is repainted on every tick it lasts, while the recovery is painted once. For
// example: tick 1 shows it unknown, tick 2 answers and restores the kept values, tick 3 returns at
// once.
void TickDisplay::showDemodAnswering() {
    const bool unknown = !m_boardLostShown && !m_boardUnplugged && demodNotAnswering();
    if (!unknown && !std::exchange(m_demodUnknownShown, false)) {
        return;
    }
    m_p.lockStatus->showDemodLampsUnknown(unknown);
    if (unknown) {
        // Shown every tick it lasts: a step of the tick may have shown a kept value again.
        m_demodUnknownShown = true;
        m_p.lockStatus->showDemodState(kNotAnsweringText);
        m_p.readouts->showFecUnknown();
        m_p.measurements->showUnknown();
        m_p.fecDisplay->hideMargin();
        m_p.fecDisplay->hideVberText();
        return;
    }
    // Answering again: what is kept until the next readings replace it.
    m_p.lockStatus->showDemodState(m_host.shownReadouts().StandardText);
    m_p.readouts->showFecKept();
    m_p.measurements->showKept();
}

// Only the first call logs and shows; later calls return at once.
void TickDisplay::boardUnplugged() {
    if (m_boardUnplugged) {
        return;
    }
    m_boardUnplugged = true;
    m_host.Log(QStringLiteral("no more USB device: the board was unplugged"));
    showBoardLost(kUnpluggedText);
}

// Standard 0 with the given text takes the standard display; the lock panel shows the board as
// lost.
void TickDisplay::showBoardLost(const QString& text) {
    m_boardLostShown = true;
    m_elsewhere.showStandard(0, text);
    m_p.lockStatus->showBoardLost();
}

}  // namespace frontpanel
