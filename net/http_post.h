#pragma once
// The posts of both reports to the web monitoring service, each bounded by a time-out, and the
// failure texts they give, numbered as the service's users know them (11001: host not found).

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>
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

// Posts `body` and runs a local event loop until the answer, the time-out, or `stopRequested`
// (polled every 50 ms) says to abandon it. For a thread of its own.
PostOutcome PostAndWait(QNetworkAccessManager& manager, const QUrl& url, const QByteArray& body,
                        const std::function<bool()>& stopRequested, int timeoutMs = kPostTimeoutMs);

// Posts `body` without waiting; `done` runs on `context`'s thread when the answer or the
// time-out comes. Returns the reply, which deletes itself when done.
QNetworkReply* PostAsync(QNetworkAccessManager& manager, const QUrl& url, const QByteArray& body,
                         QObject* context, std::function<void(const PostOutcome&)> done,
                         int timeoutMs = kPostTimeoutMs);

}  // namespace net
