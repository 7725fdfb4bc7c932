// libFuzzer target: arbitrary bytes as what channel B delivers, read by the TS reader thread in
// pieces whose sizes the input chooses: the realignment on the sync byte, the top-up reads of a
// short block and the PSI capture behind them. Each piece is one length byte (times 6 bytes, cut
// to what the reader asked for) and then that many bytes of the stream.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>

#include "boardlink/usb_devices.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "stream/psi_capture.h"
#include "stream/reader_mail.h"
#include "stream/ts_reader.h"

namespace {

using d2xx::FT_HANDLE;
using d2xx::FT_OK;
using d2xx::FT_STATUS;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// A driver with nothing but channel B, serving the input.
class ScriptedChannelB final : public d2xx::Library {
  public:
    void load(const std::uint8_t* data, std::size_t size) {
        std::lock_guard lock(m_mutex);
        m_data = data;
        m_size = size;
        m_at = 0;
        done = false;
    }
    std::atomic<bool> done{false};

    FT_STATUS Read(FT_HANDLE, std::uint8_t* buffer, std::uint32_t count,
                   std::uint32_t& bytesRead) override {
        std::lock_guard lock(m_mutex);
        bytesRead = 0;
        if (m_at >= m_size) {
            done = true;
            return FT_OK;
        }
        std::size_t piece = std::size_t{m_data[m_at++]} * 6;
        piece = std::min({piece, std::size_t{count}, m_size - m_at});
        std::memcpy(buffer, m_data + m_at, piece);
        m_at += piece;
        bytesRead = static_cast<std::uint32_t>(piece);
        return FT_OK;
    }
    FT_STATUS GetQueueStatus(FT_HANDLE, std::uint32_t& bytesWaiting) override {
        std::lock_guard lock(m_mutex);
        bytesWaiting = static_cast<std::uint32_t>(m_size - std::min(m_at, m_size));
        return FT_OK;
    }

    FT_STATUS ListDevicesCount(std::uint32_t& count) override {
        count = 1;
        return FT_OK;
    }
    FT_STATUS ListDeviceByIndex(std::uint32_t, char* buffer, std::size_t bufferSize,
                                std::uint32_t) override {
        if (bufferSize > 0) {
            buffer[0] = 0;
        }
        return FT_OK;
    }
    FT_STATUS Open(int, FT_HANDLE& handle) override {
        handle = 2;
        return FT_OK;
    }
    FT_STATUS Close(FT_HANDLE) override { return FT_OK; }
    FT_STATUS Write(FT_HANDLE, const std::uint8_t*, std::uint32_t count,
                    std::uint32_t& bytesWritten) override {
        bytesWritten = count;
        return FT_OK;
    }
    FT_STATUS ResetDevice(FT_HANDLE) override { return FT_OK; }
    FT_STATUS Purge(FT_HANDLE, std::uint32_t) override { return FT_OK; }
    FT_STATUS SetTimeouts(FT_HANDLE, std::uint32_t, std::uint32_t) override { return FT_OK; }
    FT_STATUS StopInTask(FT_HANDLE) override { return FT_OK; }
    FT_STATUS RestartInTask(FT_HANDLE) override { return FT_OK; }
    FT_STATUS CreateDeviceInfoList(std::uint32_t& count) override {
        count = 1;
        return FT_OK;
    }
    FT_STATUS GetDeviceInfoDetail(std::uint32_t, d2xx::DeviceInfo&) override { return FT_OK; }
    FT_STATUS GetDriverVersion(FT_HANDLE, std::uint32_t& version) override {
        version = 0;
        return FT_OK;
    }
    FT_STATUS GetLibraryVersion(std::uint32_t& version) override {
        version = 0;
        return FT_OK;
    }
    FT_STATUS EE_UARead(FT_HANDLE, std::uint8_t*, std::uint32_t,
                        std::uint32_t& bytesRead) override {
        bytesRead = 0;
        return FT_OK;
    }
    FT_STATUS EE_UASize(FT_HANDLE, std::uint32_t& size) override {
        size = 0;
        return FT_OK;
    }
    FT_STATUS SetLatencyTimer(FT_HANDLE, std::uint8_t) override { return FT_OK; }
    FT_STATUS SetBitMode(FT_HANDLE, std::uint8_t, std::uint8_t) override { return FT_OK; }
    FT_STATUS SetUSBParameters(FT_HANDLE, std::uint32_t, std::uint32_t) override { return FT_OK; }

  private:
    std::mutex m_mutex;
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_at = 0;
};

// Every block handed on starts on a sync byte and is whole.
struct CheckingSink final : stream::TsSink {
    void takeBlock(const stream::TsBlock& block) override {
        require(block[0] == stream::TsSyncByte);
        blocks.fetch_add(1);
    }
    std::atomic<std::size_t> blocks{0};
};

struct Rig {
    ScriptedChannelB channel;
    platform::RecordingMessageBoxes boxes;
    boardlink::UsbDevices usb{channel, boxes};
    platform::FastDelayClock clock;
    stream::TsReaderState state;
    stream::ReaderMailbox mail;
    stream::PsiCapture capture{state.TsSyncErrors, mail};
    CheckingSink checking;
    Rig() { usb.OpenDeviceB(1); }
};

Rig& rig() {
    static Rig* const r = new Rig;
    return *r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Rig& r = rig();
    r.channel.load(data, size);
    r.capture.clear();
    r.capture.AutoPidArmed = true;
    r.capture.CaptureFull = false;
    r.capture.AnalysisLimit = stream::AnalysisLimitMax;
    r.checking.blocks = 0;
    r.state.SymbolRateKs = 2000;
    r.state.FastRead = true;
    r.state.SelectedVideoPid = 256;
    r.state.SelectedAudioPid = 257;
    {
        stream::TsReader reader(r.usb, r.state, r.mail, r.clock);
        reader.setSinks({&r.capture, &r.checking});
        reader.start(false);
        while (!r.channel.done.load()) {
            std::this_thread::yield();
        }
        reader.stop();
    }
    const std::int64_t total = r.state.TsTotalBytes.load();
    require(total >= 0 && static_cast<std::size_t>(total) <= size);
    require(total == static_cast<std::int64_t>(r.checking.blocks.load() * stream::TsBlockSize));
    require(r.capture.ring().AnalysisCount.load() <= r.checking.blocks.load());
    r.mail.take();
    return 0;
}
