#include "net/web_thread.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <algorithm>

namespace net {

TWebThread::TWebThread(QObject* window, Hooks hooks, std::optional<QUrl> service, CsvLog& csvLog,
                       std::atomic<std::uint16_t>& webPostErrors, QString workingFolder,
                       int cycleMs, int postTimeoutMs)
    : m_window(window),
      m_hooks(std::move(hooks)),
      m_service(std::move(service)),
      m_csvLog(csvLog),
      m_webPostErrors(webPostErrors),
      m_workingFolder(std::move(workingFolder)),
      m_cycleMs(cycleMs),
      m_postTimeoutMs(postTimeoutMs) {
    m_windowPoll.setInterval(10);
    connect(&m_windowPoll, &QTimer::timeout, this, &TWebThread::serveWindow);
    m_windowPoll.start();
    start();
}

TWebThread::~TWebThread() {
    stop();
}

void TWebThread::stop() {
    stopWithin(-1);
}

bool TWebThread::stopWithin(int timeoutMs) {
    m_windowPoll.stop();
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->stop = true;
    }
    m_shared->wake.notify_all();
    requestInterruption();
    if (!wait(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                            : QDeadlineTimer(timeoutMs))) {
        return false;
    }
    // The thread's last step takes this lock too: what it did is seen as done before the
    // caller goes on (the race checker does not see through Qt's own join).
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    return true;
}

bool TWebThread::stopRequested() const {
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->stop;
}

bool TWebThread::sleepUnlessStopped(int ms) {
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    return !m_shared->wake.wait_for(lock, std::chrono::milliseconds(ms),
                                    [this] { return m_shared->stop; });
}

std::optional<WebSample> TWebThread::sampleFromWindow() {
    // The window copies its values at its next poll; the thread waits for them or for its stop,
    // so a window that stops the thread is never waited for by it.
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    m_shared->sample.reset();
    m_shared->sampleWanted = true;
    m_shared->wake.wait(lock, [this] { return m_shared->stop || m_shared->sample.has_value(); });
    if (m_shared->stop) {
        return std::nullopt;
    }
    std::optional<WebSample> sample = std::move(m_shared->sample);
    m_shared->sample.reset();
    return sample;
}

void TWebThread::serveWindow() {
    bool wanted = false;
    std::vector<PostResult> results;
    std::optional<QString> failure;
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        wanted = m_shared->sampleWanted;
        m_shared->sampleWanted = false;
        results.swap(m_shared->results);
        failure.swap(m_shared->failure);
    }
    for (const PostResult& result : results) {
        m_hooks.ShowPostResult(result);
    }
    if (wanted) {
        WebSample sample = m_hooks.CopyFormValues();
        {
            const std::lock_guard<std::mutex> lock(m_shared->mutex);
            m_shared->sample = std::move(sample);
        }
        m_shared->wake.notify_all();
    }
    if (failure) {
        // Later: the window's answer may replace this thread object.
        QMetaObject::invokeMethod(
            m_window, [failed = m_hooks.Failed, reason = *failure] { failed(reason); },
            Qt::QueuedConnection);
    }
}

bool TWebThread::waitCycle() {
    QDeadlineTimer cycleEnd(m_cycleMs);
    while (!cycleEnd.hasExpired()) {
        qint64 stepMs = cycleEnd.remainingTime();
        if (m_post) {
            // The post in flight runs on this thread's events, a step at a time.
            stepMs = std::min<qint64>(stepMs, kPostStepMs);
        } else if (m_waitingReport) {
            stepMs = std::min(stepMs, m_nextPost.remainingTime());
        }
        if (!sleepUnlessStopped(static_cast<int>(stepMs))) {
            return false;
        }
        if (m_post) {
            QCoreApplication::processEvents();
            if (m_post->isFinished()) {
                showOutcome(m_post->outcome());
                m_post.reset();
                m_nextPost.setRemainingTime(m_cycleMs);
            }
        }
        startPostWhenDue();
    }
    return !stopRequested();
}

void TWebThread::startPostWhenDue() {
    if (m_post || !m_waitingReport || !m_nextPost.hasExpired()) {
        return;
    }
    m_sizeTxt = QString::number(m_waitingReport->size());
    m_post = std::make_unique<ReportPost>(*m_service, *m_waitingReport, m_postTimeoutMs);
    m_waitingReport.reset();
}

void TWebThread::run() {
    while (!m_failed && waitCycle()) {
        const std::optional<WebSample> sample = sampleFromWindow();
        if (!sample) {
            break;
        }
        cycle(*sample);
    }
    // A post still in flight is dropped with its connection.
    m_post.reset();
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->finished = true;
}

void TWebThread::cycle(const WebSample& sample) {
    const QTime now = QTime::currentTime();
    const QByteArray body = MeasurementReportXml(sample, Password::Included);
    if (sample.SaveOn &&
        m_csvLog.writeLine(CsvLine(MeasurementCsvFields(sample, now))) == CsvLog::Write::Failed) {
        fail(QStringLiteral("Web report stopped: the CSV log %1 could not be written")
                 .arg(m_csvLog.fileName()));
        return;
    }
    if (sample.SaveXmlData) {
        // The copy on disk never holds the password.
        QSaveFile file(QDir(m_workingFolder).filePath(QStringLiteral("test.xml")));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(MeasurementReportXml(sample, Password::Blank)) < 0 || !file.commit()) {
            fail(QStringLiteral("Web report stopped: test.xml could not be written"));
            return;
        }
    }
    // One post at a time, each a cycle after the answer to the one before, with the newest
    // report: a slow service skips reports rather than piling them up, and the CSV log keeps
    // its own pace.
    m_waitingReport.reset();
    if (sample.WebOn && m_service) {
        m_waitingReport = body;
        startPostWhenDue();
    }
}

void TWebThread::showOutcome(const PostOutcome& outcome) {
    PostResult result;
    if (!outcome.ok) {
        const std::uint16_t errors = static_cast<std::uint16_t>(m_webPostErrors.fetch_add(1) + 1);
        m_NbErrTxt = QString::number(errors);
        QString five;
        if (const auto number = ErrorNumberAfterMark(outcome.failure, &five)) {
            m_lastErrorNumber = *number;
        }
        m_NumErrTxt = QString::number(m_lastErrorNumber);
        result.switchWebOff = five == QStringLiteral("11001") && errors > 4;
    }
    result.sizeTxt = m_sizeTxt;
    result.NbErrTxt = m_NbErrTxt;
    result.NumErrTxt = m_NumErrTxt;
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->results.push_back(result);
}

void TWebThread::fail(const QString& reason) {
    m_failed = true;
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->failure = reason;
}

}  // namespace net
