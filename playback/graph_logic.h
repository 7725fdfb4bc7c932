#pragma once
// The plain parts of the playback graph: codec names, the graph file name, demultiplexer pad
// names and the placement of the video in its panel.

#include <QRect>
#include <QSize>
#include <QString>

namespace playback {

enum class VideoCodec { None, Mpeg2, H264, H265 };
enum class AudioCodec { None, Mpa, Aac, Ac3 };

struct GraphCodecs {
    VideoCodec Video = VideoCodec::None;
    AudioCodec Audio = AudioCodec::None;
};

// "decod " + video + audio + ".grf".
QString GraphFileName(const QString& videoCodecText, const QString& audioCodecText);
// The codecs a graph file name asks for; an unknown text gives None.
GraphCodecs CodecsFromGraphFileName(const QString& fileName);

QString VideoCodecText(VideoCodec codec);
QString AudioCodecText(AudioCodec codec);

// The codec text of a stream from its caps: media type and, for MPEG, its version.
QString CodecTextOfStream(const QString& mediaType, int mpegVersion);

// Demultiplexer pads are named by kind and PID: "video_0_0100".
enum class PadKind { Other, Video, Audio };
struct DemuxPad {
    PadKind Kind = PadKind::Other;
    int Pid = -1;
};
DemuxPad ParseDemuxPadName(const QString& name);

// Where the video goes in its panel: the size shown in the size read-outs, and the source
// rectangle stretched over the panel's client area (the panel itself has the format's shape).
struct VideoPlacement {
    int Width = 0;
    int Height = 0;
    QRect Source;
    QRect Target;
};
VideoPlacement ResizeVideo(QSize nativeSize, QSize clientSize, bool useRendererSize);

}  // namespace playback
