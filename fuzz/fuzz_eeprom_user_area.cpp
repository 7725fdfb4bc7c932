// libFuzzer target: arbitrary bytes as the board's EEPROM image, through the search for its user
// area and the decoding of the calibration block at the start of that area.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/d2xx/eeprom_user_area.h"
#include "receiver/startup/startup_logic.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> eeprom(data, size);
    const d2xx::UserAreaSpan area = d2xx::findUserArea(eeprom);
    require(area.size == 0 || (area.offset <= size && area.size <= size - area.offset));
    // The receiver reads at most 150 bytes of it.
    const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::size_t>(area.size, 150));
    const std::uint8_t* bytes = area.size == 0 ? data : data + area.offset;
    for (const bool debugVisible : {false, true}) {
        int lines = 0;
        const double ppm = receiver::decodePpmCalibration(bytes, count, true, debugVisible,
                                                          [&lines](const QString&) { ++lines; });
        require(lines >= 1);
        // Four characters hold the value, or -1 for none.
        require(ppm == -1.0 ||
                (ppm >= receiver::kPpmCalibrationMin && ppm <= receiver::kPpmCalibrationMax));
    }
    return 0;
}
