// libFuzzer target: arbitrary bytes as a run of TS packets through the packet and section
// parser. Every packet gets its sync byte so the input's bytes go to headers, adaptation
// fields and sections rather than being dropped at the first check.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "stream/ts_parser.h"

namespace {

stream::DvbTables& tables() {
    static const auto t = std::make_unique<stream::DvbTables>();
    return *t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    stream::DvbTables& t = tables();
    stream::ResetTouchedDvbTables(t);
    t.PatDone = false;
    t.SdtDone = false;
    t.SdtAllowed = true;
    std::array<std::uint8_t, stream::TsPacketSize> packet{};
    for (std::size_t at = 0; at + stream::TsPacketSize <= size; at += stream::TsPacketSize) {
        std::memcpy(packet.data(), data + at, packet.size());
        packet[0] = 0x47;
        stream::DispatchTsPacket(t, packet);
    }
    // What the analysis reads afterwards must be safe for any value the stream left.
    for (std::uint32_t i = 0; i < t.ProgramListCount && i < 64; ++i) {
        const std::uint16_t program = t.ProgramList[i];
        if (const stream::PmtSection* pmt = t.currentPmt(t.ProgramToPmtPid[program])) {
            for (const stream::PmtStream& s : pmt->Streams) {
                volatile std::size_t bytes = s.Descriptors.size() + s.ElementaryPid;
                (void)bytes;
            }
        }
        volatile std::size_t length =
            t.serviceName(program).size() + t.serviceProvider(program).size();
        (void)length;
    }
    return 0;
}
