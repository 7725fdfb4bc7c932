// The window's link to the receiver core.

#include "frontpanel/core_link.h"

#include <utility>

#include "boardlink/stv09xx_driver.h"
#include "receiver/startup/startup_steps.h"

namespace frontpanel {

// m_formShown is held by reference, so later changes to the window's flag switch the user
// sequences between running at once and being queued; driver is the core's own driver, used
// whenever a step runs inline.
CoreLink::CoreLink(receiver::ReceiverCore& receiverCore, const bool& formShown,
                   std::function<receiver::TickRequest()> tickRequest, Window window)
    : core(receiverCore),
      driver(receiverCore.driver),
      m_formShown(formShown),
      m_tickRequest(std::move(tickRequest)),
      m_window(std::move(window)) {}

void CoreLink::changeReceiverState(const receiver::ReceiverState& next) {
    // The window's copy changes first so code later in the same handler reads the new state; the
    // core gets its own copy of `next` through a post.
    state = next;
    receiver::ReceiverCore* const c = &core;
    core.post([c, next] { c->setReceiverState(next); });
}

void CoreLink::changeReceiverState(const std::function<void(receiver::ReceiverState&)>& change) {
    // The change is made on a copy of the window's state, then sent as a whole new state.
    receiver::ReceiverState next = state;
    change(next);
    changeReceiverState(next);
}

void CoreLink::tuningConfirmed(std::uint64_t windowChange) {
    m_tuningUnconfirmed.confirmed(windowChange);
}

void CoreLink::changeTuning(const receiver::TuningState& next) {
    // The patch must be taken before `tuning` is overwritten: afterwards both sides would be equal
    // and the patch empty.
    const receiver::TuningPatch change = receiver::TuningPatch::between(tuning, next);
    tuning = next;
    sendTuning(change);
}

void CoreLink::changeTuning(const std::function<void(receiver::TuningState&)>& change,
                            std::initializer_list<receiver::TuningField> fields) {
    receiver::TuningState next = tuning;
    change(next);
    receiver::TuningPatch patch = receiver::TuningPatch::between(tuning, next);
    // These fields go out even when unchanged, so the window's value replaces whatever the core
    // holds for them.
    for (const receiver::TuningField field : fields) {
        patch.include(field);
    }
    tuning = next;
    sendTuning(patch);
}

void CoreLink::resendTuning() {
    sendTuning(receiver::TuningPatch::whole(tuning));
}

void CoreLink::sendTuning(const receiver::TuningPatch& change) {
    // An empty patch takes no number and posts nothing.
    if (change.empty()) {
        return;
    }
    // Inline the core holds each change at once: there is nothing to keep.
    const std::uint64_t number = m_tuningUnconfirmed.add(change);
    // Inline, the number is confirmed at once, so tuningFromCore never puts this change back on
    // top later.
    if (!core.threaded()) {
        m_tuningUnconfirmed.confirmed(number);
    }
    receiver::ReceiverCore* const c = &core;
    // The number travels with the patch, matching the core's copy to the window's count of
    // changes.
    core.post([c, change, number] { c->changeTuning(change, number); });
}

void CoreLink::tuningFromCore(const receiver::CoreTuning& fromCore) {
    // When onTop yields no tuning, the window's copy stays as it is.
    if (const auto taken = m_tuningUnconfirmed.onTop(fromCore)) {
        tuning = *taken;
    }
}

void CoreLink::tuningSequence(bool queued, TuningStep step) {
    receiver::ReceiverCore* const c = &core;
    // Without a core thread, the step runs here with the window's driver, and its closure runs
    // after decideOnTuning has returned.
    if (!core.threaded()) {
        std::function<void()> show;
        tuningFromCore(
            c->decideOnTuning([&](receiver::TuningState& t) { show = step(*c, driver, t); }));
        if (show) {
            show();
        }
        return;
    }
    // The path is read on the window thread before anything runs on the core's.
    const receiver::TickRequest path = m_tickRequest();
    if (!queued) {
        // At once, but on the core's thread: only that thread changes the core's tuning.
        std::function<void()> show;
        receiver::CoreTuning left;
        // runAndWait returns only after the lambda ends, so capturing `show` and `left` by
        // reference is sound here.
        c->runAndWait([&] {
            boardlink::Stv09xxDriver d = c->driverFor(path);
            left = c->decideOnTuning([&](receiver::TuningState& t) { show = step(*c, d, t); });
        });
        tuningFromCore(left);
        if (show) {
            show();
        }
        return;
    }
    core.post([this, c, path, step] {
        boardlink::Stv09xxDriver d = c->driverFor(path);
        std::function<void()> show;
        const receiver::CoreTuning left =
            c->decideOnTuning([&](receiver::TuningState& t) { show = step(*c, d, t); });
        // The tuning left and the closure go back through publishResult rather than being used on
        // the core's thread.
        c->publishResult([this, left, show] {
            tuningFromCore(left);
            if (show) {
                show();
            }
        });
    });
}

void CoreLink::userTuningSequence(TuningStep step) {
    tuningSequence(m_formShown, std::move(step));
}

void CoreLink::coreSequence(bool queued, CoreStep step) {
    receiver::ReceiverCore* const c = &core;
    // Queued requests, and any request without a core thread, go through chipSequence instead.
    if (!queued && core.threaded()) {
        // At once, but on the core's thread, after the facts the window sent before it.
        const receiver::TickRequest path = m_tickRequest();
        std::function<void()> show;
        c->runAndWait([&] {
            boardlink::Stv09xxDriver d = c->driverFor(path);
            show = step(*c, d);
        });
        if (show) {
            show();
        }
        return;
    }
    // The core is captured by pointer so the step still receives it once chipSequence runs it.
    chipSequence(queued, [c, step](boardlink::Stv09xxDriver& d) { return step(*c, d); });
}

void CoreLink::userCoreSequence(CoreStep step) {
    coreSequence(m_formShown, std::move(step));
}

void CoreLink::changeTuning(const std::function<void(receiver::TuningState&)>& change) {
    receiver::TuningState next = tuning;
    change(next);
    changeTuning(next);
}

bool CoreLink::chipCommand(std::function<bool(boardlink::Stv09xxDriver&)> command) {
    if (!core.threaded()) {
        // Only inline is the command's own outcome returned; queued, its result is dropped and
        // true comes back.
        return command(driver);
    }
    receiver::ReceiverCore* const c = &core;
    const receiver::TickRequest path = m_tickRequest();
    core.post([c, path, command] {
        boardlink::Stv09xxDriver d = c->driverFor(path);
        command(d);
    });
    return true;
}

void CoreLink::chipSequence(bool queued,
                            std::function<std::function<void()>(boardlink::Stv09xxDriver&)> chip) {
    // With a core thread but not queued, the chip steps run here on the window's driver, not on
    // the core's thread as coreSequence does.
    if (!queued || !core.threaded()) {
        if (const std::function<void()> show = chip(driver)) {
            show();
        }
        return;
    }
    receiver::ReceiverCore* const c = &core;
    const receiver::TickRequest path = m_tickRequest();
    core.post([c, path, chip] {
        boardlink::Stv09xxDriver d = c->driverFor(path);
        // An empty closure is not published at all.
        if (std::function<void()> show = chip(d)) {
            c->publishResult(std::move(show));
        }
    });
}

void CoreLink::coreRead(std::function<std::function<void()>(boardlink::Stv09xxDriver&)> read) {
    if (!core.threaded()) {
        if (auto show = read(driver)) {
            show();
        }
        return;
    }
    // The path as it is now: the core never reads the window's members.
    const receiver::TickRequest path = receiver::pathOf(driver, state.NimType);
    receiver::ReceiverCore* const c = &core;
    // `read` is moved into the posted closure; the closure it returns is what postRead hands back.
    core.postRead([c, path, read = std::move(read)] {
        boardlink::Stv09xxDriver d = c->driverFor(path);
        return read(d);
    });
}

void CoreLink::userChipSequence(
    std::function<std::function<void()>(boardlink::Stv09xxDriver&)> chip) {
    // Whether the sequence is queued follows the window's shown flag at the moment of the call.
    chipSequence(m_formShown, std::move(chip));
}

}  // namespace frontpanel
