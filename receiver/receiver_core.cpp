/*
 * Runs every chip step of the receiver on one core thread and keeps the state those steps share
 * with the window. Work comes in through post, which queues a command for the core thread in
 * Threaded mode and otherwise runs it on the caller. run takes commands in order and takes
 * scheduled constellation samples between them. A tick goes requestTick, measureTuned, measure,
 * then readStep per register group, whose decide calls turn each read into measurements, lock
 * levels, code rate and C/N margin. Readings and callbacks go back through takeReadings and
 * takeResults after tickReady or resultsReady.
 */
#include "receiver/receiver_core.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <utility>

#include "boardlink/demod_measurements.h"
#include "boardlink/stv09xx_regs.h"
#include "boardlink/tuners.h"
#include "receiver/fec/fec_decisions.h"
#include "receiver/fec/fec_logic.h"
#include "receiver/loops/chip_controls.h"
#include "receiver/measurements/lock_status.h"
#include "receiver/measurements/measurements.h"
#include "receiver/measurements/signal_logic.h"
#include "receiver/measurements/status_steps.h"
#include "receiver/startup/nim_profile.h"
#include "receiver/tuning/tuning_logic.h"
#include "stream/ts_reader.h"

namespace receiver {

namespace {

namespace reg = boardlink::reg;

bool isStv0910(std::uint8_t nimType) {
    return NimProfile::forType(nimType).isStv0910();
}

std::uint16_t at(std::uint16_t path1Address, std::uint16_t pathOffset) {
    return static_cast<std::uint16_t>(path1Address - pathOffset);
}

}  // namespace

ReceiverCore::ReceiverCore(d2xx::Library& library, platform::MessageBoxes& boxes,
                           platform::DelayClock& clock, Mode mode)
    : m_relayLibrary(library, relay),
      m_relayBoxes(boxes),
      usb(m_relayLibrary, m_relayBoxes),
      i2c(usb, clock, m_relayBoxes),
      oled(i2c, clock),
      digole(i2c, clock),
      m_mode(mode) {
    i2c.Relay = &relay;
    // Shown by the window's thread; at once when raised there.
    m_relayBoxes.toWindow = [this](platform::BoxKind kind, const QString& text) {
        // A box raised on the object's own thread is shown at once; from any other thread it is
        // parked under m_boxMutex and showWaitingBox shows it on that thread, the blocking
        // connection holding the raising thread until then.
        if (QThread::currentThread() == thread()) {
            m_relayBoxes.showHere(kind, text);
        } else {
            {
                const std::lock_guard<std::mutex> lock(m_boxMutex);
                m_boxWaiting = std::make_pair(kind, text);
            }
            QMetaObject::invokeMethod(this, "showWaitingBox", Qt::BlockingQueuedConnection);
        }
    };
    // Only to wake the window's loop (see runAndWait).
    connect(
        this, &ReceiverCore::relayCallDone, this, [] {}, Qt::QueuedConnection);
    if (m_mode == Mode::Threaded) {
        // The thread starts only after every member is built; its id becomes the bus's home
        // thread, which decideTsStatistics compares against.
        m_thread = std::thread([this] { run(); });
        i2c.HomeThread = m_thread.get_id();
    }
}

ReceiverCore::~ReceiverCore() {
    stop();
}

void ReceiverCore::run() {
    // m_mutex is held except while a command or a sample read runs, so posts and sampling changes
    // only land between steps.
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        waitForWork(lock);
        // A due sample goes before the next queued command, so queued commands do not hold samples
        // back.
        if (constellationSampleDue()) {
            sampleConstellation(lock);
            continue;
        }
        // waitForWork returns with an empty queue only when stopping or a sample is due, so
        // commands posted before stop still run before the thread ends.
        if (m_queue.empty()) {
            return;  // stopping, and what was posted has run
        }
        std::function<void()> command = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        command();
        lock.lock();
        // m_done counts finished commands; drain compares it with m_posted.
        ++m_done;
        m_doneWake.notify_all();
    }
}

boardlink::Stv09xxDriver ReceiverCore::driverFor(const TickRequest& request) {
    // A fresh driver is built for every step, so its demodulator address, path offset and clocks
    // always match that request.
    boardlink::Stv09xxDriver d(i2c);
    d.DemodAddress = request.demodAddress;
    d.DemodPathOffset = request.pathOffset;
    d.MasterClock = request.masterClock;
    d.MasterClockStv0910 = request.masterClockStv0910;
    return d;
}

void ReceiverCore::readStep(TickStep step, const TickRequest& q, TickReadings& r) {
    boardlink::Stv09xxDriver d = driverFor(q);
    const std::uint16_t offset = q.pathOffset;
    bool ok = false;
    switch (step) {
        case TickStep::LnaGain:
            ok = boardlink::ReadVglnaGain(d, q.lnaAddress, r.lnaGainDb);
            break;
        case TickStep::RfLevel:
            r.agc1Ok = boardlink::ReadAgc1Gain(d, q.nimType, r.agc1Raw, r.agc1Gain, offset);
            r.agc2Ok = boardlink::ReadAgc2Gain(d, q.nimType, q.symbolRateKs, q.agc2Ref, r.agc2Raw,
                                               r.agc2Gain, r.agc2Min, r.agc2Max, offset);
            // Each AGC's own flag is kept, so the RF level can still use one gain when the other
            // read failed.
            ok = r.agc1Ok && r.agc2Ok;
            break;
        case TickStep::CarrierLock:
            ok = boardlink::ReadCarrierLockIndicator(d, r.ldi, offset);
            break;
        case TickStep::DemodStatus:
            ok = boardlink::ReadDemodStatus(d, r.dmdState, r.dStatus, r.vStatusVit, r.pdelStatus1,
                                            r.tsStatus, offset);
            break;
        case TickStep::PunctureRate:
            ok = boardlink::ReadPunctureRate(d, r.puncture, offset);
            break;
        case TickStep::ModcodRegisters:
            // The three reads stop at the first failure, leaving the later registers as they were.
            ok = d.Read_register(d.DemodAddress, at(reg::DMDMODCOD, offset), r.modcodRegs[0]) &&
                 d.Read_register(d.DemodAddress, at(reg::PLHMODCOD, offset), r.modcodRegs[1]) &&
                 d.Read_register(d.DemodAddress, at(reg::PDELSTATUS2, offset), r.modcodRegs[2]);
            break;
        case TickStep::TsStatus:
            ok = d.Read_register(d.DemodAddress, at(reg::TSSTATUS, offset), r.tsStatus);
            break;
        case TickStep::LockTime:
            ok = boardlink::ReadLockTime(d, q.nimType, r.lockTimeMs);
            break;
        case TickStep::CarrierOffset:
            ok = boardlink::ReadCarrierOffset(d, q.nimType, r.carrierOffsetKhz, offset);
            break;
        case TickStep::SymbolRate:
            ok = isStv0910(q.nimType)
                     ? boardlink::ReadSymbolRateStv0910(d, r.symbolRate, r.symbolRateOffset,
                                                        r.sfr[0], r.sfr[1], r.sfr[2], r.sfr[3])
                     : boardlink::ReadSymbolRate(d, r.symbolRate, r.symbolRateOffset, r.sfr[0],
                                                 r.sfr[1], r.sfr[2], r.sfr[3], offset);
            break;
        case TickStep::TimingLock:
            ok = boardlink::ReadTimingLock(d, r.timingLock, offset);
            break;
        case TickStep::CarrierToNoise:
            if (q.s2) {
                ok = isStv0910(q.nimType)
                         ? boardlink::MeasureCnDvbs2Stv0910(d, r.cnRaw, r.cn, offset)
                         : boardlink::MeasureCnDvbs2(d, r.cnRaw, r.cn, offset);
            } else {
                ok = isStv0910(q.nimType)
                         ? boardlink::MeasureCnDvbsStv0910(d, r.cnRaw, r.cn, offset)
                         : boardlink::MeasureCnDvbs(d, r.cnRaw, r.cn, offset);
            }
            break;
        case TickStep::NoiseFrame:
            ok = boardlink::ReadNoiseFrame(d, r.noiseHigh, r.noiseLow, offset);
            break;
        case TickStep::ViterbiErrors:
            ok = boardlink::ReadViterbiErrorPercent(d, r.viterbiPercent, offset);
            break;
        case TickStep::LdpcErrors:
            // Fixed addresses: the decoder is shared by the paths.
            ok = d.Read_register(d.DemodAddress, reg::LDPCERR1, r.ldpcErr1) &&
                 d.Read_register(d.DemodAddress, reg::LDPCERR0, r.ldpcErr0);
            r.ldpcOk = ok;
            break;
        case TickStep::ErrorCounters:
            ok = boardlink::ReadErrorCounters(d, r.counter1, r.counter2, offset);
            break;
        case TickStep::PowerIq:
            ok = boardlink::ReadPowerIq(d, r.powerI, r.powerQ, offset);
            break;
        case TickStep::IqOffsets: {
            std::int32_t i = 0, iq = 0;
            std::uint8_t value = 0;
            // Each of the three reads fills its fields only when it succeeds; ok is true when any
            // of them did.
            if (boardlink::ReadDcOffsets(d, i, iq, offset)) {
                r.dcOffsetI = i;
                r.dcOffsetQ = iq;
            }
            if (boardlink::ReadAgc1Amm(d, value, offset)) {
                r.agc1Amm = value;
            }
            if (boardlink::ReadAgc1Quad(d, value, offset)) {
                r.agc1Quad = value;
            }
            ok = r.dcOffsetI || r.agc1Amm || r.agc1Quad;
            break;
        }
        case TickStep::EqualizerTaps:
            ok = boardlink::ReadEqualizerTaps(d, r.equalizerTaps, offset);
            break;
        case TickStep::Delineator:
            r.delineator = readRegisters(d, q.delineatorAddresses);
            // Always true: failures show as empty entries from readRegisters.
            ok = true;
            break;
        case TickStep::ViterbiStatus: {
            // Cleared, then read back after it had 5 ms to catch up.
            const std::uint16_t address = at(reg::VSTATUSVIT, offset);
            ok = d.Write_register(d.DemodAddress, address, 0);
            if (ok) {
                d.DelayMicroseconds(5000);
                ok = d.Read_register(d.DemodAddress, address, r.viterbiStatus);
            }
            break;
        }
        case TickStep::DemodStatus3:
            ok = d.Read_register(d.DemodAddress, at(reg::DSTATUS3, offset), r.dStatus3);
            break;
        case TickStep::Count:
            // Count is no step: nothing is marked or decided.
            return;
    }
    r.mark(step, ok);
    // decideTickCnMargin runs after decideMeasurements because it uses the C/N just stored in
    // r.measured.
    decideMeasurements(step, q, r);
    decideLockStatus(step, q, r);
    decideFecDisplay(step, q, r);
    decideTickCnMargin(step, q, r);
}

void ReceiverCore::decideMeasurements(TickStep step, const TickRequest& q, TickReadings& r) {
    TickMeasurements& m = r.measured;
    switch (step) {
        case TickStep::RfLevel:
            // Computed even on a failed read; the flags passed along say which gains are valid.
            m.rfLevel = AfficheRFlevelSTV0903(
                {r.agc1Ok, r.agc1Raw, r.agc1Gain, r.agc2Ok, r.agc2Raw, r.agc2Gain}, q.nimType);
            break;
        case TickStep::CarrierLock:
            if (r.ok(step)) {
                m.carrierLockGauge = CarrierLockGauge(r.ldi);
            }
            break;
        case TickStep::CarrierToNoise: {
            CnInputs in;
            in.stv0910 = isStv0910(q.nimType);
            in.s2 = q.s2;
            in.measured = r.ok(step);
            if (in.measured) {
                in.raw = r.cnRaw;
                in.cnrTenths = r.cn;
            }
            in.agc2Ref87 = q.agc2Ref == 87;
            in.modcodType = q.modcodType;
            in.symbolRateSps = q.symbolRateSps;
            // The previous C/N and gauge maximum are read and, for a measured C/N only, written
            // back under one lock, so a range from chooseCnRange lands either before or after this
            // reading, never within it.
            const std::lock_guard<std::mutex> lock(m_keptMutex);
            in.previousCnrTenths = m_kept.CnrTenths;
            in.gaugeMaxDb = m_kept.CnGaugeMaxDb;
            m.cn = CnReading(in);
            if (m.cn.measured) {
                m_kept.CnrTenths = m.cn.cnrTenths;
                m_kept.CnGaugeMaxDb = m.cn.gaugeMaxDb;
            }
            // Lets the window tell whether a range it chose is already in this reading;
            // m_cnRangeChoices counts those requested.
            m.cnRangeChoices = m_cnRangeChoicesApplied;
            break;
        }
        case TickStep::CarrierOffset:
            if (r.ok(step)) {
                TuningState tuning;
                tuning.TunerFrequencyKhz = q.tunerFrequencyKhz;
                tuning.IfDemandedKhz = q.ifDemandedKhz;
                tuning.LnbOffsetKhz = q.lnbOffsetKhz;
                m.deviation = AfficheCarrierDeviation(r.carrierOffsetKhz, q.nimType, tuning,
                                                      q.ppmCalibration, q.offsetSubtracted);
            }
            break;
        case TickStep::NoiseFrame:
            if (r.ok(step)) {
                m.noiseFrame = NoiseFrameValue(r.noiseLow, r.noiseHigh);
            }
            break;
        default:
            break;
    }
}

void ReceiverCore::decideLockStatus(TickStep step, const TickRequest& q, TickReadings& r) {
    TickDecisions& t = r.decided;
    switch (step) {
        case TickStep::DemodStatus: {
            // A failed status read decides nothing here; measure then reads TSSTATUS alone and the
            // TsStatus case decides.
            if (!r.ok(step)) {
                return;
            }
            // The levels lock is held through the decision and keepStatusShown, which takes
            // m_shownMutex inside it, always in that order.
            const std::lock_guard<std::mutex> lock(m_levelsMutex);
            // t.levels holds the levels from before this status until the decision replaces them
            // below.
            t.levels = m_levels;
            t.firstLockPending = q.lock.firstLockPending;
            t.warmStartArmed = q.lock.warmStartArmed;
            const DemodStatusInput in{decodeDemodStatus(r), m_levels, q.lock.firstLockPending,
                                      q.dvbModeIndex, q.lock.infoProgramEmpty};
            const DemodStatusDecision d = AfficheDemodStatus(in);
            t.demod = {in, d};
            t.levels = d.levels;
            m_levels = d.levels;
            keepStatusShown(q, d);
            t.firstLockPending = d.firstLockPending;
            // For a locked DVB-S2 signal the warm start and TS decisions wait for the
            // ModcodRegisters step, which sets the FEC levels from the MODCOD.
            if (d.finalLock && d.dvbs2Runs) {
                return;  // the MODCOD read decides the rest
            }
            if (d.finalLock) {
                decideWarmStart(q, t);
            }
            decideTsStatus(r.tsStatus, q, t);
            return;
        }
        case TickStep::ModcodRegisters: {
            // Acts only after this tick's status decision found a final lock with DVB-S2 running.
            if (!t.demod || !t.demod->decision.finalLock || !t.demod->decision.dvbs2Runs) {
                return;
            }
            FecModcodInput in;
            in.levels = t.levels;
            if (r.ok(step)) {
                // A failed MODCOD read leaves modcodSteady at its FecModcodInput default.
                in.modcodSteady = modcodSteady(r.modcodRegs);
            }
            in.ldpcLock = t.demod->from.found.ldpcLock;
            const FecDecision fec = fecFromModcod(in);
            t.dvbs2Fec = {in, fec};
            if (fec.known) {
                t.levels.FecKnown = *fec.known;
            }
            t.levels.FecLock = fec.lock;
            {
                // Only the code rate's levels: a MODCOD the window reads itself comes after it
                // applied the status, which may have changed others.
                const std::lock_guard<std::mutex> lock(m_levelsMutex);
                if (fec.known) {
                    m_levels.FecKnown = *fec.known;
                }
                m_levels.FecLock = fec.lock;
            }
            decideWarmStart(q, t);
            decideTsStatus(r.tsStatus, q, t);
            return;
        }
        case TickStep::TsStatus:
            // Read only when the status read failed: the TS lock is decided from the request.
            if (!r.ok(step) || t.demod) {
                return;
            }
            // No status was decided this tick, so the levels come from the core's kept copy.
            t.levels = lockLevels();
            t.firstLockPending = q.lock.firstLockPending;
            t.warmStartArmed = q.lock.warmStartArmed;
            decideTsStatus(r.tsStatus, q, t);
            return;
        default:
            return;
    }
}

void ReceiverCore::decideWarmStart(const TickRequest& q, TickDecisions& t) {
    const WarmStartInput in{q.lock.searchAlgoItem, t.levels.FecLock, q.lock.warmTextHidden};
    const WarmStartDecision warm = warmStartAfterLock(in);
    t.warm = {in, warm};
    // Only arms: a decision that does not arm leaves warmStartArmed as it was.
    if (warm.possible && warm.arm) {
        t.warmStartArmed = true;
    }
}

void ReceiverCore::decideTsStatus(std::uint8_t tsStatus, const TickRequest& q, TickDecisions& t) {
    // Uses the levels and armed flag as this tick left them, which is why it runs after
    // decideWarmStart.
    const TsStatusInput in{tsOutputLocked(tsStatus), t.levels.TsDataPresent, q.lock.tsReaderRunning,
                           t.warmStartArmed};
    t.ts = {in, AfficheTSStatus(in)};
}

void ReceiverCore::decideFecDisplay(TickStep step, const TickRequest& q, TickReadings& r) {
    // Decides only after a good puncture-rate read.
    if (step != TickStep::PunctureRate || !r.ok(step)) {
        return;
    }
    // The code rate known as the status read left it; read alone, as the core keeps it.
    const bool fecKnown = r.decided.demod ? r.decided.levels.FecKnown : lockLevels().FecKnown;
    const FecDvbsInput in{fecKnown, r.puncture, q.dvbModeIndex, q.fec.fecSItem, q.fec.cnrMinimums};
    r.fecShown = Decided<FecDvbsInput, FecShown>{in, AfficheFec(in)};
    keepFecShown(q, r);
}

Decided<ModCodInput, ModCodDecision> ReceiverCore::readAndDecideModCod(boardlink::Stv09xxDriver& d,
                                                                       const ModCodRequest& q) {
    // The read and the decision take no lock; keeping them takes m_modcodMutex, then m_shownMutex,
    // one after the other.
    const ModCodInput in{readModCod(d, q.params), q.params.fecShown, q.adjust, q.symbolRateSps};
    Decided<ModCodInput, ModCodDecision> out{in, decideModCod(in)};
    {
        const std::lock_guard<std::mutex> lock(m_modcodMutex);
        keepModCod(m_modcod, in.read, out.decision.shown);
    }
    const ModCodShown& shown = out.decision.shown;
    if (shown.KeepModcod) {
        const std::lock_guard<std::mutex> lock(m_shownMutex);
        m_codeRate.fecKnown = !shown.Unknown;
        if (!shown.Unknown) {
            // CnNeeded is dereferenced only when the MODCOD is known.
            m_codeRate.cnNeededDb = *shown.CnNeeded;
        }
    }
    return out;
}

KeptModCod ReceiverCore::keptModCod() const {
    const std::lock_guard<std::mutex> lock(m_modcodMutex);
    return m_modcod;
}

void ReceiverCore::setLevel(bool LockLevels::*level, bool on) {
    // Posted, so the change lands between the core's steps; the member pointer picks the level.
    post([this, level, on] {
        const std::lock_guard<std::mutex> lock(m_levelsMutex);
        m_levels.*level = on;
    });
}

void ReceiverCore::forgetLockLevels() {
    post([this] {
        const std::lock_guard<std::mutex> lock(m_levelsMutex);
        // Clears only the levels listed in kDemodLockLevels; any other level keeps its value.
        for (const auto level : kDemodLockLevels) {
            m_levels.*level = false;
        }
    });
}

LockLevels ReceiverCore::lockLevels() const {
    const std::lock_guard<std::mutex> lock(m_levelsMutex);
    return m_levels;
}

void ReceiverCore::chooseCnRange(double maxDb, std::function<void()> shown) {
    // Counted at once on the caller's thread but applied on the core: the gap between the two
    // counts is the choices still queued.
    m_cnRangeChoices.fetch_add(1);
    post([this, maxDb, shown = std::move(shown)] {
        {
            const std::lock_guard<std::mutex> lock(m_keptMutex);
            m_kept.CnGaugeMaxDb = maxDb;
            ++m_cnRangeChoicesApplied;
        }
        // The callback goes back through takeResults, after the new maximum is in place.
        publishResult(shown);
    });
}

void ReceiverCore::setTsCounters(stream::TsReaderState* counters) {
    const std::lock_guard<std::mutex> lock(m_tsMutex);
    // Only the pointer is kept: the counters must stay valid while set.
    m_tsCounters = counters;
}

TsStatisticsOutcome ReceiverCore::decideTsStatistics(const TsStatisticsRequest& q) {
    const std::lock_guard<std::mutex> lock(m_tsMutex);
    const std::thread::id home = i2c.HomeThread.load();
    // Counts decisions made off the bus's home thread; while no home thread is set, none are
    // counted.
    if (home != std::thread::id{} && home != std::this_thread::get_id()) {
        ++m_tsDecisionsAway;
    }
    TsStatisticsOutcome out;
    TsStatisticsInputs in;
    in.TickPeriodMs = q.TickPeriodMs;
    if (m_tsCounters != nullptr) {
        const stream::TsReaderState& c = *m_tsCounters;
        // Taken whenever counters are set, even with PID statistics off, so the next tick's bytes
        // start from this total.
        out.BytesThisTick = m_ts.Bytes.take(c.TsTotalBytes.load());
        in.Counting = c.PidStatsOn.load();
        if (in.Counting) {
            in.NowMs = q.NowMs;
            in.TotalBytes = c.TsTotalBytes.load();
            in.RingLength = q.RingLength;
            in.Nulls = c.NullPacketCount.load();
            in.FNulls = c.FNullPacketCount.load();
            in.Videos = c.VideoPacketCount.load();
            in.Audios = c.AudioPacketCount.load();
            // Audio is counted only with an audio PID selected in the reader and the request
            // saying it was found.
            in.AudioCounted = c.SelectedAudioPid.load() != stream::NoPid && q.AudioPidFound;
        }
    }
    in.BytesThisTick = out.BytesThisTick;
    in.AverageSinceStart = m_ts.AverageSinceStart;
    out.AudioCounted = in.AudioCounted;
    // The step updates the kept statistics in place; its average since start is kept for the next
    // tick.
    out.Tick = TsStatisticsStep(m_ts.Stats, in);
    m_ts.AverageSinceStart = out.Tick.AverageSinceStart;
    out.Stats = m_ts.Stats;
    return out;
}

void ReceiverCore::changeTsStatistics(TsStatisticsChange change) {
    // Posted, so a change made during a tick's measurement applies after it.
    post([this, change] { applyTsStatisticsChange(change); });
}

void ReceiverCore::applyTsStatisticsChange(TsStatisticsChange change) {
    const std::lock_guard<std::mutex> lock(m_tsMutex);
    switch (change) {
        case TsStatisticsChange::Clear:
            m_ts.Stats.clear();
            break;
        case TsStatisticsChange::StopCounting:
            m_ts.Stats.StatsStarted = false;
            break;
        case TsStatisticsChange::ResetBytes:
            m_ts.Bytes.reset();
            break;
    }
}

void ReceiverCore::setTsAverageSinceStart(double kbps) {
    post([this, kbps] {
        const std::lock_guard<std::mutex> lock(m_tsMutex);
        m_ts.AverageSinceStart = kbps;
    });
}

void ReceiverCore::restartTsByteCount() {
    // Not posted: runs at once on the caller's thread. Both the reader's total and the last total
    // seen go to 0, so the next take counts from zero.
    const std::lock_guard<std::mutex> lock(m_tsMutex);
    if (m_tsCounters != nullptr) {
        m_tsCounters->TsTotalBytes = 0;
    }
    m_ts.Bytes.reset();
}

void ReceiverCore::restartTsPacketCounts() {
    post([this] {
        const std::lock_guard<std::mutex> lock(m_tsMutex);
        if (m_tsCounters != nullptr) {
            // The reader may be counting meanwhile; a packet may be lost to the reset.
            m_tsCounters->NullPacketCount = 0;
            m_tsCounters->FNullPacketCount = 0;
            m_tsCounters->VideoPacketCount = 0;
            m_tsCounters->AudioPacketCount = 0;
        }
        m_ts.Stats.clear();
    });
}

KeptTsStatistics ReceiverCore::keptTsStatistics() const {
    const std::lock_guard<std::mutex> lock(m_tsMutex);
    return m_ts;
}

std::uint64_t ReceiverCore::tsDecisionsAwayFromCore() const {
    const std::lock_guard<std::mutex> lock(m_tsMutex);
    return m_tsDecisionsAway;
}

KeptMeasurements ReceiverCore::keptMeasurements() const {
    const std::lock_guard<std::mutex> lock(m_keptMutex);
    return m_kept;
}

TickReadings ReceiverCore::measure(const TickRequest& request) {
    TickReadings r;
    r.serial = request.serial;
    TickRequest q = request;
    // The LNA gain is read only for NIM type 6.
    if (q.nimType == 6) {
        readStep(TickStep::LnaGain, q, r);
    }
    readStep(TickStep::RfLevel, q, r);
    readStep(TickStep::CarrierLock, q, r);
    readStep(TickStep::DemodStatus, q, r);

    // What the status display makes of the status, for the steps after it.
    int standard = q.liveStandard;
    bool locked = false;
    bool fecLocked = q.fecLocked;
    DemodStatusLevels found;
    if (r.ok(TickStep::DemodStatus)) {
        found = decodeDemodStatus(r);
        // Header 2 gives standard 2, header 3 gives 1, any other 0; after a failed status read the
        // standard last kept is used.
        standard = found.header == 2 ? 2 : found.header == 3 ? 1 : 0;
        // Needs both the demodulator's final lock and the carrier lock.
        locked = found.demodLock && found.carrierLock;
    }
    const bool s2 = isDvbs2Choice(standard, q.dvbModeIndex);
    const bool s = isDvbsChoice(standard, q.dvbModeIndex);
    if (r.ok(TickStep::DemodStatus)) {
        // Without lock the FEC is taken as unlocked; a failed status read keeps the request's
        // fecLocked.
        if (!locked) {
            fecLocked = false;
        } else {
            if (s) {
                fecLocked = found.viterbiLock;
                if (found.viterbiRateKnown) {
                    // The puncture rate is read only once the Viterbi says its rate is known.
                    readStep(TickStep::PunctureRate, q, r);
                }
            }
            if (s2) {
                readStep(TickStep::ModcodRegisters, q, r);
                // When both choices apply, the LDPC lock overrides what the DVB-S branch set.
                fecLocked = found.ldpcLock;
            }
        }
    } else {
        // With no status read, TSSTATUS is read alone so the TS lock can still be decided.
        readStep(TickStep::TsStatus, q, r);
    }
    const bool tsStatusRead = r.ok(TickStep::DemodStatus) || r.ok(TickStep::TsStatus);
    // Only when some read gave TSSTATUS, it shows TS lock with the output on, and the request asks
    // for the lock time.
    if (tsStatusRead && tsOutputLocked(r.tsStatus) && q.lockTimeDue) {
        readStep(TickStep::LockTime, q, r);
    }
    readStep(TickStep::CarrierOffset, q, r);
    readStep(TickStep::SymbolRate, q, r);
    readStep(TickStep::TimingLock, q, r);
    // From here the request carries the standard found this tick; the earlier steps used the one
    // passed in.
    q.s2 = s2;
    readStep(TickStep::CarrierToNoise, q, r);
    if (q.readNoiseFrame) {
        readStep(TickStep::NoiseFrame, q, r);
    }
    if (fecLocked) {
        readStep(TickStep::ViterbiErrors, q, r);
    }
    if (s2) {
        readStep(TickStep::LdpcErrors, q, r);
    }
    if (q.readErrorCounters) {
        readStep(TickStep::ErrorCounters, q, r);
    }
    if (q.readPowerIq) {
        readStep(TickStep::PowerIq, q, r);
    }
    if (q.readIqOffsets) {
        readStep(TickStep::EqualizerTaps, q, r);
        readStep(TickStep::IqOffsets, q, r);
    }
    if (q.readDebugPanel) {
        readStep(TickStep::Delineator, q, r);
        readStep(TickStep::ViterbiStatus, q, r);
        readStep(TickStep::DemodStatus3, q, r);
    }
    r.channelLost = i2c.channelALost();
    r.demodNotAnswering = deviceNotAnswering(q.demodAddress);
    // Last: the bytes of the tick are those counted by the time its readings are published.
    if (request.tsStatistics) {
        r.tsStatistics = decideTsStatistics(*request.tsStatistics);
    }
    return r;
}

bool ReceiverCore::deviceNotAnswering(std::uint8_t address) const {
    const std::vector<std::uint8_t> paused = i2c.pausedDevices();
    // The low bit is cleared before comparing, so 0xD1 and 0xD0 both match a paused 0xD0.
    return std::find(paused.begin(), paused.end(), static_cast<std::uint8_t>(address & 0xFE)) !=
           paused.end();
}

std::vector<std::optional<std::uint8_t>> ReceiverCore::readRegisters(
    boardlink::Stv09xxDriver& d, const std::vector<std::uint16_t>& addresses) {
    std::vector<std::optional<std::uint8_t>> values;
    values.reserve(addresses.size());
    for (const std::uint16_t address : addresses) {
        std::uint8_t value = 0;
        // One entry per address, in order, empty where the read failed.
        values.push_back(d.Read_register(d.DemodAddress, address, value)
                             ? std::optional<std::uint8_t>(value)
                             : std::nullopt);
    }
    return values;
}

void ReceiverCore::requestTick(const TickRequest& request) {
    post([this, request] {
        TickReadings readings = measureTuned(request);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // A newer reading replaces one not yet taken, so only the latest tick waits for the
            // window.
            m_published = std::move(readings);
        }
        emit tickReady();
    });
}

std::optional<TickReadings> ReceiverCore::takeReadings() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Leaves nothing behind, so each reading is taken once.
    return std::exchange(m_published, std::nullopt);
}

void ReceiverCore::publishResult(std::function<void()> result) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Results queue in order and are all handed over by the next takeResults.
        m_results.push_back(std::move(result));
    }
    emit resultsReady();
}

std::deque<std::function<void()>> ReceiverCore::takeResults() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_results, {});
}

void ReceiverCore::post(std::function<void()> command) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Queued only in Threaded mode before stop; otherwise, including after stop, the command
        // runs at once on the caller's thread.
        if (m_mode == Mode::Threaded && !m_stopping) {
            m_queue.push_back(std::move(command));
            ++m_posted;
            m_wake.notify_one();
            return;
        }
    }
    command();
}

void ReceiverCore::postRead(std::function<std::function<void()>()> read) {
    post([this, read = std::move(read)] {
        // An empty result function publishes nothing.
        if (std::function<void()> result = read()) {
            publishResult(std::move(result));
        }
    });
}

bool ReceiverCore::drain(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Waits only for commands posted before this call; false on timeout.
    const std::uint64_t target = m_posted;
    return m_doneWake.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this, target] { return m_done >= target; });
}

void ReceiverCore::runAndWait(const std::function<void()>& call) {
    // Inline when not threaded or already on the core thread, where waiting on the queue would
    // wait on itself.
    if (m_mode != Mode::Threaded || std::this_thread::get_id() == m_thread.get_id()) {
        call();
        return;
    }
    // Not a QEventLoop: its exec() returns at once once the application was asked to quit.
    std::atomic<bool> done{false};
    // Only the outermost of nested waits clears WindowWaits again.
    const bool outerWait = !m_relayBoxes.WindowWaits.exchange(true);
    // done lives on this stack; the loop below does not return until the command has set it, so
    // the reference stays valid.
    post([&] {
        call();
        done.store(true, std::memory_order_release);
        // Wakes the caller's loop; queued behind what the call published, so that runs first.
        emit relayCallDone();
    });
    // One turn of the caller's events for every hand-over, also when the call ends before the
    // caller looks: a start-up made of quick steps still lets the window paint and answer.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (!done.load(std::memory_order_acquire)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    if (outerWait) {
        m_relayBoxes.WindowWaits.store(false);
    }
}

void ReceiverCore::showWaitingBox() {
    std::optional<std::pair<platform::BoxKind, QString>> box;
    {
        const std::lock_guard<std::mutex> lock(m_boxMutex);
        // Taken under the lock and shown outside it, so m_boxMutex is not held while the box is
        // up.
        box = std::exchange(m_boxWaiting, std::nullopt);
    }
    if (box) {
        m_relayBoxes.showHere(box->first, box->second);
    }
}

void ReceiverCore::beginRelay() {
    if (m_mode != Mode::Threaded) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // A non-zero depth holds constellation sampling off while a relay is open.
        ++m_relayDepth;
    }
    // While open, the relay hands its calls to runAndWait.
    relay.begin([this](const std::function<void()>& call) { runAndWait(call); });
}

void ReceiverCore::endRelay() {
    if (m_mode != Mode::Threaded) {
        return;
    }
    relay.end();
    const std::lock_guard<std::mutex> lock(m_mutex);
    --m_relayDepth;
    // Wakes the core so sampling can resume once the last relay ends.
    m_wake.notify_one();
}

void ReceiverCore::startConstellationSampling(const TickRequest& path,
                                              std::chrono::milliseconds period,
                                              std::shared_ptr<ConstellationMailbox> samples) {
    if (m_mode != Mode::Threaded) {
        return;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_samplePath = path;
    m_samplePeriod = period;
    m_samples = std::move(samples);
    // While already sampling, only the path, period and mailbox change; the schedule set is kept.
    if (!m_sampling) {
        // The first sample one period on, as a timer started now would take it.
        m_sampling = true;
        m_nextSample = std::chrono::steady_clock::now() + period;
        m_wake.notify_one();
    }
}

void ReceiverCore::stopConstellationSampling() {
    // A sample being read ends before whatever the core takes next.
    const std::lock_guard<std::mutex> lock(m_mutex);
    // No wake is needed: waitForWork rechecks samplerRuns whenever it wakes, at the latest at the
    // old sample time.
    m_sampling = false;
}

bool ReceiverCore::constellationSampling() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_sampling;
}

bool ReceiverCore::samplerRuns() const {
    // Reads state guarded by m_mutex; its callers hold it.
    return m_sampling && m_relayDepth == 0 && !m_stopping && m_samples;
}

bool ReceiverCore::constellationSampleDue() const {
    return samplerRuns() && std::chrono::steady_clock::now() >= m_nextSample;
}

void ReceiverCore::waitForWork(std::unique_lock<std::mutex>& lock) {
    while (!m_stopping && m_queue.empty()) {
        // Without sampling it sleeps until notified; with sampling, at most until the next sample
        // is due.
        if (!samplerRuns()) {
            m_wake.wait(lock);
        } else if (std::chrono::steady_clock::now() >= m_nextSample) {
            return;
        } else {
            m_wake.wait_until(lock, m_nextSample);
        }
    }
}

void ReceiverCore::sampleConstellation(std::unique_lock<std::mutex>& lock) {
    const TickRequest path = m_samplePath;
    // Path and mailbox are copied under the lock, so changes made during the read take effect from
    // the next sample.
    const std::shared_ptr<ConstellationMailbox> samples = m_samples;
    const auto now = std::chrono::steady_clock::now();
    m_nextSample += m_samplePeriod;
    // With a period of 100 ms, the next sample due at 1000 ms and now at 1350 ms, 1100 is already
    // past, so the next is set to 1450.
    if (m_nextSample <= now) {
        // Late (a long command ran): the samples missed are not made up in a burst.
        m_nextSample = now + m_samplePeriod;
    }
    lock.unlock();
    boardlink::Stv09xxDriver d = driverFor(path);
    samples->put(readConstellationSample(d));
    lock.lock();
}

TuningState ReceiverCore::tuning() const {
    const std::lock_guard<std::mutex> lock(m_tuningMutex);
    return m_tuning;
}

void ReceiverCore::setTuning(const TuningState& next) {
    const std::lock_guard<std::mutex> lock(m_tuningMutex);
    m_tuning = next;
    // Every core-side change raises m_tuningCoreChange, so a reader can tell a newer state.
    ++m_tuningCoreChange;
}

void ReceiverCore::changeTuning(const TuningPatch& change, std::uint64_t number) {
    const std::lock_guard<std::mutex> lock(m_tuningMutex);
    change.applyTo(m_tuning);
    // The window's number for its change, returned by coreTuning so the window can see its change
    // was taken.
    m_tuningWindowChange = number;
    ++m_tuningCoreChange;
}

CoreTuning ReceiverCore::coreTuning() const {
    const std::lock_guard<std::mutex> lock(m_tuningMutex);
    return {m_tuning, m_tuningWindowChange, m_tuningCoreChange};
}

CoreTuning ReceiverCore::decideOnTuning(const std::function<void(TuningState&)>& decide) {
    // decide works on a copy without the lock held; the copy then replaces m_tuning whole, and the
    // count is raised before it is returned.
    TuningState t = tuning();
    decide(t);
    const std::lock_guard<std::mutex> lock(m_tuningMutex);
    m_tuning = t;
    return {m_tuning, m_tuningWindowChange, ++m_tuningCoreChange};
}

TickRequest ReceiverCore::withTuning(const TickRequest& request) const {
    const TuningState t = tuning();
    TickRequest q = request;
    // The kept tuning overrides the request's tuning fields and lock flags.
    q.symbolRateKs = t.SymbolRateKs;
    q.symbolRateSps = t.SymbolRateSps;
    q.tunerFrequencyKhz = t.TunerFrequencyKhz;
    q.ifDemandedKhz = t.IfDemandedKhz;
    q.lnbOffsetKhz = t.LnbOffsetKhz;
    q.lock.firstLockPending = t.FirstLockPending;
    q.lock.warmStartArmed = t.WarmStartArmed;
    return q;
}

TickReadings ReceiverCore::measureTuned(const TickRequest& request) {
    // Board first, then tuning, then the live standard; the tuning is applied back and the
    // snapshot written only after the whole measurement.
    TickRequest q = withBoard(withTuning(request));
    q.liveStandard = liveStandard();
    TickReadings r = measure(q);
    applyTickTuning(q, r);
    r.published = writeSnapshot();
    return r;
}

void ReceiverCore::readTunedStep(TickStep step, const TickRequest& request,
                                 TickReadings& readings) {
    // A step read alone: its tuning is not applied back, but the readings carry the current
    // tuning.
    readStep(step, withTuning(request), readings);
    const CoreTuning t = coreTuning();
    readings.tuning = t.tuning;
    readings.tuningWindowChange = t.windowChange;
}

void ReceiverCore::applyTickTuning(const TickRequest& q, TickReadings& r) {
    const TickDecisions& t = r.decided;
    const std::lock_guard<std::mutex> lock(m_tuningMutex);
    if (t.demod) {
        m_tuning.FirstLockPending = t.firstLockPending;
        // The first lock's carrier offset becomes the target, in the tuner's sense.
        const DemodStatusDecision& d = t.demod->decision;
        // Only on a first lock with a good carrier offset read in this tick.
        if (d.finalLock && d.firstLock && r.ok(TickStep::CarrierOffset)) {
            m_tuning.CarrierTargetKhz =
                static_cast<std::int32_t>(demodulatorSenseKhz(q.nimType, r.carrierOffsetKhz));
        }
    }
    // The warm start flags are only set here, never cleared.
    if (t.warm && t.warm->decision.possible) {
        m_tuning.WarmStartPossible = true;
        if (t.warm->decision.arm) {
            m_tuning.WarmStartArmed = true;
        }
    }
    ++m_tuningCoreChange;
    r.tuning = m_tuning;
    r.tuningWindowChange = m_tuningWindowChange;
}

int ReceiverCore::liveStandard() const {
    const std::lock_guard<std::mutex> lock(m_shownMutex);
    return m_liveStandard;
}

void ReceiverCore::setLiveStandard(int standard) {
    post([this, standard] {
        const std::lock_guard<std::mutex> lock(m_shownMutex);
        m_liveStandard = standard;
    });
}

CodeRateShown ReceiverCore::codeRateShown() const {
    const std::lock_guard<std::mutex> lock(m_shownMutex);
    return m_codeRate;
}

void ReceiverCore::setCodeRateShown(const CodeRateShown& rate) {
    post([this, rate] {
        const std::lock_guard<std::mutex> lock(m_shownMutex);
        m_codeRate = rate;
    });
}

void ReceiverCore::keepCodeRate(const QString& fec, const QString& cnText) {
    const std::lock_guard<std::mutex> lock(m_shownMutex);
    // Any text but kFecUnknown counts as known.
    m_codeRate.fecKnown = fec != kFecUnknown;
    // A C/N text that does not read leaves the need as it was.
    if (const std::optional<double> need = ParseCnNeededText(cnText)) {
        m_codeRate.cnNeededDb = *need;
    }
}

void ReceiverCore::keepFecUnknown(const TickRequest& q) {
    const FecUnknownShown shown =
        fecUnknownShown(q.dvbModeIndex, q.fec.fecSItem, q.fec.cnrMinimums);
    // With no text to show only the known flag is cleared; the C/N needed stays.
    if (shown.Fec.isEmpty()) {
        const std::lock_guard<std::mutex> lock(m_shownMutex);
        m_codeRate.fecKnown = false;
        return;
    }
    keepCodeRate(shown.Fec, shown.CnText);
}

void ReceiverCore::keepStatusShown(const TickRequest& q, const DemodStatusDecision& d) {
    {
        const std::lock_guard<std::mutex> lock(m_shownMutex);
        // The live standard always follows the decision; without a final lock the code rate is
        // taken as unknown.
        m_liveStandard = d.standard;
    }
    if (!d.finalLock) {
        keepFecUnknown(q);
    }
}

void ReceiverCore::keepFecShown(const TickRequest& q, const TickReadings& r) {
    // In a whole tick the rate is shown only when the status says so; read alone, it is.
    if (r.decided.demod) {
        const DemodStatusDecision& d = r.decided.demod->decision;
        if (!d.finalLock || !d.dvbsRuns || !d.dvbsFec.show) {
            return;
        }
    }
    // fecShown is set by decideFecDisplay before it calls here.
    const FecShown& shown = r.fecShown->decision;
    if (shown.Unknown) {
        keepFecUnknown(q);
    } else {
        keepCodeRate(shown.Fec, shown.CnText.value_or(QString()));
    }
}

void ReceiverCore::decideTickCnMargin(TickStep step, const TickRequest& q, TickReadings& r) {
    if (step != TickStep::CarrierToNoise) {
        return;
    }
    // Uses the C/N decideMeasurements stored for this step and the code rate as kept now.
    const CnMarginInput in{r.measured.cn.cnrTenths, q.s2, codeRateShown()};
    r.measured.cnMargin = Decided<CnMarginInput, CnMarginDecision>{in, decideCnMargin(in)};
}

void ReceiverCore::stop() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // run finishes every queued command before returning, so join waits for those too; later
        // posts run on the caller.
        m_stopping = true;
        m_wake.notify_one();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::optional<ReceiverState> ReceiverCore::receiverState() const {
    const std::lock_guard<std::mutex> lock(m_boardMutex);
    return m_board;
}

void ReceiverCore::setReceiverState(const ReceiverState& next) {
    const std::lock_guard<std::mutex> lock(m_boardMutex);
    m_board = next;
}

TickRequest ReceiverCore::withBoard(const TickRequest& request) const {
    const std::optional<ReceiverState> board = receiverState();
    TickRequest q = request;
    if (board) {
        // Only the NIM type and ppm calibration come from the board, and only once a board state
        // was set.
        q.nimType = board->NimType;
        q.ppmCalibration = board->PpmCalibration;
    }
    return q;
}

ReceiverSnapshot ReceiverCore::writeSnapshot() {
    ReceiverSnapshot s;
    // Each part is read under its own lock, so the parts may come from moments apart.
    s.board = receiverState().value_or(ReceiverState{});
    s.tuning = tuning();
    s.levels = lockLevels();
    s.modcod = keptModCod();
    s.measurements = keptMeasurements();
    s.liveStandard = liveStandard();
    s.codeRate = codeRateShown();
    {
        const std::lock_guard<std::mutex> lock(m_tsMutex);
        s.tsStatistics = m_ts.Stats;
        if (m_tsCounters != nullptr) {
            const stream::TsReaderState& c = *m_tsCounters;
            s.reader.TotalBytes = c.TsTotalBytes.load();
            s.reader.NullPackets = c.NullPacketCount.load();
            s.reader.FNullPackets = c.FNullPacketCount.load();
            s.reader.VideoPackets = c.VideoPacketCount.load();
            s.reader.AudioPackets = c.AudioPacketCount.load();
            s.reader.SyncErrors = c.TsSyncErrors.load();
            s.reader.IncompleteChunks = c.TsIncompleteChunks.load();
            s.reader.ShortReads = c.TsShortReads.load();
            s.reader.Running = c.TsThreadRunning.load();
        }
    }
    const std::lock_guard<std::mutex> lock(m_snapshotMutex);
    // One more than the last snapshot written, so every snapshot gets its own tick number.
    s.tick = m_snapshot.tick + 1;
    m_snapshot = s;
    return s;
}

ReceiverSnapshot ReceiverCore::snapshot() const {
    const std::lock_guard<std::mutex> lock(m_snapshotMutex);
    return m_snapshot;
}

}  // namespace receiver
