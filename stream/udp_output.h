#pragma once
// The UDP TS output: every good block as one datagram to the configured address, from the
// chosen local interface. The window sets it up and switches it; the reader sends from a
// socket of its own.

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "stream/ts_sink.h"

class QUdpSocket;

namespace stream {

class ReaderMailbox;
struct TsReaderState;

// At or above this rate, DVB-S2 streams are never sent by UDP.
constexpr std::uint32_t UdpMaxDvbS2RateKs = 27500;
constexpr std::uint8_t DemodStandardDvbS2 = 2;

bool UdpAllowed(std::uint32_t symbolRateKs, std::uint8_t demodStandard);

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

class UdpOutput final : public TsSink {
  public:
    // The stream's symbol rate and standard decide whether a block may be sent; a socket that
    // cannot be bound is reported in the mail.
    UdpOutput(const TsReaderState& stream, ReaderMailbox& mail);
    ~UdpOutput() override;

    // Switched by the window thread.
    std::atomic<bool> UdpOutputOn{false};

    // Resolves the address and proves that the local interface can be bound, as a connect
    // would; then the reader sends there. False (and nothing is sent) when either fails or
    // the address is empty.
    bool connectTo(const QString& address, quint16 port, const QString& localIp);
    // The reader's socket is bound and has a destination.
    bool connected() const { return m_connected.load(); }

    void takeBlock(const TsBlock& block) override;
    void service() override;
    void readerEnding() override;

  private:
    const TsReaderState& m_stream;
    ReaderMailbox& m_mail;
    std::atomic<bool> m_connected{false};

    // Where to send, from the window thread; the reader takes a new one up between blocks.
    std::mutex m_targetMutex;
    QString m_host;
    quint16 m_port = 0;
    QString m_localIp;
    std::atomic<std::uint32_t> m_targetVersion{0};

    // The reader's own.
    std::optional<std::uint32_t> m_versionSeen;
    std::unique_ptr<QUdpSocket> m_socket;
    QHostAddress m_sendTo;
    quint16 m_sendPort = 0;
};

}  // namespace stream
