#pragma once
// The PSI capture: the first blocks of the stream, kept for the analysis. It owns the capture
// ring and the flags that say whether to capture; the reader fills it, the analysis reads,
// stops and clears it.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "ts_parser.h"
#include "ts_sink.h"

namespace stream {

class ReaderMailbox;

constexpr std::uint16_t AnalysisLimitMax = 9360;

class PsiCapture final : public TsSink {
  public:
    // Misaligned capture candidates count in syncErrors; the first captured block asks the
    // window for the analysis timer.
    PsiCapture(std::atomic<std::uint16_t>& syncErrors, ReaderMailbox& mail);

    // Set by the window thread at any time; read by the reader at each block.
    std::atomic<bool> AutoPidArmed{true};
    // The analysis has its result: nothing more is captured.
    std::atomic<bool> CaptureFull{false};
    // Highest index that may be captured (at most AnalysisLimitMax).
    std::atomic<std::uint16_t> AnalysisLimit{0};
    // The stream generation armed for: the reader's blocks of any other are not captured, so
    // a capture armed at a retune holds none of the old station's queued blocks.
    std::atomic<std::uint32_t> ArmedGeneration{0};

    // The blocks captured so far, for the analysis: it reads the count once per pass and only
    // the blocks below it (see AnalysisCapture).
    const AnalysisCapture& ring() const { return m_ring; }
    // Empties the ring at once, also while a reader appends. Called on the analysis's thread.
    void clear();

    void takeBlock(const TsBlock& block) override;
    void takeStampedBlock(const TsBlock& block, std::uint32_t generation) override;

  private:
    std::atomic<std::uint16_t>& m_syncErrors;
    ReaderMailbox& m_mail;
    // Keeps an append and a clearing apart; the analysis reads without it.
    std::mutex m_mutex;
    AnalysisCapture m_ring;
};

}  // namespace stream
