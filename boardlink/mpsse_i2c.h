#pragma once
// Channel A as the board's I2C master and GPIO: MPSSE command bytes queued and sent in one USB
// write, START/STOP and byte clocking, the register transactions the chip drivers use
// (including tuner access through the demodulator's I2C repeater), and the GPIO lines.

#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "boardlink/home_relay.h"
#include "boardlink/usb_devices.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"

namespace boardlink {

// With `idleUs`, the bus rests that long after every `every` reads of a series, the engine
// clocking idle cycles in the same write, so that readings meant to be apart are apart on the
// wire.
struct SeriesSpacing {
    std::size_t every = 1;
    std::uint32_t idleUs = 0;
};

class MpsseI2c {
  public:
    MpsseI2c(UsbDevices& usb, platform::DelayClock& clock, platform::MessageBoxes& boxes)
        : m_usb(usb), m_clock(clock), m_boxes(boxes) {}

    static constexpr std::uint8_t I2cRepeaterValue = 0x38;
    // How long a reply or synchronisation poll waits for a channel that does not answer. A
    // round trip takes a millisecond at most.
    static constexpr std::int64_t kReplyTimeoutUs = 200'000;
    // The longest single wait on the driver while something is to be done between waits.
    static constexpr std::int64_t kReplyWaitSliceUs = 1000;
    // The most one transaction waits on channel A in all, its retries included.
    static constexpr std::int64_t kTransactionDeadlineUs = 1'000'000;
    // Polls in a row that got no answer (or failed) before channel A counts as lost.
    static constexpr int kLostAfterSilentPolls = 3;
    // Failed transactions in a row before a device is left alone for a while; the pause
    // doubles while its probe fails.
    static constexpr int kDeviceFailuresBeforePause = 3;
    static constexpr std::int64_t kFirstPauseUs = 1'000'000;
    static constexpr std::int64_t kLongestPauseUs = 8'000'000;

    // Primitives.
    bool DelayMicroseconds(std::uint32_t us);
    void QueueMpsseByte(std::uint8_t b);
    void FlushMpsseCommands();
    // Collects `count` reply bytes into MpsseReply; false when they did not all arrive.
    bool ReadMpsseBytes(std::uint32_t count = 1);
    bool SyncMpsse();
    bool InitMpsseI2c();
    bool I2cStart();
    bool I2cStop();
    bool I2cWriteByte(std::uint8_t byte);
    bool I2cReadByteAck(std::uint8_t& byte);
    bool I2cReadByteLast(std::uint8_t& byte);
    void CloseChannelA();
    void CloseChannelB();

    // Register transactions: 8-bit I2C addresses, 16-bit registers sent high byte first.
    bool ReadRegister16(std::uint8_t i2cAddress, std::uint16_t reg, std::uint8_t& value);
    bool ReadRegister16Word(std::uint8_t i2cAddress, std::uint16_t reg, std::uint16_t& value16);
    bool ReadRegister16Bytes3(std::uint8_t i2cAddress, std::uint16_t reg, std::uint8_t& first,
                              std::uint8_t& second, std::uint8_t& third);
    bool ReadRegister16Long(std::uint8_t i2cAddress, std::uint16_t reg, std::uint32_t& value32);
    // `values.size()` two-byte reads of the same register, queued back to back in one USB
    // write; a read that was refused is done again on its own. ok[k] tells how read k went.
    bool ReadRegister16Words(std::uint8_t i2cAddress, std::uint16_t reg,
                             std::span<std::uint16_t> values, std::span<bool> ok);
    // One read of `bytesEach` (1..4) bytes from each register of `regs`, in that order, queued
    // back to back in one USB write; a refused read is done again on its own, and after one
    // that failed so too the rest fail. Read k's bytes go to bytes[k * bytesEach ...]; ok[k]
    // tells how it went.
    // With `spacing`, the bus rests between reads (see SeriesSpacing).
    bool ReadRegister16Series(std::uint8_t i2cAddress, std::span<const std::uint16_t> regs,
                              int bytesEach, std::span<std::uint8_t> bytes, std::span<bool> ok,
                              SeriesSpacing spacing = SeriesSpacing{});
    bool WriteRegister16(std::uint8_t i2cAddress, std::uint16_t reg, std::uint8_t value);
    bool WriteRegister8(std::uint8_t i2cAddress, std::uint8_t reg, std::uint8_t value);
    bool WriteDeviceByte(std::uint8_t i2cAddress, std::uint8_t byte);

    // Tuner access through the demodulator's repeater.
    bool WriteTunerRegister(std::uint8_t demodAddress, std::uint8_t tunerAddress, std::uint8_t reg,
                            std::uint8_t value);
    bool ReadTunerRegisterD2(std::uint8_t tunerAddress, std::uint8_t reg, std::uint8_t& value);
    bool ReadTunerRegister(std::uint8_t demodAddress, std::uint8_t tunerAddress, std::uint8_t reg,
                           std::uint8_t& value);
    bool ReadTunerRegisterD0(std::uint8_t demodAddress, std::uint8_t tunerAddress, std::uint8_t reg,
                             std::uint8_t& value);
    bool ReadStb6100Registers(std::uint8_t tunerAddress, std::array<std::uint8_t, 12>& values);

    // Channel A stopped answering, or failed with a driver error: every transaction and GPIO
    // operation fails at once, without touching the channel, until RetryChannel.
    bool channelALost() const { return m_lost.load(); }
    // The driver status that latched the loss; 0 when the channel fell silent.
    FT_STATUS lostStatus() const { return m_lostStatus.load(); }
    // Clears the loss and the devices' pauses; a lost channel is set up again first. False
    // when that set-up fails (the channel stays lost).
    bool RetryChannel();
    // The 8-bit address of each device paused now.
    std::vector<std::uint8_t> pausedDevices() const;
    // What happened to the link since the last call, as log lines: a device that stopped or
    // started answering again, the channel lost.
    QStringList takeNotices();

    // GPIO.
    bool ResetNim();
    std::uint8_t ReadGpioHigh();
    std::uint8_t ReadGpioLow();
    bool WriteGpioHigh(std::uint8_t value, bool onlyBits56, bool onlyBits47);
    bool WriteGpioLowUpper(std::uint8_t value);

    std::uint32_t MpsseCommandLength = 0;
    std::uint8_t GpioLowState = 0;
    std::atomic<bool> ChannelAOpen{false};
    std::atomic<bool> ChannelBOpen{false};
    std::uint32_t MpsseClockDivisor = 0;
    std::array<std::uint8_t, 16> MpsseReply{};
    // Off: every transaction goes byte by byte, as after a refusal (tests compare the wires).
    bool QueueWholeTransactions = true;
    // The thread meant to make every transaction (none: any thread), and the transactions
    // made from another thread since.
    std::atomic<std::thread::id> HomeThread{};
    std::atomic<std::uint64_t> TransactionsAwayFromHome{0};
    // When set, the calls that the relay takes (from the thread it serves) run on the home
    // thread instead; the caller waits for them there. Set before any traffic.
    HomeRelay* Relay = nullptr;
    // The one lock of the I2C traffic; re-entrant for the thread that holds it.
    mutable std::recursive_mutex I2cLock;

  private:
    using Guard = std::lock_guard<std::recursive_mutex>;

    // One transaction's bounds: its deadline, the channel's latch and its device's pause.
    // Nested transactions share the outermost one's deadline.
    class Transaction {
      public:
        // device: the 8-bit address, or -1 for GPIO traffic.
        Transaction(MpsseI2c& i2c, int device);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        // False when the operation must fail at once.
        bool allowed();
        // Records the outcome for the device; returns ok.
        bool finish(bool ok);

      private:
        MpsseI2c& m_i2c;
        int m_device;
    };
    struct DeviceHealth {
        int failures = 0;
        bool answered = false;
        bool paused = false;
        bool reported = false;
        std::int64_t pauseUs = 0;
        std::int64_t resumeAtUs = 0;
    };
    // The channel is open, not lost, and the transaction's deadline has not passed.
    bool linkUsable() const;
    void noAnswer(FT_STATUS status);
    void latchLost(FT_STATUS status);
    void notice(const QString& line);
    std::int64_t nowUs();

    // One step of a transaction queued whole: the byte operations without their sends.
    struct Step {
        enum Kind : std::uint8_t { Start, Stop, Write, ReadAck, ReadLast, MasterAck } kind;
        std::uint8_t byte = 0;
    };
    // Appends the steps' command bytes as the byte-by-byte path would queue them; returns the
    // number of reply bytes they ask for.
    std::uint32_t queueSteps(std::span<const Step> steps, std::uint32_t& sentMark);
    // Sends what is queued and collects `count` reply bytes into m_replies.
    bool exchangeQueued(std::uint32_t count);
    // Walks the replies of `steps` from `pos`: true when every byte was acknowledged; the bytes
    // read go to `data`.
    bool judgeReplies(std::span<const Step> steps, std::uint32_t& pos, std::uint8_t* data);
    // The whole transaction in one exchange; false when any byte went unacknowledged.
    bool runQueued(std::span<const Step> steps, std::uint8_t* data);
    bool collectReply(std::uint8_t* dest, std::uint32_t capacity, std::uint32_t count);
    bool queuedRegisterRead(std::uint8_t i2cAddress, std::uint16_t reg, std::uint8_t* bytes,
                            int count);
    bool readSeries(std::uint8_t i2cAddress, std::span<const std::uint16_t> regs, int bytesEach,
                    std::span<std::uint8_t> bytes, std::span<bool> ok, bool stopAtFailure,
                    SeriesSpacing spacing = SeriesSpacing{});
    // Idle clocks for at least `us` microseconds at the bus clock, with no data and the lines
    // left where they are.
    void queueIdleClocks(std::uint32_t us);
    bool fallbackByteRead(std::uint8_t i2cAddress, std::uint16_t reg, std::uint8_t& value);
    bool fallbackRegisterRead(std::uint8_t i2cAddress, std::uint16_t reg, std::uint8_t* bytes,
                              int count);

    void queueLow(std::uint8_t direction);
    // The START condition, queued without sending.
    void queueStartCondition();
    // START and the address byte, repeated until acknowledged or `attempts` are used up.
    bool addressPhase(std::uint8_t address, int attempts, std::uint32_t waitUs = 0);
    // A byte re-sent without a new START until acknowledged or `attempts` are used up.
    bool writeWithRetries(std::uint8_t byte, int attempts);
    // The last-byte step repeated while it reports failure; stores the byte only on success.
    bool readLastWithRetries(std::uint8_t& value, int attempts);
    bool readRegisterBytes(std::uint8_t i2cAddress, std::uint16_t reg, std::uint8_t* bytes,
                           int count);
    bool writeWithLimits(std::uint8_t i2cAddress, const std::uint8_t* bytes, int count,
                         std::uint32_t waitUs);
    bool tunerRead(std::uint8_t openAt, std::uint8_t openValue, std::uint8_t closeAt,
                   std::uint8_t closeValue, std::uint8_t tunerAddress, std::uint8_t reg,
                   std::uint8_t& value, bool lastByteStep);
    std::int64_t elapsedUs(std::int64_t startCounter, std::uint32_t startTick);
    // Waits on channel A's queue until bytes wait (true) or the status call fails or the reply
    // time-out passes (false), calling whileWaiting, if set, between waits.
    bool waitForReply(const std::function<void()>& whileWaiting = {});
    std::uint8_t readGpio(std::uint8_t command);

    UsbDevices& m_usb;
    platform::DelayClock& m_clock;
    platform::MessageBoxes& m_boxes;
    std::vector<std::uint8_t> m_replies;

    // The current transaction: nesting depth, time waited on replies, polls that timed out.
    int m_depth = 0;
    std::int64_t m_waitedUs = 0;
    int m_timeoutsInTransaction = 0;
    int m_silentPolls = 0;
    std::atomic<bool> m_lost{false};
    std::atomic<FT_STATUS> m_lostStatus{0};
    std::array<DeviceHealth, 128> m_health{};
    mutable std::mutex m_noticeMutex;
    QStringList m_notices;
};

}  // namespace boardlink
