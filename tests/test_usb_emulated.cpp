// The libftdi1 backend and the receiver above it on an FT2232H emulated below libusb: the real
// libusb and libftdi1 run unchanged. Each test runs as the child of kv_usb_emulator (see
// tests/CMakeLists.txt), which gives it a fresh board; run alone, the tests skip.

#include <gtest/gtest.h>

#include <signal.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "boardlink/demod_settings.h"
#include "boardlink/mpsse_i2c.h"
#include "boardlink/stv09xx_driver.h"
#include "boardlink/stv6120.h"
#include "boardlink/usb_devices.h"
#include "platform/d2xx/ftdi_backend.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "receiver/measurements/status_steps.h"
#include "receiver/receiver_core.h"
#include "receiver/startup/nim_steps.h"
#include "receiver/startup/startup_steps.h"
#include "sim/scenario.h"
#include "sim/signal_measurements.h"
#include "sim/sim_library.h"
#include "stream/player_feed.h"
#include "stream/psi_capture.h"
#include "stream/reader_mail.h"
#include "stream/recorder.h"
#include "stream/ts_reader.h"
#include "stream/udp_output.h"
#include "tests/emulated_station.h"

namespace {

using namespace std::chrono_literals;
using d2xx::FT_DEVICE_NOT_FOUND;
using d2xx::FT_DEVICE_NOT_OPENED;
using d2xx::FT_HANDLE;
using d2xx::FT_IO_ERROR;
using d2xx::FT_OK;
using d2xx::FT_STATUS;
using Clock = std::chrono::steady_clock;

// Generous: only a machine that has stopped would take this long.
constexpr auto kBound = 60s;
// A call that waits on a board that is gone; far above the backend's own waits.
constexpr auto kCallBound = 10s;
constexpr std::size_t kPacket = 188;
constexpr std::size_t kBlock = 1316;
// Path 2 of the STV0910: its registers sit 512 below path 1's.

#define KV_NEEDS_EMULATOR()                                              \
    do {                                                                 \
        if (qEnvironmentVariableIsEmpty("UMOCKDEV_DIR")) {               \
            GTEST_SKIP() << "runs under kv_usb_emulator (ctest -L usb)"; \
        }                                                                \
    } while (0)

template <typename Condition>
bool waitFor(Condition condition, std::chrono::nanoseconds bound = kBound) {
    const auto giveUp = Clock::now() + bound;
    while (!condition()) {
        if (Clock::now() >= giveUp) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A call that must come back; how long it took, to tell a return from a hang.
template <typename Call>
auto timed(Call call, Clock::duration& took) {
    const auto start = Clock::now();
    auto result = call();
    took = Clock::now() - start;
    return result;
}

sim::Scenario topRateScenario() {
    std::string error;
    auto scenario = sim::loadScenario(KV_USB_TOP_RATE_SCENARIO, error);
    EXPECT_TRUE(scenario) << error;
    return scenario.value_or(sim::defaultScenario());
}

// The receiver's board link over a driver library, on the real clock, as the program has it.
struct Link {
    explicit Link(d2xx::Library& library) : usb(library, boxes), i2c(usb, clock, boxes) {}

    // Lists the board's two channels and opens A with the I2C master started.
    bool startChannelA() {
        if (usb.GetFTDeviceCount() != FT_OK || usb.FtDeviceCount != 2) {
            return false;
        }
        if (usb.OpenDeviceA(0) != FT_OK) {
            return false;
        }
        i2c.ChannelAOpen = true;
        i2c.MpsseClockDivisor = 149;
        return receiver::startI2cMaster(i2c, clock);
    }

    platform::RecordingMessageBoxes boxes;
    platform::SteadyDelayClock clock;
    boardlink::UsbDevices usb;
    boardlink::MpsseI2c i2c;
};

// What channel B brought, and when its first byte came.
struct Received {
    std::vector<std::uint8_t> bytes;
    Clock::time_point first;
    Clock::time_point last;
};

// Channel B read as the TS reader reads it: the queue polled, then taken a block at a time.
// Reads until `span` after the first byte, or gives up at the bound.
FT_STATUS readChannelB(d2xx::Library& library, FT_HANDLE b, Clock::duration span, Received& out) {
    std::array<std::uint8_t, kBlock> block{};
    const auto giveUp = Clock::now() + kBound;
    bool started = false;
    while (Clock::now() < giveUp) {
        std::uint32_t waiting = 0;
        if (const FT_STATUS status = library.GetQueueStatus(b, waiting); status != FT_OK) {
            return status;
        }
        const auto now = Clock::now();
        if (started && now - out.first >= span) {
            out.last = now;
            return FT_OK;
        }
        if (waiting == 0) {
            std::this_thread::sleep_for(2ms);
            continue;
        }
        if (!started) {
            started = true;
            out.first = now;
        }
        while (waiting > 0) {
            std::uint32_t got = 0;
            const auto want = std::min<std::uint32_t>(waiting, kBlock);
            if (const FT_STATUS status = library.Read(b, block.data(), want, got);
                status != FT_OK) {
                return status;
            }
            out.bytes.insert(out.bytes.end(), block.begin(), block.begin() + got);
            waiting -= std::min(waiting, got);
            if (got == 0) {
                break;
            }
        }
    }
    return d2xx::FT_OTHER_ERROR;
}

// The stream's packets from `from`: whole, each PID's continuity counter stepping by one, and
// (from the stream's start) each PID's first counter 0. Returns the first fault, empty if none.
std::string streamFault(const std::uint8_t* data, std::size_t size, bool fromStart,
                        std::size_t& checked) {
    std::array<int, 0x2000> last{};
    last.fill(-1);
    checked = 0;
    for (std::size_t at = 0; at + kPacket <= size; at += kPacket) {
        const std::uint8_t* packet = data + at;
        const std::string where = " at packet " + std::to_string(at / kPacket);
        if (packet[0] != 0x47) {
            return "no sync byte" + where;
        }
        const unsigned pid = ((packet[1] & 0x1Fu) << 8) | packet[2];
        if (pid == 0x1FFF || (packet[3] & 0x10) == 0) {
            continue;
        }
        const int counter = packet[3] & 0x0F;
        const int expected = last[pid] >= 0 ? (last[pid] + 1) & 0x0F : fromStart ? 0 : counter;
        if (counter != expected) {
            return "PID " + std::to_string(pid) + " counter " + std::to_string(counter) +
                   " after " + std::to_string(last[pid]) + where;
        }
        last[pid] = counter;
        ++checked;
    }
    return {};
}

// The first place where three packets in a row start with the sync byte.
std::optional<std::size_t> firstSync(const std::vector<std::uint8_t>& bytes) {
    for (std::size_t at = 0; at + 2 * kPacket < bytes.size() && at < kPacket; ++at) {
        if (bytes[at] == 0x47 && bytes[at + kPacket] == 0x47 && bytes[at + 2 * kPacket] == 0x47) {
            return at;
        }
    }
    return std::nullopt;
}

// The backend on the emulated board with channel A started and a station tuned on it.
struct EmulatedStation {
    explicit EmulatedStation(const sim::SignalSpec& station)
        : link(*library), driver(link.i2c), tuner(driver, station) {}

    // Channel B opened before the tuning, so its transfers are in flight when the search
    // starts and it reads the stream from its first byte.
    bool start() {
        return link.startChannelA() && link.usb.OpenDeviceB(1) == FT_OK && tuner.prepare() &&
               tuner.startSearch();
    }
    FT_HANDLE b() const { return link.usb.FtHandleB; }

    std::unique_ptr<d2xx::Library> library = d2xx::createFtdiLibrary();
    Link link;
    boardlink::Stv09xxDriver driver;
    kvtest::StationTuner tuner;
};

// 1. A station whole through channel B, read with no channel-A traffic: channel B's transfers
// must complete on their own (a backend whose channel B moved only with channel A's calls
// delivers nothing here), each packet once and in order from the stream's first.
struct StationCase {
    const char* name;
    std::function<sim::Scenario()> scenario;
    Clock::duration span;
};

void PrintTo(const StationCase& c, std::ostream* os) {
    *os << c.name;
}

class ChannelBOnEmulatedBoard : public testing::TestWithParam<StationCase> {};

TEST_P(ChannelBOnEmulatedBoard, StationArrivesWholeAndInOrder) {
    KV_NEEDS_EMULATOR();
    const sim::SignalSpec station = GetParam().scenario().boards.at(0).sky.at(0);
    EmulatedStation s(station);
    ASSERT_TRUE(s.start());

    Received got;
    ASSERT_EQ(readChannelB(*s.library, s.b(), GetParam().span, got), FT_OK);

    std::size_t checked = 0;
    const std::string fault = streamFault(got.bytes.data(), got.bytes.size(), true, checked);
    EXPECT_EQ(fault, "");
    EXPECT_GT(checked, got.bytes.size() / kPacket / 2);
    const auto counters = dynamic_cast<d2xx::FtdiLibrary&>(*s.library).inStreamCounters(s.b());
    EXPECT_EQ(counters.bytesLost, 0u);
    EXPECT_TRUE(s.link.boxes.texts.isEmpty()) << s.link.boxes.texts.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Stations, ChannelBOnEmulatedBoard,
    testing::Values(StationCase{"Default", [] { return sim::defaultScenario(); }, 2s},
                    StationCase{"TopRate", topRateScenario, 1500ms}),
    [](const testing::TestParamInfo<StationCase>& param) { return param.param.name; });

// 3. Stopped, purged and restarted twice: each call succeeds within its own wait, nothing comes
// in while stopped, the purge empties the queue, and after the restart the stream flows again
// whole and without a gap.
TEST(ChannelBOnEmulatedBoard, StopPurgeAndRestartLetTheStreamFlowAgain) {
    KV_NEEDS_EMULATOR();
    EmulatedStation s(sim::defaultScenario().boards[0].sky[0]);
    ASSERT_TRUE(s.start());
    d2xx::Library& library = *s.library;
    Received before;
    ASSERT_EQ(readChannelB(library, s.b(), 300ms, before), FT_OK);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(library.StopInTask(s.b()), FT_OK);
        std::uint32_t stopped = 0;
        ASSERT_EQ(library.GetQueueStatus(s.b(), stopped), FT_OK);
        std::this_thread::sleep_for(200ms);
        std::uint32_t later = 0;
        ASSERT_EQ(library.GetQueueStatus(s.b(), later), FT_OK);
        EXPECT_EQ(later, stopped) << "bytes came into a stopped channel";

        ASSERT_EQ(library.Purge(s.b(), d2xx::FT_PURGE_RX | d2xx::FT_PURGE_TX), FT_OK);
        std::uint32_t purged = 1;
        ASSERT_EQ(library.GetQueueStatus(s.b(), purged), FT_OK);
        EXPECT_EQ(purged, 0u);

        ASSERT_EQ(library.RestartInTask(s.b()), FT_OK);
        Received after;
        ASSERT_EQ(readChannelB(library, s.b(), 500ms, after), FT_OK);
        ASSERT_GT(after.bytes.size(), 20 * kPacket);
        // The chip's FIFO may have held part of a packet at the stop.
        const std::optional<std::size_t> sync = firstSync(after.bytes);
        ASSERT_TRUE(sync);
        std::size_t checked = 0;
        EXPECT_EQ(
            streamFault(after.bytes.data() + *sync, after.bytes.size() - *sync, false, checked),
            "");
        EXPECT_GT(checked, 10u);
    }
    EXPECT_TRUE(s.link.boxes.texts.isEmpty()) << s.link.boxes.texts.join('|').toStdString();
}

// 4. The board unplugged (--unplug-after) while the TS reader records: the recording holds
// whole blocks of the stream in order up to the loss, the reader reports the I/O error, every
// later call fails and comes back, and the channels still close.
TEST(UnpluggedEmulatedBoard, RecordingIsWholeAndLaterCallsFailWithoutHanging) {
    KV_NEEDS_EMULATOR();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto s = std::make_unique<EmulatedStation>(sim::defaultScenario().boards[0].sky[0]);
    ASSERT_TRUE(s->start());
    boardlink::UsbDevices& usb = s->link.usb;

    stream::TsReaderState state;
    state.SymbolRateKs = 250;
    stream::ReaderMailbox mail;
    stream::PsiCapture capture{state.TsSyncErrors, mail};
    stream::Recorder recorder;
    recorder.setFolder(dir.path());
    recorder.setOmId(QStringLiteral("UNPLUG"));
    recorder.RecordArmed = true;
    stream::UdpOutput udp{state, mail};
    stream::PlayerFeed feed;
    auto reader = std::make_unique<stream::TsReader>(usb, state, mail);
    reader->setSinks({&capture, &recorder, &udp, &feed});
    reader->start(false);
    ASSERT_TRUE(waitFor([&] { return state.TsTotalBytes.load() > 0; }))
        << "no stream before the unplug";

    stream::ReaderMailbox::Mail failure;
    ASSERT_TRUE(waitFor([&] {
        stream::ReaderMailbox::Mail more = mail.take();
        failure.dataLost = failure.dataLost || more.dataLost;
        if (more.failedStatus) {
            failure.failedStatus = more.failedStatus;
        }
        return failure.dataLost;
    })) << "the unplug was not seen";
    EXPECT_EQ(failure.failedStatus, FT_IO_ERROR);
    EXPECT_FALSE(recorder.RecordFileOpen.load());
    Clock::duration took{};
    EXPECT_TRUE(timed([&] { return reader->stopWithin(static_cast<int>(kBound / 1ms)); }, took));
    EXPECT_LT(took, kCallBound);

    QFile file(recorder.lastFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << recorder.lastFilePath().toStdString();
    const QByteArray data = file.readAll();
    EXPECT_GT(data.size(), 0);
    EXPECT_EQ(data.size() % static_cast<qsizetype>(kBlock), 0) << data.size();
    EXPECT_EQ(data.size(), state.TsTotalBytes.load());
    std::size_t checked = 0;
    EXPECT_EQ(streamFault(reinterpret_cast<const std::uint8_t*>(data.constData()),
                          static_cast<std::size_t>(data.size()), true, checked),
              "");

    // What the window's exit and its ticks ask of the board afterwards.
    usb.ShowFtErrors = false;
    boardlink::Stv09xxDriver& driver = s->driver;
    const struct {
        const char* name;
        std::function<bool()> failed;
    } calls[] = {
        {"PurgeRxA", [&] { return usb.PurgeRxA() == FT_IO_ERROR; }},
        {"PurgeRxB", [&] { return usb.PurgeRxB() == FT_IO_ERROR; }},
        {"PurgeTxB", [&] { return usb.PurgeTxB() == FT_IO_ERROR; }},
        {"StopInTaskB", [&] { return usb.StopInTaskB() == FT_IO_ERROR; }},
        {"GetQueueStatusA", [&] { return usb.GetQueueStatusA() == FT_IO_ERROR; }},
        {"GetQueueStatusB", [&] { return usb.GetQueueStatusB() == FT_IO_ERROR; }},
        {"I2C read",
         [&] {
             std::uint8_t value = 0;
             return !driver.Read_register(0xD2, 0xF100, value);
         }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        EXPECT_TRUE(timed(call.failed, took));
        EXPECT_LT(took, kCallBound);
    }
    EXPECT_EQ(timed([&] { return usb.CloseDeviceB(); }, took), FT_OK);
    EXPECT_LT(took, kCallBound);
    EXPECT_EQ(timed([&] { return usb.CloseDeviceA(); }, took), FT_OK);
    EXPECT_LT(took, kCallBound);
    // Not opened again from the list made before, and no longer listed. The listing is a new
    // backend's: the emulator's remove uevent does not reach the libusb context that listed
    // the board before, which keeps it in its list.
    EXPECT_EQ(usb.OpenDeviceA(0), FT_DEVICE_NOT_FOUND);
    std::uint32_t listed = 9;
    EXPECT_EQ(d2xx::createFtdiLibrary()->ListDevicesCount(listed), FT_OK);
    EXPECT_EQ(listed, 0u);
    reader.reset();
    timed(
        [&] {
            s.reset();
            return true;
        },
        took);
    EXPECT_LT(took, kCallBound);
}

// 5. A board whose node this user may not open (--deny-access): listed, refused, and reported
// as refused with its node, so that the start-up shows how to give access.
TEST(DeniedEmulatedBoard, OpeningIsRefusedAndReportedAsAccessDenied) {
    KV_NEEDS_EMULATOR();
    std::unique_ptr<d2xx::Library> library = d2xx::createFtdiLibrary();
    std::uint32_t count = 0;
    library->ListDevicesCount(count);
    for (int index = 0; index < 2; ++index) {
        FT_HANDLE handle = 0;
        const FT_STATUS status = library->Open(index, handle);
        EXPECT_TRUE(status == FT_DEVICE_NOT_OPENED || status == FT_DEVICE_NOT_FOUND) << status;
        EXPECT_EQ(handle, 0u);
    }
    const std::optional<d2xx::AccessDenied> denied = library->accessDenied();
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->path, "/dev/bus/usb/001/002");
    EXPECT_EQ(denied->vendor, 0x0403);
    EXPECT_EQ(denied->product, 0x6010);
    EXPECT_TRUE(boardlink::accessDeniedText(*denied).contains("/dev/bus/usb/001/002"));
}

// 2. What the receiver reads and ends up holding after its start-up's chip steps and a tick on
// the locked station.
struct StartupAndTick {
    std::vector<QString> log;
    std::uint8_t gpioHigh = 0;
    bool boxesShown = false;
    receiver::TickReadings tick;
};

StartupAndTick startupAndTick(d2xx::Library& library, const sim::SignalSpec& station) {
    StartupAndTick out;
    platform::RecordingMessageBoxes boxes;
    platform::SteadyDelayClock clock;
    receiver::ReceiverCore core(library, boxes, clock, receiver::ReceiverCore::Mode::Inline);
    EXPECT_EQ(core.usb.GetFTDeviceCount(), FT_OK);
    EXPECT_EQ(core.usb.OpenDeviceA(0), FT_OK);
    core.i2c.ChannelAOpen = true;
    core.i2c.MpsseClockDivisor = 149;
    EXPECT_TRUE(receiver::startI2cMaster(core.i2c, clock));
    EXPECT_EQ(core.usb.GetFTDeviceDescription(0), FT_OK);
    receiver::BoardModelParams boardParams;
    boardParams.description = QString::fromStdString(core.usb.FtDeviceString);
    const receiver::BoardModel board = receiver::decideBoard(core.usb, core.i2c, boardParams);
    out.gpioHigh = board.gpioHigh;
    const auto keep = [&](const std::vector<QString>& lines) {
        out.log.insert(out.log.end(), lines.begin(), lines.end());
    };
    keep(board.log);

    boardlink::Stv09xxDriver& d = core.driver;
    const receiver::NimDetection found = receiver::DetectDemodulateur(d, {0});
    keep(found.log);
    if (!found.detected) {
        ADD_FAILURE() << "no NIM";
        return out;
    }
    const receiver::NimProfile nim = *found.detected;
    keep(receiver::InitDemod(d, nim.demodulator).log);
    keep(receiver::detectsynthetiseur(d, nim).log);
    keep(receiver::initTuners(d, nim).log);
    keep(receiver::detectLNA(d, nim).log);

    kvtest::StationTuner tuner(d, station);
    EXPECT_TRUE(tuner.prepare());
    EXPECT_TRUE(tuner.startSearch());
    const receiver::TickRequest request = kvtest::stationTickRequest(nim.NimType, d, station);
    // Ticks as the window takes them, until one shows the TS lock.
    EXPECT_TRUE(waitFor([&] {
        out.tick = core.measure(request);
        return receiver::tsOutputLocked(out.tick.tsStatus);
    })) << "no TS lock";
    out.boxesShown = !boxes.texts.isEmpty();
    return out;
}

TEST(ChannelAOnEmulatedBoard, StartUpAndTickReadWhatTheSimulatedBoardGives) {
    KV_NEEDS_EMULATOR();
    const sim::Scenario scenario = sim::defaultScenario();
    const sim::SignalSpec station = scenario.boards[0].sky[0];
    std::unique_ptr<d2xx::Library> emulated = d2xx::createFtdiLibrary();
    const StartupAndTick usb = startupAndTick(*emulated, station);
    sim::SimLibrary simulator(scenario);
    const StartupAndTick sim = startupAndTick(simulator, station);

    EXPECT_FALSE(usb.boxesShown);
    EXPECT_EQ(usb.log, sim.log);
    EXPECT_EQ(usb.gpioHigh, sim.gpioHigh);
    const receiver::TickReadings& u = usb.tick;
    const receiver::TickReadings& s = sim.tick;
    EXPECT_EQ(u.read, s.read);
#define KV_SAME(field) EXPECT_EQ(u.field, s.field) << #field
    KV_SAME(agc1Raw);
    KV_SAME(agc2Raw);
    KV_SAME(dmdState);
    KV_SAME(dStatus);
    KV_SAME(vStatusVit);
    KV_SAME(pdelStatus1);
    KV_SAME(tsStatus);
    KV_SAME(modcodRegs[0]);
    KV_SAME(modcodRegs[1]);
    KV_SAME(modcodRegs[2]);
    KV_SAME(carrierOffsetKhz);
    KV_SAME(symbolRate);
    KV_SAME(cnRaw);
    KV_SAME(cn);
    KV_SAME(ldpcErr1);
    KV_SAME(ldpcErr0);
    KV_SAME(powerI);
    KV_SAME(powerQ);
    KV_SAME(measured.cn.text);
    KV_SAME(measured.rfLevel.levelDbm);
#undef KV_SAME
}

// 6. The program itself on the emulated board, offscreen, from a folder of its own (its
// settings are read beside it): it locks on the default station, its UDP output reaches a
// socket on loopback in whole blocks of the stream, and a SIGTERM ends it through its exit
// sequence.
TEST(ProgramOnEmulatedBoard, LocksSendsItsStreamOverUdpAndEndsThroughItsExitSequence) {
    KV_NEEDS_EMULATOR();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath("kelvarione");
    ASSERT_TRUE(QFile::copy(KV_PROGRAM, copy));
    QUdpSocket receiver;
    receiver.setProxy(QNetworkProxy::NoProxy);
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    const auto write = [&](const char* name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // The QO-100 panel closed: the show applies symbol-rate preset 1, the station's rate; the
    // standard on "Auto", as the default DVB-S would not decode the DVB-S2 station.
    write("kelvarioneConfig.ini",
          "[QO100controlPanel]\r\nQO100PanelOnOff=0\r\n"
          "[modulation]\r\nDVBmode=AUTO\r\n"
          "[UDP]\r\nTS_AddrUDP=127.0.0.1\r\nTS_Port_auto_incremented=no\r\n"
          "TS_Port=" +
              QByteArray::number(receiver.localPort()) + "\r\n[buttons]\r\nudp_switch=1\r\n");

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("KELVARIONE_BOARD", "usb");
    environment.remove("KELVARIONE_SIM_TRACE");  // the emulator's, not the program's
    environment.insert("KELVARIONE_LOG", "stderr");
    // The emulator's null sound device (ALSA_CONFIG_PATH) comes with the system environment.
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(dir.path());
    program.start(copy, QStringList{});
    ASSERT_TRUE(program.waitForStarted());

    QByteArray log;
    int datagrams = 0;
    const auto giveUp = Clock::now() + kBound;
    while (datagrams < 20 && program.state() == QProcess::Running && Clock::now() < giveUp) {
        receiver.waitForReadyRead(100);
        while (receiver.hasPendingDatagrams()) {
            QByteArray d(static_cast<int>(receiver.pendingDatagramSize()), '\0');
            receiver.readDatagram(d.data(), d.size());
            ASSERT_EQ(d.size(), static_cast<int>(kBlock));
            for (std::size_t p = 0; p < kBlock; p += kPacket) {
                ASSERT_EQ(static_cast<std::uint8_t>(d[static_cast<qsizetype>(p)]), 0x47);
            }
            ++datagrams;
        }
        log += program.readAllStandardError();
    }
    ASSERT_GE(datagrams, 20) << log.toStdString();

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    // The program's own deadline ends it three seconds after the signal; this wait only bounds
    // a test on a loaded machine.
    ASSERT_TRUE(program.waitForFinished(30'000)) << "still running";
    log += program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    // 0, not 128 + the signal: the exit sequence ended the program, not its deadline.
    EXPECT_EQ(program.exitCode(), 0) << log.toStdString();
    // Its steps on the board all came back: no driver error shown, none left running.
    EXPECT_FALSE(log.contains("message box:")) << log.toStdString();
    EXPECT_FALSE(log.contains("did not end")) << log.toStdString();

    // What the board saw, traced by the emulator: indicators off, the LNB supply of input A
    // off and the NIM reset pulse on the high GPIO byte, then both channels purged and let go.
    QFile traceFile(QString::fromLocal8Bit(qgetenv("KELVARIONE_SIM_TRACE")));
    ASSERT_TRUE(traceFile.open(QIODevice::ReadOnly)) << "no trace: KELVARIONE_SIM_TRACE";
    static const QRegularExpression highGpio("^A> 82([0-9a-f]{2})[0-9a-f]{2}$");
    std::vector<int> highWrites;
    QStringList calls;
    for (const QString& line : QString::fromLatin1(traceFile.readAll()).split('\n')) {
        if (const auto match = highGpio.match(line); match.hasMatch()) {
            highWrites.push_back(match.captured(1).toInt(nullptr, 16));
        } else if (line.startsWith("A= ") || line.startsWith("B= ")) {
            calls << line;
        }
    }
    ASSERT_GE(highWrites.size(), 4u);
    const std::vector<int> tail(highWrites.end() - 4, highWrites.end());
    EXPECT_EQ(tail[0] & 0x60, 0x60);  // indicators off: active low
    EXPECT_EQ(tail[1] & 0x90, 0x00);  // no LNB supply on input A
    EXPECT_EQ(tail[2], 0x6E);
    EXPECT_EQ(tail[3], 0x6F);
    const QStringList ending = {"A= Purge 1", "B= Purge 1", "A= Purge 2",
                                "B= Purge 2", "A= Release", "B= Release"};
    ASSERT_GE(calls.size(), ending.size());
    EXPECT_EQ(calls.mid(calls.size() - ending.size()), ending) << calls.join('\n').toStdString();
}

}  // namespace
