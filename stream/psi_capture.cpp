#include "stream/psi_capture.h"

#include <algorithm>
#include <limits>

#include "stream/reader_mail.h"
#include "stream/ts_reader.h"

namespace stream {

std::uint32_t TableWaitLimitFor(std::uint32_t symbolRateKs) {
    // 4.5 useful bits a symbol for three seconds, in blocks of 1316 bytes, rounded up.
    constexpr std::uint64_t bitsPerKsInThreeSeconds = 4500 * 3;
    constexpr std::uint64_t bitsPerBlock = TsBlockSize * 8;
    const std::uint64_t blocks =
        (std::uint64_t{symbolRateKs} * bitsPerKsInThreeSeconds + bitsPerBlock - 1) / bitsPerBlock;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(blocks, std::numeric_limits<std::uint32_t>::max()));
}

PsiCapture::PsiCapture(std::atomic<std::uint16_t>& syncErrors, ReaderMailbox& mail)
    : m_syncErrors(syncErrors), m_mail(mail) {
    resetWanted();
}

bool PsiCapture::lookingForTables() const {
    return m_blocksSeen.load(std::memory_order_relaxed) < TableWaitLimit.load() &&
           m_ring.AnalysisCount.load(std::memory_order_relaxed) < AnalysisRingBlocks;
}

void PsiCapture::wantPid(std::uint16_t pid, bool wanted) {
    if (pid >= PidCount) {
        return;
    }
    const std::uint64_t bit = std::uint64_t{1} << (pid % 64);
    if (wanted) {
        m_wanted[pid / 64].fetch_or(bit, std::memory_order_relaxed);
    } else {
        m_wanted[pid / 64].fetch_and(~bit, std::memory_order_relaxed);
    }
}

bool PsiCapture::wanted(std::uint16_t pid) const {
    return pid < PidCount &&
           (m_wanted[pid / 64].load(std::memory_order_relaxed) >> (pid % 64) & 1) != 0;
}

void PsiCapture::resetWanted() {
    for (auto& word : m_wanted) {
        word.store(0, std::memory_order_relaxed);
    }
    wantPid(PatPid, true);
    wantPid(SdtPid, true);
}

bool PsiCapture::carriesWantedPid(const TsBlock& block) const {
    for (std::size_t k = 0; k < TsPacketsPerBlock; ++k) {
        const std::uint8_t* packet = block.data() + k * TsPacketSize;
        if (wanted(static_cast<std::uint16_t>((packet[1] & 0x1F) << 8 | packet[2]))) {
            return true;
        }
    }
    return false;
}

void PsiCapture::clear() {
    std::lock_guard lock(m_mutex);
    // Blocks from the count on have not been written since the last clearing and are zero
    // already: the whole ring reads as zero bytes afterwards, as InitAnalyseBuffer leaves it.
    const std::size_t filled = m_ring.AnalysisCount.load(std::memory_order_relaxed);
    std::fill(m_ring.AnalysisRing.begin(),
              m_ring.AnalysisRing.begin() + static_cast<std::ptrdiff_t>(filled), TsBlock{});
    m_ring.AnalysisCount.store(0, std::memory_order_release);
    ++m_ring.Generation;
    m_blocksSeen.store(0, std::memory_order_relaxed);
    resetWanted();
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
    const std::uint32_t seen = m_blocksSeen.fetch_add(1, std::memory_order_relaxed) + 1;
    const std::uint16_t limit = std::min(AnalysisLimit.load(), AnalysisLimitMax);
    // Only the reader raises the count, so a full ring is seen without the lock.
    const bool pastLimit = m_ring.AnalysisCount.load(std::memory_order_relaxed) > limit;
    if (pastLimit) {
        // Still looking for the tables: only the blocks that may carry them are kept, so the
        // ring lasts at any rate and the passes stay short.
        if (seen > TableWaitLimit.load(std::memory_order_relaxed) || !BlockAligned(block) ||
            !carriesWantedPid(block)) {
            return;
        }
    } else if (!BlockAligned(block)) {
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
        if ((count > limit && !pastLimit) || count >= AnalysisRingBlocks) {
            return;
        }
        m_ring.AnalysisRing[count] = block;
        m_ring.AnalysisCount.store(static_cast<std::uint16_t>(count + 1),
                                   std::memory_order_release);
    }
    if (count == 0) {
        m_mail.askAnalyseTimer(true);
    }
}

}  // namespace stream
