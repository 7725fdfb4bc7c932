// libFuzzer target: arbitrary bytes as the blocks the reader hands to the PSI capture, with the
// analysis timer ticking between them, then every program button pressed. The first byte says
// how many blocks come between two ticks and whether every packet gets its sync byte (so that
// most blocks are captured) or the bytes are taken as they are.

#include <QString>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "stream/psi_analysis.h"
#include "stream/psi_capture.h"
#include "stream/reader_mail.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

struct Rig {
    std::atomic<std::uint16_t> syncErrors{0};
    stream::ReaderMailbox mail;
    stream::PsiCapture capture{syncErrors, mail};
    stream::PsiAnalysis analysis;
};

Rig& rig() {
    static const auto r = std::make_unique<Rig>();
    return *r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    Rig& r = rig();
    const std::uint8_t options = data[0];
    const bool forceSync = (options & 0x80) == 0;
    const std::size_t blocksPerTick = 1 + (options & 0x0F);
    const std::uint16_t limit = static_cast<std::uint16_t>(2 + ((options >> 4) & 0x07) * 40);
    ++data;
    --size;

    stream::ArmDetection(r.analysis, r.capture, false);
    r.capture.AnalysisLimit = limit;
    stream::ProgramTable table;
    stream::AnalysisTickInputs in;
    in.ReaderRunning = true;
    in.TsPresent = true;
    in.FecLocked = true;
    in.AnalysisLimit = limit;
    in.VideoEntryText = QStringLiteral("00256");
    in.AudioEntryText = QStringLiteral("00257");

    stream::TsBlock block{};
    std::size_t blocks = 0;
    for (std::size_t at = 0; at < size; at += stream::TsBlockSize) {
        block.fill(0xFF);
        std::memcpy(block.data(), data + at, std::min(stream::TsBlockSize, size - at));
        if (forceSync) {
            for (std::size_t p = 0; p < stream::TsBlockSize; p += stream::TsPacketSize) {
                block[p] = 0x47;
            }
        }
        r.capture.takeBlock(block);
        require(r.capture.ring().AnalysisCount.load() <= limit + 1u);
        if (++blocks % blocksPerTick == 0) {
            stream::AnalyseDVBTimer(r.analysis, r.capture, table, in);
        }
    }
    // Ticks until the detection gives up or has its result, as the timer would.
    for (int tick = 0; tick < 25 && r.capture.AutoPidArmed.load(); ++tick) {
        stream::AnalyseDVBTimer(r.analysis, r.capture, table, in);
    }
    for (int program = 1; program <= static_cast<int>(stream::ProgramSlots); ++program) {
        const stream::ProgramSelection s = stream::SelectProgram(table, program, 0x1FFF);
        require(s.VideoCodecText.size() <= 5 && s.AudioCodecText.size() <= 3);
        require(s.VideoCodecItem >= 0 && s.VideoCodecItem <= 2);
        require(s.AudioCodecItem >= 0 && s.AudioCodecItem <= 2);
    }
    r.mail.take();
    return 0;
}
