#include "net/http_post.h"

#include <QEventLoop>
#include <QNetworkRequest>
#include <QTimer>

namespace net {

namespace {

const QString kServicePath = QStringLiteral("/revarion-ihm/revarion-set.php");

// As many as Qt follows by default.
constexpr int kMaxRedirects = 50;

QNetworkRequest reportRequest(const QUrl& url, bool withBody) {
    QNetworkRequest request(url);
    if (withBody) {
        // The service reads the body as the XML itself, without multipart framing.
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/form-data"));
    }
    // ReportPost follows them.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    return request;
}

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
    while (host.endsWith(QLatin1Char('/'))) {
        host.chop(1);
    }
    if (host.isEmpty() || host.contains(QLatin1Char('/')) || host.contains(QLatin1Char('@'))) {
        return std::nullopt;
    }
    QUrl url(scheme + QStringLiteral("://") + host + kServicePath, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

QString FailureMessage(QNetworkReply::NetworkError error, const QString& errorText) {
    if (const auto number = socketErrorNumber(error)) {
        return QStringLiteral("Socket Error # %1\n%2").arg(*number).arg(errorText);
    }
    return errorText;
}

ReportPost::ReportPost(QNetworkAccessManager& manager, const QUrl& url, QByteArray body,
                       int timeoutMs, QObject* parent)
    : QObject(parent), m_manager(manager), m_posted(url), m_body(std::move(body)) {
    m_deadline.setSingleShot(true);
    connect(&m_deadline, SIGNAL(timeout()), this, SLOT(timedOut()));
    m_deadline.start(timeoutMs);
    send(url);
}

ReportPost::~ReportPost() {
    dropReply();
}

void ReportPost::abort() {
    if (m_finished) {
        return;
    }
    dropReply();
    finish(failed(FailureMessage(QNetworkReply::OperationCanceledError,
                                 QStringLiteral("Operation canceled"))));
}

void ReportPost::send(const QUrl& url) {
    const QNetworkRequest request = reportRequest(url, m_withBody);
    m_reply = m_withBody ? m_manager.post(request, m_body) : m_manager.get(request);
    m_reply->setParent(this);
    connect(m_reply, SIGNAL(finished()), this, SLOT(replyFinished()));
}

void ReportPost::replyFinished() {
    QNetworkReply* const reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        finish(failed(FailureMessage(reply->error(), reply->errorString())));
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!isRedirect(status) || !location.isValid()) {
        PostOutcome outcome;
        outcome.ok = true;
        finish(outcome);
        return;
    }
    const QUrl target = reply->url().resolved(location);
    if (!sameOrigin(m_posted, target)) {
        finish(failed(
            QStringLiteral("Redirect to %1 refused: the report goes only to WebHost")
                .arg(target.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                         .toString())));
        return;
    }
    if (++m_redirects > kMaxRedirects) {
        finish(failed(FailureMessage(QNetworkReply::TooManyRedirectsError,
                                     QStringLiteral("Too many redirects"))));
        return;
    }
    if (status != 307 && status != 308) {
        m_withBody = false;
    }
    send(target);
}

void ReportPost::timedOut() {
    if (m_finished) {
        return;
    }
    dropReply();
    finish(failed(
        FailureMessage(QNetworkReply::TimeoutError, QStringLiteral("Connection timed out."))));
}

void ReportPost::dropReply() {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

void ReportPost::finish(PostOutcome outcome) {
    m_deadline.stop();
    m_finished = true;
    m_outcome = std::move(outcome);
    emit finished(m_outcome);
}

PostOutcome PostAndWait(QNetworkAccessManager& manager, const QUrl& url, const QByteArray& body,
                        const std::function<bool()>& stopRequested, int timeoutMs) {
    ReportPost post(manager, url, body, timeoutMs);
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
    if (!post.isFinished() && !stopRequested()) {
        loop.exec();
    } else if (!post.isFinished()) {
        abandoned = true;
    }
    if (abandoned) {
        post.disconnect(&loop);
        post.abort();
        PostOutcome outcome;
        outcome.abandoned = true;
        return outcome;
    }
    return post.outcome();
}

ReportPost* PostAsync(QNetworkAccessManager& manager, const QUrl& url, const QByteArray& body,
                      QObject* context, std::function<void(const PostOutcome&)> done,
                      int timeoutMs) {
    auto* const post = new ReportPost(manager, url, body, timeoutMs, &manager);
    QObject::connect(post, &ReportPost::finished, post, &QObject::deleteLater);
    QObject::connect(post, &ReportPost::finished, context,
                     [done = std::move(done)](const PostOutcome& outcome) { done(outcome); });
    return post;
}

}  // namespace net
