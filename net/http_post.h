#pragma once
// The posts of both reports to the web monitoring service, each bounded by a time-out, and the
// failure texts they give, numbered as the service's users know them (11001: host not found).

#include <QByteArray>
#include <QNetworkReply>
#include <QPointer>
#include <QSslSocket>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>

namespace net {

// The whole of one post, redirects included, from the connection to the answer.
inline constexpr int kPostTimeoutMs = 5000;
// What is read of one answer at most: its status line and headers (the service's answer is a few
// hundred bytes). Its body is of no interest and is not read.
inline constexpr qint64 kMaxAnswerBytes = 64 * 1024;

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
    // Bytes read of the answers, redirects included.
    qint64 answerBytes = 0;
};

// One report's post, on a connection of its own that it closes when it ends, whatever it was
// doing: the answer is read only up to its headers and kMaxAnswerBytes, and the time-out bounds
// the whole post. It follows the service's redirects itself, and only back to the origin it was
// posted to, since the body carries the forum password: a 307 or 308 sends the body again, the
// others ask with GET, as browsers do. (Qt's network access manager buffers an answer without
// bound and goes on reading a header line after the reply is aborted.)
class ReportPost final : public QObject {
    Q_OBJECT

  public:
    // Starts at once; `finished` comes once, from this object's thread.
    ReportPost(const QUrl& url, QByteArray body, int timeoutMs = kPostTimeoutMs,
               QObject* parent = nullptr);
    ~ReportPost() override;

    // Ends the post now, as "Operation canceled"; nothing once it has ended.
    void abort();
    bool isFinished() const { return m_finished; }
    const PostOutcome& outcome() const { return m_outcome; }

  signals:
    void finished(const net::PostOutcome& outcome);

  private:
    void send(const QUrl& url);
    void sendRequest();
    void readAnswer();
    void socketFailed(QAbstractSocket::SocketError error);
    // A whole header block is in: false while only interim (1xx) answers came.
    bool takeHeaders(const QByteArray& block);
    void answered(int status, const QByteArray& reason, const QByteArray& location);
    void timedOut();
    void dropSocket();
    void finish(PostOutcome outcome);

    const QUrl m_posted;
    const QByteArray m_body;
    // False once a 301/302/303 turned the post into a GET.
    bool m_withBody = true;
    int m_redirects = 0;
    // The address of the present request, and what has come of its answer.
    QUrl m_url;
    QPointer<QSslSocket> m_socket;
    QByteArray m_answer;
    qint64 m_answerBytes = 0;
    QTimer m_deadline;
    bool m_finished = false;
    PostOutcome m_outcome;
};

// Posts `body` and runs a local event loop until the answer, the time-out, or `stopRequested`
// (polled every 50 ms) says to abandon it. For a thread of its own.
PostOutcome PostAndWait(const QUrl& url, const QByteArray& body,
                        const std::function<bool()>& stopRequested, int timeoutMs = kPostTimeoutMs);

// Posts `body` without waiting; `done` runs on `context`'s thread when the answer or the
// time-out comes. Returns the post, which deletes itself when done, or with `context`.
ReportPost* PostAsync(const QUrl& url, const QByteArray& body, QObject* context,
                      std::function<void(const PostOutcome&)> done, int timeoutMs = kPostTimeoutMs);

}  // namespace net
