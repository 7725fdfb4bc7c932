// The register panel's place in the window, and the register controls of the settings panel:
// timing-lock gauge, I/Q level scope scale, symbol-rate search mode and AGC1 period.

#include <QDir>
#include <cmath>

#include "boardlink/carrier_loop.h"
#include "boardlink/demod_measurements.h"
#include "boardlink/demod_settings.h"
#include "boardlink/register_dump.h"
#include "boardlink/register_fields.h"
#include "boardlink/stv09xx_fields.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"

namespace frontpanel {
namespace {

namespace reg = boardlink::reg;
namespace fld = boardlink::fld;

// DMDISTATE value that holds the demodulator while its loop set-up changes.
constexpr std::uint8_t kDemodStopped = 0x1C;

QString hexText(std::uint32_t value) {
    return platform::delphiFormat(QStringLiteral("$%x"), {value});
}

// An item set without its handler, so that showing it writes nothing.
void quietItem(controls::RadioGroup* group, int item) {
    auto handler = std::exchange(group->onClick, nullptr);
    group->setItemIndex(item);
    group->onClick = std::move(handler);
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
    using boardlink::ReadPathRegister;
    using boardlink::Stv09xxDriver;
    using boardlink::WritePathRegister;
    Panel* const p = registerPanel;

    connect(p, &Panel::readAsked, this,
            [this](Panel::Reading what) { readForRegisterPanel(what); });
    connect(p, &Panel::registerChosen, this, [this](quint16 address, quint8 value) {
        coreRead([this, address, value](Stv09xxDriver& d) -> Show {
            if (!WritePathRegister(d, address, value)) {
                return {};
            }
            return [this, address, value] { registerPanel->showRegister(address, value); };
        });
    });
    connect(p, &Panel::timingLockLevelsChosen, this, [this](quint8 rise, quint8 fall) {
        coreRead([this, rise, fall](Stv09xxDriver& d) -> Show {
            if (!WritePathRegister(d, reg::TMGTHRISE, rise)) {
                return {};
            }
            const bool fallWritten = WritePathRegister(d, reg::TMGTHFALL, fall);
            return [this, rise, fall, fallWritten] {
                registerPanel->showRegister(reg::TMGTHRISE, rise);
                if (fallWritten) {
                    registerPanel->showRegister(reg::TMGTHFALL, fall);
                }
            };
        });
    });
    connect(p, &Panel::carrierIncrementChosen, this, [this](int increment) {
        coreRead([this, increment](Stv09xxDriver& d) -> Show {
            std::uint8_t high = 0;
            if (!ReadPathRegister(d, reg::CFRINC1, high)) {
                return {};
            }
            // Bit 7 set, bit 6 as the chip had it, the increment's top bits below.
            high = withField(withField(high, fld::CFRINC1_BIT7, 1), fld::CFRINC1_INCREMENT,
                             static_cast<unsigned>(increment >> 8));
            std::uint8_t low = 0;
            if (!WritePathRegister(d, reg::CFRINC1, high) ||
                !WritePathRegister(d, reg::CFRINC0, static_cast<std::uint8_t>(increment & 0xFF)) ||
                !ReadPathRegister(d, reg::CFRINC1, high) ||
                !ReadPathRegister(d, reg::CFRINC0, low)) {
                return {};
            }
            return [this, high, low] { registerPanel->showCarrierIncrement(high, low); };
        });
    });
    connect(p, &Panel::demodModeChosen, this, [this](quint8 bits) {
        coreRead([this, bits](Stv09xxDriver& d) -> Show {
            std::uint8_t searchState = 0;
            // Without the state read there is nothing sound to restore: a guess would start a
            // search.
            if (!ReadPathRegister(d, reg::DMDISTATE, searchState)) {
                return [this] { Log(QStringLiteral("failed1")); };
            }
            if (!WritePathRegister(d, reg::DMDISTATE, kDemodStopped)) {
                return {};
            }
            const bool written = WritePathRegister(d, reg::DMDCFGMD, bits);
            std::uint8_t shown = 0;
            const bool readBack = written && ReadPathRegister(d, reg::DMDCFGMD, shown);
            const bool restored = WritePathRegister(d, reg::DMDISTATE, searchState);
            return [this, written, readBack, shown, restored] {
                if (readBack) {
                    registerPanel->showRegister(reg::DMDCFGMD, shown);
                }
                if (!written) {
                    Log(QStringLiteral(" problem writing DMDCFGMD"));
                }
                if (restored) {
                    AfficheCarrierDeviationLimit();
                }
            };
        });
    });
    connect(p, &Panel::derotatorAlgorithmsChosen, this, &TfrmMain::writeDerotatorAlgorithms);
    connect(p, &Panel::tsCrossingChosen, this, [this](bool crossed) {
        const bool logIt = debugPanelVisible();
        coreRead([this, crossed, logIt](Stv09xxDriver& d) -> Show {
            if (!boardlink::WriteTsCrossing(d, crossed) || !logIt) {
                return {};
            }
            std::uint8_t value = 0;
            const bool read = d.Read_register(d.DemodAddress, reg::TSGENERAL, value);
            return [this, crossed, read, value] {
                Log(crossed ? QStringLiteral("STV0910 mode: demod1==> L2 et  demod2==> L1 ")
                            : QStringLiteral("STV0910 mode droit demod1==> L1 et demod2==> L2"));
                if (read) {
                    registerPanel->showRegister(reg::TSGENERAL, value);
                }
            };
        });
    });
    connect(p, &Panel::equaliserChosen, this, [this](quint8 equalcfg) {
        coreRead([this, equalcfg](Stv09xxDriver& d) -> Show {
            if (WritePathRegister(d, reg::EQUALCFG, equalcfg)) {
                return {};
            }
            return [this] { Log(QStringLiteral("problem SetEqualizer")); };
        });
    });
    connect(p, &Panel::constellationProbeChosen, this, [this](int mode, int point) {
        coreRead([this, mode, point](Stv09xxDriver& d) -> Show {
            const bool written = boardlink::WriteConstellModeAndPoint(
                d, static_cast<std::uint8_t>(mode), static_cast<std::uint8_t>(point),
                d.DemodPathOffset);
            std::uint8_t m = 0;
            std::uint8_t pt = 0;
            const bool read = boardlink::ReadConstellModeAndPoint(d, m, pt, d.DemodPathOffset);
            return [this, written, read, m, pt] {
                if (!written) {
                    Log(QStringLiteral("problem changing constell mode or point of measure"));
                }
                if (read) {
                    registerPanel->showConstellationProbe(m, pt);
                }
            };
        });
    });
    connect(p, &Panel::constellationSpeedChosen, this, [this](int speed) {
        coreRead([this, speed](Stv09xxDriver& d) -> Show {
            const bool written = boardlink::WriteConstellSpeed(d, static_cast<std::uint8_t>(speed),
                                                               d.DemodPathOffset);
            std::uint8_t value = 0;
            const bool read = boardlink::ReadConstellSpeed(d, value, d.DemodPathOffset);
            return [this, written, read, value] {
                if (!written) {
                    Log(QStringLiteral("problem changing constell speed"));
                }
                if (read) {
                    registerPanel->showRegister(reg::NOSCFG, value);
                }
            };
        });
    });
    connect(p, &Panel::dumpAsked, this, [this] {
        const std::uint8_t nimType = state.NimType;
        const QDir here = QDir::current();
        coreRead([this, nimType, here](Stv09xxDriver& d) -> Show {
            const auto target = boardlink::dumpTargetFor(nimType);
            if (!target) {
                return {};
            }
            const boardlink::DemodDump demod =
                boardlink::DumpDemodRegisters(d, target->table, d.DemodAddress);
            boardlink::AppendDumpFile(here.filePath(QString::fromLatin1(target->demodFile)),
                                      demod.lines);
            boardlink::AppendDumpFile(here.filePath(QString::fromLatin1(target->tunerFile)),
                                      boardlink::DumpTunerRegisters(d, nimType, demod.gaveUp));
            if (!demod.gaveUp) {
                return {};
            }
            return [this] {
                Log(QStringLiteral("register dump stopped: the demodulator does not answer"));
            };
        });
    });
}

void TfrmMain::readForRegisterPanel(RegisterPanel::Reading what) {
    using R = RegisterPanel::Reading;
    using Show = std::function<void()>;
    using boardlink::ReadPathRegister;
    using boardlink::Stv09xxDriver;
    // One register shown as it is.
    auto one = [this](std::uint16_t address) {
        coreRead([this, address](Stv09xxDriver& d) -> Show {
            std::uint8_t value = 0;
            if (!ReadPathRegister(d, address, value)) {
                return {};
            }
            return [this, address, value] { registerPanel->showRegister(address, value); };
        });
    };
    // A 16-bit symbol-rate word with the rate it stands for at the master clock.
    auto symbolRateWord = [this, what](std::uint16_t high) {
        const double clock = nim.masterClockHz(driver);
        coreRead([this, what, high, clock](Stv09xxDriver& d) -> Show {
            std::uint8_t h = 0;
            std::uint8_t l = 0;
            if (!ReadPathRegister(d, high, h) ||
                !ReadPathRegister(d, static_cast<std::uint16_t>(high + 1), l)) {
                return {};
            }
            const auto word = static_cast<quint16>((h << 8) | l);
            const auto rate = static_cast<qint64>(std::nearbyint(clock / 65536 * word));
            return
                [this, what, word, rate] { registerPanel->showSymbolRateWord(what, word, rate); };
        });
    };
    switch (what) {
        case R::Kdiv78:
            return one(reg::KDIV78);
        case R::Vth78:
            return one(reg::VTH78);
        case R::SymbolRateInit:
            return symbolRateWord(reg::SFRINIT1);
        case R::SymbolRateUp:
            return symbolRateWord(reg::SFRUP1);
        case R::SymbolRateLow:
            return symbolRateWord(reg::SFRLOW1);
        case R::DemodMode:
            return one(reg::DMDCFGMD);
        case R::ViterbiConfig:
            return one(reg::FECM);
        case R::Equaliser:
            return one(reg::EQUALCFG);
        case R::CarrierIncrement:
            return coreRead([this](Stv09xxDriver& d) -> Show {
                std::uint8_t high = 0;
                std::uint8_t low = 0;
                if (!ReadPathRegister(d, reg::CFRINC1, high) ||
                    !ReadPathRegister(d, reg::CFRINC0, low)) {
                    return {};
                }
                return [this, high, low] { registerPanel->showCarrierIncrement(high, low); };
            });
        case R::TimingLockLevels:
            return coreRead([this](Stv09xxDriver& d) -> Show {
                std::uint8_t rise = 0;
                std::uint8_t fall = 0;
                if (!ReadPathRegister(d, reg::TMGTHRISE, rise) ||
                    !ReadPathRegister(d, reg::TMGTHFALL, fall)) {
                    return {};
                }
                return [this, rise, fall] {
                    registerPanel->showRegister(reg::TMGTHRISE, rise);
                    registerPanel->showRegister(reg::TMGTHFALL, fall);
                };
            });
        case R::DerotatorSetup:
            return coreRead([this](Stv09xxDriver& d) -> Show {
                std::uint8_t carcfg = 0;
                if (!ReadPathRegister(d, reg::CARCFG, carcfg)) {
                    return {};
                }
                std::uint8_t car2cfg = 0;
                const bool second = ReadPathRegister(d, reg::CAR2CFG, car2cfg);
                return [this, carcfg, car2cfg, second] {
                    registerPanel->showRegister(reg::CARCFG, carcfg);
                    quietItem(loop.Rgloop1, fieldOf(carcfg, fld::CARCFG_LOOP_ON));
                    loop.CARCFGtxt->setText(hexText(carcfg));
                    if (second) {
                        registerPanel->showRegister(reg::CAR2CFG, car2cfg);
                        quietItem(loop.rgLoop2, fieldOf(car2cfg, fld::CAR2CFG_LOOP_ON));
                        loop.CAR2CFGtxt->setText(hexText(car2cfg));
                    }
                };
            });
        case R::IqSwap:
            return coreRead([this](Stv09xxDriver& d) -> Show {
                std::uint8_t value = 0;
                if (!ReadPathRegister(d, reg::FECM, value)) {
                    return {};
                }
                const bool on = fieldOf(value, fld::FECM_IQ_SWAP) != 0;
                return [this, on] { registerPanel->showIqSwap(on); };
            });
        case R::ConstellationProbe:
            return coreRead([this](Stv09xxDriver& d) -> Show {
                std::uint8_t mode = 0;
                std::uint8_t point = 0;
                if (!boardlink::ReadConstellModeAndPoint(d, mode, point, d.DemodPathOffset)) {
                    return {};
                }
                return [this, mode, point] { registerPanel->showConstellationProbe(mode, point); };
            });
        case R::ConstellationSpeed:
            return coreRead([this](Stv09xxDriver& d) -> Show {
                std::uint8_t value = 0;
                if (!boardlink::ReadConstellSpeed(d, value, d.DemodPathOffset)) {
                    return {};
                }
                return [this, value] { registerPanel->showRegister(reg::NOSCFG, value); };
            });
    }
}

void TfrmMain::writeDerotatorAlgorithms(int loop1Algorithm, int loop2Algorithm, bool withLoop1) {
    using Show = std::function<void()>;
    using boardlink::ReadPathRegister;
    using boardlink::WritePathRegister;
    const int loop1On = std::max(0, loop.Rgloop1->itemIndex());
    const int loop2On = std::max(0, loop.rgLoop2->itemIndex());
    ++LoopWritesAsked;
    coreRead([=, this](boardlink::Stv09xxDriver& d) -> Show {
        std::uint8_t searchState = 0;
        if (!ReadPathRegister(d, reg::DMDISTATE, searchState)) {
            return [this] { Log(QString::fromUtf8("raté1")); };
        }
        const bool stopped = WritePathRegister(d, reg::DMDISTATE, kDemodStopped);
        // A loop's algorithm, and its switch when `loopOn` is not negative.
        auto update = [&d](boardlink::Field algo, int algorithm, boardlink::Field loopSwitch,
                           int loopOn) {
            std::uint8_t value = 0;
            if (!ReadPathRegister(d, algo.Address, value)) {
                return false;
            }
            value = withField(value, algo, static_cast<unsigned>(algorithm));
            if (loopOn >= 0) {
                value = withField(value, loopSwitch, static_cast<unsigned>(loopOn));
            }
            return WritePathRegister(d, algo.Address, value);
        };
        const bool done = (!withLoop1 || update(fld::CARCFG_ALGO, loop1Algorithm,
                                                fld::CARCFG_LOOP_ON, loop1On)) &&
                          update(fld::CAR2CFG_ALGO, loop2Algorithm, fld::CAR2CFG_LOOP_ON,
                                 withLoop1 ? loop2On : -1) &&
                          d.DelayMicroseconds(50'000);
        return [this, stopped, done, searchState] {
            if (!stopped) {
                Log(QString::fromUtf8("raté2"));
            }
            if (!done) {
                return;
            }
            AfficheDerotatorConfig();
            // The state put back, then a search from it.
            coreRead([this, searchState](boardlink::Stv09xxDriver& again) -> Show {
                const bool restored = WritePathRegister(again, reg::DMDISTATE, searchState);
                return [this, restored] {
                    if (!restored) {
                        Log(QString::fromUtf8("raté2"));
                    }
                    MiniSearchClick();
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
    StartSearchClick();
}

void TfrmMain::RgAGC1SpeedClick() {
    const auto period = static_cast<unsigned>(std::max(0, RgAGC1Speed->itemIndex()));
    coreRead([this, period](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        std::uint8_t value = 0;
        if (!boardlink::ReadPathRegister(d, reg::AGC1CN, value) ||
            !boardlink::WritePathRegister(d, reg::AGC1CN,
                                          withField(value, fld::AGC1CN_PWM_PERIOD, period)) ||
            !boardlink::ReadPathRegister(d, reg::AGC1CN, value)) {
            return {};
        }
        return [this, value] { showAGC1Speed(value); };
    });
}

void TfrmMain::getAGC1Speed() {
    coreRead([this](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        std::uint8_t value = 0;
        if (!boardlink::ReadPathRegister(d, reg::AGC1CN, value)) {
            return {};
        }
        return [this, value] { showAGC1Speed(value); };
    });
}

void TfrmMain::showAGC1Speed(std::uint8_t agc1cn) {
    quietItem(RgAGC1Speed, fieldOf(agc1cn, fld::AGC1CN_PWM_PERIOD));
}

}  // namespace frontpanel
