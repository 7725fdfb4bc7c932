/*
 * Turns a JSON scenario into the Scenario the simulator builds its boards from. parseScenario
 * reads either one "board" or a "boards" array through readBoard, which fills a BoardSpec from its
 * model, NIM preset, devices, display, faults and signals, each through its own reader. Every
 * reader checks type and range and throws ScenarioError naming the dotted path of the bad field,
 * such as boards[1].devices[0].address. parseScenario catches that error and returns nullopt with
 * the message. loadScenario feeds a file to parseScenario, while nimDevices and defaultScenario
 * supply preset device sets and a ready-made one-board scenario.
 */
#include "sim/scenario.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/board_eeprom.h"
#include "sim/chip_models.h"
#include "sim/ts_source.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace sim {
namespace {

// Carries the message from any reader up to parseScenario, the only place it is caught.
struct ScenarioError {
    std::string what;
};

// Accepts a JSON number or a numeric string and returns it only when it is a whole number from 0
// to max. Strings are parsed with base 0, so C-style prefixes work and "0xD0" gives 208; a string
// that does not parse throws.
std::uint64_t number(const QJsonValue& value, const std::string& what, std::uint64_t max) {
    std::uint64_t result = 0;
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (d < 0 || d != std::trunc(d)) {
            throw ScenarioError{what + " must be a whole number, not " + std::to_string(d)};
        }
        // Converting a double beyond 64 bits is undefined, so it is refused as a double.
        if (d >= 0x1p64) {
            throw ScenarioError{what + " is out of range: " + std::to_string(d)};
        }
        result = static_cast<std::uint64_t>(d);
    } else if (value.isString()) {
        bool ok = false;
        result = value.toString().toULongLong(&ok, 0);
        if (!ok) {
            throw ScenarioError{what + " is not a number: \"" + value.toString().toStdString() +
                                "\""};
        }
    } else {
        throw ScenarioError{what + " is missing or not a number"};
    }
    // The limit applies to both forms, so "300" for a byte fails here just as 300 does.
    if (result > max) {
        throw ScenarioError{what + " is out of range: " + std::to_string(result)};
    }
    return result;
}

// Every character is checked before QByteArray::fromHex, so each pair of digits becomes exactly
// one byte: "0aFF" gives 0x0A, 0xFF.
std::vector<std::uint8_t> hexBytes(const QJsonValue& value, const std::string& what) {
    if (!value.isString()) {
        throw ScenarioError{what + " must be a string of hex digits"};
    }
    const QByteArray text = value.toString().toLatin1();
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            throw ScenarioError{what + " holds a character that is not a hex digit"};
        }
    }
    if (text.size() % 2 != 0) {
        throw ScenarioError{what + " has an odd number of hex digits"};
    }
    const QByteArray bytes = QByteArray::fromHex(text);
    return {bytes.begin(), bytes.end()};
}

DeviceSpec readDevice(const QJsonValue& value, const std::string& where) {
    if (!value.isObject()) {
        throw ScenarioError{where + " must be an object"};
    }
    const QJsonObject object = value.toObject();
    DeviceSpec device;
    // The address is required and kept as written, bit 0 included.
    device.address =
        static_cast<std::uint8_t>(number(object.value("address"), where + ".address", 0xFF));
    if (object.contains("chip")) {
        device.chip = object.value("chip").toString().toStdString();
        const auto kind = chipKindFromName(device.chip);
        if (!kind) {
            throw ScenarioError{where + ".chip \"" + device.chip + "\" is not a known chip"};
        }
        // A chip sets the pointer width, 16 bits for demodulators and 8 for other chips.
        // pointerBits is read later, so an explicit value overrides it.
        device.pointerBits = isDemodulator(*kind) ? 16 : 8;
    }
    if (object.contains("identification")) {
        device.identification = static_cast<std::uint8_t>(
            number(object.value("identification"), where + ".identification", 0xFF));
    }
    if (object.contains("behind")) {
        device.behind =
            static_cast<std::uint8_t>(number(object.value("behind"), where + ".behind", 0xFF));
    }
    if (object.contains("crystalErrorPpm")) {
        const QJsonValue ppm = object.value("crystalErrorPpm");
        // Only a JSON number within ±1000 is taken; a string is refused even if it holds a number.
        if (!ppm.isDouble() || std::fabs(ppm.toDouble()) > 1000) {
            throw ScenarioError{where + ".crystalErrorPpm must be a number from -1000 to 1000"};
        }
        device.crystalErrorPpm = ppm.toDouble();
    }
    if (object.contains("calibrationReads")) {
        device.calibrationReads = static_cast<int>(
            number(object.value("calibrationReads"), where + ".calibrationReads", 100));
    }
    if (object.contains("lnaGain")) {
        // A value that is not an array becomes an empty one and fails the size check. The row may
        // be 0 to 31 and the column 0 to 3.
        const QJsonArray gain = object.value("lnaGain").toArray();
        if (gain.size() != 2) {
            throw ScenarioError{where + ".lnaGain must be [row, column]"};
        }
        device.lnaGainRow = static_cast<int>(number(gain[0], where + ".lnaGain[0]", 31));
        device.lnaGainColumn = static_cast<int>(number(gain[1], where + ".lnaGain[1]", 3));
    }
    if (object.contains("pointerBits")) {
        const auto bits = number(object.value("pointerBits"), where + ".pointerBits", 16);
        if (bits != 8 && bits != 16) {
            throw ScenarioError{where + ".pointerBits must be 8 or 16"};
        }
        device.pointerBits = static_cast<int>(bits);
    }
    // A missing or non-object registers field gives an empty object, so no register is preset.
    const QJsonObject registers = object.value("registers").toObject();
    for (auto it = registers.begin(); it != registers.end(); ++it) {
        bool ok = false;
        // Register names are parsed with base 0 as well, so "0xF100" is register 61696, and
        // anything above 0xFFFF is refused.
        const unsigned address = it.key().toUInt(&ok, 0);
        if (!ok || address > 0xFFFF) {
            throw ScenarioError{where + ".registers has a bad register address \"" +
                                it.key().toStdString() + "\""};
        }
        device.registers[static_cast<std::uint16_t>(address)] = static_cast<std::uint8_t>(
            number(it.value(), where + ".registers." + it.key().toStdString(), 0xFF));
    }
    return device;
}

// The fallback covers only an absent key. A key present with the wrong type or out of range still
// throws, and both limits are inclusive.
double real(const QJsonObject& object, const char* key, const std::string& where, double min,
            double max, std::optional<double> fallback = std::nullopt) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() && fallback) {
        return *fallback;
    }
    const std::string what = where + "." + key;
    if (!value.isDouble()) {
        throw ScenarioError{what + (value.isUndefined() ? " is missing" : " must be a number")};
    }
    const double d = value.toDouble();
    if (d < min || d > max) {
        throw ScenarioError{what + " must be from " + QString::number(min).toStdString() + " to " +
                            QString::number(max).toStdString() + ", not " +
                            QString::number(d).toStdString()};
    }
    return d;
}

SignalEvent readSignalEvent(const QJsonValue& value, const std::string& where) {
    if (!value.isObject()) {
        throw ScenarioError{where + " must be an object"};
    }
    const QJsonObject object = value.toObject();
    // A misspelt key would silently change nothing.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() != "atSeconds" && it.key() != "present" && it.key() != "cnDb" &&
            it.key() != "levelDbm") {
            throw ScenarioError{where + "." + it.key().toStdString() +
                                " is not an event field (atSeconds, present, cnDb, levelDbm)"};
        }
    }
    SignalEvent event;
    // atSeconds has no fallback, so every event must give it.
    event.atSeconds = real(object, "atSeconds", where, 0, 1e6);
    if (object.contains("present")) {
        if (!object.value("present").isBool()) {
            throw ScenarioError{where + ".present must be true or false"};
        }
        event.present = object.value("present").toBool();
    }
    if (object.contains("cnDb")) {
        event.cnDb = real(object, "cnDb", where, -10, 60);
    }
    if (object.contains("levelDbm")) {
        event.levelDbm = real(object, "levelDbm", where, -120, 0);
    }
    // Rejects an event that gives a time but none of present, cnDb or levelDbm.
    if (!event.present && !event.cnDb && !event.levelDbm) {
        throw ScenarioError{where + " changes nothing: give present, cnDb or levelDbm"};
    }
    return event;
}

SignalSpec readSignal(const QJsonValue& value, const std::string& where) {
    if (!value.isObject()) {
        throw ScenarioError{where + " must be an object"};
    }
    const QJsonObject object = value.toObject();
    SignalSpec signal;
    // Unlike cnDb and levelDbm below, these two have no fallback.
    signal.frequencyKhz = real(object, "frequencyKhz", where, 1, 3'000'000);
    signal.symbolRateKs = real(object, "symbolRateKs", where, 1, 45'000);
    // The match is exact and case-sensitive, so "dvb-s2" is refused.
    const QString standard = object.value("standard").toString();
    if (standard == "DVB-S") {
        signal.standard = DvbStandard::DvbS;
    } else if (standard == "DVB-S2") {
        signal.standard = DvbStandard::DvbS2;
    } else {
        throw ScenarioError{where + ".standard must be \"DVB-S\" or \"DVB-S2\""};
    }
    const QJsonValue modcod = object.value("modcod");
    // A number is taken as a MODCOD index only for DVB-S2, from 1 to 28; number lets 0 through, so
    // 0 is refused here. For DVB-S, and for any value that is not a number, the value is looked up
    // as a name.
    if (modcod.isDouble() && signal.standard == DvbStandard::DvbS2) {
        signal.modcod = static_cast<std::uint8_t>(number(modcod, where + ".modcod", 28));
        if (signal.modcod == 0) {
            throw ScenarioError{where + ".modcod must be a MODCOD from 1 to 28"};
        }
    } else {
        const std::string name = modcod.toString().toStdString();
        const auto parsed = modcodFromName(signal.standard, name);
        if (!parsed) {
            throw ScenarioError{where + ".modcod \"" + name + "\" is not a " +
                                standard.toStdString() +
                                (signal.standard == DvbStandard::DvbS
                                     ? " code rate (QPSK 1/2, 2/3, 3/4, 5/6, 6/7, 7/8)"
                                     : " MODCOD (such as \"QPSK 2/3\", \"8PSK 3/4\" or 1..28)")};
        }
        signal.modcod = *parsed;
    }
    // Absent values default to 10 dB and -60 dBm.
    signal.cnDb = real(object, "cnDb", where, -10, 60, 10.0);
    signal.levelDbm = real(object, "levelDbm", where, -120, 0, -60.0);
    // Each flag must be a boolean if given. pilots and shortFrames default to false, and present
    // defaults to true.
    for (const char* key : {"pilots", "shortFrames", "present"}) {
        const QJsonValue flag = object.value(key);
        if (!flag.isUndefined() && !flag.isBool()) {
            throw ScenarioError{where + "." + key + " must be true or false"};
        }
    }
    signal.pilots = object.value("pilots").toBool(false);
    signal.shortFrames = object.value("shortFrames").toBool(false);
    signal.present = object.value("present").toBool(true);
    // An absent events key gives an empty array, so a signal may have no events, but any other
    // non-array is refused.
    if (object.contains("events") && !object.value("events").isArray()) {
        throw ScenarioError{where + ".events must be an array"};
    }
    const QJsonArray events = object.value("events").toArray();
    for (int i = 0; i < events.size(); ++i) {
        signal.events.push_back(
            readSignalEvent(events[i], where + ".events[" + std::to_string(i) + "]"));
    }
    // stable_sort keeps events with the same atSeconds in the order the file gives them.
    std::stable_sort(
        signal.events.begin(), signal.events.end(),
        [](const SignalEvent& a, const SignalEvent& b) { return a.atSeconds < b.atSeconds; });
    return signal;
}

// Applies one fault to a board whose devices and display are already set, since a nack fault looks
// those up. A fault that is not an object reads as an empty one and, having no kind, falls through
// to the error at the end.
void readFault(const QJsonValue& value, const std::string& where, BoardSpec& board) {
    const QJsonObject object = value.toObject();
    const std::string kind = object.value("kind").toString().toStdString();
    if (kind == "nack") {
        const auto address = number(object.value("address"), where + ".address", 0xFF);
        const auto from =
            number(object.value("fromTransaction"), where + ".fromTransaction", UINT32_MAX);
        for (DeviceSpec& device : board.devices) {
            // Bit 0 is ignored in the comparison, so 0xD1 finds a device listed at 0xD0, and the
            // first match takes the fault.
            if ((device.address & 0xFE) == (address & 0xFE)) {
                device.nackFromTransaction = from;
                return;
            }
        }
        // Displays are not in board.devices, so their addresses are checked separately, and only
        // when that display is enabled. The fault is keyed by the even address.
        const bool oled = board.oledDisplay && (address & 0xFE) == 0x78;
        if (oled || (board.digoleDisplay && (address & 0xFE) == 0x4E)) {
            board.displayNackFrom[static_cast<std::uint8_t>(address & 0xFE)] = from;
            return;
        }
        // A nack aimed at an address with no device is an error, not a no-op.
        throw ScenarioError{where + " names address " + std::to_string(address) +
                            " where no device is"};
    }
    if (kind == "mpsseSilent") {
        // With afterLockSeconds only that delay is recorded; without it, the board is marked
        // silent outright.
        if (object.contains("afterLockSeconds")) {
            board.mpsseSilentAfterSeconds = real(object, "afterLockSeconds", where, 0, 1e6);
        } else {
            board.mpsseSilent = true;
        }
        return;
    }
    if (kind == "channelBReadStatus") {
        board.channelBReadStatus =
            static_cast<std::uint32_t>(number(object.value("status"), where + ".status", 17));
        return;
    }
    if (kind == "shortReads") {
        // shortReads and misalignedStart take byte counts up to 65536.
        board.shortReadMaxBytes = static_cast<std::uint32_t>(
            number(object.value("maxBytes"), where + ".maxBytes", 65536));
        return;
    }
    if (kind == "misalignedStart") {
        board.misalignedStartBytes =
            static_cast<std::uint32_t>(number(object.value("bytes"), where + ".bytes", 65536));
        return;
    }
    if (kind == "stall") {
        // A stall needs both times.
        board.stallAfterSeconds = real(object, "afterLockSeconds", where, 0, 1e6);
        board.stallForSeconds = real(object, "forSeconds", where, 0, 1e6);
        return;
    }
    if (kind == "unplug") {
        board.unplugAfterSeconds = real(object, "afterLockSeconds", where, 0, 1e6);
        return;
    }
    throw ScenarioError{where +
                        ".kind must be \"nack\", \"mpsseSilent\", \"channelBReadStatus\", "
                        "\"shortReads\", \"misalignedStart\", \"stall\" or \"unplug\", not \"" +
                        kind + "\""};
}

// A plain string is shorthand for an object holding only the model; index numbers the default
// serial.
BoardSpec readBoard(const QJsonValue& value, const std::string& where, int index) {
    QJsonObject object;
    if (value.isString()) {
        object.insert("model", value);
    } else if (value.isObject()) {
        object = value.toObject();
    } else {
        throw ScenarioError{where + " must be a model name or an object"};
    }
    const std::string modelName = object.value("model").toString().toStdString();
    const auto model = findBoardModel(modelName);
    if (!model) {
        // The error lists every known model name, comma-separated.
        std::string known;
        for (const BoardModel& m : boardModels()) {
            known += (known.empty() ? "" : ", ") + m.name;
        }
        throw ScenarioError{where + ".model \"" + modelName + "\" is not a board model (" + known +
                            ")"};
    }
    BoardSpec board;
    board.model = *model;
    // Without a serial, the board gets KV followed by 1000 + index, so boards[2] becomes KV1002.
    board.serial = object.contains("serial") ? object.value("serial").toString().toStdString()
                                             : "KV" + std::to_string(1000 + index);
    // The limit of 1 to 14 characters is checked on given and default serials alike.
    if (board.serial.empty() || board.serial.size() > 14) {
        throw ScenarioError{where + ".serial must have 1 to 14 characters"};
    }
    const QJsonValue inUse = object.value("inUse");
    if (inUse.isBool()) {
        board.inUseA = board.inUseB = inUse.toBool();
    } else if (inUse.isString() && !inUse.toString().isEmpty() &&
               QStringLiteral("AB").contains(inUse.toString())) {
        board.inUseA = inUse.toString().contains(QLatin1Char('A'));
        board.inUseB = inUse.toString().contains(QLatin1Char('B'));
    } else if (!inUse.isUndefined()) {
        throw ScenarioError{where + ".inUse must be true, false, \"A\", \"B\" or \"AB\""};
    }
    if (object.contains("channels")) {
        board.channels = object.value("channels").toString().toStdString();
        // An absent channels key keeps the default.
        if (board.channels != "AB" && board.channels != "A" && board.channels != "B") {
            throw ScenarioError{where + ".channels must be \"AB\", \"A\" or \"B\""};
        }
    }
    if (object.contains("userAreaSize")) {
        // The override goes into the board's own copy of the model before the area is sized from
        // it, up to 4096 bytes.
        board.model.userAreaSize = static_cast<std::uint32_t>(
            number(object.value("userAreaSize"), where + ".userAreaSize", 4096));
    }
    // The area starts as all 0xFF; userArea bytes overwrite its start and the rest keeps 0xFF.
    board.userArea.assign(board.model.userAreaSize, 0xFF);
    if (object.contains("userArea")) {
        const auto bytes = hexBytes(object.value("userArea"), where + ".userArea");
        if (bytes.size() > board.userArea.size()) {
            throw ScenarioError{where + ".userArea is longer than the user area (" +
                                std::to_string(board.userArea.size()) + " bytes)"};
        }
        std::copy(bytes.begin(), bytes.end(), board.userArea.begin());
    }
    if (object.contains("ppm")) {
        if (object.contains("userArea")) {
            throw ScenarioError{where + ": give either \"ppm\" or \"userArea\", not both"};
        }
        const QJsonValue ppm = object.value("ppm");
        if (!ppm.isDouble() || ppm.toDouble() < -9.99 || ppm.toDouble() > 99.99) {
            throw ScenarioError{where + ".ppm must be a number from -9.99 to 99.99"};
        }
        // The encoded block is written at the start of the area and must fit within it.
        const auto block = platform::encodePpmBlock(ppm.toDouble());
        if (block.size() > board.userArea.size()) {
            throw ScenarioError{where + ".ppm does not fit a user area of " +
                                std::to_string(board.userArea.size()) + " bytes"};
        }
        std::copy(block.begin(), block.end(), board.userArea.begin());
    }
    if (object.contains("driverVersion")) {
        board.driverVersion = static_cast<std::uint32_t>(
            number(object.value("driverVersion"), where + ".driverVersion", 0xFFFFFF));
    }
    if (object.contains("roundTripMicros")) {
        // Beyond a second every reply would outlast the receiver's reply time-out several times.
        board.roundTripMicros = static_cast<std::uint32_t>(
            number(object.value("roundTripMicros"), where + ".roundTripMicros", 1'000'000));
    }
    if (object.contains("nim")) {
        const QJsonValue nim = object.value("nim");
        const std::string name =
            nim.isDouble() ? std::to_string(nim.toInt()) : nim.toString().toStdString();
        const auto devices = nimDevices(name);
        if (!devices) {
            throw ScenarioError{where + ".nim \"" + name +
                                "\" is not a NIM type (1, 2, 3, 5, 6, 7, unknown, none)"};
        }
        // A NIM preset replaces the device list. The devices array below is appended after it, so
        // the two can be combined.
        board.devices = *devices;
    }
    const QJsonArray devices = object.value("devices").toArray();
    for (int i = 0; i < devices.size(); ++i) {
        board.devices.push_back(
            readDevice(devices[i], where + ".devices[" + std::to_string(i) + "]"));
    }
    if (object.contains("display")) {
        const QString display = object.value("display").toString();
        if (display != "oled" && display != "digole" && display != "both") {
            throw ScenarioError{where + ".display must be \"oled\", \"digole\" or \"both\""};
        }
        // "both" sets both flags; without a display key, both keep their defaults.
        board.oledDisplay = display != "digole";
        board.digoleDisplay = display != "oled";
    }
    // Faults come after devices and display because nack faults search them.
    const QJsonArray faults = object.value("faults").toArray();
    for (int i = 0; i < faults.size(); ++i) {
        readFault(faults[i], where + ".faults[" + std::to_string(i) + "]", board);
    }
    if (object.contains("signals") && !object.value("signals").isArray()) {
        throw ScenarioError{where + ".signals must be an array"};
    }
    const QJsonArray sky = object.value("signals").toArray();
    for (int i = 0; i < sky.size(); ++i) {
        const std::string at = where + ".signals[" + std::to_string(i) + "]";
        board.sky.push_back(readSignal(sky[i], at));
        // transportStreams holds one entry per signal, empty when no file is named, so its index
        // matches sky's.
        const QJsonValue file = sky[i].toObject().value("transportStream");
        if (!file.isUndefined() && (!file.isString() || file.toString().isEmpty())) {
            throw ScenarioError{at + ".transportStream must be the name of a .ts file"};
        }
        board.transportStreams.push_back(file.toString().toStdString());
    }
    return board;
}

}  // namespace

std::optional<std::vector<DeviceSpec>> nimDevices(const std::string& nim) {
    // Tuners behind a demodulator get 8-bit register pointers, and demodulators get 16-bit ones.
    auto chip = [](const char* name, std::uint8_t address, std::optional<std::uint8_t> behind) {
        DeviceSpec device;
        device.chip = name;
        device.address = address;
        device.behind = behind;
        device.pointerBits = behind ? 8 : 16;
        return device;
    };
    // Each preset pairs a demodulator with the tuners behind it, named by the demodulator's
    // address.
    if (nim == "1")
        return std::vector{chip("STV0903", 0xD0, {}), chip("STV6110", 0xC0, 0xD0)};
    if (nim == "2")
        return std::vector{chip("STV0913", 0xD0, {}), chip("STV6111", 0xC0, 0xD0)};
    if (nim == "3")
        return std::vector{chip("STV0903", 0xD4, {}), chip("STB6100", 0xC0, 0xD4)};
    if (nim == "5")
        return std::vector{chip("STV0910", 0xD2, {}), chip("STV6120", 0xC0, 0xD2)};
    if (nim == "6") {
        return std::vector{chip("STV0910", 0xD2, {}), chip("STV6120", 0xC0, 0xD2),
                           chip("STVVGLNA", 0xC8, 0xD2)};
    }
    if (nim == "7") {
        // A 30 MHz reference divided by 2 on this NIM.
        DeviceSpec a = chip("STV6111", 0xC0, 0xD6);
        a.comparisonKhz = 15000;
        DeviceSpec b = chip("STV6111", 0xC6, 0xD6);
        b.comparisonKhz = 15000;
        // The demodulator comes first, then the two tuners behind it.
        return std::vector{chip("STV0910", 0xD6, {}), a, b};
    }
    if (nim == "unknown") {
        DeviceSpec demod = chip("STV0903", 0xD0, {});
        // The same as NIM 1, but with the demodulator's identification overridden.
        demod.identification = 0x30;
        return std::vector{demod, chip("STV6110", 0xC0, 0xD0)};
    }
    // An empty list means no NIM, while nullopt below means the name is not known.
    if (nim == "none")
        return std::vector<DeviceSpec>{};
    return std::nullopt;
}

// One board of model r2 with NIM 5 and two signals on the same frequency, differing in standard,
// symbol rate and code rate.
Scenario defaultScenario() {
    Scenario scenario;
    BoardSpec board;
    // These lookups are dereferenced without a check, so the names must stay known to
    // findBoardModel and modcodFromName.
    board.model = *findBoardModel("r2");
    board.serial = "KV1000";
    board.userArea.assign(board.model.userAreaSize, 0xFF);
    board.devices = *nimDevices("5");
    SignalSpec station;
    station.frequencyKhz = 1'255'000;
    station.symbolRateKs = 250;
    station.standard = DvbStandard::DvbS2;
    station.modcod = *modcodFromName(DvbStandard::DvbS2, "QPSK 2/3");
    station.cnDb = 8.0;
    board.sky.push_back(station);
    // What a receiver without settings tunes: preset 1 with the QO-100 panel's first rate, in
    // DVB-S.
    SignalSpec beacon;
    beacon.frequencyKhz = 1'255'000;
    beacon.symbolRateKs = 1500;
    beacon.standard = DvbStandard::DvbS;
    beacon.modcod = *modcodFromName(DvbStandard::DvbS, "QPSK 3/4");
    beacon.cnDb = 8.0;
    board.sky.push_back(beacon);
    scenario.boards.push_back(board);
    return scenario;
}

std::optional<Scenario> parseScenario(const std::string& json, const std::string& source,
                                      std::string& error) {
    QJsonParseError parseError{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(json), &parseError);
    // A syntax error reports the byte offset the parser gives, and nothing else is read.
    if (parseError.error != QJsonParseError::NoError) {
        error = source + ": not valid JSON at offset " + std::to_string(parseError.offset) + ": " +
                parseError.errorString().toStdString();
        return std::nullopt;
    }
    if (!document.isObject()) {
        error = source + ": the scenario must be a JSON object";
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    try {
        Scenario scenario;
        // One board or a list, never both. With "board", error paths start with board; with
        // "boards", they start with boards[i].
        if (root.contains("board") && root.contains("boards")) {
            throw ScenarioError{"give either \"board\" or \"boards\", not both"};
        }
        if (root.contains("board")) {
            scenario.boards.push_back(readBoard(root.value("board"), "board", 0));
        } else if (root.contains("boards")) {
            if (!root.value("boards").isArray()) {
                throw ScenarioError{"\"boards\" must be an array"};
            }
            const QJsonArray boards = root.value("boards").toArray();
            for (int i = 0; i < boards.size(); ++i) {
                scenario.boards.push_back(
                    readBoard(boards[i], "boards[" + std::to_string(i) + "]", i));
            }
        } else {
            throw ScenarioError{"no \"board\" or \"boards\" given"};
        }
        // Stream files are named relative to the scenario file; checked now, not at lock.
        const QFileInfo sourceFile(QString::fromStdString(source));
        // When source is not a file, relative names resolve against the current directory.
        const QDir base = sourceFile.isFile() ? sourceFile.absoluteDir() : QDir::current();
        for (std::size_t b = 0; b < scenario.boards.size(); ++b) {
            auto& files = scenario.boards[b].transportStreams;
            for (std::size_t i = 0; i < files.size(); ++i) {
                // An empty name stands for a signal without a stream file.
                if (files[i].empty()) {
                    continue;
                }
                // The absolute path is stored, so later opens do not depend on the working
                // directory.
                files[i] = base.absoluteFilePath(QString::fromStdString(files[i])).toStdString();
                std::string why;
                // Opening each file here makes a bad stream fail the whole parse, with the
                // signal's path in the message.
                if (!FileTs::open(files[i], why)) {
                    throw ScenarioError{(root.contains("board")
                                             ? std::string("board")
                                             : "boards[" + std::to_string(b) + "]") +
                                        ".signals[" + std::to_string(i) + "].transportStream \"" +
                                        files[i] + "\" " + why};
                }
            }
        }
        // Both fields are optional, and libraryMissing defaults to false.
        scenario.libraryMissing = root.value("libraryMissing").toBool(false);
        if (root.contains("libraryVersion")) {
            scenario.libraryVersion = static_cast<std::uint32_t>(
                number(root.value("libraryVersion"), "libraryVersion", 0xFFFFFF));
        }
        return scenario;
    } catch (const ScenarioError& e) {
        error = source + ": " + e.what;
        return std::nullopt;
    }
}

std::optional<Scenario> loadScenario(const std::string& path, std::string& error) {
    // A FIFO would hold the start until something writes to it.
    const QFileInfo info(QString::fromStdString(path));
    // A path that does not exist passes this check and fails at the open below with the system's
    // reason.
    if (info.exists() && !info.isFile()) {
        error = path + ": is not a regular file";
        return std::nullopt;
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + ": cannot be read: " + file.errorString().toStdString();
        return std::nullopt;
    }
    // The path is passed on as the source, which parseScenario also uses to resolve stream files.
    return parseScenario(file.readAll().toStdString(), path, error);
}

}  // namespace sim
