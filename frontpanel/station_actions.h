#pragma once
// What a station message, a memory or the band plan changes on the rest of the front panel:
// the tuning entries, the reception choices and the PID entries, which other panels own. The
// window answers each with its own controls and handlers, in the order they are called.

#include <QString>
#include <cstdint>
#include <memory>

#include "receiver/stations/solo_setup.h"
#include "receiver/stations/station_apply.h"

namespace frontpanel {

class TfrmMain;

class StationActions {
  public:
    virtual ~StationActions() = default;

    // The front panel as a message's retune is weighed, and as a memory write finds it.
    virtual receiver::StationTuningFacts stationTuningFacts() const = 0;
    virtual receiver::MemoryInputs memoryInputs() const = 0;
    // Set-up facts read as they are needed.
    virtual bool debugPanelVisible() const = 0;
    virtual std::uint8_t localAddressCount() const = 0;
    virtual int fecModeItem() const = 0;
    virtual bool lnbSupplyEnabled() const = 0;
    virtual int lnbSupplyItem() const = 0;
    virtual bool autoPidArmed() const = 0;
    virtual QString stationName() const = 0;

    // The tuning entries, and their handlers.
    virtual void setFrequencyEntry(const QString& text) = 0;
    virtual void setLnbOffsetEntry(const QString& text) = 0;
    virtual void frequencyEntered() = 0;
    virtual void setSymbolRateEntry(const QString& text) = 0;
    virtual void symbolRateEntered() = 0;

    // Reception choices, each through its control (and so its handler).
    virtual void chooseFecMode(int item) = 0;
    virtual void chooseRfInput(int item) = 0;
    virtual void chooseLnbSupply(int item) = 0;
    virtual void chooseTone(int item) = 0;
    virtual void chooseStandard(int item) = 0;
    virtual void chooseDvbsFec(int item) = 0;
    virtual void setWideScan(bool on) = 0;
    virtual void setLowSr(bool on) = 0;
    virtual void setDoppler(bool on) = 0;
    virtual void choosePictureFormat(int item) = 0;

    // The PID entries and the automatic PID detection.
    virtual void disarmAutoPid() = 0;
    virtual void pidsFromSettings() = 0;
    virtual void setPidEntries(const QString& videoPid, const QString& audioPid) = 0;
    virtual void chooseVideoCodec(int item) = 0;
    virtual void chooseAudioCodec(int item) = 0;
    virtual void pidsEntered() = 0;

    // The station's name (with the payload diagram's title) and provider as shown.
    virtual void showStationName(const QString& name) = 0;
    virtual void showProvider(const QString& provider) = 0;
    // A memory's programme becomes the first of the programme buttons.
    virtual void keepAsFirstProgram(const receiver::SoloSetup& memory) = 0;
};

// The window's answers.
std::unique_ptr<StationActions> windowStationActions(TfrmMain& window);

}  // namespace frontpanel
