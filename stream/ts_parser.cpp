/*
 * Decodes the PAT, PMTs and SDT of a transport stream from captured blocks into DvbTables.
 * ByteReader gives bounds-checked big-endian reads whose failure is sticky. ParseTsPacket splits
 * each packet into header fields and payload. Each table parser collects a section across packets
 * in its SectionAssembly, and completeSection checks its length and CRC before the body is
 * decoded. AnalyseTS sends every captured packet through dispatch, which routes PatPid, SdtPid and
 * the PIDs the PAT marked as PMT to their parsers; a PMT is only found once the PAT has marked its
 * PID, within a pass or on a later one. The Reset functions clear what parsing wrote.
 */
#include "stream/ts_parser.h"

#include <algorithm>
#include <cstdio>

namespace stream {

// --- ByteReader -------------------------------------------------------------------------------

bool ByteReader::take(std::size_t count) {
    // Failure is sticky: m_pos jumps to the end, so remaining() is 0 and every later read fails
    // too, letting callers check ok() once after a run of reads. E.g. with 3 bytes left, u32()
    // fails and a following u8() returns 0 although a byte was there.
    if (m_failed || count > remaining()) {
        m_failed = true;
        m_pos = m_bytes.size();
        return false;
    }
    m_pos += count;
    return true;
}

// Returns 0 on failure, so reads past the end give zeros until the caller checks ok().
std::uint8_t ByteReader::u8() {
    if (!take(1))
        return 0;
    return m_bytes[m_pos - 1];
}

std::uint16_t ByteReader::u16() {
    if (!take(2))
        return 0;
    // Big-endian: bytes 0x12 0x34 give 0x1234.
    return static_cast<std::uint16_t>(m_bytes[m_pos - 2] << 8 | m_bytes[m_pos - 1]);
}

std::uint32_t ByteReader::u32() {
    if (!take(4))
        return 0;
    const std::uint8_t* p = &m_bytes[m_pos - 4];
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// start is taken before take() moves m_pos; on failure the result is empty, never a partial span.
std::span<const std::uint8_t> ByteReader::bytes(std::size_t count) {
    const std::size_t start = m_pos;
    if (!take(count))
        return {};
    return m_bytes.subspan(start, count);
}

// --- CRC ------------------------------------------------------------------------------------

namespace {

// MSB-first lookup table: each entry is its index placed in the top byte and shifted through eight
// steps of polynomial division, so one lookup replaces eight bit steps.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        table[i] = c;
    }
    return table;
}

constexpr auto CrcTable = makeCrcTable();

}  // namespace

// The register's top byte xored with the input byte picks the entry, which is xored with the lower
// 24 bits shifted up.
std::uint32_t Crc32Mpeg2Step(std::uint32_t crc, std::uint8_t byte) {
    return CrcTable[((crc >> 24) ^ byte) & 0xFF] ^ (crc << 8);
}

// Starts from all ones and applies no final xor, so over a whole section including its stored CRC
// the result is 0 when the section is intact.
std::uint32_t Crc32Mpeg2(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes)
        crc = Crc32Mpeg2Step(crc, b);
    return crc;
}

// --- Tables ---------------------------------------------------------------------------------

namespace {

const std::string& unknownText() {
    static const std::string text = "?";
    return text;
}

// Ids beyond the table read as "?", the same as an id with no text.
const std::string& textAt(const std::vector<std::string>& table, std::uint32_t id) {
    return id < table.size() ? table[id] : unknownText();
}

}  // namespace

// Every service id starts with "?" texts and every PID with an unknown kind.
DvbTables::DvbTables()
    : ServiceProviderTexts(ServiceTextCount, "?"),
      ServiceNameTexts(ServiceTextCount, "?"),
      ServiceTypeTexts(ServiceTextCount, "?") {
    PidKindTable.fill(PidKindUnknown);
}

// Null for a PID out of range, with no record, or whose current PMT still has version 0xFF, a
// value a parsed section cannot give since its version is masked to five bits.
const PmtSection* DvbTables::currentPmt(std::uint32_t pid) const {
    if (pid >= PidCount || !Pmt[pid] || Pmt[pid]->CurrentPmt.Header.VersionNumber == 0xFF)
        return nullptr;
    return &Pmt[pid]->CurrentPmt;
}

const std::string& DvbTables::serviceProvider(std::uint32_t serviceId) const {
    return textAt(ServiceProviderTexts, serviceId);
}
const std::string& DvbTables::serviceName(std::uint32_t serviceId) const {
    return textAt(ServiceNameTexts, serviceId);
}
const std::string& DvbTables::serviceType(std::uint32_t serviceId) const {
    return textAt(ServiceTypeTexts, serviceId);
}

// Any service type not listed gives "unknown Service".
const char* ServiceTypeName(std::uint8_t serviceType) {
    switch (serviceType) {
        case 0x01:
            return "Digital Television Service";
        case 0x02:
            return "Digital radio sound Service";
        case 0x03:
            return "Teletext Service";
        case 0x06:
            return "Mosaic Service";
        case 0x0C:
            return "Data broadcast Service";
        case 0x11:
            return "MPEG-2 HD Digital Television Service";
        case 0x16:
            return "Advanced codec SD Digital Television Service";
        case 0x19:
            return "Advanced codec HD Digital Television Service";
        case 0x1F:
            return "HEVC Digital Television Service";
        case 0xC0:
            return "Download data";
        case 0xC9:
            return "Mosaique Service";
        default:
            return "unknown Service";
    }
}

// Frees every PMT record and clears the PID kinds, the program map and the whole program list,
// leaving counts, assemblies and service texts as they are.
void DestroyDvbTables(DvbTables& tables) {
    for (auto& records : tables.Pmt)
        records.reset();
    tables.PmtParsedFlags.fill(0);
    tables.PidKindTable.fill(PidKindUnknown);
    std::fill(tables.ProgramToPmtPid.begin(), tables.ProgramToPmtPid.end(), NullPid);
    std::fill(tables.ProgramList.begin(), tables.ProgramList.end(), 0);
}

// Full reset: DestroyDvbTables, then the PAT and SDT assemblies restart, the counts go to 0 and
// all three text tables are refilled with "?" for every service id.
void ResetDvbTables(DvbTables& tables) {
    DestroyDvbTables(tables);
    tables.Pat.Started = false;
    tables.ProgramListCount = 0;
    tables.PmtCount = 0;
    tables.PatProgramCount = 0;
    tables.Sdt.Started = false;
    for (auto* texts :
         {&tables.ServiceProviderTexts, &tables.ServiceNameTexts, &tables.ServiceTypeTexts})
        std::fill(texts->begin(), texts->end(), "?");
    tables.ServiceIdsWithTexts.clear();
}

// Leaves what the parsers here write in the same state as ResetDvbTables, but clears the program
// map and texts only at the entries noted in ProgramList and ServiceIdsWithTexts.
void ResetTouchedDvbTables(DvbTables& tables) {
    // The PID tables are small; the program and text tables are cleared where they were written.
    for (auto& records : tables.Pmt)
        records.reset();
    tables.PmtParsedFlags.fill(0);
    tables.PidKindTable.fill(PidKindUnknown);
    // The same bound at which ParsePmtSection stops adding to ProgramList.
    if (tables.ProgramListCount >= ProgramNumberCount - 1) {
        // A full list no longer names every program the PMTs mapped.
        std::fill(tables.ProgramToPmtPid.begin(), tables.ProgramToPmtPid.end(), NullPid);
    } else {
        // Below the bound every mapped program was listed before it was mapped, so clearing the
        // listed entries clears the map.
        for (std::size_t i = 0; i < tables.ProgramListCount; ++i)
            tables.ProgramToPmtPid[tables.ProgramList[i]] = NullPid;
    }
    // Only the first ProgramListCount entries can be non-zero.
    std::fill_n(tables.ProgramList.begin(), tables.ProgramListCount, 0);
    // An id named by more than one section appears more than once; it is simply reset again.
    for (std::uint16_t id : tables.ServiceIdsWithTexts) {
        tables.ServiceProviderTexts[id] = "?";
        tables.ServiceNameTexts[id] = "?";
        tables.ServiceTypeTexts[id] = "?";
    }
    tables.ServiceIdsWithTexts.clear();
    // The PAT and SDT assemblies restart at their next section start; PatDone, SdtDone and
    // SdtAllowed are left as they are.
    tables.Pat.Started = false;
    tables.ProgramListCount = 0;
    tables.PmtCount = 0;
    tables.PatProgramCount = 0;
    tables.Sdt.Started = false;
}

// --- Packets --------------------------------------------------------------------------------

bool ParseTsPacket(std::span<const std::uint8_t, TsPacketSize> bytes, ParsedTsPacket& packet) {
    // Raw holds the whole packet even when parsing then fails.
    std::copy(bytes.begin(), bytes.end(), packet.Raw.begin());
    // Bit 0x40 of byte 1 is the start flag, the 13-bit PID spans byte 1's low five bits and byte
    // 2, and bits 4-5 of byte 3 say whether an adaptation field, a payload or both follow. E.g.
    // bytes 0x41 0x00 give a start flag and PID 0x100.
    packet.PayloadUnitStart = (bytes[1] & 0x40) != 0;
    packet.Pid = static_cast<std::uint16_t>((bytes[1] & 0x1F) << 8 | bytes[2]);
    packet.AdaptationFieldControl = (bytes[3] >> 4) & 0x03;
    packet.PayloadLength = 0;

    // The reader covers everything after the 4-byte header.
    ByteReader reader(bytes.subspan(4));
    // An adaptation field comes first; sub() consumes it from reader, so the payload starts after
    // it.
    if (packet.AdaptationFieldControl & 0x02) {
        const std::uint8_t fieldLength = reader.u8();
        ByteReader field = reader.sub(fieldLength);
        // A field longer than the packet leaves no room for a payload.
        if (!reader.ok())
            return false;
        // A zero length means no flags byte follows.
        if (fieldLength > 0) {
            const std::uint8_t flags = field.u8();
            // Adds up the optional fields that come before the private data, by the flags in
            // order.
            std::size_t optional = 0;
            if (flags & 0x10)
                optional += 6;  // PCR
            if (flags & 0x08)
                optional += 6;  // OPCR
            if (flags & 0x04)
                optional += 1;  // splice countdown
            if (flags & 0x02) {
                // Private data measured against the packet, as the field length may lie.
                ByteReader rest(bytes.subspan(6));
                rest.skip(optional);
                rest.bytes(rest.u8());
                if (!rest.ok())
                    return false;
            }
        }
    }
    // Adaptation field only: such a packet, like one with a malformed field, returns false and
    // dispatch counts it as having no payload.
    if (!(packet.AdaptationFieldControl & 0x01))
        return false;
    // All that follows the field is payload; a field filling the packet gives a 0-byte payload and
    // still returns true.
    auto payload = reader.bytes(reader.remaining());
    std::copy(payload.begin(), payload.end(), packet.Payload.begin());
    packet.PayloadLength = static_cast<std::uint8_t>(payload.size());
    return true;
}

// --- Section assembly -----------------------------------------------------------------------

namespace {

// Waiting for more bytes, Dropped for a bad length, CRC or header, Valid when the body may be
// decoded.
enum class SectionState { Waiting, Dropped, Valid };

// Where a section starts in a packet with the payload unit start indicator: after the pointer
// field, but not beyond the payload's end.
std::size_t sectionStart(std::span<const std::uint8_t> payload) {
    // An empty payload gives 0, so append adds nothing.
    if (payload.empty())
        return 0;
    // The pointer field counts the bytes of the previous section's tail: 0 starts at 1, 5 at 6,
    // and a pointer past the payload clamps to its size so nothing is appended.
    return std::min<std::size_t>(std::size_t{payload[0]} + 1, payload.size());
}

// Stops at SectionBufferSize, so bytes of an oversized section are dropped rather than written
// past the buffer.
void append(SectionAssembly& assembly, std::span<const std::uint8_t> payload, std::size_t from) {
    for (std::size_t i = from; i < payload.size() && assembly.Collected < SectionBufferSize; ++i)
        assembly.Buffer[assembly.Collected++] = payload[i];
}

// Checks a collected section and decodes its header; on Valid, `body` reads the section from
// the byte after the last section number up to its CRC.
SectionState completeSection(SectionAssembly& assembly, ByteReader& body) {
    // Three bytes give the table id and the 12-bit section length.
    if (assembly.Collected < 3)
        return SectionState::Waiting;
    // E.g. bytes 0x02 0xB0 0x1D give length 0x01D = 29, so the section is 32 bytes with the three
    // that lead up to the length's end.
    const std::uint16_t sectionLength =
        static_cast<std::uint16_t>((assembly.Buffer[1] & 0x0F) << 8 | assembly.Buffer[2]);
    // Checked before waiting, so a length that cannot fit drops the assembly instead of waiting
    // forever.
    if (sectionLength >= SectionLengthTooLong)
        return SectionState::Dropped;
    const std::size_t total = std::size_t{sectionLength} + 3;
    if (assembly.Collected < total)
        return SectionState::Waiting;
    const std::span<const std::uint8_t> section(assembly.Buffer.data(), total);
    // A section whose CRC over all its bytes, stored CRC included, is not 0 is damaged.
    if (Crc32Mpeg2(section) != 0)
        return SectionState::Dropped;

    // Stops before the CRC, so after the eight header bytes this reader holds exactly the body.
    ByteReader header(section.first(total - 4));
    SectionHeader h;
    h.TableId = header.u8();
    // Length and version are masked out of bytes that also carry flag and reserved bits.
    h.SectionLength = header.u16() & 0x0FFF;
    h.TableIdExtension = header.u16();
    const std::uint8_t versionByte = header.u8();
    h.VersionNumber = (versionByte >> 1) & 0x1F;
    h.CurrentNext = (versionByte & 0x01) != 0;
    h.SectionNumber = header.u8();
    h.LastSectionNumber = header.u8();
    // Kept in the header only; the check above already used it.
    h.StoredCrc = ByteReader(section.last(4)).u32();
    // A section too short for its own header is dropped rather than read beyond its end.
    if (!header.ok())
        return SectionState::Dropped;
    assembly.Header = h;
    // The body goes on from where the header reading stopped, just past the last section number.
    body = header;
    return SectionState::Valid;
}

// Keeps only bytes 0x20..0x7F; an absent field gives "not indicated", but one made only of other
// bytes gives an empty string.
std::string printableText(std::span<const std::uint8_t> bytes) {
    if (bytes.empty())
        return "not indicated";
    std::string text;
    for (std::uint8_t b : bytes)
        if (b >= 0x20 && b <= 0x7F)
            text.push_back(static_cast<char>(b));
    return text;
}

// Messages go to the AnalysisLog callback and are dropped when none is set.
void log(DvbTables& tables, const std::string& line) {
    if (tables.AnalysisLog)
        tables.AnalysisLog(line);
}

// Private-data streams (type 6) are typed by their descriptors.
std::uint8_t typeFromDescriptors(std::uint8_t streamType, std::span<const std::uint8_t> bytes) {
    // Walks tag, length, body triples; a later descriptor overrides an earlier one, e.g. a
    // language descriptor then an AC-3 descriptor gives 0x81.
    ByteReader walk(bytes);
    while (!walk.empty()) {
        const std::uint8_t tag = walk.u8();
        const std::uint8_t length = walk.u8();
        const auto body = walk.bytes(length);
        // A descriptor running past the ES info ends the walk with the type found so far.
        if (!walk.ok())
            break;
        std::string text;
        // The text the registration case compares is built only from bodies of 1 to 8 bytes.
        if (length > 0 && length < 9)
            for (std::uint8_t b : body)
                if (b >= 0x20 && b <= 0x7F)
                    text.push_back(static_cast<char>(b));
        switch (tag) {
            case 0x05:  // registration
                if (text == "HEVC")
                    streamType = 0x24;
                else if (text == "AC-3")
                    streamType = 0x81;
                break;
            case 0x0A:  // ISO 639 language
            case 0x52:  // stream identifier
                break;
            case 0x59:  // subtitling
                streamType = 0;
                break;
            case 0x6A:  // AC-3
                streamType = 0x81;
                break;
            case 0x7A:  // enhanced AC-3
                streamType = 0x87;
                break;
            // Any other tag ends the walk, so descriptors after it are not looked at.
            default:
                return streamType;
        }
    }
    return streamType;
}

}  // namespace

// Unlike the PMT and SDT parsers, each section start restarts the PAT assembly and drops any
// partial section.
void ParsePatSection(DvbTables& tables) {
    PatAssembly& pat = tables.Pat;
    const auto payload = tables.Packet.payload();
    std::size_t from = 0;
    if (tables.Packet.PayloadUnitStart) {
        pat.Collected = 0;
        pat.EntryCount = 0;
        pat.Started = true;
        from = sectionStart(payload);
    } else if (!pat.Started) {
        // Continuation packets before any section start are ignored.
        return;
    }
    append(pat, payload, from);

    ByteReader body({});
    if (completeSection(pat, body) != SectionState::Valid)
        return;
    // Entries are 4 bytes each, a program number and a 13-bit PID; e.g. a 12-byte body gives three
    // entries, and at most MaxPatEntries are kept.
    pat.EntryCount = 0;
    while (body.remaining() >= 4 && pat.EntryCount < MaxPatEntries) {
        PatEntry& entry = pat.Entries[pat.EntryCount++];
        entry.ProgramNumber = body.u16();
        entry.Pid = body.u16() & 0x1FFF;
    }
    // Entries are decoded before this check, but only a current section with the PAT table id
    // changes the tables.
    if (pat.Header.TableId != TableIdPat || !pat.Header.CurrentNext)
        return;
    tables.PatProgramCount = 0;
    for (std::size_t i = 0; i < pat.EntryCount; ++i) {
        // Program number 0 names no PMT and is not counted.
        if (pat.Entries[i].ProgramNumber == 0)
            continue;
        ++tables.PatProgramCount;
        tables.PidKindTable[pat.Entries[i].Pid] = PidKindPmt;
        // With several programs, CurrentPmtPid ends as the last one listed.
        tables.CurrentPmtPid = pat.Entries[i].Pid;
    }
    // dispatch calls this parser no more once PatDone is set.
    tables.PatDone = true;
}

void ParsePmtSection(DvbTables& tables) {
    const std::uint16_t pid = tables.Packet.Pid;
    // One record per PMT PID, made on first use.
    auto& records = tables.Pmt[pid];
    if (!records)
        records = std::make_unique<PmtRecords>();
    SectionAssembly& assembly = records->Assembly;
    const auto payload = tables.Packet.payload();
    std::size_t from = 0;
    if (tables.Packet.PayloadUnitStart) {
        // A section start during an assembly is ignored, so the partial section keeps collecting.
        if (assembly.Started)
            return;
        assembly.Started = true;
        assembly.Collected = 0;
        from = sectionStart(payload);
    } else if (!assembly.Started) {
        return;
    }
    append(assembly, payload, from);

    ByteReader body({});
    if (completeSection(assembly, body) != SectionState::Valid)
        return;
    PmtSection& pmt = records->PmtAssembly;
    pmt.Header = assembly.Header;
    // Body: PCR PID, program info length and its descriptors, then 5-byte stream entries, each
    // followed by its ES info.
    pmt.PcrPid = body.u16() & 0x1FFF;
    pmt.ProgramInfoLength = body.u16() & 0x0FFF;
    pmt.Streams.clear();
    // A program info or ES info length that runs past the CRC fails the reader, and the section
    // is then incomplete.
    body.skip(pmt.ProgramInfoLength);
    while (!body.empty() && pmt.Streams.size() < MaxPmtStreams) {
        PmtStream stream;
        stream.StreamType = body.u8();
        stream.ElementaryPid = body.u16() & 0x1FFF;
        stream.EsInfoLength = body.u16() & 0x0FFF;
        const auto descriptors = body.bytes(stream.EsInfoLength);
        if (!body.ok())
            break;
        // Always within the 1024 bytes: a whole section is no longer.
        stream.Descriptors.assign(descriptors.begin(), descriptors.end());
        if (stream.StreamType == 0x06)
            stream.StreamType = typeFromDescriptors(stream.StreamType, descriptors);
        pmt.Streams.push_back(std::move(stream));
    }
    // Complete only if the loop used the body exactly; an overrunning length fails the reader, and
    // a stop at MaxPmtStreams leaves bytes over.
    const bool complete = pmt.Header.TableId == TableIdPmt && body.ok() && body.empty();
    // A version equal to the current one changes nothing.
    if (!complete || !pmt.Header.CurrentNext ||
        pmt.Header.VersionNumber == records->CurrentPmt.Header.VersionNumber)
        return;

    records->CurrentPmt = pmt;
    // The PCR kind is written first, so a PCR carried on an elementary stream's PID ends up marked
    // elementary.
    if (pmt.PcrPid != NullPid)
        tables.PidKindTable[pmt.PcrPid] = PidKindPcr;
    const std::uint16_t program = pmt.programNumber();
    for (const PmtStream& stream : pmt.Streams) {
        tables.PidKindTable[stream.ElementaryPid] = PidKindElementary;
        // A program is listed once and only below ProgramNumberCount - 1 entries, but mapped to
        // this PID for every stream even when the list is full; a PMT with no streams is neither
        // listed nor mapped.
        const auto listed = tables.ProgramList.begin() + tables.ProgramListCount;
        if (std::find(tables.ProgramList.begin(), listed, program) == listed &&
            tables.ProgramListCount < ProgramNumberCount - 1)
            tables.ProgramList[tables.ProgramListCount++] = program;
        tables.ProgramToPmtPid[program] = pid;
    }
    // Marks this PID done so dispatch stops calling the parser for it; PmtCount counts accepted
    // PMTs.
    tables.PmtParsedFlags[pid] = 1;
    ++tables.PmtCount;
}

void ParseSdtSection(DvbTables& tables) {
    SectionAssembly& sdt = tables.Sdt;
    const auto payload = tables.Packet.payload();
    std::size_t from = 0;
    if (tables.Packet.PayloadUnitStart) {
        // Once an SDT assembly has started, later section starts are ignored until it completes.
        if (sdt.Started)
            return;
        from = sectionStart(payload);
        // Only an SDT of the actual transport stream starts an assembly.
        if (from >= payload.size() || payload[from] != TableIdSdtActual)
            return;
        sdt.Started = true;
        sdt.Collected = 0;
    } else if (!sdt.Started) {
        return;
    }
    append(sdt, payload, from);

    ByteReader body({});
    if (completeSection(sdt, body) != SectionState::Valid)
        return;
    // Original network id and a reserved byte; then per service a 2-byte id, a flags byte and a
    // 12-bit descriptor loop length.
    body.skip(3);  // original network id, reserved
    while (!body.empty()) {
        const std::uint16_t serviceId = body.u16();
        body.u8();  // EIT flags
        const std::uint16_t loopLength = body.u16() & 0x0FFF;
        // sub() moves body past the loop whether or not the loop is read, so the next service
        // starts in the right place.
        ByteReader loop = body.sub(loopLength);
        if (!body.ok())
            break;  // a service cut short or a loop running into the CRC
        // Service ids beyond the text tables are decoded but not stored.
        const bool stored = serviceId < ServiceTextCount;
        if (stored) {
            // Reset before decoding, so a service whose descriptor fails keeps "?".
            tables.ServiceProviderTexts[serviceId] = "?";
            tables.ServiceNameTexts[serviceId] = "?";
            tables.ServiceTypeTexts[serviceId] = "?";
        }
        if (loopLength == 0)
            continue;
        // Only the loop's first descriptor is examined.
        const std::uint8_t tag = loop.u8();
        if (tag == 0x48) {
            // A type byte, then provider and name, each a length byte and its text; any overrun
            // fails the reader and nothing is stored.
            ByteReader descriptor = loop.sub(loop.u8());
            const std::uint8_t serviceType = descriptor.u8();
            const auto provider = descriptor.bytes(descriptor.u8());
            const auto name = descriptor.bytes(descriptor.u8());
            if (loop.ok() && descriptor.ok() && stored) {
                // Noted so ResetTouchedDvbTables clears only these ids.
                tables.ServiceIdsWithTexts.push_back(serviceId);
                tables.ServiceTypeTexts[serviceId] = ServiceTypeName(serviceType);
                tables.ServiceProviderTexts[serviceId] = printableText(provider);
                tables.ServiceNameTexts[serviceId] = printableText(name);
            }
        } else if (tag == 0x4C) {
            log(tables, "Timeshift Service descriptor tag $4C trouvé dans SDT mais non décodé");
        } else {
            char line[64];
            std::snprintf(line, sizeof line, "Service descriptor tag pas trouvé: %X", tag);
            log(tables, line);
        }
    }
    // One valid section ends SDT parsing through SdtDone; SdtAllowed is also cleared when that
    // section is the last one.
    tables.SdtDone = true;
    if (sdt.Header.SectionNumber == sdt.Header.LastSectionNumber)
        tables.SdtAllowed = false;
}

// --- Dispatch and analysis ------------------------------------------------------------------

namespace {

// Fills tables.Packet before routing, because each parser reads the packet from there.
void dispatch(DvbTables& tables, std::span<const std::uint8_t, TsPacketSize> bytes) {
    // Packets with no payload or a malformed adaptation field are only counted.
    if (!ParseTsPacket(bytes, tables.Packet)) {
        ++tables.NoPayloadPackets;
        return;
    }
    const std::uint16_t pid = tables.Packet.Pid;
    if (pid == PatPid) {
        if (!tables.PatDone)
            ParsePatSection(tables);
    } else if (pid == SdtPid) {
        if (!tables.SdtDone && tables.SdtAllowed)
            ParseSdtSection(tables);
    } else if (pid != NullPid) {
        // Only PIDs the PAT marked as PMT and not yet parsed; before the PAT is parsed every PID
        // is unknown and skipped.
        if (tables.PidKindTable[pid] == PidKindPmt && tables.PmtParsedFlags[pid] == 0)
            ParsePmtSection(tables);
    }
}

}  // namespace

void DispatchTsPacket(DvbTables& tables, std::span<const std::uint8_t, TsPacketSize> bytes) {
    dispatch(tables, bytes);
}

// The acquire load makes the blocks below the count visible, and the clamp keeps a count above the
// ring's size from reading past it.
void AnalyseTS(const AnalysisCapture& capture, DvbTables& tables) {
    const std::size_t count = std::min<std::size_t>(
        capture.AnalysisCount.load(std::memory_order_acquire), capture.AnalysisRing.size());
    // The capture is parsed again on every tick, and its packets without payload are counted
    // again with it.
    for (std::size_t block = 0; block < count; ++block) {
        const std::span<const std::uint8_t, TsBlockSize> bytes(capture.AnalysisRing[block]);
        // Each block holds TsPacketsPerBlock packets back to back.
        for (std::size_t p = 0; p < TsPacketsPerBlock; ++p)
            dispatch(tables, bytes.subspan(p * TsPacketSize).first<TsPacketSize>());
    }
}

// Zeroes every block, publishes a count of 0 and advances Generation.
void InitAnalyseBuffer(AnalysisCapture& capture) {
    for (TsBlock& block : capture.AnalysisRing)
        block.fill(0);
    capture.AnalysisCount.store(0, std::memory_order_release);
    ++capture.Generation;
}

// One hex line per packet, each byte as "$XX ", with marker lines before the packets that look
// like a PMT, SDT or PAT.
std::vector<std::string> VoirBufferDVBtable(const AnalysisCapture& capture) {
    std::vector<std::string> lines;
    const std::size_t count = std::min<std::size_t>(
        capture.AnalysisCount.load(std::memory_order_acquire), capture.AnalysisRing.size());
    for (std::size_t block = 0; block < count; ++block) {
        for (std::size_t p = 0; p < TsPacketsPerBlock; ++p) {
            const std::uint8_t* packet = capture.AnalysisRing[block].data() + p * TsPacketSize;
            // Byte 5 is the table id only for a packet with no adaptation field and a zero pointer
            // field; the PAT marker tests the PID instead.
            if (packet[5] == TableIdPmt)
                lines.emplace_back("****************PMT");
            else if (packet[5] == TableIdSdtActual)
                lines.emplace_back("****************SDT");
            if (((packet[1] & 0x1F) << 8 | packet[2]) == PatPid)
                lines.emplace_back(">>>>>>>>>>>>>>>>PAT<<<<<<<<<<<<<<<<<<<");
            std::string line;
            line.reserve(TsPacketSize * 4);
            for (std::size_t i = 0; i < TsPacketSize; ++i) {
                char hex[8];
                // Each byte takes 4 characters, hence the reserve of TsPacketSize * 4.
                std::snprintf(hex, sizeof hex, "$%.2X ", packet[i]);
                line += hex;
            }
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

}  // namespace stream
