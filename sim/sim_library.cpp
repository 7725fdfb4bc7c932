/*
 * SimLibrary answers the driver interface from simulated boards. Each SimBoard is built from its
 * BoardSpec: chip models and register files on an I2C bus, driven by the MPSSE engine of channel
 * A, and one Acquisition per demodulator that decides when a TS lock exists. Channel-A writes run
 * at once, but writeA holds their reply bytes in an in-flight queue until the round trip has
 * passed, so Read, GetQueueStatus and WaitQueueStatus see only arrived bytes. Stream packets reach
 * channel B through pump, which a pacing thread per board calls every few milliseconds; it takes
 * the board's TS mutex before m_mutex. Each call finds its channel by handle through find, and
 * Close zeroes the handle again.
 */
#include "sim/sim_library.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "sim/signal_measurements.h"

namespace sim {

using namespace d2xx;

// The order matters: every device is attached and stored first, then the displays, then the
// acquisitions, whose tuner and repeater lookups go through chip() and so need m_devices filled,
// and last the reset hook.
SimBoard::SimBoard(const BoardSpec& boardSpec)
    : m_spec(boardSpec), m_roundTripUs(boardSpec.roundTripMicros) {
    m_engine.setInputs(boardSpec.model.lowInputs, boardSpec.model.highInputs);
    m_engine.setSilent(boardSpec.mpsseSilent);
    for (const DeviceSpec& deviceSpec : boardSpec.devices) {
        std::unique_ptr<RegisterFileDevice> device;
        // A chip name the simulator knows gets a configured ChipModel, using the kind's default
        // identification unless the spec gives one; any other entry is a plain register file with
        // the spec's pointer width.
        if (const auto kind = chipKindFromName(deviceSpec.chip)) {
            auto model = std::make_unique<ChipModel>(
                *kind, deviceSpec.identification.value_or(defaultIdentification(*kind)));
            model->setLnaGain(deviceSpec.lnaGainRow, deviceSpec.lnaGainColumn);
            model->setCrystalErrorPpm(deviceSpec.crystalErrorPpm);
            model->setCalibrationReads(deviceSpec.calibrationReads);
            if (deviceSpec.comparisonKhz) {
                model->setComparisonKhz(*deviceSpec.comparisonKhz);
            }
            device = std::move(model);
        } else {
            device = std::make_unique<RegisterFileDevice>(deviceSpec.pointerBits);
        }
        // The scenario's register values are written after the model is configured.
        for (const auto& [address, value] : deviceSpec.registers) {
            device->setReg(address, value);
        }
        // The gate is looked up on every bus transaction, not here. The device answers only while
        // the chip model at the gate address exists and has its repeater open; if there is no chip
        // there, the device stays hidden.
        if (deviceSpec.behind) {
            const std::uint8_t gate = *deviceSpec.behind;
            m_bus.attachBehind(deviceSpec.address, device.get(), [this, gate] {
                ChipModel* demod = chip(gate);
                return demod != nullptr && demod->repeaterOpen();
            });
        } else {
            m_bus.attach(deviceSpec.address, device.get());
        }
        if (deviceSpec.nackFromTransaction) {
            m_bus.nackFrom(deviceSpec.address, *deviceSpec.nackFromTransaction);
        }
        // The key keeps the address with its read bit cleared, so device() finds it by either
        // 8-bit form, e.g. 0xD0 and 0xD1 both find 0xD0.
        m_devices.emplace_back(deviceSpec.address & 0xFE, std::move(device));
    }
    if (boardSpec.oledDisplay) {
        m_oled = std::make_unique<OledDisplayModel>();
        m_bus.attach(OledDisplayModel::kAddress, m_oled.get());
    }
    if (boardSpec.digoleDisplay) {
        m_digole = std::make_unique<DigoleDisplayModel>();
        m_bus.attach(DigoleDisplayModel::kAddress, m_digole.get());
    }
    // The display NACK rules are applied after the displays are attached, so they can name display
    // addresses.
    for (const auto& [address, from] : boardSpec.displayNackFrom) {
        m_bus.nackFrom(address, from);
    }
    // Each demodulator acquires the sky through the first tuner behind its repeater.
    for (auto& [address, device] : m_devices) {
        // Only chip models of a demodulator kind get an acquisition; register files, tuners and
        // LNAs are skipped.
        auto* demod = dynamic_cast<ChipModel*>(device.get());
        if (demod == nullptr || !isDemodulator(demod->kind())) {
            continue;
        }
        const ChipModel* tuner = nullptr;
        // The scan follows the scenario's order, and the null check keeps the first match. A match
        // is a chip model that is neither the LNA kind nor a demodulator and sits behind this
        // demodulator, with the read bit cleared on both sides. With no match the acquisition gets
        // a null tuner.
        for (const DeviceSpec& deviceSpec : boardSpec.devices) {
            const auto kind = chipKindFromName(deviceSpec.chip);
            if (tuner == nullptr && kind && *kind != ChipKind::Stvvglna && !isDemodulator(*kind) &&
                deviceSpec.behind && (*deviceSpec.behind & 0xFE) == address) {
                tuner = chip(deviceSpec.address);
            }
        }
        // The clock is read through m_time at each call, so a later setTimeSource also reaches
        // acquisitions already built.
        m_acquisitions.push_back(
            std::make_unique<Acquisition>(*demod, Acquisition::crystalHz(demod->kind(), address),
                                          tuner, m_spec.sky, [this] { return m_time(); }));
        // The observer pointer stays valid while the vector grows, because each Acquisition lives
        // in its own unique_ptr.
        demod->setObserver(m_acquisitions.back().get());
    }
    m_channelB.failReads(boardSpec.channelBReadStatus);
    m_channelB.limitReads(boardSpec.shortReadMaxBytes);
    // The NIM reset line (high GPIO bit 0, active low) puts every chip back to power-on.
    m_engine.onHighByte = [this](std::uint8_t high) {
        // Any high-byte write with bit 0 clear resets every chip model again, not just a falling
        // edge. Plain register files keep their contents.
        if ((high & 0x01) == 0) {
            for (auto& [address, device] : m_devices) {
                if (auto* model = dynamic_cast<ChipModel*>(device.get())) {
                    model->powerOn();
                }
            }
        }
    };
}

// A linear scan of the scenario's devices only, so displays and devices a caller attached are not
// found here.
RegisterFileDevice* SimBoard::device(std::uint8_t address8) {
    for (auto& [address, device] : m_devices) {
        if (address == (address8 & 0xFE)) {
            return device.get();
        }
    }
    return nullptr;
}

// With several demodulators, the first one in construction order that has a lock wins.
std::optional<Acquisition::TsLock> SimBoard::tsLock() {
    for (auto& acquisition : m_acquisitions) {
        if (auto lock = acquisition->tsLock()) {
            return lock;
        }
    }
    return std::nullopt;
}

// The bytes this write appended to the engine's queue are measured as the difference in its size.
// With no new bytes or a zero round trip nothing is recorded, so arrivedReplies counts those bytes
// as arrived at once.
void SimBoard::writeA(const std::uint8_t* data, std::size_t count) {
    auto& replies = m_engine.replies();
    const std::size_t before = replies.size();
    m_engine.write(data, count);
    const std::size_t added = replies.size() - before;
    const std::chrono::microseconds roundTrip{m_roundTripUs.load()};
    if (added == 0 || roundTrip.count() == 0) {
        return;
    }
    // USB keeps the order: a reply never overtakes the one before it.
    SimTimePoint arrives = m_time() + roundTrip;
    // Example: the previous batch arrives at 900 µs and this one would arrive at 200 + 500 = 700
    // µs; it is moved to 900 µs.
    if (!m_inFlight.empty()) {
        arrives = std::max(arrives, m_inFlight.back().arrives);
    }
    m_inFlight.push_back({added, arrives});
}

// In-flight batches are always the newest bytes at the tail of the engine's queue. After batches
// whose time has come are dropped, the head of the queue, minus what is still travelling, has
// arrived. Example: 10 bytes queued and 6 travelling leaves 4 readable. The min keeps the
// subtraction from wrapping below zero.
std::size_t SimBoard::arrivedReplies() {
    if (!m_inFlight.empty()) {
        const SimTimePoint now = m_time();
        while (!m_inFlight.empty() && m_inFlight.front().arrives <= now) {
            m_inFlight.pop_front();
        }
    }
    std::size_t travelling = 0;
    for (const InFlight& reply : m_inFlight) {
        travelling += reply.bytes;
    }
    const std::size_t queued = m_engine.replies().size();
    return queued - std::min(queued, travelling);
}

std::optional<SimTimePoint> SimBoard::nextReplyLook(SimTimePoint deadline) {
    // When a caller moves the clock there is no point in sleeping, since sleeping would never make
    // a reply arrive. Nor is there when bytes are readable already or nothing is travelling.
    if (!m_steadyTime || arrivedReplies() > 0 || m_inFlight.empty()) {
        return std::nullopt;
    }
    if (m_time() >= deadline) {
        return std::nullopt;
    }
    // Example: next arrival at 700 µs and deadline at 500 µs gives 500 µs, after which the next
    // call sees the deadline passed.
    return std::min(m_inFlight.front().arrives, deadline);
}

// Both are cleared together, so in-flight counts never refer to bytes that are no longer queued.
void SimBoard::dropReplies() {
    m_engine.replies().clear();
    m_inFlight.clear();
}

// Each signal's source is made once, on first use. A non-empty path from the scenario is tried as
// a file. If there is no path or the open yields nothing, a synthetic source is used, and the
// error text is dropped. sky.at throws for a signal the sky does not list.
TsSource& SimBoard::tsSource(std::size_t signal) {
    std::unique_ptr<TsSource>& source = m_ts.sources[signal];
    if (!source) {
        const std::string path =
            signal < m_spec.transportStreams.size() ? m_spec.transportStreams[signal] : "";
        std::string error;
        if (!path.empty()) {
            source = FileTs::open(path, error, tsBitrate(m_spec.sky.at(signal)));
        }
        if (!source) {
            source = std::make_unique<SyntheticTs>(tsBitrate(m_spec.sky.at(signal)));
        }
    }
    return *source;
}

// How often the pacing threads look; small against the receiver's reads of 1316 bytes.
constexpr std::chrono::milliseconds kPacingPeriod{5};
// A pacing thread stands for the board's USB transfers, which no program's work holds up: it
// runs ahead of ordinary threads where the system lets it, as the TS reader does.
constexpr int kPacingNice = -10;
// The most one pump hands over: 150 ms of the FT2232H's 40 MB/s, for a pacing thread held off
// the processor a while; a later one loses the rest, as a board whose driver stopped pulling.
constexpr std::uint64_t kMaxPacketsPerPump = 1 << 15;
// The packets made and handed over at a time: a reader that is reading takes each slice while
// the next is made, so a late pump fills the driver's queue no more than the board would have.
constexpr std::uint64_t kPacketsPerSlice = 256;

// There is one board per spec and one list entry per channel letter in its channels string, A
// before B. Device indexes therefore run board by board. Pacing threads start only after all
// boards and list entries exist.
SimLibrary::SimLibrary(const Scenario& scenario) : m_scenario(scenario) {
    for (const BoardSpec& boardSpec : scenario.boards) {
        m_boards.push_back(std::make_unique<SimBoard>(boardSpec));
        for (int side = 0; side < 2; ++side) {
            if (boardSpec.channels.find(side == 0 ? 'A' : 'B') != std::string::npos) {
                m_list.push_back({m_boards.back().get(), side});
            }
        }
    }
    for (auto& board : m_boards) {
        m_pacers.push_back(std::make_unique<PeriodicThread>(
            kPacingPeriod, [this, b = board.get()] { pump(*b); }, kPacingNice));
    }
}

// Clearing the pacers first stops every pacing thread before the boards and the mutex go away.
SimLibrary::~SimLibrary() {
    m_pacers.clear();
}

// Pumps every board on the caller's thread; this is the way to feed channel B once a caller's
// clock has stopped the pacing threads.
void SimLibrary::pump() {
    for (auto& board : m_boards) {
        pump(*board);
    }
}

// The state is snapshotted under m_mutex and the lock released, so pushing packets never holds up
// channel-A calls. out.mutex keeps two pumps of one board, the pacing thread and an explicit
// pump(), from counting the same packets.
void SimLibrary::pump(SimBoard& board) {
    SimBoard::TsOutput& out = board.m_ts;
    std::lock_guard pumping(out.mutex);
    std::optional<Acquisition::TsLock> lock;
    SimTimePoint now;
    bool open = false;
    {
        std::lock_guard guard(m_mutex);
        now = board.now();
        lock = board.tsLock();
        open = board.m_handle[1] != 0;
    }
    // With no lock the record is cleared, so the next lock, even on the same signal, counts from
    // zero.
    if (!lock) {
        out.lock.reset();
        return;
    }
    const BoardSpec& setup = board.m_spec;
    bool newLock = false;
    // A lock counts as new when its signal or its start time differs from the recorded one.
    if (!out.lock || out.lock->signal != lock->signal || out.lock->since != lock->since) {
        out.lock = lock;  // a new lock: the count starts again
        out.packetsSent = 0;
        newLock = true;
    }
    // Clamped so a clock reading before the lock start gives zero packets rather than a negative
    // time.
    const double seconds = std::max(0.0, std::chrono::duration<double>(now - lock->since).count());
    // Once past the threshold the engine is set silent on every pump; nothing here turns it back
    // on.
    if (setup.mpsseSilentAfterSeconds && seconds >= *setup.mpsseSilentAfterSeconds) {
        std::lock_guard guard(m_mutex);
        board.m_engine.setSilent(true);
    }
    // Unplugging returns before the count moves, so no more packets go out; each later pump
    // unplugs again.
    if (setup.unplugAfterSeconds && seconds >= *setup.unplugAfterSeconds) {
        board.m_channelB.unplug();
        return;
    }
    // Filler bytes go out only on the first pump of a new lock, and only while channel B is open.
    if (newLock && setup.misalignedStartBytes > 0 && open) {
        // The tail of a packet, as when the stream is joined in its middle.
        std::vector<std::uint8_t> junk(setup.misalignedStartBytes, 0xA5);
        board.m_channelB.push(junk.data(), junk.size());
    }
    const auto due = static_cast<std::uint64_t>(
        std::floor(tsBitrate(setup.sky.at(lock->signal)) * seconds / (kTsPacketBytes * 8)));
    if (due <= out.packetsSent) {
        return;
    }
    // Inside the window [start, start + duration) the due packets are counted as sent but never
    // pushed, so afterwards the output goes on at the current count instead of catching up.
    if (setup.stallAfterSeconds && seconds >= *setup.stallAfterSeconds &&
        seconds < *setup.stallAfterSeconds + setup.stallForSeconds) {
        out.packetsSent = due;  // nothing arrives, and what was due is gone
        return;
    }
    // A late pump (or a closed channel) loses what the driver could not have kept.
    const std::uint64_t count = open ? std::min(due - out.packetsSent, kMaxPacketsPerPump) : 0;
    // The count jumps to due even when fewer packets, or none, were handed over, so capped or
    // closed-channel packets are never sent later.
    out.packetsSent = due;
    if (count == 0) {
        return;
    }
    TsSource& source = board.tsSource(lock->signal);
    // One slice is made, pushed, then reused for the next, so the buffer never holds more than
    // kPacketsPerSlice packets.
    out.buffer.resize(kPacketsPerSlice * kTsPacketBytes);
    for (std::uint64_t done = 0; done < count;) {
        const std::uint64_t n = std::min(count - done, kPacketsPerSlice);
        for (std::uint64_t i = 0; i < n; ++i) {
            source.next(out.buffer.data() + i * kTsPacketBytes);
        }
        board.m_channelB.push(out.buffer.data(), n * kTsPacketBytes);
        done += n;
    }
}

// The pacing threads are stopped for good, and nothing here restarts them. From now on channel B
// receives packets only when the caller calls pump().
void SimLibrary::setTimeSource(const TimeSource& source) {
    m_pacers.clear();
    std::lock_guard lock(m_mutex);
    for (auto& board : m_boards) {
        board->setTimeSource(source);
    }
}

// Both indexes are checked with at(), which throws on a bad board or signal. The change goes to
// the board's own copy of the spec.
void SimLibrary::setSignalPresent(std::size_t boardIndex, std::size_t signal, bool present) {
    std::lock_guard lock(m_mutex);
    m_boards.at(boardIndex)->m_spec.sky.at(signal).present = present;
}

// Handle 0 never matches. Close zeroes the slot, so a closed handle is unknown too and yields a
// null board.
SimLibrary::Channel SimLibrary::find(FT_HANDLE handle) const {
    std::lock_guard lock(m_mutex);
    if (handle == 0) {
        return {};
    }
    for (const auto& board : m_boards) {
        for (int side = 0; side < 2; ++side) {
            if (board->m_handle[side] == handle) {
                return {board.get(), side};
            }
        }
    }
    return {};
}

// Calls on unknown handles leave no trace line; the prefix names the side.
void SimLibrary::traceCall(const Channel& channel, const std::string& call) {
    if (channel.board != nullptr) {
        m_trace.line((channel.side == 0 ? "A= " : "B= ") + call);
    }
}

// Counts channels, not boards. No lock is taken, as the list does not change after construction.
FT_STATUS SimLibrary::ListDevicesCount(std::uint32_t& count) {
    count = static_cast<std::uint32_t>(m_list.size());
    return FT_OK;
}

// By description the text is "<description> A", with a space; by serial it is "<serial>A", e.g.
// serial "X1" on side B gives "X1B". The text is cut to bufferSize - 1 and always NUL-terminated.
FT_STATUS SimLibrary::ListDeviceByIndex(std::uint32_t index, char* buffer, std::size_t bufferSize,
                                        std::uint32_t flags) {
    if (index >= m_list.size() || bufferSize == 0) {
        return FT_DEVICE_NOT_FOUND;
    }
    const BoardSpec& boardSpec = m_list[index].board->m_spec;
    const char side = m_list[index].side == 0 ? 'A' : 'B';
    const std::string text = (flags & FT_OPEN_BY_DESCRIPTION) != 0
                                 ? boardSpec.model.description + " " + side
                                 : boardSpec.serial + side;
    const std::size_t n = std::min(text.size(), bufferSize - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return FT_OK;
}

// A channel the scenario marks in use, or one already open, is refused. Handles count up from 1
// and are never handed out twice.
FT_STATUS SimLibrary::Open(int index, FT_HANDLE& handle) {
    std::lock_guard lock(m_mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= m_list.size()) {
        return FT_DEVICE_NOT_FOUND;
    }
    const Channel& entry = m_list[static_cast<std::size_t>(index)];
    SimBoard& board = *entry.board;
    const int side = entry.side;
    if (inUse(entry) || board.m_handle[side] != 0) {
        return FT_DEVICE_NOT_OPENED;
    }
    handle = m_nextHandle++;
    board.m_handle[side] = handle;
    return FT_OK;
}

// The handle is resolved before the lock, then its slot is cleared so find no longer matches it.
FT_STATUS SimLibrary::Close(FT_HANDLE handle) {
    const Channel channel = find(handle);
    if (channel.board == nullptr) {
        return FT_INVALID_HANDLE;
    }
    traceCall(channel, "Close");
    std::lock_guard lock(m_mutex);
    channel.board->m_handle[channel.side] = 0;
    if (channel.side == 1) {
        channel.board->m_channelB.wake();
    }
    // Pictures are written only on channel A close, and only if picturesTo named a folder.
    if (channel.side == 0 && !m_picturesFolder.empty()) {
        const std::string stem = m_picturesFolder + "/" + channel.board->m_spec.serial;
        if (channel.board->oled() != nullptr) {
            channel.board->oled()->writePng(stem + "-oled.png");
        }
        if (channel.board->digole() != nullptr) {
            channel.board->digole()->writePng(stem + "-digole.png");
        }
    }
    return FT_OK;
}

FT_STATUS SimLibrary::Read(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t count,
                           std::uint32_t& bytesRead) {
    bytesRead = 0;
    const Channel channel = find(handle);
    if (channel.board == nullptr) {
        return FT_INVALID_HANDLE;
    }
    SimBoard& board = *channel.board;
    if (channel.side == 1) {
        // No lock held while waiting: the TS reader waits here while the window thread works.
        const FT_STATUS status = board.m_channelB.read(buffer, count, bytesRead);
        {
            std::lock_guard lock(m_mutex);
            ++board.m_countersB.reads;
            board.m_countersB.bytesRead += bytesRead;
        }
        m_trace.line("B< " + std::to_string(bytesRead));
        return status;
    }
    // Once channel B is unplugged, channel A fails too.
    if (board.m_channelB.unplugged()) {
        return FT_IO_ERROR;  // the whole board is gone
    }
    std::lock_guard lock(m_mutex);
    auto& replies = board.m_engine.replies();
    // Only arrived bytes are copied, oldest first, and then removed from the engine's queue.
    const std::size_t n = std::min<std::size_t>(count, board.arrivedReplies());
    std::copy(replies.begin(), replies.begin() + static_cast<std::ptrdiff_t>(n), buffer);
    replies.erase(replies.begin(), replies.begin() + static_cast<std::ptrdiff_t>(n));
    bytesRead = static_cast<std::uint32_t>(n);
    ++board.m_countersA.reads;
    board.m_countersA.bytesRead += n;
    // An exchange is counted at the first non-empty read after a write. Example: write, read of 0
    // bytes, read of 3 bytes counts one exchange.
    if (n > 0 && board.m_wroteSinceRead) {
        ++board.m_countersA.exchanges;
        board.m_wroteSinceRead = false;
    }
    m_trace.bytes("A< ", buffer, n);
    return FT_OK;
}

// Every successful write reports the whole count written; channel B accepts and discards its
// bytes.
FT_STATUS SimLibrary::Write(FT_HANDLE handle, const std::uint8_t* buffer, std::uint32_t count,
                            std::uint32_t& bytesWritten) {
    bytesWritten = 0;
    const Channel channel = find(handle);
    if (channel.board == nullptr) {
        return FT_INVALID_HANDLE;
    }
    std::lock_guard lock(m_mutex);
    SimBoard& board = *channel.board;
    if (channel.side == 1) {
        // Channel B carries the stream towards the computer only.
        bytesWritten = count;
        return FT_OK;
    }
    if (board.m_channelB.unplugged()) {
        return FT_IO_ERROR;
    }
    m_trace.bytes("A> ", buffer, count);
    board.writeA(buffer, count);
    bytesWritten = count;
    ++board.m_countersA.writes;
    board.m_countersA.bytesWritten += count;
    board.m_wroteSinceRead = true;
    return FT_OK;
}

// Channel A resets its engine and drops all replies, including those still travelling; channel B
// purges its stream.
FT_STATUS SimLibrary::ResetDevice(FT_HANDLE handle) {
    const Channel channel = find(handle);
    if (channel.board == nullptr) {
        return FT_INVALID_HANDLE;
    }
    traceCall(channel, "ResetDevice");
    std::lock_guard lock(m_mutex);
    if (channel.side == 0) {
        channel.board->m_engine.reset();
        channel.board->dropReplies();
    } else {
        channel.board->m_channelB.purge();
    }
    return FT_OK;
}

// Only the receive bit has an effect; the transmit bit is ignored on both sides.
FT_STATUS SimLibrary::Purge(FT_HANDLE handle, std::uint32_t mask) {
    const Channel channel = find(handle);
    if (channel.board == nullptr) {
        return FT_INVALID_HANDLE;
    }
    traceCall(channel, "Purge " + std::to_string(mask));
    std::lock_guard lock(m_mutex);
    if ((mask & FT_PURGE_RX) != 0) {
        if (channel.side == 0) {
            channel.board->dropReplies();
        } else {
            channel.board->m_channelB.purge();
        }
    }
    return FT_OK;
}

// Only channel B takes the read timeout; channel A's reads never wait.
FT_STATUS SimLibrary::SetTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) {
    const Channel channel = find(handle);
    if (channel.board == nullptr) {
        return FT_INVALID_HANDLE;
    }
    traceCall(channel, "SetTimeouts " + std::to_string(readMs) + " " + std::to_string(writeMs));
    if (channel.side == 1) {
        channel.board->m_channelB.setReadTimeoutMs(readMs);
    }
    return FT_OK;
}

// Channel B reports its queued bytes even when unplugged, alongside the IO error, and takes no
// lock of this library.
FT_STATUS SimLibrary::GetQueueStatus(FT_HANDLE handle, std::uint32_t& bytesWaiting) {
    bytesWaiting = 0;
    const Channel channel = find(handle);
    if (channel.board == nullptr) {
        return FT_INVALID_HANDLE;
    }
    if (channel.side == 1) {
        bytesWaiting = channel.board->m_channelB.queued();
        return channel.board->m_channelB.unplugged() ? d2xx::FT_IO_ERROR : FT_OK;
    }
    if (channel.board->m_channelB.unplugged()) {
        return FT_IO_ERROR;
    }
    std::lock_guard lock(m_mutex);
    bytesWaiting = static_cast<std::uint32_t>(channel.board->arrivedReplies());
    ++channel.board->m_countersA.queueLooks;
    traceCall(channel, "GetQueueStatus");
    return FT_OK;
}

// The deadline is on the steady clock, which matches the clock nextReplyLook compares against,
// since it gives a time only while the board runs on the steady clock. The lock is released before
// each sleep, so other calls go on meanwhile. Only the final GetQueueStatus counts a queue look.
// Channel B and unknown handles go straight there.
FT_STATUS SimLibrary::WaitQueueStatus(FT_HANDLE handle, std::uint32_t timeoutUs,
                                      std::uint32_t& bytesWaiting) {
    const Channel channel = find(handle);
    if (channel.board != nullptr && channel.side == 0) {
        const SimTimePoint deadline =
            std::chrono::steady_clock::now() + std::chrono::microseconds(timeoutUs);
        while (true) {
            std::optional<SimTimePoint> look;
            {
                std::lock_guard lock(m_mutex);
                if (!channel.board->m_channelB.unplugged()) {
                    look = channel.board->nextReplyLook(deadline);
                }
            }
            if (!look) {
                break;
            }
            std::this_thread::sleep_until(*look);
        }
    }
    return GetQueueStatus(handle, bytesWaiting);
}

// Only channel B's stream is stopped; on channel A the call is traced only.
FT_STATUS SimLibrary::StopInTask(FT_HANDLE handle) {
    const Channel channel = find(handle);
    if (channel.board == nullptr) {
        return FT_INVALID_HANDLE;
    }
    traceCall(channel, "StopInTask");
    if (channel.side == 1) {
        channel.board->m_channelB.setStopped(true);
    }
    return FT_OK;
}

// Lets channel B's stream flow again; the call has no other effect.
FT_STATUS SimLibrary::RestartInTask(FT_HANDLE handle) {
    const Channel channel = find(handle);
    if (channel.board == nullptr) {
        return FT_INVALID_HANDLE;
    }
    traceCall(channel, "RestartInTask");
    if (channel.side == 1) {
        channel.board->m_channelB.setStopped(false);
    }
    return FT_OK;
}

// Same as ListDevicesCount: the list is built once, at construction.
FT_STATUS SimLibrary::CreateDeviceInfoList(std::uint32_t& count) {
    return ListDevicesCount(count);
}

// Type, id and flags are fixed; locId comes from the list index, e.g. index 2 gives 0x1002. The
// opened flag follows the same rule by which Open refuses a channel. The text fields come from
// ListDeviceByIndex, which NUL-terminates within the size it is given.
FT_STATUS SimLibrary::GetDeviceInfoDetail(std::uint32_t index, DeviceInfo& info) {
    std::lock_guard lock(m_mutex);
    if (index >= m_list.size()) {
        return FT_DEVICE_NOT_FOUND;
    }
    const Channel& entry = m_list[index];
    const SimBoard& board = *entry.board;
    const int side = entry.side;
    info = DeviceInfo{};
    info.type = FT_DEVICE_2232H;
    info.id = 0x04036010;
    info.locId = static_cast<std::uint32_t>(0x1000 + index);
    info.flags = FT_FLAGS_HISPEED;
    if (inUse(entry) || board.m_handle[side] != 0) {
        info.flags |= FT_FLAGS_OPENED;
    }
    char text[kDescriptionSize];
    ListDeviceByIndex(index, text, kSerialNumberSize, FT_OPEN_BY_SERIAL_NUMBER);
    std::memcpy(info.serialNumber, text, kSerialNumberSize);
    ListDeviceByIndex(index, text, kDescriptionSize, FT_OPEN_BY_DESCRIPTION);
    std::memcpy(info.description, text, kDescriptionSize);
    info.handle = board.m_handle[side];
    return FT_OK;
}

// Each board reports the driver version from its own spec.
FT_STATUS SimLibrary::GetDriverVersion(FT_HANDLE handle, std::uint32_t& version) {
    const Channel channel = find(handle);
    if (channel.board == nullptr) {
        return FT_INVALID_HANDLE;
    }
    traceCall(channel, "GetDriverVersion");
    version = channel.board->m_spec.driverVersion;
    return FT_OK;
}

// A scenario marked libraryMissing fails this call and leaves version untouched.
FT_STATUS SimLibrary::GetLibraryVersion(std::uint32_t& version) {
    if (m_scenario.libraryMissing) {
        return FT_OTHER_ERROR;
    }
    version = m_scenario.libraryVersion;
    return FT_OK;
}

// Copies at most size bytes from the start of the spec's user area; a larger request returns just
// the area's length.
FT_STATUS SimLibrary::EE_UARead(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t size,
                                std::uint32_t& bytesRead) {
    bytesRead = 0;
    const Channel channel = find(handle);
    if (channel.board == nullptr) {
        return FT_INVALID_HANDLE;
    }
    traceCall(channel, "EE_UARead " + std::to_string(size));
    const auto& area = channel.board->m_spec.userArea;
    bytesRead = static_cast<std::uint32_t>(std::min<std::size_t>(size, area.size()));
    std::memcpy(buffer, area.data(), bytesRead);
    return FT_OK;
}

FT_STATUS SimLibrary::EE_UASize(FT_HANDLE handle, std::uint32_t& size) {
    const Channel channel = find(handle);
    if (channel.board == nullptr) {
        return FT_INVALID_HANDLE;
    }
    traceCall(channel, "EE_UASize");
    size = static_cast<std::uint32_t>(channel.board->m_spec.userArea.size());
    return FT_OK;
}

// Traced only; the latency timer does not change any simulated timing.
FT_STATUS SimLibrary::SetLatencyTimer(FT_HANDLE handle, std::uint8_t ms) {
    const Channel channel = find(handle);
    if (channel.board == nullptr) {
        return FT_INVALID_HANDLE;
    }
    traceCall(channel, "SetLatencyTimer " + std::to_string(ms));
    return FT_OK;
}

// The bit mode reaches the engine only on channel A.
FT_STATUS SimLibrary::SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode) {
    const Channel channel = find(handle);
    if (channel.board == nullptr) {
        return FT_INVALID_HANDLE;
    }
    traceCall(channel, "SetBitMode " + std::to_string(mask) + " " + std::to_string(mode));
    std::lock_guard lock(m_mutex);
    if (channel.side == 0) {
        channel.board->m_engine.setBitMode(mask, mode);
    }
    return FT_OK;
}

// Traced only; the transfer sizes do not change how Read or pump work.
FT_STATUS SimLibrary::SetUSBParameters(FT_HANDLE handle, std::uint32_t inSize,
                                       std::uint32_t outSize) {
    const Channel channel = find(handle);
    if (channel.board == nullptr) {
        return FT_INVALID_HANDLE;
    }
    traceCall(channel,
              "SetUSBParameters " + std::to_string(inSize) + " " + std::to_string(outSize));
    return FT_OK;
}

}  // namespace sim
