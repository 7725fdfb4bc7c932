// Lock status: the demodulator's status registers turned into the front panel's LEDs and
// texts on every tick, and the TS lock that starts and stops the stream side.

#include <QTimer>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "platform/win_color.h"
#include "receiver/fec/fec_decisions.h"
#include "receiver/measurements/lock_status.h"
#include "receiver/measurements/status_steps.h"
#include "receiver/tuning/tuning_logic.h"

namespace frontpanel {

using namespace ::receiver;

// Builds the lock-status panel and the instrument widgets beside it. The panel gets two lookups
// instead of widgets: the playback graph's LED, and a test for whether a given LED is the extra
// panel's VLC LED. Its refresh-period signal sets the interval of tmrUpdate, which paces the
// ticks.
void TfrmMain::buildStatusControls() {
    m_lockStatus = new LockStatusPanel(
        *this, PanelInstruments, PanelReglages,
        {[this] { return m_playback->graphLed(); },
         [this](const controls::PictureLed* led) { return ExtraPanel->isVlcLed(led); }},
        this);
    connect(m_lockStatus, &LockStatusPanel::vlcPlayingShown, ExtraPanel,
            &ExtraSettingsPanel::showVlcLed);
    connect(m_lockStatus, &LockStatusPanel::refreshPeriodChosen, this,
            [this](int ms) { tmrUpdate->setInterval(ms); });
    // Every text label built here is 150 wide; only its name, parent and position differ.
    auto text = [](const char* name, QWidget* parent, int left, int top) {
        return panelLabel(parent, name, left, top, 150);
    };
    FecTxt = text("FecTxt", PanelInstruments, 360, 4);
    StopIQchk = flatCheck(QStringLiteral("Stop IQ"), PanelInstruments);
    StopIQchk->setObjectName(QStringLiteral("StopIQchk"));
    StopIQchk->setGeometry(606, 60, 84, 20);
    zScope1 = new controls::TzScope(QStringLiteral("zScope1"), PanelInstruments);
    zScope1->setGeometry(516, 60, 88, 90);
    zScope1->setMax(250);
    zScope1->setGridYstep(25);
    zScope1->setBeam1Color(controls::tcolor(0xFF00FF));
    zScope1->setAutoPush(true);
    IValTxt = text("IValTxt", PanelInstruments, 516, 22);
    QvalTxt = text("QvalTxt", PanelInstruments, 516, 40);
    // TS watchdog, a single shot after 1000 ms. AfficheDemodStatus starts it when the TS lamp
    // turns on and stops it when the lamp turns off, so it fires only after a full second of
    // unbroken lock.
    TimerLedTS_OK = new QTimer(this);
    TimerLedTS_OK->setObjectName(QStringLiteral("TimerLedTS_OK"));
    TimerLedTS_OK->setInterval(1000);
    TimerLedTS_OK->setSingleShot(true);
    connect(TimerLedTS_OK, &QTimer::timeout, this, &TfrmMain::TimerLedTS_OKTimer);
}

// Whether to restart is decided from `levels` by the receiver function of the same name. A
// threaded core gets a queued sequence. Otherwise the search object resets, pauses through the
// driver and searches directly. The timer is stopped on every path.
void TfrmMain::TimerLedTS_OKTimer() {
    // TS lock without data for a second: start the search again from cold.
    if (receiver::TimerLedTS_OKTimer(levels)) {
        if (core->threaded()) {
            coldResetFromWatchdog();
        } else {
            m_search->ResetColdBtnClick();
            driver.DelayMicroseconds(100);
            m_search->OnesearchClick();
        }
    }
    TimerLedTS_OK->stop();
}

// The mode-write count is taken from the search item before showColdStartQuietly changes that
// item. It therefore reflects the algorithm chosen before the reset.
void TfrmMain::coldResetFromWatchdog() {
    // The Reset button's steps: the cold item (its handler runs when the item changes, and
    // once more after), the warm start forgotten; their mode writes go to the core, then the
    // short search after them.
    const int modeWrites = receiver::coldResetModeWrites(m_search->searchItem());
    m_search->showColdStartQuietly();
    m_search->setWarmShown(false);
    // The first lambda runs with the core's driver and tuning state. The closure it returns runs
    // back on the window side. `modes` is captured by value so that it outlives the core call.
    tuningSequence(true,
                   [this, modeWrites](receiver::ReceiverCore&, boardlink::Stv09xxDriver& d,
                                      TuningState& t) -> std::function<void()> {
                       const auto modes = receiver::coldResetOnWatchdog(d, t, modeWrites);
                       return [this, modes] {
                           for (const auto& mode : modes) {
                               // An empty entry means that mode write failed. It is logged rather
                               // than shown.
                               if (mode) {
                                   m_lockStatus->showDemodMode(*mode);
                               } else {
                                   Log(QStringLiteral(" set demode mode raté"));
                               }
                           }
                       };
                   });
    oneSearch(true);
}

// The two checks cannot both hold: the first needs the TS reader stopped and the second needs it
// running. A click therefore does at most one of them.
void TfrmMain::ResetTSLedbtnClick() {
    if (levels.TsOk && !levels.BytesReceived && !levels.TsReaderRunning && !levels.TsDataPresent) {
        // DVB-S2 unless DVB-S is asked for: "Auto" with nothing decoded yet tries DVB-S2.
        fecPanel->ldpcPathQueued(!receiver::isDvbsChoice(LiveStandard, fecPanel->dvbModeItem()));
    }
    // With data flowing but no bytes counted, the playback graph is rebuilt.
    if (levels.TsOk && levels.TsReaderRunning && levels.TsDataPresent && !levels.BytesReceived) {
        // The bytes LED is forced on, and the photo button stays disabled while the format reads
        // "?", until the codec is reselected.
        m_lockStatus->setBytesReceived(true);
        ClickPhoto->setEnabled(false);
        showVideoFormat(QStringLiteral("?"));
        m_playback->reselectVideoCodec();
    }
}

// Reads the demodulator status for this tick, either from the core's snapshot or by a direct read,
// and stops silently if it cannot be read. The decision comes from lockDecision, given the core's
// published decision and the function that computes one from `in`.
void TfrmMain::AfficheDemodStatus() {
    receiver::TickReadings status = tickReading(receiver::TickStep::DemodStatus);
    if (!status.ok(receiver::TickStep::DemodStatus)) {
        return;
    }
    const std::uint8_t tsStatus = status.tsStatus;
    // These are handed on to AfficheTSStatus in the same tick, which takes them with std::exchange
    // so they are used at most once.
    TickTsStatus = tsStatus;
    TickTsDecided = status.decided.ts;
    receiver::DemodStatusInput in;
    in.found = receiver::decodeDemodStatus(status);
    in.levels = levels;
    in.firstLockPending = m_link.tuningState().FirstLockPending;
    in.dvbModeItem = fecPanel->dvbModeItem();
    in.infoProgramEmpty = readouts.InfoProgram.isEmpty();
    const receiver::DemodStatusDecision decision =
        lockDecision(status.decided.demod, in, &receiver::AfficheDemodStatus);
    const receiver::DemodStatusLevels& found = in.found;

    // The searching text is French only when config.Langue is exactly "Français"; any other
    // language gets English.
    switch (decision.standardText) {
        case receiver::StandardText::Searching:
            showStandard(decision.standard, config.Langue == QString::fromUtf8("Français")
                                                ? QStringLiteral("recherche")
                                                : QStringLiteral("searching"));
            break;
        case receiver::StandardText::S2Header:
            showStandard(decision.standard, QStringLiteral("S2 Header"));
            break;
        case receiver::StandardText::Dvbs2:
            showStandard(decision.standard, QStringLiteral("DVB-S2"));
            break;
        case receiver::StandardText::Dvbs:
            showStandard(decision.standard, QStringLiteral("DVB-S"));
            break;
    }
    // Standard 2 selects the DVB-S2 caption and loop-2 configuration; anything else selects the
    // DVB-S ones. If the CAR2 write fails, the method returns here. Lock LEDs, TS lamp and lock
    // handling are then skipped for this tick, but AfficheMesures still goes on to
    // AfficheTSStatus.
    if (decision.standardDecoded) {
        const bool dvbs2 = decision.standard == 2;
        m_lockStatus->showVberCaption(dvbs2 ? QStringLiteral("LDPC") : QStringLiteral("Vber"));
        const std::uint8_t car2cfg = receiver::car2CfgFor(registerPanel->loop2Algorithm(), dvbs2);
        if (!chipCommand([car2cfg](boardlink::Stv09xxDriver& chip) {
                return receiver::writeCar2Cfg(chip, car2cfg);
            })) {
            return;
        }
        PanelDebug->showErrorTypes(dvbs2);
        fecDisplay->SetErrorTypeControl();
    }

    m_lockStatus->setCarrierLock(decision.levels.CarrierLock);
    // Only 0 and 1 have their own text; 2, 3 or any higher value reads "timing locked". The text
    // appears only on the debug panel, at the end.
    const int timing = found.timing;
    const QString timingText = timing == 0   ? QStringLiteral("timing no locked")
                               : timing == 1 ? QStringLiteral("timing in process of being locked")
                                             : QStringLiteral("timing locked");
    m_lockStatus->setTimingLock(decision.levels.TimingLock);
    // LampChange::None leaves both the lamp and the watchdog as they are. The one-second watchdog
    // is therefore armed only on the change to lock.
    if (decision.tsOk == receiver::LampChange::On) {
        m_lockStatus->setTsOk(true);
        TimerLedTS_OK->start();
    } else if (decision.tsOk == receiver::LampChange::Off) {
        m_lockStatus->setTsOk(false);
        TimerLedTS_OK->stop();
    }

    // The field list names the only tuning field this change touches.
    changeTuning(
        [pending = decision.firstLockPending](TuningState& t) { t.FirstLockPending = pending; },
        {receiver::TuningField::FirstLockPending});
    if (decision.finalLock) {
        m_lockStatus->setDefinitiveLock(true);
        if (decision.firstLock) {
            if (decision.infoFromStandard) {
                showInfoProgram(readouts.StandardText);
            }
            // A failed LDPC set ends the method here. This skips the carrier target, the FEC and
            // warm-start handling and the debug readouts for this tick.
            if (decision.setLdpc && !fecPanel->setLdpcFromTick()) {
                return;
            }
            const receiver::TickReadings carrier = tickReading(receiver::TickStep::CarrierOffset);
            if (carrier.ok(receiver::TickStep::CarrierOffset)) {
                // The raw offset is converted for the NIM type into the demodulator's sense. It is
                // then kept in three places: TargetDeviationKhz, the tuning display and the core's
                // tuning state.
                const auto khz = static_cast<std::int32_t>(
                    receiver::demodulatorSenseKhz(state.NimType, carrier.carrierOffsetKhz));
                TargetDeviationKhz = khz;
                m_tuning->showCarrierTarget(khz);
                changeTuning([khz](TuningState& t) { t.CarrierTargetKhz = khz; },
                             {receiver::TuningField::CarrierTargetKhz});
            }
        }
        // Both branches are checked in turn, so if both ran, DemodStandard would end at 2.
        if (decision.dvbsRuns) {
            DemodStandard = 1;
            if (decision.dvbsFec.known) {
                m_lockStatus->setFecKnown(*decision.dvbsFec.known);
            }
            if (decision.dvbsFec.show) {
                fecDisplay->AfficheFec();
            }
            m_lockStatus->setFecLock(decision.dvbsFec.lock);
        }
        if (decision.dvbs2Runs) {
            DemodStandard = 2;
            // Read into the status's readings, so that the core decides with the status.
            tickReadingInto(receiver::TickStep::ModcodRegisters, status);
            TickTsDecided = status.decided.ts;
            // modcodSteady stays empty unless the modcod registers were actually read this tick.
            receiver::FecModcodInput now{levels, std::nullopt, found.ldpcLock};
            if (status.ok(receiver::TickStep::ModcodRegisters)) {
                now.modcodSteady = receiver::modcodSteady(status.modcodRegs);
            }
            const receiver::FecDecision fec = lockDecision(
                status.decided.dvbs2Fec, now,
                [](const receiver::FecModcodInput& n) { return receiver::fecFromModcod(n); });
            if (fec.known) {
                m_lockStatus->setFecKnown(*fec.known);
            }
            if (fec.show) {
                fecDisplay->AfficheAndOptimiseModCod();
            }
            m_lockStatus->setFecLock(fec.lock);
        }
        // When a warm start is possible, WarmStartArmed is only ever set here, never cleared. Both
        // fields are listed even when `arm` is false.
        const receiver::WarmStartInput warmNow{m_search->searchItem(), levels.FecLock,
                                               m_search->warmTextHidden()};
        const receiver::WarmStartDecision warm = lockDecision(
            status.decided.warm, warmNow,
            [](const receiver::WarmStartInput& n) { return receiver::warmStartAfterLock(n); });
        if (warm.possible) {
            changeTuning(
                [arm = warm.arm](TuningState& t) {
                    t.WarmStartPossible = true;
                    if (arm) {
                        t.WarmStartArmed = true;
                    }
                },
                {receiver::TuningField::WarmStartPossible, receiver::TuningField::WarmStartArmed});
            m_search->setWarmShown(true);
        }
    } else {
        // Loss of final lock: the standard becomes 0, and the FEC, lock and TS LEDs all go off
        // before any new search.
        DemodStandard = 0;
        // Queued to the core when it has a thread, ahead of the search the loss restarts.
        fecPanel->stopLdpcFromTick();
        fecDisplay->fecUnknownSteps();
        m_lockStatus->setDefinitiveLock(false);
        m_lockStatus->setFecKnown(false);
        m_lockStatus->setFecLock(false);
        m_lockStatus->setTsOk(false);
        if (decision.searchAgain) {
            oneSearch(true);
        }
    }
    // The TS status byte is shown in hex. The three debug registers are read on the core side, and
    // the returned closure shows them on the window side. Labels and values are paired by index,
    // so the label order follows the order readTsDebugRegisters returns them in. An unread value
    // leaves its label as it was.
    if (debugPanelVisible()) {
        PanelDebug->showText(DebugReadout::TimingstatusTxt, timingText);
        PanelDebug->showText(DebugReadout::TSstatusTxt,
                             platform::delphiFormat(QStringLiteral("$%x"), {tsStatus}));
        const std::vector<DebugReadout> labels = {
            DebugReadout::TSSTATELtxt, DebugReadout::TSstatus2Txt, DebugReadout::TSDEBUGLtxt};
        coreRead([panel = PanelDebug,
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

// `then` is the rest of the tick. Every branch ends in `then`, directly or after a deferWait. The
// exception is when deferWait finds the window exiting, in which case the rest of the tick never
// runs.
void TfrmMain::AfficheTSStatus(std::function<void()> then) {
    std::uint8_t tsStatus = 0;
    // The TS byte comes from, in order: the value AfficheDemodStatus stored this tick; a fresh
    // TsStatus read, whose published decision then replaces the stored one; or nothing, in which
    // case only `then` runs.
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
    const bool locked = receiver::tsOutputLocked(tsStatus);
    // Every tick with TS lock asks libVLC to play until it does, also when the renderer was
    // switched during the lock.
    auto done = [this, then, locked] {
        if (locked) {
            m_renderer->vlcPlayRequestStep();
        }
        if (then) {
            then();
        }
    };
    // The reader gets half a second to start or stop; the window paints meanwhile.
    auto startStream = [this, done] {
        TsPresent = true;
        if (!TsThreadRunning && tsReaderExists()) {
            resumeTsReader();
            deferWait(500, [this, done](bool waited) {
                // The reader may have gone meanwhile (a NIM reset from a button).
                if (waited && tsReaderExists()) {
                    TsThreadRunning = true;
                }
                done();
            });
            return;
        }
        done();
    };
    // Any AutoPID setting other than exactly "no" arms automatic PID selection.
    auto armAutoPid = [this] {
        if (config.AutoPID != QStringLiteral("no")) {
            m_programs->setAutoPid(true);
        }
    };
    // A reader whose resume or suspend wait failed on an earlier tick is retried here, so its
    // running flag always catches up with the lock.
    const receiver::TsStatusInput now{locked, levels.TsDataPresent, TsThreadRunning,
                                      m_link.tuningState().WarmStartArmed};
    switch (lockDecision(published, now, [](const receiver::TsStatusInput& n) {
        return receiver::AfficheTSStatus(n);
    })) {
        case receiver::TsStatusStep::RetryStart:
        case receiver::TsStatusStep::WarmStart:
            startStream();
            break;
        case receiver::TsStatusStep::RetryStop:
            suspendTsReader();
            deferWait(500, [this, done](bool waited) {
                if (waited) {
                    TsThreadRunning = false;
                }
                done();
            });
            break;
        // The lock time is read only on the first data after lock, then shown rounded to whole
        // milliseconds.
        case receiver::TsStatusStep::FirstData:
            if (const receiver::TickReadings lock = tickReading(receiver::TickStep::LockTime);
                lock.ok(receiver::TickStep::LockTime)) {
                m_lockStatus->showLockTime(
                    platform::delphiFormat(QStringLiteral("%.0n ms"), {lock.lockTimeMs}));
            }
            m_lockStatus->setTsDataPresent(true);
            startStream();
            break;
        case receiver::TsStatusStep::Steady:
            TsPresent = false;
            done();
            break;
        case receiver::TsStatusStep::Nothing:
            done();
            break;
        // With the reader running, stopping takes two 500 ms waits, about one second. If the first
        // wait fails, `done` runs without clearing the running flag or arming auto PID. Without a
        // running reader, auto PID is armed at once.
        case receiver::TsStatusStep::DataLost:
            m_lockStatus->setTsDataPresent(false);
            if (m_renderer->vlcInstanceCount() > 0) {
                m_renderer->VLC_btnStopClick();
                m_renderer->forgetVideoSize();
            }
            TsPresent = false;
            if (TsThreadRunning && tsReaderExists()) {
                suspendTsReader();
                deferWait(500, [this, done, armAutoPid](bool waited) {
                    if (!waited) {
                        done();
                        return;
                    }
                    TsThreadRunning = false;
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

// While WaitPending is set, AfficheMesures and tickMeasured only note that a tick is due. After
// `then` runs, that tick is shown, unless `then` itself started another wait. Chained waits, such
// as the two in DataLost, therefore hold the tick until the last one ends. The delay length comes
// from m_clock.timerMs.
void TfrmMain::deferWait(std::uint32_t ms, std::function<void(bool waited)> then) {
    WaitPending = true;
    QTimer::singleShot(static_cast<int>(m_clock.timerMs(ms)), this, [this, then] {
        WaitPending = false;
        // What was left to do after the wait would run on a board already switched off.
        if (exiting()) {
            return;
        }
        // A wait of nothing: false where the busy-wait would have failed (no counter).
        then(driver.DelayMicroseconds(0));
        if (!WaitPending && std::exchange(m_tickDueAfterWait, false)) {
            AfficheMesures();
        }
    });
}

// Shown only when the debug panel offers this step; the status bits are shown in hex.
void TfrmMain::AfficheViterbiStatus() {
    if (!panelStepOffered(receiver::TickStep::ViterbiStatus)) {
        return;
    }
    if (const receiver::TickReadings r = tickReading(receiver::TickStep::ViterbiStatus);
        r.ok(receiver::TickStep::ViterbiStatus)) {
        PanelDebug->showText(
            DebugReadout::ViterbiStatusTxt,
            platform::delphiFormat(QStringLiteral("$%x"),
                                   {receiver::viterbiStatusBits(r.viterbiStatus)}));
    }
}

// On a threaded core the first call only sends a request; TickInFlight blocks a second one until
// tickMeasured clears it. tickMeasured then stores the snapshot and calls back here, and this time
// the display runs from TickShown. Without a thread, TickShown stays empty and each step reads the
// chip directly.
void TfrmMain::AfficheMesures() {
    if (exiting()) {
        return;
    }
    if (WaitPending) {
        m_tickDueAfterWait = true;
        return;
    }
    // On its own thread the core reads the chip first; the display follows its snapshot.
    if (core->threaded() && !TickShown) {
        if (!TickInFlight) {
            TickInFlight = true;
            receiver::TickRequest request = tickRequest();
            // The core ends the tick with the TS statistics, from what the reader counted by then.
            request.tsStatistics = m_tsStatistics->tsStatisticsRequest();
            core->requestTick(request);
        }
        return;
    }
    drainReaderMail();
    showBoardLinkStatus();
    // 1. The constellation thread does not draw while the tick reads the demodulator.
    m_constellation->holdDrawing();
    // 2.
    if (ZoomState == 0 || ZoomState == 4 || ExpertOnOffTag == 1) {
        // The window position is saved only in zoom states 0 or 4, or with the expert tag at 1.
        WindowTopSaved = static_cast<std::uint16_t>(y());
        WindowLeftSaved = static_cast<std::uint16_t>(x());
    }
    // 3-4. The picture probe and the automatic format.
    if (!VideoGlassPanel->isHidden() && m_playback->PictureProbe() &&
        readouts.VideoFormat == QStringLiteral("?")) {
        m_playback->AutomaticVideoFormat();
    }
    // 5.
    if (nim.hasLna) {
        ReadLNAregisters();
    }
    // 6. The status display sets what the later steps read in the same tick.
    TickTsStatus.reset();
    TickTsDecided.reset();
    m_measurements->AfficheRFlevelSTV0903();
    m_measurements->AfficheCarrierLockSTV0903();
    AfficheDemodStatus();
    // Steps 7 to 19 run as AfficheTSStatus's continuation. They can come up to a second later,
    // after reader waits, or not at all if the window is exiting.
    AfficheTSStatus([this] { afficheMesuresRest(); });
}

void TfrmMain::afficheMesuresRest() {
    m_measurements->AfficheCarrierDeviation();
    m_symbolRate->AfficheSymbolrateDeviationAndCarrierWidth();
    m_measurements->AfficheTimingLock();
    AfficheMER();
    if (!StopNoiseChk->isChecked()) {
        m_measurements->AfficheNoise();
    }
    fecDisplay->AfficheVber();
    fecDisplay->AfficheErreurs();
    showDemodAnswering();

    // 7.
    if (!StopIQchk->isChecked()) {
        const receiver::TickReadings iq = tickReading(receiver::TickStep::PowerIq);
        if (iq.ok(receiver::TickStep::PowerIq)) {
            // The same two bytes go to the text fields and to the scope's two channels.
            const std::uint8_t powerI = iq.powerI, powerQ = iq.powerQ;
            IValTxt->setText(QString::number(powerI));
            QvalTxt->setText(QString::number(powerQ));
            zScope1->setChannel1(powerI);
            zScope1->setChannel2(powerQ);
        }
    }
    // 8.
    if (!ExtraPanel->isHidden()) {
        m_measurements->AfficheEqualizer();
        registerPanel->getIQswapState();
    }
    // 9. The MER tone on every third tick, from 2.0 dB up.
    m_measurements->merToneStep();

    // 10. The TS reader's LED, the second board line and the tone in "TS" mode follow the
    // reader.
    const bool stv0910 = nim.isStv0910();
    const bool outputB = stv0910 && state.twoOutputBoard() && m_lnb->toneOnOutputB();
    const bool tsTone = m_lnb->toneItem() == 2;
    const auto readerLine = [&](bool on) {
        const receiver::ReaderLineParams p{on, tsTone, stv0910, outputB};
        chipCommand([p](boardlink::Stv09xxDriver& d) {
            receiver::showReaderLine(d, p);
            return true;
        });
    };
    // The LED changes only when the window's reader flag and the lamp level differ. On the way
    // off, the stream texts and the computed bitrate are cleared as well.
    switch (receiver::lampChange(TsThreadRunning, levels.TsReaderRunning)) {
        case receiver::LampChange::On:
            m_lockStatus->setTsReaderRunning(true);
            readerLine(true);
            break;
        case receiver::LampChange::Off:
            m_lockStatus->setTsReaderRunning(false);
            clearStreamTexts();
            fecDisplay->clearComputedBitrate();
            readerLine(false);
            break;
        case receiver::LampChange::None:
            break;
    }
    // 11.
    if (m_renderer->vlcInstanceCount() > 0) {
        m_renderer->VLC_GetStatsBtnClick();
        if (readouts.VideoWidth == QStringLiteral("- - - -") ||
            readouts.VideoFormat == QStringLiteral("?")) {
            m_renderer->VLC_GetSizeBtnClick();
        }
    }

    // 12.
    if (const auto average = tickPeriod.tick(m_clock.tickMs())) {
        PanelDebug->showText(DebugReadout::DeltaAfficheTimeTxt,
                             *average < 0 ? QStringLiteral("???ms")
                                          : QString::number(*average) + QStringLiteral("ms"));
    }
    // 13-14.
    m_tsStatistics->TsStatisticsStep();

    // 15. The byte-flow LED.
    switch (byteFlow.step(m_tsStatistics->bytesThisTick(), levels.BytesReceived)) {
        case ByteLedChange::SwitchOn: {
            if (std::exchange(m_streamStallLogged, false)) {
                Log(QStringLiteral("TS stream flows again"));
            }
            m_lockStatus->setBytesReceived(true);
            ClickPhoto->setEnabled(true);
            fecDisplay->showUnderLimitMark(fecDisplay->computedBitrateKbps() < 109.2);
            setTextColour(TSbitrateTxt,
                          fecDisplay->computedBitrateKbps() < 109.2 ? 0xF0CAA6 : 0xFFFFFF);
            // With bytes flowing the glass frame lets the picture behind it show.
            if (!VideoGlassPanel->isHidden()) {
                GlassTransparent = true;
                QPalette palette = VideoGlassPanel->palette();
                palette.setBrush(QPalette::Window, QBrush(Qt::transparent));
                VideoGlassPanel->setPalette(palette);
            }
            break;
        }
        // Every stream readout goes back to its placeholder and the core's TS average restarts at
        // 1.0. The codec is reselected only while the reader runs with data present.
        case ByteLedChange::SwitchOff:
            // Still locked and read, yet nothing comes: said once, until the bytes come back.
            if (levels.TsDataPresent && levels.TsReaderRunning) {
                Log(QStringLiteral("TS stream stalled: no bytes while locked"));
                m_streamStallLogged = true;
            }
            m_lockStatus->setBytesReceived(false);
            ClickPhoto->setEnabled(false);
            showVideoFormat(QStringLiteral("?"));
            m_lockStatus->showLockTime(QStringLiteral("- - - ms"));
            PanelDebug->showText(DebugReadout::VLC_PIDvideoTxt, QStringLiteral("- - - -"));
            PanelDebug->showText(DebugReadout::VLC_PIDaudioTxt, QStringLiteral("- - - -"));
            m_renderer->forgetTracks();
            showVideoWidth(QStringLiteral("- - - -"));
            showVideoHeight(QStringLiteral("- - - -"));
            clearStreamTexts();
            showInputBitrate(QStringLiteral("- - - - -"));
            core->setTsAverageSinceStart(1.0);
            if (levels.TsReaderRunning && levels.TsDataPresent) {
                m_playback->reselectVideoCodec();
            }
            break;
        case ByteLedChange::None:
            break;
    }

    // 16.
    m_constellation->traceStep();
    // 17.
    if (!ExtraPanel->isHidden() && panelStepOffered(receiver::TickStep::IqOffsets)) {
        const receiver::TickReadings iq = tickReading(receiver::TickStep::IqOffsets);
        if (iq.dcOffsetI && iq.dcOffsetQ) {
            ExtraPanel->showDcOffsets(*iq.dcOffsetI, *iq.dcOffsetQ);
        }
        if (iq.agc1Amm) {
            ExtraPanel->showIqAmplitude(*iq.agc1Amm / 128.0);
        }
        if (iq.agc1Quad) {
            ExtraPanel->showIqQuadrature(*iq.agc1Quad / 128.0);
        }
    }
    // 18.
    if (debugPanelVisible()) {
        fecPanel->AfficheDelineatorStatus();
        AfficheViterbiStatus();
        m_tsStatistics->AfficheTsSpeed();
        m_tsStatistics->AfficheFIFOTsBitrate();
        PanelDebug->showText(DebugReadout::Compteur_mal_alignTxt,
                             QString::number(tsState.TsSyncErrors.load()));
        PanelDebug->showText(DebugReadout::Compteur_trop_courtTxt,
                             QString::number(tsState.TsIncompleteChunks.load()));
        PanelDebug->showText(DebugReadout::Compteur_trop_trop_courtTxt,
                             QString::number(tsState.TsShortReads.load()));
        PanelDebug->showText(DebugReadout::PacketInAnalyzeBufferTxt,
                             QString::number(psiCapture.ring().AnalysisCount.load() * 7) +
                                 QStringLiteral(" packets"));
        if (m_programs->analysis().Tables) {
            PanelDebug->showText(DebugReadout::NbpacketsWithoutPayloadTxt,
                                 QString::number(m_programs->analysis().Tables->NoPayloadPackets));
        }
        PanelDebug->showText(DebugReadout::txtPacketCount,
                             QString::number(tsState.TsTotalBytes.load() / 188));
        if (const receiver::TickReadings r = panelStepOffered(receiver::TickStep::DemodStatus3)
                                                 ? tickReading(receiver::TickStep::DemodStatus3)
                                                 : receiver::TickReadings{};
            r.ok(receiver::TickStep::DemodStatus3)) {
            PanelDebug->showText(DebugReadout::DSTATUS3txt,
                                 platform::delphiFormat(QStringLiteral("$%x"), {r.dStatus3}));
        }
    }
    // 19. Without the constellation switch nothing is drawn.
    if (m_constellation->switchedOn()) {
        m_constellation->allowDrawing();
    }
    m_constellation->drawConstellationOnce();
    TickShown.reset();
}

// TickSerial grows on every call, including the direct reads from tickReading and tickReadingInto,
// not once per tick.
receiver::TickRequest TfrmMain::tickRequest() {
    receiver::TickRequest r;
    r.serial = ++TickSerial;
    r.nimType = state.NimType;
    r.demodAddress = driver.DemodAddress;
    r.pathOffset = driver.DemodPathOffset;
    r.masterClock = driver.MasterClock;
    r.masterClockStv0910 = driver.MasterClockStv0910;
    r.agc2Ref = AGC2RefBar->value();
    // The LNA in front of input A is the second one.
    r.lnaAddress = FplugChoiceRg->itemIndex() == 1 ? nim.lnaAddress : nim.secondLnaAddress;
    r.dvbModeIndex = fecPanel->dvbModeItem();
    // liveStandard: the core fills in the standard it keeps.
    r.s2 = LiveStandard == 2 || r.dvbModeIndex == 1;
    r.readNoiseFrame = !StopNoiseChk->isChecked();
    r.readPowerIq = !StopIQchk->isChecked();
    // Error counters are read only for display modes below 3. The lock time is due until TS data
    // is present.
    r.readErrorCounters = TSdisplayModeRg->itemIndex() < 3;
    r.lockTimeDue = !levels.TsDataPresent;
    r.fecLocked = levels.FecLock;
    r.readIqOffsets = !ExtraPanel->isHidden();
    r.readDebugPanel = debugPanelVisible();
    if (r.readDebugPanel) {
        r.delineatorAddresses = fecPanel->delineatorAddresses();
    }
    r.modcodType = fecDisplay->modcodType();
    r.ppmCalibration = state.PpmCalibration;
    r.offsetSubtracted = readouts.OffsetSubtracted;
    r.lock.searchAlgoItem = m_search->searchItem();
    r.lock.warmTextHidden = m_search->warmTextHidden();
    r.lock.infoProgramEmpty = readouts.InfoProgram.isEmpty();
    r.lock.tsReaderRunning = TsThreadRunning;
    r.fec = fecDisplay->fecRequest();
    return r;
}

// A snapshot that holds the step is returned whole. Otherwise the core reads the step directly
// into fresh readings. Each such read made while a snapshot exists is counted in
// TickStepsReadByWindow.
receiver::TickReadings TfrmMain::tickReading(receiver::TickStep step) {
    if (TickShown && TickShown->has(step)) {
        return *TickShown;
    }
    if (TickShown) {
        ++TickStepsReadByWindow;
    }
    receiver::TickReadings readings;
    core->readTunedStep(step, tickRequest(), readings);
    return readings;
}

// Steps already in `readings` are kept. Only a missing step is read, into the caller's readings.
void TfrmMain::tickReadingInto(receiver::TickStep step, receiver::TickReadings& readings) {
    if (readings.has(step)) {
        return;
    }
    if (TickShown) {
        ++TickStepsReadByWindow;
    }
    core->readTunedStep(step, tickRequest(), readings);
}

// TickInFlight is cleared and the tuning confirmed before the exiting check, so both happen even
// during exit. A snapshot that arrives during a wait is dropped and the core is resynchronised.
// Because TickShown stays empty, the due tick that follows the wait requests a new one.
void TfrmMain::tickMeasured(const receiver::TickReadings& readings) {
    TickInFlight = false;
    m_link.tuningConfirmed(readings.tuningWindowChange);
    if (exiting()) {
        return;
    }
    if (WaitPending) {
        // A wait from elsewhere holds the display: a fresh tick follows it. The core's tuning
        // goes back to the window's, which this tick's decisions never reached.
        m_link.resendTuning();
        // So do the standard and the code rate shown.
        core->setLiveStandard(LiveStandard);
        // The code rate counts as shown whenever the FEC readout is not kFecUnknown; it is sent
        // with the C/N needed in dB.
        core->setCodeRateShown({readouts.Fec != kFecUnknown, fecDisplay->cnNeededDb()});
        m_tickDueAfterWait = true;
        return;
    }
    ++TicksShown;
    TickShown = readings;
    AfficheMesures();
}

// Used both when the reader LED goes off and when bytes stop. It also restarts the core's TS byte
// count and clears the statistics.
void TfrmMain::clearStreamTexts() {
    ByteReceivedTxt->setText(QStringLiteral("-----kb/s"));
    showInputBitrate(QStringLiteral("-----kb/s"));
    TS_bitrateTxt->setText(QStringLiteral("-----kb/s"));
    setTextColour(TS_bitrateTxt, 0xFFFF00);
    showTsBitrate(QStringLiteral("- - - - - - - - kb/s"));
    setTextColour(TSbitrateTxt, 0xFFFFFF);
    core->restartTsByteCount();
    m_tsStatistics->clearStatistics();
    m_tsStatistics->showSharesUnknown();
    fecDisplay->showUnderLimitMark(false);
}

}  // namespace frontpanel

namespace frontpanel {

// The mail is taken once per call. An empty analyseTimer leaves the analysis as it is; true starts
// it and false stops it. Lost data turns the data LED off and treats the board as unplugged.
// Recording is followed on every call, and each queued text becomes an error box.
void TfrmMain::drainReaderMail() {
    const stream::ReaderMailbox::Mail mail = readerMail.take();
    if (mail.analyseTimer) {
        if (*mail.analyseTimer) {
            m_programs->startAnalysis();
        } else {
            m_programs->stopAnalysis();
        }
    }
    if (mail.dataLost) {
        m_lockStatus->setTsDataPresent(false);
        boardUnplugged();
    }
    for (const QString& line : mail.logLines) {
        Log(line);
    }
    m_streamOutputs->followRecording();
    for (const QString& text : mail.boxes) {
        m_boxes.show(platform::BoxKind::Error, text);
    }
}

// Blocks the window thread for the 500 000 µs pause, and creates the reader only if that pause
// succeeds.
void TfrmMain::StartGetTSThread() {
    if (FGetTSThread) {
        stopTsReader();
    }
    if (driver.DelayMicroseconds(500'000)) {
        createTsReader();
    }
}

// The same stop and pause as StartGetTSThread, but without blocking. `then` runs whether or not a
// reader was created, though not when the window is exiting.
void TfrmMain::StartGetTSThreadThen(std::function<void()> then) {
    if (FGetTSThread) {
        stopTsReader();
    }
    deferWait(500, [this, then](bool waited) {
        if (waited) {
            createTsReader();
        }
        if (then) {
            then();
        }
    });
}

// Creates the reader and connects its four sinks.
void TfrmMain::createTsReader() {
    // What the reader asks of the window waits in the mail, which the window thread reads on
    // its next tick (or sooner, from its mail timer).
    FGetTSThread = std::make_unique<stream::TsReader>(usb, tsState, readerMail, m_clock);
    FGetTSThread->setSinks({&psiCapture, &recorder, &udpOutput, &playerFeed});
    recorder.setOmId(config.OM_ID);
    // Once the reader is waiting paused, the byte count is zeroed and TsThreadRunning set false.
    // The next TS-lock decision in AfficheTSStatus then sees the reader as stopped and resumes it
    // through startStream.
    FGetTSThread->start(true);
    // Running and paused at once: it waits for the first TS lock.
    FGetTSThread->waitPaused(1000);
    tsState.TsBytesRead = 0;
    TsThreadRunning = false;
}

}  // namespace frontpanel
