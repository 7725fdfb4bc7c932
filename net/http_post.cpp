/*
 * Turns a host setting into the report service URL, then ReportPost speaks HTTP/1.1 by hand over a
 * QSslSocket. send opens a fresh socket, and sendRequest writes the request once it is connected
 * or encrypted. readAnswer gathers bytes until a header block ends, takeHeaders reads the status
 * and Location, and answered settles on success, failure or a same-origin redirect that goes back
 * to send. Failures, timeout and abort end in finish, which stops the deadline, sets m_finished
 * and emits finished; the other handlers check m_finished or a null socket first. PostAndWait runs
 * a nested event loop around one post, while PostAsync leaves it to the caller's context.
 */
#include "net/http_post.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

namespace net {

namespace {

// Appended to every host that WebServiceUrl accepts.
const QString kServicePath = QStringLiteral("/revarion-ihm/revarion-set.php");

// As many as Qt's own client follows.
constexpr int kMaxRedirects = 50;

// Only these statuses make answered follow a Location; any other status below 400 counts as
// success.
bool isRedirect(int httpStatus) {
    switch (httpStatus) {
        case 301:
        case 302:
        case 303:
        case 305:
        case 307:
        case 308:
            return true;
        default:
            return false;
    }
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    const auto defaultPort = [](const QUrl& url) {
        return url.port(
            url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && defaultPort(a) == defaultPort(b);
}

// Gives the number shown after "Socket Error #" in FailureMessage; errors mapped to nullopt show
// only their text.
std::optional<int> socketErrorNumber(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::HostNotFoundError:
            return 11001;
        case QNetworkReply::ConnectionRefusedError:
            return 10061;
        case QNetworkReply::RemoteHostClosedError:
            return 10054;
        case QNetworkReply::TimeoutError:
        case QNetworkReply::OperationCanceledError:
            return 10060;
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return 10050;
        default:
            return std::nullopt;
    }
}

// Folds socket errors into reply errors so FailureMessage can number them; all three SSL errors
// become one handshake failure.
QNetworkReply::NetworkError networkError(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return QNetworkReply::ConnectionRefusedError;
        case QAbstractSocket::HostNotFoundError:
            return QNetworkReply::HostNotFoundError;
        case QAbstractSocket::RemoteHostClosedError:
            return QNetworkReply::RemoteHostClosedError;
        case QAbstractSocket::SocketTimeoutError:
            return QNetworkReply::TimeoutError;
        case QAbstractSocket::NetworkError:
            return QNetworkReply::TemporaryNetworkFailureError;
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            return QNetworkReply::SslHandshakeFailedError;
        default:
            return QNetworkReply::UnknownNetworkError;
    }
}

// An outcome carrying only the failure text; every other field keeps its default.
PostOutcome failed(QString failure) {
    PostOutcome outcome;
    outcome.failure = std::move(failure);
    return outcome;
}

}  // namespace

std::optional<QUrl> WebServiceUrl(const QString& webHost) {
    QString host = webHost.trimmed();
    QString scheme = QStringLiteral("https");
    if (host.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
        host = host.mid(8);
    } else if (host.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)) {
        scheme = QStringLiteral("http");
        host = host.mid(7);
    }
    // Trailing slashes are dropped so "box/" is accepted, but any slash left inside means a path,
    // which is refused below.
    while (host.endsWith(QLatin1Char('/'))) {
        host.chop(1);
    }
    // Refusing '@' keeps user info out, so the text before the path is only host and port.
    if (host.isEmpty() || host.contains(QLatin1Char('/')) || host.contains(QLatin1Char('@'))) {
        return std::nullopt;
    }
    QUrl url(scheme + QStringLiteral("://") + host + kServicePath, QUrl::StrictMode);
    // StrictMode rejects stray characters, and an input such as ":80" parses to a URL with no
    // host.
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

// For example, ConnectionRefusedError with text "refused" gives "Socket Error # 10061\nrefused";
// unnumbered errors return the text unchanged.
QString FailureMessage(QNetworkReply::NetworkError error, const QString& errorText) {
    if (const auto number = socketErrorNumber(error)) {
        return QStringLiteral("Socket Error # %1\n%2").arg(*number).arg(errorText);
    }
    return errorText;
}

// The deadline starts before the first send and is never restarted, so it covers redirects too;
// m_posted stays the origin that redirects are checked against.
ReportPost::ReportPost(const QUrl& url, QByteArray body, int timeoutMs, QObject* parent)
    : QObject(parent), m_posted(url), m_body(std::move(body)) {
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &ReportPost::timedOut);
    m_deadline.start(timeoutMs);
    send(url);
}

// Destroying an unfinished post aborts its socket and detaches it without emitting finished.
ReportPost::~ReportPost() {
    dropSocket();
}

// Reports a cancellation, but never replaces an outcome already finished.
void ReportPost::abort() {
    if (m_finished) {
        return;
    }
    dropSocket();
    finish(failed(FailureMessage(QNetworkReply::OperationCanceledError,
                                 QStringLiteral("Operation canceled"))));
}

// The first send and each redirect get a new socket and an empty answer buffer, while m_redirects,
// m_withBody and m_outcome.answerBytes carry over.
void ReportPost::send(const QUrl& url) {
    dropSocket();
    m_url = url;
    m_answer.clear();
    m_answerBytes = 0;
    auto* const socket = new QSslSocket(this);
    m_socket = socket;
    // Qt reads ahead into this buffer only as far as the answer may go.
    socket->setReadBufferSize(kMaxAnswerBytes);
    connect(socket, &QSslSocket::readyRead, this, &ReportPost::readAnswer);
    connect(socket, &QSslSocket::errorOccurred, this, &ReportPost::socketFailed);
    // The scheme picks both TLS and the default port when the URL gives none.
    const bool tls = url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
    if (tls) {
        connect(socket, &QSslSocket::encrypted, this, &ReportPost::sendRequest);
        socket->connectToHostEncrypted(url.host(), static_cast<quint16>(url.port(443)));
    } else {
        connect(socket, &QSslSocket::connected, this, &ReportPost::sendRequest);
        socket->connectToHost(url.host(), static_cast<quint16>(url.port(80)));
    }
}

void ReportPost::sendRequest() {
    // IPv6 literals get brackets in the Host header, and the port is added only when the URL names
    // one.
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    if (m_url.port() != -1) {
        host += ':' + QByteArray::number(m_url.port());
    }
    QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) {
        target = "/";
    }
    if (m_url.hasQuery()) {
        target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    }
    // POST while m_withBody holds, GET once a redirect has cleared it.
    QByteArray request =
        (m_withBody ? "POST " : "GET ") + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    if (m_withBody) {
        // The service reads the body as the XML itself, without multipart framing.
        request += "Content-Type: multipart/form-data\r\nContent-Length: " +
                   QByteArray::number(m_body.size()) + "\r\n";
    }
    // Asks the server to close after its answer, since the socket is used for one exchange only.
    request += "Connection: close\r\n\r\n";
    if (m_withBody) {
        request += m_body;
    }
    m_socket->write(request);
}

void ReportPost::readAnswer() {
    while (m_socket && !m_finished) {
        // One byte past the bound tells an answer too large from one that just fits.
        const qint64 room = kMaxAnswerBytes + 1 - m_answerBytes;
        const QByteArray chunk = m_socket->read(room);
        if (chunk.isEmpty()) {
            return;
        }
        m_answerBytes += chunk.size();
        m_outcome.answerBytes += chunk.size();
        m_answer += chunk;
        // Several header blocks may sit in one chunk: "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200
        // OK\r\n\r\n" yields the interim block, which is skipped, then the final one.
        for (;;) {
            const qsizetype crlf = m_answer.indexOf("\r\n\r\n");
            const qsizetype lf = m_answer.indexOf("\n\n");
            if (crlf < 0 && lf < 0) {
                break;
            }
            // The earlier blank line wins, whether bare LF or CRLF; end points just past it.
            const qsizetype end = lf >= 0 && (crlf < 0 || lf < crlf) ? lf + 2 : crlf + 4;
            const QByteArray block = m_answer.left(end);
            m_answer.remove(0, end);
            if (takeHeaders(block)) {
                return;
            }
        }
        // Past the limit with no final header block seen, the answer is refused.
        if (m_answerBytes > kMaxAnswerBytes) {
            dropSocket();
            finish(failed(FailureMessage(QNetworkReply::ProtocolFailure,
                                         QStringLiteral("Answer headers too large"))));
            return;
        }
    }
}

// True once the exchange is decided, by a finish or a redirect's new send; false only for a 1xx
// block, so readAnswer keeps looking.
bool ReportPost::takeHeaders(const QByteArray& block) {
    static const QRegularExpression kStatusLine(
        QStringLiteral("^HTTP/\\d\\.\\d +(\\d{3})(?: +([^\\r\\n]*))?"));
    const QList<QByteArray> lines = block.split('\n');
    const QRegularExpressionMatch status = kStatusLine.match(QString::fromLatin1(lines.front()));
    if (!status.hasMatch()) {
        dropSocket();
        finish(failed(
            FailureMessage(QNetworkReply::ProtocolFailure, QStringLiteral("Not an HTTP answer"))));
        return true;
    }
    const int code = status.captured(1).toInt();
    if (code >= 100 && code < 200) {
        // An interim answer: the final one follows.
        return false;
    }
    QByteArray location;
    // Only the first Location header counts, its name matched without case.
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("location", Qt::CaseInsensitive) == 0) {
            location = line.mid(colon + 1).trimmed();
            break;
        }
    }
    answered(code, status.captured(2).trimmed().toLatin1(), location);
    return true;
}

void ReportPost::answered(int status, const QByteArray& reason, const QByteArray& locationText) {
    // The answer's body is not read: the connection ends here.
    dropSocket();
    // Any status of 400 or more fails with the server's reason phrase.
    if (status >= 400) {
        finish(failed(QStringLiteral("Error transferring %1 - server replied: %2")
                          .arg(m_url.toString(), QString::fromLatin1(reason))));
        return;
    }
    const QUrl location = QUrl::fromEncoded(locationText);
    // A redirect without a usable Location is still treated as success.
    if (!isRedirect(status) || locationText.isEmpty() || !location.isValid()) {
        PostOutcome outcome;
        outcome.ok = true;
        finish(outcome);
        return;
    }
    // A relative Location is resolved against the URL just requested.
    const QUrl target = m_url.resolved(location);
    // Checked against the first URL posted, so a chain of redirects cannot drift to another host.
    if (!sameOrigin(m_posted, target)) {
        finish(failed(
            QStringLiteral("Redirect to %1 refused: the report goes only to WebHost")
                .arg(target.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                         .toString())));
        return;
    }
    // The 51st redirect fails instead of being followed.
    if (++m_redirects > kMaxRedirects) {
        finish(failed(FailureMessage(QNetworkReply::TooManyRedirectsError,
                                     QStringLiteral("Too many redirects"))));
        return;
    }
    // 307 and 308 repeat the POST with its body; other redirects continue as GET without one.
    if (status != 307 && status != 308) {
        m_withBody = false;
    }
    send(target);
}

void ReportPost::socketFailed(QAbstractSocket::SocketError error) {
    if (m_finished || !m_socket) {
        return;
    }
    // What came before the server closed may still hold the answer.
    readAnswer();
    if (m_finished || !m_socket) {
        return;
    }
    const QString text = m_socket->errorString();
    dropSocket();
    finish(failed(FailureMessage(networkError(error), text)));
}

void ReportPost::timedOut() {
    if (m_finished) {
        return;
    }
    dropSocket();
    finish(failed(
        FailureMessage(QNetworkReply::TimeoutError, QStringLiteral("Connection timed out."))));
}

// m_socket is cleared and the signals are cut before abort, so handlers entered during abort see
// no socket.
void ReportPost::dropSocket() {
    if (m_socket) {
        QSslSocket* const socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        // It may be the sender of the signal being handled.
        socket->deleteLater();
    }
}

void ReportPost::finish(PostOutcome outcome) {
    m_deadline.stop();
    m_finished = true;
    // Keeps the byte count summed over every hop, whatever the outcome passed in says.
    outcome.answerBytes = m_outcome.answerBytes;
    m_outcome = std::move(outcome);
    emit finished(m_outcome);
}

// Blocks the caller in a nested event loop, checking stopRequested every 50 ms; a stop before or
// during the wait gives an outcome marked abandoned.
PostOutcome PostAndWait(const QUrl& url, const QByteArray& body,
                        const std::function<bool()>& stopRequested, int timeoutMs) {
    ReportPost post(url, body, timeoutMs);
    QEventLoop loop;
    bool abandoned = false;
    QObject::connect(&post, &ReportPost::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (stopRequested()) {
            abandoned = true;
            loop.quit();
        }
    });
    poll.start(50);
    // The post may already be finished, or a stop already requested, before the loop would start.
    if (!post.isFinished() && !stopRequested()) {
        loop.exec();
    } else if (!post.isFinished()) {
        abandoned = true;
    }
    if (abandoned) {
        // abort emits finished, so the loop is disconnected first.
        post.disconnect(&loop);
        post.abort();
        PostOutcome outcome;
        outcome.abandoned = true;
        return outcome;
    }
    return post.outcome();
}

// The post is a child of context and deletes itself after finished; done runs in context's thread,
// and the returned pointer lets the caller abort.
ReportPost* PostAsync(const QUrl& url, const QByteArray& body, QObject* context,
                      std::function<void(const PostOutcome&)> done, int timeoutMs) {
    auto* const post = new ReportPost(url, body, timeoutMs, context);
    QObject::connect(post, &ReportPost::finished, post, &QObject::deleteLater);
    QObject::connect(post, &ReportPost::finished, context,
                     [done = std::move(done)](const PostOutcome& outcome) { done(outcome); });
    return post;
}

}  // namespace net
