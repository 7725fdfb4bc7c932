#include "net/http_post.h"

#include <QEventLoop>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

namespace net {

namespace {

const QString kServicePath = QStringLiteral("/revarion-ihm/revarion-set.php");

QNetworkRequest reportRequest(const QUrl& url) {
    QNetworkRequest request(url);
    // The service reads the body as the XML itself, without multipart framing.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/form-data"));
    // Each redirect is checked by refuseForeignRedirects.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    return request;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    const auto defaultPort = [](const QUrl& url) {
        return url.port(
            url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && defaultPort(a) == defaultPort(b);
}

// The body carries the forum password: a redirect to another host, scheme or port would re-send
// it there, so such a redirect ends the post as a failure. A child of the reply, connected by a
// member function: no captured state is left for Qt to free on another thread.
class RedirectGuard final : public QObject {
  public:
    RedirectGuard(QNetworkReply* reply, const QUrl& posted)
        : QObject(reply), m_reply(reply), m_posted(posted) {
        QObject::connect(reply, &QNetworkReply::redirected, this, &RedirectGuard::check);
    }
    // Why a redirect was refused; empty when none was.
    QString refused;

  private:
    void check(const QUrl& to) {
        const QUrl target = m_posted.resolved(to);
        if (sameOrigin(m_posted, target)) {
            emit m_reply->redirectAllowed();
            return;
        }
        refused =
            QStringLiteral("Redirect to %1 refused: the report goes only to WebHost")
                .arg(target.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                         .toString());
        m_reply->abort();
    }

    QNetworkReply* m_reply;
    QUrl m_posted;
};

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

PostOutcome outcomeOf(QNetworkReply* reply, bool timedOut, const QString& refusedRedirect) {
    PostOutcome outcome;
    if (!refusedRedirect.isEmpty()) {
        outcome.failure = refusedRedirect;
    } else if (timedOut) {
        outcome.failure =
            FailureMessage(QNetworkReply::TimeoutError, QStringLiteral("Connection timed out."));
    } else if (reply->error() != QNetworkReply::NoError) {
        outcome.failure = FailureMessage(reply->error(), reply->errorString());
    } else {
        outcome.ok = true;
    }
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

PostOutcome PostAndWait(QNetworkAccessManager& manager, const QUrl& url, const QByteArray& body,
                        const std::function<bool()>& stopRequested, int timeoutMs) {
    std::unique_ptr<QNetworkReply> reply(manager.post(reportRequest(url), body));
    const RedirectGuard* const guard = new RedirectGuard(reply.get(), url);
    QEventLoop loop;
    bool timedOut = false;
    bool abandoned = false;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (stopRequested()) {
            abandoned = true;
            loop.quit();
        }
    });
    deadline.start(timeoutMs);
    poll.start(50);
    if (!reply->isFinished() && !stopRequested()) {
        loop.exec();
    } else if (!reply->isFinished()) {
        abandoned = true;
    }
    if (abandoned || timedOut) {
        reply->disconnect(&loop);
        reply->abort();
    }
    if (abandoned) {
        PostOutcome outcome;
        outcome.abandoned = true;
        return outcome;
    }
    return outcomeOf(reply.get(), timedOut, guard->refused);
}

QNetworkReply* PostAsync(QNetworkAccessManager& manager, const QUrl& url, const QByteArray& body,
                         QObject* context, std::function<void(const PostOutcome&)> done,
                         int timeoutMs) {
    QNetworkReply* reply = manager.post(reportRequest(url), body);
    const RedirectGuard* const guard = new RedirectGuard(reply, url);
    auto timedOut = std::make_shared<bool>(false);
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    deadline->start(timeoutMs);
    QObject::connect(reply, &QNetworkReply::finished, context,
                     [reply, timedOut, guard, done = std::move(done)] {
                         const PostOutcome outcome = outcomeOf(reply, *timedOut, guard->refused);
                         reply->deleteLater();
                         done(outcome);
                     });
    return reply;
}

}  // namespace net
