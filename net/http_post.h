#pragma once
// The posts of both reports to the web monitoring service, each bounded by a time-out, and the
// failure texts they give, numbered as the service's users know them (11001: host not found).

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>

namespace net {

inline constexpr int kPostTimeoutMs = 5000;

// The service's address for the setting `WebHost`: a host name or address with an optional
// ":port", optionally written with "https://" or "http://". The report carries the forum
// password, so it goes over TLS unless the user wrote "http://". Nothing when the setting is
// empty or unusable.
std::optional<QUrl> WebServiceUrl(const QString& webHost);

// "Socket Error # <n>" and Qt's text on the next line for the network errors that have a
// socket error number, Qt's text alone for the others.
QString FailureMessage(QNetworkReply::NetworkError error, const QString& errorText);

struct PostOutcome {
    bool ok = false;
    // The post was abandoned because its caller stopped: neither a success nor a failure.
    bool abandoned = false;
    QString failure;
};

// One report's post. It follows the service's redirects itself, and only back to the origin it
// was posted to, since the body carries the forum password: a 307 or 308 sends the body again,
// the others ask with GET, as browsers do. Qt's own following of a 307/308 can send the first
// post twice on a kept-alive connection and end the followed one with "Unknown error" though the
// report arrived.
class ReportPost final : public QObject {
    Q_OBJECT

  public:
    // Starts at once; `finished` comes once, from this object's thread.
    ReportPost(QNetworkAccessManager& manager, const QUrl& url, QByteArray body,
               int timeoutMs = kPostTimeoutMs, QObject* parent = nullptr);
    ~ReportPost() override;

    // Ends the post now, as "Operation canceled"; nothing once it has ended.
    void abort();
    bool isFinished() const { return m_finished; }
    const PostOutcome& outcome() const { return m_outcome; }

  signals:
    void finished(const net::PostOutcome& outcome);

  private slots:
    // Connected by name: a connection by member pointer carries a slot object that Qt may free
    // on its HTTP thread through atomics the race checker cannot see.
    void replyFinished();
    void timedOut();

  private:
    void send(const QUrl& url);
    void dropReply();
    void finish(PostOutcome outcome);

    QNetworkAccessManager& m_manager;
    const QUrl m_posted;
    const QByteArray m_body;
    // False once a 301/302/303 turned the post into a GET.
    bool m_withBody = true;
    int m_redirects = 0;
    QPointer<QNetworkReply> m_reply;
    QTimer m_deadline;
    bool m_finished = false;
    PostOutcome m_outcome;
};

// Posts `body` and runs a local event loop until the answer, the time-out, or `stopRequested`
// (polled every 50 ms) says to abandon it. For a thread of its own.
PostOutcome PostAndWait(QNetworkAccessManager& manager, const QUrl& url, const QByteArray& body,
                        const std::function<bool()>& stopRequested, int timeoutMs = kPostTimeoutMs);

// Posts `body` without waiting; `done` runs on `context`'s thread when the answer or the
// time-out comes. Returns the post, which deletes itself when done.
ReportPost* PostAsync(QNetworkAccessManager& manager, const QUrl& url, const QByteArray& body,
                      QObject* context, std::function<void(const PostOutcome&)> done,
                      int timeoutMs = kPostTimeoutMs);

}  // namespace net
