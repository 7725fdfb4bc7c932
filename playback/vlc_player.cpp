/*
 * Drives one libVLC playback chain through the slots of a VlcLibrary: build creates an instance, a
 * media for the set location and a player on that media, and release frees them in the opposite
 * order. A static counter rises with each instance created and falls with each one released,
 * across all players. The remaining operations go straight to libVLC and answer a neutral value
 * when no player exists. free first stops playback, waiting in 100 ms steps for up to 2000 ms,
 * then releases.
 */
#include "playback/vlc_player.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstdlib>
#include <vector>

namespace playback {

std::atomic<int> LibVlcPlayer::s_liveInstances{0};

namespace {

// A PNG is complete once its last chunk, IEND with its CRC, is written.
bool completePng(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 20) {
        return false;
    }
    // The last 12 bytes of a PNG are IEND's length, type and CRC; for a 100-byte file the read
    // starts at 88 and bytes 92 to 95 must spell IEND.
    f.seek(f.size() - 12);
    const QByteArray tail = f.read(12);
    return tail.mid(4, 4) == QByteArrayLiteral("IEND");
}

}  // namespace

LibVlcPlayer::LibVlcPlayer(VlcLibrary& library) : m_lib(library) {}

LibVlcPlayer::~LibVlcPlayer() {
    free();
}

void LibVlcPlayer::report(const QString& text) const {
    if (m_report) {
        m_report(text);
    }
}

bool LibVlcPlayer::build(QString& errorText) {
    errorText.clear();
    if (m_player != nullptr) {
        return true;
    }
    // Marked failed up front, so every early return below leaves hasFailed true; only the last
    // step clears it.
    m_failed = true;
    if (!m_lib.loaded()) {
        errorText = QStringLiteral("libVLC is not loaded");
        return false;
    }
    // The byte arrays live in their own vector so the pointers in argv stay valid through
    // libvlc_new.
    std::vector<QByteArray> arguments;
    std::vector<const char*> argv;
    for (const QString& argument : m_arguments) {
        arguments.push_back(argument.toLocal8Bit());
    }
    for (const QByteArray& argument : arguments) {
        argv.push_back(argument.constData());
    }
    m_instance =
        m_lib.libvlc_new(static_cast<int>(argv.size()), argv.empty() ? nullptr : argv.data());
    if (m_instance == nullptr) {
        errorText = QStringLiteral("libVLC could not create an instance");
        return false;
    }
    // Counted right after the instance exists, so the decrement in release balances it even when a
    // later step fails.
    ++s_liveInstances;
    m_media = m_lib.libvlc_media_new_location(m_instance, m_location.toLocal8Bit().constData());
    if (m_media == nullptr) {
        errorText = QStringLiteral("libVLC could not open the media ") + m_location;
        release();
        return false;
    }
    m_lib.libvlc_media_add_option(m_media,
                                  m_hardwareAcceleration ? ":avcodec-hw=any" : ":avcodec-hw=none");
    m_player = m_lib.libvlc_media_player_new_from_media(m_media);
    if (m_player == nullptr) {
        errorText = QStringLiteral("libVLC could not create a player");
        release();
        return false;
    }
    // A window of 0 skips the call and leaves the choice of window to libVLC.
    if (m_window != 0) {
        m_lib.libvlc_media_player_set_xwindow(m_player, m_window);
    }
    m_failed = false;
    return true;
}

// Each pointer is nulled after release, so a repeated call does nothing.
void LibVlcPlayer::release() {
    if (m_player != nullptr) {
        m_lib.libvlc_media_player_release(m_player);
        m_player = nullptr;
    }
    if (m_media != nullptr) {
        m_lib.libvlc_media_release(m_media);
        m_media = nullptr;
    }
    if (m_instance != nullptr) {
        m_lib.libvlc_release(m_instance);
        m_instance = nullptr;
        --s_liveInstances;
    }
}

void LibVlcPlayer::free() {
    // Without a loaded library the slots are null, so nothing is stopped or released.
    if (m_player != nullptr && m_lib.loaded()) {
        stop(2000, [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); });
    }
    if (m_lib.loaded()) {
        release();
    }
}

bool LibVlcPlayer::play() {
    if (m_player == nullptr) {
        return false;
    }
    // A nonzero reply is passed to the report callback as well as returned as false.
    if (m_lib.libvlc_media_player_play(m_player) != 0) {
        report(QStringLiteral("libVLC could not play ") + m_location);
        return false;
    }
    return true;
}

bool LibVlcPlayer::stop(int maxWaitMs, const std::function<void(int ms)>& sleepMs) {
    if (m_player == nullptr) {
        return true;
    }
    m_lib.libvlc_media_player_stop(m_player);
    // With maxWaitMs 2000 the state is checked at 0, 100, up to 2000 ms, with 20 sleeps in
    // between; still playing at the 2000 check returns false.
    for (int waited = 0; isPlaying(); waited += 100) {
        if (waited >= maxWaitMs) {
            report(QStringLiteral("libVLC still plays after the stop"));
            return false;
        }
        sleepMs(100);
    }
    return true;
}

bool LibVlcPlayer::isPlaying() const {
    return m_player != nullptr && m_lib.libvlc_media_player_is_playing(m_player) == 1;
}

QSize LibVlcPlayer::videoSize() const {
    if (m_player == nullptr) {
        return {};
    }
    return {m_lib.libvlc_video_get_width(m_player), m_lib.libvlc_video_get_height(m_player)};
}

int LibVlcPlayer::videoTrack() const {
    return m_player != nullptr ? m_lib.libvlc_video_get_track(m_player) : -1;
}

int LibVlcPlayer::audioTrack() const {
    return m_player != nullptr ? m_lib.libvlc_audio_get_track(m_player) : -1;
}

QString LibVlcPlayer::aspectRatio() const {
    if (m_player == nullptr) {
        return {};
    }
    char* text = m_lib.libvlc_video_get_aspect_ratio(m_player);
    const QString ratio = text != nullptr ? QString::fromLocal8Bit(text) : QString();
    // libVLC hands the text over with malloc's ownership.
    std::free(text);
    return ratio;
}

void LibVlcPlayer::setAspectRatio(const char* ratio) {
    if (m_player != nullptr) {
        m_lib.libvlc_video_set_aspect_ratio(m_player, ratio);
    }
}

int LibVlcPlayer::mute() const {
    return m_player != nullptr ? m_lib.libvlc_audio_get_mute(m_player) : -1;
}

void LibVlcPlayer::setMute(bool on) {
    if (m_player != nullptr) {
        m_lib.libvlc_audio_set_mute(m_player, on ? 1 : 0);
    }
}

int LibVlcPlayer::volume() const {
    return m_player != nullptr ? m_lib.libvlc_audio_get_volume(m_player) : -1;
}

bool LibVlcPlayer::setVolume(int percent) {
    return m_player != nullptr && m_lib.libvlc_audio_set_volume(m_player, percent) == 0;
}

void LibVlcPlayer::setMouseInput(bool on) {
    if (m_player != nullptr) {
        m_lib.libvlc_video_set_mouse_input(m_player, on ? 1 : 0);
    }
}

std::optional<VlcMediaStats> LibVlcPlayer::stats() const {
    VlcMediaStats stats;
    // A zero reply from libvlc_media_get_stats means no statistics, as does a missing media.
    if (m_media == nullptr || m_lib.libvlc_media_get_stats(m_media, &stats) == 0) {
        return std::nullopt;
    }
    return stats;
}

bool LibVlcPlayer::takeSnapshot(const QString& file, unsigned width, unsigned height,
                                int maxWaitMs) {
    if (!isPlaying()) {
        return false;
    }
    // An older file of the same name must not pass for the new one.
    QFile::remove(file);
    if (m_lib.libvlc_video_take_snapshot(m_player, 0, QFile::encodeName(file).constData(), width,
                                         height) != 0) {
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // Polled every 10 ms; a request that libVLC accepted still returns false if the file is not
    // complete within maxWaitMs.
    while (!completePng(file)) {
        if (waited.elapsed() >= maxWaitMs) {
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}

}  // namespace playback
