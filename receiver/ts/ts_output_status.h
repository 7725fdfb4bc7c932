#pragma once
// What the TS outputs decide: the UDP output's status line and shown address, and the steps of
// the TS reader's restart.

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

// StopOldStartNewGetTSbtnClick: the reader's restart, one step after each of its waits or
// checks. A reader that exists is stopped only after a wait that succeeded; the new one counts
// as running only once its own wait succeeded.
enum class TsRestartAt {
    Slept,            // the first pause is over (its outcome does not matter)
    OldReaderWaited,  // the wait before the old reader is stopped
    NewReaderMade,    // the new reader was asked for
    NewReaderWaited,  // the wait after the new reader resumed
};
enum class TsRestartStep {
    WaitForOld,   // wait before stopping the old reader
    StartNew,     // no reader: start the new one at once
    ReplaceOld,   // stop the old reader, purge its channel, start the new one
    ResumeNew,    // resume the new reader, then wait
    MarkRunning,  // the new reader runs
    End,          // the restart ends here
};
TsRestartStep StopOldStartNewGetTSbtnClick(TsRestartAt at, bool readerExists, bool waited);

}  // namespace receiver
