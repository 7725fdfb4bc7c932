#pragma once
// One consumer of the TS reader's good blocks. The reader hands every good block to its sinks in
// the order they were given; each sink keeps its own flags and state, which the window sets on
// the sink itself.

#include <cstdint>

#include "stream/ts_parser.h"

namespace stream {

class TsSink {
  public:
    virtual ~TsSink() = default;

    // Called on the reader thread; none of these may wait for the window thread, which joins
    // the reader when it stops it.

    // A good block: 1316 bytes starting with the sync byte. Takes up what the window asked
    // since the last block first.
    virtual void takeBlock(const TsBlock& block) = 0;
    // The same, with the stream generation its bytes belong to (TsReaderState); a sink that
    // does not care takes it as a plain block.
    virtual void takeStampedBlock(const TsBlock& block, std::uint32_t generation) {
        static_cast<void>(generation);
        takeBlock(block);
    }
    // A run of good blocks begins (at the reader's start and after every failed read).
    virtual void startRun() {}
    // While no block comes (waits, pauses): take up what the window asked.
    virtual void service() {}
    // A channel-B call failed.
    virtual void channelFailed() {}
    // The reader is about to end: let go of files and sockets.
    virtual void readerEnding() {}
};

}  // namespace stream
