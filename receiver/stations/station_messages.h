#pragma once
// Station messages: the comma-separated texts a station sends to the receiver's multicast group.
// Splitting and checking only, no widgets: the sender is anyone on the network, so a message is
// read as untrusted input and refused whole when its kind or a value is not one the receiver
// can take.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace receiver {

inline constexpr int kStationFieldCount = 37;
// Longer datagrams are refused, not cut.
inline constexpr int kStationDatagramMaxBytes = 512;
// The longest program or station name the displays take.
inline constexpr int kStationTextMax = 40;

using StationFieldList = std::array<QString, kStationFieldCount>;

// Cuts `text` at every separator; an empty piece gives no field, so later fields move down.
// Fields 0..highest are filled, the rest emptied; pieces past `highest` are dropped.
void SplitStationMessage(const QString& text, StationFieldList& fields, int highest = 36,
                         QChar separator = QLatin1Char(','));

// The datagram's bytes as text: ASCII, every other byte (and every control byte) as '?', so a
// field always stays one line of the station memo.
QString decodeStationDatagram(const QByteArray& bytes);

enum class StationKind { Global, Solo, Unknown };
StationKind stationKind(const QString& field0);

// The text after a field's first "=", or the whole field when it has none.
QString stationValue(const QString& field);

// What a message asks for, its values checked. Texts are as sent (compared exactly by the
// window); numbers are present only when the field held one within the entry's range.
struct StationSetting {
    StationKind kind = StationKind::Unknown;
    QString station;      // solo field 1
    QString programName;  // solo field 2, cut to kStationTextMax
    std::optional<std::uint32_t> frequencyKhz;
    std::optional<std::uint32_t> lnbOffsetKhz;
    std::optional<std::uint32_t> symbolRateKs;
    QString doppler, wideScan, lowSr;  // global only
    QString dvbMode, dvbsFec, rfInput, lnbVolt, tone;
    // Both set, or neither: the solo PIDs are applied only as a pair.
    std::optional<std::uint16_t> videoPid, audioPid;
    QString videoCodec, audioCodec, pictureFormat;
};

// A message read from its fields, or the short line that says why it is refused.
struct StationReading {
    std::optional<StationSetting> setting;
    QString refusal;
};
StationReading readStationMessage(const StationFieldList& fields);

// One datagram from its bytes to its checked setting.
struct StationDatagram {
    QString text;
    StationFieldList fields;
    StationReading reading;
};
StationDatagram parseStationDatagram(const QByteArray& bytes);

// The refusal lines.
// The station memo keeps the last lines only: a sender repeating its message for hours does not
// fill the memory.
inline constexpr int kStationMemoMaxLines = 500;
inline constexpr const char* kRefusedTooLong = "station message longer than 512 bytes ignored";
inline constexpr const char* kRefusedKind = "station message of unknown kind ignored";
inline constexpr const char* kRefusedValue = "station message with out-of-range values ignored";
inline constexpr const char* kRefusedPlace = "station message with fields out of place ignored";

// What becomes of a message read without refusal, given the FEC mode choice (0 automatic, 1
// manual): a solo message is for the manual mode only and is dropped otherwise; a global one
// puts the automatic mode back and is split again into its shorter list of fields. The memo
// shows fields 0 to LastMemoLine.
struct StationIntake {
    bool Take = false;
    bool BackToAutoFec = false;
    int LastMemoLine = 19;
};
StationIntake TakeStationMessage(StationKind kind, int fecModeItem);

// Items of the choices a message names, -1 for a text that names none.
int dvbModeItem(const QString& text, bool withAuto);
int dvbsFecItem(const QString& text);
int rfInputItem(const QString& text);
int lnbVoltItem(const QString& text);
int videoCodecItem(const QString& text);
int audioCodecItem(const QString& text);
int pictureFormatItem(const QString& text);

}  // namespace receiver
