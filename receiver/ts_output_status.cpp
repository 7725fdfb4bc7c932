/*
 * Builds the UDP output's status line and shown address. Without an address both stay empty.
 * Otherwise the line names the address, port and interface, and when not connected it gains a
 * warning line and the shown address becomes the failure mark.
 */
#include "receiver/ts_output_status.h"

namespace receiver {

UdpOutputStatus DescribeUdpOutput(const QString& address, const QString& portText,
                                  const QString& localIp, bool connected) {
    UdpOutputStatus out;
    if (address.isEmpty()) {
        return out;
    }
    out.StatusText = QStringLiteral("UDP address : ") + address + QStringLiteral(" port : ") +
                     portText + QStringLiteral(" using IP interface : ") + localIp;
    if (connected) {
        out.ShownAddress = address + QStringLiteral(":") + portText;
    } else {
        out.StatusText += QStringLiteral("\nno Socket, TS_UDP not working!");
        out.ShownAddress = QStringLiteral(" **** NO UDP ****");
    }
    return out;
}

}  // namespace receiver
