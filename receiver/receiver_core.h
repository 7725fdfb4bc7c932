#pragma once
// The receiver core: owns the board link (USB devices, channel A's I2C master, the demodulator
// driver, the external displays), takes the measurement tick's chip reads and decides the
// measurements and the lock decisions they give. It runs either on a thread of its own (the
// program) or inline on the caller's thread (tests that move the simulator's clock by hand); in
// both modes a tick's readings come back as one snapshot.

#include <QObject>
#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "boardlink/external_displays.h"
#include "boardlink/home_relay.h"
#include "boardlink/mpsse_i2c.h"
#include "boardlink/stv09xx_driver.h"
#include "boardlink/usb_devices.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "receiver/board_relay.h"
#include "receiver/fec/fec_decisions.h"
#include "receiver/measurements/constellation_mailbox.h"
#include "receiver/measurements/lock_status.h"
#include "receiver/measurements/measurements.h"
#include "receiver/measurements/tick_period.h"
#include "receiver/receiver_snapshot.h"
#include "receiver/ts/ts_statistics.h"
#include "receiver/tuning/tuning_patch.h"

namespace d2xx {
class Library;
}

namespace stream {
struct TsReaderState;
}

namespace receiver {

// The tick's reads, one step each, in the order the tick takes them.
enum class TickStep : std::uint8_t {
    LnaGain,
    RfLevel,
    CarrierLock,
    DemodStatus,
    PunctureRate,
    ModcodRegisters,
    TsStatus,
    LockTime,
    CarrierOffset,
    SymbolRate,
    TimingLock,
    CarrierToNoise,
    NoiseFrame,
    ViterbiErrors,
    LdpcErrors,
    ErrorCounters,
    PowerIq,
    // The extra panel's read-outs: DC offsets, AGC1 amplitude and quadrature; the equalizer.
    IqOffsets,
    EqualizerTaps,
    // The debug panel's: the delineator and decoder registers, the Viterbi status, DSTATUS3.
    Delineator,
    ViterbiStatus,
    DemodStatus3,
    Count
};

// The window's facts a tick of the TS statistics reads.
struct TsStatisticsRequest {
    std::uint32_t TickPeriodMs = 0;
    std::uint32_t NowMs = 0;
    int RingLength = 0;  // RingLengthForItem of the "TS from" choice
    // The analysis found the selected audio PID.
    bool AudioPidFound = false;
};

// What a tick of the TS statistics gives the window.
struct TsStatisticsOutcome {
    std::int32_t BytesThisTick = 0;
    bool AudioCounted = false;
    TsStatisticsTick Tick;
    // The statistics as the tick left them.
    TsStatistics Stats;
};

// The statistics' state the core keeps from one tick to the next.
struct KeptTsStatistics {
    TsStatistics Stats;
    TickBytes Bytes;
    double AverageSinceStart = 0;
};

// What the window decides for a tick, copied so that the core never reads the window.
struct TickRequest {
    std::uint64_t serial = 0;
    std::uint8_t nimType = 0;
    std::uint8_t demodAddress = 0xD0;
    std::uint16_t pathOffset = 0;
    std::uint32_t masterClock = 60'000'000;
    std::uint32_t masterClockStv0910 = 135'000'000;
    std::uint32_t symbolRateKs = 0;
    std::int32_t agc2Ref = 87;
    // The LNA before the input in use (NIM type 6).
    std::uint8_t lnaAddress = 0xCE;
    // The standard chosen (0 DVB-S, 1 DVB-S2, else automatic) and the one shown now (0 none,
    // 1 DVB-S, 2 DVB-S2).
    int dvbModeIndex = -1;
    int liveStandard = 0;
    // The C/N and error steps measure DVB-S2 (decided by the core after the status step).
    bool s2 = false;
    bool readNoiseFrame = true;
    bool readPowerIq = true;
    bool readErrorCounters = true;
    // The TS lock is not yet shown: its lock time is read when the status shows it.
    bool lockTimeDue = false;
    // The Viterbi (DVB-S) or LDPC (DVB-S2) lock the status last showed.
    bool fecLocked = false;
    // The extra panel (IQ offsets, equalizer) and the debug panel are shown: their read-outs
    // are taken.
    bool readIqOffsets = false;
    bool readDebugPanel = false;
    // The delineator read-out's registers, in the order shown.
    std::vector<std::uint16_t> delineatorAddresses;
    // What the measurements are decided with: the MODCOD and symbol rate of the DVB-S2 C/N
    // correction, and the tuning the received frequency is worked out from. These, the symbol
    // rate above and `lock`'s first-lock and warm-start flags are the core's own tuning's when
    // the tick runs through measureTuned or readTunedStep.
    std::uint8_t modcodType = 0;
    std::uint32_t symbolRateSps = 0;
    std::uint32_t tunerFrequencyKhz = 0;
    std::uint32_t ifDemandedKhz = 0;
    std::uint32_t lnbOffsetKhz = 0;
    double ppmCalibration = 0;
    bool offsetSubtracted = true;
    // What the lock decisions start from.
    LockInputs lock;
    // What the FEC display is decided with.
    FecRequest fec;
    // Set, the tick ends with the TS statistics decided from the reader's counters.
    std::optional<TsStatisticsRequest> tsStatistics;
};

// One tick's readings, written once by the core. A step's values are valid when ok(step).
struct TickReadings {
    std::uint64_t serial = 0;
    std::bitset<static_cast<std::size_t>(TickStep::Count)> taken;
    std::bitset<static_cast<std::size_t>(TickStep::Count)> read;
    bool has(TickStep s) const { return taken[static_cast<std::size_t>(s)]; }
    bool ok(TickStep s) const { return read[static_cast<std::size_t>(s)]; }
    void mark(TickStep s, bool ok) {
        taken[static_cast<std::size_t>(s)] = true;
        read[static_cast<std::size_t>(s)] = ok;
    }

    double lnaGainDb = 0;
    bool agc1Ok = false;
    std::uint16_t agc1Raw = 0;
    std::int32_t agc1Gain = 0;
    bool agc2Ok = false;
    std::uint16_t agc2Raw = 0;
    std::int32_t agc2Gain = 0;
    std::uint32_t agc2Min = 0;
    std::uint32_t agc2Max = 0;
    std::uint8_t ldi = 0;
    std::uint8_t dmdState = 0;
    std::uint8_t dStatus = 0;
    std::uint8_t vStatusVit = 0;
    std::uint8_t pdelStatus1 = 0;
    std::uint8_t tsStatus = 0;
    std::uint8_t puncture = 0;
    // DMDMODCOD, PLHMODCOD, PDELSTATUS2.
    std::uint8_t modcodRegs[3] = {};
    double lockTimeMs = 0;
    // As the demodulator gives it; the window turns it to the tuner's sense.
    std::int32_t carrierOffsetKhz = 0;
    std::int32_t symbolRate = 0;
    std::int32_t symbolRateOffset = 0;
    std::uint8_t sfr[4] = {};
    std::int32_t timingLock = 0;
    std::uint16_t cnRaw = 0;
    std::int32_t cn = 0;
    std::uint8_t noiseHigh = 0;
    std::uint8_t noiseLow = 0;
    std::uint8_t viterbiPercent = 0;
    bool ldpcOk = false;
    std::uint8_t ldpcErr1 = 0;
    std::uint8_t ldpcErr0 = 0;
    std::int32_t counter1 = 0;
    std::int32_t counter2 = 0;
    std::uint8_t powerI = 0;
    std::uint8_t powerQ = 0;
    // Each read-out is shown only when its own read succeeded.
    std::optional<std::int32_t> dcOffsetI;
    std::optional<std::int32_t> dcOffsetQ;
    std::optional<std::uint8_t> agc1Amm;
    std::optional<std::uint8_t> agc1Quad;
    std::array<std::int32_t, 8> equalizerTaps{};
    std::vector<std::optional<std::uint8_t>> delineator;
    std::uint8_t viterbiStatus = 0;
    std::uint8_t dStatus3 = 0;
    // Channel A was lost when the tick ended.
    bool channelLost = false;
    // The demodulator was left alone as not answering when the tick ended.
    bool demodNotAnswering = false;
    // What the core made of the readings.
    TickMeasurements measured;
    TickDecisions decided;
    // The DVB-S FEC display, decided right after the puncture rate read, and what from.
    std::optional<Decided<FecDvbsInput, FecShown>> fecShown;
    // The TS statistics the tick ended with, when its request asked for them.
    std::optional<TsStatisticsOutcome> tsStatistics;
    // The core's tuning as the tick left it (read through the core's own tick entries).
    TuningState tuning;
    // The last of the window's tuning changes that tuning holds.
    std::uint64_t tuningWindowChange = 0;
    // The receiver's state a whole tick (measureTuned) ended with.
    std::optional<ReceiverSnapshot> published;
};

class ReceiverCore : public QObject {
    Q_OBJECT

  public:
    enum class Mode { Inline, Threaded };

    ReceiverCore(d2xx::Library& library, platform::MessageBoxes& boxes, platform::DelayClock& clock,
                 Mode mode);
    ~ReceiverCore() override;
    ReceiverCore(const ReceiverCore&) = delete;
    ReceiverCore& operator=(const ReceiverCore&) = delete;

    Mode mode() const { return m_mode; }
    bool threaded() const { return m_mode == Mode::Threaded; }

    // Whole tick: every step the request and the earlier steps' readings call for.
    TickReadings measure(const TickRequest& request);
    // One step into `readings`.
    void readStep(TickStep step, const TickRequest& request, TickReadings& readings);

    // The tick is measured (on the core's thread, or at once inline), its readings published
    // and tickReady emitted.
    void requestTick(const TickRequest& request);
    // The readings published last, taken (empty when none wait).
    std::optional<TickReadings> takeReadings();
    // A chip command from the window: on the core's thread in order with the ticks, or at
    // once inline.
    void post(std::function<void()> command);
    // A read whose outcome is shown on the caller's thread: `read` runs on the core's thread in
    // order with the ticks, and what it returns, if anything, is published as a result.
    void postRead(std::function<std::function<void()>()> read);
    // Runs what was posted before, and waits for it (bounded); true when it ran.
    bool drain(int timeoutMs = 5000);
    // Ends the core's thread (what was posted still runs first); inline a no-op.
    void stop();
    // What a command leaves for the window to run, kept until taken; resultsReady is
    // emitted.
    void publishResult(std::function<void()> result);
    std::deque<std::function<void()>> takeResults();

    // The C/N gauge's range chosen by hand: the readings after it start from it, and `shown`
    // runs on the caller's thread once the core has it (at once inline).
    void chooseCnRange(double maxDb, std::function<void()> shown);
    // Whether a tick's C/N range was decided after every range chosen by hand so far; one that
    // was not is left to the choice's own display.
    bool cnRangeCurrent(const TickMeasurements& measured) const {
        return measured.cnRangeChoices == m_cnRangeChoices.load();
    }
    // The measurement values as the core keeps them between ticks.
    KeptMeasurements keptMeasurements() const;

    // The reader's counters the TS statistics read (atomics the reader writes); set once.
    void setTsCounters(stream::TsReaderState* counters);
    // One tick of the TS statistics from the reader's counters and the statistics kept. A tick
    // requested with the statistics' facts takes it at its end; inline the window takes it.
    TsStatisticsOutcome decideTsStatistics(const TsStatisticsRequest& request);
    // Changes to the kept statistics, sent in order with the ticks: a tick requested before one
    // does not see it, a tick requested after does (inline: at once).
    enum class TsStatisticsChange { Clear, StopCounting, ResetBytes };
    void changeTsStatistics(TsStatisticsChange change);
    void setTsAverageSinceStart(double kbps);
    // The reader's byte total back to 0 with the count the ticks take from it, at once and under
    // the statistics' lock: a tick deciding meanwhile counts from the 0 (sent later, the bytes
    // it counted would be counted again).
    void restartTsByteCount();
    // The reader's packet counts back to 0 and the statistics cleared, in order with the ticks
    // and together: a tick between the two would take the counts below their snapshots.
    void restartTsPacketCounts();
    KeptTsStatistics keptTsStatistics() const;
    // Statistics decided on another thread than the core's own, when it has one.
    std::uint64_t tsDecisionsAwayFromCore() const;

    // The receiver's lock levels, kept by the core: a tick decides from them and leaves its
    // decisions in them. The window's own changes come as commands, in order with the ticks (at
    // once inline).
    void setLevel(bool LockLevels::*level, bool on);
    void forgetLockLevels();
    LockLevels lockLevels() const;

    // The device at this 8-bit address is left alone as not answering. Takes the I2C lock: call
    // it on the core's thread.
    bool deviceNotAnswering(std::uint8_t address) const;

    // A driver for the path and clocks of a request, on the core's channel.
    boardlink::Stv09xxDriver driverFor(const TickRequest& request);

    // The MODCOD read-out on `d` and its display decided in one command, published with what it
    // was decided from; the MODCOD facts it decides are kept.
    Decided<ModCodInput, ModCodDecision> readAndDecideModCod(boardlink::Stv09xxDriver& d,
                                                             const ModCodRequest& request);
    KeptModCod keptModCod() const;

    // Runs `call` on the core's thread after what was posted before, and returns once it has
    // run; the calling thread meanwhile runs its events in a loop of its own (the window
    // paints). Inline, or called on the core's thread, it runs at once. The wait ends with the
    // call, which the board link bounds (a transaction gives up within its deadline).
    void runAndWait(const std::function<void()>& call);
    // From beginRelay to endRelay (pairs nest), the calling thread's board-link calls (USB
    // driver calls, channel-A transactions and their waits) run through runAndWait. Inline a
    // no-op.
    void beginRelay();
    void endRelay();
    // The core's thread, to hand calls to.
    boardlink::HomeRelay relay;

    // The constellation's sampler, with the core on its thread (inline a no-op): from start to
    // stop a sample of the path is read every `period`, in order with the posted work, and kept
    // in `samples` for the window. Starting it again only follows a new path. It waits while a
    // relay runs (the board starts), as the window's own sampler waits then.
    void startConstellationSampling(const TickRequest& path, std::chrono::milliseconds period,
                                    std::shared_ptr<ConstellationMailbox> samples);
    // No sample starts after this returns.
    void stopConstellationSampling();
    bool constellationSampling() const;

    // The tuned station as the core keeps it. The window sends its every change in order with
    // the ticks; the ticks read it, and a tick the core measures whole applies the lock
    // decisions that change it (first lock, carrier target, warm start) as it takes them.
    TuningState tuning() const;
    void setTuning(const TuningState& next);
    // A change of the window's (its `number`-th; numbers grow) to the kept tuning.
    void changeTuning(const TuningPatch& change, std::uint64_t number);
    // The kept tuning with the last of the window's changes it holds.
    CoreTuning coreTuning() const;
    // A command that decides on the kept tuning: `decide` changes it (and may run chip steps);
    // returns the tuning it left. Only the core's thread changes the kept tuning, so `decide`
    // runs without holding its lock.
    CoreTuning decideOnTuning(const std::function<void(TuningState&)>& decide);
    // The request with the tuning facts the tick reads taken from the kept tuning.
    TickRequest withTuning(const TickRequest& request) const;
    // A whole tick on the kept tuning, which the tick's lock decisions then change.
    TickReadings measureTuned(const TickRequest& request);
    // One step on the kept tuning; its decisions are left to the caller, who drives the steps.
    void readTunedStep(TickStep step, const TickRequest& request, TickReadings& readings);

    // The standard shown (0 none, 1 DVB-S, 2 DVB-S2) and the code rate shown, as the core keeps
    // them: its status, FEC and MODCOD decisions change them as the window's display of them
    // does, and a tick decides its C/N margin against them. The window's own changes come as
    // commands, in order with the ticks (at once inline).
    int liveStandard() const;
    void setLiveStandard(int standard);
    CodeRateShown codeRateShown() const;
    // The code rate the window shows of its own (a DVB-S rate chosen by hand).
    void setCodeRateShown(const CodeRateShown& rate);
    // The board facts as the window last sent them, in order with the ticks. Once sent, a whole
    // tick reads the NIM type and ppm calibration from them; before, from its request.
    std::optional<ReceiverState> receiverState() const;
    void setReceiverState(const ReceiverState& next);
    TickRequest withBoard(const TickRequest& request) const;
    // The state the last whole tick published (tick 0: none yet).
    ReceiverSnapshot snapshot() const;

  private:
    // The box the core's thread waits for, shown on the window's.
    Q_INVOKABLE void showWaitingBox();
    std::mutex m_boxMutex;
    std::optional<std::pair<platform::BoxKind, QString>> m_boxWaiting;
    // Declared before the board link, which is built on them.
    RelayLibrary m_relayLibrary;
    RelayBoxes m_relayBoxes;

  public:
    boardlink::UsbDevices usb;
    boardlink::MpsseI2c i2c;
    boardlink::Stv09xxDriver driver{i2c};
    boardlink::OledDisplay oled;
    boardlink::DigoleDisplay digole;

    // One read each of `addresses` on the demodulator; a failed one is empty.
    static std::vector<std::optional<std::uint8_t>> readRegisters(
        boardlink::Stv09xxDriver& d, const std::vector<std::uint16_t>& addresses);

  signals:
    // New readings wait in takeReadings (queued to the window from the core's thread).
    void tickReady();
    // Results wait in takeResults.
    void resultsReady();
    // A call of runAndWait has run (queued to the caller's thread).
    void relayCallDone();

  private:
    void run();
    // What a step's readings give of the measurements, right after the step.
    void decideMeasurements(TickStep step, const TickRequest& request, TickReadings& readings);
    // What a step's readings give of the lock decisions, right after the step: the status, then
    // (DVB-S2) the MODCOD's code rate, the warm start and the TS lock, in the window's order.
    void decideLockStatus(TickStep step, const TickRequest& request, TickReadings& readings);
    static void decideWarmStart(const TickRequest& request, TickDecisions& decided);
    static void decideTsStatus(std::uint8_t tsStatus, const TickRequest& request,
                               TickDecisions& decided);

    // The lock levels; under m_levelsMutex (the window reads them from its own thread, and its
    // own reads decide there).
    mutable std::mutex m_levelsMutex;
    LockLevels m_levels;

    // The TS statistics' state; under m_tsMutex.
    stream::TsReaderState* m_tsCounters = nullptr;
    mutable std::mutex m_tsMutex;
    KeptTsStatistics m_ts;
    std::uint64_t m_tsDecisionsAway = 0;
    void applyTsStatisticsChange(TsStatisticsChange change);

    // Taken by the core's ticks, and inline by the window's own reads; under m_keptMutex.
    mutable std::mutex m_keptMutex;
    KeptMeasurements m_kept;
    std::uint64_t m_cnRangeChoicesApplied = 0;
    // Ranges chosen by hand, counted when chosen.
    std::atomic<std::uint64_t> m_cnRangeChoices{0};

    Mode m_mode;
    // The commands for the core's thread, their count posted and done, and the readings
    // published; all under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_doneWake;
    std::deque<std::function<void()>> m_queue;
    std::uint64_t m_posted = 0;
    std::uint64_t m_done = 0;
    bool m_stopping = false;
    std::optional<TickReadings> m_published;
    std::deque<std::function<void()>> m_results;
    std::thread m_thread;

    // Waits, under m_mutex, for a command, the stop or the sampler's next sample.
    void waitForWork(std::unique_lock<std::mutex>& lock);
    bool samplerRuns() const;
    bool constellationSampleDue() const;
    // Reads one sample, without m_mutex while it reads.
    void sampleConstellation(std::unique_lock<std::mutex>& lock);
    // The sampler's state, under m_mutex.
    bool m_sampling = false;
    int m_relayDepth = 0;
    TickRequest m_samplePath;
    std::chrono::milliseconds m_samplePeriod{20};
    std::chrono::steady_clock::time_point m_nextSample;
    std::shared_ptr<ConstellationMailbox> m_samples;

    // The FEC and MODCOD display: the DVB-S display decided right after the puncture rate read;
    // the MODCOD facts kept, under m_modcodMutex.
    void decideFecDisplay(TickStep step, const TickRequest& request, TickReadings& readings);
    mutable std::mutex m_modcodMutex;
    KeptModCod m_modcod;
    // The tuned station, under m_tuningMutex: set by the window's commands, read by the ticks
    // and by the window's own step reads.
    mutable std::mutex m_tuningMutex;
    TuningState m_tuning;
    std::uint64_t m_tuningWindowChange = 0;
    std::uint64_t m_tuningCoreChange = 0;
    // A whole tick's first lock, carrier target and warm start, applied to m_tuning.
    void applyTickTuning(const TickRequest& q, TickReadings& r);

    // The standard and the code rate shown, under m_shownMutex (taken after m_levelsMutex when
    // both are held).
    mutable std::mutex m_shownMutex;
    int m_liveStandard = 0;
    CodeRateShown m_codeRate;
    // The code rate forgotten: the rate chosen by hand for DVB-S, if any, is shown instead.
    void keepFecUnknown(const TickRequest& q);
    void keepCodeRate(const QString& fec, const QString& cnText);
    void keepStatusShown(const TickRequest& q, const DemodStatusDecision& d);
    void keepFecShown(const TickRequest& q, const TickReadings& r);
    // Right after the C/N step: its margin against the code rate shown.
    void decideTickCnMargin(TickStep step, const TickRequest& q, TickReadings& r);
    // The board facts, under m_boardMutex; the snapshot last published, under m_snapshotMutex.
    mutable std::mutex m_boardMutex;
    std::optional<ReceiverState> m_board;
    mutable std::mutex m_snapshotMutex;
    ReceiverSnapshot m_snapshot;
    // Gathers the parts, each under its own lock, and keeps the result as the last snapshot.
    ReceiverSnapshot writeSnapshot();
};

}  // namespace receiver
