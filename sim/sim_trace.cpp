/*
 * Writes the simulator's call trace to a file opened for appending. bytes renders a buffer as
 * lowercase hex behind a prefix and passes it to line, which writes it under the mutex and flushes
 * it, so every line reaches the file as soon as it is written.
 */
#include "sim/sim_trace.h"

namespace sim {

SimTrace::~SimTrace() {
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

bool SimTrace::open(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_file = std::fopen(path.c_str(), "a");
    return m_file != nullptr;
}

void SimTrace::bytes(const char* prefix, const std::uint8_t* data, std::size_t count) {
    if (m_file == nullptr) {
        return;
    }
    // Each byte becomes two digits, high nibble first, so 0x3A gives "3a".
    static const char kDigits[] = "0123456789abcdef";
    std::string text = prefix;
    text.reserve(text.size() + count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    line(text);
}

void SimTrace::line(const std::string& text) {
    std::lock_guard lock(m_mutex);
    if (m_file == nullptr) {
        return;
    }
    std::fputs(text.c_str(), m_file);
    std::fputc('\n', m_file);
    std::fflush(m_file);
}

}  // namespace sim
