// The register panel's choices and readings, run on the chip through the core.

#include "frontpanel/register_panel_link.h"

#include <QDir>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "boardlink/stv09xx_driver.h"
#include "frontpanel/carrier_loop_controls.h"
#include "frontpanel/debug_panel.h"
#include "frontpanel/panel_host.h"
#include "platform/delphi_format.h"
#include "receiver/loops/register_steps.h"
#include "receiver/startup/nim_profile.h"

namespace frontpanel {
namespace {

// Same "$%x" form as the register panel, so 0x41 shows as "$41"; the derotator setup uses it for
// the CARCFG and CAR2CFG labels.
QString hexText(std::uint32_t value) {
    return platform::delphiFormat(QStringLiteral("$%x"), {value});
}

// An item set without its handler, so that showing it writes nothing.
void quietItem(controls::RadioGroup* group, int item) {
    // Used only for the carrier-loop controls, which sit outside the register panel and its own
    // setItem.
    auto handler = std::exchange(group->onClick, nullptr);
    group->setItemIndex(item);
    group->onClick = std::move(handler);
}

// The log lines go to the host first, then each register goes through showRegister in the order
// the core step listed them.
void showOnPanel(PanelHost& w, RegisterPanel& panel, const receiver::RegisterShown& shown) {
    for (const QString& line : shown.log) {
        w.Log(line);
    }
    for (const receiver::RegisterValue& r : shown.registers) {
        panel.showRegister(r.address, r.value);
    }
}

std::function<void()> shownOnPanel(PanelHost& w, RegisterPanel& panel,
                                   const receiver::RegisterShown& shown) {
    // With nothing to log or show, this returns an empty function rather than one that would do
    // nothing.
    if (shown.registers.empty() && shown.log.empty()) {
        return {};
    }
    // The function keeps its own copy of shown and reaches the panel by pointer and the host by
    // reference, so both must outlive it.
    return [&w, p = &panel, shown] { showOnPanel(w, *p, shown); };
}

std::function<void()> carrierIncrementShown(RegisterPanel& panel,
                                            std::optional<receiver::CarrierIncrement> increment) {
    // Without an increment there is nothing to show. Otherwise the two bytes are copied into the
    // function before the panel is touched.
    if (!increment) {
        return {};
    }
    return [p = &panel, i = *increment] { p->showCarrierIncrement(i.high, i.low); };
}

}  // namespace

RegisterPanelLink::RegisterPanelLink(PanelHost& host, const CarrierLoopControls& loopControls,
                                     const DebugPanel& debug, QWidget* debugFrame)
    : m_host(host), loop(loopControls), m_debug(debug) {
    m_panel = new RegisterPanel(debugFrame);
    // The panel hangs off debugFrame and the link off the panel, so Qt deletes the link together
    // with the panel.
    setParent(m_panel);
    setObjectName(QStringLiteral("RegisterPanelLink"));
    // On the debug panel's right.
    m_panel->setGeometry(930, 2, 504, 465);
    connectRegisterPanel();
}

// Each choice follows one pattern. Values are captured on the calling side, and coreRead gets a
// step that works on the driver and returns a Show. Only the Show touches the panel or the log,
// and an empty Show stands for nothing to show.
void RegisterPanelLink::connectRegisterPanel() {
    using Panel = RegisterPanel;
    using Show = std::function<void()>;
    using boardlink::Stv09xxDriver;
    Panel* const p = m_panel;

    connect(p, &Panel::readAsked, this,
            [this](Panel::Reading what) { readForRegisterPanel(what); });
    connect(p, &Panel::registerChosen, this, [this](quint16 address, quint8 value) {
        const receiver::RegisterValue chosen{address, value};
        m_host.coreRead([this, chosen](Stv09xxDriver& d) -> Show {
            // The panel shows the value it asked for only when writePanelRegister reports success;
            // otherwise the controls stay as they were.
            if (!receiver::writePanelRegister(d, chosen)) {
                return {};
            }
            return [this, chosen] { m_panel->showRegister(chosen.address, chosen.value); };
        });
    });
    connect(p, &Panel::timingLockLevelsChosen, this, [this](quint8 rise, quint8 fall) {
        m_host.coreRead([this, rise, fall](Stv09xxDriver& d) {
            return shownOnPanel(m_host, *m_panel, receiver::writeTimingLockLevels(d, rise, fall));
        });
    });
    connect(p, &Panel::carrierIncrementChosen, this, [this](int increment) {
        m_host.coreRead([this, increment](Stv09xxDriver& d) {
            return carrierIncrementShown(*m_panel, receiver::writeCarrierIncrement(d, increment));
        });
    });
    connect(p, &Panel::demodModeChosen, this, [this](quint8 bits) {
        m_host.coreRead([this, bits](Stv09xxDriver& d) -> Show {
            const receiver::DemodModeResult r = receiver::writeDemodMode(d, bits);
            // When nothing was shown, there is no log, no register update and no demodModeRestored
            // either.
            if (!r.shown) {
                return {};
            }
            return [this, r] {
                showOnPanel(m_host, *m_panel, r.show);
                // demodModeRestored is emitted only after the log and registers are on the panel.
                if (r.restored) {
                    emit demodModeRestored();
                }
            };
        });
    });
    connect(p, &Panel::derotatorAlgorithmsChosen, this,
            &RegisterPanelLink::writeDerotatorAlgorithms);
    connect(p, &Panel::tsCrossingChosen, this, [this](bool crossed) {
        // Whether the debug panel is shown is read here, before the core step, and decides whether
        // writeTsCrossing logs.
        const bool logIt = m_debug.shown();
        m_host.coreRead([this, crossed, logIt](Stv09xxDriver& d) -> Show {
            const receiver::TsCrossingResult r = receiver::writeTsCrossing(d, crossed, logIt);
            if (!r.shown) {
                return {};
            }
            return shownOnPanel(m_host, *m_panel, r.show);
        });
    });
    connect(p, &Panel::equaliserChosen, this, [this](quint8 equalcfg) {
        m_host.coreRead([this, equalcfg](Stv09xxDriver& d) {
            return shownOnPanel(m_host, *m_panel, {{}, receiver::writeEqualiser(d, equalcfg)});
        });
    });
    connect(p, &Panel::constellationProbeChosen, this, [this](int mode, int point) {
        // The panel's item indices are narrowed to bytes here.
        const receiver::ConstellationProbe chosen{static_cast<std::uint8_t>(mode),
                                                  static_cast<std::uint8_t>(point)};
        m_host.coreRead([this, chosen](Stv09xxDriver& d) -> Show {
            const receiver::ConstellationProbeResult r =
                receiver::writeConstellationProbe(d, chosen);
            // A Show is returned even without a read-back, so the log lines still appear; the
            // panel's items move only when readBack holds.
            return [this, r] {
                for (const QString& line : r.log) {
                    m_host.Log(line);
                }
                if (r.readBack) {
                    m_panel->showConstellationProbe(r.readBack->mode, r.readBack->point);
                }
            };
        });
    });
    connect(p, &Panel::constellationSpeedChosen, this, [this](int speed) {
        m_host.coreRead([this, speed](Stv09xxDriver& d) -> Show {
            const receiver::RegisterShown r =
                receiver::writeConstellationSpeed(d, static_cast<std::uint8_t>(speed));
            return [this, r] { showOnPanel(m_host, *m_panel, r); };
        });
    });
    connect(p, &Panel::dumpAsked, this, [this] {
        // The NIM type and the current directory are taken before the step, so the dump uses them
        // as they stood at the click.
        const std::uint8_t nimType = m_host.receiverState().NimType;
        const QDir here = QDir::current();
        m_host.coreRead([this, nimType, here](Stv09xxDriver& d) {
            return shownOnPanel(m_host, *m_panel, {{}, receiver::dumpRegisters(d, nimType, here)});
        });
    });
}

// Each case returns the void result of a single coreRead, so nothing runs after the switch.
void RegisterPanelLink::readForRegisterPanel(RegisterPanel::Reading what) {
    using R = RegisterPanel::Reading;
    using Show = std::function<void()>;
    using boardlink::Stv09xxDriver;
    using receiver::PanelRegister;
    using receiver::SymbolRateWordOf;
    // One register shown as it is.
    auto one = [this](PanelRegister which) {
        m_host.coreRead([this, which](Stv09xxDriver& d) -> Show {
            const auto read = receiver::readPanelRegister(d, which);
            if (!read) {
                return {};
            }
            return [this, r = *read] { m_panel->showRegister(r.address, r.value); };
        });
    };
    // A 16-bit symbol-rate word with the rate it stands for at the master clock.
    auto symbolRateWord = [this, what](SymbolRateWordOf which) {
        // The master clock is taken from the NIM profile on the calling side and passed into the
        // step, which converts the word to a rate with it.
        const double clock = m_host.nimProfile().masterClockHz(m_host.receiverCore().driver);
        m_host.coreRead([this, what, which, clock](Stv09xxDriver& d) -> Show {
            const auto read = receiver::readSymbolRateWord(d, which, clock);
            if (!read) {
                return {};
            }
            // what travels into the Show so that showSymbolRateWord picks the right label among
            // the three.
            return [this, what, r = *read] {
                m_panel->showSymbolRateWord(what, r.word, static_cast<qint64>(r.rate));
            };
        });
    };
    switch (what) {
        case R::Kdiv78:
            return one(PanelRegister::Kdiv78);
        case R::Vth78:
            return one(PanelRegister::Vth78);
        case R::SymbolRateInit:
            return symbolRateWord(SymbolRateWordOf::Init);
        case R::SymbolRateUp:
            return symbolRateWord(SymbolRateWordOf::Up);
        case R::SymbolRateLow:
            return symbolRateWord(SymbolRateWordOf::Low);
        case R::DemodMode:
            return one(PanelRegister::DemodMode);
        case R::ViterbiConfig:
            return one(PanelRegister::ViterbiConfig);
        case R::Equaliser:
            return one(PanelRegister::Equaliser);
        case R::CarrierIncrement:
            return m_host.coreRead([this](Stv09xxDriver& d) {
                return carrierIncrementShown(*m_panel, receiver::readCarrierIncrement(d));
            });
        case R::TimingLockLevels:
            return m_host.coreRead([this](Stv09xxDriver& d) {
                return shownOnPanel(m_host, *m_panel, receiver::readTimingLockLevels(d));
            });
        case R::DerotatorSetup:
            return m_host.coreRead([this](Stv09xxDriver& d) -> Show {
                const auto read = receiver::readDerotatorSetup(d);
                if (!read) {
                    return {};
                }
                return [this, r = *read] {
                    showOnPanel(m_host, *m_panel, r.show);
                    // The loop controls change without their handlers, so showing the setup writes
                    // nothing back. Loop 2's item and CAR2CFG text change only when loop2On holds.
                    quietItem(loop.Rgloop1, r.loop1On);
                    loop.CARCFGtxt->setText(hexText(r.carcfg));
                    if (r.loop2On) {
                        quietItem(loop.rgLoop2, *r.loop2On);
                        loop.CAR2CFGtxt->setText(hexText(r.car2cfg));
                    }
                };
            });
        case R::IqSwap:
            return m_host.coreRead([this](Stv09xxDriver& d) -> Show {
                const auto on = receiver::readIqSwap(d);
                if (!on) {
                    return {};
                }
                return [this, swapped = *on] { m_panel->showIqSwap(swapped); };
            });
        case R::ConstellationProbe:
            return m_host.coreRead([this](Stv09xxDriver& d) -> Show {
                const auto probe = receiver::readConstellationProbe(d);
                if (!probe) {
                    return {};
                }
                return [this, r = *probe] { m_panel->showConstellationProbe(r.mode, r.point); };
            });
        case R::ConstellationSpeed:
            return m_host.coreRead([this](Stv09xxDriver& d) -> Show {
                const auto read = receiver::readConstellationSpeed(d);
                if (!read) {
                    return {};
                }
                return [this, r = *read] { m_panel->showRegister(r.address, r.value); };
            });
    }
}

void RegisterPanelLink::writeDerotatorAlgorithms(int loop1Algorithm, int loop2Algorithm,
                                                 bool withLoop1) {
    using Show = std::function<void()>;
    // The current items of the loop controls go along with the chosen items, and -1 (none chosen)
    // is sent as 0.
    const receiver::DerotatorAlgorithmsParams p{loop1Algorithm, loop2Algorithm, withLoop1,
                                                std::max(0, loop.Rgloop1->itemIndex()),
                                                std::max(0, loop.rgLoop2->itemIndex())};
    // loopWriteAsked goes out before the write is queued.
    emit loopWriteAsked();
    m_host.coreRead([this, p](boardlink::Stv09xxDriver& d) -> Show {
        const receiver::DerotatorAlgorithmsResult r = receiver::writeDerotatorAlgorithms(d, p);
        return [this, r] {
            for (const QString& line : r.log) {
                m_host.Log(line);
            }
            // When the write is not done, only its log shows: neither signal fires and no restore
            // follows.
            if (!r.done) {
                return;
            }
            // derotatorAlgorithmsWritten comes before the restore is queued. A second coreRead
            // then puts back the search state taken from this result, and searchStateRestored
            // follows that step's log.
            emit derotatorAlgorithmsWritten();
            // The state put back, then a search from it.
            m_host.coreRead([this,
                             searchState = r.searchState](boardlink::Stv09xxDriver& again) -> Show {
                const std::vector<QString> log = receiver::restoreSearchState(again, searchState);
                return [this, log] {
                    for (const QString& line : log) {
                        m_host.Log(line);
                    }
                    emit searchStateRestored();
                };
            });
        };
    });
}

}  // namespace frontpanel
