/*
 * Adapts the stream feed's interface to a player held by reference: pushed byte spans go to
 * pushTs, and a new push length becomes the player's buffer size.
 */
#pragma once
// Hands the TS reader's pushes to the player.

#include "playback/player.h"
#include "stream/player_feed.h"

namespace frontpanel {

class PlayerTsFeed final : public stream::TsPlayer {
  public:
    explicit PlayerTsFeed(playback::Player& player) : m_player(player) {}
    void pushBlocks(std::span<const std::uint8_t> blocks) override {
        m_player.pushTs(blocks.data(), blocks.size());
    }
    void pushLengthChanged(std::size_t bytes) override { m_player.setBufferSize(bytes); }

  private:
    playback::Player& m_player;
};

}  // namespace frontpanel
