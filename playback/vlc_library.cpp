/*
 * Loads libVLC with dlopen, first its core library from a given folder when it is there, then
 * binds each entry point listed in KV_VLC_ENTRY_POINTS to the public slot of the same name with
 * dlsym. The one list drives both binding and clearing through X-macros, so a name added there
 * needs a slot of the same name in the class. load returns one of three outcomes and leaves
 * nothing bound when it fails. unload clears the slots before it closes the handles.
 */
#include "playback/vlc_library.h"

#include <dlfcn.h>

#include <QFile>

// Every entry point the receiver binds, in the order they are bound.
#define KV_VLC_ENTRY_POINTS(X)            \
    X(libvlc_new)                         \
    X(libvlc_release)                     \
    X(libvlc_get_version)                 \
    X(libvlc_media_new_location)          \
    X(libvlc_media_new_path)              \
    X(libvlc_media_release)               \
    X(libvlc_media_get_mrl)               \
    X(libvlc_media_get_state)             \
    X(libvlc_media_get_stats)             \
    X(libvlc_media_add_option)            \
    X(libvlc_media_player_new_from_media) \
    X(libvlc_media_player_play)           \
    X(libvlc_media_player_pause)          \
    X(libvlc_media_player_release)        \
    X(libvlc_media_player_set_hwnd)       \
    X(libvlc_media_player_set_xwindow)    \
    X(libvlc_media_player_is_playing)     \
    X(libvlc_media_player_stop)           \
    X(libvlc_media_player_get_state)      \
    X(libvlc_media_player_get_fps)        \
    X(libvlc_media_player_get_position)   \
    X(libvlc_media_player_set_position)   \
    X(libvlc_video_set_aspect_ratio)      \
    X(libvlc_video_get_aspect_ratio)      \
    X(libvlc_video_take_snapshot)         \
    X(libvlc_video_get_height)            \
    X(libvlc_video_get_width)             \
    X(libvlc_video_set_scale)             \
    X(libvlc_video_get_scale)             \
    X(libvlc_audio_get_volume)            \
    X(libvlc_audio_set_volume)            \
    X(libvlc_audio_get_mute)              \
    X(libvlc_audio_set_mute)              \
    X(libvlc_video_set_mouse_input)       \
    X(libvlc_video_get_size)              \
    X(libvlc_video_get_track)             \
    X(libvlc_audio_get_track)             \
    X(libvlc_set_fullscreen)              \
    X(libvlc_get_fullscreen)              \
    X(libvlc_toggle_fullscreen)

namespace playback {

namespace {

// True when the name is missing.
template <typename Slot>
bool bindOne(void* handle, Slot& slot, const char* name, QStringList& missing) {
    // The slot is written even when the lookup fails, so a missing name leaves its slot null
    // rather than holding an older address.
    void* address = dlsym(handle, name);
    slot = reinterpret_cast<Slot>(address);
    if (address == nullptr) {
        missing << QString::fromLatin1(name);
        return true;
    }
    return false;
}

// Kept mapped when let go: libVLC's plugins may leave exit handlers behind.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;

}  // namespace

VlcLibrary::~VlcLibrary() {
    unload();
}

QString VlcLibrary::libraryFile(const QString& folder) {
    return folder.isEmpty() ? QStringLiteral("libvlc.so.5")
                            : folder + QStringLiteral("/libvlc.so.5");
}

VlcLibrary::Outcome VlcLibrary::load(const QString& folder) {
    // A second load while already loaded returns at once and keeps the existing binding, whatever
    // folder is passed.
    if (m_handle != nullptr) {
        return Outcome::Loaded;
    }
    m_missing.clear();
    m_loadError.clear();
    // libvlc.so.5 needs libvlccore beside it; a folder outside the loader's path offers it first.
    if (!folder.isEmpty()) {
        const QString core = folder + QStringLiteral("/libvlccore.so.9");
        if (QFile::exists(core)) {
            m_core = dlopen(QFile::encodeName(core).constData(), kOpenFlags | RTLD_GLOBAL);
        }
    }
    m_handle = dlopen(QFile::encodeName(libraryFile(folder)).constData(), kOpenFlags);
    if (m_handle == nullptr) {
        // dlerror is read before unload, whose dlclose calls could replace the pending message.
        const char* error = dlerror();
        m_loadError = error != nullptr ? QString::fromLocal8Bit(error) : QString();
        unload();
        return Outcome::LoadFailed;
    }
    if (!bindAll()) {
        // The list of missing names is copied around unload so the caller can still read it
        // through missingNames.
        const QStringList missing = m_missing;
        unload();
        m_missing = missing;
        return Outcome::NamesMissing;
    }
    return Outcome::Loaded;
}

bool VlcLibrary::bindAll() {
    m_missing.clear();
// Each expansion tries one name, so every missing name is collected, not only the first; bindOne's
// own return is ignored and the result comes from the list.
#define KV_BIND(name) bindOne(m_handle, name, #name, m_missing);
    KV_VLC_ENTRY_POINTS(KV_BIND)
#undef KV_BIND
    return m_missing.isEmpty();
}

void VlcLibrary::clearSlots() {
#define KV_CLEAR(name) name = nullptr;
    KV_VLC_ENTRY_POINTS(KV_CLEAR)
#undef KV_CLEAR
}

void VlcLibrary::unload() {
    // Slots are cleared first so no caller sees a pointer into a library being closed; with
    // RTLD_NODELETE the dlclose calls drop the handles while the code stays mapped.
    clearSlots();
    if (m_handle != nullptr) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
    if (m_core != nullptr) {
        dlclose(m_core);
        m_core = nullptr;
    }
}

QString VlcLibrary::version() const {
    // A null slot means nothing is loaded, so the version is empty instead of a call through null.
    if (libvlc_get_version == nullptr) {
        return {};
    }
    const char* text = libvlc_get_version();
    return text != nullptr ? QString::fromLocal8Bit(text) : QString();
}

}  // namespace playback
