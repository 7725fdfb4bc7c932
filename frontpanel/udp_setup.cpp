/*
 * Picks the local IPv4 address the UDP TS output sends from, and keeps or replaces the
 * destination, from the machine's non-loopback addresses.
 */
#include "udp_setup.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace frontpanel {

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

}  // namespace frontpanel
