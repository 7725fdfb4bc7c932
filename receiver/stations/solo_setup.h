#pragma once
// A whole station set-up as the memories M1 to M4 keep it: the texts of the front panel's
// entries and the names of its choices.

#include <QString>
#include <array>

namespace receiver {

struct SoloSetup {
    QString NomStation;  // program name
    QString Provider;
    QString Freq;      // frequency entry, kHz
    QString offset;    // LNB-offset entry, kHz
    QString Doppler;   // "yes"/"no"
    QString SR;        // symbol-rate entry, kS/s
    QString widescan;  // "yes"/"no"
    QString lowSR;     // "yes"/"no"
    QString DVBmode;   // "DVB-S", "DVB-S2", "Auto"
    QString FEC;       // DVB-S code rate or "All"
    QString Fplug;     // "A"/"B"
    QString Volt;      // "0", "13", "18"
    QString F22kHz;    // "Off", "On", "TS"
    QString PIDvideo;
    QString PIDaudio;
    QString CodecVideo;   // "Mpeg2", "H264", "H265"
    QString CodecAudio;   // "MPA", "AAC", "AC3"
    QString VideoFormat;  // "4/3", "16/9", "1/1", "auto"
};

// M1 to M4, in memory only.
using SoloMemories = std::array<SoloSetup, 4>;

}  // namespace receiver
