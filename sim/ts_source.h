#pragma once
// What channel B carries once the demodulator has TS lock: an endless run of 188-byte packets,
// either a single-program multiplex built here or the packets of a file, looping.

#include <array>
#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace sim {

constexpr std::size_t kTsPacketBytes = 188;
using TsPacket = std::array<std::uint8_t, kTsPacketBytes>;

class TsSource {
  public:
    virtual ~TsSource() = default;
    virtual void next(std::uint8_t* packet) = 0;
};

// CRC-32/MPEG-2 (0x04C11DB7, MSB first, from 0xFFFFFFFF, no final inversion).
std::uint32_t crc32Mpeg2(const std::uint8_t* data, std::size_t count);

// Program 1, PMT on 0x1000, H.264 video (and PCR) on 0x100, MPEG audio on 0x101, service
// "QO-100 Test" of "Kelvarione". PAT and PMT go out every 100 ms, the SDT every 500 ms; video
// takes 60 % and audio 10 % of the bit rate, null packets the rest. The time of a packet is its
// place in the stream at the given rate, so the content does not depend on when it is read.
class SyntheticTs final : public TsSource {
  public:
    static constexpr std::uint16_t kPmtPid = 0x1000;
    static constexpr std::uint16_t kVideoPid = 0x100;
    static constexpr std::uint16_t kAudioPid = 0x101;
    static constexpr std::uint16_t kSdtPid = 0x11;
    static constexpr std::uint16_t kNullPid = 0x1FFF;
    static constexpr std::uint16_t kProgram = 1;

    explicit SyntheticTs(double bitsPerSecond);
    void next(std::uint8_t* packet) override;

  private:
    void queueSection(std::uint16_t pid, const std::uint8_t* section, std::size_t length);
    void video(std::uint8_t* packet, double t);
    void audio(std::uint8_t* packet, double t);
    std::uint8_t header(std::uint8_t* packet, std::uint16_t pid, bool unitStart, bool adaptation);

    double m_bitsPerSecond;
    std::uint64_t m_slot = 0;
    std::uint64_t m_tableRounds = 0;
    std::uint64_t m_videoPackets = 0;
    std::uint64_t m_audioPackets = 0;
    std::deque<TsPacket> m_pending;
    std::array<std::uint8_t, 0x2000> m_continuity{};
    std::array<std::uint8_t, 64> m_pat{};
    std::array<std::uint8_t, 64> m_pmt{};
    std::array<std::uint8_t, 128> m_sdt{};
    std::size_t m_patLength = 0;
    std::size_t m_pmtLength = 0;
    std::size_t m_sdtLength = 0;
};

// The packets of a file from its start, looping; a partial packet at the end is left out.
// Handed out at the channel's rate, a file keeps its own pace as a modulator would: each packet
// goes out when the file's clock (its PCRs, its mean rate where it has none) reaches it, and
// null packets fill the channel in between. A file with no clock, or faster than the channel,
// goes out back to back. From the second pass on, a clocked file's PCRs, PTSs and DTSs run on
// from the pass before and its continuity counters carry on, so that players see no jump.
class FileTs final : public TsSource {
  public:
    // Null when the file cannot serve; `error` then says why (without the file's name).
    // `channelBitsPerSecond` 0: no pacing (every call hands out the file's next packet).
    static std::unique_ptr<FileTs> open(const std::string& path, std::string& error,
                                        double channelBitsPerSecond = 0);
    void next(std::uint8_t* packet) override;
    // The length of one pass on the file's clock; 0 when the file has no clock.
    double passSeconds() const { return m_passSeconds; }

  private:
    struct Anchor {
        std::uint64_t packet;  // index in the file
        double seconds;        // on the file's clock, from its first packet
    };
    explicit FileTs(std::ifstream file) : m_file(std::move(file)) {}
    void readClock();
    double packetSeconds(std::uint64_t index);
    void carryOn(std::uint8_t* packet);

    std::ifstream m_file;
    double m_secondsPerSlot = 0;
    std::vector<Anchor> m_anchors;
    double m_passSeconds = 0;
    double m_secondsPerPacket = 0;
    std::uint64_t m_slot = 0;
    std::uint64_t m_index = 0;
    std::uint64_t m_pass = 0;
    std::size_t m_anchor = 0;
    std::array<std::uint8_t, 0x2000> m_lastCounter{};
    std::array<std::uint8_t, 0x2000> m_counterShift{};
    std::array<std::uint64_t, 0x2000> m_passOfShift{};
};

}  // namespace sim
