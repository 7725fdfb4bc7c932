#pragma once
// The board simulator as a backend of the driver interface: FT2232H-like devices whose
// channel A runs an MPSSE engine on a simulated I2C bus and whose channel B delivers bytes.

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/d2xx/d2xx.h"
#include "sim/acquisition.h"
#include "sim/channel_b.h"
#include "sim/chip_models.h"
#include "sim/display_models.h"
#include "sim/i2c_bus.h"
#include "sim/mpsse_engine.h"
#include "sim/periodic_thread.h"
#include "sim/register_file_device.h"
#include "sim/scenario.h"
#include "sim/sim_time.h"
#include "sim/sim_trace.h"
#include "sim/ts_source.h"

namespace sim {

struct ChannelCounters {
    std::uint64_t writes = 0;
    std::uint64_t reads = 0;
    std::uint64_t bytesWritten = 0;
    std::uint64_t bytesRead = 0;
    // A write answered by a read: one USB round trip.
    std::uint64_t exchanges = 0;
    // Looks at the receive queue (GetQueueStatus; a wait for bytes counts once).
    std::uint64_t queueLooks = 0;
};

class SimBoard {
  public:
    explicit SimBoard(const BoardSpec& boardSpec);

    const BoardSpec& boardSpec() const { return m_spec; }
    I2cBus& bus() { return m_bus; }
    MpsseEngine& engine() { return m_engine; }
    ChannelB& channelB() { return m_channelB; }
    // The register-file device the scenario put at this address, if any.
    RegisterFileDevice* device(std::uint8_t address8);
    // The chip model the scenario put at this address, if any.
    ChipModel* chip(std::uint8_t address8) { return dynamic_cast<ChipModel*>(device(address8)); }
    // The displays the scenario put on the bus, if any.
    OledDisplayModel* oled() { return m_oled.get(); }
    DigoleDisplayModel* digole() { return m_digole.get(); }
    // Puts a device of the caller's on the bus (the caller keeps it alive).
    void attach(std::uint8_t address8, I2cDevice* device) { m_bus.attach(address8, device); }

    // Channel A's USB round trip from now on (the scenario's roundTripMicros at the start).
    void setRoundTrip(std::chrono::microseconds roundTrip) { m_roundTripUs = roundTrip.count(); }

    ChannelCounters countersA() const { return m_countersA; }
    ChannelCounters countersB() const { return m_countersB; }

    // The clock the chips' timed behaviour (signal acquisition) follows.
    void setTimeSource(TimeSource source) {
        m_time = std::move(source);
        m_steadyTime = false;
    }
    SimTimePoint now() const { return m_time(); }

  private:
    friend class SimLibrary;

    // What has gone out on channel B since the present TS lock.
    struct TsOutput {
        std::mutex mutex;  // one pump at a time
        std::optional<Acquisition::TsLock> lock;
        std::uint64_t packetsSent = 0;
        std::map<std::size_t, std::unique_ptr<TsSource>> sources;  // by signal
        std::vector<std::uint8_t> buffer;
    };
    std::optional<Acquisition::TsLock> tsLock();
    TsSource& tsSource(std::size_t signal);
    // Runs a channel-A write on the engine; its replies travel back for the round trip.
    void writeA(const std::uint8_t* data, std::size_t count);
    // Channel A's reply bytes that have reached the computer by now, oldest first in the
    // engine's queue.
    std::size_t arrivedReplies();
    // Drops every reply, arrived or on its way.
    void dropReplies();
    // When a wait for a reply until `deadline` should next look again: the arrival of the reply
    // on its way, or none when one has arrived, none is on its way, or time is not the steady
    // clock's (then it moves only when the caller moves it).
    std::optional<SimTimePoint> nextReplyLook(SimTimePoint deadline);

    // Replies still on their way back: byte count and arrival time, oldest first.
    struct InFlight {
        std::size_t bytes = 0;
        SimTimePoint arrives;
    };

    BoardSpec m_spec;
    I2cBus m_bus;
    MpsseEngine m_engine{m_bus};
    ChannelB m_channelB;
    std::vector<std::pair<std::uint8_t, std::unique_ptr<RegisterFileDevice>>> m_devices;
    std::unique_ptr<OledDisplayModel> m_oled;
    std::unique_ptr<DigoleDisplayModel> m_digole;
    d2xx::FT_HANDLE m_handle[2] = {0, 0};
    bool m_wroteSinceRead = false;
    std::atomic<std::int64_t> m_roundTripUs{0};  // set from any thread
    std::deque<InFlight> m_inFlight;
    ChannelCounters m_countersA;
    ChannelCounters m_countersB;
    TimeSource m_time = steadyTime();
    bool m_steadyTime = true;
    std::vector<std::unique_ptr<Acquisition>> m_acquisitions;
    TsOutput m_ts;
};

class SimLibrary final : public d2xx::Library {
  public:
    explicit SimLibrary(const Scenario& scenario);
    ~SimLibrary() override;

    // Starts appending the call trace to this file; false when it cannot be opened.
    bool traceTo(const std::string& path) { return m_trace.open(path); }
    // A line of the caller's in the trace, when there is one.
    void traceNote(const std::string& text) {
        if (m_trace.active()) {
            m_trace.line(text);
        }
    }
    // When channel A of a board closes, its displays are written into this folder as
    // <serial>-oled.png and <serial>-digole.png.
    void picturesTo(const std::string& folder) { m_picturesFolder = folder; }

    std::size_t boardCount() const { return m_boards.size(); }
    SimBoard& board(std::size_t index) { return *m_boards.at(index); }
    // Every board's clock; the steady clock unless set. A clock of the caller's is read on
    // the caller's thread only: the pacing threads stop, and the caller calls pump().
    void setTimeSource(const TimeSource& source);
    // Switches a signal of a board's sky on or off from now on (its state before its events),
    // as a station that fades out and comes back; a demodulator sees it at its next read.
    void setSignalPresent(std::size_t boardIndex, std::size_t signal, bool present);
    // Hands channel B of each board the packets due by now: while its demodulator has TS lock,
    // the locked signal's TS bit rate times the time since the lock, in whole packets; nothing
    // while channel B is closed. Each board's pacing thread calls it every few milliseconds.
    void pump();

    d2xx::FT_STATUS ListDevicesCount(std::uint32_t& count) override;
    d2xx::FT_STATUS ListDeviceByIndex(std::uint32_t index, char* buffer, std::size_t bufferSize,
                                      std::uint32_t flags) override;
    d2xx::FT_STATUS Open(int index, d2xx::FT_HANDLE& handle) override;
    d2xx::FT_STATUS Close(d2xx::FT_HANDLE handle) override;
    d2xx::FT_STATUS Read(d2xx::FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t count,
                         std::uint32_t& bytesRead) override;
    d2xx::FT_STATUS Write(d2xx::FT_HANDLE handle, const std::uint8_t* buffer, std::uint32_t count,
                          std::uint32_t& bytesWritten) override;
    d2xx::FT_STATUS ResetDevice(d2xx::FT_HANDLE handle) override;
    d2xx::FT_STATUS Purge(d2xx::FT_HANDLE handle, std::uint32_t mask) override;
    d2xx::FT_STATUS SetTimeouts(d2xx::FT_HANDLE handle, std::uint32_t readMs,
                                std::uint32_t writeMs) override;
    d2xx::FT_STATUS GetQueueStatus(d2xx::FT_HANDLE handle, std::uint32_t& bytesWaiting) override;
    // Channel A sleeps until a reply on its way arrives (or the time-out passes); with none on
    // its way it answers at once, as nothing can come in before the next write.
    d2xx::FT_STATUS WaitQueueStatus(d2xx::FT_HANDLE handle, std::uint32_t timeoutUs,
                                    std::uint32_t& bytesWaiting) override;
    d2xx::FT_STATUS StopInTask(d2xx::FT_HANDLE handle) override;
    d2xx::FT_STATUS RestartInTask(d2xx::FT_HANDLE handle) override;
    d2xx::FT_STATUS CreateDeviceInfoList(std::uint32_t& count) override;
    d2xx::FT_STATUS GetDeviceInfoDetail(std::uint32_t index, d2xx::DeviceInfo& info) override;
    d2xx::FT_STATUS GetDriverVersion(d2xx::FT_HANDLE handle, std::uint32_t& version) override;
    d2xx::FT_STATUS GetLibraryVersion(std::uint32_t& version) override;
    d2xx::FT_STATUS EE_UARead(d2xx::FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t size,
                              std::uint32_t& bytesRead) override;
    d2xx::FT_STATUS EE_UASize(d2xx::FT_HANDLE handle, std::uint32_t& size) override;
    d2xx::FT_STATUS SetLatencyTimer(d2xx::FT_HANDLE handle, std::uint8_t ms) override;
    d2xx::FT_STATUS SetBitMode(d2xx::FT_HANDLE handle, std::uint8_t mask,
                               std::uint8_t mode) override;
    d2xx::FT_STATUS SetUSBParameters(d2xx::FT_HANDLE handle, std::uint32_t inSize,
                                     std::uint32_t outSize) override;

  private:
    struct Channel {
        SimBoard* board = nullptr;
        int side = 0;  // 0 = A, 1 = B
    };
    // The open channel behind a handle; board is null for an unknown handle.
    Channel find(d2xx::FT_HANDLE handle) const;
    void traceCall(const Channel& channel, const std::string& call);
    void pump(SimBoard& board);

    bool inUse(const Channel& channel) const {
        return channel.side == 0 ? channel.board->m_spec.inUseA : channel.board->m_spec.inUseB;
    }

    Scenario m_scenario;
    std::vector<std::unique_ptr<SimBoard>> m_boards;
    // The driver's device list: one entry per channel the boards list.
    std::vector<Channel> m_list;
    SimTrace m_trace;
    std::string m_picturesFolder;
    // Guards the device list and every channel-A call; channel B has its own lock.
    mutable std::recursive_mutex m_mutex;
    std::atomic<d2xx::FT_HANDLE> m_nextHandle{1};
    // Last: they stop before anything they use goes away.
    std::vector<std::unique_ptr<PeriodicThread>> m_pacers;
};

}  // namespace sim
