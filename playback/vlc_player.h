#pragma once
// The libVLC player: plays the stream the UDP output sends, drawn by libVLC into a window of the
// front panel. One object holds one libVLC instance, its media and its player, from a successful
// build to free (or destruction). Everything runs on the window thread; libVLC's own threads
// never call back into it.

#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "playback/player.h"
#include "playback/vlc_library.h"

namespace playback {

class LibVlcPlayer final : public Player {
  public:
    explicit LibVlcPlayer(VlcLibrary& library);
    ~LibVlcPlayer() override;
    LibVlcPlayer(const LibVlcPlayer&) = delete;
    LibVlcPlayer& operator=(const LibVlcPlayer&) = delete;

    // Read by the next build.
    void setLocation(const QString& location) { m_location = location; }
    // The X11 window libVLC draws into; 0 leaves the choice to libVLC.
    void setWindow(std::uint32_t xWindow) { m_window = xWindow; }
    // Command-line options of the instance (the receiver gives none; tests choose dummy outputs).
    void setInstanceArguments(const QStringList& arguments) { m_arguments = arguments; }
    QString location() const { return m_location; }

    // Player. libVLC reads the stream from the network and draws by itself, so the frame
    // callback, the codecs, the PIDs and the TS pushes have nothing to do here.
    void setFrameCallback(FrameCallback) override {}
    void setReportCallback(ReportCallback callback) override { m_report = std::move(callback); }
    void setCodecs(const QString&, const QString&) override {}
    void setHardwareAcceleration(bool on) override { m_hardwareAcceleration = on; }
    // Creates the instance, the media and the player; a NULL from libVLC releases what was made.
    bool build(QString& errorText) override;
    void free() override;
    bool setPids(int, int) override { return true; }
    bool isStarted() const override { return m_player != nullptr; }
    bool hasFailed() const override { return m_failed; }
    QSize videoSize() const override;
    QImage lastFrame() const override { return {}; }
    QString videoDecoderName() const override { return QStringLiteral("VLC video decoder"); }
    QString audioDecoderName() const override { return QStringLiteral("VLC audio decoder"); }
    void setBufferSize(std::size_t) override {}
    bool pushTs(const std::uint8_t*, std::size_t) override { return false; }

    // libVLC's own operations; each does nothing (or answers "none") without a player.
    bool play();
    // Asks libVLC to stop, then asks again in 100 ms steps, at most `maxWaitMs`, while it still
    // reports playing; true once it no longer does.
    bool stop(int maxWaitMs, const std::function<void(int ms)>& sleepMs);
    bool isPlaying() const;
    int videoTrack() const;
    int audioTrack() const;
    // Empty when libVLC has none.
    QString aspectRatio() const;
    void setAspectRatio(const char* ratio);
    // 0 or 1, or -1 when libVLC cannot tell.
    int mute() const;
    void setMute(bool on);
    // The stream's own volume, 0..100 (libVLC's 100 is the unchanged level); -1 unknown.
    int volume() const;
    bool setVolume(int percent);
    void setMouseInput(bool on);
    std::optional<VlcMediaStats> stats() const;
    // Writes a PNG of the picture to `file` and waits, at most `maxWaitMs`, until the file is
    // complete; false when nothing plays or no complete file came.
    bool takeSnapshot(const QString& file, unsigned width, unsigned height, int maxWaitMs);

    // libVLC instances alive in the process, all players together.
    static int liveInstances() { return s_liveInstances.load(); }

  private:
    void report(const QString& text) const;
    void release();

    VlcLibrary& m_lib;
    QString m_location;
    std::uint32_t m_window = 0;
    QStringList m_arguments;
    bool m_hardwareAcceleration = false;
    bool m_failed = false;
    ReportCallback m_report;
    libvlc_instance_t* m_instance = nullptr;
    libvlc_media_t* m_media = nullptr;
    libvlc_media_player_t* m_player = nullptr;

    static std::atomic<int> s_liveInstances;
};

}  // namespace playback
