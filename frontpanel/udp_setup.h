#pragma once
// Which local address the UDP TS output sends from, and where to, given the machine's
// addresses.

#include <QString>
#include <QStringList>

namespace frontpanel {

struct UdpInterfaceChoice {
    QString TsUdpAddress;
    QString TsLocalIp;
};

// The configured local address when the machine has it, else its first address; a machine
// without addresses sends to itself.
UdpInterfaceChoice ChooseUdpInterface(const QStringList& localAddresses, const QString& udpAddress,
                                      const QString& localIp);

// The machine's IPv4 addresses, loopback left out.
QStringList LocalIpv4Addresses();

}  // namespace frontpanel
