#pragma once
// A small HTTP server on loopback for the report tests: records every request (path, content
// type, body, arrival time) and every byte received, and answers 200, or a redirect for one
// path, or never answers when told to keep silent.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVector>
#include <memory>

namespace kvtest {

struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QByteArray contentType;
    QByteArray body;
    qint64 arrivedMs = 0;
};

class HttpTestServer : public QObject {
  public:
    explicit HttpTestServer(bool silent = false) : m_silent(silent) {
        m_clock.start();
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, this,
                                 [this, socket, buffer] { read(socket, *buffer); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    // As `WebHost`: plain http has to be asked for.
    QString host() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    const QVector<HttpRequest>& requests() const { return m_requests; }
    // Everything that arrived, whether it read as HTTP or not.
    const QByteArray& received() const { return m_received; }
    // Requests for `path` get a redirect (307 unless told otherwise) to `location`.
    void redirect(const QByteArray& path, const QByteArray& location,
                  const QByteArray& status = "307 Temporary Redirect") {
        m_redirectPath = path;
        m_redirectTo = location;
        m_redirectStatus = status;
    }

  private:
    void read(QTcpSocket* socket, QByteArray& buffer) {
        const QByteArray bytes = socket->readAll();
        m_received += bytes;
        buffer += bytes;
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            HttpRequest request;
            qsizetype length = 0;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (const QByteArray& line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "content-length") {
                    length = value.toLongLong();
                } else if (name == "content-type") {
                    request.contentType = value;
                }
            }
            if (buffer.size() < end + 4 + length) {
                return;
            }
            request.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            request.arrivedMs = m_clock.elapsed();
            m_requests.push_back(request);
            if (m_silent) {
                continue;
            }
            if (!m_redirectPath.isEmpty() && request.path == m_redirectPath) {
                socket->write("HTTP/1.1 " + m_redirectStatus + "\r\nLocation: " + m_redirectTo +
                              "\r\nContent-Length: 0\r\n\r\n");
            } else {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK");
            }
        }
    }

    bool m_silent;
    QTcpServer m_server;
    QElapsedTimer m_clock;
    QVector<HttpRequest> m_requests;
    QByteArray m_received;
    QByteArray m_redirectPath;
    QByteArray m_redirectTo;
    QByteArray m_redirectStatus;
};

}  // namespace kvtest
