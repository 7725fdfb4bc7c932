/*
 * Drives I2C and GPIO over channel A's MPSSE engine: operations queue command bytes in TxBufferA,
 * flush them with WriteDeviceA and collect reply bytes under time limits. The register, GPIO and
 * channel calls first hand themselves to the link's thread through Relay when the calling thread
 * is relayed. They then take I2cLock and open a Transaction, which gives nested calls one shared
 * reply deadline and keeps pause and failure state per 7-bit device address. Register transfers
 * are first tried as one queued exchange built from Step lists, then byte by byte with retries.
 * Repeated silent waits latch the channel lost, which blocks traffic until RetryChannel or
 * InitMpsseI2c; notices collect for takeNotices.
 */
#include "boardlink/mpsse_i2c.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "boardlink/stv09xx_regs.h"

namespace boardlink {
namespace {

// SCL and SDA are bits 0 and 1 of GpioLowState, the shadow of the low GPIO byte. Each queueLow
// sends the whole shadow, so its upper bits, set by WriteGpioLowUpper, go out with every I2C edge.
constexpr std::uint8_t kScl = 0x01;
constexpr std::uint8_t kSda = 0x02;

constexpr std::uint8_t kSetLow = 0x80;
constexpr std::uint8_t kReadLow = 0x81;
constexpr std::uint8_t kSetHigh = 0x82;
constexpr std::uint8_t kReadHigh = 0x83;
// The data-clocking opcodes are followed by a length minus one: kBytesOut with 0x00, 0x00 clocks
// one byte, kBitsIn with 0x00 clocks one bit (the acknowledge) and with 0x07 clocks eight bits.
constexpr std::uint8_t kBytesOut = 0x11;
constexpr std::uint8_t kBitsOut = 0x13;
constexpr std::uint8_t kBytesIn = 0x20;
constexpr std::uint8_t kBitsIn = 0x22;
constexpr std::uint8_t kClockNoData = 0x8F;  // n x 8 clocks, no data
constexpr std::uint8_t kSendImmediate = 0x87;

// A set bit drives that pin. 0x33 drives bits 0, 1, 4 and 5; 0x31 leaves SDA to the device for
// acknowledges and reads; 0x30 releases both bus lines while bits 4 and 5 stay driven.
constexpr std::uint8_t kDirBothDriven = 0x33;
constexpr std::uint8_t kDirSdaReleased = 0x31;
constexpr std::uint8_t kDirBothReleased = 0x30;
constexpr std::uint8_t kDirHigh = 0xF1;

// These are the fallback retry budgets. A byte-by-byte read makes up to 26 transactions of up to
// 26 address attempts each, so up to 676 address attempts, unless the transaction deadline in
// waitForReply ends it sooner.
constexpr int kReadTransactions = 26;
constexpr int kReadAddressAttempts = 26;
constexpr int kWriteTransactions = 13;
constexpr int kWriteAttempts = 11;
constexpr int kTunerTransactions = 11;
constexpr int kTunerAttempts = 11;

// These values are written to the demodulator's I2CRPT register around tuner traffic; the ordinary
// close value is I2cRepeaterValue, while the D0 and D4 paths close with kRepeaterCloseD0.
constexpr std::uint8_t kRepeaterOpen = 0xB8;
constexpr std::uint8_t kRepeaterOpenD0 = 0xC8;
constexpr std::uint8_t kRepeaterCloseD0 = 0x48;

}  // namespace

// Returns the platform delay's result; the tuner paths fold a failed delay into their own result.
bool MpsseI2c::DelayMicroseconds(std::uint32_t us) {
    if (relayed(Relay)) {
        return Relay->run([&] { return DelayMicroseconds(us); });
    }
    return platform::delayMicroseconds(m_clock, us);
}

// Uses the counter when present, else the millisecond tick. The tick's unsigned subtraction
// survives wrap-around: a start of 0xFFFFFFF0 and a now of 0x10 give 32 ms, which is 32000 us.
std::int64_t MpsseI2c::elapsedUs(std::int64_t startCounter, std::uint32_t startTick) {
    if (m_clock.counterPresent()) {
        return platform::counterToUs(m_clock.counterNow() - startCounter,
                                     m_clock.counterFrequency());
    }
    return static_cast<std::int64_t>(m_clock.tickMs() - startTick) * 1000;
}

void MpsseI2c::QueueMpsseByte(std::uint8_t b) {
    Guard guard(I2cLock);
    if (MpsseCommandLength >= m_usb.TxBufferA.size()) {
        // Never write past the buffer: send what is queued first.
        FlushMpsseCommands();
        // A flush that sent nothing leaves the buffer full; the byte is then dropped rather than
        // written past the end.
        if (MpsseCommandLength >= m_usb.TxBufferA.size()) {
            return;
        }
    }
    m_usb.TxBufferA[MpsseCommandLength++] = b;
}

void MpsseI2c::FlushMpsseCommands() {
    Guard guard(I2cLock);
    if (MpsseCommandLength == 0) {
        return;
    }
    if (m_lost) {
        // Nothing more goes to a channel that does not answer.
        MpsseCommandLength = 0;
        return;
    }
    // WriteDeviceA sends the first MpsseCommandLength bytes; the min keeps the count from wrapping
    // below zero if the driver reports more written than asked.
    const std::uint32_t written = m_usb.WriteDeviceA(MpsseCommandLength);
    MpsseCommandLength -= std::min(written, MpsseCommandLength);
}

// Reply bytes beyond MpsseReply's size are read from the driver but not stored.
bool MpsseI2c::ReadMpsseBytes(std::uint32_t count) {
    Guard guard(I2cLock);
    return collectReply(MpsseReply.data(), static_cast<std::uint32_t>(MpsseReply.size()), count);
}

// Each round takes every byte the driver has queued, so collected can pass count: pieces of 3 and
// 2 for a count of 4 end at 5. Bytes at or past capacity are read and dropped. False means a wait
// failed, and dest may then be partly filled.
bool MpsseI2c::collectReply(std::uint8_t* dest, std::uint32_t capacity, std::uint32_t count) {
    std::uint32_t collected = 0;
    while (collected < count) {
        if (!waitForReply()) {
            return false;
        }
        const std::uint32_t got = m_usb.ReadDeviceA(m_usb.QueueBytesA);
        for (std::uint32_t i = 0; i < got; ++i) {
            if (collected < capacity) {
                dest[collected] = m_usb.RxBufferA[i];
            }
            ++collected;
        }
    }
    return true;
}

bool MpsseI2c::waitForReply(const std::function<void()>& whileWaiting) {
    if (m_lost) {
        return false;
    }
    // Within a transaction the waits share its deadline.
    std::int64_t limit = kReplyTimeoutUs;
    // Example: if earlier waits of this transaction used 70% of kTransactionDeadlineUs, this wait
    // gets at most the remaining 30%. With nothing left it fails at once, and nothing counts
    // against the channel.
    if (m_depth > 0) {
        const std::int64_t left = kTransactionDeadlineUs - m_waitedUs;
        if (left <= 0) {
            return false;
        }
        limit = std::min(limit, left);
    }
    // The status call also refreshes QueueBytesA, the count of waiting reply bytes that the checks
    // below read.
    FT_STATUS status = m_usb.GetQueueStatusA();
    // The reply is mostly there at the first poll: the clock is read only when it is not.
    if (status == d2xx::FT_OK && m_usb.QueueBytesA > 0) {
        m_silentPolls = 0;
        return true;
    }
    // Only the clock in use is sampled; the other start value stays 0, and elapsedUs ignores it.
    const std::int64_t startCounter = m_clock.counterPresent() ? m_clock.counterNow() : 0;
    const std::uint32_t startTick = m_clock.counterPresent() ? 0 : m_clock.tickMs();
    while (true) {
        // A driver error counts as a silent poll with that status, so a latch caused by it reports
        // the failure code rather than silence.
        if (status != d2xx::FT_OK) {
            noAnswer(status);
            return false;
        }
        if (m_usb.QueueBytesA > 0) {
            m_silentPolls = 0;
            // Time spent waiting is charged to the transaction's shared budget, both on success
            // and on time-out.
            m_waitedUs += elapsedUs(startCounter, startTick);
            return true;
        }
        const std::int64_t waited = elapsedUs(startCounter, startTick);
        if (waited > limit) {
            m_waitedUs += waited;
            // Only a whole reply time-out says the channel is silent; a transaction that used
            // up its deadline on slow replies just ends.
            if (limit == kReplyTimeoutUs) {
                noAnswer(d2xx::FT_OK);
            }
            return false;
        }
        // SyncMpsse passes a callback here to resend its bad command before each slice until the
        // engine answers.
        if (whileWaiting) {
            whileWaiting();
        }
        // The driver wakes us when the reply comes in: no polling, and no sleep that would make
        // a quick reply late. Work to do between waits cuts the wait into slices.
        const std::int64_t ask =
            std::min(limit - waited + 1, whileWaiting ? kReplyWaitSliceUs : kReplyTimeoutUs);
        status = m_usb.WaitQueueStatusA(static_cast<std::uint32_t>(ask));
        // A driver that came back early with nothing (none of its replies on the way, or a
        // clock moved by hand) is not spun on.
        if (status == d2xx::FT_OK && m_usb.QueueBytesA == 0 &&
            elapsedUs(startCounter, startTick) - waited < ask) {
            m_clock.sleepMs(1);
        }
    }
}

// m_timeoutsInTransaction lets Transaction::finish tell a silent channel from a refusing device.
// m_silentPolls counts consecutive silent waits and is reset by any reply; the latch trips once,
// at kLostAfterSilentPolls.
void MpsseI2c::noAnswer(FT_STATUS status) {
    ++m_timeoutsInTransaction;
    if (++m_silentPolls >= kLostAfterSilentPolls && !m_lost) {
        latchLost(status);
    }
}

// Queued commands are dropped along with the latch. FT_OK marks a latch caused by time-outs, any
// other status a driver failure, and the notice says which.
void MpsseI2c::latchLost(FT_STATUS status) {
    m_lostStatus = status;
    m_lost = true;
    MpsseCommandLength = 0;
    notice(status == d2xx::FT_OK
               ? QStringLiteral("I2C channel A does not answer: board lost, no more I2C "
                                "traffic until a NIM reset or ReInit")
               : QStringLiteral("I2C channel A failed") + ftStatusText(status) +
                     QStringLiteral(" board unplugged?"));
}

// m_noticeMutex is separate from I2cLock, so takeNotices never waits behind I2C traffic.
void MpsseI2c::notice(const QString& line) {
    const std::lock_guard lock(m_noticeMutex);
    m_notices << line;
}

QStringList MpsseI2c::takeNotices() {
    const std::lock_guard lock(m_noticeMutex);
    // Hands over the collected lines and leaves the list empty, so each notice is taken once.
    return std::exchange(m_notices, {});
}

// Absolute time in microseconds on the clock that elapsedUs uses; the pause deadlines in m_health
// are set and checked with it.
std::int64_t MpsseI2c::nowUs() {
    if (m_clock.counterPresent()) {
        return platform::counterToUs(m_clock.counterNow(), m_clock.counterFrequency());
    }
    return static_cast<std::int64_t>(m_clock.tickMs()) * 1000;
}

// Outside a transaction only the open and latch checks apply. Inside one, the link also counts as
// unusable once the waits have used up kTransactionDeadlineUs, which makes the remaining steps and
// fallbacks fail fast.
bool MpsseI2c::linkUsable() const {
    return ChannelAOpen && !m_lost && (m_depth == 0 || m_waitedUs < kTransactionDeadlineUs);
}

// Clears the latch and every device's health even when the channel was not lost, so paused devices
// are tried again at once. Only a lost channel is set up again. If set-up fails without latching,
// the latch is set here so traffic stays blocked.
bool MpsseI2c::RetryChannel() {
    if (relayed(Relay)) {
        return Relay->run([&] { return RetryChannel(); });
    }
    const Guard guard(I2cLock);
    const bool wasLost = m_lost.exchange(false);
    m_silentPolls = 0;
    m_lostStatus = d2xx::FT_OK;
    m_health.fill(DeviceHealth{});
    if (!wasLost) {
        return true;
    }
    notice(QStringLiteral("I2C channel A: trying again"));
    // The engine may have lost its command framing: it is set up and synchronised again.
    if (!InitMpsseI2c()) {
        if (!m_lost) {
            latchLost(d2xx::FT_OK);
        }
        return false;
    }
    return true;
}

// Indexes in m_health are 7-bit addresses, reported in 8-bit write form: index 0x68 is reported as
// 0xD0.
std::vector<std::uint8_t> MpsseI2c::pausedDevices() const {
    Guard guard(I2cLock);
    std::vector<std::uint8_t> paused;
    for (std::size_t i = 0; i < m_health.size(); ++i) {
        if (m_health[i].paused) {
            paused.push_back(static_cast<std::uint8_t>(i << 1));
        }
    }
    return paused;
}

// The device address goes from 8-bit form to its 7-bit index, so 0xD0 and 0xD1 both map to 0x68. A
// negative device, used for GPIO and reset traffic, has no health entry.
MpsseI2c::Transaction::Transaction(MpsseI2c& i2c, int device)
    : m_i2c(i2c), m_device(device < 0 ? -1 : (device >> 1) & 0x7F) {
    // Only the outermost transaction resets the shared wait budget and the time-out count, so a
    // nested one, such as ReadGpioHigh inside WriteGpioHigh, shares them. TransactionsAwayFromHome
    // counts outermost transactions opened on a thread other than a set HomeThread.
    if (m_i2c.m_depth++ == 0) {
        m_i2c.m_waitedUs = 0;
        m_i2c.m_timeoutsInTransaction = 0;
        const std::thread::id home = m_i2c.HomeThread.load();
        if (home != std::thread::id{} && home != std::this_thread::get_id()) {
            ++m_i2c.TransactionsAwayFromHome;
        }
    }
}

// Only the depth is undone; the budget and the time-out count stay until the next outermost
// transaction resets them.
MpsseI2c::Transaction::~Transaction() {
    --m_i2c.m_depth;
}

bool MpsseI2c::Transaction::allowed() {
    if (!m_i2c.linkUsable()) {
        return false;
    }
    if (m_device < 0) {
        return true;
    }
    DeviceHealth& health = m_i2c.m_health[static_cast<std::size_t>(m_device)];
    // A paused device gets no traffic until its pause is over; then one transaction probes it.
    return !health.paused || m_i2c.nowUs() >= health.resumeAtUs;
}

// Returns ok unchanged and only updates the device's health; a transaction without a device leaves
// health alone.
bool MpsseI2c::Transaction::finish(bool ok) {
    if (m_device < 0) {
        return ok;
    }
    DeviceHealth& health = m_i2c.m_health[static_cast<std::size_t>(m_device)];
    const auto address = static_cast<unsigned>(m_device << 1);
    if (ok) {
        if (health.reported) {
            m_i2c.notice(QString::asprintf("I2C device at $%02X answers again", address));
        }
        // Success clears the failure count and any pause, and sets answered so that a later loss
        // is reported.
        health = DeviceHealth{};
        health.answered = true;
        return ok;
    }
    // A failure of the channel itself is not the device's.
    if (m_i2c.m_lost || m_i2c.m_timeoutsInTransaction > 0 || !m_i2c.ChannelAOpen) {
        return ok;
    }
    // A failed probe of a paused device doubles its pause, up to kLongestPauseUs: kFirstPauseUs,
    // then twice that, four times that and so on. An unpaused device is paused after
    // kDeviceFailuresBeforePause failed transactions with no success between them.
    if (health.paused) {
        health.pauseUs = std::min(health.pauseUs * 2, kLongestPauseUs);
        health.resumeAtUs = m_i2c.nowUs() + health.pauseUs;
    } else if (++health.failures >= kDeviceFailuresBeforePause) {
        health.paused = true;
        health.pauseUs = kFirstPauseUs;
        health.resumeAtUs = m_i2c.nowUs() + health.pauseUs;
        // A device that never answered is just absent; one that did has stopped answering.
        if (health.answered) {
            health.reported = true;
            m_i2c.notice(QString::asprintf(
                "I2C device at $%02X stopped answering: it is tried again every few seconds",
                address));
        }
    }
    return ok;
}

// Re-synchronises the command stream. Stale reply bytes are drained, and bad opcode 0xAA is resent
// until any reply comes. That reply is discarded, and then, after 0xAB is sent, the byte pair
// 0xFA, 0xAB is awaited.
bool MpsseI2c::SyncMpsse() {
    Guard guard(I2cLock);
    if (m_usb.GetQueueStatusA() != d2xx::FT_OK) {
        return false;
    }
    if (m_usb.QueueBytesA > 0) {
        m_usb.ReadDeviceA(m_usb.QueueBytesA);
    }

    // Bad command 0xAA, re-sent until the engine answers.
    auto sendBadCommand = [this](std::uint8_t command) {
        // Each send starts from an empty queue, so only the single opcode goes out.
        MpsseCommandLength = 0;
        QueueMpsseByte(command);
        FlushMpsseCommands();
    };
    sendBadCommand(0xAA);
    if (!waitForReply([&] { sendBadCommand(0xAA); })) {
        return false;
    }
    // The answers to the 0xAA bursts are dropped so the search below starts from a clean queue.
    m_usb.ReadDeviceA(m_usb.QueueBytesA);

    sendBadCommand(0xAB);
    // previous carries over between reads, so the pair is found even when split across two driver
    // reads.
    std::uint8_t previous = 0;
    // The loop ends only on the pair or on a failed wait; any other bytes are skipped.
    while (waitForReply()) {
        const std::uint32_t got = m_usb.ReadDeviceA(m_usb.QueueBytesA);
        for (std::uint32_t i = 0; i < got; ++i) {
            if (previous == 0xFA && m_usb.RxBufferA[i] == 0xAB) {
                return true;
            }
            previous = m_usb.RxBufferA[i];
        }
    }
    return false;
}

// Resets and purges channel A, sets its driver parameters, enters MPSSE mode and synchronises. It
// then queues the clocking set-up, idle bus lines and the high GPIO byte. A failed latency setting
// only shows a box; a failed sync returns false before any of the set-up is queued.
bool MpsseI2c::InitMpsseI2c() {
    if (relayed(Relay)) {
        return Relay->run([&] { return InitMpsseI2c(); });
    }
    Guard guard(I2cLock);
    m_usb.ResetDeviceA();
    m_usb.PurgeTxA();
    m_usb.PurgeRxA();
    m_usb.SetTimeoutsA(0, 1000);
    m_usb.SetUsbParametersA(64, 64);
    if (m_usb.SetLatencyTimerA(1) != d2xx::FT_OK) {
        m_boxes.show(platform::BoxKind::Information, QStringLiteral("set latency failed"));
    }
    // A set-up is a fresh start for the channel's latch.
    m_lost = false;
    m_silentPolls = 0;
    m_usb.SetBitModeA(0, d2xx::FT_BITMODE_RESET);
    m_usb.SetBitModeA(0, d2xx::FT_BITMODE_MPSSE);
    if (!SyncMpsse()) {
        return false;
    }
    MpsseCommandLength = 0;
    QueueMpsseByte(0x8A);  // clock divide-by-5 off
    QueueMpsseByte(0x97);  // adaptive clocking off
    QueueMpsseByte(0x8C);  // three-phase data clocking, as I2C needs
    // Both bus lines idle high and are driven; the shadow's upper bits start at 0.
    GpioLowState = kScl | kSda;
    queueLow(kDirBothDriven);
    // NIM out of reset, indicators off, LNB lines of input A low.
    QueueMpsseByte(kSetHigh);
    QueueMpsseByte(0x6F);
    QueueMpsseByte(kDirHigh);
    // 0x86 sets the clock divisor, low byte then high; queueIdleClocks derives its bit rate from
    // the same MpsseClockDivisor.
    QueueMpsseByte(0x86);
    QueueMpsseByte(static_cast<std::uint8_t>(MpsseClockDivisor & 0xFF));
    QueueMpsseByte(static_cast<std::uint8_t>((MpsseClockDivisor >> 8) & 0xFF));
    QueueMpsseByte(0x85);  // loop-back off
    FlushMpsseCommands();
    return true;
}

// Sends the whole GpioLowState with the given direction, so the shadow must hold the wanted levels
// before the call.
void MpsseI2c::queueLow(std::uint8_t direction) {
    QueueMpsseByte(kSetLow);
    QueueMpsseByte(GpioLowState);
    QueueMpsseByte(direction);
}

void MpsseI2c::queueStartCondition() {
    // Both lines high, then SDA falls while SCL is high, then SCL falls.
    GpioLowState |= kScl | kSda;
    // Each level is queued four times, which holds it for four GPIO writes before the next edge.
    for (int i = 0; i < 4; ++i) {
        queueLow(kDirBothDriven);
    }
    GpioLowState &= static_cast<std::uint8_t>(~kSda);
    for (int i = 0; i < 4; ++i) {
        queueLow(kDirBothDriven);
    }
    GpioLowState &= static_cast<std::uint8_t>(~kScl);
    queueLow(kDirBothDriven);
}

// Clears the queue before the START, which drops anything left unflushed, such as the re-drive
// I2cWriteByte leaves. The condition itself goes out with the next flush, normally the address
// byte's.
bool MpsseI2c::I2cStart() {
    Guard guard(I2cLock);
    if (!linkUsable()) {
        return false;
    }
    MpsseCommandLength = 0;
    queueStartCondition();
    DelayMicroseconds(5);
    return true;
}

// Also starts from an empty queue. SDA low under a high SCL, then SDA rising, makes the STOP, and
// then both lines are released. Nothing is flushed here; callers flush after it.
bool MpsseI2c::I2cStop() {
    Guard guard(I2cLock);
    if (!linkUsable()) {
        return false;
    }
    MpsseCommandLength = 0;
    GpioLowState = static_cast<std::uint8_t>((GpioLowState | kScl) & ~kSda);
    for (int i = 0; i < 4; ++i) {
        queueLow(kDirBothDriven);
    }
    GpioLowState |= kSda;
    for (int i = 0; i < 4; ++i) {
        queueLow(kDirBothDriven);
    }
    queueLow(kDirBothReleased);
    DelayMicroseconds(5);
    return true;
}

// Queues the byte, releases SDA, clocks in one bit, flushes with send-immediate and reads one
// reply byte. Bit 0 clear counts as an acknowledge, and a missing reply counts as none. The
// closing re-drive stays queued for the next flush, or is dropped by the next START or STOP.
bool MpsseI2c::I2cWriteByte(std::uint8_t byte) {
    Guard guard(I2cLock);
    if (!linkUsable()) {
        return false;
    }
    QueueMpsseByte(kBytesOut);
    QueueMpsseByte(0x00);
    QueueMpsseByte(0x00);
    QueueMpsseByte(byte);
    queueLow(kDirSdaReleased);
    QueueMpsseByte(kBitsIn);
    QueueMpsseByte(0x00);
    QueueMpsseByte(kSendImmediate);
    FlushMpsseCommands();
    DelayMicroseconds(1);
    const bool replied = ReadMpsseBytes(1);
    const bool ack = replied && (MpsseReply[0] & 0x01) == 0;
    DelayMicroseconds(1);
    queueLow(kDirBothDriven);
    return ack;
}

// Clocks in eight bits with SDA released, then drives one 0 bit as the acknowledge. Returns true
// whenever the link was usable; a missing reply only shows as byte 0.
bool MpsseI2c::I2cReadByteAck(std::uint8_t& byte) {
    Guard guard(I2cLock);
    if (!linkUsable()) {
        return false;
    }
    queueLow(kDirSdaReleased);
    QueueMpsseByte(kBitsIn);
    QueueMpsseByte(0x07);
    QueueMpsseByte(kSendImmediate);
    queueLow(kDirBothDriven);
    // The master's acknowledge: one bit 0.
    QueueMpsseByte(kBitsOut);
    QueueMpsseByte(0x00);
    QueueMpsseByte(0x00);
    queueLow(kDirSdaReleased);
    FlushMpsseCommands();
    byte = ReadMpsseBytes(1) ? MpsseReply[0] : 0;
    queueLow(kDirBothDriven);
    return true;
}

// Clocks the whole byte in one command, so any acknowledge after it is left to the caller, as
// ReadStb6100Registers does.
bool MpsseI2c::I2cReadByteLast(std::uint8_t& byte) {
    Guard guard(I2cLock);
    if (!linkUsable()) {
        return false;
    }
    queueLow(kDirSdaReleased);
    QueueMpsseByte(kBytesIn);
    QueueMpsseByte(0x00);
    QueueMpsseByte(0x00);
    QueueMpsseByte(kSendImmediate);
    FlushMpsseCommands();
    // No ninth clock here, so no acknowledge to judge: the step succeeds when the byte came.
    const bool replied = ReadMpsseBytes(1);
    byte = replied ? MpsseReply[0] : 0;
    queueLow(kDirBothDriven);
    return replied;
}

// A second close makes no driver call, and a cleared ChannelAOpen makes linkUsable refuse all
// later traffic.
void MpsseI2c::CloseChannelA() {
    if (relayed(Relay)) {
        Relay->run([&] { CloseChannelA(); });
        return;
    }
    Guard guard(I2cLock);
    if (ChannelAOpen) {
        m_usb.CloseDeviceA();
    }
    ChannelAOpen = false;
}

// Same as CloseChannelA, for channel B; linkUsable does not look at ChannelBOpen.
void MpsseI2c::CloseChannelB() {
    if (relayed(Relay)) {
        Relay->run([&] { CloseChannelB(); });
        return;
    }
    Guard guard(I2cLock);
    if (ChannelBOpen) {
        m_usb.CloseDeviceB();
    }
    ChannelBOpen = false;
}

// Each attempt sends a fresh START and the address. waitUs, when set, is waited after every
// attempt, including the acknowledged one. An unusable link ends the loop at once with false.
bool MpsseI2c::addressPhase(std::uint8_t address, int attempts, std::uint32_t waitUs) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!I2cStart()) {
            return false;
        }
        const bool ack = I2cWriteByte(address);
        if (waitUs != 0) {
            DelayMicroseconds(waitUs);
        }
        if (ack) {
            return true;
        }
    }
    return false;
}

// Resends the same byte without a new START.
bool MpsseI2c::writeWithRetries(std::uint8_t byte, int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (I2cWriteByte(byte)) {
            return true;
        }
    }
    return false;
}

// value changes only on success.
bool MpsseI2c::readLastWithRetries(std::uint8_t& value, int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::uint8_t byte = 0;
        if (I2cReadByteLast(byte)) {
            value = byte;
            return true;
        }
    }
    return false;
}

// Builds one command stream for a whole Step list, matching what the byte-by-byte methods queue.
// Returns the number of reply bytes it will bring: one for each Write, ReadAck and ReadLast. No
// send-immediate is queued per step; exchangeQueued adds one at the end.
std::uint32_t MpsseI2c::queueSteps(std::span<const Step> steps, std::uint32_t& sentMark) {
    std::uint32_t replies = 0;
    // What the byte-by-byte path would have sent so far; a START or STOP drops the rest, as
    // theirs empty the queue.
    auto sent = [&] { sentMark = MpsseCommandLength; };
    // Example: a Write marks sent after its acknowledge read, then queues a re-drive. A following
    // Start cuts that re-drive off, as the queue emptied by I2cStart would.
    auto dropUnsent = [&] { MpsseCommandLength = std::min(sentMark, MpsseCommandLength); };
    for (const Step& step : steps) {
        switch (step.kind) {
            case Step::Start:
                dropUnsent();
                queueStartCondition();
                break;
            case Step::Stop:
                dropUnsent();
                GpioLowState = static_cast<std::uint8_t>((GpioLowState | kScl) & ~kSda);
                for (int i = 0; i < 4; ++i) {
                    queueLow(kDirBothDriven);
                }
                GpioLowState |= kSda;
                for (int i = 0; i < 4; ++i) {
                    queueLow(kDirBothDriven);
                }
                queueLow(kDirBothReleased);
                sent();
                break;
            case Step::Write:
                QueueMpsseByte(kBytesOut);
                QueueMpsseByte(0x00);
                QueueMpsseByte(0x00);
                QueueMpsseByte(step.byte);
                queueLow(kDirSdaReleased);
                QueueMpsseByte(kBitsIn);
                QueueMpsseByte(0x00);
                sent();
                queueLow(kDirBothDriven);
                ++replies;
                break;
            case Step::ReadAck:
                queueLow(kDirSdaReleased);
                QueueMpsseByte(kBitsIn);
                QueueMpsseByte(0x07);
                queueLow(kDirBothDriven);
                QueueMpsseByte(kBitsOut);
                QueueMpsseByte(0x00);
                QueueMpsseByte(0x00);
                queueLow(kDirSdaReleased);
                sent();
                queueLow(kDirBothDriven);
                ++replies;
                break;
            case Step::ReadLast:
                queueLow(kDirSdaReleased);
                QueueMpsseByte(kBytesIn);
                QueueMpsseByte(0x00);
                QueueMpsseByte(0x00);
                sent();
                queueLow(kDirBothDriven);
                ++replies;
                break;
            // Mirrors the acknowledge that ReadStb6100Registers queues after each ReadLast.
            case Step::MasterAck:
                QueueMpsseByte(kBitsOut);
                QueueMpsseByte(0x00);
                QueueMpsseByte(0x00);
                sent();
                break;
        }
    }
    return replies;
}

// Capacity equals count, so reply bytes beyond the expected ones are dropped; with zero expected
// bytes it succeeds after the flush without waiting.
bool MpsseI2c::exchangeQueued(std::uint32_t count) {
    QueueMpsseByte(kSendImmediate);
    FlushMpsseCommands();
    m_replies.resize(count);
    return collectReply(m_replies.data(), count, count);
}

// Consumes replies in the order queueSteps counted them, starting at pos and leaving it past this
// list, so readSeries can judge one register's slice after another. Every Write is checked, even
// after a NACK, so pos stays aligned. Reads always pass, and data may be null only for lists
// without reads.
bool MpsseI2c::judgeReplies(std::span<const Step> steps, std::uint32_t& pos, std::uint8_t* data) {
    bool acknowledged = true;
    int read = 0;
    for (const Step& step : steps) {
        if (step.kind == Step::Write) {
            acknowledged = acknowledged && (m_replies[pos] & 0x01) == 0;
            ++pos;
        } else if (step.kind == Step::ReadAck || step.kind == Step::ReadLast) {
            data[read++] = m_replies[pos++];
        }
    }
    return acknowledged;
}

// Returns false when whole-transaction queuing is off, the link is unusable, the exchange failed
// or a write went unacknowledged; each caller then falls back to the byte path. Output bytes are
// written even when it returns false.
bool MpsseI2c::runQueued(std::span<const Step> steps, std::uint8_t* data) {
    if (!QueueWholeTransactions || !linkUsable()) {
        return false;
    }
    std::uint32_t sentMark = 0;
    MpsseCommandLength = 0;
    const std::uint32_t count = queueSteps(steps, sentMark);
    if (!exchangeQueued(count)) {
        return false;
    }
    std::uint32_t pos = 0;
    return judgeReplies(steps, pos, data);
}

namespace {

// A one-byte register read: the read address follows a repeated START.
std::size_t byteReadSteps(std::uint8_t i2cAddress, std::uint16_t reg, auto* steps) {
    using Step = std::remove_pointer_t<decltype(steps)>;
    // Eight steps fit ReadRegister16's array and readSeries' 12-step slots. The write address has
    // bit 0 cleared and the read address sets it: 0xD1 gives 0xD0, then 0xD1.
    const std::uint8_t writeAddress = i2cAddress & 0xFE;
    std::size_t n = 0;
    steps[n++] = {Step::Start};
    steps[n++] = {Step::Write, writeAddress};
    steps[n++] = {Step::Write, static_cast<std::uint8_t>(reg >> 8)};
    steps[n++] = {Step::Write, static_cast<std::uint8_t>(reg & 0xFF)};
    steps[n++] = {Step::Start};
    steps[n++] = {Step::Write, static_cast<std::uint8_t>(writeAddress | 0x01)};
    steps[n++] = {Step::ReadAck};
    steps[n++] = {Step::Stop};
    return n;
}

}  // namespace

// Tries the queued exchange, then the byte path, both inside one transaction, so they share its
// deadline and health record; a refused device gives value 0.
bool MpsseI2c::ReadRegister16(std::uint8_t i2cAddress, std::uint16_t reg, std::uint8_t& value) {
    if (relayed(Relay)) {
        return Relay->run([&] { return ReadRegister16(i2cAddress, reg, value); });
    }
    Guard guard(I2cLock);
    Transaction transaction(*this, i2cAddress);
    if (!transaction.allowed()) {
        value = 0;
        return false;
    }
    Step steps[8];
    const std::size_t n = byteReadSteps(i2cAddress, reg, steps);
    std::uint8_t data = 0;
    if (runQueued(std::span<const Step>(steps, n), &data)) {
        value = data;
        return transaction.finish(true);
    }
    return transaction.finish(fallbackByteRead(i2cAddress, reg, value));
}

bool MpsseI2c::fallbackByteRead(std::uint8_t i2cAddress, std::uint16_t reg, std::uint8_t& value) {
    // Refused somewhere: the byte-by-byte path from a new START, with its retries.
    const std::uint8_t writeAddress = i2cAddress & 0xFE;
    // Each round resets value and needs every phase and the STOP to succeed. The read step itself
    // cannot fail, so a missing byte reads as 0. The STOP goes out even after a failed phase.
    bool ok = false;
    for (int attempt = 0; attempt < kReadTransactions && !ok; ++attempt) {
        ok = addressPhase(writeAddress, kReadAddressAttempts);
        ok = ok && I2cWriteByte(static_cast<std::uint8_t>(reg >> 8));
        ok = ok && I2cWriteByte(static_cast<std::uint8_t>(reg & 0xFF));
        ok = ok && I2cStart();
        ok = ok && I2cWriteByte(writeAddress | 0x01);
        value = 0;
        if (ok) {
            I2cReadByteAck(value);
        }
        ok = I2cStop() && ok;
        FlushMpsseCommands();
    }
    if (!ok) {
        value = 0;
    }
    return ok;
}

namespace {

// A register read at a 16-bit address that stops before the read address, as the multi-byte
// reads do.
std::size_t registerReadSteps(std::uint8_t i2cAddress, std::uint16_t reg, int count, auto* steps) {
    using Step = std::remove_pointer_t<decltype(steps)>;
    // Builds 8 + count steps; with count 4 that is 12, the size of queuedRegisterRead's array and
    // readSeries' kMaxSteps. Every byte, the last included, gets a ReadAck.
    const std::uint8_t writeAddress = i2cAddress & 0xFE;
    std::size_t n = 0;
    steps[n++] = {Step::Start};
    steps[n++] = {Step::Write, writeAddress};
    steps[n++] = {Step::Write, static_cast<std::uint8_t>(reg >> 8)};
    steps[n++] = {Step::Write, static_cast<std::uint8_t>(reg & 0xFF)};
    steps[n++] = {Step::Stop};
    steps[n++] = {Step::Start};
    steps[n++] = {Step::Write, static_cast<std::uint8_t>(writeAddress | 0x01)};
    for (int i = 0; i < count; ++i) {
        steps[n++] = {Step::ReadAck};
    }
    steps[n++] = {Step::Stop};
    return n;
}

}  // namespace

// count must stay between 0 and 4 for the step arrays. The fallback runs only when the queued path
// returns false, and both run in one transaction.
bool MpsseI2c::readRegisterBytes(std::uint8_t i2cAddress, std::uint16_t reg, std::uint8_t* bytes,
                                 int count) {
    Guard guard(I2cLock);
    Transaction transaction(*this, i2cAddress);
    if (!transaction.allowed()) {
        return false;
    }
    return transaction.finish(queuedRegisterRead(i2cAddress, reg, bytes, count) ||
                              fallbackRegisterRead(i2cAddress, reg, bytes, count));
}

bool MpsseI2c::queuedRegisterRead(std::uint8_t i2cAddress, std::uint16_t reg, std::uint8_t* bytes,
                                  int count) {
    Step steps[12];
    const std::size_t n = registerReadSteps(i2cAddress, reg, count, steps);
    return runQueued(std::span<const Step>(steps, n), bytes);
}

bool MpsseI2c::ReadRegister16Words(std::uint8_t i2cAddress, std::uint16_t reg,
                                   std::span<std::uint16_t> values, std::span<bool> ok) {
    if (relayed(Relay)) {
        return Relay->run([&] { return ReadRegister16Words(i2cAddress, reg, values, ok); });
    }
    // Reads the same register values.size() times. stopAtFailure is false, so each failed read
    // gets its own fallback.
    std::vector<std::uint16_t> regs(values.size(), reg);
    std::vector<std::uint8_t> bytes(values.size() * 2);
    const bool all = readSeries(i2cAddress, regs, 2, bytes, ok, false);
    for (std::size_t k = 0; k < values.size(); ++k) {
        // Big-endian: bytes 0x12, 0x34 give 0x1234.
        values[k] = static_cast<std::uint16_t>(bytes[2 * k] * 256 + bytes[2 * k + 1]);
    }
    return all;
}

bool MpsseI2c::ReadRegister16Series(std::uint8_t i2cAddress, std::span<const std::uint16_t> regs,
                                    int bytesEach, std::span<std::uint8_t> bytes,
                                    std::span<bool> ok, SeriesSpacing spacing) {
    if (relayed(Relay)) {
        return Relay->run(
            [&] { return ReadRegister16Series(i2cAddress, regs, bytesEach, bytes, ok, spacing); });
    }
    // With stopAtFailure true, fallbacks stop after the first register that fails, while later
    // queued results are still judged.
    return readSeries(i2cAddress, regs, bytesEach, bytes, ok, true, spacing);
}

void MpsseI2c::queueIdleClocks(std::uint32_t us) {
    // Counted at the two-phase rate, the shortest a clock can be with divide-by-5 off.
    const std::uint64_t bitHz = 60'000'000 / (2 * (std::uint64_t{MpsseClockDivisor} + 1));
    const std::uint64_t bits = (std::uint64_t{us} * bitHz + 999'999) / 1'000'000;
    for (std::uint64_t bytes = (bits + 7) / 8; bytes > 0;) {
        // One command clocks at most 0x10000 bytes, because its 16-bit field holds the count minus
        // one; longer gaps take several commands.
        const std::uint64_t chunk = std::min<std::uint64_t>(bytes, 0x10000);
        QueueMpsseByte(kClockNoData);
        QueueMpsseByte(static_cast<std::uint8_t>((chunk - 1) & 0xFF));
        QueueMpsseByte(static_cast<std::uint8_t>((chunk - 1) >> 8));
        bytes -= chunk;
    }
}

bool MpsseI2c::readSeries(std::uint8_t i2cAddress, std::span<const std::uint16_t> regs,
                          int bytesEach, std::span<std::uint8_t> bytes, std::span<bool> ok,
                          bool stopAtFailure, SeriesSpacing spacing) {
    Guard guard(I2cLock);
    Transaction transaction(*this, i2cAddress);
    // Invalid sizes or a refused device mark every ok false and leave bytes untouched.
    if (!transaction.allowed() || bytesEach < 1 || bytesEach > 4 ||
        bytes.size() < regs.size() * static_cast<std::size_t>(bytesEach) ||
        ok.size() < regs.size()) {
        std::fill(ok.begin(), ok.end(), false);
        return false;
    }
    // Each register gets a fixed 12-step slot, the most registerReadSteps needs at 4 bytes;
    // lengths holds how many steps each slot uses.
    constexpr std::size_t kMaxSteps = 12;
    std::vector<Step> steps(regs.size() * kMaxSteps);
    std::vector<std::size_t> lengths(regs.size());
    for (std::size_t k = 0; k < regs.size(); ++k) {
        lengths[k] = bytesEach == 1
                         ? byteReadSteps(i2cAddress, regs[k], &steps[k * kMaxSteps])
                         : registerReadSteps(i2cAddress, regs[k], bytesEach, &steps[k * kMaxSteps]);
    }
    const auto stepsOf = [&](std::size_t k) {
        return std::span<const Step>(&steps[k * kMaxSteps], lengths[k]);
    };
    bool queued = false;
    if (QueueWholeTransactions && linkUsable()) {
        std::uint32_t sentMark = 0;
        std::uint32_t count = 0;
        MpsseCommandLength = 0;
        for (std::size_t k = 0; k < regs.size(); ++k) {
            count += queueSteps(stepsOf(k), sentMark);
            // After every spacing.every registers, an idle gap of spacing.idleUs is clocked.
            // Moving sentMark past the gap keeps the next START from dropping it. For example,
            // every 4 puts gaps after registers 4, 8 and so on.
            if (spacing.idleUs != 0 && spacing.every != 0 && (k + 1) % spacing.every == 0) {
                queueIdleClocks(spacing.idleUs);
                sentMark = MpsseCommandLength;
            }
        }
        queued = exchangeQueued(count);
    }
    bool all = true;
    std::uint32_t pos = 0;
    // pos walks the one reply buffer across all slices, and out is zeroed first; when the exchange
    // failed, every register goes to its fallback.
    for (std::size_t k = 0; k < regs.size(); ++k) {
        std::uint8_t* const out = &bytes[k * static_cast<std::size_t>(bytesEach)];
        std::fill(out, out + bytesEach, std::uint8_t{0});
        ok[k] = queued && judgeReplies(stepsOf(k), pos, out);
        // A failed register is retried on the byte path unless stopAtFailure is set and an earlier
        // register already failed.
        if (!ok[k] && !(stopAtFailure && !all)) {
            ok[k] = bytesEach == 1 ? fallbackByteRead(i2cAddress, regs[k], *out)
                                   : fallbackRegisterRead(i2cAddress, regs[k], out, bytesEach);
        }
        all = all && ok[k];
    }
    // The whole series counts as one success or failure for the device's health.
    return transaction.finish(all);
}

// Unlike fallbackByteRead, the register address ends with a STOP, and the read starts with a fresh
// START instead of a repeated one.
bool MpsseI2c::fallbackRegisterRead(std::uint8_t i2cAddress, std::uint16_t reg, std::uint8_t* bytes,
                                    int count) {
    const std::uint8_t writeAddress = i2cAddress & 0xFE;
    bool ok = false;
    for (int transaction = 0; transaction < kReadTransactions && !ok; ++transaction) {
        ok = addressPhase(writeAddress, kReadAddressAttempts);
        ok = ok && I2cWriteByte(static_cast<std::uint8_t>(reg >> 8));
        ok = ok && I2cWriteByte(static_cast<std::uint8_t>(reg & 0xFF));
        ok = I2cStop() && ok;
        FlushMpsseCommands();
        ok = ok && I2cStart();
        ok = ok && I2cWriteByte(writeAddress | 0x01);
        // The bytes are clocked in even after a phase went unanswered.
        for (int i = 0; i < count; ++i) {
            I2cReadByteAck(bytes[i]);
        }
        ok = I2cStop() && ok;
        FlushMpsseCommands();
    }
    return ok;
}

bool MpsseI2c::ReadRegister16Word(std::uint8_t i2cAddress, std::uint16_t reg,
                                  std::uint16_t& value16) {
    if (relayed(Relay)) {
        return Relay->run([&] { return ReadRegister16Word(i2cAddress, reg, value16); });
    }
    std::uint8_t bytes[2] = {};
    const bool ok = readRegisterBytes(i2cAddress, reg, bytes, 2);
    // Big-endian: 0x01, 0x02 give 0x0102. value16 is written even when the read failed.
    value16 = static_cast<std::uint16_t>(bytes[0] * 256 + bytes[1]);
    return ok;
}

bool MpsseI2c::ReadRegister16Bytes3(std::uint8_t i2cAddress, std::uint16_t reg, std::uint8_t& first,
                                    std::uint8_t& second, std::uint8_t& third) {
    if (relayed(Relay)) {
        return Relay->run(
            [&] { return ReadRegister16Bytes3(i2cAddress, reg, first, second, third); });
    }
    std::uint8_t bytes[3] = {};
    const bool ok = readRegisterBytes(i2cAddress, reg, bytes, 3);
    first = bytes[0];
    second = bytes[1];
    third = bytes[2];
    return ok;
}

bool MpsseI2c::ReadRegister16Long(std::uint8_t i2cAddress, std::uint16_t reg,
                                  std::uint32_t& value32) {
    if (relayed(Relay)) {
        return Relay->run([&] { return ReadRegister16Long(i2cAddress, reg, value32); });
    }
    value32 = 0;
    std::uint8_t bytes[4] = {};
    const bool ok = readRegisterBytes(i2cAddress, reg, bytes, 4);
    // Big-endian: 0x01, 0x02, 0x03, 0x04 give 0x01020304.
    value32 = (static_cast<std::uint32_t>(bytes[0]) << 24) |
              (static_cast<std::uint32_t>(bytes[1]) << 16) |
              (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
    return ok;
}

// Tries a queued write first. Otherwise it makes up to kWriteTransactions rounds, each with up to
// kWriteAttempts address attempts and kWriteAttempts tries per data byte, then a STOP whose
// failure also fails the round.
bool MpsseI2c::WriteRegister16(std::uint8_t i2cAddress, std::uint16_t reg, std::uint8_t value) {
    if (relayed(Relay)) {
        return Relay->run([&] { return WriteRegister16(i2cAddress, reg, value); });
    }
    Guard guard(I2cLock);
    Transaction transaction(*this, i2cAddress);
    if (!transaction.allowed()) {
        return false;
    }
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(reg >> 8),
                                   static_cast<std::uint8_t>(reg & 0xFF), value};
    const Step steps[] = {
        {Step::Start},           {Step::Write, static_cast<std::uint8_t>(i2cAddress & 0xFE)},
        {Step::Write, bytes[0]}, {Step::Write, bytes[1]},
        {Step::Write, bytes[2]}, {Step::Stop}};
    if (runQueued(steps, nullptr)) {
        return transaction.finish(true);
    }
    bool ok = false;
    for (int attempt = 0; attempt < kWriteTransactions && !ok; ++attempt) {
        ok = addressPhase(i2cAddress & 0xFE, kWriteAttempts);
        for (std::uint8_t byte : bytes) {
            ok = ok && writeWithRetries(byte, kWriteAttempts);
        }
        ok = I2cStop() && ok;
        FlushMpsseCommands();
    }
    return transaction.finish(ok);
}

// count may be 0 to 2; with 0 the transfer is just START, address, STOP. waitUs is waited after
// each address attempt; WriteDeviceByte uses 10.
bool MpsseI2c::writeWithLimits(std::uint8_t i2cAddress, const std::uint8_t* bytes, int count,
                               std::uint32_t waitUs) {
    Guard guard(I2cLock);
    // START, address, at most two bytes, STOP.
    constexpr int kMaxBytes = 2;
    Transaction transaction(*this, i2cAddress);
    if (count < 0 || count > kMaxBytes || !transaction.allowed()) {
        return false;
    }
    Step steps[kMaxBytes + 3] = {{Step::Start},
                                 {Step::Write, static_cast<std::uint8_t>(i2cAddress & 0xFE)}};
    std::size_t n = 2;
    for (int i = 0; i < count; ++i) {
        steps[n++] = {Step::Write, bytes[i]};
    }
    steps[n++] = {Step::Stop};
    if (runQueued(std::span<const Step>(steps, n), nullptr)) {
        return transaction.finish(true);
    }
    for (int attempt = 0; attempt < kWriteTransactions; ++attempt) {
        // A phase that uses up its attempts ends the operation at once, without a STOP.
        if (!addressPhase(i2cAddress & 0xFE, kWriteAttempts, waitUs)) {
            return transaction.finish(false);
        }
        for (int i = 0; i < count; ++i) {
            if (!writeWithRetries(bytes[i], kWriteAttempts)) {
                return transaction.finish(false);
            }
        }
        // Only a failed STOP repeats the whole round.
        const bool stopped = I2cStop();
        FlushMpsseCommands();
        if (stopped) {
            return transaction.finish(true);
        }
    }
    return transaction.finish(false);
}

bool MpsseI2c::WriteRegister8(std::uint8_t i2cAddress, std::uint8_t reg, std::uint8_t value) {
    if (relayed(Relay)) {
        return Relay->run([&] { return WriteRegister8(i2cAddress, reg, value); });
    }
    const std::uint8_t bytes[2] = {reg, value};
    // The register pointer and the value go as two data bytes, with no wait after the address.
    return writeWithLimits(i2cAddress, bytes, 2, 0);
}

bool MpsseI2c::WriteDeviceByte(std::uint8_t i2cAddress, std::uint8_t byte) {
    if (relayed(Relay)) {
        return Relay->run([&] { return WriteDeviceByte(i2cAddress, byte); });
    }
    return writeWithLimits(i2cAddress, &byte, 1, 10);
}

bool MpsseI2c::WriteTunerRegister(std::uint8_t demodAddress, std::uint8_t tunerAddress,
                                  std::uint8_t reg, std::uint8_t value) {
    if (relayed(Relay)) {
        return Relay->run(
            [&] { return WriteTunerRegister(demodAddress, tunerAddress, reg, value); });
    }
    // The demodulator's repeater is opened and given 1 ms before tuner traffic. A failure here
    // returns before the tuner is touched, and the repeater is not closed.
    if (!WriteRegister16(demodAddress, reg::I2CRPT, kRepeaterOpen) || !DelayMicroseconds(1000)) {
        return false;
    }
    bool ok = false;
    {
        Guard guard(I2cLock);
        // The tuner has its own transaction and health record; the repeater writes before and
        // after it run in separate ones. tunerAddress is used as given, not masked.
        Transaction transaction(*this, tunerAddress);
        if (transaction.allowed()) {
            const Step steps[] = {{Step::Start},
                                  {Step::Write, tunerAddress},
                                  {Step::Write, reg},
                                  {Step::Write, value},
                                  {Step::Stop}};
            ok = runQueued(steps, nullptr);
            for (int attempt = 0; attempt < kTunerTransactions && !ok; ++attempt) {
                ok = addressPhase(tunerAddress, kTunerAttempts);
                ok = ok && writeWithRetries(reg, kTunerAttempts);
                ok = ok && writeWithRetries(value, kTunerAttempts);
                ok = I2cStop() && ok;
                FlushMpsseCommands();
            }
            // finish runs only for an allowed device, so a refused one keeps its pause.
            transaction.finish(ok);
        }
    }
    // The repeater is closed even when the tuner write failed or was refused; all three steps must
    // succeed for true.
    const bool closed = WriteRegister16(demodAddress, reg::I2CRPT, I2cRepeaterValue);
    const bool waited = DelayMicroseconds(100);
    return ok && closed && waited;
}

// Opens the repeater at openAt and closes it at closeAt, which may differ. lastByteStep picks an
// unacknowledged ReadLast or an acknowledged ReadAck for the single byte. value changes only when
// a read succeeds.
bool MpsseI2c::tunerRead(std::uint8_t openAt, std::uint8_t openValue, std::uint8_t closeAt,
                         std::uint8_t closeValue, std::uint8_t tunerAddress, std::uint8_t reg,
                         std::uint8_t& value, bool lastByteStep) {
    if (!WriteRegister16(openAt, reg::I2CRPT, openValue) || !DelayMicroseconds(100)) {
        return false;
    }
    bool ok = false;
    {
        Guard guard(I2cLock);
        Transaction transaction(*this, tunerAddress);
        const std::uint8_t writeAddress = tunerAddress & 0xFE;
        const Step steps[] = {{Step::Start},
                              {Step::Write, writeAddress},
                              {Step::Write, reg},
                              {Step::Stop},
                              {Step::Start},
                              {Step::Write, static_cast<std::uint8_t>(writeAddress | 0x01)},
                              {lastByteStep ? Step::ReadLast : Step::ReadAck},
                              {Step::Stop}};
        std::uint8_t byte = 0;
        // allowed is taken once: a refused device skips both paths and finish, but the repeater is
        // still closed below.
        const bool allowed = transaction.allowed();
        ok = allowed && runQueued(steps, &byte);
        if (ok) {
            value = byte;
        }
        for (int attempt = 0; allowed && attempt < kTunerTransactions && !ok; ++attempt) {
            ok = addressPhase(writeAddress, kTunerAttempts);
            ok = ok && writeWithRetries(reg, kTunerAttempts);
            ok = I2cStop() && ok;
            FlushMpsseCommands();
            // The read address gets its own retried phase, after a STOP rather than a repeated
            // START.
            ok = ok && addressPhase(writeAddress | 0x01, kTunerAttempts);
            if (ok) {
                if (lastByteStep) {
                    ok = readLastWithRetries(value, kTunerAttempts);
                } else {
                    std::uint8_t next = 0;
                    ok = I2cReadByteAck(next);
                    if (ok) {
                        value = next;
                    }
                }
            }
            ok = I2cStop() && ok;
            FlushMpsseCommands();
        }
        if (allowed) {
            transaction.finish(ok);
        }
    }
    const bool closed = WriteRegister16(closeAt, reg::I2CRPT, closeValue);
    const bool waited = DelayMicroseconds(100);
    return ok && closed && waited;
}

bool MpsseI2c::ReadTunerRegisterD2(std::uint8_t tunerAddress, std::uint8_t reg,
                                   std::uint8_t& value) {
    if (relayed(Relay)) {
        return Relay->run([&] { return ReadTunerRegisterD2(tunerAddress, reg, value); });
    }
    // Opens and closes the repeater at 0xD2 and reads with an acknowledge.
    return tunerRead(0xD2, kRepeaterOpen, 0xD2, I2cRepeaterValue, tunerAddress, reg, value, false);
}

bool MpsseI2c::ReadTunerRegister(std::uint8_t demodAddress, std::uint8_t tunerAddress,
                                 std::uint8_t reg, std::uint8_t& value) {
    if (relayed(Relay)) {
        return Relay->run(
            [&] { return ReadTunerRegister(demodAddress, tunerAddress, reg, value); });
    }
    return tunerRead(demodAddress, kRepeaterOpen, demodAddress, I2cRepeaterValue, tunerAddress, reg,
                     value, true);
}

bool MpsseI2c::ReadTunerRegisterD0(std::uint8_t demodAddress, std::uint8_t tunerAddress,
                                   std::uint8_t reg, std::uint8_t& value) {
    if (relayed(Relay)) {
        return Relay->run(
            [&] { return ReadTunerRegisterD0(demodAddress, tunerAddress, reg, value); });
    }
    // Opens at 0xD0 with kRepeaterOpenD0 but closes at demodAddress with kRepeaterCloseD0.
    return tunerRead(0xD0, kRepeaterOpenD0, demodAddress, kRepeaterCloseD0, tunerAddress, reg,
                     value, true);
}

// Reads 12 registers in one read phase. Each byte is a ReadLast followed by its own MasterAck, so
// every byte, the last too, is acknowledged before the STOP: 2 + 24 + 1 = 27 steps. The repeater
// opens and closes at 0xD4.
bool MpsseI2c::ReadStb6100Registers(std::uint8_t tunerAddress,
                                    std::array<std::uint8_t, 12>& values) {
    if (relayed(Relay)) {
        return Relay->run([&] { return ReadStb6100Registers(tunerAddress, values); });
    }
    if (!WriteRegister16(0xD4, reg::I2CRPT, kRepeaterOpenD0) || !DelayMicroseconds(100)) {
        return false;
    }
    bool ok = false;
    {
        Guard guard(I2cLock);
        Transaction transaction(*this, tunerAddress);
        Step steps[2 + 2 * 12 + 1] = {
            {Step::Start}, {Step::Write, static_cast<std::uint8_t>(tunerAddress | 0x01)}};
        for (std::size_t i = 0; i < values.size(); ++i) {
            steps[2 + 2 * i] = {Step::ReadLast};
            steps[3 + 2 * i] = {Step::MasterAck};
        }
        steps[2 + 2 * 12] = {Step::Stop};
        std::array<std::uint8_t, 12> read{};
        const bool allowed = transaction.allowed();
        ok = allowed && runQueued(steps, read.data());
        if (ok) {
            values = read;
        }
        for (int attempt = 0; allowed && attempt < kTunerTransactions && !ok; ++attempt) {
            // No register pointer is written: the chip reads out from its first register.
            ok = addressPhase(tunerAddress | 0x01, kTunerAttempts);
            for (std::uint8_t& value : values) {
                // A failed read ends the loop on the next pass, after its acknowledge has gone
                // out.
                if (!ok) {
                    break;
                }
                ok = readLastWithRetries(value, kTunerAttempts);
                // The acknowledge for the byte, sent at once.
                QueueMpsseByte(kBitsOut);
                QueueMpsseByte(0x00);
                QueueMpsseByte(0x00);
                FlushMpsseCommands();
            }
            ok = I2cStop() && ok;
            FlushMpsseCommands();
        }
        if (allowed) {
            transaction.finish(ok);
        }
    }
    const bool closed = WriteRegister16(0xD4, reg::I2CRPT, kRepeaterCloseD0);
    const bool waited = DelayMicroseconds(100);
    return ok && closed && waited;
}

// Drops bit 0 of the high GPIO byte for 10 ms, then writes back 0x6F, the value InitMpsseI2c sets,
// which overwrites any high bits WriteGpioHigh changed. No device health is touched.
bool MpsseI2c::ResetNim() {
    if (relayed(Relay)) {
        return Relay->run([&] { return ResetNim(); });
    }
    Guard guard(I2cLock);
    Transaction transaction(*this, -1);
    if (!transaction.allowed()) {
        return false;
    }
    MpsseCommandLength = 0;
    QueueMpsseByte(kSetHigh);
    QueueMpsseByte(0x6E);
    QueueMpsseByte(kDirHigh);
    FlushMpsseCommands();
    DelayMicroseconds(10'000);
    QueueMpsseByte(kSetHigh);
    QueueMpsseByte(0x6F);
    QueueMpsseByte(kDirHigh);
    FlushMpsseCommands();
    return true;
}

// Waits 1 ms before collecting the one reply byte. A refusal and a missing reply both return 0,
// which a caller cannot tell from pins that read 0.
std::uint8_t MpsseI2c::readGpio(std::uint8_t command) {
    Guard guard(I2cLock);
    Transaction transaction(*this, -1);
    if (!transaction.allowed()) {
        return 0;
    }
    MpsseCommandLength = 0;
    QueueMpsseByte(command);
    FlushMpsseCommands();
    DelayMicroseconds(1000);
    return ReadMpsseBytes(1) ? MpsseReply[0] : 0;
}

std::uint8_t MpsseI2c::ReadGpioHigh() {
    if (relayed(Relay)) {
        return Relay->run([&] { return ReadGpioHigh(); });
    }
    return readGpio(kReadHigh);
}

std::uint8_t MpsseI2c::ReadGpioLow() {
    if (relayed(Relay)) {
        return Relay->run([&] { return ReadGpioLow(); });
    }
    return readGpio(kReadLow);
}

// Reads the pins first, in a nested transaction that shares this one's deadline. onlyBits56 takes
// bits 5 and 6 from value; onlyBits47 then takes bits 4 and 7 from that result; other bits come
// from the pins, and a failed read gives 0 for them. With neither flag, value is written whole.
// Example: pins 0x6F and value 0x91 with onlyBits47 give 0xFF.
bool MpsseI2c::WriteGpioHigh(std::uint8_t value, bool onlyBits56, bool onlyBits47) {
    if (relayed(Relay)) {
        return Relay->run([&] { return WriteGpioHigh(value, onlyBits56, onlyBits47); });
    }
    Guard guard(I2cLock);
    Transaction transaction(*this, -1);
    if (!transaction.allowed()) {
        return false;
    }
    MpsseCommandLength = 0;
    const std::uint8_t current = ReadGpioHigh();
    std::uint8_t next = value;
    if (onlyBits56) {
        next = static_cast<std::uint8_t>((current & 0x9F) | (value & 0x60));
    }
    if (onlyBits47) {
        next = static_cast<std::uint8_t>((current & 0x6F) | (next & 0x90));
    }
    QueueMpsseByte(kSetHigh);
    QueueMpsseByte(next);
    QueueMpsseByte(kDirHigh);
    FlushMpsseCommands();
    DelayMicroseconds(10'000);
    return true;
}

// Takes the upper nibble from value and keeps SCL, SDA and bits 2 and 3 from the shadow, which is
// updated so later I2C edges send the same upper bits. kDirBothDriven drives only bits 4 and 5 of
// that nibble. Example: shadow 0x03 and value 0x30 give 0x33. It waits 20 ms before returning.
bool MpsseI2c::WriteGpioLowUpper(std::uint8_t value) {
    if (relayed(Relay)) {
        return Relay->run([&] { return WriteGpioLowUpper(value); });
    }
    Guard guard(I2cLock);
    Transaction transaction(*this, -1);
    if (!transaction.allowed()) {
        return false;
    }
    MpsseCommandLength = 0;
    const std::uint8_t next = static_cast<std::uint8_t>((GpioLowState & 0x0F) | (value & 0xF0));
    QueueMpsseByte(kSetLow);
    QueueMpsseByte(next);
    QueueMpsseByte(kDirBothDriven);
    GpioLowState = next;
    FlushMpsseCommands();
    DelayMicroseconds(20'000);
    return true;
}

}  // namespace boardlink
