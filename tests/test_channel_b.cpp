/*
 * Tests for sim::ChannelB, fed with push() and drained with read() and queued(). They cover reads
 * that return whatever arrived within the time-out, a waiting read that wakes once enough bytes
 * come, a stopped channel that holds pushed bytes until it is started, purge(), a cap on read size
 * and a forced read status.
 */
#include <gtest/gtest.h>

#include <thread>

#include "sim/channel_b.h"

namespace {

// Byte i holds first + i truncated to 8 bits, so the byte at index 1316 reads as 1316 mod 256.
std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t first = 0) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<std::uint8_t>(first + i);
    }
    return v;
}

TEST(SimChannelB, ReadReturnsWhatArrivedWithinTheTimeOut) {
    sim::ChannelB channel;
    // A zero time-out on an empty queue returns at once with got overwritten to 0.
    channel.setReadTimeoutMs(0);
    std::uint8_t buffer[1316];
    std::uint32_t got = 99;
    EXPECT_EQ(channel.read(buffer, sizeof buffer, got), d2xx::FT_OK);
    EXPECT_EQ(got, 0u);

    const auto data = bytes(2000);
    channel.push(data.data(), data.size());
    EXPECT_EQ(channel.queued(), 2000u);
    // 2000 bytes against a 1316-byte buffer: the first read takes 1316, the second the remaining
    // 684, starting at value 1316.
    EXPECT_EQ(channel.read(buffer, sizeof buffer, got), d2xx::FT_OK);
    EXPECT_EQ(got, 1316u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(channel.read(buffer, sizeof buffer, got), d2xx::FT_OK);
    EXPECT_EQ(got, 2000u - 1316u);
    EXPECT_EQ(buffer[0], static_cast<std::uint8_t>(1316));
}

TEST(SimChannelB, AWaitingReadWakesWhenEnoughBytesArrive) {
    sim::ChannelB channel;
    channel.setReadTimeoutMs(10'000);
    std::uint8_t buffer[188];
    std::uint32_t got = 0;
    std::thread producer([&] {
        const auto data = bytes(188);
        // The 188 bytes come in two pushes, so the read must outlast the first push.
        channel.push(data.data(), 100);
        channel.push(data.data() + 100, 88);
    });
    EXPECT_EQ(channel.read(buffer, sizeof buffer, got), d2xx::FT_OK);
    producer.join();
    // The time-out is long: the read can only have returned because all bytes came.
    EXPECT_EQ(got, 188u);
    EXPECT_EQ(buffer[187], 187);
}

TEST(SimChannelB, StoppedTaskHoldsBytesOnTheBoardAndPurgeDropsThem) {
    sim::ChannelB channel;
    channel.setStopped(true);
    const auto data = bytes(500);
    channel.push(data.data(), data.size());
    // While stopped, pushed bytes stay off the queue until setStopped(false).
    EXPECT_EQ(channel.queued(), 0u);
    channel.setStopped(false);
    EXPECT_EQ(channel.queued(), 500u);
    channel.purge();
    EXPECT_EQ(channel.queued(), 0u);
}

TEST(SimChannelB, ShortReadLimitAndUnpluggedBoard) {
    sim::ChannelB channel;
    const auto data = bytes(1316);
    channel.push(data.data(), data.size());
    // The cap of 500 is below both the buffer and the 1316 queued bytes.
    channel.limitReads(500);
    std::uint8_t buffer[1316];
    std::uint32_t got = 0;
    EXPECT_EQ(channel.read(buffer, sizeof buffer, got), d2xx::FT_OK);
    EXPECT_EQ(got, 500u);
    channel.failReads(d2xx::FT_IO_ERROR);
    EXPECT_EQ(channel.read(buffer, sizeof buffer, got), d2xx::FT_IO_ERROR);
    EXPECT_EQ(got, 0u);
}

}  // namespace
