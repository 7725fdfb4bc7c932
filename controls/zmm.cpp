/*
 * Maps one sound card's ALSA simple-mixer elements into per-kind and per-destination tables of
 * controls, and keeps cached volumes and mutes in step with the device; it also holds the panel
 * base and the default card's PCM volume. OpenMixer loads every element through addElement, which
 * gives each volume or switch a Control with a fresh identifier. Device events arrive through
 * socket notifiers, handleEvents and elemCallback, and MixerControlChange re-reads every table
 * entry holding that identifier. Getters answer from the cached Values. Setters change the cache
 * and write it back with the callback flags set, so the write's own event is consumed without
 * re-reading. TzcWaveVolume opens the default device afresh on each call and scales its PCM volume
 * to 0..65535.
 */
#include "controls/zmm.h"

#include <alsa/asoundlib.h>

#include <QSocketNotifier>
#include <algorithm>

namespace controls {

namespace {

// Volumes and switches of one-channel or joined controls are read from the front-left channel
// alone; the front-right one is used only for controls whose sides differ.
constexpr snd_mixer_selem_channel_id_t kLeft = SND_MIXER_SCHN_FRONT_LEFT;
constexpr snd_mixer_selem_channel_id_t kRight = SND_MIXER_SCHN_FRONT_RIGHT;

// Guards every table index a caller passes in: a value outside 0..kMixKinds-1 makes getters return
// 0 or false and setters do nothing.
bool isKind(int k) {
    return k >= 0 && k < kMixKinds;
}

// Matches ALSA's error-handler signature and discards every message.
void silentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints every failed look-up of a card to standard error; the mixer reports its failures
// through LastError instead, so a machine without a card stays quiet.
void quietAlsa() {
    // The static initializer installs the handler once per process, however many mixers and wave
    // volumes are built.
    static const bool quiet = [] {
        snd_lib_error_set_handler(&silentAlsaError);
        return true;
    }();
    (void)quiet;
}

}  // namespace

// Tests the lower-cased name for substrings in a fixed order and returns the first match, so the
// order decides mixed names: "Aux Mic" is a microphone because "mic" is tested before "aux", and
// "PCM Line" is wave-out. A name with none of the words is zc_SRC_UNDEFINED.
zcMMMixKindType MixKindOfElement(const QString& name) {
    const QString n = name.toLower();
    const auto has = [&n](const char* word) { return n.contains(QLatin1String(word)); };
    if (has("pcm") || has("wave")) {
        return zc_SRC_WAVEOUT;
    }
    if (has("mic")) {
        return zc_SRC_MICROPHONE;
    }
    if (has("cd")) {
        return zc_SRC_COMPACTDISC;
    }
    if (has("beep") || has("pc speaker")) {
        return zc_SRC_PCSPEAKER;
    }
    if (has("synth") || has("fm") || has("midi")) {
        return zc_SRC_SYNTHESIZER;
    }
    if (has("aux")) {
        return zc_SRC_AUXILIARY;
    }
    if (has("iec958") || has("spdif") || has("s/pdif") || has("digital")) {
        return zc_SRC_DIGITAL;
    }
    // "Headphone" contains "phone", so it is excluded here; with no "line", "analog" or "video" in
    // it, it ends as zc_SRC_UNDEFINED.
    if (has("phone") && !has("headphone")) {
        return zc_SRC_TELEPHONE;
    }
    if (has("line")) {
        return zc_SRC_LINE;
    }
    if (has("analog") || has("video")) {
        return zc_SRC_ANALOG;
    }
    return zc_SRC_UNDEFINED;
}

// The tables start empty and the mixer closed; nothing is opened until OpenMixer or a change of
// card.
TzcMMMixer::TzcMMMixer(QObject* owner) : QObject(owner) {
    quietAlsa();
    ClearTables();
}

// Panels keep a pointer back to this mixer and remove themselves from fLines when destroyed;
// clearing their pointers first keeps a panel that outlives the mixer from touching its list.
TzcMMMixer::~TzcMMMixer() {
    CloseMixer();
    for (const auto& panel : fLines) {
        if (panel) {
            panel->fMixer = nullptr;
        }
    }
}

void TzcMMMixer::setSoundCard(int card) {
    // Card numbers outside 0..7 and the current card are ignored, so on a new mixer
    // setSoundCard(0) opens nothing and OpenMixer has to be called.
    if (card == fCard || card < 0 || card > 7) {
        return;
    }
    fCard = card;
    OpenMixer();
}

// Restarting identifiers at 1 along with the tables means no identifier from a previous card can
// match a control of the next one.
void TzcMMMixer::ClearTables() {
    fControl.fill(Control{});
    fControlMute.fill(Control{});
    fValues.fill(Values{});
    fAdvLines.clear();
    fAdvNumberofLines = 0;
    fBas = Control{};
    fTreble = Control{};
    fBasVal = 0;
    fTreVal = 0;
    fNextId = 1;
}

bool TzcMMMixer::OpenMixer() {
    // Reopening releases the old handle and notifiers before the tables are rebuilt.
    if (fStarted) {
        CloseMixer();
    }
    ClearTables();
    snd_mixer_t* mixer = nullptr;
    const QByteArray device = "hw:" + QByteArray::number(fCard);
    if (snd_mixer_open(&mixer, 0) < 0) {
        fLastError = zcMMOpenMixerError;
    } else if (snd_mixer_attach(mixer, device.constData()) < 0 ||
               snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 || snd_mixer_load(mixer) < 0) {
        // A handle that opened but failed to attach, register or load is closed here, leaving hMix
        // null and the mixer closed.
        snd_mixer_close(mixer);
        fLastError = zcMMOpenMixerError;
    } else {
        // hMix and fLastError are set before the elements are read, so the reads during loading
        // can record their own failures; fStarted is still false, so those reads run no change
        // handlers and reportError stays silent.
        hMix = mixer;
        fLastError = zcMMOK;
        // Destination 0 always exists on an open card; the capture destination 1 is added only
        // when the first capture element is seen.
        addDestination(QStringLiteral("Playback"), QStringLiteral("Play"));
        for (snd_mixer_elem_t* elem = snd_mixer_first_elem(mixer); elem != nullptr;
             elem = snd_mixer_elem_next(elem)) {
            addElement(elem);
        }
        // Set only after loading: from here on reads run the handlers and settable() is true.
        fStarted = true;
        watchDescriptors();
    }
    // One OnError for the whole open, for either the open failure or the failure the last read of
    // loading left in LastError. The result is still true when only a read failed.
    if (fLastError != zcMMOK && OnError) {
        OnError(this);
    }
    return fStarted;
}

void TzcMMMixer::CloseMixer() {
    // The notifiers go first so none fires on descriptors of a handle being closed.
    fNotifiers.clear();
    if (fStarted && hMix != nullptr) {
        // A close failure is only recorded in LastError; CloseMixer runs no handler, and
        // ClearTables leaves LastError as it is.
        fLastError = snd_mixer_close(hMix) < 0 ? zcMMCloseError : zcMMOK;
    }
    hMix = nullptr;
    fStarted = false;
    ClearTables();
}

void TzcMMMixer::addDestination(const QString& name, const QString& shortName) {
    // The tables hold kMaxMixLines destinations; more are not kept.
    if (fAdvNumberofLines >= kMaxMixLines) {
        return;
    }
    // Names are cut to 64 and 16 characters; fAdvNumberofLines is kept equal to the vector's size.
    Line line;
    line.name = name.left(64);
    line.shortName = shortName.left(16);
    fAdvLines.push_back(line);
    fAdvNumberofLines = static_cast<int>(fAdvLines.size());
}

// Each call takes the next identifier, even for an element seen before, so the playback and
// capture sides of one element, and its volume and its switch, all get distinct identifiers.
// Switches get the range 0..1 and count as uniform because they are written to all channels and
// read from the left one.
TzcMMMixer::Control TzcMMMixer::makeControl(snd_mixer_elem_t* elem, bool capture, bool isSwitch) {
    Control c;
    c.id = fNextId++;
    c.elem = elem;
    c.capture = capture;
    c.isSwitch = isSwitch;
    c.name = QString::fromLocal8Bit(snd_mixer_selem_get_name(elem));
    if (isSwitch) {
        c.minimum = 0;
        c.maximum = 1;
        c.uniform = true;
    } else if (capture) {
        snd_mixer_selem_get_capture_volume_range(elem, &c.minimum, &c.maximum);
        // A uniform control has one value for all channels: readValues copies left to right and
        // writeValues sets every channel from left.
        c.uniform = snd_mixer_selem_is_capture_mono(elem) != 0 ||
                    snd_mixer_selem_has_capture_volume_joined(elem) != 0;
    } else {
        snd_mixer_selem_get_playback_volume_range(elem, &c.minimum, &c.maximum);
        c.uniform = snd_mixer_selem_is_playback_mono(elem) != 0 ||
                    snd_mixer_selem_has_playback_volume_joined(elem) != 0;
    }
    return c;
}

void TzcMMMixer::addElement(snd_mixer_elem_t* elem) {
    // Inactive elements get no control and no callback, so their changes are never seen.
    if (!snd_mixer_selem_is_active(elem)) {
        return;
    }
    const QString name = QString::fromLocal8Bit(snd_mixer_selem_get_name(elem));
    // The callback and its private pointer let elemCallback find this mixer during ALSA's event
    // dispatch.
    snd_mixer_elem_set_callback(elem, &TzcMMMixer::elemCallback);
    snd_mixer_elem_set_callback_private(elem, this);
    // Reads one side of an element into its place: a destination's own entry or a source line.
    const auto place = [&](bool capture, std::uint32_t lineNum, zcMMMixKindType ownKind, bool own) {
        const bool hasVolume = capture ? snd_mixer_selem_has_capture_volume(elem) != 0
                                       : snd_mixer_selem_has_playback_volume(elem) != 0;
        const bool hasSwitch = capture ? snd_mixer_selem_has_capture_switch(elem) != 0
                                       : snd_mixer_selem_has_playback_switch(elem) != 0;
        // own: the element is the destination's own volume (Master or Capture), stored under
        // ownKind in the kind-wide tables only; only the first element to claim that kind is kept.
        if (own) {
            if (hasVolume && !fControl[ownKind].exists()) {
                fControl[ownKind] = makeControl(elem, capture, false);
                ReadVolume(ownKind);
            }
            if (hasSwitch && !fControlMute[ownKind].exists()) {
                fControlMute[ownKind] = makeControl(elem, capture, true);
                ReadMute(ownKind);
            }
            return;
        }
        // A line number with no destination leaves the element unplaced.
        Line* l = line(lineNum);
        if (l == nullptr) {
            return;
        }
        // The kind comes from the name alone, so two elements of one kind on the same side
        // compete: the first in ALSA's element order keeps the slot. Example: "Mic" then "Front
        // Mic" on playback both map to zc_SRC_MICROPHONE, and only "Mic" is kept.
        const zcMMMixKindType k = MixKindOfElement(name);
        if (hasVolume && !l->volume[k].exists()) {
            l->volume[k] = makeControl(elem, capture, false);
            ReadAdvVolume(lineNum, k);
        }
        if (hasSwitch && !l->mute[k].exists()) {
            l->mute[k] = makeControl(elem, capture, true);
            ReadAdvMute(lineNum, k);
        }
        // The kind-wide entries refer to the first destination that has such a source.
        if (hasVolume && !fControl[k].exists()) {
            // The copy keeps the line control's identifier, so a single change event refreshes
            // both the line entry and the kind-wide one.
            fControl[k] = l->volume[k];
            ReadVolume(k);
        }
        if (hasSwitch && !fControlMute[k].exists()) {
            fControlMute[k] = l->mute[k];
            ReadMute(k);
        }
    };
    // An element with both sides goes through both branches: a "Mic" with playback and capture
    // volume becomes a source of destination 0 and of destination 1.
    if (snd_mixer_selem_has_playback_volume(elem) || snd_mixer_selem_has_playback_switch(elem)) {
        if (name == QStringLiteral("Master")) {
            place(false, 0, zc_DST_SPEAKERS, true);
        } else if (name == QStringLiteral("Bass") && snd_mixer_selem_has_playback_volume(elem)) {
            if (!fBas.exists()) {
                fBas = makeControl(elem, false, false);
                ReadBass();
            }
        } else if (name == QStringLiteral("Treble") && snd_mixer_selem_has_playback_volume(elem)) {
            if (!fTreble.exists()) {
                fTreble = makeControl(elem, false, false);
                ReadTreble();
            }
        } else {
            place(false, 0, zc_DST_SPEAKERS, false);
        }
    }
    if (snd_mixer_selem_has_capture_volume(elem) || snd_mixer_selem_has_capture_switch(elem)) {
        // Created by the first capture element; after that the count is 2, and later capture
        // elements reuse that destination.
        if (fAdvNumberofLines < 2) {
            addDestination(QStringLiteral("Capture"), QStringLiteral("Capt"));
        }
        // Only the element named exactly "Capture" becomes destination 1's own volume under
        // zc_DST_WAVEIN; every other capture element is a source line of destination 1.
        place(true, 1, zc_DST_WAVEIN, name == QStringLiteral("Capture"));
    }
}

const TzcMMMixer::Line* TzcMMMixer::line(std::uint32_t lineNum) const {
    // Null for numbers past the last destination.
    return lineNum < fAdvLines.size() ? &fAdvLines[lineNum] : nullptr;
}

TzcMMMixer::Line* TzcMMMixer::line(std::uint32_t lineNum) {
    return lineNum < fAdvLines.size() ? &fAdvLines[lineNum] : nullptr;
}

void TzcMMMixer::watchDescriptors() {
    // A count of zero or below installs no notifiers, and device changes are then not picked up.
    const int count = snd_mixer_poll_descriptors_count(hMix);
    if (count <= 0) {
        return;
    }
    std::vector<pollfd> fds(static_cast<std::size_t>(count));
    const int filled = snd_mixer_poll_descriptors(hMix, fds.data(), static_cast<unsigned>(count));
    for (int i = 0; i < filled; ++i) {
        // One read notifier per descriptor; each activation runs one round of
        // snd_mixer_handle_events, which dispatches to elemCallback.
        auto notifier = std::make_unique<QSocketNotifier>(fds[static_cast<std::size_t>(i)].fd,
                                                          QSocketNotifier::Read);
        connect(notifier.get(), &QSocketNotifier::activated, this, [this] { handleEvents(); });
        fNotifiers.push_back(std::move(notifier));
    }
}

void TzcMMMixer::handleEvents() {
    if (hMix != nullptr) {
        snd_mixer_handle_events(hMix);
    }
}

int TzcMMMixer::elemCallback(snd_mixer_elem_t* elem, unsigned int mask) {
    auto* self = static_cast<TzcMMMixer*>(snd_mixer_elem_get_callback_private(elem));
    // Events are dropped when the element carries no mixer, when the mask is exactly the removal
    // mask, or when the value bit is unset; 0 is returned in every case.
    if (self == nullptr || mask == SND_CTL_EVENT_MASK_REMOVE ||
        (mask & SND_CTL_EVENT_MASK_VALUE) == 0) {
        return 0;
    }
    // Every control of that element, volume first, as the device would name them one by one.
    std::vector<int> ids;
    const auto collect = [&](const Control& c) {
        // Duplicates are skipped because a kind-wide entry copies a line's control together with
        // its identifier; without this, that control would be re-read twice.
        if (c.exists() && c.elem == elem && std::find(ids.begin(), ids.end(), c.id) == ids.end()) {
            ids.push_back(c.id);
        }
    };
    // Example: a "Mic" element with playback volume, playback switch and capture volume yields
    // three identifiers, each passed once to MixerControlChange.
    collect(self->fBas);
    collect(self->fTreble);
    for (const Control& c : self->fControl) {
        collect(c);
    }
    for (const Line& l : self->fAdvLines) {
        for (const Control& c : l.volume) {
            collect(c);
        }
    }
    for (const Control& c : self->fControlMute) {
        collect(c);
    }
    for (const Line& l : self->fAdvLines) {
        for (const Control& c : l.mute) {
            collect(c);
        }
    }
    for (int id : ids) {
        self->MixerControlChange(id);
    }
    return 0;
}

void TzcMMMixer::MixerControlChange(int controlId) {
    // Dontcallback is set for the whole of every write, so events raised by the mixer's own writes
    // stop here; a closed mixer and identifier 0, the mark of a missing control, match nothing
    // either.
    if (Dontcallback || !fStarted || controlId <= 0) {
        return;
    }
    // One identifier can sit in several tables at once, as a line's control and its kind-wide
    // copy, so every table is searched instead of stopping at the first hit.
    if (fBas.id == controlId) {
        ReadBass();
    }
    if (fTreble.id == controlId) {
        ReadTreble();
    }
    for (int k = 0; k < kMixKinds; ++k) {
        if (fControl[k].id == controlId) {
            ReadVolume(static_cast<zcMMMixKindType>(k));
            break;
        }
    }
    // The lambda, called at once, lets return leave both nested loops at the first match.
    [&] {
        for (std::uint32_t d = 0; d < fAdvLines.size(); ++d) {
            for (int k = 0; k < kMixKinds; ++k) {
                if (fAdvLines[d].volume[k].id == controlId) {
                    ReadAdvVolume(d, static_cast<zcMMMixKindType>(k));
                    return;
                }
            }
        }
    }();
    for (int k = 0; k < kMixKinds; ++k) {
        if (fControlMute[k].id == controlId) {
            ReadMute(static_cast<zcMMMixKindType>(k));
            break;
        }
    }
    [&] {
        for (std::uint32_t d = 0; d < fAdvLines.size(); ++d) {
            for (int k = 0; k < kMixKinds; ++k) {
                if (fAdvLines[d].mute[k].id == controlId) {
                    ReadAdvMute(d, static_cast<zcMMMixKindType>(k));
                    return;
                }
            }
        }
    }();
}

// Volume reads fill only left and right and switch reads only mute, so one Values entry holds a
// kind's volume and its mute, taken from separate controls.
bool TzcMMMixer::readValues(const Control& c, Values& v) {
    if (c.isSwitch) {
        int on = 0;
        const int result = c.capture ? snd_mixer_selem_get_capture_switch(c.elem, kLeft, &on)
                                     : snd_mixer_selem_get_playback_switch(c.elem, kLeft, &on);
        // ALSA's switch is "sound passes": a mute is its opposite.
        v.mute = result < 0 || on == 0;
        // A failed read leaves the line reported as muted and returns false.
        return result >= 0;
    }
    long left = 0;
    long right = 0;
    const auto get = [&c](snd_mixer_selem_channel_id_t channel, long& value) {
        return c.capture ? snd_mixer_selem_get_capture_volume(c.elem, channel, &value)
                         : snd_mixer_selem_get_playback_volume(c.elem, channel, &value);
    };
    bool ok = get(kLeft, left) >= 0;
    // Uniform controls read the left side only and copy it; a failure on either side zeroes both
    // values.
    if (ok && !c.uniform) {
        ok = get(kRight, right) >= 0;
    } else {
        right = left;
    }
    // Example: a left read of 20 and a right read of 31 on a two-sided control give left 20 and
    // right 31; if the right read fails, both become 0.
    v.left = ok ? static_cast<std::uint32_t>(left) : 0;
    v.right = ok ? static_cast<std::uint32_t>(right) : 0;
    return ok;
}

bool TzcMMMixer::writeValues(const Control& c, const Values& v) {
    if (c.isSwitch) {
        // Switches are written to all channels at once; mute true writes 0.
        const int on = v.mute ? 0 : 1;
        return (c.capture ? snd_mixer_selem_set_capture_switch_all(c.elem, on)
                          : snd_mixer_selem_set_playback_switch_all(c.elem, on)) >= 0;
    }
    const auto set = [&c](snd_mixer_selem_channel_id_t channel, std::uint32_t value) {
        return c.capture ? snd_mixer_selem_set_capture_volume(c.elem, channel, value)
                         : snd_mixer_selem_set_playback_volume(c.elem, channel, value);
    };
    // A uniform control takes v.left for every channel; v.right is not used.
    if (c.uniform) {
        return (c.capture ? snd_mixer_selem_set_capture_volume_all(c.elem, v.left)
                          : snd_mixer_selem_set_playback_volume_all(c.elem, v.left)) >= 0;
    }
    // The right side is not written when the left write fails.
    return set(kLeft, v.left) >= 0 && set(kRight, v.right) >= 0;
}

void TzcMMMixer::reportError() {
    if (fLastError != zcMMOK && fStarted && OnError) {
        OnError(this);
    }
}

// Each Read method refreshes one cached entry from the device, stores success or zcMMCantGetValue
// in LastError, and, once the mixer is open and no write is under way, runs OnUpdate and then the
// specific handler.
void TzcMMMixer::ReadVolume(zcMMMixKindType wich) {
    if (!fControl[wich].exists()) {
        return;
    }
    fLastError = readValues(fControl[wich], fValues[wich]) ? zcMMOK : zcMMCantGetValue;
    reportError();
    if (fStarted && !Dontcallback) {
        if (OnUpdate) {
            OnUpdate(this);
        }
        if (OnVolumeChange) {
            OnVolumeChange(this, wich);
        }
    }
}

// Besides the handlers, every registered panel is told through AdvVolumeChanged; destroyed panels
// are null in fLines and skipped.
void TzcMMMixer::ReadAdvVolume(std::uint32_t lineNum, zcMMMixKindType wich) {
    Line* l = line(lineNum);
    if (l == nullptr || !l->volume[wich].exists()) {
        return;
    }
    fLastError = readValues(l->volume[wich], l->values[wich]) ? zcMMOK : zcMMCantGetValue;
    reportError();
    if (fStarted && !Dontcallback) {
        if (OnUpdate) {
            OnUpdate(this);
        }
        if (OnAdvVolumeChange) {
            OnAdvVolumeChange(this, lineNum, wich);
        }
        for (const auto& panel : fLines) {
            if (panel) {
                panel->AdvVolumeChanged(this, lineNum, wich);
            }
        }
    }
}

// Mute reads are gated by DontCallBackMute, which only the mute writes set.
void TzcMMMixer::ReadMute(zcMMMixKindType wich) {
    if (!fControlMute[wich].exists()) {
        return;
    }
    fLastError = readValues(fControlMute[wich], fValues[wich]) ? zcMMOK : zcMMCantGetValue;
    reportError();
    if (fStarted && !DontCallBackMute) {
        if (OnUpdate) {
            OnUpdate(this);
        }
        if (OnMuteChange) {
            OnMuteChange(this);
        }
    }
}

void TzcMMMixer::ReadAdvMute(std::uint32_t lineNum, zcMMMixKindType wich) {
    Line* l = line(lineNum);
    if (l == nullptr || !l->mute[wich].exists()) {
        return;
    }
    fLastError = readValues(l->mute[wich], l->values[wich]) ? zcMMOK : zcMMCantGetValue;
    reportError();
    if (fStarted && !DontCallBackMute) {
        if (OnUpdate) {
            OnUpdate(this);
        }
        if (OnAdvMuteChange) {
            OnAdvMuteChange(this, lineNum, wich);
        }
        for (const auto& panel : fLines) {
            if (panel) {
                panel->AdvMuteChanged(this, lineNum, wich);
            }
        }
    }
}

// Bass and treble are kept as one value, the left side of their control.
void TzcMMMixer::ReadBass() {
    Values v;
    fLastError = readValues(fBas, v) ? zcMMOK : zcMMCantGetValue;
    fBasVal = v.left;
    reportError();
    if (fStarted && !Dontcallback) {
        if (OnUpdate) {
            OnUpdate(this);
        }
        if (OnBasChange) {
            OnBasChange(this);
        }
    }
}

void TzcMMMixer::ReadTreble() {
    Values v;
    fLastError = readValues(fTreble, v) ? zcMMOK : zcMMCantGetValue;
    fTreVal = v.left;
    reportError();
    if (fStarted && !Dontcallback) {
        if (OnUpdate) {
            OnUpdate(this);
        }
        if (OnTrebleChange) {
            OnTrebleChange(this);
        }
    }
}

void TzcMMMixer::swallowOwnNotifications() {
    // Handles all events pending at this moment; with Dontcallback set, MixerControlChange returns
    // at once for each of them.
    if (hMix != nullptr) {
        snd_mixer_handle_events(hMix);
    }
}

void TzcMMMixer::WriteVolume(zcMMMixKindType wich) {
    // The flag is set before the write so that the event the write raises, handled in
    // swallowOwnNotifications, is dropped by MixerControlChange; clearing it afterwards lets later
    // device changes through.
    Dontcallback = true;
    fLastError = writeValues(fControl[wich], fValues[wich]) ? zcMMOK : zcMMCantSetValue;
    reportError();
    swallowOwnNotifications();
    Dontcallback = false;
}

void TzcMMMixer::WriteAdvVolume(std::uint32_t lineNum, zcMMMixKindType wich) {
    Line* l = line(lineNum);
    Dontcallback = true;
    fLastError = writeValues(l->volume[wich], l->values[wich]) ? zcMMOK : zcMMCantSetValue;
    reportError();
    swallowOwnNotifications();
    Dontcallback = false;
}

void TzcMMMixer::WriteMute(zcMMMixKindType wich) {
    // Both flags are set: Dontcallback stops MixerControlChange, and DontCallBackMute keeps
    // ReadMute and ReadAdvMute silent.
    DontCallBackMute = true;
    Dontcallback = true;
    fLastError = writeValues(fControlMute[wich], fValues[wich]) ? zcMMOK : zcMMCantSetValue;
    reportError();
    swallowOwnNotifications();
    Dontcallback = false;
    DontCallBackMute = false;
}

void TzcMMMixer::WriteAdvMute(std::uint32_t lineNum, zcMMMixKindType wich) {
    Line* l = line(lineNum);
    DontCallBackMute = true;
    Dontcallback = true;
    fLastError = writeValues(l->mute[wich], l->values[wich]) ? zcMMOK : zcMMCantSetValue;
    reportError();
    swallowOwnNotifications();
    Dontcallback = false;
    DontCallBackMute = false;
}

void TzcMMMixer::WriteBass() {
    Dontcallback = true;
    // The single cached value goes to both sides; the mute field plays no part for a volume
    // control.
    fLastError = writeValues(fBas, Values{fBasVal, fBasVal, false}) ? zcMMOK : zcMMCantSetValue;
    reportError();
    swallowOwnNotifications();
    Dontcallback = false;
}

void TzcMMMixer::WriteTreble() {
    Dontcallback = true;
    fLastError = writeValues(fTreble, Values{fTreVal, fTreVal, false}) ? zcMMOK : zcMMCantSetValue;
    reportError();
    swallowOwnNotifications();
    Dontcallback = false;
}

bool TzcMMMixer::IsSupportedVol(zcMMMixKindType wich) const {
    // A kind counts as supported only while the mixer is open and a control was found for it: the
    // destination's own volume or the first source of that kind.
    return fStarted && isKind(wich) && fControl[wich].exists();
}

bool TzcMMMixer::IsSupportedMute(zcMMMixKindType wich) const {
    return fStarted && isKind(wich) && fControlMute[wich].exists();
}

bool TzcMMMixer::IsSupportedAdvVol(std::uint32_t lineNum, zcMMMixKindType wich) const {
    const Line* l = line(lineNum);
    return fStarted && l != nullptr && isKind(wich) && l->volume[wich].exists();
}

bool TzcMMMixer::IsSupportedAdvMute(std::uint32_t lineNum, zcMMMixKindType wich) const {
    const Line* l = line(lineNum);
    return fStarted && l != nullptr && isKind(wich) && l->mute[wich].exists();
}

std::uint32_t TzcMMMixer::GetLeftVol(zcMMMixKindType wich) const {
    // Cached values with no device access; 0 for kinds out of range and for kinds without a
    // control, whose entries ClearTables zeroed.
    return isKind(wich) ? fValues[wich].left : 0;
}

std::uint32_t TzcMMMixer::GetRightVol(zcMMMixKindType wich) const {
    return isKind(wich) ? fValues[wich].right : 0;
}

bool TzcMMMixer::GetMute(zcMMMixKindType wich) const {
    return isKind(wich) && fValues[wich].mute;
}

std::uint32_t TzcMMMixer::GetLeftAdvVol(std::uint32_t lineNum, zcMMMixKindType wich) const {
    const Line* l = line(lineNum);
    return l != nullptr && isKind(wich) ? l->values[wich].left : 0;
}

std::uint32_t TzcMMMixer::GetRightAdvVol(std::uint32_t lineNum, zcMMMixKindType wich) const {
    const Line* l = line(lineNum);
    return l != nullptr && isKind(wich) ? l->values[wich].right : 0;
}

bool TzcMMMixer::GetAdvMute(std::uint32_t lineNum, zcMMMixKindType wich) const {
    const Line* l = line(lineNum);
    return l != nullptr && isKind(wich) && l->values[wich].mute;
}

std::uint32_t TzcMMMixer::GetMinVal(zcMMMixKindType wich) const {
    // The range ALSA reported for the control, cast to unsigned; a missing control gives 0..0.
    return isKind(wich) ? fControl[wich].min() : 0;
}

std::uint32_t TzcMMMixer::GetMaxVal(zcMMMixKindType wich) const {
    return isKind(wich) ? fControl[wich].max() : 0;
}

std::uint32_t TzcMMMixer::GetAdvMinVal(std::uint32_t lineNum, zcMMMixKindType wich) const {
    const Line* l = line(lineNum);
    return l != nullptr && isKind(wich) ? l->volume[wich].min() : 0;
}

std::uint32_t TzcMMMixer::GetAdvMaxVal(std::uint32_t lineNum, zcMMMixKindType wich) const {
    const Line* l = line(lineNum);
    return l != nullptr && isKind(wich) ? l->volume[wich].max() : 0;
}

int TzcMMMixer::GetAdvVolChannels(std::uint32_t lineNum, zcMMMixKindType wich) const {
    const Line* l = line(lineNum);
    if (l == nullptr || !isKind(wich) || !l->volume[wich].exists()) {
        return 0;
    }
    // 1 for a uniform control and 2 for one whose sides are set separately; 0 above when there is
    // none.
    return l->volume[wich].uniform ? 1 : 2;
}

QString TzcMMMixer::ShortTargetName(std::uint32_t lineNum) const {
    const Line* l = line(lineNum);
    return l != nullptr ? l->shortName : QString();
}

QString TzcMMMixer::LongTargetName(std::uint32_t lineNum) const {
    const Line* l = line(lineNum);
    return l != nullptr ? l->name : QString();
}

QString TzcMMMixer::ShortAdvName(std::uint32_t lineNum, zcMMMixKindType wich) const {
    // The first 16 characters of the long name, which is itself capped at 64; the name comes from
    // the volume control, so a source with only a switch has an empty name.
    return LongAdvName(lineNum, wich).left(16);
}

QString TzcMMMixer::LongAdvName(std::uint32_t lineNum, zcMMMixKindType wich) const {
    const Line* l = line(lineNum);
    return l != nullptr && isKind(wich) && l->volume[wich].exists() ? l->volume[wich].name.left(64)
                                                                    : QString();
}

void TzcMMMixer::GetAdvPeak(std::uint32_t, zcMMMixKindType, std::int32_t& right,
                            std::int32_t& left) const {
    right = 0;
    left = 0;
}

void TzcMMMixer::SetLeftVol(zcMMMixKindType wich, std::uint32_t value) {
    // Writes only when the mixer is open, the control exists and the value changes; on a uniform
    // control the other side follows. Example: SetLeftVol(k, 40) on a mono control cached at 30
    // and 30 stores 40 and 40 and writes 40 to all channels.
    if (settable() && isKind(wich) && fControl[wich].exists() && fValues[wich].left != value) {
        fValues[wich].left = value;
        if (fControl[wich].uniform) {
            fValues[wich].right = value;
        }
        WriteVolume(wich);
    }
}

void TzcMMMixer::SetRightVol(zcMMMixKindType wich, std::uint32_t value) {
    if (settable() && isKind(wich) && fControl[wich].exists() && fValues[wich].right != value) {
        fValues[wich].right = value;
        if (fControl[wich].uniform) {
            fValues[wich].left = value;
        }
        WriteVolume(wich);
    }
}

void TzcMMMixer::SetMute(zcMMMixKindType wich, bool value) {
    // The cached mute changes before the write, whether or not the write succeeds.
    if (settable() && isKind(wich) && fControlMute[wich].exists() && fValues[wich].mute != value) {
        fValues[wich].mute = value;
        WriteMute(wich);
    }
}

void TzcMMMixer::SetLeftAdvVol(std::uint32_t lineNum, zcMMMixKindType wich, std::uint32_t value) {
    Line* l = line(lineNum);
    if (settable() && l != nullptr && isKind(wich) && l->volume[wich].exists() &&
        l->values[wich].left != value) {
        l->values[wich].left = value;
        if (l->volume[wich].uniform) {
            l->values[wich].right = value;
        }
        WriteAdvVolume(lineNum, wich);
    }
}

void TzcMMMixer::SetRightAdvVol(std::uint32_t lineNum, zcMMMixKindType wich, std::uint32_t value) {
    Line* l = line(lineNum);
    if (settable() && l != nullptr && isKind(wich) && l->volume[wich].exists() &&
        l->values[wich].right != value) {
        l->values[wich].right = value;
        if (l->volume[wich].uniform) {
            l->values[wich].left = value;
        }
        WriteAdvVolume(lineNum, wich);
    }
}

void TzcMMMixer::SetAdvMute(std::uint32_t lineNum, zcMMMixKindType wich, bool value) {
    Line* l = line(lineNum);
    if (settable() && l != nullptr && isKind(wich) && l->mute[wich].exists() &&
        l->values[wich].mute != value) {
        l->values[wich].mute = value;
        WriteAdvMute(lineNum, wich);
    }
}

void TzcMMMixer::SetBas(std::uint32_t value) {
    // Bass and treble each keep one value, written to every channel of their control.
    if (settable() && fBas.exists() && fBasVal != value) {
        fBasVal = value;
        WriteBass();
    }
}

void TzcMMMixer::SetTreble(std::uint32_t value) {
    if (settable() && fTreble.exists() && fTreVal != value) {
        fTreVal = value;
        WriteTreble();
    }
}

TzcCustomMMMixerLine::TzcCustomMMMixerLine(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setFixedSize(71, 250);
}

TzcCustomMMMixerLine::~TzcCustomMMMixerLine() {
    // Leaving the mixer's list stops the mixer from calling this panel; fMixer is already null
    // when the mixer was destroyed first.
    if (fMixer) {
        fMixer->fLines.removeAll(QPointer<TzcCustomMMMixerLine>(this));
    }
}

void TzcCustomMMMixerLine::setMixer(TzcMMMixer* mixer) {
    // The panel leaves the old mixer's list before joining the new one, so it sits in at most one
    // list, and setting the same mixer twice leaves a single entry; MixerChanged then lets the
    // subclass refresh.
    if (fMixer) {
        fMixer->fLines.removeAll(QPointer<TzcCustomMMMixerLine>(this));
    }
    fMixer = mixer;
    if (mixer != nullptr) {
        mixer->fLines.append(this);
    }
    MixerChanged();
}

void TzcCustomMMMixerLine::setChannel(std::uint32_t channel) {
    fLine = channel;
    // MixerChanged runs even when the number is unchanged, and likewise in setLine.
    MixerChanged();
}

void TzcCustomMMMixerLine::setLine(zcMMMixKindType wich) {
    fWich = wich;
    MixerChanged();
}

void TzcCustomMMMixerLine::setSteelLook(bool steel) {
    // Only a real change calls SteelLookChanged.
    if (steel != fSteel) {
        fSteel = steel;
        SteelLookChanged();
    }
}

QColor TzcCustomMMMixerLine::Color() const {
    return palette().color(QPalette::Window);
}

void TzcCustomMMMixerLine::setColor(const QColor& colour) {
    if (colour == Color()) {
        return;
    }
    // The colour lives in the palette's Window role; auto fill makes the frame paint it as its
    // background.
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
    setAutoFillBackground(true);
    ColorChanged();
}

namespace {

// The default card's PCM playback element, on an open mixer; null without one.
struct PcmMixer {
    snd_mixer_t* mixer = nullptr;
    snd_mixer_elem_t* pcm = nullptr;
    PcmMixer() {
        if (snd_mixer_open(&mixer, 0) < 0) {
            mixer = nullptr;
            return;
        }
        if (snd_mixer_attach(mixer, "default") < 0 ||
            snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 || snd_mixer_load(mixer) < 0) {
            // A handle that failed to attach or load stays open with pcm null; the destructor
            // closes it.
            return;
        }
        snd_mixer_selem_id_t* id = nullptr;
        // The identifier lives on this constructor's stack and is used only for the lookup.
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_name(id, "PCM");
        snd_mixer_elem_t* elem = snd_mixer_find_selem(mixer, id);
        if (elem != nullptr && snd_mixer_selem_has_playback_volume(elem)) {
            pcm = elem;
        }
    }
    ~PcmMixer() {
        if (mixer != nullptr) {
            snd_mixer_close(mixer);
        }
    }
    // Copying is forbidden so that each handle is closed exactly once.
    PcmMixer(const PcmMixer&) = delete;
    PcmMixer& operator=(const PcmMixer&) = delete;
};

}  // namespace

TzcWaveVolume::TzcWaveVolume() {
    quietAlsa();
    // The current PCM volume is read at construction.
    GetData();
}

bool TzcWaveVolume::IsSupported() {
    // Opens and closes the default device on each call.
    return PcmMixer().pcm != nullptr;
}

void TzcWaveVolume::GetData() {
    // Every call opens the device afresh, so the values follow the device, at the cost of a full
    // open and load each time.
    PcmMixer m;
    m_streams = m.pcm == nullptr;
    if (m.pcm == nullptr) {
        LeftVolume = 0;
        RightVolume = 0;
        return;
    }
    long minimum = 0;
    long maximum = 0;
    snd_mixer_selem_get_playback_volume_range(m.pcm, &minimum, &maximum);
    // Maps the device range onto 0..65535. Example: with range 0..87, a reading of 43 gives 43 *
    // 65535 / 87 = 32390; an empty or reversed range, or a failed read, gives 0.
    const auto scaled = [&](snd_mixer_selem_channel_id_t channel) -> std::uint16_t {
        long value = 0;
        if (maximum <= minimum || snd_mixer_selem_get_playback_volume(m.pcm, channel, &value) < 0) {
            return 0;
        }
        return static_cast<std::uint16_t>((value - minimum) * 65535 / (maximum - minimum));
    };
    LeftVolume = scaled(kLeft);
    // Mono controls copy the left value to the right.
    RightVolume = snd_mixer_selem_is_playback_mono(m.pcm) ? LeftVolume : scaled(kRight);
}

bool TzcWaveVolume::SetData() {
    PcmMixer m;
    // usesStreamVolume is refreshed here as well as in GetData.
    m_streams = m.pcm == nullptr;
    if (m.pcm == nullptr) {
        // No PCM control: the players' streams carry the volume.
        if (OnStreamVolume) {
            OnStreamVolume(streamPercent());
            return true;
        }
        // Without a handler nothing applies the volume, so false is returned.
        return false;
    }
    long minimum = 0;
    long maximum = 0;
    snd_mixer_selem_get_playback_volume_range(m.pcm, &minimum, &maximum);
    // The inverse of GetData's scaling. Example: with range 0..87, 65535 gives 87 and 0 gives the
    // minimum.
    const auto raw = [&](std::uint16_t value) {
        return minimum + (maximum - minimum) * value / 65535;
    };
    if (snd_mixer_selem_is_playback_mono(m.pcm)) {
        return snd_mixer_selem_set_playback_volume_all(m.pcm, raw(LeftVolume)) >= 0;
    }
    return snd_mixer_selem_set_playback_volume(m.pcm, kLeft, raw(LeftVolume)) >= 0 &&
           snd_mixer_selem_set_playback_volume(m.pcm, kRight, raw(RightVolume)) >= 0;
}

int TzcWaveVolume::streamPercent() const {
    const int louder = std::max(LeftVolume, RightVolume);
    // Rounds to the nearest percent of the louder side: 65535 gives 100, 32768 gives (3276800 +
    // 32767) / 65535 = 50, and 0 gives 0.
    return (louder * 100 + 32767) / 65535;
}

}  // namespace controls
