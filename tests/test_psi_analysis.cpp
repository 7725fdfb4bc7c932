/*
 * Builds transport-stream packets by hand (PAT, PMT and SDT sections with their CRC, split over
 * 188-byte packets) and plays the reader: `Rig` hands them to a `PsiCapture` in whole blocks, then
 * drives `AnalyseDVBTimer` tick by tick and checks the log, the program table, the buttons and the
 * chosen program. `ArmDetection` must come before the first tick, and again before each new
 * detection. The later tests call the table helpers on their own: stream-type classification, PID
 * entry checks, printable-character filtering, the settings' program list and program selection.
 */
#include "stream/psi_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "receiver/settings/config_setup.h"
#include "stream/reader_mail.h"
#include "tests/qt_print.h"

using namespace stream;

namespace {

using Octets = std::vector<std::uint8_t>;
using TsPacket = std::array<std::uint8_t, TsPacketSize>;
using TsPackets = std::vector<TsPacket>;

// Big-endian, high byte first; only the low 16 bits survive, so 0xE101 gives E1 01.
void push16(Octets& b, unsigned value) {
    b.push_back(static_cast<std::uint8_t>(value >> 8));
    b.push_back(static_cast<std::uint8_t>(value));
}

// A long-form section: `length` counts what follows the length field, which is two extension
// bytes, three version and section bytes, the body and the four-byte CRC. A 4-byte body gives 5 +
// 4 + 4 = 13. The 0xB0 flags keep clear of the length only while it stays below 0x1000; every
// section here is far shorter.
Octets longSection(std::uint8_t tableId, unsigned extension, const Octets& body) {
    const std::size_t length = 5 + body.size() + 4;
    Octets s{tableId, static_cast<std::uint8_t>(0xB0 | length >> 8),
             static_cast<std::uint8_t>(length)};
    push16(s, extension);
    s.insert(s.end(), {0xC3, 0x00, 0x00});  // version 1, current, section 0 of 0
    s.insert(s.end(), body.begin(), body.end());
    // The CRC covers every byte from the table id to the end of the body, and goes in most
    // significant byte first.
    const std::uint32_t crc = Crc32Mpeg2(s);
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(static_cast<std::uint8_t>(crc >> shift));
    return s;
}

// Splits a section over packets of one PID.
TsPackets carry(unsigned pid, const Octets& section) {
    // Only the first packet carries the pointer field, with value 0, so the section starts right
    // after it.
    TsPackets out;
    Octets rest{0x00};  // pointer field
    rest.insert(rest.end(), section.begin(), section.end());
    // Each packet takes up to TsMaxPayload bytes of `rest`, and the continuity counter counts up
    // modulo 16 from 0. The last packet's unused tail keeps the 0xFF fill.
    for (std::size_t at = 0, cc = 0; at < rest.size(); at += TsMaxPayload, ++cc) {
        TsPacket p;
        p.fill(0xFF);
        p[0] = 0x47;
        // Payload-unit-start is set on the first packet only, and the PID's top five bits go here.
        p[1] = static_cast<std::uint8_t>((at == 0 ? 0x40 : 0) | (pid >> 8 & 0x1F));
        p[2] = static_cast<std::uint8_t>(pid);
        // 0x10 means payload only with no adaptation field, so the payload always starts at byte
        // 4.
        p[3] = static_cast<std::uint8_t>(0x10 | (cc & 0x0F));
        const std::size_t n = std::min(TsMaxPayload, rest.size() - at);
        std::copy_n(rest.begin() + at, n, p.begin() + 4);
        out.push_back(p);
    }
    return out;
}

TsPackets& operator+=(TsPackets& a, const TsPackets& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// `a` is taken by value, so the left operand is copied and left untouched.
TsPackets operator+(TsPackets a, const TsPackets& b) {
    return a += b;
}

// Each entry is a program number, then its PMT PID under the reserved 0xE000 bits. Program number
// 0 names the network PID, not a PMT. The section's extension, 1, is the stream id.
TsPackets patPackets(const std::vector<std::pair<unsigned, unsigned>>& programs) {
    Octets body;
    for (auto [number, pid] : programs) {
        push16(body, number);
        push16(body, 0xE000 | pid);
    }
    return carry(PatPid, longSection(TableIdPat, 1, body));
}

struct EsDef {
    std::uint8_t type;
    unsigned pid;
};

// The body is the PCR PID, a zero program-info length, then per stream its type, its PID and a
// zero info length. The extension is the program number, which links the PMT to its PAT entry.
TsPackets pmtPackets(unsigned pmtPid, unsigned program, unsigned pcr,
                     const std::vector<EsDef>& streams) {
    Octets body;
    push16(body, 0xE000 | pcr);
    push16(body, 0xF000);
    for (const EsDef& es : streams) {
        body.push_back(es.type);
        push16(body, 0xE000 | es.pid);
        push16(body, 0xF000);
    }
    return carry(pmtPid, longSection(TableIdPmt, program, body));
}

struct ServiceDef {
    unsigned id;
    std::uint8_t type;
    std::string provider;
    std::string name;
};

// The body opens with the original network id and a reserved byte. Each service gets one service
// descriptor (tag 0x48): type, provider length and text, name length and text.
TsPackets sdtPackets(const std::vector<ServiceDef>& services) {
    Octets body;
    push16(body, 0x0001);
    body.push_back(0xFF);
    for (const ServiceDef& s : services) {
        Octets d{0x48, 0, s.type, static_cast<std::uint8_t>(s.provider.size())};
        d.insert(d.end(), s.provider.begin(), s.provider.end());
        d.push_back(static_cast<std::uint8_t>(s.name.size()));
        d.insert(d.end(), s.name.begin(), s.name.end());
        // The descriptor length excludes the tag byte and the length byte. For "Club" and "Avc": 1
        // + 1 + 4 + 1 + 3 = 10.
        d[1] = static_cast<std::uint8_t>(d.size() - 2);
        push16(body, s.id);
        body.push_back(0xFC);
        // The top bits of this word carry the running status, and the low bits hold the descriptor
        // loop length.
        push16(body, 0x8000 | d.size());
        body.insert(body.end(), d.begin(), d.end());
    }
    return carry(SdtPid, longSection(TableIdSdtActual, 1, body));
}

// Null packets, PID 0x1FFF, payload only. They pad blocks and carry no table.
TsPackets nullPackets(std::size_t count) {
    TsPacket p;
    p.fill(0xFF);
    p[0] = 0x47;
    p[1] = 0x1F;
    p[2] = 0xFF;
    p[3] = 0x10;
    return TsPackets(count, p);
}

// Five programs: audio only (MPA), MPEG-2 with two audio streams (AC-3 first), H.264 + AAC,
// H.265 without audio, and one whose only stream is of no known type.
TsPackets mixedPrograms() {
    // The PAT also lists program 0, the network entry, so six entries give five programs. Program
    // 3 lists its audio ahead of both video streams, and program 4 has no PCR (0x1FFF).
    TsPackets ts =
        patPackets({{0, 0x10}, {1, 0x100}, {2, 0x200}, {3, 0x300}, {4, 0x400}, {5, 0x500}});
    ts += pmtPackets(0x100, 1, 0x101, {{0x03, 0x101}});
    ts += pmtPackets(0x200, 2, 0x201, {{0x02, 0x201}, {0x81, 0x202}, {0x04, 0x203}});
    ts += pmtPackets(0x300, 3, 0x301, {{0x0F, 0x302}, {0x1B, 0x301}, {0x02, 0x303}});
    ts += pmtPackets(0x400, 4, 0x1FFF, {{0x24, 0x401}});
    ts += pmtPackets(0x500, 5, 0x501, {{0x06, 0x501}});
    return ts;
}

// Service 4 has an empty provider, which the analysis reports as "not indicated".
TsPackets mixedSdt() {
    return sdtPackets({{1, 0x02, "Radio Club", "Voice"},
                       {2, 0x01, "Club", "Mpeg Two Station"},
                       {3, 0x19, "Club", "Avc"},
                       {4, 0x1F, "", "Hevc"},
                       {5, 0x0C, "Club", "Data"}});
}

// Seven packets as one block.
TsBlock block(const TsPackets& packets) {
    // With fewer packets than a block, the rest stays zero; packets beyond TsPacketsPerBlock are
    // dropped.
    TsBlock out{};
    for (std::size_t i = 0; i < TsPacketsPerBlock && i < packets.size(); ++i)
        std::copy(packets[i].begin(), packets[i].end(), out.begin() + i * TsPacketSize);
    return out;
}

// The analysis with a capture the test plays the reader for.
struct Rig {
    // `syncErrors` and `mail` are declared before `capture` because the capture's constructor
    // receives them. Members are built in declaration order, so moving them below would hand it
    // unconstructed objects.
    std::atomic<std::uint16_t> syncErrors{0};
    ReaderMailbox mail;
    std::unique_ptr<PsiCapture> capture = std::make_unique<PsiCapture>(syncErrors, mail);
    PsiAnalysis analysis;
    ProgramTable table;
    // Reader running, TS present and FEC locked start on, because tests switch them off one at a
    // time. The "00000" entries match no test program's PIDs, so a finished analysis has a program
    // to select.
    AnalysisTickInputs in{true, true, true, 9000, false, "00000", "00000"};

    Rig() {
        // The capture limit starts at its maximum so the capture turns no block away; tests with a
        // smaller limit set it and arm again.
        capture->AnalysisLimit = AnalysisLimitMax;
        ArmDetection(analysis, *capture, false);
    }

    // Hands whole blocks to the capture, as the reader does.
    void feed(TsPackets packets) {
        packets += nullPackets(TsPacketsPerBlock);  // an AnalysisCount of at least two
        // `takeBlock` only takes whole blocks, so the list is padded to a multiple of
        // TsPacketsPerBlock. For example, 10 packets plus 7 nulls make 17, padded to 21, which is
        // three blocks.
        while (packets.size() % TsPacketsPerBlock)
            packets += nullPackets(1);
        TsBlock block;
        // One block buffer is reused; it is handed over on each block's last packet and then
        // overwritten.
        for (std::size_t i = 0; i < packets.size(); ++i) {
            std::copy(packets[i].begin(), packets[i].end(),
                      block.begin() + (i % TsPacketsPerBlock) * TsPacketSize);
            if (i % TsPacketsPerBlock == TsPacketsPerBlock - 1)
                capture->takeBlock(block);
        }
    }

    AnalysisTick tick() { return AnalyseDVBTimer(analysis, *capture, table, in); }

    // Ticks until the analysis finishes; the number of ticks, or 0 after `limit`.
    int ticksToFinish(AnalysisTick& last, int limit = 40) {
        // The count is 1-based, so 1 means the first tick finished. `last` keeps the final tick
        // either way.
        for (int n = 1; n <= limit; ++n)
            if ((last = tick()).Finished)
                return n;
        return 0;
    }
};

// The lines of program k's block in the log.
QStringList programBlock(const QStringList& log, int k) {
    // The trailing ": " keeps "Program1: " from matching "Program10: ".
    const QString head = QStringLiteral("Program%1: ").arg(k);
    const auto it = std::find_if(log.begin(), log.end(),
                                 [&](const QString& line) { return line.startsWith(head); });
    const int at = int(it - log.begin());
    // The block starts at the separator line before the program line, so a program line at index
    // 0, or none at all, gives an empty list.
    if (it == log.end() || at < 1)
        return {};
    const int end = log.indexOf(QStringLiteral("------------------------------"), at);
    return log.mid(at - 1, (end < 0 ? log.size() : end) - at + 1);
}

}  // namespace

TEST(PsiAnalysis, MixedMultiplexFillsButtonsWithVideoProgramsOnly) {
    Rig rig;
    rig.feed(mixedPrograms() + mixedSdt());
    // The SDT is in the capture and the limit is 9000, so one tick gives the whole result.
    const AnalysisTick tick = rig.tick();

    ASSERT_TRUE(tick.Result);
    EXPECT_TRUE(tick.Finished);
    EXPECT_FALSE(rig.capture->AutoPidArmed);
    EXPECT_TRUE(rig.capture->CaptureFull);
    EXPECT_EQ(tick.Log.first(), "number of programs found: 5");

    // Program 1 is audio only: its block has no PCR or video lines, and it takes no button.
    EXPECT_EQ(
        programBlock(tick.Log, 1),
        (QStringList{"------------------------------", "Program1: Voice", "Provider : Radio Club",
                     "Type de service : Digital radio sound Service", "Service Number: 1",
                     "PMt Pid : 256", "Audio Pid : 257", "Audio Codec : MPA"}));
    EXPECT_EQ(programBlock(tick.Log, 2),
              (QStringList{"------------------------------", "Program2: Mpeg Two Station",
                           "Provider : Club", "Service Number: 2",
                           "Type of Service : Digital Television Service", "PMt Pid : 512",
                           "Pcr Pid : 513", "Video Pid : 513", "Video Codec : Mpeg2",
                           "Audio Pid : 514", "Audio Codec : AC3"}));
    // Program 4's only stream is video, and its PCR PID of 8191 is reported as it stands.
    EXPECT_EQ(programBlock(tick.Log, 4).mid(1),
              (QStringList{"Program4: Hevc", "Provider : not indicated", "Service Number: 4",
                           "Type of Service : HEVC Digital Television Service", "PMt Pid : 1024",
                           "Pcr Pid : 8191", "Video Pid : 1025", "Video Codec : H265",
                           "*** No Audio ***"}));
    // Program 5's only stream has a type the analysis ignores, so its block ends at the PMT PID.
    EXPECT_EQ(programBlock(tick.Log, 5).mid(1),
              (QStringList{"Program5: Data", "Provider : Club",
                           "Type de service : Data broadcast Service", "Service Number: 5",
                           "PMt Pid : 1280"}));
    EXPECT_FALSE(rig.analysis.AudioPidFound);  // the last program examined has none
    EXPECT_EQ(rig.analysis.Tables->CurrentPmtPid, 0x500);

    // Programs 2, 3 and 4 take buttons 1 to 3; the first stream of each kind wins.
    const ProgramTable expected{{
        {"Mpeg Two Station", "513", "514", "Mpeg2", "AC3", "Club"},
        {"Avc", "769", "770", "H264", "AAC", "Club"},
        {"Hevc", "1025", "1024", "H265", "", "not indicated"},
    }};
    EXPECT_EQ(rig.table, expected);
    ASSERT_TRUE(tick.Buttons[0] && tick.Buttons[1] && tick.Buttons[2]);
    EXPECT_FALSE(tick.Buttons[3]);
    // The caption is the name's first ten characters.
    EXPECT_EQ(tick.Buttons[0]->Caption, "Mpeg Two S");
    EXPECT_EQ(tick.Buttons[0]->EndColour, ColourMpeg2);
    EXPECT_EQ(tick.Buttons[1]->EndColour, ColourLightGreen);
    EXPECT_EQ(tick.Buttons[2]->EndColour, ColourGreen);
    EXPECT_EQ(rig.analysis.VideoCodecIndex, 0);
    EXPECT_EQ(rig.analysis.AudioCodecIndex, 2);

    EXPECT_EQ(tick.Select, AnalysisTick::Selection::Program1);
    // Entry 1's PIDs 513 and 514 are 0x201 and 0x202, program 2's MPEG-2 video and its first
    // audio, the AC-3 one.
    const ProgramSelection chosen = SelectProgram(rig.table, 1, rig.analysis.Tables->CurrentPmtPid);
    EXPECT_EQ(chosen.Pids.SelectedVideoPid, 513);
    EXPECT_EQ(chosen.Pids.SelectedAudioPid, 514);
    EXPECT_EQ(chosen.VideoCodecLabel, "S_Mpeg2");
    EXPECT_EQ(chosen.AudioCodecItem, 2);

    // Entries already on entry 1's PIDs: nothing to select after the next analysis.
    rig.in.VideoEntryText = chosen.VideoEntryText;
    rig.in.AudioEntryText = chosen.AudioEntryText;
    // Arming again starts a fresh detection; without it the finished analysis would not run over
    // the new blocks.
    ArmDetection(rig.analysis, *rig.capture, false);
    rig.feed(mixedPrograms() + mixedSdt());
    EXPECT_EQ(rig.tick().Select, AnalysisTick::Selection::AlreadyPlaying);
}

// Seven video programs and no SDT: names fall back to "StationN", providers to "?", and only the
// first ProgramSlots programs get buttons.
TEST(PsiAnalysis, SevenVideoProgramsFillSixButtonsAndNoSdtNamesStations) {
    std::vector<std::pair<unsigned, unsigned>> programs;
    TsPackets pmts;
    for (unsigned n = 1; n <= 7; ++n) {
        programs.push_back({n, 0x100 * n});
        pmts += pmtPackets(0x100 * n, n, 0x100 * n + 1, {{0x1B, 0x100 * n + 1}});
    }
    Rig rig;
    rig.in.AnalysisLimit = 1;  // capture full, every PMT of the PAT found
    rig.in.French = true;
    // Arming with `true` returns the notice in the language of `in.French`, which is set just
    // above.
    EXPECT_EQ(ArmDetection(rig.analysis, *rig.capture, true), "Pas de vidéo ou mauvais PID/codec");
    rig.feed(patPackets(programs) + pmts);
    const AnalysisTick tick = rig.tick();

    ASSERT_TRUE(tick.Result);
    EXPECT_EQ(tick.Log.first(), "nombre de programmes trouvés: 7");
    for (std::size_t s = 0; s < ProgramSlots; ++s) {
        ASSERT_TRUE(tick.Buttons[s]);
        EXPECT_EQ(rig.table[s].Name, QStringLiteral("Station%1").arg(s + 1));
        EXPECT_EQ(rig.table[s].Provider, "?");
    }
    // Program 7 has no slot, yet it is still logged.
    EXPECT_TRUE(tick.Log.contains("Program7: Station7"));
    EXPECT_TRUE(tick.Log.contains("Type of Service : ?"));
    // Slot 5 is program 6, whose video PID is 0x100 * 6 + 1 = 0x601 = 1537.
    EXPECT_EQ(rig.table[5].VideoPid, "1537");
    // No audio: the PMT PID stands in.
    EXPECT_EQ(rig.table[0].AudioPid, "256");
}

// Each case gives the tick that finishes and whether it finished with a result. Only an SDT, or a
// limit of 1 with every PMT of the PAT found, finishes on the first tick; the other cases wait
// until tick 22.
TEST(PsiAnalysis, PassThresholds) {
    const TsPackets full = mixedPrograms();
    TsPackets missingPmt = patPackets({{1, 0x100}, {2, 0x200}});
    missingPmt += pmtPackets(0x100, 1, 0x101, {{0x02, 0x101}});
    struct Case {
        const char* name;
        TsPackets packets;
        std::uint16_t limit;
        int finishTick;
        bool result;
    };
    const Case cases[] = {
        {"SdtGivesResultAtOnce", full + mixedSdt(), 9000, 1, true},
        {"FullCaptureWithEveryPmt", full, 1, 1, true},
        {"ShortCaptureWithoutSdt", full, 9000, 22, true},
        {"MissingPmt", missingPmt, 1, 22, true},
        {"NoPatGivesUp", nullPackets(70), 1, 22, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.in.AnalysisLimit = c.limit;
        rig.feed(c.packets);
        AnalysisTick last;
        EXPECT_EQ(rig.ticksToFinish(last), c.finishTick);
        EXPECT_EQ(last.Result, c.result);
        // A result comes after finishTick - 1 counted passes, and giving up counts one more.
        // NoPatGivesUp ends at tick 22 with 22 passes, MissingPmt at tick 22 with 21.
        EXPECT_EQ(rig.analysis.AnalysisPassCount, std::uint32_t(c.finishTick - 1 + !c.result));
        EXPECT_EQ(last.Log.contains("We don't have found all programs"), !c.result);
        EXPECT_FALSE(rig.capture->AutoPidArmed);
    }
}

// After 21 empty ticks the analysis is still waiting. With the limit then at 1, the next tick
// finishes without parsing the tables, so no result comes even though a PAT and PMTs have arrived.
TEST(PsiAnalysis, LongCaptureIsNoLongerParsedAfterTwentyPasses) {
    for (const bool longCapture : {false, true}) {
        SCOPED_TRACE(longCapture ? "longer than the limit" : "within the limit");
        Rig rig;
        rig.in.AnalysisLimit = 9000;
        rig.feed(nullPackets(14));
        AnalysisTick last;
        for (int n = 0; n < 21; ++n)
            last = rig.tick();
        EXPECT_EQ(last.Log, QStringList{"waiting for PAT or PMT ...."});
        rig.in.AnalysisLimit = longCapture ? 1 : 9000;
        rig.feed(mixedPrograms());
        last = rig.tick();
        EXPECT_TRUE(last.Finished);
        EXPECT_EQ(last.Parsed, !longCapture);
        EXPECT_EQ(last.Result, !longCapture);
    }
}

TEST(PsiAnalysis, TicksWithoutReaderOrTsClearTheCapture) {
    Rig rig;
    // A pointer to member switches off the reader flag, then the TS flag, with the same loop body.
    for (const auto off : {&AnalysisTickInputs::ReaderRunning, &AnalysisTickInputs::TsPresent}) {
        rig.feed(mixedPrograms() + mixedSdt());
        const std::uint32_t generation = rig.capture->ring().Generation;
        rig.in.*off = false;
        const AnalysisTick tick = rig.tick();
        rig.in.*off = true;
        // Such a tick logs nothing and counts no pass. It empties the capture and moves its
        // generation on by exactly one.
        EXPECT_TRUE(tick.Log.isEmpty());
        EXPECT_FALSE(tick.Parsed);
        EXPECT_EQ(rig.analysis.AnalysisPassCount, 0u);
        EXPECT_EQ(rig.capture->ring().AnalysisCount, 0);
        EXPECT_EQ(rig.capture->ring().Generation, generation + 1);
    }
    // The old blocks are gone: nothing is parsed, and the tick counts as a pass.
    EXPECT_FALSE(rig.tick().Parsed);
    EXPECT_EQ(rig.analysis.AnalysisPassCount, 1u);

    // Without FEC lock the capture waits, and the tick counts as a pass.
    rig.feed(mixedPrograms() + mixedSdt());
    rig.in.FecLocked = false;
    EXPECT_FALSE(rig.tick().Parsed);
    EXPECT_EQ(rig.analysis.AnalysisPassCount, 2u);
    rig.in.FecLocked = true;
    // The blocks fed before the unlocked tick were kept, so they give a result once the lock
    // returns.
    EXPECT_TRUE(rig.tick().Result);
}

TEST(PsiAnalysis, ResetRequestStartsTheAnalysisAgain) {
    Rig rig;
    rig.feed(patPackets({{1, 0x100}}));
    rig.tick();
    EXPECT_TRUE(rig.analysis.Tables->PatDone);
    rig.analysis.AnalysisResetRequest = true;
    const AnalysisTick tick = rig.tick();
    // A reset request clears the PAT state and the capture, and asks for the packet count to be
    // shown as 0. That tick parses nothing and clears the request.
    EXPECT_TRUE(tick.PacketCountShown0);
    EXPECT_FALSE(tick.Parsed);
    EXPECT_FALSE(rig.analysis.Tables->PatDone);
    EXPECT_FALSE(rig.analysis.AnalysisResetRequest);
    EXPECT_EQ(rig.capture->ring().AnalysisCount, 0);
}

TEST(PsiAnalysis, AudioOnlyMultiplexLeavesTheOldProgramUnselected) {
    Rig rig;
    // The provider "init" marks an entry that came from the settings. With no video program found,
    // this entry must survive untouched.
    const ProgramEntry stale{"Old", "300", "301", "H264", "AAC", "init"};
    rig.table[0] = stale;
    TsPackets ts = patPackets({{1, 0x100}, {2, 0x200}});
    ts += pmtPackets(0x100, 1, 0x101, {{0x03, 0x101}});
    ts += pmtPackets(0x200, 2, 0x201, {{0x0F, 0x201}});
    rig.feed(ts += sdtPackets({{1, 0x02, "A", "Radio One"}, {2, 0x02, "A", "Radio Two"}}));
    const AnalysisTick tick = rig.tick();
    EXPECT_TRUE(tick.Result);
    EXPECT_TRUE(tick.Finished);
    EXPECT_EQ(tick.Select, AnalysisTick::Selection::None);
    EXPECT_EQ(rig.table[0], stale);
    EXPECT_TRUE(rig.analysis.AudioPidFound);
    for (const auto& button : tick.Buttons)
        EXPECT_FALSE(button);
}

// A slow channel (25 kS/s, the capture limit 6) hands on a block a tick: the PAT and program 1's
// PMT every third block; program 2's PMT and the SDT, when there are, well after the first seven
// blocks.
TEST(PsiAnalysis, ASlowChannelsLateTablesStillNameThePrograms) {
    // 25 / 4 is 6 in integer arithmetic, so the capture keeps six blocks before it keeps only
    // blocks with late tables.
    constexpr std::uint32_t rateKs = 25;
    constexpr std::uint16_t limit = rateKs / 4;
    const std::uint32_t wait = TableWaitLimitFor(rateKs);
    // The table wait must outlast the limit by more than 20 ticks, or the "NoSdt" case could not
    // be told apart from the limit.
    ASSERT_GT(wait, limit + 20u);
    struct Case {
        const char* name;
        int sdtBlock;    // -1: none
        int pmt2Block;   // -1: the PAT has one program
        int blocks;      // the stream stalls after this many
        int finishTick;  // the tick that gives the result
        const char* programName;
        int keptBlocks;  // past the limit only the late tables' blocks are kept
    };
    const Case cases[] = {
        {"SdtWithinTheLimit", 4, -1, 1000, 5, "Slow Station", 5},
        {"SdtLate", 20, -1, 1000, 21, "Slow Station", limit + 2},
        {"PmtAndSdtLate", 20, 14, 1000, 21, "Slow Station", limit + 3},
        {"NoSdt", -1, -1, 1000, int(wait), "Station1", limit + 1},
        {"NoSdtAndTheStreamStalls", -1, -1, 10, int(PassesBeforeTableWaitEnds) + 2, "Station1",
         limit + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.capture->AnalysisLimit = limit;
        rig.in.AnalysisLimit = limit;
        rig.capture->TableWaitLimit = wait;
        ArmDetection(rig.analysis, *rig.capture, false);
        std::vector<std::pair<unsigned, unsigned>> programs{{1, 0x100}};
        if (c.pmt2Block >= 0)
            programs.push_back({2, 0x200});
        AnalysisTick last;
        int tick = 0;
        // Block number `tick` is fed before tick `tick` + 1, so a table in block 4 can first give
        // a result on tick 5, and one in block 20 on tick 21.
        while (!last.Finished && tick < 100) {
            TsPackets packets;
            if (tick % 3 == 0)
                packets = patPackets(programs) +
                          pmtPackets(0x100, 1, 0x101, {{0x1B, 0x101}, {0x03, 0x102}});
            if (tick == c.pmt2Block)
                packets += pmtPackets(0x200, 2, 0x201, {{0x02, 0x201}});
            if (tick == c.sdtBlock)
                packets += sdtPackets(
                    {{1, 0x01, "Club", "Slow Station"}, {2, 0x01, "Club", "Late Station"}});
            // At most four table packets go in (PAT, PMT, the second PMT and the SDT), so the
            // subtraction cannot wrap; nulls fill the rest of the block.
            packets += nullPackets(TsPacketsPerBlock - packets.size());
            // In the stall case no block arrives after the tenth, and the analysis finishes only
            // when the table wait gives up.
            if (tick < c.blocks)
                rig.capture->takeStampedBlock(block(packets), rig.capture->ArmedGeneration);
            ++tick;
            last = rig.tick();
        }
        ASSERT_TRUE(last.Result) << last.Log.join('|').toStdString();
        EXPECT_EQ(tick, c.finishTick);
        EXPECT_EQ(rig.table[0].Name, c.programName);
        EXPECT_EQ(rig.table[0].VideoPid, "257");
        // A PAT with a second program names it from the late SDT; otherwise slot 1 stays empty.
        EXPECT_EQ(rig.table[1].Name, c.pmt2Block >= 0 ? "Late Station" : "");
        EXPECT_EQ(rig.capture->ring().AnalysisCount.load(), c.keptBlocks);
        EXPECT_FALSE(rig.capture->AutoPidArmed);
    }
}

// Stream type 0x06 is ignored here, which is why program 5 of the mixed multiplex takes no button.
TEST(PsiAnalysis, StreamTypesMapToKindAndCodec) {
    const struct {
        std::uint8_t type;
        StreamKind kind;
        std::string codec;
    } cases[] = {
        {0x01, StreamKind::Video, "Mpeg1"}, {0x02, StreamKind::Video, "Mpeg2"},
        {0x1B, StreamKind::Video, "H264"},  {0x24, StreamKind::Video, "H265"},
        {0x03, StreamKind::Audio, "MPA"},   {0x04, StreamKind::Audio, "MPA"},
        {0x0F, StreamKind::Audio, "AAC"},   {0x11, StreamKind::Audio, "AAC"},
        {0x81, StreamKind::Audio, "AC3"},   {0x87, StreamKind::Audio, "AC3"},
        {0x06, StreamKind::Ignored, ""},    {0x10, StreamKind::Ignored, ""},
    };
    for (const auto& c : cases) {
        const StreamClass got = ClassifyStreamType(c.type);
        EXPECT_EQ(got.Kind, c.kind) << int(c.type);
        EXPECT_EQ(got.Codec, c.codec) << int(c.type);
    }
}

// The third argument, 0x123, is the current PMT PID, and an audio entry of 0 selects it. A leading
// space is accepted, and each entry outside 0 to 8191 is refused with its own text, except 65535.
TEST(MskPidChange, ValidatesBothEntries) {
    const struct {
        const char* video;
        const char* audio;
        std::optional<std::uint16_t> selectedVideo, selectedAudio;
        bool apply;
        const char* refusal;
    } cases[] = {
        {"00256", "00257", 256, 257, true, ""},
        {" 8191", "0", 8191, 0x123, true, ""},  // audio 0: the current PMT PID
        {"08192", "00100", {}, {}, false, "Video PID 08192 refused: a PID lies between 0 and 8191"},
        {"100", "99999", 100, {}, false, "Audio PID 99999 refused: a PID lies between 0 and 8191"},
        // 65535 is "no PID", as the settings load writes it; 65534 is no PID at all.
        {"65535", "65535", 0xFFFF, 0xFFFF, true, ""},
        {"65534", "1", {}, {}, false, "Video PID 65534 refused: a PID lies between 0 and 8191"},
        {"", "100", {}, {}, false, ""},
        {"12a", "1", {}, {}, false, ""},
        {"1 2", "1", {}, {}, false, ""},
        {"100", "-1", 100, {}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.video) + " / " + c.audio);
        const PidChange got = MskPidChange(c.video, c.audio, 0x123);
        EXPECT_EQ(got.SelectedVideoPid, c.selectedVideo);
        EXPECT_EQ(got.SelectedAudioPid, c.selectedAudio);
        EXPECT_EQ(got.Apply, c.apply);
        EXPECT_EQ(got.Refusal, c.refusal);
    }
}

// Kept: ASCII 0x20 to 0x7E and code units above 376. Control characters, DEL, and 0xE9 up to 376
// itself are dropped.
TEST(KeepPrintableChars, KeepsAsciiPrintablesAndCodeUnitsAbove376) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"Club TV ~", "Club TV ~"},
        {QString("a") + QChar(0x1F) + "b\t\n" + QChar(0x7F), "ab"},
        {QString("caf") + QChar(0xE9), "caf"},
        {QString(QChar(376)) + QChar(377) + QChar(0x20AC), QString(QChar(377)) + QChar(0x20AC)},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeepPrintableChars(c.in), c.out);
}

TEST(PidFromIni, ProgramListFillsTableAndButtons) {
    receiver::ProgramList list;
    // The count is 7 but the list holds six entries, so the result is capped at 6.
    list.ProgramCount = 7;
    list.IniProgramList = {{
        {"ABCDE@xyz", "256", "257", "Mpeg2", "MPA"},
        {"A long programme name", "300", "301", "H264", "AAC"},
        {"@lead", "400", "401", "H265", "AC3"},
        {"Short", "500", "501", "whatever", "x"},
        {"Five", "1", "2", "H264", "AAC"},
        {"Six", "1", "2", "H264", "AAC"},
    }};
    ProgramTable table;
    const IniButtons got = PidFromIni(list.ProgramCount, list.IniProgramList, table);
    EXPECT_EQ(got.ProgramCount, 6);
    const struct {
        const char* caption;
        std::uint32_t colour;
    } faces[] = {{"ABCDE", ColourMpeg2},      {"A long pro", ColourGreen}, {"", ColourLightGreen},
                 {"Short", ColourLightGreen}, {"Five", ColourGreen},       {"Six", ColourGreen}};
    for (std::size_t n = 0; n < ProgramSlots; ++n) {
        ASSERT_TRUE(got.Buttons[n]);
        EXPECT_EQ(got.Buttons[n]->Caption, faces[n].caption);
        EXPECT_EQ(got.Buttons[n]->EndColour, faces[n].colour);
    }
    // Entries loaded from the list get the provider "init".
    EXPECT_EQ(table[0], (ProgramEntry{"ABCDE@xyz", "256", "257", "Mpeg2", "MPA", "init"}));

    // A shorter list leaves the other buttons and entries alone.
    const ProgramEntry before = table[2];
    // A count of 2 sets buttons 1 and 2 only; buttons and entries past it are not touched.
    list.ProgramCount = 2;
    const IniButtons two = PidFromIni(list.ProgramCount, list.IniProgramList, table);
    EXPECT_TRUE(two.Buttons[1]);
    EXPECT_FALSE(two.Buttons[2]);
    EXPECT_EQ(table[2], before);
}

TEST(SelectProgram, TextsPidsAndCodecs) {
    // The table holds four entries, so program 5 reads an empty fifth entry. 0x42 is passed as the
    // current PMT PID.
    ProgramTable table{{
        {"", "256", "0", "H264", "AAC", ""},
        {"A rather long station name", "300", "301", "H265x", "AC3", "A provider longer than 18"},
        {"Old", "300", "301", "Mpeg1", "XYZ", "P"},
        {"Bad", "9000", "301", "Mpeg2", "MPA", "P"},
    }};
    struct Expect {
        int program;
        const char* programText;
        const char* providerText;
        const char* videoEntry;
        std::optional<std::uint16_t> audioPid;
        const char* videoCodec;
        const char* audioCodec;
        const char* audioLabel;
        int videoItem, audioItem;
    };
    const Expect cases[] = {
        {1, "Station1", "- - - - - ", "00256", 0x42, "H264", "AAC", "AAC", 1, 1},
        {2, "A rather lon", "A provider longer ", "00300", 301, "H265x", "AC3", "AC3", 2, 2},
        {3, "Old", "P", "00300", 301, "Mpeg1", "MPA", "XYZ", 0, 0},
        {4, "Bad", "P", "", {}, "Mpeg2", "MPA", "MPA", 0, 0},
        {5, "Station5", "- - - - - ", "", {}, "", "MPA", "", 0, 0},
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.program);
        const ProgramSelection got = SelectProgram(table, c.program, 0x42);
        EXPECT_EQ(got.ProgramText, c.programText);
        EXPECT_EQ(got.ProviderText, c.providerText);
        EXPECT_EQ(got.ChartTitle, QStringLiteral("Payload Diagram\r") + c.programText);
        EXPECT_EQ(got.VideoEntryText, c.videoEntry);
        EXPECT_EQ(got.Pids.SelectedAudioPid, c.audioPid);
        EXPECT_EQ(got.Pids.Apply, c.audioPid.has_value());
        EXPECT_EQ(got.VideoCodecText, c.videoCodec);
        EXPECT_EQ(got.VideoCodecLabel, QStringLiteral("S_") + c.videoCodec);
        EXPECT_EQ(got.AudioCodecText, c.audioCodec);
        EXPECT_EQ(got.AudioCodecLabel, c.audioLabel);
        EXPECT_EQ(got.VideoCodecItem, c.videoItem);
        EXPECT_EQ(got.AudioCodecItem, c.audioItem);
    }
    // The refused video PID of row 4 comes with a refusal text.
    EXPECT_FALSE(SelectProgram(table, 4, 0x42).Pids.Refusal.isEmpty());
}
