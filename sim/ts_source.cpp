/*
 * Produces the 188-byte transport stream packets channel B carries, either built here or read from
 * a file. SyntheticTs times each packet by its slot number at a fixed bit rate. Table sections
 * queued every 100 ms go out first, then audio and video whenever each is behind its share of the
 * bits, and null packets otherwise. FileTs first scans the file's PCRs into anchors that map a
 * packet index to file time. next then hands out each packet once its slot's channel time reaches
 * it, padding with null packets. On later passes carryOn shifts counters and timestamps so they
 * continue from the pass before.
 */
#include "sim/ts_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace sim {
namespace {

// Bits in one packet (1504); dividing by a bit rate gives one slot's length, e.g. 1.504 ms at 1
// Mbit/s.
constexpr double kBitsPerPacket = kTsPacketBytes * 8;
constexpr double kTablePeriodSeconds = 0.1;
// The SDT rides with every fifth table round (rounds 0, 5, 10…), so with 100 ms rounds it is sent
// every 500 ms.
constexpr std::uint64_t kSdtEveryRounds = 5;
// Shares of the channel bit rate; table packets and null packets fill the rest.
constexpr double kVideoShare = 0.6;
constexpr double kAudioShare = 0.1;
constexpr std::uint64_t kVideoPacketsPerPes = 16;
// Four packets per audio PES fix the length below, which counts the bytes after the length field:
// 3 flag bytes, 5 PTS bytes, 170 payload bytes in the first packet and 184 in each of the other
// three, 730 in all.
constexpr std::uint64_t kAudioPacketsPerPes = 4;
// 14-byte PES header (PTS only) in the first packet, the rest whole payloads.
constexpr std::uint16_t kAudioPesLength = 3 + 5 + (184 - 14) + (kAudioPacketsPerPes - 1) * 184;
constexpr std::uint16_t kTsId = 1;
constexpr std::uint16_t kNetworkId = 1;

// Finishes a section whose bytes after the first three are in `body`: header and CRC.
std::size_t makeSection(std::uint8_t* out, std::uint8_t tableId, std::uint8_t flags,
                        const std::vector<std::uint8_t>& body) {
    // The section length covers the body plus the 4-byte CRC, and its high bits are ORed into byte
    // 1, so the flags must leave the low bits clear. The CRC covers header and body and is written
    // big-endian after them. For example, the PAT's 9-byte body gives length 13 and a 16-byte
    // result.
    const std::size_t length = body.size() + 4;
    out[0] = tableId;
    out[1] = static_cast<std::uint8_t>(flags | (length >> 8));
    out[2] = static_cast<std::uint8_t>(length);
    std::copy(body.begin(), body.end(), out + 3);
    const std::uint32_t crc = crc32Mpeg2(out, 3 + body.size());
    for (int i = 0; i < 4; ++i) {
        out[3 + body.size() + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    }
    return 3 + length;
}

void put16(std::vector<std::uint8_t>& v, unsigned value) {
    v.push_back(static_cast<std::uint8_t>(value >> 8));
    v.push_back(static_cast<std::uint8_t>(value));
}

// One length byte, then the characters, as DVB descriptor strings are laid out.
void putText(std::vector<std::uint8_t>& v, std::string_view text) {
    v.push_back(static_cast<std::uint8_t>(text.size()));
    v.insert(v.end(), text.begin(), text.end());
}

// Packs a 33-bit PTS into five bytes. Byte 0 holds the 0010 prefix, bits 32..30 and a marker; then
// come two 15-bit groups, each ending in a marker bit 1.
void putPts(std::uint8_t* out, std::uint64_t pts) {
    out[0] = static_cast<std::uint8_t>(0x21 | ((pts >> 29) & 0x0E));
    out[1] = static_cast<std::uint8_t>(pts >> 22);
    out[2] = static_cast<std::uint8_t>(((pts >> 14) & 0xFE) | 1);
    out[3] = static_cast<std::uint8_t>(pts >> 7);
    out[4] = static_cast<std::uint8_t>(((pts << 1) & 0xFE) | 1);
}

// A PES header with a PTS only; returns the bytes written (14).
std::size_t putPesHeader(std::uint8_t* out, std::uint8_t streamId, std::uint16_t length,
                         std::uint64_t pts) {
    // Start code, stream id and PES length, then 0x80 (the 10 marker bits), 0x80 (PTS only) and a
    // header data length of 5 for the PTS.
    const std::uint8_t head[] = {0x00,
                                 0x00,
                                 0x01,
                                 streamId,
                                 static_cast<std::uint8_t>(length >> 8),
                                 static_cast<std::uint8_t>(length),
                                 0x80,
                                 0x80,
                                 0x05};
    std::memcpy(out, head, sizeof head);
    putPts(out + sizeof head, pts);
    return sizeof head + 5;
}

// A payload's filler: the text repeated over a whole payload, copied in one block.
using Filler = std::array<std::uint8_t, kTsPacketBytes - 4>;

// Repeats the text over all 184 payload bytes; the text must not be empty, since its length is the
// divisor.
Filler repeated(std::string_view text) {
    Filler filler{};
    for (std::size_t i = 0; i < filler.size(); ++i) {
        filler[i] = static_cast<std::uint8_t>(text[i % text.size()]);
    }
    return filler;
}

const Filler kVideoFiller = repeated("KELVARIONE VIDEO ");
const Filler kAudioFiller = repeated("KELVARIONE AUDIO ");

// Copies the filler's first end - from bytes, so every payload's text starts at the text's start
// whatever the header size. The span must not exceed 184 bytes.
void fillText(std::uint8_t* from, std::uint8_t* end, const Filler& filler) {
    std::memcpy(from, filler.data(), static_cast<std::size_t>(end - from));
}

// Converts seconds to the 90 kHz clock, wrapped to its 33 bits; 1.5 s gives 135000.
std::uint64_t ticks90k(double seconds) {
    return static_cast<std::uint64_t>(seconds * 90000) & ((std::uint64_t{1} << 33) - 1);
}

// One full PCR cycle: 2^33 base ticks times 300 extension ticks at 27 MHz, about 26.5 hours.
constexpr std::uint64_t kPcrCycle = (std::uint64_t{1} << 33) * 300;
constexpr double kPcrHz = 27'000'000;
// Longer than any PCR interval a stream keeps; a longer step is a discontinuity.
constexpr double kMaxPcrStepSeconds = 1.0;

// PID 0x1FFF, payload only, counter 0, payload all 0xFF.
void putNull(std::uint8_t* packet) {
    const std::uint8_t null[] = {0x47, 0x1F, 0xFF, 0x10};
    std::memcpy(packet, null, sizeof null);
    std::memset(packet + sizeof null, 0xFF, kTsPacketBytes - sizeof null);
}

// The PCR of a packet's adaptation field, in 27 MHz ticks.
std::optional<std::uint64_t> pcrOf(const std::uint8_t* p) {
    // Needs an adaptation field, a length from 7 to 183 (room for the flags and six PCR bytes) and
    // the PCR flag. The 33-bit base runs from byte 6 to the top bit of byte 10, and the 9-bit
    // extension follows it.
    if ((p[3] & 0x20) == 0 || p[4] < 7 || p[4] > 183 || (p[5] & 0x10) == 0) {
        return std::nullopt;
    }
    const std::uint64_t base = (std::uint64_t{p[6]} << 25) | (std::uint64_t{p[7]} << 17) |
                               (std::uint64_t{p[8]} << 9) | (std::uint64_t{p[9]} << 1) |
                               (p[10] >> 7);
    const std::uint64_t extension = ((p[10] & 1u) << 8) | p[11];
    return base * 300 + extension;
}

// The inverse of pcrOf; 0x7E fills the six reserved bits with ones.
void putPcr(std::uint8_t* p, std::uint64_t pcr) {
    const std::uint64_t base = pcr / 300;
    const std::uint64_t extension = pcr % 300;
    p[6] = static_cast<std::uint8_t>(base >> 25);
    p[7] = static_cast<std::uint8_t>(base >> 17);
    p[8] = static_cast<std::uint8_t>(base >> 9);
    p[9] = static_cast<std::uint8_t>(base >> 1);
    p[10] = static_cast<std::uint8_t>(((base & 1) << 7) | 0x7E | (extension >> 8));
    p[11] = static_cast<std::uint8_t>(extension);
}

// Reads a 5-byte PTS or DTS field, adds the shift modulo 2^33, and writes it back. The 0xF1 mask
// keeps byte 0's prefix and marker, and the marker bits are set again.
void shiftTimestamp(std::uint8_t* q, std::uint64_t shift) {
    std::uint64_t value = (std::uint64_t{(q[0] >> 1) & 7u} << 30) | (std::uint64_t{q[1]} << 22) |
                          ((std::uint64_t{q[2]} >> 1) << 15) | (std::uint64_t{q[3]} << 7) |
                          (q[4] >> 1);
    value = (value + shift) & ((std::uint64_t{1} << 33) - 1);
    q[0] = static_cast<std::uint8_t>((q[0] & 0xF1) | ((value >> 29) & 0x0E));
    q[1] = static_cast<std::uint8_t>(value >> 22);
    q[2] = static_cast<std::uint8_t>(((value >> 14) & 0xFE) | 1);
    q[3] = static_cast<std::uint8_t>(value >> 7);
    q[4] = static_cast<std::uint8_t>(((value << 1) & 0xFE) | 1);
}

// Moves the PTS and DTS of a PES header that starts in this packet.
void shiftPesClocks(std::uint8_t* p, std::uint64_t shift90k) {
    // The PES header starts after the adaptation field when there is one (5 + its length),
    // otherwise right after the 4-byte header. It must begin with 00 00 01 and have 14 bytes of
    // room in the packet.
    const std::size_t at = (p[3] & 0x20) != 0 ? 5u + p[4] : 4u;
    if (at + 14 > kTsPacketBytes || p[at] != 0 || p[at + 1] != 0 || p[at + 2] != 1) {
        return;
    }
    const std::uint8_t id = p[at + 3];
    // The listed stream ids, and headers whose byte 6 lacks the 10 marker bits, carry no PTS or
    // DTS fields, so nothing is moved.
    if (id == 0xBC || id == 0xBE || id == 0xBF || (id >= 0xF0 && id <= 0xF2) || id == 0xF8 ||
        id == 0xFF || (p[at + 6] & 0xC0) != 0x80) {
        return;  // no optional header
    }
    // The top two flag bits: 2 means a PTS at offset 9; 3 adds a DTS at offset 14, which is moved
    // only if it also fits in the packet.
    const unsigned flags = p[at + 7] >> 6;
    if ((flags & 2) != 0) {
        shiftTimestamp(p + at + 9, shift90k);
    }
    if (flags == 3 && at + 19 <= kTsPacketBytes) {
        shiftTimestamp(p + at + 14, shift90k);
    }
}

}  // namespace

// Bitwise, high bit first, with no table and no final XOR. Running it over a section including its
// stored CRC gives 0.
std::uint32_t crc32Mpeg2(const std::uint8_t* data, std::size_t count) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= std::uint32_t{data[i]} << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000) != 0 ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
        }
    }
    return crc;
}

// Builds the three tables once; next only copies them. Bit rates below 1 bit/s are raised to 1 so
// slot times stay finite.
SyntheticTs::SyntheticTs(double bitsPerSecond) : m_bitsPerSecond(std::max(bitsPerSecond, 1.0)) {
    // Version 0, current, one section.
    std::vector<std::uint8_t> pat;
    put16(pat, kTsId);
    pat.insert(pat.end(), {0xC1, 0x00, 0x00});
    put16(pat, kProgram);
    // The 0xE000 and 0xF000 ORs set the reserved bits above 13-bit PIDs and 12-bit lengths.
    put16(pat, 0xE000 | kPmtPid);
    m_patLength = makeSection(m_pat.data(), 0x00, 0xB0, pat);

    std::vector<std::uint8_t> pmt;
    put16(pmt, kProgram);
    pmt.insert(pmt.end(), {0xC1, 0x00, 0x00});
    put16(pmt, 0xE000 | kVideoPid);  // PCR PID
    put16(pmt, 0xF000);              // no program descriptors
    pmt.push_back(0x1B);             // H.264
    put16(pmt, 0xE000 | kVideoPid);
    put16(pmt, 0xF000);
    pmt.push_back(0x03);  // MPEG-1 audio
    put16(pmt, 0xE000 | kAudioPid);
    put16(pmt, 0xF000);
    m_pmtLength = makeSection(m_pmt.data(), 0x02, 0xB0, pmt);

    std::vector<std::uint8_t> descriptor{0x01};  // digital television
    putText(descriptor, "Kelvarione");
    putText(descriptor, "QO-100 Test");
    std::vector<std::uint8_t> sdt;
    put16(sdt, kTsId);
    sdt.insert(sdt.end(), {0xC1, 0x00, 0x00});
    put16(sdt, kNetworkId);
    sdt.push_back(0xFF);
    put16(sdt, kProgram);
    sdt.push_back(0xFC);  // no EIT
    // The loop length covers the service descriptor's tag and length bytes plus its body.
    const std::size_t loop = descriptor.size() + 2;
    put16(sdt, 0x8000 | static_cast<unsigned>(loop));  // running, not scrambled
    sdt.push_back(0x48);                               // service descriptor
    sdt.push_back(static_cast<std::uint8_t>(descriptor.size()));
    sdt.insert(sdt.end(), descriptor.begin(), descriptor.end());
    // 0xF0 sets the SDT's reserved-future-use bit, where the PAT and PMT use 0xB0.
    m_sdtLength = makeSection(m_sdt.data(), 0x42, 0xF0, sdt);
}

// Writes the header with the PID's current continuity counter, then steps that counter modulo 16.
// Every packet built here has a payload, so the counter advances on each one. Returns the header
// size, 4.
std::uint8_t SyntheticTs::header(std::uint8_t* packet, std::uint16_t pid, bool unitStart,
                                 bool adaptation) {
    packet[0] = 0x47;
    packet[1] = static_cast<std::uint8_t>((unitStart ? 0x40 : 0) | (pid >> 8));
    packet[2] = static_cast<std::uint8_t>(pid);
    packet[3] = static_cast<std::uint8_t>((adaptation ? 0x30 : 0x10) | (m_continuity[pid] & 0x0F));
    m_continuity[pid] = static_cast<std::uint8_t>((m_continuity[pid] + 1) & 0x0F);
    return 4;
}

// A section that fits in one packet: the unit start bit is set, pointer field 0 puts the section
// right after it, and 0xFF stuffing follows. The length must be at most 183.
void SyntheticTs::queueSection(std::uint16_t pid, const std::uint8_t* section, std::size_t length) {
    TsPacket& packet = m_pending.emplace_back();
    packet.fill(0xFF);
    const std::size_t at = header(packet.data(), pid, true, false);
    packet[at] = 0;  // pointer field
    std::memcpy(packet.data() + at + 1, section, length);
}

void SyntheticTs::next(std::uint8_t* packet) {
    // The slot's time at the bit rate, so the content depends only on how many packets have gone
    // out; at 1 Mbit/s, slot 1000 falls at 1.504 s.
    const double t = static_cast<double>(m_slot++) * kBitsPerPacket / m_bitsPerSecond;
    // A round is queued only once the previous round has drained and round n's time, n × 0.1 s,
    // has come.
    if (m_pending.empty() && t >= static_cast<double>(m_tableRounds) * kTablePeriodSeconds) {
        queueSection(0x0000, m_pat.data(), m_patLength);
        queueSection(kPmtPid, m_pmt.data(), m_pmtLength);
        if (m_tableRounds % kSdtEveryRounds == 0) {
            queueSection(kSdtPid, m_sdt.data(), m_sdtLength);
        }
        ++m_tableRounds;
    }
    // Tables first, then audio against its 10 % and video against its 60 %, else a null packet. At
    // 1 Mbit/s and t = 1.504 s, audio is due while fewer than 100 packets (150400 bits / 1504)
    // have gone out.
    if (!m_pending.empty()) {
        std::memcpy(packet, m_pending.front().data(), kTsPacketBytes);
        m_pending.pop_front();
    } else if (static_cast<double>(m_audioPackets) * kBitsPerPacket <
               t * kAudioShare * m_bitsPerSecond) {
        audio(packet, t);
    } else if (static_cast<double>(m_videoPackets) * kBitsPerPacket <
               t * kVideoShare * m_bitsPerSecond) {
        video(packet, t);
    } else {
        putNull(packet);
    }
}

void SyntheticTs::video(std::uint8_t* packet, double t) {
    // Every 16th video packet, starting with the first, opens a PES and carries the PCR.
    const bool start = m_videoPackets++ % kVideoPacketsPerPes == 0;
    std::size_t at = header(packet, kVideoPid, start, start);
    if (start) {
        // Adaptation field with the PCR (extension 0), the PTS 100 ms ahead of it.
        const std::uint64_t base = ticks90k(t);
        const std::uint8_t field[] = {7,
                                      0x10,
                                      static_cast<std::uint8_t>(base >> 25),
                                      static_cast<std::uint8_t>(base >> 17),
                                      static_cast<std::uint8_t>(base >> 9),
                                      static_cast<std::uint8_t>(base >> 1),
                                      static_cast<std::uint8_t>(((base & 1) << 7) | 0x7E),
                                      0x00};
        std::memcpy(packet + at, field, sizeof field);
        at += sizeof field;
        // A PES length of 0 leaves video PES length open. After the 8-byte field and the 14-byte
        // header, 162 payload bytes remain.
        at += putPesHeader(packet + at, 0xE0, 0, ticks90k(t + 0.1));
    }
    fillText(packet + at, packet + kTsPacketBytes, kVideoFiller);
}

void SyntheticTs::audio(std::uint8_t* packet, double t) {
    // Every 4th audio packet opens a PES with no adaptation field, so the declared length matches
    // the 170 + 3 × 184 payload bytes exactly.
    const bool start = m_audioPackets++ % kAudioPacketsPerPes == 0;
    std::size_t at = header(packet, kAudioPid, start, false);
    if (start) {
        at += putPesHeader(packet + at, 0xC0, kAudioPesLength, ticks90k(t + 0.1));
    }
    fillText(packet + at, packet + kTsPacketBytes, kAudioFiller);
}

std::unique_ptr<FileTs> FileTs::open(const std::string& path, std::string& error,
                                     double channelBitsPerSecond) {
    // Opening a FIFO would wait for a writer, and a device may never end: only plain files serve.
    std::error_code ignored;
    const auto type = std::filesystem::status(path, ignored).type();
    // A missing path passes here and then fails to open below, giving "cannot be opened".
    if (type != std::filesystem::file_type::not_found &&
        type != std::filesystem::file_type::regular) {
        error = "is not a regular file";
        return nullptr;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot be opened";
        return nullptr;
    }
    // Only the first packet is checked: it must be whole and start with the sync byte.
    TsPacket first{};
    file.read(reinterpret_cast<char*>(first.data()), kTsPacketBytes);
    if (file.gcount() != static_cast<std::streamsize>(kTsPacketBytes)) {
        error = "holds no whole 188-byte packet";
        return nullptr;
    }
    if (first[0] != 0x47) {
        error = "does not start with the sync byte 0x47";
        return nullptr;
    }
    // Rewinds so that the checked first packet is handed out too.
    file.seekg(0);
    std::unique_ptr<FileTs> source(new FileTs(std::move(file)));
    if (channelBitsPerSecond > 0) {
        // One slot's length on the channel; without a channel rate, no clock is read and nothing
        // is paced.
        source->m_secondsPerSlot = kBitsPerPacket / channelBitsPerSecond;
        source->readClock();
    }
    return source;
}

void FileTs::readClock() {
    struct Pcr {
        std::uint64_t packet;
        std::uint64_t value;
    };
    // Only PCRs from the first PID seen carrying one are kept, each with its packet index; the
    // file is then rewound.
    std::vector<Pcr> pcrs;
    int pcrPid = -1;
    std::uint64_t count = 0;
    TsPacket packet{};
    while (m_file.read(reinterpret_cast<char*>(packet.data()), kTsPacketBytes)) {
        const int pid = static_cast<int>(((packet[1] & 0x1Fu) << 8) | packet[2]);
        if (const auto pcr = pcrOf(packet.data()); pcr && (pcrPid < 0 || pid == pcrPid)) {
            pcrPid = pid;
            pcrs.push_back({count, *pcr});
        }
        ++count;
    }
    m_file.clear();
    m_file.seekg(0);

    // The mean rate from the steps that look like a running clock; a step back or a jump
    // (a discontinuity in the file) is paced at that rate instead.
    const auto stepSeconds = [&](std::size_t i) {
        // Computed modulo the PCR cycle so that a wrap counts forward: a step from kPcrCycle -
        // 27000000 to 0 is 1 s.
        return static_cast<double>((pcrs[i].value + kPcrCycle - pcrs[i - 1].value) % kPcrCycle) /
               kPcrHz;
    };
    // A zero step, or one longer than 1 s (including a step back, which wraps to nearly a full
    // cycle), is a discontinuity.
    const auto isClock = [](double step) { return step > 0 && step <= kMaxPcrStepSeconds; };
    double seconds = 0;
    std::uint64_t packets = 0;
    for (std::size_t i = 1; i < pcrs.size(); ++i) {
        if (isClock(stepSeconds(i))) {
            seconds += stepSeconds(i);
            packets += pcrs[i].packet - pcrs[i - 1].packet;
        }
    }
    // With fewer than two PCRs, or no running step, m_passSeconds stays 0 and next hands out
    // packets unpaced.
    if (packets == 0) {
        return;  // no clock: the file goes out back to back
    }
    // For example, two 0.1 s steps spanning 100 packets give 2 ms per packet.
    m_secondsPerPacket = seconds / static_cast<double>(packets);
    // Anchors: packet 0 at 0 s, then each PCR's packet. A discontinuity advances the time by its
    // packet distance at the mean rate.
    m_anchors.push_back({0, 0});
    double at = static_cast<double>(pcrs[0].packet) * m_secondsPerPacket;
    if (pcrs[0].packet > 0) {
        m_anchors.push_back({pcrs[0].packet, at});
    }
    for (std::size_t i = 1; i < pcrs.size(); ++i) {
        const double step = stepSeconds(i);
        at += isClock(step)
                  ? step
                  : static_cast<double>(pcrs[i].packet - pcrs[i - 1].packet) * m_secondsPerPacket;
        m_anchors.push_back({pcrs[i].packet, at});
    }
    // Packets after the last PCR are timed at the mean rate. The final anchor, one past the end,
    // is the pass length, when the next pass's first packet is due.
    m_passSeconds = at + static_cast<double>(count - pcrs.back().packet) * m_secondsPerPacket;
    m_anchors.push_back({count, m_passSeconds});
}

double FileTs::packetSeconds(std::uint64_t index) {
    while (m_anchor + 1 < m_anchors.size() && m_anchors[m_anchor + 1].packet <= index) {
        ++m_anchor;
    }
    const Anchor& from = m_anchors[m_anchor];
    if (m_anchor + 1 == m_anchors.size()) {
        // The file grew since it was read: its mean rate.
        return from.seconds + static_cast<double>(index - from.packet) * m_secondsPerPacket;
    }
    const Anchor& to = m_anchors[m_anchor + 1];
    return from.seconds + static_cast<double>(index - from.packet) * (to.seconds - from.seconds) /
                              static_cast<double>(to.packet - from.packet);
}

void FileTs::next(std::uint8_t* packet) {
    const bool paced = m_passSeconds > 0 && m_secondsPerSlot > 0;
    if (paced) {
        // `due` adds one pass length per finished pass; pass 2 of a 10 s file adds 20 s. A packet
        // not yet due gives a null packet, and the same file packet is tried in the next slot.
        const double now = static_cast<double>(m_slot++) * m_secondsPerSlot;
        const double due = static_cast<double>(m_pass) * m_passSeconds + packetSeconds(m_index);
        if (due > now) {
            putNull(packet);
            return;
        }
    }
    auto* out = reinterpret_cast<char*>(packet);
    // End of file, or a partial last packet, rewinds, resets the index and anchor, counts a pass
    // and reads again.
    if (!m_file.read(out, kTsPacketBytes)) {
        m_file.clear();
        m_file.seekg(0);
        m_index = 0;
        m_anchor = 0;
        ++m_pass;
        m_file.read(out, kTsPacketBytes);
    }
    if (m_file.gcount() != static_cast<std::streamsize>(kTsPacketBytes)) {
        // The file shrank under us: keep the rate with null packets.
        putNull(packet);
        m_file.clear();
        m_file.seekg(0);
        return;
    }
    ++m_index;
    // Only clocked files carry counters and timestamps across passes.
    if (m_passSeconds > 0) {
        carryOn(packet);
    }
}

// On the first pass this only records each PID's last counter. Later, a PID's first packet in a
// pass sets a shift that makes it follow that record, plus 1 when it carries a payload, since
// counters step only then. For example, last counter 9 and a new counter of 3 give a shift of (10
// - 3) & 15 = 7.
void FileTs::carryOn(std::uint8_t* packet) {
    const unsigned pid = ((packet[1] & 0x1Fu) << 8) | packet[2];
    if (packet[0] != 0x47 || pid == 0x1FFF) {
        return;
    }
    const bool payload = (packet[3] & 0x10) != 0;
    if (m_pass > 0) {
        if (m_passOfShift[pid] != m_pass) {
            // The first packet of this PID in the pass follows on from the pass before.
            m_passOfShift[pid] = m_pass;
            const unsigned wanted = m_lastCounter[pid] + (payload ? 1u : 0u);
            m_counterShift[pid] = static_cast<std::uint8_t>((wanted - packet[3]) & 0x0F);
        }
        packet[3] = static_cast<std::uint8_t>((packet[3] & 0xF0) |
                                              ((packet[3] + m_counterShift[pid]) & 0x0F));
        // The shift is whole passes in 27 MHz ticks, and PTS and DTS take the same shift in 90 kHz
        // ticks. Pass 2 of a 10 s file adds 540000000 and 1800000.
        const auto shift = static_cast<std::uint64_t>(
                               std::llround(static_cast<double>(m_pass) * m_passSeconds * kPcrHz)) %
                           kPcrCycle;
        if (const auto pcr = pcrOf(packet)) {
            putPcr(packet, (*pcr + shift) % kPcrCycle);
        }
        // Only a unit-start packet with a payload can hold a PES header; shiftPesClocks checks
        // further.
        if ((packet[1] & 0x40) != 0 && payload) {
            shiftPesClocks(packet, shift / 300);
        }
    }
    // Recorded after the shift, so the next pass follows on from the counter actually sent.
    m_lastCounter[pid] = packet[3] & 0x0F;
}

}  // namespace sim
