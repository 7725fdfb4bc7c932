#pragma once
// The PSI capture: the first blocks of the stream, kept for the analysis. It owns the capture
// ring and the flags that say whether to capture; the reader fills it, the analysis reads,
// stops and clears it.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "stream/ts_parser.h"
#include "stream/ts_sink.h"

namespace stream {

class ReaderMailbox;

constexpr std::uint16_t AnalysisLimitMax = 9360;

// How many blocks of a new stream the capture looks through for the tables it still lacks: three
// seconds at the highest rate the symbol rate can carry (32APSK 9/10), so that a multiplex that
// sends its SDT every two seconds is always heard, whatever its modulation.
std::uint32_t TableWaitLimitFor(std::uint32_t symbolRateKs);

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
    // Past AnalysisLimit the capture goes on, keeping only the blocks that carry a wanted PID,
    // until it has been handed this many blocks since it was last emptied (0: it stops at the
    // limit). A slow channel's first blocks may hold no SDT yet.
    std::atomic<std::uint32_t> TableWaitLimit{0};

    // The blocks handed to the capture since it was last emptied, kept or not.
    std::uint32_t blocksSeen() const { return m_blocksSeen.load(std::memory_order_relaxed); }
    // The capture still goes on for the tables: it has seen fewer blocks than TableWaitLimit
    // and the ring has room.
    bool lookingForTables() const;
    // The PIDs whose blocks are kept past AnalysisLimit; emptying the capture leaves the PAT's
    // and the SDT's. Set by the analysis between its passes.
    void wantPid(std::uint16_t pid, bool wanted);
    bool wanted(std::uint16_t pid) const;

    // The blocks captured so far, for the analysis: it reads the count once per pass and only
    // the blocks below it (see AnalysisCapture).
    const AnalysisCapture& ring() const { return m_ring; }
    // Empties the ring at once, also while a reader appends. Called on the analysis's thread.
    void clear();

    void takeBlock(const TsBlock& block) override;
    void takeStampedBlock(const TsBlock& block, std::uint32_t generation) override;

  private:
    void resetWanted();
    bool carriesWantedPid(const TsBlock& block) const;

    std::atomic<std::uint16_t>& m_syncErrors;
    ReaderMailbox& m_mail;
    // Keeps an append and a clearing apart; the analysis reads without it.
    std::mutex m_mutex;
    AnalysisCapture m_ring;
    std::atomic<std::uint32_t> m_blocksSeen{0};
    std::array<std::atomic<std::uint64_t>, PidCount / 64> m_wanted{};
};

}  // namespace stream
