/*
 * Holds what the reader posts for the window thread under one mutex and signals it through an
 * eventfd counter. The first post after a take writes 1, and later posts ride on that wake-up.
 * take() empties the mail and reads the counter back to 0, so the descriptor stays readable only
 * while mail waits.
 */
#include "stream/reader_mail.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace stream {

ReaderMailbox::ReaderMailbox() : m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ReaderMailbox::~ReaderMailbox() {
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
    }
}

void ReaderMailbox::wake() {
    // Mail that comes before the take rides on the wake-up already asked for.
    if (m_wakeFd >= 0 && !std::exchange(m_wakeAsked, true)) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }
}

void ReaderMailbox::askAnalyseTimer(bool on) {
    std::lock_guard lock(m_mutex);
    m_mail.analyseTimer = on;
    wake();
}

void ReaderMailbox::channelFailed(d2xx::FT_STATUS status) {
    std::lock_guard lock(m_mutex);
    m_mail.failedStatus = status;
    // Once an I/O error has been reported, dataLost stays set until the next take, even if later
    // failures carry another status.
    m_mail.dataLost = m_mail.dataLost || status == d2xx::FT_IO_ERROR;
    wake();
}

void ReaderMailbox::log(const QString& line) {
    std::lock_guard lock(m_mutex);
    m_mail.logLines << line;
    wake();
}

void ReaderMailbox::showBox(const QString& text) {
    std::lock_guard lock(m_mutex);
    m_mail.boxes << text;
    wake();
}

ReaderMailbox::Mail ReaderMailbox::take() {
    std::lock_guard lock(m_mutex);
    // The read is done only when a wake was written, so the non-blocking read never meets an empty
    // counter.
    if (std::exchange(m_wakeAsked, false)) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t taken = ::read(m_wakeFd, &count, sizeof count);
    }
    return std::exchange(m_mail, Mail{});
}

}  // namespace stream
