// The register panel's place in the window, and the register controls of the settings panel:
// timing-lock gauge, I/Q level scope scale, symbol-rate search mode and AGC1 period.

#include <QDir>

#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "receiver/register_steps.h"

namespace frontpanel {
namespace {

QString hexText(std::uint32_t value) {
    return platform::delphiFormat(QStringLiteral("$%x"), {value});
}

// An item set without its handler, so that showing it writes nothing.
void quietItem(controls::RadioGroup* group, int item) {
    auto handler = std::exchange(group->onClick, nullptr);
    group->setItemIndex(item);
    group->onClick = std::move(handler);
}

void showOnPanel(TfrmMain& w, RegisterPanel& panel, const receiver::RegisterShown& shown) {
    for (const QString& line : shown.log) {
        w.Log(line);
    }
    for (const receiver::RegisterValue& r : shown.registers) {
        panel.showRegister(r.address, r.value);
    }
}

std::function<void()> shownOnPanel(TfrmMain& w, RegisterPanel& panel,
                                   const receiver::RegisterShown& shown) {
    if (shown.registers.empty() && shown.log.empty()) {
        return {};
    }
    return [&w, p = &panel, shown] { showOnPanel(w, *p, shown); };
}

std::function<void()> carrierIncrementShown(RegisterPanel& panel,
                                            std::optional<receiver::CarrierIncrement> increment) {
    if (!increment) {
        return {};
    }
    return [p = &panel, i = *increment] { p->showCarrierIncrement(i.high, i.low); };
}

}  // namespace

void TfrmMain::buildRegisterControls() {
    registerPanel = new RegisterPanel(PanelDebug);
    // On the debug panel's right.
    registerPanel->setGeometry(930, 2, 504, 465);
    connectRegisterPanel();

    TimingLock = new controls::AngularGauge(QStringLiteral("TimingLock"), QStringLiteral("Timing"),
                                            0, 100, PanelReglages);
    TimingLock->setGeometry(8, 2, 100, 74);
    RgSRfix->onClick = [this] { RgSRfixClick(); };
    RgAGC1Speed->onClick = [this] { RgAGC1SpeedClick(); };
}

void TfrmMain::connectRegisterPanel() {
    using Panel = RegisterPanel;
    using Show = std::function<void()>;
    using boardlink::Stv09xxDriver;
    Panel* const p = registerPanel;

    connect(p, &Panel::readAsked, this,
            [this](Panel::Reading what) { readForRegisterPanel(what); });
    connect(p, &Panel::registerChosen, this, [this](quint16 address, quint8 value) {
        const receiver::RegisterValue chosen{address, value};
        coreRead([this, chosen](Stv09xxDriver& d) -> Show {
            if (!receiver::writePanelRegister(d, chosen)) {
                return {};
            }
            return [this, chosen] { registerPanel->showRegister(chosen.address, chosen.value); };
        });
    });
    connect(p, &Panel::timingLockLevelsChosen, this, [this](quint8 rise, quint8 fall) {
        coreRead([this, rise, fall](Stv09xxDriver& d) {
            return shownOnPanel(*this, *registerPanel,
                                receiver::writeTimingLockLevels(d, rise, fall));
        });
    });
    connect(p, &Panel::carrierIncrementChosen, this, [this](int increment) {
        coreRead([this, increment](Stv09xxDriver& d) {
            return carrierIncrementShown(*registerPanel,
                                         receiver::writeCarrierIncrement(d, increment));
        });
    });
    connect(p, &Panel::demodModeChosen, this, [this](quint8 bits) {
        coreRead([this, bits](Stv09xxDriver& d) -> Show {
            const receiver::DemodModeResult r = receiver::writeDemodMode(d, bits);
            if (!r.shown) {
                return {};
            }
            return [this, r] {
                showOnPanel(*this, *registerPanel, r.show);
                if (r.restored) {
                    AfficheCarrierDeviationLimit();
                }
            };
        });
    });
    connect(p, &Panel::derotatorAlgorithmsChosen, this, &TfrmMain::writeDerotatorAlgorithms);
    connect(p, &Panel::tsCrossingChosen, this, [this](bool crossed) {
        const bool logIt = debugPanelVisible();
        coreRead([this, crossed, logIt](Stv09xxDriver& d) -> Show {
            const receiver::TsCrossingResult r = receiver::writeTsCrossing(d, crossed, logIt);
            if (!r.shown) {
                return {};
            }
            return shownOnPanel(*this, *registerPanel, r.show);
        });
    });
    connect(p, &Panel::equaliserChosen, this, [this](quint8 equalcfg) {
        coreRead([this, equalcfg](Stv09xxDriver& d) {
            return shownOnPanel(*this, *registerPanel, {{}, receiver::writeEqualiser(d, equalcfg)});
        });
    });
    connect(p, &Panel::constellationProbeChosen, this, [this](int mode, int point) {
        const receiver::ConstellationProbe chosen{static_cast<std::uint8_t>(mode),
                                                  static_cast<std::uint8_t>(point)};
        coreRead([this, chosen](Stv09xxDriver& d) -> Show {
            const receiver::ConstellationProbeResult r =
                receiver::writeConstellationProbe(d, chosen);
            return [this, r] {
                for (const QString& line : r.log) {
                    Log(line);
                }
                if (r.readBack) {
                    registerPanel->showConstellationProbe(r.readBack->mode, r.readBack->point);
                }
            };
        });
    });
    connect(p, &Panel::constellationSpeedChosen, this, [this](int speed) {
        coreRead([this, speed](Stv09xxDriver& d) -> Show {
            const receiver::RegisterShown r =
                receiver::writeConstellationSpeed(d, static_cast<std::uint8_t>(speed));
            return [this, r] { showOnPanel(*this, *registerPanel, r); };
        });
    });
    connect(p, &Panel::dumpAsked, this, [this] {
        const std::uint8_t nimType = state.NimType;
        const QDir here = QDir::current();
        coreRead([this, nimType, here](Stv09xxDriver& d) {
            return shownOnPanel(*this, *registerPanel,
                                {{}, receiver::dumpRegisters(d, nimType, here)});
        });
    });
}

void TfrmMain::readForRegisterPanel(RegisterPanel::Reading what) {
    using R = RegisterPanel::Reading;
    using Show = std::function<void()>;
    using boardlink::Stv09xxDriver;
    using receiver::PanelRegister;
    using receiver::SymbolRateWordOf;
    // One register shown as it is.
    auto one = [this](PanelRegister which) {
        coreRead([this, which](Stv09xxDriver& d) -> Show {
            const auto read = receiver::readPanelRegister(d, which);
            if (!read) {
                return {};
            }
            return [this, r = *read] { registerPanel->showRegister(r.address, r.value); };
        });
    };
    // A 16-bit symbol-rate word with the rate it stands for at the master clock.
    auto symbolRateWord = [this, what](SymbolRateWordOf which) {
        const double clock = nim.masterClockHz(driver);
        coreRead([this, what, which, clock](Stv09xxDriver& d) -> Show {
            const auto read = receiver::readSymbolRateWord(d, which, clock);
            if (!read) {
                return {};
            }
            return [this, what, r = *read] {
                registerPanel->showSymbolRateWord(what, r.word, static_cast<qint64>(r.rate));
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
            return coreRead([this](Stv09xxDriver& d) {
                return carrierIncrementShown(*registerPanel, receiver::readCarrierIncrement(d));
            });
        case R::TimingLockLevels:
            return coreRead([this](Stv09xxDriver& d) {
                return shownOnPanel(*this, *registerPanel, receiver::readTimingLockLevels(d));
            });
        case R::DerotatorSetup:
            return coreRead([this](Stv09xxDriver& d) -> Show {
                const auto read = receiver::readDerotatorSetup(d);
                if (!read) {
                    return {};
                }
                return [this, r = *read] {
                    showOnPanel(*this, *registerPanel, r.show);
                    quietItem(loop.Rgloop1, r.loop1On);
                    loop.CARCFGtxt->setText(hexText(r.carcfg));
                    if (r.loop2On) {
                        quietItem(loop.rgLoop2, *r.loop2On);
                        loop.CAR2CFGtxt->setText(hexText(r.car2cfg));
                    }
                };
            });
        case R::IqSwap:
            return coreRead([this](Stv09xxDriver& d) -> Show {
                const auto on = receiver::readIqSwap(d);
                if (!on) {
                    return {};
                }
                return [this, swapped = *on] { registerPanel->showIqSwap(swapped); };
            });
        case R::ConstellationProbe:
            return coreRead([this](Stv09xxDriver& d) -> Show {
                const auto probe = receiver::readConstellationProbe(d);
                if (!probe) {
                    return {};
                }
                return
                    [this, r = *probe] { registerPanel->showConstellationProbe(r.mode, r.point); };
            });
        case R::ConstellationSpeed:
            return coreRead([this](Stv09xxDriver& d) -> Show {
                const auto read = receiver::readConstellationSpeed(d);
                if (!read) {
                    return {};
                }
                return [this, r = *read] { registerPanel->showRegister(r.address, r.value); };
            });
    }
}

void TfrmMain::writeDerotatorAlgorithms(int loop1Algorithm, int loop2Algorithm, bool withLoop1) {
    using Show = std::function<void()>;
    const receiver::DerotatorAlgorithmsParams p{loop1Algorithm, loop2Algorithm, withLoop1,
                                                std::max(0, loop.Rgloop1->itemIndex()),
                                                std::max(0, loop.rgLoop2->itemIndex())};
    ++LoopWritesAsked;
    coreRead([this, p](boardlink::Stv09xxDriver& d) -> Show {
        const receiver::DerotatorAlgorithmsResult r = receiver::writeDerotatorAlgorithms(d, p);
        return [this, r] {
            for (const QString& line : r.log) {
                Log(line);
            }
            if (!r.done) {
                return;
            }
            AfficheDerotatorConfig();
            // The state put back, then a search from it.
            coreRead([this, searchState = r.searchState](boardlink::Stv09xxDriver& again) -> Show {
                const std::vector<QString> log = receiver::restoreSearchState(again, searchState);
                return [this, log] {
                    for (const QString& line : log) {
                        Log(line);
                    }
                    m_search->MiniSearchClick();
                };
            });
        };
    });
}

void TfrmMain::AfficheTimingLock() {
    const receiver::TickReadings timing = tickReading(receiver::TickStep::TimingLock);
    if (!timing.ok(receiver::TickStep::TimingLock)) {
        return;
    }
    const std::int32_t value = timing.timingLock;
    TimingLock->setValue(TimingLockPercent(value, AGC2RefBar->value()));
    if (debugPanelVisible()) {
        registerPanel->showTimingLock(value);
    }
}

void TfrmMain::RgSRfixClick() {
    // The search reads the mode when it writes DMDCFGMD.
    m_search->StartSearchClick();
}

void TfrmMain::RgAGC1SpeedClick() {
    const auto period = static_cast<unsigned>(std::max(0, RgAGC1Speed->itemIndex()));
    coreRead([this, period](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const auto item = receiver::setAgc1Speed(d, period);
        if (!item) {
            return {};
        }
        return [this, i = *item] { showAGC1Speed(i); };
    });
}

void TfrmMain::getAGC1Speed() {
    coreRead([this](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const auto item = receiver::getAgc1Speed(d);
        if (!item) {
            return {};
        }
        return [this, i = *item] { showAGC1Speed(i); };
    });
}

void TfrmMain::showAGC1Speed(int period) {
    quietItem(RgAGC1Speed, period);
}

}  // namespace frontpanel
