/*
 * Serialises all use of one QFile behind a mutex, since different threads open, close and write
 * it; reopening closes the current file without the empty line that close() adds.
 */
#include "net/csv_log.h"

namespace net {

bool CsvLog::open(const QString& path) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file.isOpen()) {
        m_file.close();
    }
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

void CsvLog::close() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file.isOpen()) {
        return;
    }
    m_file.write("\r\n");
    m_file.flush();
    m_file.close();
}

bool CsvLog::isOpen() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.isOpen();
}

QString CsvLog::fileName() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_file.fileName();
}

CsvLog::Write CsvLog::writeLine(const QByteArray& line) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file.isOpen()) {
        return Write::NotOpen;
    }
    // A short write and a failed flush both give Failed; the line is not retried.
    return m_file.write(line) == line.size() && m_file.flush() ? Write::Done : Write::Failed;
}

}  // namespace net
