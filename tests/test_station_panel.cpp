// The station panel on its own, without the window: what an accepted message and a memory ask
// of the other panels, in order.

#include <gtest/gtest.h>

#include <QFrame>
#include <QStringList>
#include <cstdlib>

#include "frontpanel/external_setup_panel.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/station_actions.h"
#include "frontpanel/station_panel.h"
#include "receiver/settings/config_setup.h"

namespace {

// A host that keeps the log; nothing else of it may be asked for.
class LogHost : public frontpanel::PanelHost {
  public:
    // The collected lines are printed by the solo test when no message is pending, to show why the
    // panel refused it.
    void Log(const QString& line) override { log.append(line); }
    void debugLog(const QString&) override {}
    // Every query or command the station panel must not use calls unexpected(). Because that never
    // returns, these non-void overrides need no return value.
    receiver::ReceiverCore& receiverCore() const override { unexpected(); }
    const receiver::ReceiverState& receiverState() const override { unexpected(); }
    const receiver::NimProfile& nimProfile() const override { unexpected(); }
    const receiver::TuningState& tuningState() const override { unexpected(); }
    const receiver::LockLevels& lockLevels() const override { unexpected(); }
    // exiting() and formShown() answer instead of failing, because the panel may ask them; they
    // report a window that is running and shown.
    bool exiting() const override { return false; }
    void changeTuning(const receiver::TuningState&) override { unexpected(); }
    void changeTuning(const std::function<void(receiver::TuningState&)>&) override { unexpected(); }
    void changeTuning(const std::function<void(receiver::TuningState&)>&,
                      std::initializer_list<receiver::TuningField>) override {
        unexpected();
    }
    void changeReceiverState(const receiver::ReceiverState&) override { unexpected(); }
    void changeReceiverState(const std::function<void(receiver::ReceiverState&)>&) override {
        unexpected();
    }
    void chipSequence(bool, ChipSteps) override { unexpected(); }
    void userChipSequence(ChipSteps) override { unexpected(); }
    void tuningSequence(bool, TuningStep) override { unexpected(); }
    void userTuningSequence(TuningStep) override { unexpected(); }
    void coreSequence(bool, CoreStep) override { unexpected(); }
    void userCoreSequence(CoreStep) override { unexpected(); }
    void coreRead(ChipSteps) override { unexpected(); }
    bool chipCommand(std::function<bool(boardlink::Stv09xxDriver&)>) override { unexpected(); }
    receiver::TickReadings tickReading(receiver::TickStep) override { unexpected(); }
    bool panelStepOffered(receiver::TickStep) const override { unexpected(); }
    receiver::ModulationInputs shownModulation() const override { unexpected(); }
    const receiver::TickReadings* shownTick() const override { unexpected(); }
    void keepLockLevel(bool receiver::LockLevels::*, bool) override { unexpected(); }
    const receiver::Readouts& shownReadouts() const override { unexpected(); }
    bool formShown() const override { return true; }
    bool offsetSubtracted() const override { unexpected(); }

    QStringList log;

  private:
    // ADD_FAILURE records which rule broke. std::abort then ends the whole test process, because
    // going on would need a value these overrides cannot make.
    [[noreturn]] static void unexpected() {
        ADD_FAILURE() << "the station panel asked the host for more than the log";
        std::abort();
    }
};

// Writes down each step asked of the other panels.
class StepRecorder : public frontpanel::StationActions {
  public:
    // Holds references to the bench's step list and settings, which must therefore outlive the
    // recorder. Bench declares both before the panel that owns the recorder.
    StepRecorder(QStringList& steps, const receiver::ConfigSetup& config)
        : m_steps(steps), m_config(config) {}

    // Fixed facts the panel reads before a retune: entries at 1255000 kHz, zero offset and 4000
    // kS/s, and a range of 250000 to 2350000 kHz. The solo message's 10492750 kHz less its 9750000
    // kHz offset gives 742750 kHz, inside that range.
    receiver::StationTuningFacts stationTuningFacts() const override {
        receiver::StationTuningFacts f;
        f.FrequencyText = QStringLiteral("01255000");
        f.LnbOffsetText = QStringLiteral("00000000");
        f.SymbolRateText = QStringLiteral("04000");
        f.SymbolRateKs = 4000;
        f.SymbolRateMin = 1000;
        f.NimType = 1;
        f.RangeMinKhz = 250'000;
        f.RangeMaxKhz = 2'350'000;
        return f;
    }
    // What MwriteBtnClick stores. The recall test expects these same texts back in its steps, from
    // "PIDs 00256/00257" to "rate 00333".
    receiver::MemoryInputs memoryInputs() const override {
        receiver::MemoryInputs in;
        in.ProgramName = QStringLiteral("Mire");
        in.Provider = QStringLiteral("F4ABC");
        in.FrequencyText = QStringLiteral("10492750");
        in.LnbOffsetText = QStringLiteral("09750000");
        in.SymbolRateText = QStringLiteral("00333");
        in.VideoPidText = QStringLiteral("00256");
        in.AudioPidText = QStringLiteral("00257");
        return in;
    }
    bool debugPanelVisible() const override { return false; }
    std::uint8_t localAddressCount() const override { return 0; }
    // The manual FEC mode, where a solo message is taken.
    int fecModeItem() const override { return 1; }
    bool lnbSupplyEnabled() const override { return true; }
    int lnbSupplyItem() const override { return 1; }
    // Automatic PID detection is reported as armed, so both a solo message and a recall must turn
    // it off ("auto PID off" in the expected steps).
    bool autoPidArmed() const override { return true; }
    QString stationName() const override { return {}; }

    void setFrequencyEntry(const QString& t) override { step("frequency", t); }
    void setLnbOffsetEntry(const QString& t) override { step("offset", t); }
    // With the automatic PID setting as the retune finds it.
    void frequencyEntered() override { step("frequency entered", m_config.AutoPID); }
    void setSymbolRateEntry(const QString& t) override { step("rate", t); }
    void symbolRateEntered() override { step("rate entered"); }
    void chooseFecMode(int item) override { step("FEC mode", item); }
    void chooseRfInput(int item) override { step("RF input", item); }
    void chooseLnbSupply(int item) override { step("LNB", item); }
    void chooseTone(int item) override { step("tone", item); }
    void chooseStandard(int item) override { step("standard", item); }
    void chooseDvbsFec(int item) override { step("DVB-S FEC", item); }
    void setWideScan(bool on) override { step("wide", on); }
    void setLowSr(bool on) override { step("low SR", on); }
    void setDoppler(bool on) override { step("Doppler", on); }
    void choosePictureFormat(int item) override { step("format", item); }
    void disarmAutoPid() override { step("auto PID off"); }
    // The AutoPID value is written down as it stands at the moment the step is asked, so the step
    // list shows whether the panel was holding the setting off then.
    void pidsFromSettings() override { step("PIDs from settings", m_config.AutoPID); }
    void setPidEntries(const QString& v, const QString& a) override { step("PIDs", v + "/" + a); }
    void chooseVideoCodec(int item) override { step("video codec", item); }
    void chooseAudioCodec(int item) override { step("audio codec", item); }
    void pidsEntered() override { step("PIDs entered"); }
    void showStationName(const QString& name) override { step("name", name); }
    void showProvider(const QString& provider) override { step("provider", provider); }
    void keepAsFirstProgram(const receiver::SoloSetup& m) override {
        step("first programme", m.NomStation);
    }

  private:
    // The overloads give each step the text the expected strings use: a bare name, a name with
    // text, an int written in decimal, or a bool written as "on" or "off".
    void step(const char* what) { m_steps.append(QString::fromLatin1(what)); }
    void step(const char* what, const QString& value) {
        m_steps.append(QString::fromLatin1(what) + ' ' + value);
    }
    void step(const char* what, int value) { step(what, QString::number(value)); }
    void step(const char* what, bool on) {
        step(what, on ? QStringLiteral("on") : QStringLiteral("off"));
    }

    QStringList& m_steps;
    const receiver::ConfigSetup& m_config;
};

// Members are built in declaration order, so host, steps, config, frame and external all exist
// before the panel takes references to them, and the panel is destroyed first. AutoPID is set to
// "yes" only after the panel is built.
struct Bench {
    Bench()
        : external({[] { return false; }}, nullptr),
          panel(host, std::make_unique<StepRecorder>(steps, config), config, external, &frame,
                nullptr) {
        config.AutoPID = QStringLiteral("yes");
    }

    LogHost host;
    QStringList steps;
    receiver::ConfigSetup config;
    QFrame frame;
    frontpanel::ExternalSetupPanel external;
    frontpanel::StationPanel panel;
};

// The expected steps show the order. Input, supply, tone and standard come before the PIDs and
// codecs, then frequency, offset and rate, and the name last. "standard -1, standard 0" is the
// standard chosen twice, and "frequency entered yes" shows AutoPID still at "yes" during a solo
// retune.
TEST(StationPanel, ASoloMessageStepsThroughTheOtherPanelsInOrder) {
    Bench b;
    b.panel.IdIPMCastClient1IPMCastRead(
        "[SoloMsg],Station=F4ABC,Prog=Mire,F=10492750,LNB=9750000,Free=x,SR=333,Mode=DVB-S,"
        "Mod=QPSK,Fec=2/3,x,y,In=B,V=18,T=On,Vp=256,Ap=257,Vc=H264,Ac=AAC,Fmt=16/9");
    ASSERT_TRUE(b.panel.stationMessagePending()) << b.host.log.join('\n').toStdString();
    EXPECT_TRUE(b.steps.isEmpty()) << "nothing changes before the message is applied";
    b.panel.ConfigStationBtnClick();
    EXPECT_EQ(b.steps.join(", ").toStdString(),
              "RF input 1, LNB 2, tone 1, standard -1, standard 0, DVB-S FEC 2, auto PID off, "
              "PIDs 00256/00257, video codec 1, audio codec 1, PIDs entered, format 1, "
              "frequency 10492750, offset 09750000, frequency entered yes, rate 00333, "
              "rate entered, name Mire");
    EXPECT_FALSE(b.panel.stationMessagePending());
}

// A memory written then recalled: the PID detection stays off through the retune, and the
// setting comes back after it.
TEST(StationPanel, AMemoryIsPutBackWithThePidDetectionHeldOff) {
    // Writing memory 2 asks nothing of the other panels. Recalling it gives "PIDs from settings
    // no" and "frequency entered no" while AutoPID is held at "no", and the last check shows it
    // back at "yes" afterwards. Memory 2 is found at index 1 of the list.
    Bench b;
    b.panel.MwriteBtnClick(2);
    EXPECT_TRUE(b.steps.isEmpty());
    b.panel.MsetupBtnClick(2);
    EXPECT_EQ(b.steps.join(", ").toStdString(),
              "auto PID off, PIDs from settings no, wide off, low SR off, Doppler off, "
              "PIDs 00256/00257, PIDs entered, name Mire, provider F4ABC, frequency 10492750, "
              "offset 09750000, frequency entered no, rate 00333, rate entered, "
              "first programme Mire");
    EXPECT_EQ(b.panel.soloMemoryList()[1].NomStation, "Mire");
    EXPECT_EQ(b.config.AutoPID, "yes");
}

}  // namespace
