#pragma once
// What the UDP output's set-up says: the status line it logs and the address the decoding
// panel shows.

#include <QString>
#include <optional>

namespace receiver {

struct UdpOutputStatus {
    QString StatusText;  // empty when no address is set
    // "address:port", or the failure mark when no socket was made; nothing without an address.
    std::optional<QString> ShownAddress;
};

UdpOutputStatus DescribeUdpOutput(const QString& address, const QString& portText,
                                  const QString& localIp, bool connected);

}  // namespace receiver
