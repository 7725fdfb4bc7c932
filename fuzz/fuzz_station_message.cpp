// libFuzzer target: arbitrary bytes as one datagram of the station-message group, through the
// receiver's decoding, splitting and checks. What is accepted must hold only what the front
// panel's entries and controls can take.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "receiver/station_messages.h"

using namespace receiver;

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const StationDatagram d = parseStationDatagram(bytes);
    if (size > static_cast<std::size_t>(kStationDatagramMaxBytes)) {
        require(!d.reading.setting && d.reading.refusal == QLatin1String(kRefusedTooLong));
        return 0;
    }
    require(d.text.size() == bytes.size());
    for (const QString& field : d.fields) {
        for (const QChar c : field) {
            // One memo line per field, and no field ever holds its separator.
            require(c.unicode() >= 0x20 && c.unicode() < 0x7F && c != QLatin1Char(','));
        }
    }
    if (!d.reading.setting) {
        require(!d.reading.refusal.isEmpty());
        return 0;
    }
    const StationSetting& s = *d.reading.setting;
    require(s.kind != StationKind::Unknown);
    require(!s.frequencyKhz || *s.frequencyKhz <= 99'999'999u);
    require(!s.lnbOffsetKhz || *s.lnbOffsetKhz <= 99'999'999u);
    require(!s.symbolRateKs || *s.symbolRateKs <= 99'999u);
    require(s.videoPid.has_value() == s.audioPid.has_value());
    require(!s.videoPid || (*s.videoPid <= 8191 && *s.audioPid <= 8191));
    require(s.programName.size() <= kStationTextMax && s.station.size() <= kStationTextMax);
    return 0;
}
