// The simulator follows the pins, not the master's command patterns: these tests drive and
// read the bus in ways the master never does and decode the wire independently.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/sim_fixture.h"
#include "tests/startup_fixture.h"

using kvtest::SimRig;

namespace {

// Decodes I2C from line levels alone: "S", "P" and the bytes, ignoring the ninth clock.
class WireDecoder {
  public:
    // With markRefusals, a byte whose ninth clock found SDA high is followed by "!".
    explicit WireDecoder(bool markRefusals = false) : m_markRefusals(markRefusals) {}
    void lines(bool scl, bool sda) {
        if (scl && m_scl && sda != m_sda) {
            m_tokens.push_back(sda ? "P" : "S");
            m_bits = 0;
            m_byte = 0;
        } else if (scl && !m_scl) {
            if (m_bits < 8) {
                m_byte = static_cast<std::uint8_t>((m_byte << 1) | (sda ? 1 : 0));
            }
            if (++m_bits == 8) {
                char text[3];
                std::snprintf(text, sizeof text, "%02X", m_byte);
                m_tokens.emplace_back(text);
            } else if (m_bits == 9) {
                if (m_markRefusals && sda) {
                    m_tokens.back() += "!";
                }
                m_bits = 0;
                m_byte = 0;
            }
        }
        m_scl = scl;
        m_sda = sda;
    }
    std::string text() const {
        std::string joined;
        for (const auto& token : m_tokens) {
            joined += (joined.empty() ? "" : " ") + token;
        }
        return joined;
    }
    void clear() { m_tokens.clear(); }

    const std::vector<std::string>& tokens() const { return m_tokens; }

  private:
    bool m_markRefusals;
    bool m_scl = true;
    bool m_sda = true;
    int m_bits = 0;
    std::uint8_t m_byte = 0;
    std::vector<std::string> m_tokens;
};

// Reads the master's side of the wire back out of the A> lines of a trace: what it drives on
// SCL and SDA (a released SDA reads as high), command by command.
std::string decodeTrace(const std::string& path) {
    WireDecoder decoder;
    bool scl = true, sda = true;
    auto set = [&](bool newScl, bool newSda) {
        scl = newScl;
        sda = newSda;
        decoder.lines(scl, sda);
    };
    bool sdaDriven = true;
    auto pulse = [&](int count) {
        for (int i = 0; i < count; ++i) {
            set(true, sda);
            set(false, sda);
        }
    };
    auto shiftOut = [&](std::uint8_t byte, int bits) {
        for (int i = 0; i < bits; ++i) {
            set(scl, sdaDriven ? ((byte >> (7 - i)) & 1) != 0 : true);
            pulse(1);
        }
    };
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("A> ", 0) != 0) {
            continue;
        }
        std::vector<std::uint8_t> b;
        for (std::size_t i = 3; i + 1 < line.size(); i += 2) {
            b.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
        }
        for (std::size_t i = 0; i < b.size();) {
            switch (b[i]) {
                case 0x80: {
                    sdaDriven = (b[i + 2] & 0x02) != 0;
                    const bool newScl = (b[i + 2] & 0x01) == 0 || (b[i + 1] & 0x01) != 0;
                    const bool newSda = !sdaDriven || (b[i + 1] & 0x02) != 0;
                    // Data before clock when the clock falls, clock before data otherwise.
                    if (!newScl) {
                        set(newScl, sda);
                    }
                    set(scl, newSda);
                    set(newScl, sda);
                    i += 3;
                    break;
                }
                case 0x82:
                case 0x86:
                    i += 3;
                    break;
                case 0x11: {
                    const int n = b[i + 1] + 256 * b[i + 2] + 1;
                    for (int k = 0; k < n; ++k) {
                        shiftOut(b[i + 3 + k], 8);
                    }
                    i += 3 + n;
                    break;
                }
                case 0x13:
                    shiftOut(b[i + 2], b[i + 1] + 1);
                    i += 3;
                    break;
                case 0x20:
                    pulse(8 * (b[i + 1] + 256 * b[i + 2] + 1));
                    i += 3;
                    break;
                case 0x22:
                    pulse(b[i + 1] + 1);
                    i += 2;
                    break;
                default:
                    i += 1;
                    break;
            }
        }
    }
    return decoder.text();
}

TEST(SimWire, RegisterTransactionsDecodeFromTheLineLevels) {
    SimRig rig;
    sim::RegisterFileDevice demod(16);
    demod.setReg(0xF100, 0x51);
    rig.board().attach(0xD0, &demod);
    ASSERT_TRUE(rig.start());
    WireDecoder decoder;
    rig.board().bus().onLines = [&](bool scl, bool sda) { decoder.lines(scl, sda); };

    ASSERT_TRUE(rig.i2c.WriteRegister16(0xD0, 0xF12A, 0xB8));
    EXPECT_EQ(decoder.text(), "S D0 F1 2A B8 P");

    decoder.clear();
    std::uint8_t value = 0;
    ASSERT_TRUE(rig.i2c.ReadRegister16(0xD0, 0xF100, value));
    EXPECT_EQ(decoder.text(), "S D0 F1 00 S D1 51 P");
}

TEST(SimWire, TraceOfTheMasterDecodesIntoTheTransactions) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("trace.txt").toStdString();
    SimRig rig;
    ASSERT_TRUE(rig.library.traceTo(path));
    sim::RegisterFileDevice demod(16);
    sim::RegisterFileDevice tuner(8);
    demod.setReg(0xF100, 0x51);
    rig.board().attach(0xD0, &demod);
    rig.board().attach(0xC0, &tuner);
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.i2c.WriteRegister16(0xD0, 0xF12A, 0x38));
    std::uint8_t value = 0;
    ASSERT_TRUE(rig.i2c.ReadRegister16(0xD0, 0xF100, value));
    ASSERT_TRUE(rig.i2c.WriteTunerRegister(0xD0, 0xC0, 0x02, 0x9C));

    // Bytes the device sends read as FF here: the master has released the line.
    EXPECT_EQ(decodeTrace(path),
              "S D0 F1 2A 38 P "
              "S D0 F1 00 S D1 FF P "
              "S D0 F1 2A B8 P S C0 02 9C P S D0 F1 2A 38 P");

    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    EXPECT_NE(text.find("A= SetBitMode 0 2\n"), std::string::npos);
    EXPECT_NE(text.find("A= SetLatencyTimer 1\n"), std::string::npos);
    EXPECT_NE(text.find("\nA< faab\n"), std::string::npos);
    // The read's four acknowledges and its byte come back in one reply.
    EXPECT_NE(text.find("\nA< 0000000051\n"), std::string::npos);
}

// Writes one byte on the wire with plain GPIO commands: data while the clock is low, then a
// clock pulse; the ninth clock with the data line released, reading the line for the acknowledge.
void bitBangByte(std::vector<std::uint8_t>& out, std::uint8_t byte) {
    for (int i = 7; i >= 0; --i) {
        const std::uint8_t sda = ((byte >> i) & 1) != 0 ? 0x02 : 0x00;
        out.insert(out.end(), {0x80, sda, 0x33, 0x80, static_cast<std::uint8_t>(sda | 1), 0x33,
                               0x80, sda, 0x33});
    }
    out.insert(out.end(), {0x80, 0x00, 0x31, 0x80, 0x01, 0x31, 0x81, 0x80, 0x00, 0x31});
}

TEST(SimWire, BitBangedWriteReachesTheDeviceLikeTheMastersClockedBytes) {
    SimRig clocked;
    sim::RegisterFileDevice viaMaster(16);
    clocked.board().attach(0xD0, &viaMaster);
    ASSERT_TRUE(clocked.start());
    ASSERT_TRUE(clocked.i2c.WriteRegister16(0xD0, 0xF12A, 0x42));

    SimRig banged;
    sim::RegisterFileDevice viaPins(16);
    banged.board().attach(0xD0, &viaPins);
    ASSERT_TRUE(banged.start());
    std::vector<std::uint8_t> out = {0x80, 0x03, 0x33, 0x80, 0x01, 0x33, 0x80, 0x00, 0x33};
    for (std::uint8_t byte : {0xD0, 0xF1, 0x2A, 0x42}) {
        bitBangByte(out, byte);
    }
    out.insert(out.end(), {0x80, 0x00, 0x33, 0x80, 0x01, 0x33, 0x80, 0x03, 0x33});
    std::uint32_t written = 0;
    ASSERT_EQ(banged.library.Write(banged.usb.FtHandleA, out.data(),
                                   static_cast<std::uint32_t>(out.size()), written),
              d2xx::FT_OK);

    ASSERT_EQ(viaPins.writes().size(), 1u);
    EXPECT_EQ(viaPins.writes()[0].address, viaMaster.writes()[0].address);
    EXPECT_EQ(viaPins.writes()[0].value, viaMaster.writes()[0].value);
    EXPECT_EQ(viaPins.reg(0xF12A), 0x42);

    // Four GPIO reads taken during the ninth clocks: the device held SDA (bit 2) low each time.
    std::uint8_t replies[8] = {};
    std::uint32_t got = 0;
    ASSERT_EQ(banged.library.Read(banged.usb.FtHandleA, replies, sizeof replies, got), d2xx::FT_OK);
    ASSERT_EQ(got, 4u);
    for (std::uint32_t i = 0; i < got; ++i) {
        EXPECT_EQ(replies[i] & 0x04, 0) << "byte " << i;
    }
}

TEST(SimWire, UnknownCommandIsEchoedAfterFA) {
    SimRig rig;
    ASSERT_TRUE(rig.start());
    const std::uint8_t bad[] = {0xAB, 0x81};
    std::uint32_t written = 0;
    ASSERT_EQ(rig.library.Write(rig.usb.FtHandleA, bad, 2, written), d2xx::FT_OK);
    std::uint8_t reply[4] = {};
    std::uint32_t got = 0;
    ASSERT_EQ(rig.library.Read(rig.usb.FtHandleA, reply, sizeof reply, got), d2xx::FT_OK);
    ASSERT_EQ(got, 3u);
    EXPECT_EQ(reply[0], 0xFA);
    EXPECT_EQ(reply[1], 0xAB);
    EXPECT_EQ(reply[2] & 0x03, 0x03);  // SCL and SDA idle high
}

// The start-up as the wire sees it: the transactions whose every byte was acknowledged, from
// START (or repeated START) to STOP, one per line. Refused attempts are left out: the queued
// path adds one aborted transaction before the retries of each refusal.
std::string startupWire(const sim::Scenario& scenario, bool queueWholeTransactions) {
    kvtest::StartupRun run(scenario);
    run.library.setTimeSource([] { return sim::SimTimePoint{}; });
    run.form->link().receiverCore().i2c.QueueWholeTransactions = queueWholeTransactions;
    WireDecoder decoder(true);
    run.library.board(0).bus().onLines = [&](bool scl, bool sda) { decoder.lines(scl, sda); };
    run.form->FormCreate();
    EXPECT_FALSE(run.form->terminateRequested());
    std::string text;
    std::string transaction;
    bool refused = false;
    for (const std::string& token : decoder.tokens()) {
        if (token == "S" || token == "P") {
            if (!refused && transaction.size() > 1) {
                text += transaction + "\n";
            }
            transaction = token;
            refused = false;
        } else {
            refused = refused || token.back() == '!';
            transaction += " " + token;
        }
    }
    return text;
}

TEST(SimWire, StartUpSendsTheSameTransactionsQueuedWholeAsByteByByte) {
    for (const char* nim : {"5", "1", "3"}) {
        SCOPED_TRACE(std::string("NIM type ") + nim);
        const sim::Scenario scenario =
            nim == std::string("5") ? sim::defaultScenario() : kvtest::nimScenario(nim);
        const std::string byteByByte = startupWire(scenario, false);
        const std::string queued = startupWire(scenario, true);
        // The whole NIM start-up (hundreds of register writes), not just the set-up.
        EXPECT_GT(std::count(byteByByte.begin(), byteByByte.end(), '\n'), 300);
        EXPECT_TRUE(queued == byteByByte);  // too long to print
    }
}

TEST(SimWire, CountsExchangesAndBusTransactions) {
    SimRig rig;
    sim::RegisterFileDevice demod(16);
    rig.board().attach(0xD0, &demod);
    ASSERT_TRUE(rig.start());
    const auto before = rig.board().countersA();
    const auto transactionsBefore = rig.board().bus().transactions();
    ASSERT_TRUE(rig.i2c.WriteRegister16(0xD0, 0xF12A, 0x38));
    const auto after = rig.board().countersA();
    // The whole transaction in one write and one round trip.
    EXPECT_EQ(after.exchanges - before.exchanges, 1u);
    EXPECT_EQ(after.writes - before.writes, 1u);
    EXPECT_EQ(rig.board().bus().transactions() - transactionsBefore, 1u);
}

}  // namespace
