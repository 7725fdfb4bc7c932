/*
 * Writes the reader's blocks to a raw TS file while RecordArmed is set. The first block after
 * arming opens a file named from the OM id and the current time. Blocks then gather in a buffer
 * that is written once it holds 64 of them. Disarming, a failed channel or the reader's end
 * flushes and closes the file. The name settings and the last path are shared with the window
 * thread under m_configMutex, while the file and buffer are used only from the reader's calls.
 */
#include "stream/recorder.h"

#include <QDir>
#include <cstring>

namespace stream {

namespace {

// 64 blocks (about 84 kB) per write to the file.
constexpr std::size_t kBufferBlocks = 64;

}  // namespace

// E.g. "a/b:c..d" becomes "a_b_c__d"; replacing ".." after the loop keeps the name from reaching a
// parent folder.
QString RecordFileName(const QString& omId, const QDateTime& when) {
    QString owner;
    owner.reserve(omId.size());
    for (const QChar c : omId) {
        // Separators of either platform, drive colons and control characters would make a path.
        const bool pathChar = c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20;
        owner.append(pathChar ? QChar(u'_') : c);
    }
    owner.replace(QStringLiteral(".."), QStringLiteral("__"));
    return owner + when.toString(QStringLiteral("_dd_MM_yyyy_HH'h'mm_ss")) + QStringLiteral(".TS");
}

void Recorder::setOmId(const QString& omId) {
    std::lock_guard lock(m_configMutex);
    m_omId = omId;
}

void Recorder::setFolder(const QString& folder) {
    std::lock_guard lock(m_configMutex);
    m_folder = folder;
}

QString Recorder::lastFilePath() const {
    std::lock_guard lock(m_configMutex);
    return m_lastPath;
}

void Recorder::takeBlock(const TsBlock& block) {
    // A disarm is seen at the next block or service() call, which flushes and closes the file.
    if (!RecordArmed.load()) {
        close();
        return;
    }
    if (!m_file) {
        open();
        // The open failed and has already disarmed recording, so this block is not written.
        if (!m_file) {
            return;
        }
    }
    // The buffer is a whole number of TsBlockSize blocks, so blocks of that size fill it exactly
    // after kBufferBlocks of them.
    std::memcpy(m_buffer.data() + m_held, block.data(), block.size());
    m_held += block.size();
    if (m_held == m_buffer.size()) {
        flush();
    }
}

void Recorder::service() {
    if (!RecordArmed.load()) {
        close();
    }
}

void Recorder::channelFailed() {
    // Recording is disarmed here only when a file was open.
    if (m_file) {
        close();
        RecordArmed = false;
    }
}

void Recorder::readerEnding() {
    close();
}

void Recorder::open() {
    QString path;
    {
        std::lock_guard lock(m_configMutex);
        const QString name = RecordFileName(m_omId, QDateTime::currentDateTime());
        path = m_folder.isEmpty() ? name : QDir(m_folder).filePath(name);
    }
    auto file = std::make_unique<QFile>(path);
    // Unbuffered, as writes are already gathered in m_buffer.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        // Clearing the flag keeps the following blocks from retrying the open.
        RecordArmed = false;
        return;
    }
    m_buffer.resize(kBufferBlocks * TsBlockSize);
    m_held = 0;
    m_file = std::move(file);
    {
        std::lock_guard lock(m_configMutex);
        // Set only once the file is open, for lastFilePath() on the window thread.
        m_lastPath = path;
    }
    RecordFileOpen = true;
}

void Recorder::flush() {
    if (m_file && m_held > 0) {
        m_file->write(reinterpret_cast<const char*>(m_buffer.data()), static_cast<qint64>(m_held));
    }
    // The held count is reset even when there is no file, so the buffer never carries stale bytes
    // into a new file.
    m_held = 0;
}

void Recorder::close() {
    if (!m_file) {
        return;
    }
    // Writes the partly filled buffer before closing.
    flush();
    m_file->close();
    m_file.reset();
    RecordFileOpen = false;
}

}  // namespace stream
