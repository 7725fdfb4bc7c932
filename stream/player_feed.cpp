#include "stream/player_feed.h"

#include <algorithm>
#include <cstring>

namespace stream {

void PlayerFeed::setPlayer(TsPlayer* player) {
    std::lock_guard lock(m_playerMutex);
    m_player = player;
    // A new player learns the push length before its first push.
    m_announcedLength = 0;
}

void PlayerFeed::startRun() {
    m_gatherIndex = 0;
}

void PlayerFeed::takeBlock(const TsBlock& block) {
    if (!(FeedGraph.load(std::memory_order_relaxed) &&
          GraphStarted.load(std::memory_order_relaxed))) {
        m_gatherIndex = 0;
        return;
    }
    if (m_gatherIndex == 0) {
        // A new count is taken only here, so a push never holds more than was gathered.
        m_bufferCount = std::clamp<int>(TsBufferCount.load(), 1, GraphGatherMaxBlocks);
    }
    std::memcpy(m_gather.data() + static_cast<std::size_t>(m_gatherIndex) * TsBlockSize,
                block.data(), TsBlockSize);
    if (m_gatherIndex < m_bufferCount - 1) {
        ++m_gatherIndex;
        return;
    }
    m_gatherIndex = 0;
    if (FeedGraph.load() && GraphStartCount.load() == 1) {
        const std::size_t length = static_cast<std::size_t>(m_bufferCount) * TsBlockSize;
        std::lock_guard lock(m_playerMutex);
        if (m_player) {
            if (length != m_announcedLength) {
                m_announcedLength = length;
                m_player->pushLengthChanged(length);
            }
            m_player->pushBlocks(std::span<const std::uint8_t>(m_gather.data(), length));
        }
    }
}

}  // namespace stream
