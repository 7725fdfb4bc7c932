/*
 * Runs the whole window on a simulated board and checks station messages, the band-plan panel,
 * frequency and rate presets and station memories end to end. Each Receiver gets its own temporary
 * folder, with a settings file written before FormCreate, and a manual clock, so simulated time
 * moves only when a test advances it. Tests hand datagrams straight to the station panel's read
 * handler, or send them over a real multicast socket, then press Apply or wait for the send timer.
 * They compare entries, radio-group items, the tuning state, memo lines, the log and the bytes
 * written to the board, and read the demodulator's lock bit after advancing time.
 */
#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QNetworkInterface>
#include <QTemporaryDir>
#include <QUdpSocket>

#include "frontpanel/button_marking.h"
#include "frontpanel/readouts_panel.h"
#include "frontpanel/tuner_agc_panel.h"
#include "frontpanel/tuning_panel.h"
#include "sim/sim_time.h"
#include "tests/startup_fixture.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

using frontpanel::TfrmMain;
using kvtest::StartupRun;

namespace {

// A receiver started on the simulated board with its settings files in a folder of its own.
struct Receiver {
    // The settings file is written after StartupRun is built but before FormCreate, so the
    // start-up loads it. dir is declared before run, so its path already exists when run's
    // initializer uses it. Any extra settings text is appended after the fixed preset and DVB-mode
    // lines.
    explicit Receiver(const sim::Scenario& scenario = sim::defaultScenario(),
                      const QByteArray& settings = {})
        : run(scenario, {}, kvtest::programIn(dir.path())) {
        // A start at 4000 kS/s in the automatic DVB mode, so that what a message changes shows.
        QFile file(dir.filePath("kelvarioneConfig.ini"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[SRPresetButtons]\r\nSR1Value=4000\r\n[modulation]\r\nDVBmode=AUTO\r\n" +
                   settings);
        file.close();
        // Attaching the manual clock before FormCreate keeps every delay of the start-up and of
        // later tuning on simulated time, which moves only when a test calls time.advance.
        run.library.setTimeSource(time.source());
        run.form->FormCreate();
        // A start-up that asked to terminate would leave nothing to test, so each Receiver checks
        // this first.
        EXPECT_FALSE(run.form->terminateRequested());
    }
    TfrmMain& form() { return *run.form; }
    // Reads a demodulator register through the core's driver and reports whether bit 0x08 is set.
    // A failed read is recorded as a failure and leaves dstatus at 0, so the answer is then false.
    bool finalLock() {
        std::uint8_t dstatus = 0;
        EXPECT_TRUE(form().link().receiverCore().driver.Read_register(
            form().link().receiverCore().driver.DemodAddress, 0xF212, dstatus));
        return (dstatus & 0x08) != 0;
    }
    frontpanel::ExternalSetupPanel& external() {
        return *kvtest::control<frontpanel::ExternalSetupPanel>(form(), "ExternalPanel");
    }
    // Splits the external panel's station text into lines. An empty text gives an empty list,
    // because splitting an empty QString would give one empty line instead.
    QStringList memo() {
        const QString text = external().stationText();
        return text.isEmpty() ? QStringList() : text.split('\n');
    }

    QTemporaryDir dir;
    sim::ManualTime time;
    StartupRun run;
};

// Eleven comma-separated pieces, so the message fills eleven memo lines when it is taken.
const QByteArray kGlobalExample =
    "[GlobalMsg],Freq=10491500,Offset=9750000,Doppler=no,SR=1500,Wide=no,LowSR=no,Mode=DVB-S2,"
    "Input=A,Volt=13,Tone=Off";

// Only the LNB voltage field varies between callers.
QByteArray soloMessage(const QByteArray& volt) {
    return "[SoloMsg],Station=F4ABC,Prog=Mire,F=10492750,LNB=9750000,Free=x,SR=333,Mode=DVB-S,"
           "Mod=QPSK,Fec=2/3,x,y,In=B,V=" +
           volt + ",T=On,Vp=256,Ap=257,Vc=H264,Ac=AAC,Fmt=16/9";
}

// Where nothing is applied, the entries stay at the start-up's 01255000, 00000000 and 04000. "a
// value left empty" keeps the start-up frequency but takes the rate, and "non-ASCII bytes" keeps
// the frequency yet takes SR=00250 as 00250. A solo message is dropped in the automatic FEC mode
// and taken in the manual one.
TEST(StationMessages, EachMessageIsShownAndAppliedOrRefusedWhole) {
    // kGlobalExample.mid(11) starts at the comma after the 11-character tag, so the lower-case tag
    // replaces the original. The stray-field case uses sizeof("[GlobalMsg],") - 1, which is 12
    // because sizeof counts the closing null, to drop tag and comma before adding "[GlobalMsg],,".
    const struct {
        const char* name;
        bool manualFec;
        bool lnbEnabled;
        QByteArray datagram;
        int memoLines;  // shown on arrival; 0: not taken
        const char* frequency;
        const char* offset;
        const char* rate;
        int lnbItem;
        int dvbModeItem;
        int toneItem;
        const char* log;
    } cases[] = {
        {"the global example", false, true, kGlobalExample, 11, "10491500", "09750000", "01500", 1,
         1, 0, ""},
        {"a stray empty field", false, true,
         "[GlobalMsg],," + kGlobalExample.mid(sizeof("[GlobalMsg],") - 1), 11, "10491500",
         "09750000", "01500", 1, 1, 0, ""},
        {"global with the LNB group disabled", false, false,
         "[GlobalMsg],F=10491500,O=9750000,D=no,SR=1500,W=no,L=no,M=DVB-S2,I=A,V=18,T=On", 11,
         "10491500", "09750000", "01500", 0, 1, 1, ""},
        {"global in the manual FEC mode", true, true, kGlobalExample, 11, "10491500", "09750000",
         "01500", 1, 1, 0, ""},
        {"a value left empty", false, true,
         "[GlobalMsg],F=,O=0,D=no,SR=1500,W=no,L=no,M=DVB-S2,I=A,V=13,T=Off", 11, "01255000",
         "00000000", "01500", 1, 1, 0, ""},
        {"non-ASCII bytes", false, true, "[GlobalMsg],F=1049\xc3\xa9,O=0,D=no,SR=00250", 11,
         "01255000", "00000000", "00250", 0, 2, 0, ""},
        {"solo in the automatic FEC mode", false, true, soloMessage("18"), 0, "01255000",
         "00000000", "04000", 0, 2, 0, ""},
        {"solo with the LNB group disabled", true, false, soloMessage("18"), 20, "10492750",
         "09750000", "00333", 2, 0, 1, ""},
        {"solo with the LNB group enabled", true, true, soloMessage("18"), 20, "10492750",
         "09750000", "00333", 2, 0, 1, ""},
        {"lower-case kind", false, true, "[globalmsg]" + kGlobalExample.mid(11), 0, "01255000",
         "00000000", "04000", 0, 2, 0, "station message of unknown kind ignored"},
        {"frequency past the entry", false, true, "[GlobalMsg],F=123456789", 0, "01255000",
         "00000000", "04000", 0, 2, 0, "station message with out-of-range values ignored"},
        {"negative PID", true, true, soloMessage("18").replace("Vp=256", "Vp=-1"), 0, "01255000",
         "00000000", "04000", 0, 1, 0, "station message with out-of-range values ignored"},
        {"600 bytes", false, true, kGlobalExample + "," + QByteArray(600 - 92, 'x'), 0, "01255000",
         "00000000", "04000", 0, 2, 0, "station message longer than 512 bytes ignored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Receiver for each case, so no case sees the entries, memo, log or pending
        // message left by another.
        Receiver rx;
        TfrmMain& form = rx.form();
        auto* fecMode = kvtest::control<controls::RadioGroup>(form, "SelectModRg");
        auto* dvbMode = kvtest::control<controls::RadioGroup>(form, "DVBmodeRg");
        auto* lnbGroup = kvtest::control<controls::RadioGroup>(form, "RgLNB");
        lnbGroup->setEnabled(c.lnbEnabled);
        if (c.manualFec) {
            dvbMode->setItemIndex(1);  // the manual FEC mode needs a fixed standard
            fecMode->setItemIndex(1);
        }
        // On arrival a taken message fills the memo, shows its line count, waits as pending and
        // starts the send timer. A dropped or refused message does none of these and may log its
        // reason.
        kvtest::stationPanel(form).IdIPMCastClient1IPMCastRead(c.datagram);
        EXPECT_EQ(rx.memo().size(), c.memoLines);
        EXPECT_EQ(kvtest::shownText(rx.external(), "NblignesStation"),
                  c.memoLines ? QString::number(c.memoLines) : QString());
        EXPECT_EQ(kvtest::stationPanel(form).stationMessagePending(), c.memoLines > 0);
        EXPECT_EQ(kvtest::control<QTimer>(form, "TimerSendMessage")->isActive(), c.memoLines > 0);
        if (*c.log) {
            EXPECT_TRUE(rx.run.logged(c.log));
        }

        // Apply is pressed in every case, so the checks below also prove that a dropped or refused
        // message changes nothing when Apply comes.
        kvtest::stationPanel(form).ConfigStationBtnClick();
        EXPECT_EQ(kvtest::control<QLineEdit>(form, "mskFrequency")->text(), c.frequency);
        EXPECT_EQ(kvtest::control<QLineEdit>(form, "MskLNBOffset")->text(), c.offset);
        EXPECT_EQ(kvtest::control<QLineEdit>(form, "mskSymbolRate")->text(), c.rate);
        EXPECT_EQ(lnbGroup->itemIndex(), c.lnbItem);
        EXPECT_EQ(dvbMode->itemIndex(), c.dvbModeItem);
        EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "Rg22kHz")->itemIndex(), c.toneItem);
        EXPECT_FALSE(kvtest::stationPanel(form).stationMessagePending());
        EXPECT_FALSE(kvtest::control<QTimer>(form, "TimerSendMessage")->isActive());
        // Applying adds one line to the memo. A global message (11 lines) leaves the FEC mode at
        // item 0, even in the case that chose the manual mode; a solo message (20 lines) leaves it
        // at item 1.
        if (c.memoLines) {
            EXPECT_EQ(rx.memo().size(), c.memoLines + 1);
            EXPECT_EQ(fecMode->itemIndex(), c.memoLines == 11 ? 0 : 1);
            // An accepted message must never log "not Global message".
            EXPECT_FALSE(rx.run.logged("not Global message"));
        }
    }
}

// The manual standard and FEC mode are chosen first, since a solo message is taken only in the
// manual FEC mode.
TEST(StationMessages, ASoloMessageSetsTheWholeStation) {
    Receiver rx;
    TfrmMain& form = rx.form();
    kvtest::control<controls::RadioGroup>(form, "DVBmodeRg")->setItemIndex(1);
    kvtest::control<controls::RadioGroup>(form, "SelectModRg")->setItemIndex(1);
    kvtest::stationPanel(form).IdIPMCastClient1IPMCastRead(soloMessage("13"));
    // value(2) is the third memo line, the programme field; value() gives an empty string instead
    // of failing if the memo is shorter.
    EXPECT_EQ(rx.memo().value(2), "Prog=Mire");
    kvtest::stationPanel(form).ConfigStationBtnClick();
    // Apply sets the input, the FEC rate, both PID entries, the PID the transport-stream reader
    // selects, both codecs, the programme label and the chart title.
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "FplugChoiceRg")->itemIndex(), 1);
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "FecSQPSKrg")->itemIndex(), 2);  // 2/3
    EXPECT_EQ(kvtest::control<QLineEdit>(form, "mskVideoPid")->text(), "00256");
    EXPECT_EQ(kvtest::control<QLineEdit>(form, "mskAudioPid")->text(), "00257");
    EXPECT_EQ(kvtest::tsReaderLink(form).readerState().SelectedVideoPid.load(), 256);
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "ChoixCodecVideo")->itemIndex(), 1);
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "ChoixCodecAudio")->itemIndex(), 1);
    EXPECT_EQ(kvtest::shownText(form, "ProgramRcvTxt"), "Mire");
    EXPECT_EQ(kvtest::control<QChartView>(form, "Chart1")->chart()->title(),
              "Payload Diagram<br>Mire");
    // The LNB offset is the offset, not the symbol rate.
    EXPECT_EQ(form.link().tuningState().SymbolRateKs, 333u);
    EXPECT_EQ(form.link().tuningState().LnbOffsetKhz, 9'750'000u);
    // Once applied, this solo message ends the memo with this line, whereas the global messages
    // below end with "message applied".
    EXPECT_EQ(rx.memo().last(), "***  message sent  ***");
}

// External_Auto is left at its default, so neither the arrival nor a tick of the send timer
// applies the message; the timer stays active while the message waits.
TEST(StationMessages, AMessageWaitsForApplyAndIsAppliedOnce) {
    Receiver rx;
    TfrmMain& form = rx.form();
    auto* frequency = kvtest::control<QLineEdit>(form, "mskFrequency");
    ASSERT_FALSE(rx.external().autoApply());  // "External_Auto" is "no" by default
    kvtest::stationPanel(form).IdIPMCastClient1IPMCastRead(kGlobalExample);
    kvtest::stationPanel(form).TimerSendMessageTimer();
    EXPECT_EQ(frequency->text(), "01255000");
    EXPECT_TRUE(kvtest::control<QTimer>(form, "TimerSendMessage")->isActive());

    // Messages that are dropped or refused leave the waiting one as it is; a refusal is logged
    // once however often it comes.
    kvtest::stationPanel(form).IdIPMCastClient1IPMCastRead(soloMessage("18"));
    kvtest::stationPanel(form).IdIPMCastClient1IPMCastRead("[Other],F=01255000");
    kvtest::stationPanel(form).IdIPMCastClient1IPMCastRead("[Other],F=01255000");
    EXPECT_EQ(form.logLines().count("station message of unknown kind ignored"), 1);
    EXPECT_EQ(rx.memo().size(), 11);

    // "Apply" on the panel applies it.
    kvtest::clickButton(rx.external(), "ConfigStationBtn");
    EXPECT_EQ(frequency->text(), "10491500");
    EXPECT_EQ(rx.memo().last(), "***  message applied  ***");
    // After the user types another frequency, a second Apply changes nothing, because the first
    // Apply took the message.
    frequency->setText("01255000");
    kvtest::stationPanel(form).ConfigStationBtnClick();
    EXPECT_EQ(frequency->text(), "01255000");

    // A change of the FEC mode empties the memo and takes the waiting message with it.
    kvtest::stationPanel(form).IdIPMCastClient1IPMCastRead(kGlobalExample);
    // The DVB mode gets a fixed standard first, since the manual FEC mode needs one. Switching to
    // that mode clears the memo and the pending message, so the Apply below does nothing.
    kvtest::control<controls::RadioGroup>(form, "DVBmodeRg")->setItemIndex(1);
    kvtest::control<controls::RadioGroup>(form, "SelectModRg")->setItemIndex(1);
    EXPECT_TRUE(rx.memo().isEmpty());
    kvtest::stationPanel(form).ConfigStationBtnClick();
    EXPECT_EQ(frequency->text(), "01255000");

    // The settings load forgets a waiting message too.
    kvtest::stationPanel(form).IdIPMCastClient1IPMCastRead(kGlobalExample);
    // FullInitialisation reloads the settings and drops the pending message.
    form.FullInitialisation();
    EXPECT_FALSE(kvtest::stationPanel(form).stationMessagePending());

    // Nothing is applied once the exit has switched the board off.
    rx.external().setAutoApply(true);
    kvtest::stationPanel(form).IdIPMCastClient1IPMCastRead(kGlobalExample);
    form.btnExitClick();
    EXPECT_FALSE(kvtest::control<QTimer>(form, "TimerSendMessage")->isActive());
}

// What a refused message must leave as it was: the entries and choices it would set, the
// tuning the program reports and reads, and the board.
struct StationLeft {
    QStringList entries;
    std::vector<int> items;
    bool lowSr = false;
    std::vector<std::uint32_t> tuning;
    std::uint32_t reportedRateKs = 0;
    QStringList memo;
    bool pending = false;
    std::uint64_t boardBytes = 0;
    QImage entriesShown;
    // The defaulted comparison covers every member, the grabbed image included, so a refused
    // message that only repainted an entry still fails.
    bool operator==(const StationLeft&) const = default;
};

// Takes a snapshot of everything a message could touch. tuning keeps a fixed order, so tuning[4]
// is SymbolRateKs, which the test also compares on its own.
StationLeft stationLeft(Receiver& rx) {
    TfrmMain& form = rx.form();
    StationLeft s;
    for (const char* entry : {"mskFrequency", "MskLNBOffset", "mskSymbolRate"}) {
        s.entries << kvtest::control<QLineEdit>(form, entry)->text();
    }
    for (const char* group : {"FplugChoiceRg", "RgLNB", "Rg22kHz", "DVBmodeRg", "SelectModRg"}) {
        s.items.push_back(kvtest::control<controls::RadioGroup>(form, group)->itemIndex());
    }
    s.lowSr = kvtest::control<controls::TzcCheckBox>(form, "LowSRcheck")->isChecked();
    const auto& t = form.link().tuningState();
    s.tuning = {t.EnteredFrequencyKhz, t.LnbOffsetKhz,  t.IfDemandedKhz, t.TunerTargetKhz,
                t.SymbolRateKs,        t.SymbolRateSps, t.FreqMise,      t.AnalysisLimit};
    s.reportedRateKs = kvtest::reportsPanel(form)->CopyFormValues().SymbolRateKs;
    s.memo = rx.memo();
    s.pending = kvtest::stationPanel(form).stationMessagePending();
    // Total bytes written to board 0; any command a message sent would raise it.
    s.boardBytes = rx.run.library.board(0).countersA().bytesWritten;
    // The entries as the user sees them, colours included.
    s.entriesShown =
        kvtest::control<QWidget>(form, "mskFrequency")->parentWidget()->grab().toImage();
    return s;
}

// The frequency entry is committed with mskFrequencyChange first, so the entries and the tuning
// state agree before the first snapshot.
TEST(StationMessages, AMessageWithValuesTheReceiverCannotTakeChangesNothing) {
    Receiver rx;
    TfrmMain& form = rx.form();
    kvtest::control<QLineEdit>(form, "mskFrequency")->setText("01255000");
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
    // The same trailing fields end every case, so only the part before them decides the refusal.
    const QByteArray tail = ",Wide=no,LowSR=no,Mode=DVB-S2,Input=B,Volt=18,Tone=On";
    const struct {
        const char* name;
        QByteArray datagram;
        const char* log;
    } cases[] = {
        {"a symbol rate of 0", "[GlobalMsg],Freq=01255000,Offset=0,Doppler=no,SR=0" + tail,
         "station message with out-of-range values ignored"},
        {"a symbol rate past the demodulator's",
         "[GlobalMsg],Freq=01255000,Offset=0,Doppler=no,SR=45001" + tail,
         "station message with out-of-range values ignored"},
        {"the entry's highest frequency",
         "[GlobalMsg],Freq=99999999,Offset=0,Doppler=no,SR=1500" + tail,
         "station message with out-of-range values ignored"},
        {"a frequency below the tuner's",
         "[GlobalMsg],Freq=00100000,Offset=0,Doppler=no,SR=6000" + tail,
         "station message with out-of-range values ignored"},
        {"an offset that takes the frequency out of range",
         "[GlobalMsg],Freq=01255000,Offset=9750000,Doppler=no,SR=1500" + tail,
         "station message with out-of-range values ignored"},
        {"keys in another order", "[GlobalMsg],SR=333,Freq=01255000,Offset=0,Doppler=no" + tail,
         "station message with fields out of place ignored"},
        {"a low rate without the low-rate mode's clock",
         "[GlobalMsg],Freq=01255000,Offset=0,Doppler=no,SR=10,Wide=no,LowSR=yes,Mode=DVB-S2",
         "station message with out-of-range values ignored"},
    };
    // Each case takes a snapshot, delivers the datagram, presses Apply and compares. The snapshot
    // is taken afresh each time, so a change made by one case cannot hide or excuse one made by
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StationLeft before = stationLeft(rx);
        kvtest::stationPanel(form).IdIPMCastClient1IPMCastRead(c.datagram);
        kvtest::stationPanel(form).ConfigStationBtnClick();
        // EXPECT_TRUE on == is used because StationLeft has no printer for gtest to show.
        EXPECT_TRUE(stationLeft(rx) == before);
        EXPECT_EQ(form.link().tuningState().SymbolRateKs, before.tuning[4]);
        EXPECT_EQ(rx.run.library.board(0).countersA().bytesWritten, before.boardBytes);
        EXPECT_TRUE(rx.run.logged(c.log));
    }

    // Taken on arrival, but the entries have moved by "Apply": refused then, as a whole.
    kvtest::stationPanel(form).IdIPMCastClient1IPMCastRead(
        "[GlobalMsg],Freq=10491500,Offset=9750000,Doppler=no,SR=1500" + tail);
    ASSERT_TRUE(kvtest::stationPanel(form).stationMessagePending());
    kvtest::clickButton(form, "OffsetSignBtn");  // "+": the sum is far past the tuner's range
    const StationLeft before = stationLeft(rx);
    kvtest::stationPanel(form).ConfigStationBtnClick();
    StationLeft after = stationLeft(rx);
    // Apply clears the pending message even though it refuses it. pending is copied over so that
    // the rest of the snapshot can be compared whole.
    EXPECT_FALSE(after.pending);
    after.pending = before.pending;
    EXPECT_TRUE(after == before);

    // Taken in the right order, the same values tune.
    kvtest::clickButton(form, "OffsetSignBtn");
    kvtest::stationPanel(form).IdIPMCastClient1IPMCastRead(
        "[GlobalMsg],Freq=01255000,Offset=0,Doppler=no,SR=333" + tail);
    // A message with its fields in order and its values in range retunes. The rate 333 reaches
    // both the tuning state and the reports panel, the entered frequency is 1255000 kHz, and bytes
    // go to the board.
    kvtest::stationPanel(form).ConfigStationBtnClick();
    EXPECT_EQ(form.link().tuningState().SymbolRateKs, 333u);
    EXPECT_EQ(form.link().tuningState().EnteredFrequencyKhz, 1'255'000u);
    EXPECT_EQ(kvtest::reportsPanel(form)->CopyFormValues().SymbolRateKs, 333u);
    EXPECT_GT(rx.run.library.board(0).countersA().bytesWritten, before.boardBytes);
}

// Auto-apply is off, so all 2000 messages only queue in the memo. 2000 times 11 is 22000 lines,
// far past kStationMemoMaxLines, so the memo must be trimmed from the front.
TEST(StationMessages, AFloodOfMessagesKeepsOnlyTheMemosLastLines) {
    Receiver rx;
    TfrmMain& form = rx.form();
    ASSERT_FALSE(rx.external().autoApply());
    // 2000 global messages of 11 lines each, the last one told apart by its symbol rate.
    for (int i = 0; i < 2000; ++i) {
        // i % 1000 makes the rates run from 1000 to 1999 twice; the last message, i = 1999, has
        // SR=1999.
        const QByteArray rate = QByteArray::number(1000 + i % 1000);
        kvtest::stationPanel(form).IdIPMCastClient1IPMCastRead(
            "[GlobalMsg],Freq=10491500,Offset=9750000,Doppler=no,SR=" + rate +
            ",Wide=no,LowSR=no,Mode=DVB-S2,Input=A,Volt=13,Tone=Off");
    }
    const QStringList memo = rx.memo();
    // The memo is trimmed to no more than its maximum, yet it keeps at least 200 lines and not
    // just the newest message.
    EXPECT_LE(memo.size(), frontpanel::kStationMemoMaxLines);
    EXPECT_GE(memo.size(), 200);
    EXPECT_EQ(kvtest::shownText(rx.external(), "NblignesStation"), QString::number(memo.size()));
    // The newest message fills the last 11 lines. Its offset 0 is the kind, 1 the frequency, and 4
    // the rate, which follows the offset and Doppler fields.
    EXPECT_EQ(memo.mid(memo.size() - 11, 2), (QStringList{"[GlobalMsg]", "Freq=10491500"}));
    EXPECT_EQ(memo.at(memo.size() - 11 + 4), "SR=1999");
    // The waiting message is the last one.
    kvtest::stationPanel(form).ConfigStationBtnClick();
    // Applying takes the waiting message, which is the newest, padded to five digits as 01999. The
    // line it adds keeps the memo within its limit.
    EXPECT_EQ(kvtest::control<QLineEdit>(form, "mskSymbolRate")->text(), "01999");
    EXPECT_EQ(rx.memo().last(), "***  message applied  ***");
    EXPECT_LE(rx.memo().size(), frontpanel::kStationMemoMaxLines);
}

// Returns the first interface flagged as loopback, or a default-built invalid one when there is
// none, which the caller asserts on.
QNetworkInterface loopbackInterface() {
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (i.flags().testFlag(QNetworkInterface::IsLoopBack)) {
            return i;
        }
    }
    return {};
}

// Binds to port 0 so the system picks an unused port, reads that port, and releases it when the
// probe is destroyed on return. The port is known to be free only at that moment.
quint16 freePort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}

// External_Auto=yes lets the send timer apply the message unaided, and Conf_Port puts the listener
// on the free port. The test is skipped when the listener could not be set up or the loopback
// interface refuses the multicast send.
TEST(StationMessages, AMulticastDatagramFromAnotherProgramRetunesTheReceiver) {
    const quint16 port = freePort();
    Receiver rx(sim::defaultScenario(),
                "[WorkingMode]\r\nExternal_Auto=yes\r\n[UDP]\r\nConf_Port=" +
                    QByteArray::number(port) + "\r\n");
    TfrmMain& form = rx.form();
    auto* rate = kvtest::control<QLineEdit>(form, "mskSymbolRate");
    ASSERT_TRUE(rx.external().autoApply());
    if (kvtest::stationPanel(form).stationListener() == nullptr) {
        GTEST_SKIP() << "no station-message listener on this machine: "
                     << kvtest::stationPanel(form).stationListenerStatus().toStdString();
    }
    // The panel shows the group address with the chosen port, and the set-up is logged.
    EXPECT_EQ(kvtest::shownText(rx.external(), "RXMulticastGroupTxt"),
              QStringLiteral("Msg IP:231.0.0.1:%1 ").arg(port));
    EXPECT_TRUE(rx.run.logged(" Config_Messages UDP RX Multicast set OK"));

    // Two megahertz away and at the start-up's 4000 kS/s: nothing to lock on.
    kvtest::control<QLineEdit>(form, "mskFrequency")->setText("01257000");
    // mskFrequencyChange commits the typed entry as the user's own change would.
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
    // Simulated time moves two seconds, so the missing lock is not merely a lock still to come.
    rx.time.advance(std::chrono::seconds(2));
    ASSERT_FALSE(rx.finalLock());

    // Sent on the loopback interface with TTL 0, where the test binaries' listener joins: the
    // datagram stays on this machine.
    QUdpSocket sender;
    ASSERT_TRUE(sender.bind(QHostAddress::LocalHost, 0));
    sender.setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
    sender.setSocketOption(QAbstractSocket::MulticastTtlOption, 0);
    const QNetworkInterface iface = loopbackInterface();
    ASSERT_TRUE(iface.isValid());
    sender.setMulticastInterface(iface);
    const QByteArray message =
        "[GlobalMsg],Freq=01255000,Offset=0,Doppler=no,SR=250,Wide=no,LowSR=no,Mode=DVB-S2,"
        "Input=A,Volt=0,Tone=Off";
    // A short write means the datagram never left, so the test is skipped rather than failed.
    if (sender.writeDatagram(message, QHostAddress("231.0.0.1"), port) != message.size()) {
        GTEST_SKIP() << "no multicast on the loopback interface: "
                     << sender.errorString().toStdString();
    }
    // One timer bounds both waits. Events run in turns of up to 20 ms, first until the memo shows
    // the datagram or 5 s pass, then until the pending message is applied or 10 s pass in all.
    QElapsedTimer waited;
    waited.start();
    while (rx.external().stationText().isEmpty() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(rx.memo().value(4), "SR=250");
    EXPECT_EQ(rate->text(), "04000");  // not before the half second

    while (kvtest::stationPanel(form).stationMessagePending() && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The message is applied by the half-second timer, not on arrival, so at least 400 ms must
    // have passed since the timer started.
    EXPECT_GE(waited.elapsed(), 400);
    EXPECT_EQ(rx.memo().last(), "***  message applied  ***");
    EXPECT_EQ(form.link().tuningState().SymbolRateKs, 250u);
    EXPECT_EQ(form.link().tuningState().IfDemandedKhz, 1'255'000u);
    // One more simulated second, and the board must now lock at 1255000 kHz and 250 kS/s.
    rx.time.advance(std::chrono::seconds(1));
    EXPECT_TRUE(rx.finalLock());
}

// "56x78" is not a port number, so no listener is made. The two log lines are checked only when
// the machine has a local address.
TEST(StationMessages, AConfPortThatIsNoPortLeavesTheListenerOff) {
    Receiver rx(sim::defaultScenario(), "[UDP]\r\nConf_Port=56x78\r\n");
    EXPECT_EQ(kvtest::stationPanel(rx.form()).stationListener(), nullptr);
    if (kvtest::streamOutputs(rx.form())->localAddressCount() > 0) {
        EXPECT_TRUE(rx.run.logged("Conf_Port is not a port: 56x78"));
        EXPECT_TRUE(rx.run.logged("no Socket, Config_Messages UDP RX Multicast is Impossible!"));
    }
    // The start-up went on to its end.
    EXPECT_EQ(kvtest::playbackPanel(rx.form())->videoCodecText(), "Mpeg2");
    EXPECT_FALSE(rx.form().terminateRequested());

    // Without a network address there is no listener either.
    kvtest::streamOutputs(rx.form())->localAddressesGone();
    kvtest::stationPanel(rx.form()).SetUDPClientmulticast();
    EXPECT_EQ(kvtest::stationPanel(rx.form()).stationListenerStatus(),
              "No Config_Messages IP Interface found!");
    EXPECT_EQ(kvtest::shownText(rx.external(), "RXMulticastGroupTxt"), ">>No Net Interface<<");
    EXPECT_EQ(kvtest::stationPanel(rx.form()).stationListener(), nullptr);
}

// A QO-100 station where the band plan reaches it: 10495500 kHz through a 9750 MHz LNB.
sim::Scenario qo100Station() {
    // The signal's 745500 kHz plus the 9750000 kHz LNB offset gives the 10495500 kHz the band plan
    // reaches.
    return StartupRun::fromJson(
        R"({"board": {"model": "r2", "nim": "5", "signals": [{"frequencyKhz": 745500,
            "symbolRateKs": 500, "standard": "DVB-S2", "modcod": "QPSK 2/3", "cnDb": 8.0}]}})");
}

// A button of a panel, found by its name as the layout and the user see it.
QPushButton* buttonNamed(const QWidget& panel, const QString& name) {
    auto* button = panel.findChild<QPushButton*>(name);
    // A missing button is recorded as a failure that carries its name.
    EXPECT_NE(button, nullptr) << name.toStdString();
    return button;
}

// Names are built as "OscarF" + H or L + n + "Btn", with H for the high row and n from 1 to 9.
controls::TzGradBtn* digitButton(const QWidget& panel, bool high, int n) {
    return qobject_cast<controls::TzGradBtn*>(
        buttonNamed(panel, QStringLiteral("OscarF%1%2Btn").arg(high ? "H" : "L").arg(n)));
}

// Names are built as "QO100SR" + n + "Btn"; qobject_cast gives null for a button of another type.
controls::TzGradBtn* rateButton(const QWidget& panel, int n) {
    return qobject_cast<controls::TzGradBtn*>(
        buttonNamed(panel, QStringLiteral("QO100SR%1Btn").arg(n)));
}

// Each case starts from frequency preset 2, then restores the LNB offset and types the entry, so
// the digit press alone sets the frequency and the last preset. From the table: H5 on 10491500
// gives 10495500, and L3 on 10495500 gives 10495250. L1 on 10491500 would give 10491000, which is
// below the transponder, so nothing is named or tuned and the entry stays.
TEST(BandPlan, DigitButtonsBuildTheFrequencyWithinTheTransponder) {
    Receiver rx(qo100Station());
    TfrmMain& form = rx.form();
    auto* frequency = kvtest::control<QLineEdit>(form, "mskFrequency");
    auto& panel = *kvtest::control<frontpanel::QO100Panel>(form, "OscarPanel2");
    // chosen collects each frequency the panel names, and pressed counts the digit presses it
    // reports, which must be one per click.
    std::vector<quint32> chosen;
    int pressed = 0;
    QObject::connect(&panel, &frontpanel::QO100Panel::frequencyChosen,
                     [&chosen](quint32 kHz) { chosen.push_back(kHz); });
    QObject::connect(&panel, &frontpanel::QO100Panel::bandPlanDigitPressed,
                     [&pressed] { ++pressed; });
    kvtest::control<QLineEdit>(form, "MskLNBOffset")->setText("09750000");
    const struct {
        const char* entry;
        bool high;
        int button;         // 1..9
        const char* tuned;  // the entry afterwards; the entry itself when nothing is tuned
        quint32 chosen;     // what the panel names; 0 for nothing
    } cases[] = {
        {"10491500", true, 5, "10495500", 10'495'500},
        {"10495500", false, 3, "10495250", 10'495'250},
        {"10491500", true, 1, "10491500", 10'491'500},
        {"10491500", false, 1, "10491500", 0},         // 10491000 is below
        {"10499875", true, 9, "10499875", 0},          // above 10499500
        {"1255000", true, 4, "10494000", 10'494'000},  // seven characters: 12550000
        {"10491500", false, 9, "10491500", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + (c.high ? " H" : " L") + std::to_string(c.button));
        // Another preset chosen first; the LNB offset it may bring is put back.
        kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->btnConfigureFreqClick(2);
        kvtest::control<QLineEdit>(form, "MskLNBOffset")->setText("09750000");
        frequency->setText(c.entry);
        chosen.clear();
        pressed = 0;
        // Kept so that a press that names nothing can be shown to leave the tuner where it was.
        const std::uint32_t tunedBefore = form.link().tuningState().IfDemandedKhz;
        digitButton(panel, c.high, c.button)->click();
        EXPECT_EQ(pressed, 1);
        // The panel names a frequency only when the digits give one within the transponder.
        EXPECT_EQ(chosen, c.chosen ? std::vector<quint32>{c.chosen} : std::vector<quint32>{});
        EXPECT_EQ(frequency->text(), c.tuned);
        // Tuned means the tuner went there, less the 9750000 kHz LNB; nothing named, nothing tuned.
        EXPECT_EQ(form.link().tuningState().IfDemandedKhz,
                  c.chosen ? c.chosen - 9'750'000 : tunedBefore);
        // Every press, whether it names a frequency or not, leaves preset 1 as the last frequency
        // preset, even though preset 2 was chosen before it.
        EXPECT_EQ(form.link().tuningState().LastFreqPreset, 1);
        // Only the pressed button of the row is marked, with tag 1 and end colour 0x008000. The
        // other eight have tag 0 and 0xA4A0A0, so a mark left by the previous case would show.
        for (int i = 1; i <= 9; ++i) {
            const controls::TzGradBtn* button = digitButton(panel, c.high, i);
            const bool marked = i == c.button;
            EXPECT_EQ(frontpanel::buttonTag(button), marked ? 1 : 0) << i;
            EXPECT_EQ(frontpanel::endColour(button), marked ? 0x008000u : 0xA4A0A0u) << i;
        }
    }
}

TEST(BandPlan, RateButtonsAndThePanelTuneTheStation) {
    // Closed by the settings, so that the button opens it.
    // Preset 6 below every NIM's lowest rate, and preset 9 no number.
    Receiver rx(qo100Station(),
                "[QO100controlPanel]\r\nQO100PanelOnOff=0\r\n"
                "[QO100SRPresetButtons]\r\nQO100SR6Value=0010\r\nQO100SR9Value=fast\r\n");
    TfrmMain& form = rx.form();
    auto* rate = kvtest::control<QLineEdit>(form, "mskSymbolRate");
    auto& panel = *kvtest::control<frontpanel::QO100Panel>(form, "OscarPanel2");
    // Preset 7 is not in the settings; its button reads "066".
    EXPECT_EQ(rateButton(panel, 7)->text(), "066");
    std::vector<int> presets;
    QObject::connect(&panel, &frontpanel::QO100Panel::symbolRatePresetChosen,
                     [&presets](int preset) { presets.push_back(preset); });

    // The settings start the panel closed; the button opens it and sets its tag to 1.
    kvtest::bandPlanPanel(form).Oscar100BtnClick();
    EXPECT_FALSE(panel.isHidden());
    EXPECT_EQ(panel.tag(), 1);
    kvtest::control<QLineEdit>(form, "MskLNBOffset")->setText("09750000");
    kvtest::control<QLineEdit>(form, "mskFrequency")->setText("10491500");
    // H5 on 10491500 tunes 10495500, and preset 3 then sets 500 kS/s, the rate of the scenario's
    // signal, so one simulated second later the board locks.
    digitButton(panel, true, 5)->click();
    rateButton(panel, 3)->click();  // "0500"
    EXPECT_EQ(presets, std::vector<int>{3});
    EXPECT_EQ(rate->text(), "00500");
    EXPECT_EQ(form.link().tuningState().SymbolRateKs, 500u);
    // After a rate button the digit buttons are enabled again, and the pressed rate button is
    // marked.
    EXPECT_TRUE(digitButton(panel, true, 1)->isEnabled());
    EXPECT_EQ(frontpanel::buttonTag(rateButton(panel, 3)), 1);
    rx.time.advance(std::chrono::seconds(1));
    EXPECT_TRUE(rx.finalLock());

    // Preset 7 sets 66 kS/s and unmarks preset 3.
    rateButton(panel, 7)->click();
    EXPECT_EQ(rate->text(), "00066");
    EXPECT_EQ(frontpanel::buttonTag(rateButton(panel, 3)), 0);
    // A refused rate still gives the digit buttons back.
    rateButton(panel, 6)->click();
    // The refused 10 kS/s leaves the tuning at preset 7's 66 kS/s, and the low-row digit buttons
    // are enabled again.
    EXPECT_EQ(form.link().tuningState().SymbolRateKs, 66u);
    EXPECT_TRUE(digitButton(panel, false, 9)->isEnabled());

    // A value that is no number applies nothing; the box only with the debug panel shown.
    rateButton(panel, 9)->click();
    // Preset 9's "fast" shows no message box while the debug panel is hidden; with the panel
    // shown, the box reads "mauvais SR". The rate entry still shows 00010, left from preset 6.
    EXPECT_TRUE(rx.run.boxes.texts.isEmpty());
    kvtest::debugPanel(form)->show();
    rateButton(panel, 9)->click();
    EXPECT_EQ(rx.run.boxes.texts, QStringList{"mauvais SR"});
    EXPECT_EQ(rate->text(), "00010");

    // "Oscar 100" unmarks every button and hides the shown panel; "X" hides it too.
    kvtest::bandPlanPanel(form).Oscar100BtnClick();
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(panel.tag(), 0);
    EXPECT_EQ(frontpanel::buttonTag(rateButton(panel, 9)), 0);
    EXPECT_EQ(frontpanel::buttonTag(digitButton(panel, true, 5)), 0);
    // The panel is opened once more, so the close button can be shown to hide it and clear its
    // tag.
    kvtest::bandPlanPanel(form).Oscar100BtnClick();
    buttonNamed(panel, "CloseOscar100Btn")->click();
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(panel.tag(), 0);
}

// For each listed NIM the label is cleared first, so its text after preset 2 proves that the
// preset wrote the tuner's bandwidth back.
TEST(Presets, AFrequencyPresetReadsTheTunerBandwidthBack) {
    for (const char* nim : {"nim-1.json", "nim-2.json", "nim-3.json", "nim-5.json"}) {
        SCOPED_TRACE(nim);
        Receiver rx(StartupRun::fromFile(nim));
        TfrmMain& form = rx.form();
        auto* bandwidth = kvtest::control<QLabel>(form, "BandWidthTxt");
        bandwidth->clear();
        kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->btnConfigureFreqClick(2);
        const auto* tunerAgc = form.findChild<frontpanel::TunerAgcPanel*>();
        EXPECT_GT(tunerAgc->tunerBandwidthMhz(), 0);
        EXPECT_EQ(bandwidth->text(), QString::number(tunerAgc->tunerBandwidthMhz()));
    }
}

// The settings file is rewritten after start-up and reloaded with FullInitialisation. The preset
// value 70000 has five digits, and the entry must show all of them for presets 1, 2 and 6.
TEST(Presets, SymbolRatePresetsKeepTheirWholeValue) {
    Receiver rx;
    TfrmMain& form = rx.form();
    // The presets' values as the settings, loaded again, give them.
    {
        QFile file(rx.dir.filePath("kelvarioneConfig.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[SRPresetButtons]\r\nSR1Value=70000\r\nSR2Value=70000\r\nSR6Value=70000\r\n");
    }
    form.FullInitialisation();
    auto* rate = kvtest::control<QLineEdit>(form, "mskSymbolRate");
    for (int n : {1, 2, 6}) {
        SCOPED_TRACE(n);
        // The entry is cleared before each preset, so the text read afterwards comes from that
        // button.
        rate->clear();
        kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->btnConfigureSRClick(n);
        EXPECT_EQ(rate->text(), "70000");
    }
}

// Sets a whole station by hand, writes memory 2, moves every field away, recalls the memory, then
// checks each field, the tuning state, the reader's PIDs and the first programme button.
TEST(Memories, ARecallPutsTheWholeStationBackAndRetunes) {
    // The station sent in DVB-S 3/4, the standard and rate the memory keeps.
    sim::Scenario scenario = sim::defaultScenario();
    scenario.boards.at(0).sky.at(0).standard = sim::DvbStandard::DvbS;
    scenario.boards.at(0).sky.at(0).modcod = *sim::modcodFromName(sim::DvbStandard::DvbS, "3/4");
    Receiver rx(scenario);
    TfrmMain& form = rx.form();
    auto* frequency = kvtest::control<QLineEdit>(form, "mskFrequency");
    auto* rate = kvtest::control<QLineEdit>(form, "mskSymbolRate");
    auto* dvbMode = kvtest::control<controls::RadioGroup>(form, "DVBmodeRg");
    auto* fecRate = kvtest::control<controls::RadioGroup>(form, "FecSQPSKrg");
    auto* doppler = kvtest::control<controls::TzcCheckBox>(form, "DopplerCheckbox");
    auto* tone = kvtest::control<controls::RadioGroup>(form, "Rg22kHz");
    auto* videoPid = kvtest::control<QLineEdit>(form, "mskVideoPid");
    auto* audioPid = kvtest::control<QLineEdit>(form, "mskAudioPid");
    auto* videoCodec = kvtest::control<controls::RadioGroup>(form, "ChoixCodecVideo");
    auto* audioCodec = kvtest::control<controls::RadioGroup>(form, "ChoixCodecAudio");
    auto* programName = kvtest::control<QLabel>(form, "ProgramRcvTxt");
    auto* recall = kvtest::control<QPushButton>(form, "M2setupBtn");
    auto* program1 = kvtest::control<controls::TzGradBtn>(form, "program1Btn");
    // A memory not yet written cannot be recalled: its button starts disabled, and once the memory
    // is written it is enabled with the programme name as its tooltip.
    EXPECT_FALSE(recall->isEnabled());
    rate->setText("00250");
    // mskSymbolRateChange commits the typed rate as the user's own change would.
    form.findChild<frontpanel::SymbolRatePanel*>()->mskSymbolRateChange();
    dvbMode->setItemIndex(0);
    fecRate->setItemIndex(3);
    kvtest::control<QLabel>(form, "FecTxt")->setText("3/4");
    doppler->setChecked(true);
    tone->setItemIndex(1);
    videoPid->setText("00256");
    audioPid->setText("00257");
    videoCodec->setItemIndex(1);
    audioCodec->setItemIndex(2);
    programName->setText("Mire");
    kvtest::control<QLabel>(form, "ProviderTxt")->setText("F4ABC");
    kvtest::stationPanel(form).MwriteBtnClick(2);
    EXPECT_TRUE(recall->isEnabled());
    EXPECT_EQ(recall->toolTip(), "Mire");
    // Memory 2 is at index 1 of the list, and its FEC is 3/4.
    EXPECT_EQ(kvtest::stationPanel(form).soloMemoryList()[1].FEC, "3/4");

    // Every field is moved away from what was stored, so each check after the recall proves that
    // the recall set it.
    frequency->setText("01257000");
    kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->mskFrequencyChange();
    rate->setText("01000");
    form.findChild<frontpanel::SymbolRatePanel*>()->mskSymbolRateChange();
    dvbMode->setItemIndex(1);
    doppler->setChecked(false);
    tone->setItemIndex(0);
    videoPid->setText("65535");
    audioPid->setText("65535");
    videoCodec->setItemIndex(0);
    audioCodec->setItemIndex(0);
    programName->setText("other");

    // The recall runs through a click on the button itself.
    recall->click();
    EXPECT_EQ(frequency->text(), "01255000");
    EXPECT_EQ(rate->text(), "00250");
    EXPECT_EQ(form.link().tuningState().SymbolRateKs, 250u);
    EXPECT_EQ(form.link().tuningState().IfDemandedKhz, 1'255'000u);
    EXPECT_EQ(dvbMode->itemIndex(), 0);
    EXPECT_EQ(fecRate->itemIndex(), 3);
    EXPECT_TRUE(doppler->isChecked());
    EXPECT_EQ(tone->itemIndex(), 1);  // "On" even with the LNB at 0 V
    EXPECT_EQ(videoPid->text(), "00256");
    // The transport-stream reader selects the recalled audio PID, not just the entry showing it.
    EXPECT_EQ(kvtest::tsReaderLink(form).readerState().SelectedAudioPid.load(), 257);
    EXPECT_EQ(videoCodec->itemIndex(), 1);
    EXPECT_EQ(audioCodec->itemIndex(), 2);
    EXPECT_EQ(programName->text(), "Mire");
    EXPECT_EQ(program1->text(), "Mire");
    // The first programme found carries the recalled video PID.
    EXPECT_EQ(form.findChild<frontpanel::ProgramsPanel*>()->programsFound()[0].VideoPid, "00256");
    // No settings program: green, painted by the gradient button.
    EXPECT_EQ(program1->EndColor(), controls::tcolor(0x008000));
    // The recall leaves the AutoPID setting at "yes".
    EXPECT_EQ(form.settings().AutoPID, "yes");
    // One simulated second, then the demodulator must be locked on the recalled station.
    rx.time.advance(std::chrono::seconds(1));
    EXPECT_TRUE(rx.finalLock());

    // A right click on the write button makes the memory unreachable.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the release at once, so its effect is visible on the next line.
    QCoreApplication::sendEvent(kvtest::control<QPushButton>(form, "M2writeBtn"), &release);
    EXPECT_FALSE(recall->isEnabled());
    EXPECT_TRUE(recall->toolTip().isEmpty());
}

// With the timing LED on and a standard shown, the memory takes the standard and rate from the
// demodulator's readouts. It stores DVB-S2 from showStandard and "01501" from the measured 1499600
// with offset 1000, and stores wide scan as "no" although its box is checked. Once the LED is off
// and the readouts say "searching", the memory takes "Auto" and the box's "yes" instead.
TEST(Memories, WhatIsStoredComesFromTheDemodulatorWhenItKnowsBetter) {
    Receiver rx;
    TfrmMain& form = rx.form();
    auto* timingLock = kvtest::control<controls::PictureLed>(form, "LedTimingLock");
    kvtest::control<controls::RadioGroup>(form, "DVBmodeRg")->setItemIndex(2);
    form.findChild<frontpanel::ReadoutsPanel*>()->showStandard(2, "DVB-S2");
    kvtest::control<controls::TzcCheckBox>(form, "WideSRScan")->setChecked(true);
    frontpanel::LockStatusPanel::switchLed(timingLock, true);
    receiver::TickReadings found;
    // The reading is marked as holding a symbol rate, so the panel shows it as a found rate.
    found.mark(receiver::TickStep::SymbolRate, true);
    found.symbolRate = 1'499'600;
    found.symbolRateOffset = 1000;
    form.findChild<frontpanel::SymbolRatePanel*>()->AfficheSymbolrateDeviationAndCarrierWidth(
        found);
    kvtest::stationPanel(form).MemoriseSoloSetup(1);
    EXPECT_EQ(kvtest::stationPanel(form).soloMemoryList()[0].DVBmode, "DVB-S2");
    EXPECT_EQ(kvtest::stationPanel(form).soloMemoryList()[0].SR, "01501");
    EXPECT_EQ(kvtest::stationPanel(form).soloMemoryList()[0].widescan, "no");
    frontpanel::LockStatusPanel::switchLed(timingLock, false);
    form.findChild<frontpanel::ReadoutsPanel*>()->showStandard(0, "searching");
    kvtest::stationPanel(form).MemoriseSoloSetup(1);
    EXPECT_EQ(kvtest::stationPanel(form).soloMemoryList()[0].DVBmode, "Auto");
    EXPECT_EQ(kvtest::stationPanel(form).soloMemoryList()[0].widescan, "yes");
}

}  // namespace
