// The analysis over streams made by ffmpeg (scripts/gen_test_streams): the programmes, PIDs and
// codecs must come out as the streams were made.

#include <gtest/gtest.h>

#include <QFile>

#include "stream/psi_analysis.h"
#include "stream/reader_mail.h"

using namespace stream;

namespace {

// Builds the path from the compile-time KV_STREAM_DIR. A missing or unreadable file gives an empty
// array, which NEED_STREAM turns into a skipped test rather than a failure.
QByteArray streamFile(const char* name) {
    QFile file(QStringLiteral(KV_STREAM_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Drops the packets of one PID, as a multiplexer without that table would send.
QByteArray withoutPid(const QByteArray& ts, std::uint16_t pid) {
    QByteArray out;
    // Walks whole 188-byte packets only, so a trailing partial packet is dropped. The PID is the
    // low five bits of byte 1 followed by byte 2; for example, bytes 0x41 0x00 give 0x100, which
    // is 256.
    for (qsizetype at = 0; at + 188 <= ts.size(); at += 188) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(ts.constData() + at);
        if (((p[1] & 0x1F) << 8 | p[2]) != pid) {
            out.append(ts.constData() + at, 188);
        }
    }
    return out;
}

// Keeps the last tick, the table filled in across all ticks, and the logs of every tick joined in
// order, so a log line from any tick can be looked up.
struct Analysed {
    AnalysisTick last;
    ProgramTable table;
    QStringList log;
    bool finished = false;
};

// Captures the stream as the reader would (whole blocks, up to the ring's size) and ticks the
// analysis until it finishes.
Analysed analyse(const QByteArray& ts) {
    std::atomic<std::uint16_t> syncErrors{0};
    ReaderMailbox mail;
    auto capture = std::make_unique<PsiCapture>(syncErrors, mail);
    capture->AnalysisLimit = AnalysisLimitMax;
    PsiAnalysis analysis;
    ArmDetection(analysis, *capture, false);
    TsBlock block;
    // Only whole blocks of TsBlockSize are taken, so a tail shorter than one block never reaches
    // the capture.
    for (qsizetype at = 0; at + qsizetype(TsBlockSize) <= ts.size(); at += TsBlockSize) {
        std::copy_n(reinterpret_cast<const std::uint8_t*>(ts.constData()) + at, TsBlockSize,
                    block.begin());
        capture->takeBlock(block);
    }
    const std::uint16_t blocks = capture->ring().AnalysisCount;
    // The index of the last captured block, one less than the ring's count, goes into the tick
    // inputs.
    const AnalysisTickInputs in{true,  true,    true,   std::uint16_t(blocks - 1),
                                false, "00000", "00000"};
    Analysed out;
    // Caps the run at 30 ticks, so an analysis that never finishes returns with finished false.
    // Each test's ASSERT_TRUE on finished then fails instead of the test hanging.
    for (int n = 0; n < 30 && !out.finished; ++n) {
        out.last = AnalyseDVBTimer(analysis, *capture, out.table, in);
        out.log += out.last.Log;
        out.finished = out.last.Finished;
    }
    return out;
}

// The macro is a bare if statement, so it must stand as a whole statement of its own. Applied
// after withoutPid it still skips, because filtering an empty array gives an empty array.
#define NEED_STREAM(bytes) \
    if ((bytes).isEmpty()) \
    GTEST_SKIP() << "no generated streams (ffmpeg missing when the build was set up)"

TEST(GeneratedStreams, TheStationsProgrammeComesOutAsMade) {
    const QByteArray ts = streamFile("qo100-station.ts");
    NEED_STREAM(ts);
    const Analysed a = analyse(ts);
    ASSERT_TRUE(a.finished);
    EXPECT_EQ(a.last.Select, AnalysisTick::Selection::Program1);
    // The whole first row must match, including the name and provider that the SDT carries.
    const ProgramEntry want{"QO-100 Test", "256", "257", "H264", "MPA", "Kelvarione"};
    EXPECT_EQ(a.table[0], want);
    EXPECT_TRUE(a.log.contains("number of programs found: 1"));
    EXPECT_TRUE(a.log.contains("PMt Pid : 4096"));
    EXPECT_TRUE(a.log.contains("Pcr Pid : 256"));
}

TEST(GeneratedStreams, WithoutAnSdtTheProgrammeIsNumbered) {
    // PID 0x11 is the DVB SDT PID. Without it the PIDs still come through, but the name falls back
    // to "Station" and a number, and the provider falls back to "?".
    const QByteArray ts = withoutPid(streamFile("qo100-station.ts"), 0x11);
    NEED_STREAM(ts);
    const Analysed a = analyse(ts);
    ASSERT_TRUE(a.finished);
    EXPECT_EQ(a.table[0].Name, "Station1");
    EXPECT_EQ(a.table[0].Provider, "?");
    EXPECT_EQ(a.table[0].VideoPid, "256");
    EXPECT_EQ(a.table[0].AudioPid, "257");
}

TEST(GeneratedStreams, EightProgrammesFillSixButtonsWithTheVideoOnes) {
    const QByteArray ts = streamFile("multi.ts");
    NEED_STREAM(ts);
    const Analysed a = analyse(ts);
    ASSERT_TRUE(a.finished);
    EXPECT_TRUE(a.log.contains("number of programs found: 8"));
    struct Want {
        const char* name;
        const char* video;
        const char* audio;
        const char* videoCodec;
        const char* audioCodec;
    } const want[] = {
        // The radio (programme 1) has no button; AC-3 is found through its descriptor.
        {"Mpeg2 Station", "257", "258", "Mpeg2", "AC3"},
        {"Hevc Station", "259", "260", "H265", "AAC"},
        {"Fourth", "261", "4099", "H264", ""},  // no audio: the PMT PID stands in
        {"Fifth", "262", "263", "H264", "MPA"},
        {"Sixth", "264", "4101", "H264", ""},
        {"Seventh", "265", "4102", "H264", ""},
    };
    // The table is indexed by button, not by programme number, so index 0 holds the second
    // programme.
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(a.table[i].Name, want[i].name);
        EXPECT_EQ(a.table[i].VideoPid, want[i].video);
        EXPECT_EQ(a.table[i].AudioPid, want[i].audio);
        EXPECT_EQ(a.table[i].VideoCodec, want[i].videoCodec);
        EXPECT_EQ(a.table[i].AudioCodec, want[i].audioCodec);
    }
    // The radio and the eighth programme appear only in the log, never in the table.
    EXPECT_TRUE(a.log.contains("Program1: Radio One"));
    EXPECT_TRUE(a.log.contains("Audio Codec : AAC"));
    // The eighth is only listed.
    EXPECT_TRUE(a.log.contains("Program8: Eighth"));
}

}  // namespace
