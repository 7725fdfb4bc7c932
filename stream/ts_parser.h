#pragma once
// Transport-packet parsing and the PSI/SI tables the automatic PID detection needs: PAT, PMT and
// SDT sections assembled from the captured TS blocks, checked with the MPEG-2 CRC-32 and decoded
// into tables the caller owns, so the analysis can run on any capture (and in tests).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace stream {

constexpr std::size_t TsPacketSize = 188;
constexpr std::size_t TsPacketsPerBlock = 7;
constexpr std::size_t TsBlockSize = TsPacketSize * TsPacketsPerBlock;  // 1316
constexpr std::size_t AnalysisRingBlocks = 9362;
constexpr std::size_t TsMaxPayload = 184;
// No PID chosen.
constexpr std::uint16_t NoPid = 0xFFFF;
// A section of the largest length (1021) is 1024 bytes with its 3-byte header; a buffer one byte
// shorter would never complete it.
constexpr std::size_t SectionBufferSize = 1024;
constexpr std::uint16_t SectionLengthTooLong = 1022;
constexpr std::size_t MaxPatEntries = 253;
constexpr std::size_t MaxPmtStreams = 256;
constexpr std::size_t MaxEsDescriptorBytes = 1024;
constexpr std::size_t PidCount = 8192;
constexpr std::size_t ProgramNumberCount = 65536;
constexpr std::size_t ServiceTextCount = 8192;

constexpr std::uint16_t PatPid = 0x0000;
constexpr std::uint16_t SdtPid = 0x0011;
constexpr std::uint16_t NullPid = 0x1FFF;

// PidKindTable values.
constexpr std::uint8_t PidKindUnknown = 5;
constexpr std::uint8_t PidKindPmt = 2;
constexpr std::uint8_t PidKindPcr = 4;
constexpr std::uint8_t PidKindElementary = 0xFF;

constexpr std::uint8_t TableIdPat = 0x00;
constexpr std::uint8_t TableIdPmt = 0x02;
constexpr std::uint8_t TableIdSdtActual = 0x42;

// Reads big-endian fields from a byte range and can never read past it: a read that does not
// fit marks the reader failed, moves it to the end and yields zero (or an empty range), so a
// parser loop over a lying length simply runs out of input.
class ByteReader {
  public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    bool ok() const { return !m_failed; }
    bool empty() const { return m_pos == m_bytes.size(); }
    std::size_t offset() const { return m_pos; }
    std::size_t remaining() const { return m_bytes.size() - m_pos; }

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::span<const std::uint8_t> bytes(std::size_t count);
    // A reader over the next `count` bytes; this reader moves past them.
    ByteReader sub(std::size_t count) { return ByteReader(bytes(count)); }
    bool skip(std::size_t count) { return bytes(count).size() == count && ok(); }

  private:
    bool take(std::size_t count);

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
    bool m_failed = false;
};

// MPEG-2 CRC-32 (polynomial 0x04C11DB7, most significant bit first, no final inversion).
std::uint32_t Crc32Mpeg2Step(std::uint32_t crc, std::uint8_t byte);
// The register after running over `bytes` from 0xFFFFFFFF; 0 for a section with its CRC.
std::uint32_t Crc32Mpeg2(std::span<const std::uint8_t> bytes);

struct ParsedTsPacket {
    std::array<std::uint8_t, TsPacketSize> Raw{};
    bool PayloadUnitStart = false;
    std::uint16_t Pid = 0;
    std::uint8_t AdaptationFieldControl = 0;
    std::array<std::uint8_t, TsMaxPayload> Payload{};
    std::uint8_t PayloadLength = 0;

    std::span<const std::uint8_t> payload() const { return {Payload.data(), PayloadLength}; }
};

struct SectionHeader {
    std::uint8_t TableId = 0;
    std::uint16_t SectionLength = 0;
    // Transport stream id of the PAT and the SDT, program number of a PMT.
    std::uint16_t TableIdExtension = 0;
    std::uint8_t VersionNumber = 0;
    bool CurrentNext = false;
    std::uint8_t SectionNumber = 0;
    std::uint8_t LastSectionNumber = 0;
    std::uint32_t StoredCrc = 0;
};

struct SectionAssembly {
    std::array<std::uint8_t, SectionBufferSize> Buffer{};
    std::uint16_t Collected = 0;
    bool Started = false;
    SectionHeader Header;
};

struct PatEntry {
    std::uint16_t ProgramNumber = 0;
    // Network PID for program number 0, program map PID otherwise.
    std::uint16_t Pid = 0;
};

struct PatAssembly : SectionAssembly {
    std::array<PatEntry, MaxPatEntries> Entries{};
    std::uint16_t EntryCount = 0;
};

struct PmtStream {
    // Type 6 (private data) may have been rewritten from its descriptors.
    std::uint8_t StreamType = 0;
    std::uint16_t ElementaryPid = 0;
    std::uint16_t EsInfoLength = 0;
    std::vector<std::uint8_t> Descriptors;
};

struct PmtSection {
    SectionHeader Header;
    std::uint16_t PcrPid = NullPid;
    std::uint16_t ProgramInfoLength = 0;
    std::vector<PmtStream> Streams;

    std::uint16_t programNumber() const { return Header.TableIdExtension; }
};

// Both records of one PMT PID: the section being assembled with its decoding, and the last
// accepted one (version 0xFF: none accepted yet).
struct PmtRecords {
    SectionAssembly Assembly;
    PmtSection PmtAssembly;
    PmtSection CurrentPmt;

    PmtRecords() { CurrentPmt.Header.VersionNumber = 0xFF; }
};

// The capture the TS reader fills and the analysis reads. The reader writes block n before it
// publishes AnalysisCount n + 1, so a pass reading the count once sees only whole blocks.
using TsBlock = std::array<std::uint8_t, TsBlockSize>;
struct AnalysisCapture {
    std::vector<TsBlock> AnalysisRing = std::vector<TsBlock>(AnalysisRingBlocks);
    std::atomic<std::uint16_t> AnalysisCount{0};
    // Raised by every clearing, so the analysis knows its earlier blocks are gone.
    std::uint32_t Generation = 0;
};

// The analysis tables, from one reset to the next. Large: allocate it on the heap.
struct DvbTables {
    DvbTables();

    ParsedTsPacket Packet;
    PatAssembly Pat;
    SectionAssembly Sdt;
    std::array<std::unique_ptr<PmtRecords>, PidCount> Pmt;

    std::array<std::uint8_t, PidCount> PidKindTable{};
    std::array<std::uint8_t, PidCount> PmtParsedFlags{};
    std::vector<std::uint16_t> ProgramList = std::vector<std::uint16_t>(ProgramNumberCount);
    std::uint16_t ProgramListCount = 0;
    std::vector<std::uint16_t> ProgramToPmtPid =
        std::vector<std::uint16_t>(ProgramNumberCount, NullPid);
    std::uint8_t PatProgramCount = 0;
    std::uint16_t CurrentPmtPid = 0;
    std::uint16_t PmtCount = 0;

    // Set by the analysis's callers at each new analysis.
    bool PatDone = false;
    bool SdtDone = false;
    bool SdtAllowed = true;

    // By service id (= program number); ids of 8192 and above get no texts.
    std::vector<std::string> ServiceProviderTexts;
    std::vector<std::string> ServiceNameTexts;
    std::vector<std::string> ServiceTypeTexts;
    // The ids whose texts the SDT set since the last reset, so a reset need not visit them all.
    std::vector<std::uint16_t> ServiceIdsWithTexts;

    std::uint16_t NoPayloadPackets = 0;

    // Receives the lines for the analysis log (Memo2); lines are dropped while it is empty.
    std::function<void(const std::string&)> AnalysisLog;

    // The accepted PMT of a PID, or null (also for a PID out of range or none accepted).
    const PmtSection* currentPmt(std::uint32_t pid) const;
    // The texts of a service, "?" for ids without an entry.
    const std::string& serviceProvider(std::uint32_t serviceId) const;
    const std::string& serviceName(std::uint32_t serviceId) const;
    const std::string& serviceType(std::uint32_t serviceId) const;
};

const char* ServiceTypeName(std::uint8_t serviceType);

// Fills `packet`; true when the packet carries a payload (possibly empty).
bool ParseTsPacket(std::span<const std::uint8_t, TsPacketSize> bytes, ParsedTsPacket& packet);
void DispatchTsPacket(DvbTables& tables, std::span<const std::uint8_t, TsPacketSize> bytes);

// Each works on tables.Packet.
void ParsePatSection(DvbTables& tables);
void ParsePmtSection(DvbTables& tables);
void ParseSdtSection(DvbTables& tables);

// Dispatches every packet of blocks 0 .. AnalysisCount - 1 (the count read once).
void AnalyseTS(const AnalysisCapture& capture, DvbTables& tables);
void InitAnalyseBuffer(AnalysisCapture& capture);

void DestroyDvbTables(DvbTables& tables);
void ResetDvbTables(DvbTables& tables);
// The same end state as ResetDvbTables when only the parser wrote to the tables, but it visits
// only what the parser wrote, so its cost follows the stream rather than the table sizes.
void ResetTouchedDvbTables(DvbTables& tables);

// The lines the debug button "voir buffer DVB table" shows for the capture.
std::vector<std::string> VoirBufferDVBtable(const AnalysisCapture& capture);

}  // namespace stream
