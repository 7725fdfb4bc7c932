#pragma once
// libVLC loaded at run time: the library is found by the dynamic loader (libvlc.so.5) or in the
// folder named by KELVARIONE_VLC_DIR, and its entry points are bound by name. Nothing links
// against libVLC, so a machine without it still runs the receiver with the graph.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace playback {

// libVLC's opaque handles.
struct libvlc_instance_t;
struct libvlc_media_t;
struct libvlc_media_player_t;

// libVLC 3's media statistics, field for field.
struct VlcMediaStats {
    int ReadBytes = 0;
    float InputBitrate = 0;
    int DemuxReadBytes = 0;
    float DemuxBitrate = 0;
    int DemuxCorrupted = 0;
    int DemuxDiscontinuity = 0;
    int DecodedVideo = 0;
    int DecodedAudio = 0;
    int DisplayedPictures = 0;
    int LostPictures = 0;
    int PlayedAudioBuffers = 0;
    int LostAudioBuffers = 0;
    int SentPackets = 0;
    int SentBytes = 0;
    float SendBitrate = 0;
};

// The environment variable naming the folder that holds libvlc.so.5 (and libvlccore.so.9).
inline constexpr const char* kVlcDirVariable = "KELVARIONE_VLC_DIR";

class VlcLibrary {
  public:
    enum class Outcome { Loaded, LoadFailed, NamesMissing };

    VlcLibrary() = default;
    ~VlcLibrary();
    VlcLibrary(const VlcLibrary&) = delete;
    VlcLibrary& operator=(const VlcLibrary&) = delete;

    // The file to load: folder + "/libvlc.so.5", or the bare name for the loader's search.
    static QString libraryFile(const QString& folder);
    // Loads and binds; on a missing name the library is let go again and `missingNames` says
    // which. Loading twice does nothing more.
    Outcome load(const QString& folder);
    // Clears every slot; the code stays mapped, as libVLC's threads may still be winding down.
    void unload();
    bool loaded() const { return m_handle != nullptr; }
    const QStringList& missingNames() const { return m_missing; }
    QString loadError() const { return m_loadError; }
    QString version() const;

    // The bound entry points; null until loaded.
    libvlc_instance_t* (*libvlc_new)(int, const char* const*) = nullptr;
    void (*libvlc_release)(libvlc_instance_t*) = nullptr;
    const char* (*libvlc_get_version)() = nullptr;
    libvlc_media_t* (*libvlc_media_new_location)(libvlc_instance_t*, const char*) = nullptr;
    libvlc_media_t* (*libvlc_media_new_path)(libvlc_instance_t*, const char*) = nullptr;
    void (*libvlc_media_release)(libvlc_media_t*) = nullptr;
    char* (*libvlc_media_get_mrl)(libvlc_media_t*) = nullptr;
    int (*libvlc_media_get_state)(libvlc_media_t*) = nullptr;
    int (*libvlc_media_get_stats)(libvlc_media_t*, VlcMediaStats*) = nullptr;
    void (*libvlc_media_add_option)(libvlc_media_t*, const char*) = nullptr;
    libvlc_media_player_t* (*libvlc_media_player_new_from_media)(libvlc_media_t*) = nullptr;
    int (*libvlc_media_player_play)(libvlc_media_player_t*) = nullptr;
    void (*libvlc_media_player_pause)(libvlc_media_player_t*) = nullptr;
    void (*libvlc_media_player_release)(libvlc_media_player_t*) = nullptr;
    void (*libvlc_media_player_set_hwnd)(libvlc_media_player_t*, void*) = nullptr;
    void (*libvlc_media_player_set_xwindow)(libvlc_media_player_t*, std::uint32_t) = nullptr;
    int (*libvlc_media_player_is_playing)(libvlc_media_player_t*) = nullptr;
    void (*libvlc_media_player_stop)(libvlc_media_player_t*) = nullptr;
    int (*libvlc_media_player_get_state)(libvlc_media_player_t*) = nullptr;
    float (*libvlc_media_player_get_fps)(libvlc_media_player_t*) = nullptr;
    float (*libvlc_media_player_get_position)(libvlc_media_player_t*) = nullptr;
    void (*libvlc_media_player_set_position)(libvlc_media_player_t*, float) = nullptr;
    void (*libvlc_video_set_aspect_ratio)(libvlc_media_player_t*, const char*) = nullptr;
    char* (*libvlc_video_get_aspect_ratio)(libvlc_media_player_t*) = nullptr;
    int (*libvlc_video_take_snapshot)(libvlc_media_player_t*, unsigned, const char*, unsigned,
                                      unsigned) = nullptr;
    int (*libvlc_video_get_height)(libvlc_media_player_t*) = nullptr;
    int (*libvlc_video_get_width)(libvlc_media_player_t*) = nullptr;
    void (*libvlc_video_set_scale)(libvlc_media_player_t*, float) = nullptr;
    float (*libvlc_video_get_scale)(libvlc_media_player_t*) = nullptr;
    int (*libvlc_audio_get_volume)(libvlc_media_player_t*) = nullptr;
    int (*libvlc_audio_set_volume)(libvlc_media_player_t*, int) = nullptr;
    int (*libvlc_audio_get_mute)(libvlc_media_player_t*) = nullptr;
    void (*libvlc_audio_set_mute)(libvlc_media_player_t*, int) = nullptr;
    void (*libvlc_video_set_mouse_input)(libvlc_media_player_t*, unsigned) = nullptr;
    int (*libvlc_video_get_size)(libvlc_media_player_t*, unsigned, unsigned*, unsigned*) = nullptr;
    int (*libvlc_video_get_track)(libvlc_media_player_t*) = nullptr;
    int (*libvlc_audio_get_track)(libvlc_media_player_t*) = nullptr;
    void (*libvlc_set_fullscreen)(libvlc_media_player_t*, int) = nullptr;
    int (*libvlc_get_fullscreen)(libvlc_media_player_t*) = nullptr;
    void (*libvlc_toggle_fullscreen)(libvlc_media_player_t*) = nullptr;

  private:
    // Binds every slot by its name; true when none is missing.
    bool bindAll();
    void clearSlots();

    void* m_core = nullptr;
    void* m_handle = nullptr;
    QStringList m_missing;
    QString m_loadError;
};

}  // namespace playback
