#include "stream/reader_mail.h"

#include <utility>

namespace stream {

void ReaderMailbox::askAnalyseTimer(bool on) {
    std::lock_guard lock(m_mutex);
    m_mail.analyseTimer = on;
}

void ReaderMailbox::channelFailed(d2xx::FT_STATUS status) {
    std::lock_guard lock(m_mutex);
    m_mail.failedStatus = status;
    m_mail.dataLost = m_mail.dataLost || status == d2xx::FT_IO_ERROR;
}

void ReaderMailbox::log(const QString& line) {
    std::lock_guard lock(m_mutex);
    m_mail.logLines << line;
}

void ReaderMailbox::showBox(const QString& text) {
    std::lock_guard lock(m_mutex);
    m_mail.boxes << text;
}

ReaderMailbox::Mail ReaderMailbox::take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_mail, Mail{});
}

}  // namespace stream
