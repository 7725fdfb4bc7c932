#pragma once
// What the TS reader and its sinks ask of the window thread, kept until that thread takes it.

#include <QStringList>
#include <mutex>
#include <optional>

#include "platform/d2xx/d2xx.h"

namespace stream {

// A mailbox, not queued signals: Qt's event queue is hidden from TSan, which then reports races.
class ReaderMailbox {
  public:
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

  private:
    std::mutex m_mutex;
    Mail m_mail;
};

}  // namespace stream
