/*
 * Runs a loopback HTTP server on the Qt event loop, so it acts only while the test spins that
 * loop. Each accepted connection gets its own byte buffer, which read() parses into requests,
 * possibly several per buffer. Each request is recorded with its arrival time on a clock started
 * at construction. The Answer chosen at construction decides the reply to every request. Ok
 * answers 200 or the configured redirect, and the other modes go to misbehave(), which answers
 * nothing, streams an endless header or a gigabyte body, or trickles out a short answer.
 */
#pragma once
// A small HTTP server on loopback for the report tests: records every request (path, content
// type, body, arrival time) and every byte received, and answers 200, or a redirect for one
// path, or never answers when told to keep silent, or answers as a hostile server would.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QVector>
#include <memory>

namespace kvtest {

// One parsed request; arrivedMs counts from the server's construction.
struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QByteArray contentType;
    QByteArray body;
    qint64 arrivedMs = 0;
};

class HttpTestServer : public QObject {
  public:
    enum class Answer {
        Ok,
        // Never answers.
        Silent,
        // A header line that never ends.
        EndlessHeader,
        // 200 with a body of 1 GB.
        HugeBody,
        // A short 200 answer, one byte a second.
        OneBytePerSecond,
    };

    explicit HttpTestServer(bool silent = false)
        : HttpTestServer(silent ? Answer::Silent : Answer::Ok) {}
    explicit HttpTestServer(Answer answer) : m_answer(answer) {
        m_clock.start();
        // Port 0 lets the system pick a free port, which port() then reports.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_connections;
                ++m_openConnections;
                // Shared with the lambda, so a connection's partial data survives between
                // readyRead calls.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, this,
                                 [this, socket, buffer] { read(socket, *buffer); });
                // Disconnection is what lowers openConnections; the socket is deleted later, from
                // the event loop.
                QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    --m_openConnections;
                    socket->deleteLater();
                });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    // As `WebHost`: plain http has to be asked for.
    QString host() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    const QVector<HttpRequest>& requests() const { return m_requests; }
    // Everything that arrived, whether it read as HTTP or not.
    const QByteArray& received() const { return m_received; }
    // Connections accepted, and those the client has not closed yet.
    int connections() const { return m_connections; }
    int openConnections() const { return m_openConnections; }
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
        // Loops so that several requests arriving in one read are all handled, and returns to wait
        // for more whenever a header or body is incomplete.
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            HttpRequest request;
            qsizetype length = 0;
            // Lines split on newline keep their carriage return, which trimmed removes. The first
            // line's second word is the path.
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (const QByteArray& line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "content-length") {
                    // A length that does not parse reads as 0, so the request is taken as having
                    // no body.
                    length = value.toLongLong();
                } else if (name == "content-type") {
                    request.contentType = value;
                }
            }
            // Example: with the blank line found at index 10 and Content-Length 5, the request is
            // complete once the buffer holds 10 + 4 + 5 = 19 bytes.
            if (buffer.size() < end + 4 + length) {
                return;
            }
            request.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            request.arrivedMs = m_clock.elapsed();
            m_requests.push_back(request);
            // Every misbehaving mode still records the request first.
            if (m_answer != Answer::Ok) {
                misbehave(socket);
                continue;
            }
            // Only an exact path match is redirected, and the redirect answer has an empty body.
            if (!m_redirectPath.isEmpty() && request.path == m_redirectPath) {
                socket->write("HTTP/1.1 " + m_redirectStatus + "\r\nLocation: " + m_redirectTo +
                              "\r\nContent-Length: 0\r\n\r\n");
            } else {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK");
            }
        }
    }

    void misbehave(QTcpSocket* socket) {
        static const QByteArray kShortAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK";
        constexpr qint64 kChunk = 64 * 1024;
        constexpr qint64 kHugeBody = qint64(1) << 30;
        switch (m_answer) {
            case Answer::Ok:
            case Answer::Silent:
                return;
            case Answer::EndlessHeader:
            case Answer::HugeBody: {
                const bool header = m_answer == Answer::EndlessHeader;
                // The EndlessHeader start leaves a header line open; the HugeBody start promises
                // 2^30 body bytes.
                socket->write(header ? QByteArray("HTTP/1.1 200 OK\r\nX-Filler: ")
                                     : "HTTP/1.1 200 OK\r\nContent-Length: " +
                                           QByteArray::number(kHugeBody) + "\r\n\r\n");
                // More whenever the last chunk has gone, until the client closes.
                auto sent = std::make_shared<qint64>(0);
                // Writes a 64 KiB chunk only when the previous one has fully left the socket's
                // buffer. The body stops once at least kHugeBody bytes are written; the header
                // never stops. Using the socket as context ends the feeding along with the socket.
                const auto feed = [socket, sent, header] {
                    if (socket->bytesToWrite() == 0 && (header || *sent < kHugeBody)) {
                        *sent += socket->write(QByteArray(kChunk, 'a'));
                    }
                };
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, feed);
                feed();
                return;
            }
            case Answer::OneBytePerSecond: {
                // A child of the socket, so it is deleted with the socket. The 40-byte answer
                // takes 40 seconds, after which the timer keeps firing without writing anything.
                auto* const timer = new QTimer(socket);
                auto next = std::make_shared<qsizetype>(0);
                QObject::connect(timer, &QTimer::timeout, socket, [socket, next] {
                    if (*next < kShortAnswer.size()) {
                        socket->write(kShortAnswer.mid((*next)++, 1));
                    }
                });
                timer->start(1000);
                return;
            }
        }
    }

    Answer m_answer;
    int m_connections = 0;
    int m_openConnections = 0;
    QTcpServer m_server;
    QElapsedTimer m_clock;
    QVector<HttpRequest> m_requests;
    QByteArray m_received;
    QByteArray m_redirectPath;
    QByteArray m_redirectTo;
    QByteArray m_redirectStatus;
};

}  // namespace kvtest
