#pragma once
// The simulator's call trace: one line per channel call, appended to a file.
//   A> bytes written to channel A      A< bytes read from channel A   (lowercase hex)
//   A= any other channel-A call, with its arguments
//   B< the number of bytes each channel-B read returned (decimal)

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace sim {

class SimTrace {
  public:
    SimTrace() = default;
    ~SimTrace();
    SimTrace(const SimTrace&) = delete;
    SimTrace& operator=(const SimTrace&) = delete;

    // Returns false when the file cannot be opened for appending.
    bool open(const std::string& path);
    bool active() const { return m_file != nullptr; }

    void bytes(const char* prefix, const std::uint8_t* data, std::size_t count);
    void line(const std::string& text);

  private:
    std::mutex m_mutex;
    std::FILE* m_file = nullptr;
};

}  // namespace sim
