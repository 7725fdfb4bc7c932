/*
 * Plays a WAVE image held in memory through ALSA. parseWave walks the RIFF chunks to find the PCM
 * format and the sample data. The player then opens the default device, writes all frames, waits
 * until they have played and closes the device. An image it cannot parse, or a device it cannot
 * open, is passed over without a word.
 */
#include <alsa/asoundlib.h>

#include <QtEndian>
#include <cstring>

#include "platform/sound/wave_player.h"

namespace platform {

namespace {

// The PCM part of a RIFF/WAVE image: 8- or 16-bit integer samples.
struct WaveFormat {
    unsigned channels = 0;
    unsigned rate = 0;
    unsigned bits = 0;
    const char* data = nullptr;
    std::size_t bytes = 0;
};

bool parseWave(const QByteArray& image, WaveFormat& f) {
    const char* p = image.constData();
    const qsizetype size = image.size();
    if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
        return false;
    }
    bool haveFormat = false;
    // Chunks are walked in order and the data chunk ends the walk, so a fmt chunk that comes after
    // it is never seen.
    for (qsizetype at = 12; at + 8 <= size;) {
        const quint32 length = qFromLittleEndian<quint32>(p + at + 4);
        const qsizetype body = at + 8;
        // A chunk that claims more bytes than remain rejects the whole image.
        if (length > quint32(size - body)) {
            return false;
        }
        if (std::memcmp(p + at, "fmt ", 4) == 0 && length >= 16) {
            if (qFromLittleEndian<quint16>(p + body) != 1) {
                return false;  // not PCM
            }
            f.channels = qFromLittleEndian<quint16>(p + body + 2);
            f.rate = qFromLittleEndian<quint32>(p + body + 4);
            // The bits per sample sit 14 bytes into the fmt body, after the byte rate and block
            // align.
            f.bits = qFromLittleEndian<quint16>(p + body + 14);
            haveFormat = true;
        } else if (std::memcmp(p + at, "data", 4) == 0) {
            // Points into image, which must stay alive while the samples are written.
            f.data = p + body;
            f.bytes = length;
            return haveFormat && f.channels > 0 && f.rate > 0 && (f.bits == 8 || f.bits == 16);
        }
        // An odd-length chunk carries one pad byte: a 7-byte chunk at 12 moves the walk to 28.
        at = body + qsizetype(length) + (length & 1);
    }
    return false;
}

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

class AlsaWavePlayer final : public WavePlayer {
  public:
    void playSync(const QByteArray& image) override {
        WaveFormat f;
        if (!parseWave(image, f)) {
            return;
        }
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
            return;
        }
        const snd_pcm_format_t format = f.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
        // Lets ALSA resample, and asks for a latency of about 0.1 s (100'000 µs).
        if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, f.channels, f.rate, 1,
                               100'000) == 0) {
            // Two channels of 16 bits make 4-byte frames; a trailing partial frame is not played.
            const std::size_t frameBytes = f.channels * f.bits / 8;
            snd_pcm_uframes_t frames = f.bytes / frameBytes;
            const char* at = f.data;
            while (frames > 0) {
                const snd_pcm_sframes_t written = snd_pcm_writei(pcm, at, frames);
                if (written < 0) {
                    // An underrun or suspend is recovered quietly and the write is retried; an
                    // error that cannot be recovered ends playback.
                    if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) {
                        break;
                    }
                    continue;
                }
                frames -= static_cast<snd_pcm_uframes_t>(written);
                at += static_cast<std::size_t>(written) * frameBytes;
            }
            // Blocks until the queued frames have sounded, which is what makes the call
            // synchronous.
            snd_pcm_drain(pcm);
        }
        snd_pcm_close(pcm);
    }
};

}  // namespace

std::unique_ptr<WavePlayer> createAlsaWavePlayer() {
    // ALSA's own complaints about a missing card would land on standard error.
    snd_lib_error_set_handler(&quietAlsa);
    return std::make_unique<AlsaWavePlayer>();
}

}  // namespace platform
