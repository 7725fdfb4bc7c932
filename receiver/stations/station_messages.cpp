// Station messages: splitting, decoding and checking, before anything reaches the front panel.

#include "receiver/stations/station_messages.h"

#include <QStringList>

#include "receiver/settings/ini_reader.h"

namespace receiver {
namespace {

// None is a field with no number in it, which counts as not given; only OutOfRange makes the
// caller refuse the whole message.
enum class Number { None, InRange, OutOfRange };

// value holds the parsed number whether or not it is in range, so a PID can be tested against both
// limits; it stays 0 when nothing parsed.
struct CheckedNumber {
    Number kind = Number::None;
    qint64 value = 0;
};

// A run of digits after optional blanks and a sign, whatever its size.
bool looksNumeric(const QString& text) {
    // Leading spaces and tabs are skipped, then one sign; after that every remaining character
    // must be an ASCII digit. So " -123456789012" passes, while "12a", "+", "" and "12 " (trailing
    // blank) do not.
    int i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) {
        ++i;
    }
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        ++i;
    }
    if (i == text.size()) {
        return false;
    }
    for (; i < text.size(); ++i) {
        // isDigit also accepts digits of other scripts; the second test keeps only '0' to '9'.
        if (!text[i].isDigit() || text[i].unicode() > '9') {
            return false;
        }
    }
    return true;
}

CheckedNumber checkNumber(const QString& text, qint64 min, qint64 max) {
    // Example: "120000" with max 99999 gives OutOfRange with value 120000; "27500" gives InRange.
    if (const auto n = parseWholeNumber(text)) {
        return {*n >= min && *n <= max ? Number::InRange : Number::OutOfRange, *n};
    }
    // Digits too many for a 32-bit number are a number out of range, not a word.
    return {looksNumeric(text) ? Number::OutOfRange : Number::None, 0};
}

constexpr qint64 kFrequencyMaxKhz = 99'999'999;  // eight digits of the entry
constexpr qint64 kSymbolRateMaxKs = 99'999;      // five digits
// A real PID is 0 to 8191; 65535 is the receiver's marker for no PID, accepted but never applied.
constexpr qint64 kPidMax = 8191;
constexpr qint64 kNoPid = 65535;

// Labels senders give the fields, with the position each names. The receiver reads fields by
// position; a known label at another position means a sender that orders its fields otherwise,
// whose values would land in the wrong entries.
struct KnownLabel {
    const char* label;  // lower case
    int position;
};
// The positions match the fields readStationMessage reads for a global message, 1 to 10.
constexpr KnownLabel kGlobalLabels[] = {
    {"freq", 1},    {"frequency", 1}, {"f", 1},     {"offset", 2},     {"lnb", 2},   {"o", 2},
    {"doppler", 3}, {"d", 3},         {"sr", 4},    {"symbolrate", 4}, {"wide", 5},  {"w", 5},
    {"lowsr", 6},   {"l", 6},         {"mode", 7},  {"m", 7},          {"input", 8}, {"i", 8},
    {"volt", 9},    {"v", 9},         {"tone", 10}, {"t", 10},
};
// The positions match the solo reads; fields 5, 10 and 11 have no label, and "mod" names field 8,
// which is checked but never read.
constexpr KnownLabel kSoloLabels[] = {
    {"station", 1}, {"prog", 2},  {"program", 2}, {"freq", 3},  {"frequency", 3},
    {"f", 3},       {"lnb", 4},   {"offset", 4},  {"sr", 6},    {"symbolrate", 6},
    {"mode", 7},    {"mod", 8},   {"fec", 9},     {"in", 12},   {"input", 12},
    {"v", 13},      {"volt", 13}, {"t", 14},      {"tone", 14}, {"vp", 15},
    {"ap", 16},     {"vc", 17},   {"ac", 18},     {"fmt", 19},  {"format", 19},
};

template <std::size_t N>
bool labelsInPlace(const StationFieldList& fields, int last, const KnownLabel (&known)[N]) {
    // A field without "=" or with a label not in the table passes. A known label passes only if
    // some entry for it names this very position. Example: a global "sr=27500" in field 2 fails,
    // because "sr" names 4. Fields after `last` are not checked.
    for (int i = 1; i <= last; ++i) {
        const int equals = fields[i].indexOf(QLatin1Char('='));
        if (equals < 0) {
            continue;
        }
        // The label is trimmed and lowered, so " SR " matches "sr".
        const QString label = fields[i].left(equals).trimmed().toLower();
        bool named = false;
        bool here = false;
        for (const KnownLabel& k : known) {
            if (label == QLatin1String(k.label)) {
                named = true;
                here = here || k.position == i;
            }
        }
        if (named && !here) {
            return false;
        }
    }
    return true;
}

// The match is exact and case-sensitive; the result is the text's position in the list, or -1.
int indexIn(const QString& text, std::initializer_list<const char*> items) {
    int i = 0;
    for (const char* item : items) {
        if (text == QLatin1String(item)) {
            return i;
        }
        ++i;
    }
    return -1;
}

}  // namespace

void SplitStationMessage(const QString& text, StationFieldList& fields, int highest,
                         QChar separator) {
    // Every field is emptied first, so a short message leaves nothing behind from an earlier,
    // longer one.
    for (QString& field : fields) {
        field.clear();
    }
    // The clamp keeps writes inside the 37 fields whatever `highest` asks for.
    const int last = std::min(highest, kStationFieldCount - 1);
    int n = 0;
    // Skipping empty parts shifts later fields down: "a,,b" gives field 0 "a" and field 1 "b".
    for (const QString& piece : text.split(separator, Qt::SkipEmptyParts)) {
        if (n > last) {
            break;
        }
        fields[n++] = piece;
    }
}

// One character per byte keeps the text as long as the datagram. Tabs, newlines and each byte of a
// multi-byte UTF-8 character all become '?'.
QString decodeStationDatagram(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        text += u >= 0x20 && u < 0x7F ? QChar(u) : QLatin1Char('?');
    }
    return text;
}

StationKind stationKind(const QString& field0) {
    // The kind tags are matched exactly, brackets and case included.
    if (field0 == QLatin1String("[GlobalMsg]")) {
        return StationKind::Global;
    }
    if (field0 == QLatin1String("[SoloMsg]")) {
        return StationKind::Solo;
    }
    return StationKind::Unknown;
}

QString stationValue(const QString& field) {
    const int equals = field.indexOf(QLatin1Char('='));
    // Only the first "=" splits, so "vp=a=b" gives "a=b".
    return equals < 0 ? field : field.mid(equals + 1);
}

// The checks run in order: kind, then label positions, then values. The first failure sets the
// refusal and returns with no setting, so a setting and a refusal are never both present.
StationReading readStationMessage(const StationFieldList& fields) {
    StationReading reading;
    StationSetting s;
    s.kind = stationKind(fields[0]);
    if (s.kind == StationKind::Unknown) {
        reading.refusal = QLatin1String(kRefusedKind);
        return reading;
    }
    const bool inPlace = s.kind == StationKind::Global ? labelsInPlace(fields, 10, kGlobalLabels)
                                                       : labelsInPlace(fields, 19, kSoloLabels);
    if (!inPlace) {
        reading.refusal = QLatin1String(kRefusedPlace);
        return reading;
    }
    auto value = [&fields](int i) { return stationValue(fields[i]); };
    bool outOfRange = false;
    // An empty or wordy field just stays unset. A number over its limit flags the whole message,
    // e.g. a symbol rate of "120000" against 99999.
    auto number = [&](int i, qint64 max) -> std::optional<std::uint32_t> {
        const CheckedNumber n = checkNumber(value(i), 0, max);
        outOfRange = outOfRange || n.kind == Number::OutOfRange;
        if (n.kind != Number::InRange) {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(n.value);
    };

    if (s.kind == StationKind::Global) {
        s.frequencyKhz = number(1, kFrequencyMaxKhz);
        s.lnbOffsetKhz = number(2, kFrequencyMaxKhz);
        s.doppler = value(3);
        s.symbolRateKs = number(4, kSymbolRateMaxKs);
        s.wideScan = value(5);
        s.lowSr = value(6);
        s.dvbMode = value(7);
        s.rfInput = value(8);
        s.lnbVolt = value(9);
        s.tone = value(10);
    } else {
        // The names are cut to the 40 characters the displays take.
        s.station = value(1).left(kStationTextMax);
        s.programName = value(2).left(kStationTextMax);
        s.frequencyKhz = number(3, kFrequencyMaxKhz);
        s.lnbOffsetKhz = number(4, kFrequencyMaxKhz);
        s.symbolRateKs = number(6, kSymbolRateMaxKs);
        s.dvbMode = value(7);
        s.dvbsFec = value(9);
        s.rfInput = value(12);
        s.lnbVolt = value(13);
        s.tone = value(14);
        // A PID is 0..8191, or the receiver's "no PID", which leaves the PIDs as they are.
        const CheckedNumber video = checkNumber(value(15), 0, kNoPid);
        const CheckedNumber audio = checkNumber(value(16), 0, kNoPid);
        // Example: 8192 refuses the message; 65535 is accepted but sets nothing.
        for (const CheckedNumber& pid : {video, audio}) {
            if (pid.kind == Number::OutOfRange ||
                (pid.kind == Number::InRange && pid.value > kPidMax && pid.value != kNoPid)) {
                outOfRange = true;
            }
        }
        // A single PID, or either one being 65535, leaves both unset, which keeps the pair rule of
        // StationSetting.
        if (video.kind == Number::InRange && audio.kind == Number::InRange &&
            video.value != kNoPid && audio.value != kNoPid) {
            s.videoPid = static_cast<std::uint16_t>(video.value);
            s.audioPid = static_cast<std::uint16_t>(audio.value);
        }
        s.videoCodec = value(17);
        s.audioCodec = value(18);
        s.pictureFormat = value(19);
    }
    // The values already read are dropped with the message; nothing partly checked gets out.
    if (outOfRange) {
        reading.refusal = QLatin1String(kRefusedValue);
        return reading;
    }
    reading.setting = std::move(s);
    return reading;
}

StationDatagram parseStationDatagram(const QByteArray& bytes) {
    StationDatagram d;
    // The size is tested on the raw bytes before decoding, so a 513-byte datagram is refused
    // whole, never cut.
    if (bytes.size() > kStationDatagramMaxBytes) {
        d.reading.refusal = QLatin1String(kRefusedTooLong);
        return d;
    }
    d.text = decodeStationDatagram(bytes);
    SplitStationMessage(d.text, d.fields);
    d.reading = readStationMessage(d.fields);
    return d;
}

StationIntake TakeStationMessage(StationKind kind, int fecModeItem) {
    StationIntake intake;
    // A solo message with any FEC item but 1 gets the default intake: not taken, memo to field 19.
    if (kind == StationKind::Solo && fecModeItem != 1) {
        return intake;
    }
    intake.Take = true;
    // A global message is taken in either mode, puts the FEC choice back to automatic and shows
    // fields 0 to 10; a taken solo message keeps 19.
    if (kind == StationKind::Global) {
        intake.BackToAutoFec = true;
        intake.LastMemoLine = 10;
    }
    return intake;
}

int dvbModeItem(const QString& text, bool withAuto) {
    const int item = indexIn(text, {"DVB-S", "DVB-S2", "Auto"});
    // "Auto" is item 2 only where the caller allows it; otherwise it names nothing, like any
    // unknown text.
    return item == 2 && !withAuto ? -1 : item;
}

int dvbsFecItem(const QString& text) {
    return indexIn(text, {"All", "1/2", "2/3", "3/4", "5/6", "6/7", "7/8"});
}

int rfInputItem(const QString& text) {
    return indexIn(text, {"A", "B"});
}

int lnbVoltItem(const QString& text) {
    return indexIn(text, {"0", "13", "18"});
}

int videoCodecItem(const QString& text) {
    return indexIn(text, {"Mpeg2", "H264", "H265"});
}

int audioCodecItem(const QString& text) {
    return indexIn(text, {"MPA", "AAC", "AC3"});
}

int pictureFormatItem(const QString& text) {
    // "Auto" and "auto" both give 3; "4/3", "16/9" and "1/1" give 0 to 2.
    return text == QLatin1String("Auto") ? 3 : indexIn(text, {"4/3", "16/9", "1/1", "auto"});
}

}  // namespace receiver
