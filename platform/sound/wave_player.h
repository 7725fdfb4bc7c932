#pragma once
// Plays a RIFF/WAVE image held in memory and returns when it has sounded, like the system's
// play-from-memory call the receiver was made for. Failures (no sound card, a busy device, an
// image it cannot play) are silent.

#include <QByteArray>
#include <memory>
#include <vector>

namespace platform {

class WavePlayer {
  public:
    virtual ~WavePlayer() = default;
    virtual void playSync(const QByteArray& waveImage) = 0;
};

// Through ALSA's default device.
std::unique_ptr<WavePlayer> createAlsaWavePlayer();

// Keeps every image it is given, for tests.
class RecordingWavePlayer final : public WavePlayer {
  public:
    void playSync(const QByteArray& waveImage) override { images.push_back(waveImage); }
    std::vector<QByteArray> images;
};

}  // namespace platform
