/*
 * Sends each good TS block as one UDP datagram to a target the window sets. connectTo resolves and
 * checks the target, stores it under m_targetMutex and then raises m_targetVersion. On the reader
 * thread, service (run by takeBlock and while no block comes) sees the new version, copies the
 * target and binds a fresh socket. readerEnding drops the socket and forgets the version seen, so
 * the next reader binds again.
 */
#include "stream/udp_output.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QUdpSocket>

#include "stream/loopback_guard.h"
#include "stream/reader_mail.h"
#include "stream/ts_reader.h"

namespace stream {

// Blocks only DVB-S2 at or above UdpMaxDvbS2RateKs; any other standard passes at any rate.
bool UdpAllowed(std::uint32_t symbolRateKs, std::uint8_t demodStandard) {
    return symbolRateKs < UdpMaxDvbS2RateKs || demodStandard != DemodStandardDvbS2;
}

// With no local address, both ends fall back to 127.0.0.1. A local IP not in the list is replaced
// by the first address. Otherwise both inputs come back unchanged.
UdpInterfaceChoice ChooseUdpInterface(const QStringList& localAddresses, const QString& udpAddress,
                                      const QString& localIp) {
    UdpInterfaceChoice choice{udpAddress, localIp};
    if (localAddresses.isEmpty()) {
        choice.TsUdpAddress = QStringLiteral("127.0.0.1");
        choice.TsLocalIp = QStringLiteral("127.0.0.1");
    } else if (!localAddresses.contains(localIp)) {
        choice.TsLocalIp = localAddresses.first();
    }
    return choice;
}

QStringList LocalIpv4Addresses() {
    QStringList addresses;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            addresses << address.toString();
        }
    }
    return addresses;
}

UdpOutput::UdpOutput(const TsReaderState& stream, ReaderMailbox& mail)
    : m_stream(stream), m_mail(mail) {}

UdpOutput::~UdpOutput() = default;

bool UdpOutput::connectTo(const QString& address, quint16 port, const QString& localIp) {
    QString host;
    if (!address.isEmpty()) {
        QHostAddress resolved(address);
        // Not a literal address: the name is looked up and its first IPv4 address is taken; if
        // there is none, it stays null.
        if (resolved.isNull()) {
            const QHostInfo info = QHostInfo::fromName(address);
            for (const QHostAddress& a : info.addresses()) {
                if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                    resolved = a;
                    break;
                }
            }
        }
        // A plain datagram socket: no system proxy lookup, which would run on a thread of
        // its own.
        QUdpSocket probe;
        probe.setProxy(QNetworkProxy::NoProxy);
        // host stays empty when the name does not resolve or localIp cannot be bound. The stored
        // empty target then turns the output off, and false is returned.
        if (!resolved.isNull() && probe.bind(QHostAddress(localIp), 0)) {
            host = resolved.toString();
        }
    }
    {
        std::lock_guard lock(m_targetMutex);
        m_host = host;
        m_port = port;
        m_localIp = localIp;
    }
    // Raised after the fields are written, so the reader, on seeing the new version, copies a
    // complete target.
    m_targetVersion.fetch_add(1);
    return !host.isEmpty();
}

void UdpOutput::service() {
    const std::uint32_t version = m_targetVersion.load();
    if (m_versionSeen == version) {
        return;
    }
    m_versionSeen = version;
    QString host;
    QString localIp;
    {
        std::lock_guard lock(m_targetMutex);
        host = m_host;
        localIp = m_localIp;
        m_sendPort = m_port;
    }
    // The old socket is dropped before the new target is checked, so an empty or bad target leaves
    // no socket and takeBlock sends nothing.
    m_socket.reset();
    m_connected = false;
    m_sendTo = QHostAddress(host);
    if (host.isEmpty()) {
        return;
    }
    auto socket = std::make_unique<QUdpSocket>();
    socket->setProxy(QNetworkProxy::NoProxy);
    const QHostAddress local =
        localIp.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(localIp);
    if (m_sendTo.isNull() || !socket->bind(local, 0)) {
        m_mail.log(
            QStringLiteral("no Socket, TS_UDP not working! ") +
            (m_sendTo.isNull() ? QStringLiteral("bad address ") + host : socket->errorString()));
        return;
    }
    m_socket = std::move(socket);
    m_connected = true;
}

void UdpOutput::takeBlock(const TsBlock& block) {
    // Takes up a target change before this block, so the block already goes to the new target.
    service();
    if (!UdpOutputOn.load(std::memory_order_relaxed) || !m_socket ||
        !UdpAllowed(m_stream.SymbolRateKs.load(std::memory_order_relaxed),
                    m_stream.DemodStandard.load(std::memory_order_relaxed))) {
        return;
    }
    RequireLoopback(m_sendTo, m_sendPort, "the UDP TS output");
    // Errors of a send are ignored: the next block goes out anyway.
    m_socket->writeDatagram(reinterpret_cast<const char*>(block.data()),
                            static_cast<qint64>(block.size()), m_sendTo, m_sendPort);
}

void UdpOutput::readerEnding() {
    m_socket.reset();
    m_connected = false;
    // The next reader binds a socket of its own.
    m_versionSeen.reset();
}

}  // namespace stream
