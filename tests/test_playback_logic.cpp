// The plain parts of the playback graph: codecs from the graph file name, demultiplexer pads,
// stream codecs and the placement of the video.

#include <gtest/gtest.h>

#include "playback/graph_logic.h"

using namespace playback;

// Each pair goes through GraphFileName and back through CodecsFromGraphFileName. An empty or
// unknown name, such as VP9 or OPUS, reads back as None. The name is "decod " followed by the
// video codec, then the audio codec and ".grf".
TEST(GraphFileName, NamesTheCodecsTheBuilderReadsBack) {
    struct Case {
        QString Video;
        QString Audio;
        VideoCodec WantVideo;
        AudioCodec WantAudio;
    };
    const Case cases[] = {
        {"Mpeg2", "MPA", VideoCodec::Mpeg2, AudioCodec::Mpa},
        {"H264", "AAC", VideoCodec::H264, AudioCodec::Aac},
        {"H265", "AC3", VideoCodec::H265, AudioCodec::Ac3},
        {"", "MPA", VideoCodec::None, AudioCodec::Mpa},
        {"H264", "", VideoCodec::H264, AudioCodec::None},
        {"VP9", "OPUS", VideoCodec::None, AudioCodec::None},
    };
    for (const Case& c : cases) {
        const QString name = GraphFileName(c.Video, c.Audio);
        const GraphCodecs codecs = CodecsFromGraphFileName(name);
        EXPECT_EQ(codecs.Video, c.WantVideo) << name.toStdString();
        EXPECT_EQ(codecs.Audio, c.WantAudio) << name.toStdString();
    }
    EXPECT_EQ(GraphFileName("H264", "AAC"), QStringLiteral("decod H264AAC.grf"));
}

// The kind comes from the name's prefix and the PID from its last part read as hex: "0100" is 256
// and "1ffe" is 8190. A private pad still gets its PID; "sink" has none and gives -1.
TEST(DemuxPads, KindAndPidComeFromTheName) {
    struct Case {
        const char* Name;
        PadKind Kind;
        int Pid;
    };
    const Case cases[] = {
        {"video_0_0100", PadKind::Video, 0x100},
        {"audio_0_0101", PadKind::Audio, 0x101},
        {"audio_0_1ffe", PadKind::Audio, 0x1FFE},
        {"private_0_0102", PadKind::Other, 0x102},
        {"sink", PadKind::Other, -1},
    };
    for (const Case& c : cases) {
        const DemuxPad pad = ParseDemuxPadName(QString::fromLatin1(c.Name));
        EXPECT_EQ(pad.Kind, c.Kind) << c.Name;
        EXPECT_EQ(pad.Pid, c.Pid) << c.Name;
    }
}

// The number tells the MPEG kinds apart: video 2 is Mpeg2, audio 1 is MPA and audio 4 is AAC. For
// the other types it is given as 0.
TEST(StreamCodecs, CapsNameTheCodecsOfTheChoice) {
    EXPECT_EQ(CodecTextOfStream("video/mpeg", 2), QStringLiteral("Mpeg2"));
    EXPECT_EQ(CodecTextOfStream("video/x-h264", 0), QStringLiteral("H264"));
    EXPECT_EQ(CodecTextOfStream("video/x-h265", 0), QStringLiteral("H265"));
    EXPECT_EQ(CodecTextOfStream("audio/mpeg", 1), QStringLiteral("MPA"));
    EXPECT_EQ(CodecTextOfStream("audio/mpeg", 4), QStringLiteral("AAC"));
    EXPECT_EQ(CodecTextOfStream("audio/x-ac3", 0), QStringLiteral("AC3"));
    // Anything else is named as it is, so a report says what the stream carries.
    EXPECT_EQ(CodecTextOfStream("video/x-vp9", 0), QStringLiteral("video/x-vp9"));
}

// With the third argument true, Width and Height are the decoded 720 x 576. The whole frame is the
// source, and the target fills the 398 x 224 panel from its corner. No size, or 21 x 10, gives 720
// x 540. With false the panel's own size is reported.
TEST(ResizeVideo, TheVideoFillsThePanelAndTheSizeIsTheDecodedOne) {
    const QSize panel(398, 224);
    const VideoPlacement known = ResizeVideo(QSize(720, 576), panel, true);
    EXPECT_EQ(known.Width, 720);
    EXPECT_EQ(known.Height, 576);
    EXPECT_EQ(known.Source, QRect(0, 0, 720, 576));
    EXPECT_EQ(known.Target, QRect(0, 0, 398, 224));

    // No frame yet, or the renderer's placeholder width: the default definition.
    for (const QSize native : {QSize(), QSize(21, 10)}) {
        const VideoPlacement fallback = ResizeVideo(native, panel, true);
        EXPECT_EQ(fallback.Width, 720);
        EXPECT_EQ(fallback.Height, 540);
        EXPECT_EQ(fallback.Target, QRect(0, 0, 398, 224));
    }

    const VideoPlacement client = ResizeVideo(QSize(720, 576), panel, false);
    EXPECT_EQ(client.Width, 398);
    EXPECT_EQ(client.Height, 224);
}
