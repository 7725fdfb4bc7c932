#pragma once
// The web report thread: every 400 ms it has the window copy the displayed measurements, builds
// the report, writes the CSV line and "test.xml", and posts the report. The post runs on while
// the next cycles come, one at a time and a cycle after the answer to the one before, so a slow
// service slows the posts but never the CSV log. It never waits on the window without also
// watching for its stop, so stopping it takes at most one poll step. The thread and the window
// meet only in a mailbox under one lock, which the window polls.

#include <QDeadlineTimer>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "net/csv_log.h"
#include "net/http_post.h"
#include "net/web_report.h"

namespace net {

// What one cycle shows on the front panel.
struct PostResult {
    QString sizeTxt;
    QString NbErrTxt;
    QString NumErrTxt;
    // The "11001" rule: web reporting is to be switched off.
    bool switchWebOff = false;
};

class TWebThread : public QThread {
    Q_OBJECT

  public:
    struct Hooks {
        // Window thread: the cycle's sample (the copy of the front panel).
        std::function<WebSample()> CopyFormValues;
        // Window thread: the result of a post.
        std::function<void(const PostResult&)> ShowPostResult;
        // Window thread: the thread ended on a failure, with its reason.
        std::function<void(const QString&)> Failed;
    };

    // `window` is the object whose thread runs the hooks. Starts running at once.
    TWebThread(QObject* window, Hooks hooks, std::optional<QUrl> service, CsvLog& csvLog,
               std::atomic<std::uint16_t>& webPostErrors, QString workingFolder, int cycleMs = 400,
               int postTimeoutMs = kPostTimeoutMs);
    ~TWebThread() override;

    // Asks the thread to end and waits for it; bounded by one poll step.
    void stop();
    // The same with a bound: false when the thread has not ended within timeoutMs; it then
    // still runs and must not be freed.
    bool stopWithin(int timeoutMs);

    // The display fields at creation.
    static constexpr const char* kInitialSize = "=======";
    static constexpr const char* kInitialErrorNumber = ".....";

  protected:
    void run() override;

  private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
        bool finished = false;
        bool sampleWanted = false;
        std::optional<WebSample> sample;
        std::vector<PostResult> results;
        std::optional<QString> failure;
    };
    // Window thread: answers the thread's request and shows what it left.
    void serveWindow();
    // Sleeps, false when stopped meanwhile.
    bool sleepUnlessStopped(int ms);
    // The time between cycles, in which the post in flight goes on; false when stopped.
    bool waitCycle();
    std::optional<WebSample> sampleFromWindow();
    bool stopRequested() const;
    void cycle(const WebSample& sample);
    // Posts the report waiting, when no post is in flight and a cycle has passed since the last
    // answer.
    void startPostWhenDue();
    void showOutcome(const PostOutcome& outcome);
    void fail(const QString& reason);

    // How often a post in flight is looked after between two cycles.
    static constexpr int kPostStepMs = 10;

    // Outlives the thread: the window stops it before it goes.
    QObject* m_window;
    Hooks m_hooks;
    std::optional<QUrl> m_service;
    CsvLog& m_csvLog;
    std::atomic<std::uint16_t>& m_webPostErrors;
    QString m_workingFolder;
    int m_cycleMs;
    int m_postTimeoutMs;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    QTimer m_windowPoll;
    // Thread-only: the post in flight, the newest report waiting for its turn and when that
    // comes, the display fields and the last error number found in a failure.
    std::unique_ptr<ReportPost> m_post;
    std::optional<QByteArray> m_waitingReport;
    QDeadlineTimer m_nextPost;
    QString m_sizeTxt = QString::fromLatin1(kInitialSize);
    QString m_NbErrTxt = QStringLiteral("0");
    QString m_NumErrTxt = QString::fromLatin1(kInitialErrorNumber);
    int m_lastErrorNumber = 0;
    bool m_failed = false;
};

}  // namespace net
