#pragma once
// The window's link to the receiver core: its copies of the tuning and the board facts, kept in
// step with the core's, and the chip sequences it asks of the core, inline or queued on the
// core's thread. It is what the panels hold as their host; what only the window can answer
// (its log, the tick it shows, its read-outs) it asks the window for.

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "frontpanel/panel_host.h"
#include "receiver/fec/fec_decisions.h"
#include "receiver/receiver_core.h"
#include "receiver/receiver_state.h"
#include "receiver/startup/nim_profile.h"
#include "receiver/tuning/tuning_patch.h"

namespace boardlink {
class Stv09xxDriver;
}

namespace frontpanel {

class CoreLink : public PanelHost {
  public:
    // What the window answers for the panels.
    struct Window {
        std::function<void(const QString&)> log;
        std::function<void(const QString&)> debugLog;
        std::function<bool()> exiting;
        std::function<receiver::TickReadings(receiver::TickStep)> tickReading;
        std::function<bool(receiver::TickStep)> panelStepOffered;
        std::function<const receiver::TickReadings*()> shownTick;
        std::function<receiver::ModulationInputs()> shownModulation;
        std::function<const receiver::Readouts&()> shownReadouts;
    };

    // `formShown` turns the user's sequences queued; `tickRequest` gives the window's path as
    // the next tick would read it.
    CoreLink(receiver::ReceiverCore& core, const bool& formShown,
             std::function<receiver::TickRequest()> tickRequest, Window window);

    void Log(const QString& line) override { m_window.log(line); }
    void debugLog(const QString& line) override { m_window.debugLog(line); }
    bool exiting() const override { return m_window.exiting(); }

    // The receiver as the window holds it: read only.
    receiver::ReceiverCore& receiverCore() const override { return core; }
    const receiver::ReceiverState& receiverState() const override { return state; }
    const receiver::NimProfile& nimProfile() const override { return nim; }
    const receiver::TuningState& tuningState() const override { return tuning; }
    const receiver::LockLevels& lockLevels() const override { return levels; }

    // The detected NIM's make-up, decided with the NIM type.
    void setNimProfile(const receiver::NimProfile& profile) { nim = profile; }
    void keepLockLevel(bool receiver::LockLevels::*level, bool on) override { levels.*level = on; }
    // Every change of the board facts, as changeTuning: the window's copy at once, the core's in
    // order with the ticks.
    void changeReceiverState(const receiver::ReceiverState& next) override;
    void changeReceiverState(const std::function<void(receiver::ReceiverState&)>& change) override;

    // Every change of the tuning: the window's copy at once (the handler reads it next), the
    // core's in order with the ticks, so that a tick reads what the window had when it asked.
    void changeTuning(const receiver::TuningState& next) override;
    void changeTuning(const std::function<void(receiver::TuningState&)>& change) override;
    // A change whose `fields` are sent changed or not: a tick's decision the window applies,
    // which the core may have taken otherwise.
    void changeTuning(const std::function<void(receiver::TuningState&)>& change,
                      std::initializer_list<receiver::TuningField> fields) override;
    // The window's whole tuning sent again, every field (the core's own changes undone).
    void resendTuning();
    // The core holds every change of the window's up to `windowChange`.
    void tuningConfirmed(std::uint64_t windowChange);
    // The core's tuning, taken after a command it decided on it: the window's changes the core
    // did not yet hold when it answered are put back on top.
    void tuningFromCore(const receiver::CoreTuning& fromCore);

    // A chip write of the tick's display: at once inline (its outcome returned), else queued
    // to the core (true).
    bool chipCommand(std::function<bool(boardlink::Stv09xxDriver&)> command) override;
    // A chip read outside the tick: `read` runs at once inline, else on the core's thread; what
    // it returns, if anything, then runs on the window thread (queued when the core has a thread).
    void coreRead(ChipSteps read) override;
    // A chip sequence and what the window shows of it (the closure it returns): queued to
    // the core in order with the ticks when `queued` and the core has a thread, the closure
    // then run by a queued call; else both at once.
    void chipSequence(bool queued, ChipSteps chip) override;
    // A chip sequence of a user's action or of what it ends in: queued once the window is
    // shown; during the start-up, whose other chip steps the window still makes itself, at once
    // so that they stay in order.
    void userChipSequence(ChipSteps chip) override;
    // A command decided on the core's tuning: `step` runs where chipSequence's chip steps run,
    // with the core, a driver for the window's path and the core's tuning, which it may change
    // (it reads the core's lock levels and board facts, not the window's); the window then
    // takes the tuning it left, its own later changes on top, and runs what it returned.
    void tuningSequence(bool queued, TuningStep step) override;
    // The same for a user's action, queued as userChipSequence is.
    void userTuningSequence(TuningStep step) override;
    // A chip sequence that decides from the core's state (lock levels, board facts, standard
    // shown), not the window's copies; run and shown as chipSequence's.
    void coreSequence(bool queued, CoreStep step) override;
    void userCoreSequence(CoreStep step) override;

    // What the window shows: the tick's readings, its MODCOD and its read-outs.
    receiver::TickReadings tickReading(receiver::TickStep step) override {
        return m_window.tickReading(step);
    }
    bool panelStepOffered(receiver::TickStep step) const override {
        return m_window.panelStepOffered(step);
    }
    const receiver::TickReadings* shownTick() const override { return m_window.shownTick(); }
    receiver::ModulationInputs shownModulation() const override {
        return m_window.shownModulation();
    }
    const receiver::Readouts& shownReadouts() const override { return m_window.shownReadouts(); }
    bool formShown() const override { return m_formShown; }
    bool offsetSubtracted() const override { return shownReadouts().OffsetSubtracted; }

  private:
    void sendTuning(const receiver::TuningPatch& change);

    receiver::ReceiverCore& core;
    boardlink::Stv09xxDriver& driver;
    const bool& m_formShown;
    std::function<receiver::TickRequest()> m_tickRequest;
    Window m_window;
    receiver::ReceiverState state;
    // What the detected NIM is made of; decided with state.NimType and changed with it.
    receiver::NimProfile nim;
    receiver::LockLevels levels;
    // Changed only through changeTuning, which keeps the core's copy in step, and
    // tuningFromCore.
    receiver::TuningState tuning;
    // The window's tuning changes the core may not hold yet.
    receiver::UnconfirmedTuning m_tuningUnconfirmed;
};

}  // namespace frontpanel
