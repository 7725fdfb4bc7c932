#pragma once
// What the TS reader and its sinks ask of the window thread, kept until that thread takes it.

#include <QStringList>
#include <mutex>
#include <optional>

#include "platform/d2xx/d2xx.h"

namespace stream {

// A mailbox, not queued signals: Qt's event queue is hidden from TSan, which then reports races.
// The first mail after a take adds to an event counter (wakeFd), so that the window thread can
// sleep until there is mail instead of looking for it.
class ReaderMailbox {
  public:
    ReaderMailbox();
    ~ReaderMailbox();
    ReaderMailbox(const ReaderMailbox&) = delete;
    ReaderMailbox& operator=(const ReaderMailbox&) = delete;

    struct Mail {
        // The analysis timer on or off; only the last request counts.
        std::optional<bool> analyseTimer;
        // The last failed channel-B status, and whether one was the driver's I/O error (the TS
        // data LED goes red).
        std::optional<d2xx::FT_STATUS> failedStatus;
        bool dataLost = false;
        QStringList logLines;
        // Texts of error boxes.
        QStringList boxes;
    };

    // Any thread.
    void askAnalyseTimer(bool on);
    void channelFailed(d2xx::FT_STATUS status);
    void log(const QString& line);
    void showBox(const QString& text);

    // The window thread: everything posted since the last take.
    Mail take();
    // Readable while mail waits; -1 when no counter could be made (the window then polls).
    int wakeFd() const { return m_wakeFd; }

  private:
    // Under m_mutex.
    void wake();
    std::mutex m_mutex;
    Mail m_mail;
    int m_wakeFd = -1;
    bool m_wakeAsked = false;
};

}  // namespace stream
