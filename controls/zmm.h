#pragma once
// The sound-card mixer over ALSA's simple-mixer API, the panel base that shows one of its lines,
// and the application's own output volume. ALSA has no destination and source lines: a card's
// playback side is destination 0 (the speakers, with "Master" as its own volume) and its capture
// side destination 1 (wave-in, with "Capture"); every other element is a source line of its side,
// its kind taken from its name. Failures are kept in LastError and reported through OnError.

#include <QFrame>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
struct _snd_mixer;
struct _snd_mixer_elem;

namespace controls {

enum zcMMMixKindType : std::uint8_t {
    zc_DST_DIGITAL,
    zc_DST_HEADPHONES,
    zc_DST_LINE,
    zc_DST_MONITOR,
    zc_DST_SPEAKERS,
    zc_DST_TELEPHONE,
    zc_DST_UNDEFINED,
    zc_DST_VOICEIN,
    zc_DST_WAVEIN,
    zc_SRC_ANALOG,
    zc_SRC_AUXILIARY,
    zc_SRC_COMPACTDISC,
    zc_SRC_DIGITAL,
    zc_SRC_LINE,
    zc_SRC_MICROPHONE,
    zc_SRC_PCSPEAKER,
    zc_SRC_SYNTHESIZER,
    zc_SRC_TELEPHONE,
    zc_SRC_UNDEFINED,
    zc_SRC_WAVEOUT,
};
inline constexpr int kMixKinds = 20;
// Destination lines the tables hold.
inline constexpr int kMaxMixLines = 100;

enum zcMMErrorType {
    zcMMOK,
    zcMMCloseError,
    zcMMOpenMixerError,
    zcMMOpenLineInfoError,
    zcMMControlError,
    zcMMCantGetValue,
    zcMMCantSetValue,
};

// The source line kind an ALSA element's name stands for.
zcMMMixKindType MixKindOfElement(const QString& name);

class TzcCustomMMMixerLine;

class TzcMMMixer : public QObject {
    Q_OBJECT

  public:
    using zcMMMixLineUpdate = std::function<void(TzcMMMixer* sender, zcMMMixKindType wich)>;
    using zcMMMixAdvLineUpdate =
        std::function<void(TzcMMMixer* sender, std::uint32_t lineNum, zcMMMixKindType wich)>;
    using NotifyEvent = std::function<void(TzcMMMixer* sender)>;

    explicit TzcMMMixer(QObject* owner = nullptr);
    ~TzcMMMixer() override;

    // Opens card `SoundCard` (the end of loading); a change of card opens the new one.
    virtual bool OpenMixer();
    virtual void CloseMixer();
    bool isOpen() const { return fStarted; }
    int SoundCard() const { return fCard; }
    void setSoundCard(int card);
    zcMMErrorType LastError() const { return fLastError; }
    void ClearError() { fLastError = zcMMOK; }
    int NumberOfTargets() const { return fStarted ? fAdvNumberofLines : 0; }

    bool IsSupportedVol(zcMMMixKindType wich) const;
    bool IsSupportedMute(zcMMMixKindType wich) const;
    bool IsSupportedAdvVol(std::uint32_t lineNum, zcMMMixKindType wich) const;
    bool IsSupportedAdvMute(std::uint32_t lineNum, zcMMMixKindType wich) const;
    // ALSA has no peak meters.
    bool IsSupportedAdvPeak(std::uint32_t, zcMMMixKindType) const { return false; }
    bool IsSupportedBas() const { return fBas.exists(); }
    bool IsSupportedTreble() const { return fTreble.exists(); }

    std::uint32_t GetLeftVol(zcMMMixKindType wich) const;
    std::uint32_t GetRightVol(zcMMMixKindType wich) const;
    bool GetMute(zcMMMixKindType wich) const;
    std::uint32_t GetLeftAdvVol(std::uint32_t lineNum, zcMMMixKindType wich) const;
    std::uint32_t GetRightAdvVol(std::uint32_t lineNum, zcMMMixKindType wich) const;
    bool GetAdvMute(std::uint32_t lineNum, zcMMMixKindType wich) const;
    std::uint32_t GetBas() const { return fBasVal; }
    std::uint32_t GetTreble() const { return fTreVal; }

    std::uint32_t GetMinVal(zcMMMixKindType wich) const;
    std::uint32_t GetMaxVal(zcMMMixKindType wich) const;
    std::uint32_t GetAdvMinVal(std::uint32_t lineNum, zcMMMixKindType wich) const;
    std::uint32_t GetAdvMaxVal(std::uint32_t lineNum, zcMMMixKindType wich) const;
    std::uint32_t GetAdvMinPeakVal(std::uint32_t, zcMMMixKindType) const { return 0; }
    std::uint32_t GetAdvMaxPeakVal(std::uint32_t, zcMMMixKindType) const { return 0; }
    std::uint32_t GetMinValBas() const { return fBas.min(); }
    std::uint32_t GetMaxValBas() const { return fBas.max(); }
    std::uint32_t GetMinValTreble() const { return fTreble.min(); }
    std::uint32_t GetMaxValTreble() const { return fTreble.max(); }
    int GetAdvVolChannels(std::uint32_t lineNum, zcMMMixKindType wich) const;

    QString ShortTargetName(std::uint32_t lineNum) const;
    QString LongTargetName(std::uint32_t lineNum) const;
    QString ShortAdvName(std::uint32_t lineNum, zcMMMixKindType wich) const;
    QString LongAdvName(std::uint32_t lineNum, zcMMMixKindType wich) const;
    // Both 0: ALSA has no peak meters.
    void GetAdvPeak(std::uint32_t lineNum, zcMMMixKindType wich, std::int32_t& right,
                    std::int32_t& left) const;

    void SetLeftVol(zcMMMixKindType wich, std::uint32_t value);
    void SetRightVol(zcMMMixKindType wich, std::uint32_t value);
    void SetMute(zcMMMixKindType wich, bool value);
    void SetLeftAdvVol(std::uint32_t lineNum, zcMMMixKindType wich, std::uint32_t value);
    void SetRightAdvVol(std::uint32_t lineNum, zcMMMixKindType wich, std::uint32_t value);
    void SetAdvMute(std::uint32_t lineNum, zcMMMixKindType wich, bool value);
    void SetBas(std::uint32_t value);
    void SetTreble(std::uint32_t value);

    NotifyEvent OnError;
    NotifyEvent OnUpdate;
    zcMMMixLineUpdate OnVolumeChange;
    zcMMMixAdvLineUpdate OnAdvVolumeChange;
    zcMMMixAdvLineUpdate OnAdvMuteChange;
    NotifyEvent OnMuteChange;
    NotifyEvent OnBasChange;
    NotifyEvent OnTrebleChange;

    // A change notification for the control with this identifier (0 and below match nothing).
    void MixerControlChange(int controlId);

  private:
    friend class TzcCustomMMMixerLine;
    // One ALSA control: a side (playback or capture) of an element, its volume or its switch.
    struct Control {
        int id = 0;  // 0: missing
        _snd_mixer_elem* elem = nullptr;
        bool capture = false;
        bool isSwitch = false;
        bool uniform = true;
        long minimum = 0;
        long maximum = 0;
        QString name;
        bool exists() const { return id > 0; }
        std::uint32_t min() const { return exists() ? static_cast<std::uint32_t>(minimum) : 0; }
        std::uint32_t max() const { return exists() ? static_cast<std::uint32_t>(maximum) : 0; }
    };
    struct Values {
        std::uint32_t left = 0;
        std::uint32_t right = 0;
        bool mute = false;
    };
    struct Line {
        QString name;
        QString shortName;
        std::array<Control, kMixKinds> volume;
        std::array<Control, kMixKinds> mute;
        std::array<Values, kMixKinds> values;
    };

    void ClearTables();
    Control makeControl(_snd_mixer_elem* elem, bool capture, bool isSwitch);
    void addDestination(const QString& name, const QString& shortName);
    void addElement(_snd_mixer_elem* elem);
    const Line* line(std::uint32_t lineNum) const;
    Line* line(std::uint32_t lineNum);
    void watchDescriptors();
    void handleEvents();
    static int elemCallback(_snd_mixer_elem* elem, unsigned int mask);

    bool readValues(const Control& control, Values& values);
    bool writeValues(const Control& control, const Values& values);
    void ReadVolume(zcMMMixKindType wich);
    void ReadAdvVolume(std::uint32_t lineNum, zcMMMixKindType wich);
    void ReadMute(zcMMMixKindType wich);
    void ReadAdvMute(std::uint32_t lineNum, zcMMMixKindType wich);
    void ReadBass();
    void ReadTreble();
    void WriteVolume(zcMMMixKindType wich);
    void WriteAdvVolume(std::uint32_t lineNum, zcMMMixKindType wich);
    void WriteMute(zcMMMixKindType wich);
    void WriteAdvMute(std::uint32_t lineNum, zcMMMixKindType wich);
    void WriteBass();
    void WriteTreble();
    // Runs OnError when an error is set and the mixer is open.
    void reportError();
    // Takes the device's pending notifications while a write's flag is set, so the notification
    // of the write itself is dropped without running the window's handlers.
    void swallowOwnNotifications();
    bool settable() const { return fStarted && hMix != nullptr; }

    _snd_mixer* hMix = nullptr;
    int fCard = 0;
    bool fStarted = false;
    zcMMErrorType fLastError = zcMMOK;
    int fNextId = 1;
    // Per kind: the kind-wide controls and values.
    std::array<Control, kMixKinds> fControl{};
    std::array<Control, kMixKinds> fControlMute{};
    std::array<Values, kMixKinds> fValues{};
    std::vector<Line> fAdvLines;
    int fAdvNumberofLines = 0;
    Control fBas;
    Control fTreble;
    std::uint32_t fBasVal = 0;
    std::uint32_t fTreVal = 0;
    bool Dontcallback = false;
    bool DontCallBackMute = false;
    QList<QPointer<TzcCustomMMMixerLine>> fLines;
    std::vector<std::unique_ptr<QSocketNotifier>> fNotifiers;
};

// A panel showing one line of a mixer; the mixer tells it of the line's changes.
class TzcCustomMMMixerLine : public QFrame {
    Q_OBJECT
    friend class TzcMMMixer;

  public:
    explicit TzcCustomMMMixerLine(QWidget* parent = nullptr);
    ~TzcCustomMMMixerLine() override;

    TzcMMMixer* Mixer() const { return fMixer; }
    void setMixer(TzcMMMixer* mixer);
    std::uint32_t Channel() const { return fLine; }
    void setChannel(std::uint32_t channel);
    zcMMMixKindType Line() const { return fWich; }
    void setLine(zcMMMixKindType wich);
    bool SteelLook() const { return fSteel; }
    void setSteelLook(bool steel);
    QColor Color() const;
    void setColor(const QColor& colour);

    virtual void ColorChanged() {}
    virtual void SteelLookChanged() {}
    virtual void MixerChanged() {}
    virtual void AdvVolumeChanged(TzcMMMixer*, std::uint32_t, zcMMMixKindType) {}
    virtual void AdvMuteChanged(TzcMMMixer*, std::uint32_t, zcMMMixKindType) {}
    virtual void UpdateLine() {}
    void DoUpdate() { UpdateLine(); }

  protected:
    bool fSteel = false;
    QPointer<TzcMMMixer> fMixer;
    std::uint32_t fLine = 0;
    zcMMMixKindType fWich = zc_DST_DIGITAL;
    std::uint32_t foldLeft = 0;
    std::uint32_t fOldRight = 0;
};

// The application's output volume: the PCM playback volume of the default card, or, without
// one, the volume of the players' own streams, which the owner applies.
class TzcWaveVolume {
  public:
    TzcWaveVolume();
    virtual ~TzcWaveVolume() = default;

    virtual bool IsSupported();
    virtual void GetData();
    virtual bool SetData();
    // No PCM control on the default card: the volume goes to the players' streams.
    bool usesStreamVolume() const { return m_streams; }
    // 0..100 of the louder side, for the players' streams.
    int streamPercent() const;

    std::uint16_t LeftVolume = 0;
    std::uint16_t RightVolume = 0;
    // Called by SetData when the streams carry the volume.
    std::function<void(int percent)> OnStreamVolume;

  private:
    // Found by the last GetData or SetData.
    bool m_streams = true;
};

}  // namespace controls
