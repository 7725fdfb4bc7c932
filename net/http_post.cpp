#include "http_post.h"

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
    return request;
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

PostOutcome outcomeOf(QNetworkReply* reply, bool timedOut) {
    PostOutcome outcome;
    if (timedOut) {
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
    QString scheme = QStringLiteral("http");
    if (host.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
        scheme = QStringLiteral("https");
        host = host.mid(8);
    } else if (host.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)) {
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
    return outcomeOf(reply.get(), timedOut);
}

QNetworkReply* PostAsync(QNetworkAccessManager& manager, const QUrl& url, const QByteArray& body,
                         QObject* context, std::function<void(const PostOutcome&)> done,
                         int timeoutMs) {
    QNetworkReply* reply = manager.post(reportRequest(url), body);
    auto timedOut = std::make_shared<bool>(false);
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    deadline->start(timeoutMs);
    QObject::connect(reply, &QNetworkReply::finished, context,
                     [reply, timedOut, done = std::move(done)] {
                         const PostOutcome outcome = outcomeOf(reply, *timedOut);
                         reply->deleteLater();
                         done(outcome);
                     });
    return reply;
}

}  // namespace net
