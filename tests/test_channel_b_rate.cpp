// Channel B of the simulated board at the FT2232H's class of rate: a station whose TS rate is
// near 40 MB/s, paced on the simulator's clock, reaches the driver whole, in order and at its
// rate; and the driver's queue and the chip's buffer keep the right bytes when they fill.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "boardlink/demod_settings.h"
#include "boardlink/stv09xx_driver.h"
#include "boardlink/stv6120.h"
#include "sim/channel_b.h"
#include "sim/signal_measurements.h"
#include "sim/sim_time.h"
#include "sim/ts_source.h"
#include "tests/sim_fixture.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kStationKhz = 1'255'000;
// Path 2 of the STV0910: its registers sit 512 below path 1's.
constexpr std::uint16_t kPath2 = 512;

// NIM 5 with one DVB-S2 32APSK 9/10 station at 67 MS/s, near the top of what the chip's
// symbol-rate word holds at 135 MHz: some 37 MB/s of transport stream.
sim::Scenario fastStation() {
    sim::Scenario scenario = kvtest::nimScenario("5", "r2");
    sim::SignalSpec station;
    station.frequencyKhz = kStationKhz;
    station.symbolRateKs = 67'000;
    station.standard = sim::DvbStandard::DvbS2;
    station.modcod = *sim::modcodFromName(sim::DvbStandard::DvbS2, "32APSK 9/10");
    station.cnDb = 20;
    scenario.boards.at(0).sky = {station};
    return scenario;
}

// The station searched for on a clock the test moves: the symbol-rate window written as words
// (the receiver's setter stops at 45 MS/s), the tuner on the carrier, the carrier search
// automatic, channel B open.
struct FastStation {
    FastStation() : rig(fastStation()), driver(rig.i2c) {
        rig.library.setTimeSource(time.source());
        EXPECT_TRUE(rig.start());
        driver.DemodAddress = 0xD2;
        EXPECT_TRUE(boardlink::SetMasterClockStv0910(driver, 5, 0));
        const double clock = driver.MasterClockStv0910;
        const auto word = [&](double rate) { return static_cast<int>(rate * 65536 / clock); };
        writeWord(0xF45E, word(67e6));  // SFRINIT
        writeWord(0xF460, 0x7FFF);      // SFRUP
        writeWord(0xF462, word(60e6));  // SFRLOW
        std::uint32_t actualKhz = 0;
        EXPECT_TRUE(boardlink::SetStv6120Frequency(driver, 0xC0, kStationKhz, actualKhz));
        write(0xF438, 0xC0);  // CARCFG: automatic carrier search
        EXPECT_TRUE(boardlink::WriteDemodMode(driver, 0x15, kPath2));
        EXPECT_EQ(rig.usb.OpenDeviceB(1), d2xx::FT_OK);
    }
    void write(std::uint16_t path1Address, std::uint8_t value) {
        EXPECT_TRUE(
            driver.Write_register(0xD2, static_cast<std::uint16_t>(path1Address - kPath2), value));
    }
    void writeWord(std::uint16_t path1High, int word) {
        write(path1High, static_cast<std::uint8_t>(word >> 8));
        write(static_cast<std::uint16_t>(path1High + 1), static_cast<std::uint8_t>(word));
    }
    // Moves the clock on, pumps and takes everything channel B holds, in reads of the TS
    // reader's block size.
    std::size_t stepAndRead(std::chrono::microseconds step, std::vector<std::uint8_t>& out) {
        time.advance(step);
        rig.library.pump();
        std::array<std::uint8_t, 1316> block{};
        std::size_t taken = 0;
        while (rig.board().channelB().queued() > 0) {
            std::uint32_t got = 0;
            EXPECT_EQ(rig.library.Read(rig.usb.FtHandleB, block.data(), block.size(), got),
                      d2xx::FT_OK);
            out.insert(out.end(), block.begin(), block.begin() + got);
            taken += got;
        }
        return taken;
    }

    sim::ManualTime time;
    kvtest::SimRig rig;
    boardlink::Stv09xxDriver driver;
};

TEST(ChannelBRate, AFortyMegabyteClassStationArrivesWholeInOrderAndAtItsRate) {
    FastStation s;
    const double bitsPerSecond = sim::tsBitrate(fastStation().boards[0].sky[0]);
    ASSERT_GT(bitsPerSecond / 8, 35e6);
    std::vector<std::uint8_t> bytes;
    // The lock comes 20 ms after the search starts; nothing before it.
    EXPECT_EQ(s.stepAndRead(19ms, bytes), 0u);
    EXPECT_EQ(s.stepAndRead(1ms, bytes), 0u);

    // A simulated second in uneven steps, the pacing thread's 5 ms and some late ones.
    const std::chrono::microseconds steps[] = {5ms, 5ms, 4900us, 23ms, 1ms, 5ms, 17ms, 100us};
    std::chrono::microseconds since{0};
    std::size_t total = 0;
    for (int round = 0; since < 1s; ++round) {
        const auto step = steps[round % std::size(steps)];
        since += step;
        total += s.stepAndRead(step, bytes);
        // Every packet due by now, and no more: the pace is the station's, not the reader's.
        const double due = bitsPerSecond * std::chrono::duration<double>(since).count() / 1504;
        ASSERT_NEAR(static_cast<double>(total / 188), due, 1.0) << since.count() << " us";
    }
    ASSERT_EQ(total % 188, 0u);
    EXPECT_EQ(s.rig.board().channelB().bytesOverrun(), 0u);

    // Whole packets, each PID's continuity counter stepping by one with every payload.
    std::array<int, 0x2000> last{};
    last.fill(-1);
    std::size_t checked = 0;
    for (std::size_t at = 0; at < bytes.size(); at += 188) {
        const std::uint8_t* packet = &bytes[at];
        ASSERT_EQ(packet[0], 0x47) << "packet " << at / 188;
        const unsigned pid = ((packet[1] & 0x1Fu) << 8) | packet[2];
        if (pid == 0x1FFF || (packet[3] & 0x10) == 0) {
            continue;
        }
        const int counter = packet[3] & 0x0F;
        if (last[pid] >= 0) {
            ASSERT_EQ(counter, (last[pid] + 1) & 0x0F) << "PID " << pid << " packet " << at / 188;
            ++checked;
        }
        last[pid] = counter;
    }
    EXPECT_GT(checked, total / 188 / 2);
}

std::vector<std::uint8_t> numbered(std::size_t count, std::size_t first) {
    std::vector<std::uint8_t> v(count);
    for (std::size_t i = 0; i < count; ++i) {
        v[i] = static_cast<std::uint8_t>((first + i) * 7 / 5);
    }
    return v;
}

// The driver's queue holds 4 MB: past it the newest bytes are lost and counted, and what it
// kept comes out in order even after its ring has wrapped. A stopped channel keeps the chip's
// 4 KB, the newest bytes, whatever the pushes' sizes.
TEST(ChannelBRate, FullQueueAndStoppedBoardKeepTheRightBytes) {
    constexpr std::size_t kQueue = 4 << 20;
    sim::ChannelB channel;
    std::vector<std::uint8_t> out(kQueue);
    std::uint32_t got = 0;
    // Wrap the ring first: 3 MB in and out.
    const auto head = numbered(3'000'000, 0);
    channel.push(head.data(), head.size());
    ASSERT_EQ(channel.read(out.data(), 3'000'000, got), d2xx::FT_OK);
    ASSERT_EQ(got, 3'000'000u);
    const auto more = numbered(kQueue + 5000, 3'000'000);
    channel.push(more.data(), more.size());
    EXPECT_EQ(channel.queued(), kQueue);
    EXPECT_EQ(channel.bytesOverrun(), 5000u);
    ASSERT_EQ(channel.read(out.data(), kQueue, got), d2xx::FT_OK);
    ASSERT_EQ(got, kQueue);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), more.begin()));

    struct Case {
        const char* what;
        std::vector<std::size_t> pushes;
    } const cases[] = {
        {"one small push", {500}},
        {"two that overflow the chip", {3000, 3000}},
        {"one larger than the chip", {5000}},
        {"small ones past the chip", {1000, 1000, 1000, 1000, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::ChannelB stopped;
        stopped.setStopped(true);
        std::vector<std::uint8_t> all;
        for (const std::size_t n : c.pushes) {
            const auto bytes = numbered(n, all.size());
            stopped.push(bytes.data(), bytes.size());
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(stopped.queued(), 0u);
        stopped.setStopped(false);
        const std::size_t kept = std::min<std::size_t>(all.size(), 4096);
        ASSERT_EQ(stopped.queued(), kept);
        ASSERT_EQ(stopped.read(out.data(), static_cast<std::uint32_t>(kept), got), d2xx::FT_OK);
        ASSERT_EQ(got, kept);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(kept),
                               all.end() - static_cast<std::ptrdiff_t>(kept)));
        EXPECT_EQ(stopped.bytesOverrun(), 0u);
    }
}

}  // namespace
