#include "psi_capture.h"

#include <algorithm>

#include "reader_mail.h"
#include "ts_reader.h"

namespace stream {

PsiCapture::PsiCapture(std::atomic<std::uint16_t>& syncErrors, ReaderMailbox& mail)
    : m_syncErrors(syncErrors), m_mail(mail) {}

void PsiCapture::clear() {
    std::lock_guard lock(m_mutex);
    // Blocks from the count on have not been written since the last clearing and are zero
    // already: the whole ring reads as zero bytes afterwards, as InitAnalyseBuffer leaves it.
    const std::size_t filled = m_ring.AnalysisCount.load(std::memory_order_relaxed);
    std::fill(m_ring.AnalysisRing.begin(),
              m_ring.AnalysisRing.begin() + static_cast<std::ptrdiff_t>(filled), TsBlock{});
    m_ring.AnalysisCount.store(0, std::memory_order_release);
    ++m_ring.Generation;
}

void PsiCapture::takeStampedBlock(const TsBlock& block, std::uint32_t generation) {
    if (generation == ArmedGeneration.load(std::memory_order_relaxed)) {
        takeBlock(block);
    }
}

void PsiCapture::takeBlock(const TsBlock& block) {
    if (!AutoPidArmed.load(std::memory_order_relaxed) ||
        CaptureFull.load(std::memory_order_relaxed)) {
        return;
    }
    const std::uint16_t limit = std::min(AnalysisLimit.load(), AnalysisLimitMax);
    // Only the reader raises the count, so a full ring is seen without the lock.
    if (m_ring.AnalysisCount.load(std::memory_order_relaxed) > limit) {
        return;
    }
    if (!BlockAligned(block)) {
        BumpErrorCounter(m_syncErrors);
        return;
    }
    std::uint16_t count = 0;
    {
        // The reader never waits for the analysis: while it empties the ring (up to 12 MB on
        // the window thread), the block is not captured; the tables come round again.
        std::unique_lock lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock()) {
            return;
        }
        count = m_ring.AnalysisCount.load(std::memory_order_relaxed);
        if (count > limit) {
            return;
        }
        m_ring.AnalysisRing[count] = block;
        m_ring.AnalysisCount.store(count + 1, std::memory_order_release);
    }
    if (count == 0) {
        m_mail.askAnalyseTimer(true);
    }
}

}  // namespace stream
