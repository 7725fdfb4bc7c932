#pragma once
// What the front panel drives to show and play the received programme: the GStreamer graph fed
// with TS blocks by the reader, or another player behind the same calls.

#include <QImage>
#include <QSize>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace playback {

// A PID value for "no stream".
constexpr int NoPid = -1;

class Player {
  public:
    // Both are called on the player's own threads: the window must post to its thread.
    using FrameCallback = std::function<void(const QImage& frame)>;
    using ReportCallback = std::function<void(const QString& text)>;

    virtual ~Player() = default;

    // Window thread. Callbacks and choices are read by the next build.
    virtual void setFrameCallback(FrameCallback callback) = 0;
    virtual void setReportCallback(ReportCallback callback) = 0;
    virtual void setCodecs(const QString& videoCodecText, const QString& audioCodecText) = 0;
    virtual void setHardwareAcceleration(bool on) = 0;
    // False with the error text to show; the player can be built again afterwards.
    virtual bool build(QString& errorText) = 0;
    // Returns once no push is in progress; later pushes are refused.
    virtual void free() = 0;
    virtual bool setPids(int videoPid, int audioPid) = 0;

    virtual bool isStarted() const = 0;
    // The last build failed, or the stream could not be played since it succeeded.
    virtual bool hasFailed() const = 0;
    // Empty until the first frame is decoded.
    virtual QSize videoSize() const = 0;
    virtual QImage lastFrame() const = 0;
    virtual QString videoDecoderName() const = 0;
    virtual QString audioDecoderName() const = 0;

    // Reader thread.
    virtual void setBufferSize(std::size_t bytes) = 0;
    virtual bool pushTs(const std::uint8_t* data, std::size_t length) = 0;
};

}  // namespace playback
