#pragma once
// The recording: every good block while it is armed, written whole to a raw TS file that the
// reader opens at the first block after arming and closes when it is disarmed.

#include <QDateTime>
#include <QFile>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "stream/ts_sink.h"

namespace stream {

// OM_ID + "_dd_MM_yyyy_HHhmm_ss.TS", with whatever in OM_ID could make a path replaced.
QString RecordFileName(const QString& omId, const QDateTime& when);

class Recorder final : public TsSink {
  public:
    // Armed by the window thread; disarmed by it, or by the reader when the file cannot be
    // created or the channel fails. The file itself is only ever touched by the reader.
    std::atomic<bool> RecordArmed{false};
    std::atomic<bool> RecordFileOpen{false};

    // Used for the next file's name.
    void setOmId(const QString& omId);
    // Folder of the recordings; empty = the process's current folder.
    void setFolder(const QString& folder);
    // The file opened last; empty before the first.
    QString lastFilePath() const;

    void takeBlock(const TsBlock& block) override;
    void service() override;
    void channelFailed() override;
    void readerEnding() override;

  private:
    void open();
    void close();
    void flush();

    mutable std::mutex m_configMutex;
    QString m_omId;
    QString m_folder;
    QString m_lastPath;

    // The reader's own.
    std::unique_ptr<QFile> m_file;
    // Blocks go to the file in larger writes; whatever is held is written at the close.
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_held = 0;
};

}  // namespace stream
