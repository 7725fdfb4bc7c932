/*
 * Pure helpers for the playback graph. They map codecs to and from their texts and the graph file
 * name, and read a stream's codec from its media type. They also parse demultiplexer pad names
 * into kind and PID, and work out the video's size and rectangles in its panel.
 */
#include "playback/graph_logic.h"

namespace playback {

namespace {
constexpr int kDefaultWidth = 720;
constexpr int kDefaultHeight = 540;
// A renderer that reports this width has no real size yet.
constexpr int kBogusWidth = 21;
}  // namespace

QString GraphFileName(const QString& videoCodecText, const QString& audioCodecText) {
    // "H264" and "AAC" give "decod H264AAC.grf".
    return QStringLiteral("decod ") + videoCodecText + audioCodecText + QStringLiteral(".grf");
}

GraphCodecs CodecsFromGraphFileName(const QString& fileName) {
    GraphCodecs codecs;
    const QString upper = fileName.toUpper();
    // The codec texts start after the six characters of "decod "; MPEG2 is tried before the
    // four-letter names.
    const QString video5 = upper.mid(6, 5);
    const QString video4 = upper.mid(6, 4);
    if (video5 == QLatin1String("MPEG2")) {
        codecs.Video = VideoCodec::Mpeg2;
    } else if (video4 == QLatin1String("H264")) {
        codecs.Video = VideoCodec::H264;
    } else if (video4 == QLatin1String("H265")) {
        codecs.Video = VideoCodec::H265;
    }
    const qsizetype dot = upper.lastIndexOf(QLatin1String(".GRF"));
    // The audio text is the three characters before the last .GRF: in DECOD H264AAC.GRF that is
    // AAC. Without .GRF the audio stays None.
    const QString audio = dot >= 3 ? upper.mid(dot - 3, 3) : QString();
    if (audio == QLatin1String("MPA")) {
        codecs.Audio = AudioCodec::Mpa;
    } else if (audio == QLatin1String("AAC")) {
        codecs.Audio = AudioCodec::Aac;
    } else if (audio == QLatin1String("AC3")) {
        codecs.Audio = AudioCodec::Ac3;
    }
    return codecs;
}

QString VideoCodecText(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::Mpeg2:
            return QStringLiteral("Mpeg2");
        case VideoCodec::H264:
            return QStringLiteral("H264");
        case VideoCodec::H265:
            return QStringLiteral("H265");
        case VideoCodec::None:
            break;
    }
    return {};
}

QString AudioCodecText(AudioCodec codec) {
    switch (codec) {
        case AudioCodec::Mpa:
            return QStringLiteral("MPA");
        case AudioCodec::Aac:
            return QStringLiteral("AAC");
        case AudioCodec::Ac3:
            return QStringLiteral("AC3");
        case AudioCodec::None:
            break;
    }
    return {};
}

QString CodecTextOfStream(const QString& mediaType, int mpegVersion) {
    // MPEG-1 and MPEG-2 video both map to the Mpeg2 text.
    if (mediaType == QLatin1String("video/mpeg") && (mpegVersion == 1 || mpegVersion == 2)) {
        return VideoCodecText(VideoCodec::Mpeg2);
    }
    if (mediaType == QLatin1String("video/x-h264")) {
        return VideoCodecText(VideoCodec::H264);
    }
    if (mediaType == QLatin1String("video/x-h265")) {
        return VideoCodecText(VideoCodec::H265);
    }
    if (mediaType == QLatin1String("audio/mpeg")) {
        // Any MPEG audio version other than 1 gives AAC.
        return AudioCodecText(mpegVersion == 1 ? AudioCodec::Mpa : AudioCodec::Aac);
    }
    if (mediaType == QLatin1String("audio/x-ac3") || mediaType == QLatin1String("audio/ac3")) {
        return AudioCodecText(AudioCodec::Ac3);
    }
    // An unknown type comes back unchanged, so it matches no codec text.
    return mediaType;
}

DemuxPad ParseDemuxPadName(const QString& name) {
    DemuxPad pad;
    if (name.startsWith(QLatin1String("video_"))) {
        pad.Kind = PadKind::Video;
    } else if (name.startsWith(QLatin1String("audio_"))) {
        pad.Kind = PadKind::Audio;
    }
    const qsizetype underscore = name.lastIndexOf(QLatin1Char('_'));
    bool ok = false;
    // The text after the last underscore is read as hex: "video_0_0100" gives PID 256.
    const int pid = underscore >= 0 ? name.mid(underscore + 1).toInt(&ok, 16) : 0;
    pad.Pid = ok ? pid : -1;
    // A name whose tail is not hex becomes Other with PID -1, whatever its prefix.
    if (!ok) {
        pad.Kind = PadKind::Other;
    }
    return pad;
}

VideoPlacement ResizeVideo(QSize nativeSize, QSize clientSize, bool useRendererSize) {
    VideoPlacement placement;
    placement.Width = kDefaultWidth;
    placement.Height = kDefaultHeight;
    if (useRendererSize) {
        if (nativeSize.width() > 0 && nativeSize.height() > 0) {
            placement.Width = nativeSize.width();
            placement.Height = nativeSize.height();
        }
        // A reported width of 21 falls back to 720x540, whatever the height.
        if (placement.Width == kBogusWidth) {
            placement.Width = kDefaultWidth;
            placement.Height = kDefaultHeight;
        }
    } else {
        placement.Width = clientSize.width();
        placement.Height = clientSize.height();
    }
    // Native 1920x1080 in an 800x450 panel gives Source 0,0,1920,1080 stretched over Target
    // 0,0,800,450. Without the renderer size, both rectangles equal the client area.
    placement.Source = QRect(0, 0, placement.Width, placement.Height);
    placement.Target = QRect(QPoint(0, 0), clientSize);
    return placement;
}

}  // namespace playback
