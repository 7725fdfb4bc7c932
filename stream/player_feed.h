#pragma once
// The player feed: gathers good blocks and hands them to the player TsBufferCount at a time,
// while the player's graph is built and fed.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "stream/ts_sink.h"

namespace stream {

// Room for 73 blocks; the settings allow at most 30 per push.
constexpr std::size_t GraphGatherBytes = 96256;
constexpr int GraphGatherMaxBlocks = static_cast<int>(GraphGatherBytes / TsBlockSize);

// What plays the stream. Called on the reader thread; it must not wait for the window thread.
class TsPlayer {
  public:
    virtual ~TsPlayer() = default;
    // TsBufferCount whole blocks.
    virtual void pushBlocks(std::span<const std::uint8_t> blocks) = 0;
    // The length of the pushes to come, before the first push and whenever it changes.
    virtual void pushLengthChanged(std::size_t /*bytes*/) {}
};

class PlayerFeed final : public TsSink {
  public:
    // Set and cleared by the window thread.
    std::atomic<bool> FeedGraph{false};
    std::atomic<bool> GraphStarted{false};
    // Graphs built and not freed: pushes happen only while it is 1.
    std::atomic<int> GraphStartCount{0};
    // Blocks per push; a change is adopted at the next push boundary.
    std::atomic<std::int32_t> TsBufferCount{10};

    // The player to push to, or none. Returns once no push to the old one is in progress.
    void setPlayer(TsPlayer* player);

    void takeBlock(const TsBlock& block) override;
    void startRun() override;

  private:
    // Held through a push, so the window never frees a player the reader is pushing to.
    std::mutex m_playerMutex;
    TsPlayer* m_player = nullptr;
    // The push length the player knows.
    std::size_t m_announcedLength = 0;

    // The reader's own.
    std::vector<std::uint8_t> m_gather = std::vector<std::uint8_t>(GraphGatherBytes);
    int m_gatherIndex = 0;
    int m_bufferCount = 0;
};

}  // namespace stream
