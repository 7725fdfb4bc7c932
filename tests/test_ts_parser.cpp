/*
 * Builds MPEG transport stream packets and PSI/SI sections byte by byte, feeds them to the parser
 * and checks the tables it fills. Small helpers build a long-form section with its CRC, PAT, PMT
 * and SDT bodies, and packets with an optional adaptation field; packetize spreads a section over
 * packets behind a pointer field. dispatchAll sends packets one at a time through DispatchTsPacket
 * into fresh DvbTables and collects the analysis log, and each crafted stream case pairs a packet
 * list with its own check. Later tests fill an AnalysisCapture block by block to drive AnalyseTS,
 * compare both table resets with new tables, and check the text dump of a capture.
 */
#include "stream/ts_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace stream;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Packet = std::array<std::uint8_t, TsPacketSize>;
using Packets = std::vector<Packet>;

// Appends the CRC most significant byte first, so a CRC over the whole result leaves a residue of
// zero, which the CRC test checks.
Bytes withCrc(Bytes bytes) {
    const std::uint32_t crc = Crc32Mpeg2(bytes);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(crc >> shift));
    return bytes;
}

// A long-form section with a correct CRC.
Bytes section(std::uint8_t tableId, std::uint16_t extension, std::uint8_t version, bool current,
              const Bytes& body, std::uint8_t number = 0, std::uint8_t last = 0) {
    // The section length counts every byte after the length field: extension (2), version byte,
    // section number and last section number (5 together), then the body and the 4-byte CRC. A PAT
    // with two programs has an 8-byte body, so its length is 17 and the section 20 bytes in all.
    const std::size_t length = 5 + body.size() + 4;
    // 0xB0 sets the syntax indicator and reserved bits above the 12-bit length. The version byte
    // keeps five version bits above the current flag under two reserved bits, so version 1 and
    // current give 0xC3.
    Bytes s{tableId,
            static_cast<std::uint8_t>(0xB0 | length >> 8),
            static_cast<std::uint8_t>(length),
            static_cast<std::uint8_t>(extension >> 8),
            static_cast<std::uint8_t>(extension),
            static_cast<std::uint8_t>(0xC0 | (version & 0x1F) << 1 | (current ? 1 : 0)),
            number,
            last};
    s.insert(s.end(), body.begin(), body.end());
    // The CRC covers the header and body, so changing any byte before it makes the check fail.
    return withCrc(s);
}

// Writes the low 16 bits of value, most significant byte first.
void put16(Bytes& b, unsigned value) {
    b.push_back(static_cast<std::uint8_t>(value >> 8));
    b.push_back(static_cast<std::uint8_t>(value));
}

Bytes patSection(const std::vector<std::pair<unsigned, unsigned>>& programs, bool current = true) {
    Bytes body;
    for (auto [number, pid] : programs) {
        put16(body, number);
        // 0xE000 fills the three reserved bits above the 13-bit PID, so only the PID reaches the
        // parser.
        put16(body, 0xE000 | pid);
    }
    // Transport stream id 1 and version 0 for every PAT built here; only programs and the current
    // flag change.
    return section(TableIdPat, 1, 0, current, body);
}

Bytes descriptor(std::uint8_t tag, const Bytes& bytes) {
    // The length byte keeps only the low 8 bits of the size, so descriptor bodies here stay short.
    Bytes d{tag, static_cast<std::uint8_t>(bytes.size())};
    d.insert(d.end(), bytes.begin(), bytes.end());
    return d;
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

struct Es {
    std::uint8_t type;
    unsigned pid;
    Bytes descriptors;
};

// Lays out a PMT body: PCR PID, an empty program info loop (length 0 under reserved bits 0xF000),
// then each stream's type, PID and ES info length followed by its descriptors. Bytes 7 and 8 of
// the result are the first stream's ES info length.
Bytes pmtBody(unsigned pcr, const std::vector<Es>& streams) {
    Bytes body;
    put16(body, 0xE000 | pcr);
    put16(body, 0xF000);
    for (const Es& es : streams) {
        body.push_back(es.type);
        put16(body, 0xE000 | es.pid);
        put16(body, 0xF000 | es.descriptors.size());
        body.insert(body.end(), es.descriptors.begin(), es.descriptors.end());
    }
    return body;
}

Bytes pmtSection(unsigned program, unsigned pcr, const std::vector<Es>& streams,
                 std::uint8_t version = 1) {
    // The program number goes into the section's extension field.
    return section(TableIdPmt, static_cast<std::uint16_t>(program), version, true,
                   pmtBody(pcr, streams));
}

// Service type, then provider and name each behind a one-byte length, wrapped as a descriptor with
// tag 0x48; an empty provider gives length 0, which the checks read back as "not indicated".
Bytes serviceDescriptor(std::uint8_t type, const std::string& provider, const std::string& name) {
    Bytes d{type, static_cast<std::uint8_t>(provider.size())};
    d.insert(d.end(), provider.begin(), provider.end());
    d.push_back(static_cast<std::uint8_t>(name.size()));
    d.insert(d.end(), name.begin(), name.end());
    return descriptor(0x48, d);
}

struct Service {
    unsigned id;
    Bytes descriptors;
    // When zero or more, written as the descriptors loop length in place of the real size, so a
    // length can claim more bytes than the service has.
    int loopLengthOverride = -1;
};

Bytes sdtSection(const std::vector<Service>& services, std::uint8_t number = 0,
                 std::uint8_t last = 0, std::uint8_t tableId = TableIdSdtActual) {
    Bytes body;
    put16(body, 0x0001);  // original network id
    // One reserved byte ends the fixed SDT header; the service loop starts after it.
    body.push_back(0xFF);
    for (const Service& s : services) {
        put16(body, s.id);
        // Reserved bits set, the two flags below them clear.
        body.push_back(0xFC);
        const unsigned length =
            s.loopLengthOverride >= 0 ? unsigned(s.loopLengthOverride) : s.descriptors.size();
        // The high four bits hold flags and the loop length takes the low 12 bits, so an override
        // of 300 still fits.
        put16(body, 0x8000 | length);
        body.insert(body.end(), s.descriptors.begin(), s.descriptors.end());
    }
    // number and last are the section number and last section number; a last above number tells
    // the parser that more SDT sections are to come.
    return section(tableId, 1, 0, true, body, number, last);
}

// A packet; adaptationLength < 0 means no adaptation field. Unused bytes are stuffing.
Packet packet(unsigned pid, bool unitStart, unsigned continuity, const Bytes& payload,
              int adaptationLength = -1, bool hasPayload = true, Bytes adaptation = {}) {
    Packet p;
    // Everything starts as 0xFF, so bytes past the adaptation field and payload read as stuffing.
    p.fill(0xFF);
    p[0] = 0x47;
    // 0x40 is the payload unit start flag; the PID's top five bits fill the low bits of this byte.
    p[1] = static_cast<std::uint8_t>((unitStart ? 0x40 : 0) | (pid >> 8 & 0x1F));
    p[2] = static_cast<std::uint8_t>(pid);
    // Adaptation field control: 2 for an adaptation field, 1 for a payload, 3 for both, 0 for
    // neither, as the "control 0" case uses.
    const unsigned control = (adaptationLength >= 0 ? 2 : 0) | (hasPayload ? 1 : 0);
    p[3] = static_cast<std::uint8_t>(control << 4 | (continuity & 0x0F));
    std::size_t at = 4;
    if (adaptationLength >= 0) {
        // The length byte always goes in; the contents only when the length is above zero.
        p[at++] = static_cast<std::uint8_t>(adaptationLength);
        if (adaptationLength > 0) {
            // With no contents given, one zero flags byte is written and the rest of the field
            // stays stuffing.
            if (adaptation.empty())
                adaptation = {0x00};
            std::copy(adaptation.begin(), adaptation.end(), p.begin() + at);
        }
        // With a length over 183, at passes the packet end and the payload loop below writes
        // nothing.
        at += adaptationLength;
    }
    // Payload bytes that do not fit in the packet are dropped.
    for (std::size_t i = 0; i < payload.size() && at < TsPacketSize; ++i)
        p[at++] = payload[i];
    return p;
}

// Spreads a section over packets of one PID, the first with the pointer field and `lead`
// bytes (the tail of an earlier section) before it.
Packets packetize(unsigned pid, const Bytes& sec, const Bytes& lead = {}) {
    // The pointer field counts the lead bytes, so the parser skips them to reach the new section.
    Bytes first{static_cast<std::uint8_t>(lead.size())};
    first.insert(first.end(), lead.begin(), lead.end());
    // The first packet takes what its payload room leaves after the pointer field and the lead;
    // each further packet carries up to a full payload, with continuity counters 1, 2 and so on,
    // which packet masks to four bits.
    std::size_t used = std::min(sec.size(), TsMaxPayload - first.size());
    first.insert(first.end(), sec.begin(), sec.begin() + used);
    Packets out{packet(pid, true, 0, first)};
    for (unsigned cc = 1; used < sec.size(); ++cc) {
        const std::size_t n = std::min(sec.size() - used, TsMaxPayload);
        out.push_back(packet(pid, false, cc, Bytes(sec.begin() + used, sec.begin() + used + n)));
        used += n;
    }
    return out;
}

// Concatenation lets a stream case read as a sum of packet runs.
Packets operator+(Packets a, const Packets& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Packets& standardPat() {
    // Built once and shared by many cases: program 1 with its PMT on 0x100, program 2 on 0x200.
    static const Packets pat = packetize(PatPid, patSection({{1, 0x100}, {2, 0x200}}));
    return pat;
}

struct Dispatched {
    std::unique_ptr<DvbTables> tables = std::make_unique<DvbTables>();
    std::vector<std::string> log;
};

Dispatched dispatchAll(const Packets& packets) {
    Dispatched run;
    // Each log line goes into run.log while the packets are dispatched below.
    run.tables->AnalysisLog = [&log = run.log](const std::string& line) { log.push_back(line); };
    for (const Packet& p : packets)
        DispatchTsPacket(*run.tables, p);
    return run;
}

// Empty when the PID has no current PMT.
std::vector<std::uint8_t> streamTypes(const DvbTables& t, unsigned pid) {
    std::vector<std::uint8_t> types;
    if (const PmtSection* pmt = t.currentPmt(pid))
        for (const PmtStream& s : pmt->Streams)
            types.push_back(s.StreamType);
    return types;
}

// Flips the lowest bit of one byte, leaving a section whose CRC no longer matches.
Bytes flipped(Bytes b, std::size_t at) {
    b[at] ^= 0x01;
    return b;
}

}  // namespace

// 0x0376E6E7 is the standard CRC-32/MPEG-2 check value for the nine ASCII digits.
TEST(Crc32Mpeg2, CheckValueAndSectionResidue) {
    EXPECT_EQ(Crc32Mpeg2(text("123456789")), 0x0376E6E7u);
    // The stepwise form starts from the all-ones initial value and needs no final step to give the
    // same result.
    std::uint32_t stepped = 0xFFFFFFFFu;
    for (char c : std::string("123456789"))
        stepped = Crc32Mpeg2Step(stepped, static_cast<std::uint8_t>(c));
    EXPECT_EQ(stepped, 0x0376E6E7u);
    // A section followed by its own CRC gives zero, which is how a whole section can be checked.
    EXPECT_EQ(Crc32Mpeg2(withCrc(text("any section bytes"))), 0u);
}

TEST(ParseTsPacket, PayloadBounds) {
    struct Case {
        const char* name;
        Packet packet;
        bool hasPayload;
        std::size_t payloadLength;
    };
    // Payload length is 188 minus the 4-byte header minus the adaptation field with its length
    // byte: 20 leaves 163 and 183 leaves 0, which still counts as a payload when the control
    // claims one. Flags 0x12 ask for a 6-byte PCR and private data: 1 + 6 + 1 + 2 bytes fill
    // exactly 10, leaving 173. A private data length of 200 runs past the packet and the payload
    // is refused.
    const Case cases[] = {
        {"payload only", packet(0x100, true, 3, {}), true, 184},
        {"adaptation and payload", packet(0x100, false, 0, {}, 20), true, 163},
        {"adaptation only", packet(0x100, false, 0, {}, 183, false), false, 0},
        {"adaptation filling a packet that claims a payload", packet(0x100, false, 0, {}, 183),
         true, 0},
        {"adaptation longer than the packet", packet(0x100, false, 0, {}, 200), false, 0},
        {"control 0", packet(0x100, false, 0, {}, -1, false), false, 0},
        {"private data inside the packet",
         packet(0x100, false, 0, {}, 10, true, {0x12, 0, 0, 0, 0, 0, 0, 2, 0xAA, 0xBB}), true, 173},
        {"private data running past the packet", packet(0x100, false, 0, {}, 2, true, {0x02, 200}),
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedTsPacket parsed;
        EXPECT_EQ(ParseTsPacket(c.packet, parsed), c.hasPayload);
        EXPECT_EQ(parsed.PayloadLength, c.payloadLength);
        // Every case uses PID 0x100, so the PID is read even when the payload is refused.
        EXPECT_EQ(parsed.Pid, 0x100);
    }
}

// Crafted streams dispatched packet by packet into fresh tables.
struct StreamCase {
    const char* name;
    Packets packets;
    // Gets the tables and the analysis log lines after the whole stream.
    std::function<void(const DvbTables&, const std::vector<std::string>&)> check;
};

// Shows each parameter in test output by its case name.
void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class CraftedStream : public testing::TestWithParam<StreamCase> {};

// Each case runs on its own fresh tables.
TEST_P(CraftedStream, GivesTheTables) {
    const Dispatched run = dispatchAll(GetParam().packets);
    GetParam().check(*run.tables, run.log);
}

namespace {

Bytes maximalPmt() {
    // 5 header + 4 (PCR, program info) + 5 + 999 ES info + 4 CRC = 1017; pad to 1021 with the
    // program info.
    Bytes body;
    // The program info loop holds one descriptor with tag 0x0E and two zero bytes.
    put16(body, 0xE000 | 0x101);
    put16(body, 0xF000 | 4);
    body.insert(body.end(), {0x0E, 2, 0, 0});
    body.push_back(0x02);
    put16(body, 0xE000 | 0x101);
    // One stream whose 999 ES info bytes bring the section length to exactly 1021.
    put16(body, 0xF000 | 999);
    body.insert(body.end(), 999, 0x55);
    return section(TableIdPmt, 1, 1, true, body);
}

// A PMT whose program info length (40) runs past its section.
Bytes pmtLyingProgramInfo() {
    // After the length of 40 only five bytes of one stream remain before the CRC.
    Bytes body;
    put16(body, 0xE000 | 0x101);
    put16(body, 0xF000 | 40);
    body.push_back(0x02);
    put16(body, 0xE000 | 0x101);
    put16(body, 0xF000);
    return section(TableIdPmt, 1, 1, true, body);
}

std::vector<StreamCase> streamCases() {
    // Sixty programs give a 240-byte body and a 252-byte section, more than one packet holds.
    std::vector<std::pair<unsigned, unsigned>> sixty;
    for (unsigned i = 1; i <= 60; ++i)
        sixty.push_back({i, 0x100 + i});
    const Bytes bigPat = patSection(sixty);

    const Bytes pat = patSection({{1, 0x100}, {2, 0x200}});
    // A first packet whose pointer field skips every byte after it, so the section can only start
    // in the next packet.
    Bytes pointerAtEnd(TsMaxPayload, 0xFF);
    pointerAtEnd[0] = TsMaxPayload - 1;

    // CurrentPmtPid ends as the PMT PID of the last program in the PAT.
    auto patDone = [](const DvbTables& t, const std::vector<std::string>&) {
        EXPECT_TRUE(t.PatDone);
        EXPECT_EQ(t.PatProgramCount, 2);
        EXPECT_EQ(t.PidKindTable[0x100], PidKindPmt);
        EXPECT_EQ(t.PidKindTable[0x200], PidKindPmt);
        EXPECT_EQ(t.CurrentPmtPid, 0x200);
    };
    // What a stream that gives no table leaves: nothing marked, counted or done.
    auto nothing = [](const DvbTables& t, const std::vector<std::string>&) {
        EXPECT_FALSE(t.PatDone);
        EXPECT_EQ(t.PidKindTable[0x100], PidKindUnknown);
        EXPECT_EQ(t.PmtCount, 0);
        EXPECT_EQ(t.ProgramListCount, 0);
        EXPECT_FALSE(t.SdtDone);
    };
    // The PAT is taken, but no PMT on 0x100 is accepted, parsed or stored.
    auto noPmt = [](const DvbTables& t, const std::vector<std::string>&) {
        EXPECT_TRUE(t.PatDone);
        EXPECT_EQ(t.PmtCount, 0);
        EXPECT_EQ(t.ProgramListCount, 0);
        EXPECT_EQ(t.PmtParsedFlags[0x100], 0);
        EXPECT_EQ(t.currentPmt(0x100), nullptr);
    };

    // Program 1 with its PCR on its first stream's PID, and two streams.
    const Bytes onePmt = pmtSection(1, 0x101, {{0x02, 0x101, {}}, {0x04, 0x102, {}}});
    // Service 5 with a service descriptor and service 6 with none; section 0 of 0, so the last
    // one.
    const Bytes sdtOne =
        sdtSection({{5, serviceDescriptor(0x19, "", "TEST")}, {6, {}}}, /*number*/ 0, 0);

    return {
        {"PatInOnePacket", standardPat(), patDone},
        {"PatWithAChangedCrcByte", packetize(PatPid, flipped(pat, pat.size() - 1)), nothing},
        {"PatWithAChangedBodyByte", packetize(PatPid, flipped(pat, 9)), nothing},
        {"PatNotCurrentThenCurrent",
         packetize(PatPid, patSection({{7, 0x700}}, false)) + standardPat(), patDone},
        {"PatAcrossTwoPackets", packetize(PatPid, bigPat),
         [](const DvbTables& t, const std::vector<std::string>&) {
             // The 60-program PAT is put together from both packets, and its last program's PID,
             // 0x100 + 60, is the current PMT PID.
             EXPECT_TRUE(t.PatDone);
             EXPECT_EQ(t.PatProgramCount, 60);
             EXPECT_EQ(t.PidKindTable[0x101], PidKindPmt);
             EXPECT_EQ(t.CurrentPmtPid, 0x100 + 60);
         }},
        {"PatAcrossPacketsLosingTheSecond", Packets{packetize(PatPid, bigPat)[0]}, nothing},
        {"PointerFieldAtPayloadEnd",
         Packets{packet(PatPid, true, 0, pointerAtEnd), packet(PatPid, false, 1, pat)}, patDone},
        {"PointerFieldSkipsAnEarlierTail", packetize(PatPid, pat, Bytes(30, 0x33)), patDone},
        {"AdaptationFieldBeforeTheSection", Packets{packet(PatPid, true, 0, Bytes{0} + pat, 40)},
         patDone},
        {"PrivateDataPastThePacketHidesThePayload",
         Packets{packet(PatPid, true, 0, Bytes{0} + pat, 2, true, {0x02, 200})},
         [](const DvbTables& t, const std::vector<std::string>&) {
             // Private data of 200 bytes claimed in two makes the packet count as one without a
             // payload, so the PAT in it is never read.
             EXPECT_FALSE(t.PatDone);
             EXPECT_EQ(t.NoPayloadPackets, 1);
         }},
        {"AdaptationOnlyPacketsCountWithoutPayload",
         Packets{packet(PatPid, false, 0, {}, 183, false), packet(0x100, false, 0, {}, 0, false),
                 packet(PatPid, false, 0, {}, 183)},
         [](const DvbTables& t, const std::vector<std::string>&) {
             // Of the three packets only the two without the payload flag count; the third claims
             // a payload of zero bytes and is not counted.
             EXPECT_EQ(t.NoPayloadPackets, 2);
             EXPECT_FALSE(t.PatDone);
         }},
        {"SectionShorterThanItsHeader", packetize(PatPid, withCrc({TableIdPat, 0xB0, 0x05, 0x00})),
         nothing},
        {"PmtProgramAndElementaryPids", standardPat() + packetize(0x100, onePmt),
         [](const DvbTables& t, const std::vector<std::string>&) {
             // One PMT taken: program 1 listed once and mapped to 0x100, both stream PIDs marked
             // elementary; the PCR PID, being a stream PID, keeps that mark.
             EXPECT_EQ(t.ProgramListCount, 1);
             EXPECT_EQ(t.ProgramList[0], 1);
             EXPECT_EQ(t.PidKindTable[0x101], PidKindElementary);
             EXPECT_EQ(t.PidKindTable[0x102], PidKindElementary);
             EXPECT_EQ(t.ProgramToPmtPid[1], 0x100);
             EXPECT_EQ(t.PmtParsedFlags[0x100], 1);
             EXPECT_EQ(t.PmtCount, 1);
             ASSERT_NE(t.currentPmt(0x100), nullptr);
             EXPECT_EQ(t.currentPmt(0x100)->PcrPid, 0x101);
         }},
        {"PmtOnAPidThePatDidNotName", standardPat() + packetize(0x300, onePmt),
         [](const DvbTables& t, const std::vector<std::string>&) {
             // A PMT on a PID the PAT never listed is ignored, and nothing is stored at that PID.
             EXPECT_EQ(t.PmtCount, 0);
             EXPECT_EQ(t.Pmt[0x300], nullptr);
         }},
        {"PmtVersionRepeat",
         standardPat() + packetize(0x100, onePmt) + packetize(0x100, onePmt) +
             packetize(0x100, pmtSection(1, 0x101, {{0x02, 0x101, {}}, {0x04, 0x103, {}}}, 2)),
         [](const DvbTables& t, const std::vector<std::string>&) {
             // The repeated section and the version 2 section after it leave one counted PMT and
             // one program, and the new stream PID 0x103 stays unmarked.
             EXPECT_EQ(t.PmtCount, 1);
             EXPECT_EQ(t.ProgramListCount, 1);
             EXPECT_EQ(t.PidKindTable[0x103], PidKindUnknown);
         }},
        {"PmtWithoutStreamsAddsNoProgram",
         standardPat() + packetize(0x100, pmtSection(1, 0x150, {})),
         [](const DvbTables& t, const std::vector<std::string>&) {
             // A PMT with no streams counts, but its program is not listed; its PCR PID is still
             // marked as PCR.
             EXPECT_EQ(t.PmtCount, 1);
             EXPECT_EQ(t.ProgramListCount, 0);
             EXPECT_EQ(t.PidKindTable[0x150], PidKindPcr);
         }},
        {"PrivateDataStreamsTypedByDescriptors",
         standardPat() +
             packetize(
                 0x100,
                 pmtSection(1, 0x1FFF,
                            {{0x06, 0x110, descriptor(0x05, text("HEVC"))},
                             {0x06, 0x111, descriptor(0x05, text("AC-3"))},
                             {0x06, 0x112, descriptor(0x6A, {0})},
                             {0x06, 0x113, descriptor(0x7A, {0})},
                             {0x06, 0x114, descriptor(0x59, text("fra"))},
                             {0x06, 0x115, descriptor(0x0A, text("eng")) + descriptor(0x6A, {0})},
                             {0x06, 0x116, descriptor(0x45, {1}) + descriptor(0x6A, {0})},
                             {0x06, 0x117, descriptor(0x05, text("HEVCHEVCX"))},
                             {0x06, 0x118, Bytes{0x6A, 9, 0}},
                             {0x1B, 0x119, descriptor(0x6A, {0})}})),
         [](const DvbTables& t, const std::vector<std::string>&) {
             // Only streams of type 0x06 are retyped from their descriptors, in stream order; the
             // last stream keeps 0x1B. A nine-byte registration text and a descriptor whose length
             // of 9 runs past its loop leave 0x06.
             EXPECT_EQ(streamTypes(t, 0x100),
                       (std::vector<std::uint8_t>{0x24, 0x81, 0x81, 0x87, 0x00, 0x81, 0x06, 0x06,
                                                  0x06, 0x1B}));
             // A PCR PID of 0x1FFF is never marked.
             EXPECT_EQ(t.PidKindTable[0x1FFF], PidKindUnknown);
         }},
        {"MaximalSectionCompletes", standardPat() + packetize(0x100, maximalPmt()),
         [](const DvbTables& t, const std::vector<std::string>&) {
             // The 1021-byte section spans several packets and keeps all 999 descriptor bytes of
             // its one stream.
             ASSERT_NE(t.currentPmt(0x100), nullptr);
             EXPECT_EQ(t.currentPmt(0x100)->Header.SectionLength, 1021);
             ASSERT_EQ(t.currentPmt(0x100)->Streams.size(), 1u);
             EXPECT_EQ(t.currentPmt(0x100)->Streams[0].Descriptors.size(), 999u);
             EXPECT_EQ(t.PmtCount, 1);
         }},
        {"SectionLength1022IsDropped",
         standardPat() + packetize(0x100,
                                   [] {
                                       // Raises the length byte by one (0xFD to 0xFE, no carry)
                                       // and adds a byte before the CRC, then computes a new CRC
                                       // over all but the old one, so only the length of 1022 sets
                                       // the case apart.
                                       Bytes s = maximalPmt();
                                       s[2] += 1;
                                       s.insert(s.end() - 4, 0x55);
                                       return withCrc(Bytes(s.begin(), s.end() - 4));
                                   }()),
         noPmt},
        {"ProgramInfoLengthPastTheSection", standardPat() + packetize(0x100, pmtLyingProgramInfo()),
         noPmt},
        {"EsInfoLengthPastTheSection",
         standardPat() +
             packetize(
                 0x100,
                 [] {
                     // The body is patched before section() adds the CRC, so the CRC holds and
                     // only the ES info length is wrong.
                     Bytes body = pmtBody(0x101, {{0x02, 0x101, descriptor(0x0A, text("eng"))}});
                     body[7] = 0xF1;  // ES info length 0x105
                     return section(TableIdPmt, 1, 1, true, body);
                 }()),
         noPmt},
        {"PmtTruncatedByALostPacket",
         standardPat() + Packets{packetize(0x100, maximalPmt())[0]} + packetize(0x100, onePmt),
         noPmt},
        {"OutOfRangeProgramAndServiceNumbers",
         packetize(PatPid, patSection({{0x9000, 0x100}})) +
             packetize(0x100, pmtSection(0x9000, 0x101, {{0x02, 0x101, {}}})) +
             packetize(SdtPid, sdtSection({{0x2000, serviceDescriptor(1, "P", "Far")},
                                           {0xFFFF, serviceDescriptor(1, "P", "Farther")},
                                           {5, serviceDescriptor(1, "P", "Near")}})),
         [](const DvbTables& t, const std::vector<std::string>&) {
             // Program number 0x9000 is listed and mapped, but services 0x2000 and 0xFFFF get no
             // entry while service 5 after them is read; lookups out of range give "?".
             EXPECT_EQ(t.ProgramListCount, 1);
             EXPECT_EQ(t.ProgramList[0], 0x9000);
             EXPECT_EQ(t.ProgramToPmtPid[0x9000], 0x100);
             EXPECT_TRUE(t.SdtDone);
             EXPECT_EQ(t.serviceName(5), "Near");
             EXPECT_EQ(t.serviceName(0x2000), "?");
             EXPECT_EQ(t.serviceName(0x9000), "?");
             EXPECT_EQ(t.serviceType(0xFFFF), "?");
         }},
        {"SdtServiceDescriptor", packetize(SdtPid, sdtOne),
         [](const DvbTables& t, const std::vector<std::string>& log) {
             // Section 0 of 0 is the last, so SdtAllowed is cleared; an empty provider reads "not
             // indicated", a service without descriptors "?", and nothing is logged.
             EXPECT_TRUE(t.SdtDone);
             EXPECT_FALSE(t.SdtAllowed);
             EXPECT_EQ(t.serviceProvider(5), "not indicated");
             EXPECT_EQ(t.serviceName(5), "TEST");
             EXPECT_EQ(t.serviceType(5), "Advanced codec HD Digital Television Service");
             EXPECT_EQ(t.serviceName(6), "?");
             EXPECT_TRUE(log.empty());
         }},
        {"SdtNotTheLastSection",
         packetize(SdtPid, sdtSection({{5, serviceDescriptor(0x01, "Prov",
                                                             "A\x01"
                                                             "B")}},
                                      0, 1)),
         [](const DvbTables& t, const std::vector<std::string>&) {
             // Last section 1 means more sections may follow, so SdtAllowed stays set; the byte
             // 0x01 inside the name is left out.
             EXPECT_TRUE(t.SdtDone);
             EXPECT_TRUE(t.SdtAllowed);
             EXPECT_EQ(t.serviceName(5), "AB");
             EXPECT_EQ(t.serviceProvider(5), "Prov");
             EXPECT_EQ(t.serviceType(5), "Digital Television Service");
         }},
        {"SdtOfAnotherStreamIgnored",
         packetize(SdtPid, sdtSection({{5, serviceDescriptor(1, "X", "Other")}}, 0, 0, 0x46)) +
             packetize(SdtPid, sdtOne),
         [](const DvbTables& t, const std::vector<std::string>&) {
             // The section with table id 0x46 is skipped, so the name comes from the later
             // section.
             EXPECT_EQ(t.serviceName(5), "TEST");
         }},
        {"SdtPointerFieldAtPayloadEnd",
         Packets{packet(SdtPid, true, 0, pointerAtEnd), packet(SdtPid, false, 1, sdtOne)},
         [](const DvbTables& t, const std::vector<std::string>&) {
             // With the same layout that gives a PAT, the SDT is not taken: no SDT done and no
             // name.
             EXPECT_FALSE(t.SdtDone);
             EXPECT_EQ(t.serviceName(5), "?");
         }},
        {"SdtFirstDescriptorNotAServiceDescriptor",
         packetize(SdtPid,
                   sdtSection({{5, descriptor(0x4C, {1, 2})},
                               {6, descriptor(0x5D, {0}) + serviceDescriptor(1, "P", "Second")}})),
         [](const DvbTables& t, const std::vector<std::string>& log) {
             // A first descriptor that is not a service descriptor is logged, and service 6's
             // service descriptor after one is not read, so its name stays "?".
             EXPECT_TRUE(t.SdtDone);
             EXPECT_EQ(t.serviceName(6), "?");
             EXPECT_EQ(log, (std::vector<std::string>{
                                "Timeshift Service descriptor tag $4C trouvé dans SDT mais "
                                "non décodé",
                                "Service descriptor tag pas trouvé: 5D"}));
         }},
        {"SdtLyingLengths",
         packetize(SdtPid, sdtSection({{5, serviceDescriptor(1, "P", "Good")},
                                       {6, descriptor(0x48, {1, 40, 'P', 1, 'N'})},
                                       {7, serviceDescriptor(1, "P", "Cut"), 300},
                                       {8, serviceDescriptor(1, "P", "After")}})),
         [](const DvbTables& t, const std::vector<std::string>&) {
             // A provider length of 40 inside a 5-byte descriptor and a loop length of 300 each
             // leave their service unnamed, and service 8 after them is not read either.
             EXPECT_TRUE(t.SdtDone);
             EXPECT_EQ(t.serviceName(5), "Good");
             EXPECT_EQ(t.serviceName(6), "?");
             EXPECT_EQ(t.serviceName(7), "?");
             EXPECT_EQ(t.serviceName(8), "?");
         }},
    };
}

}  // namespace

// Each case becomes a separate test named after it.
INSTANTIATE_TEST_SUITE_P(TsParser, CraftedStream, testing::ValuesIn(streamCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

namespace {

// A multiplex of three programs with a network entry, null packets and an SDT.
Packets multiplex() {
    // Null packets and an adaptation-only packet on 0x101 are mixed in; program 0 names PID 0x10,
    // which the checks expect left unmarked.
    const Packet null = packet(NullPid, false, 0, {});
    return Packets{null} +
           packetize(PatPid, patSection({{0, 0x10}, {1, 0x100}, {2, 0x200}, {3, 0x300}})) +
           packetize(0x100, pmtSection(1, 0x1FFF, {{0x02, 0x101, {}}, {0x03, 0x102, {}}})) +
           Packets{null, packet(0x101, true, 0, {}, 183, false)} +
           packetize(0x200, pmtSection(2, 0x210, {{0x1B, 0x201, {}}, {0x0F, 0x202, {}}})) +
           packetize(0x300, pmtSection(3, 0x301,
                                       {{0x06, 0x301, descriptor(0x05, text("HEVC"))},
                                        {0x06, 0x302, descriptor(0x6A, {0})},
                                        {0x04, 0x303, {}}})) +
           packetize(SdtPid, sdtSection({{1, serviceDescriptor(0x01, "Club", "Mpeg Two")},
                                         {2, serviceDescriptor(0x19, "Club", "Avc Station")},
                                         {3, serviceDescriptor(0x1F, "", "Hevc Station")}}));
}

// Checks the whole multiplex: three programs in PAT order with their PMT PIDs, a PCR mark only for
// 0x210, which no stream uses, and program 3's private streams retyped from their descriptors.
void expectMultiplex(const DvbTables& t) {
    EXPECT_EQ(t.PatProgramCount, 3);
    EXPECT_EQ(t.PmtCount, 3);
    ASSERT_EQ(t.ProgramListCount, 3);
    EXPECT_EQ((std::vector<std::uint16_t>(t.ProgramList.begin(), t.ProgramList.begin() + 3)),
              (std::vector<std::uint16_t>{1, 2, 3}));
    EXPECT_EQ(t.ProgramToPmtPid[1], 0x100);
    EXPECT_EQ(t.ProgramToPmtPid[2], 0x200);
    EXPECT_EQ(t.ProgramToPmtPid[3], 0x300);
    // The PID of program 0 in the PAT is not taken as a PMT PID.
    EXPECT_EQ(t.PidKindTable[0x10], PidKindUnknown);
    EXPECT_EQ(t.PidKindTable[0x210], PidKindPcr);
    EXPECT_EQ(streamTypes(t, 0x100), (std::vector<std::uint8_t>{0x02, 0x03}));
    EXPECT_EQ(streamTypes(t, 0x200), (std::vector<std::uint8_t>{0x1B, 0x0F}));
    EXPECT_EQ(streamTypes(t, 0x300), (std::vector<std::uint8_t>{0x24, 0x81, 0x04}));
    EXPECT_EQ(t.currentPmt(0x300)->Streams[1].ElementaryPid, 0x302);
    EXPECT_TRUE(t.SdtDone);
    EXPECT_EQ(t.serviceName(1), "Mpeg Two");
    EXPECT_EQ(t.serviceName(2), "Avc Station");
    EXPECT_EQ(t.serviceName(3), "Hevc Station");
    EXPECT_EQ(t.serviceProvider(2), "Club");
    EXPECT_EQ(t.serviceProvider(3), "not indicated");
    EXPECT_EQ(t.serviceType(3), "HEVC Digital Television Service");
}

void fillCapture(AnalysisCapture& capture, Packets packets) {
    // Null packets pad the list to a whole number of blocks, since the capture counts only blocks.
    while (packets.size() % TsPacketsPerBlock)
        packets.push_back(packet(NullPid, false, 0, {}));
    for (std::size_t i = 0; i < packets.size(); ++i)
        std::copy(packets[i].begin(), packets[i].end(),
                  capture.AnalysisRing[i / TsPacketsPerBlock].begin() +
                      (i % TsPacketsPerBlock) * TsPacketSize);
    // The count is in blocks, not packets.
    capture.AnalysisCount = static_cast<std::uint16_t>(packets.size() / TsPacketsPerBlock);
}

}  // namespace

TEST(TsParser, MultiplexGivesProgramsPidsTypesAndNames) {
    expectMultiplex(*dispatchAll(multiplex()).tables);
}

TEST(AnalyseTS, EveryPassOverTheCaptureCountsItsPacketsWithoutPayload) {
    auto capture = std::make_unique<AnalysisCapture>();
    // An adaptation-only packet on 0x40 adds one more packet without payload to each pass.
    const Packet noPayload = packet(0x40, false, 0, {}, 183, false);
    fillCapture(*capture, multiplex() + Packets{noPayload});
    const std::uint16_t blocks = capture->AnalysisCount;

    const auto owner = std::make_unique<DvbTables>();
    DvbTables& t = *owner;
    AnalyseTS(*capture, t);
    // Each pass adds the same count, so later passes are checked against multiples of it.
    const std::uint16_t perPass = t.NoPayloadPackets;
    ASSERT_GT(perPass, 0);
    // The tables are done after the first pass; the count goes on.
    AnalyseTS(*capture, t);
    AnalyseTS(*capture, t);
    expectMultiplex(t);
    EXPECT_EQ(t.NoPayloadPackets, 3 * perPass);

    // Blocks beyond the count are not read.
    for (std::size_t i = 0; i < TsPacketsPerBlock; ++i) {
        // The block just past the count: one payload-less packet first, then null packets.
        const Packet p = i == 0 ? noPayload : packet(NullPid, false, 0, {});
        std::copy(p.begin(), p.end(), capture->AnalysisRing[blocks].begin() + i * TsPacketSize);
    }
    AnalyseTS(*capture, t);
    EXPECT_EQ(t.NoPayloadPackets, 4 * perPass);
    // Once counted, that block adds exactly its one payload-less packet.
    capture->AnalysisCount = blocks + 1;
    AnalyseTS(*capture, t);
    EXPECT_EQ(t.NoPayloadPackets, 5 * perPass + 1);

    // The count wraps from 65535 to 0.
    t.NoPayloadPackets = 65535;
    // Refilling gives one block whose first packet has no payload, so one pass adds 1 to 65535.
    fillCapture(*capture, Packets{noPayload});
    AnalyseTS(*capture, t);
    EXPECT_EQ(t.NoPayloadPackets, 0);
}

namespace {

// Every table a reset clears, compared with new tables.
void expectAsNew(const DvbTables& t) {
    const auto owner = std::make_unique<DvbTables>();
    const DvbTables& fresh = *owner;
    // Each PMT slot must be released, PID by PID.
    for (std::size_t pid = 0; pid < PidCount; ++pid)
        EXPECT_EQ(t.Pmt[pid], nullptr) << pid;
    // The fixed-size tables must equal those of new tables, element by element.
    EXPECT_EQ(t.PidKindTable, fresh.PidKindTable);
    EXPECT_EQ(t.PmtParsedFlags, fresh.PmtParsedFlags);
    EXPECT_EQ(t.ProgramList, fresh.ProgramList);
    EXPECT_EQ(t.ProgramToPmtPid, fresh.ProgramToPmtPid);
    EXPECT_EQ(t.ServiceProviderTexts, fresh.ServiceProviderTexts);
    EXPECT_EQ(t.ServiceNameTexts, fresh.ServiceNameTexts);
    EXPECT_EQ(t.ServiceTypeTexts, fresh.ServiceTypeTexts);
    // Neither the PAT nor the SDT assembler may keep a section begun before the reset.
    EXPECT_FALSE(t.Pat.Started);
    EXPECT_FALSE(t.Sdt.Started);
}

}  // namespace

TEST(DvbTables, ResetForgetsEverythingButTheCallersFlags) {
    // The full reset, and the one that visits only what the parser wrote.
    for (auto reset : {&ResetDvbTables, &ResetTouchedDvbTables}) {
        SCOPED_TRACE(reset == &ResetDvbTables ? "full" : "touched");
        Dispatched run = dispatchAll(multiplex());
        DvbTables& t = *run.tables;
        // Both resets must give the same observable state.
        reset(t);
        EXPECT_EQ(t.currentPmt(0x100), nullptr);
        EXPECT_EQ(t.PidKindTable[0x100], PidKindUnknown);
        EXPECT_EQ(t.PidKindTable[0x101], PidKindUnknown);
        EXPECT_EQ(t.PmtParsedFlags[0x100], 0);
        // A forgotten program maps back to NullPid.
        EXPECT_EQ(t.ProgramToPmtPid[1], NullPid);
        EXPECT_EQ(t.ProgramListCount, 0);
        EXPECT_EQ(t.PmtCount, 0);
        EXPECT_EQ(t.PatProgramCount, 0);
        EXPECT_EQ(t.serviceName(1), "?");
        expectAsNew(t);
        EXPECT_TRUE(t.PatDone);  // the analysis clears these itself

        // With the flags cleared as a new analysis does, the same stream gives the same tables.
        t.PatDone = t.SdtDone = false;
        // SdtAllowed is set again so the SDT in the replay is taken, and the replay must give the
        // same tables as the first run, so nothing left over blocks a new entry.
        t.SdtAllowed = true;
        for (const Packet& p : multiplex())
            DispatchTsPacket(t, p);
        expectMultiplex(t);
    }
}

TEST(VoirBufferDVBtable, MarksTablesAndDumpsEveryPacket) {
    auto capture = std::make_unique<AnalysisCapture>();
    fillCapture(*capture, standardPat() +
                              packetize(0x100, pmtSection(1, 0x101, {{0x02, 0x101, {}}})) +
                              packetize(SdtPid, sdtSection({})));
    // The capture holds the PAT, PMT and SDT packets, padded with null packets to one block.
    const auto lines = VoirBufferDVBtable(*capture);
    // One dump line per packet of the block, plus a marker line before each of the three table
    // packets.
    ASSERT_EQ(lines.size(), 7u + 3u);
    EXPECT_EQ(lines[0], ">>>>>>>>>>>>>>>>PAT<<<<<<<<<<<<<<<<<<<");
    // Each byte is written as "$", two hex digits and a space, four characters, so a packet line
    // is 752 characters.
    EXPECT_EQ(lines[1].substr(0, 24), "$47 $40 $00 $10 $00 $00 ");
    EXPECT_EQ(lines[1].size(), 188u * 4);
    EXPECT_EQ(lines[2], "****************PMT");
    EXPECT_EQ(lines[4], "****************SDT");
    // The SDT packet's dump follows its marker, beginning with its header bytes.
    EXPECT_EQ(lines[5].substr(0, 16), "$47 $40 $11 $10 ");
}
