/*
 * Builds the UDP output's status line and shown address from plain texts, and maps each point of
 * the TS reader's restart to its next step. Both are pure functions: the window passes in its own
 * state and acts on the returned step, calling again after each wait or check.
 */
#include "receiver/ts/ts_output_status.h"

namespace receiver {

UdpOutputStatus DescribeUdpOutput(const QString& address, const QString& portText,
                                  const QString& localIp, bool connected) {
    UdpOutputStatus out;
    // Without an address the status text stays empty and no address is shown.
    if (address.isEmpty()) {
        return out;
    }
    out.StatusText = QStringLiteral("UDP address : ") + address + QStringLiteral(" port : ") +
                     portText + QStringLiteral(" using IP interface : ") + localIp;
    // Connected, the shown address is address, colon and port text; without a socket, the status
    // gets a second line and the failure mark is shown.
    if (connected) {
        out.ShownAddress = address + QStringLiteral(":") + portText;
    } else {
        out.StatusText += QStringLiteral("\nno Socket, TS_UDP not working!");
        out.ShownAddress = QStringLiteral(" **** NO UDP ****");
    }
    return out;
}

TsRestartStep StopOldStartNewGetTSbtnClick(TsRestartAt at, bool readerExists, bool waited) {
    // Any failed wait, or a new reader that was not made, ends the restart. At Slept, an existing
    // reader leads to WaitForOld and a missing one to StartNew.
    switch (at) {
        case TsRestartAt::Slept:
            return readerExists ? TsRestartStep::WaitForOld : TsRestartStep::StartNew;
        case TsRestartAt::OldReaderWaited:
            return waited ? TsRestartStep::ReplaceOld : TsRestartStep::End;
        case TsRestartAt::NewReaderMade:
            return readerExists ? TsRestartStep::ResumeNew : TsRestartStep::End;
        case TsRestartAt::NewReaderWaited:
            return waited ? TsRestartStep::MarkRunning : TsRestartStep::End;
    }
    // Reached only for a value outside the four named points.
    return TsRestartStep::End;
}

}  // namespace receiver
