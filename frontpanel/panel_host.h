#pragma once
// What a panel of the front panel may ask of the window: the log, the receiver's state as the
// window holds it, its changes, and the chip sequences the receiver core runs. A panel takes
// this in its constructor and never sees the window itself.

#include <QString>
#include <functional>
#include <initializer_list>

#include "receiver/receiver_core.h"
#include "receiver/receiver_state.h"
#include "receiver/tuning/tuning_patch.h"

namespace boardlink {
class Stv09xxDriver;
}

namespace receiver {
struct NimProfile;
}

namespace frontpanel {

class PanelHost {
  public:
    // Chip steps run where the core runs them; what they return, if anything, then runs on the
    // window's thread.
    using ChipSteps = std::function<std::function<void()>(boardlink::Stv09xxDriver&)>;
    // Steps decided on the core's tuning, which they may change.
    using TuningStep = std::function<std::function<void()>(
        receiver::ReceiverCore&, boardlink::Stv09xxDriver&, receiver::TuningState&)>;
    // Steps decided on the core's own state (lock levels, board facts, standard shown).
    using CoreStep =
        std::function<std::function<void()>(receiver::ReceiverCore&, boardlink::Stv09xxDriver&)>;

    virtual ~PanelHost() = default;

    // One line in the log memo; a line of the debug log.
    virtual void Log(const QString& line) = 0;
    virtual void debugLog(const QString& line) = 0;

    // The receiver as the window holds it: read only.
    virtual receiver::ReceiverCore& receiverCore() const = 0;
    virtual const receiver::ReceiverState& receiverState() const = 0;
    virtual const receiver::NimProfile& nimProfile() const = 0;
    virtual const receiver::TuningState& tuningState() const = 0;
    virtual const receiver::LockLevels& lockLevels() const = 0;
    // The exit sequence has begun: nothing deferred may touch the board any more.
    virtual bool exiting() const = 0;

    // Every change of the tuning and of the board facts: the window's copy at once, the core's
    // in order with the ticks.
    virtual void changeTuning(const receiver::TuningState& next) = 0;
    virtual void changeTuning(const std::function<void(receiver::TuningState&)>& change) = 0;
    // A change whose `fields` are sent whether changed or not.
    virtual void changeTuning(const std::function<void(receiver::TuningState&)>& change,
                              std::initializer_list<receiver::TuningField> fields) = 0;
    virtual void changeReceiverState(const receiver::ReceiverState& next) = 0;
    virtual void changeReceiverState(
        const std::function<void(receiver::ReceiverState&)>& change) = 0;

    // Chip sequences: queued to the core in order with the ticks when `queued` and the core has
    // a thread, else at once. The user's variants queue once the window is shown.
    virtual void chipSequence(bool queued, ChipSteps chip) = 0;
    virtual void userChipSequence(ChipSteps chip) = 0;
    virtual void tuningSequence(bool queued, TuningStep step) = 0;
    virtual void userTuningSequence(TuningStep step) = 0;
    virtual void coreSequence(bool queued, CoreStep step) = 0;
    virtual void userCoreSequence(CoreStep step) = 0;
    // A chip read outside the tick.
    virtual void coreRead(ChipSteps read) = 0;
    // A chip write of the tick's display: at once inline (its outcome returned), else queued.
    virtual bool chipCommand(std::function<bool(boardlink::Stv09xxDriver&)> command) = 0;
    // The tick's reading of `step`: from the snapshot shown, or read when it lacks it.
    virtual receiver::TickReadings tickReading(receiver::TickStep step) = 0;
    // False when the snapshot shown was asked for before the panel showed.
    virtual bool panelStepOffered(receiver::TickStep step) const = 0;

    // FecPanel: the MODCOD the FEC display shows, whether its rate is known, and the highest
    // modulation the NIM receives.
    virtual receiver::ModulationInputs shownModulation() const = 0;
    // The tick's readings shown, if any.
    virtual const receiver::TickReadings* shownTick() const = 0;
    // LockStatusPanel
    // The window's copy of a lock level, as the panel's lamp now shows it.
    virtual void keepLockLevel(bool receiver::LockLevels::*level, bool on) = 0;

    // FecDisplayPanel: what the window shows of the signal (the standard, the FEC).
    virtual const receiver::Readouts& shownReadouts() const = 0;

    // SearchPanel: the window has shown, so the user's searches queue to the core.
    virtual bool formShown() const = 0;

    // TuningPanel: the LNB offset's sign as the window shows it.
    virtual bool offsetSubtracted() const = 0;
};

}  // namespace frontpanel
