// The window's answers to what station messages, memories and the band plan change: its own
// controls and handlers, called as the message or memory asks.

#include "frontpanel/station_actions.h"
#include "frontpanel/tfrmmain.h"

namespace frontpanel {

// Adapts the main window to the StationActions interface so that station messages, memories and
// the band plan can read and drive its controls. Each read gathers values into a
// StationTuningFacts or MemoryInputs snapshot, built fresh on each call. The values come from the
// window's tuning, symbol-rate, search, programs, FEC, LNB, NIM and playback parts and from the
// link. Each write goes to one setter or handler of those parts. The entry setters and the
// frequencyEntered, symbolRateEntered and pidsEntered calls are separate methods, so the caller
// decides when the change handlers run after it fills the entries.
class WindowStationActions final : public StationActions {
  public:
    // The window is held by reference and not owned, so it must outlive this object.
    explicit WindowStationActions(TfrmMain& window) : w(window) {}

    // The snapshot mixes several sources. Frequency, LNB offset and symbol rate are the raw entry
    // texts, not parsed numbers. The offset flag comes from the shown readouts. The symbol rate in
    // kS, the NIM profile, the NIM type and the ppm come from the link. The range bounds are the
    // window's tuning limits.
    receiver::StationTuningFacts stationTuningFacts() const override {
        receiver::StationTuningFacts f;
        f.FrequencyText = w.m_tuning->frequencyText();
        f.LnbOffsetText = w.m_tuning->lnbOffsetText();
        f.SymbolRateText = w.m_tuning->symbolRateText();
        f.OffsetSubtracted = w.m_readouts->shown().OffsetSubtracted;
        f.SymbolRateKs = w.m_link.tuningState().SymbolRateKs;
        f.LowSrChecked = w.m_symbolRate->lowSymbolRateChecked();
        f.SymbolRateMin = w.m_symbolRate->symbolRateMinSps();
        f.Stv0910 = w.m_link.nimProfile().isStv0910();
        f.Debug = w.debugPanelVisible();
        f.NimType = w.m_link.receiverState().NimType;
        f.Ppm = w.m_link.receiverState().PpmCalibration;
        f.RangeMinKhz = w.TuningRangeMinKhz;
        f.RangeMaxKhz = w.TuningRangeMaxKhz;
        return f;
    }

    // The snapshot for storing a memory mixes entry texts, combo item indexes, checkbox states and
    // shown readouts. The timing lock and the found and offset symbol rates record what the
    // receiver holds at the moment of the call.
    receiver::MemoryInputs memoryInputs() const override {
        receiver::MemoryInputs in;
        in.ProgramName = w.m_programs->programName();
        in.Provider = w.m_programs->providerName();
        in.FrequencyText = w.m_tuning->frequencyText();
        in.LnbOffsetText = w.m_tuning->lnbOffsetText();
        in.Doppler = w.m_search->doppler();
        in.SymbolRateText = w.m_tuning->symbolRateText();
        in.WideScan = w.m_search->wideScan();
        in.TimingLock = w.m_link.lockLevels().TimingLock;
        in.SymbolRateFoundSps = w.m_symbolRate->symbolRateFoundSps();
        in.SymbolRateOffsetSps = w.m_symbolRate->symbolRateOffsetSps();
        in.LowSr = w.m_symbolRate->lowSymbolRateChecked();
        in.DvbModeItem = w.fecPanel->dvbModeItem();
        in.StandardText = w.m_readouts->shown().StandardText;
        in.FecText = w.m_readouts->shown().Fec;
        in.RfInputItem = w.m_nim->rfInputItem();
        in.LnbVoltItem = w.m_lnb->voltageItem();
        in.ToneItem = w.m_lnb->toneItem();
        in.VideoPidText = w.m_programs->videoPidText();
        in.AudioPidText = w.m_programs->audioPidText();
        in.VideoCodecItem = w.m_playback->videoCodecItem();
        in.AudioCodecItem = w.m_playback->audioCodecItem();
        in.PictureFormatItem = w.m_playback->formatItem();
        return in;
    }

    bool debugPanelVisible() const override { return w.debugPanelVisible(); }
    std::uint8_t localAddressCount() const override {
        return w.m_streamOutputs->localAddressCount();
    }
    int fecModeItem() const override { return w.fecPanel->fecModeItem(); }
    bool lnbSupplyEnabled() const override { return w.m_lnb->voltageChoiceEnabled(); }
    int lnbSupplyItem() const override { return w.m_lnb->voltageItem(); }
    bool autoPidArmed() const override { return w.m_programs->autoPidArmed(); }
    // The station name is the programs part's current program name, the same value memoryInputs
    // stores as ProgramName.
    QString stationName() const override { return w.m_programs->programName(); }

    void setFrequencyEntry(const QString& text) override { w.m_tuning->setFrequencyText(text); }
    void setLnbOffsetEntry(const QString& text) override { w.m_tuning->setLnbOffsetText(text); }
    void frequencyEntered() override { w.m_tuning->mskFrequencyChange(); }
    void setSymbolRateEntry(const QString& text) override { w.m_tuning->setSymbolRateText(text); }
    void symbolRateEntered() override { w.m_symbolRate->mskSymbolRateChange(); }

    void chooseFecMode(int item) override { w.fecPanel->chooseFecMode(item); }
    void chooseRfInput(int item) override { w.m_nim->chooseRfInput(item); }
    void chooseLnbSupply(int item) override { w.m_lnb->setVoltageItem(item); }
    void chooseTone(int item) override { w.m_lnb->setToneItem(item); }
    void chooseStandard(int item) override { w.fecPanel->chooseDvbMode(item); }
    void chooseDvbsFec(int item) override { w.fecPanel->chooseDvbsRate(item); }
    void setWideScan(bool on) override { w.m_search->setWideScan(on); }
    void setLowSr(bool on) override { w.m_symbolRate->setLowSymbolRateChecked(on); }
    void setDoppler(bool on) override { w.m_search->setDoppler(on); }
    void choosePictureFormat(int item) override { w.m_playback->setFormatItem(item); }

    void disarmAutoPid() override { w.m_programs->setAutoPid(false); }
    void pidsFromSettings() override { w.m_programs->PidFromIni(); }
    void setPidEntries(const QString& videoPid, const QString& audioPid) override {
        w.m_programs->setPidEntries(videoPid, audioPid);
    }
    void chooseVideoCodec(int item) override { w.m_playback->setVideoCodecItem(item); }
    void chooseAudioCodec(int item) override { w.m_playback->setAudioCodecItem(item); }
    void pidsEntered() override { w.m_programs->mskPidChange(); }

    // The name goes both to the programs part and to the transport-stream statistics as their
    // payload title.
    void showStationName(const QString& name) override {
        w.m_programs->showProgramName(name);
        w.m_tsStatistics->setPayloadTitle(name);
    }
    void showProvider(const QString& provider) override { w.m_programs->showProvider(provider); }
    void keepAsFirstProgram(const receiver::SoloSetup& m) override {
        // This needs at least one row in the saved program list, because column 3 of the first row
        // picks the colour: "Mpeg2" gives ColourMpeg2, "H264" gives ColourLightGreen and anything
        // else gives ColourGreen. The colour follows that saved row, not the CodecVideo of the
        // memory passed in.
        const QString& firstCodec = w.programs.IniProgramList[0][3];
        w.m_programs->setFirstProgram(
            {m.NomStation, m.PIDvideo, m.PIDaudio, m.CodecVideo, m.CodecAudio, m.Provider},
            firstCodec == QStringLiteral("Mpeg2")  ? stream::ColourMpeg2
            : firstCodec == QStringLiteral("H264") ? stream::ColourLightGreen
                                                   : stream::ColourGreen);
    }

  private:
    TfrmMain& w;
};

// Returns an owning pointer, and the window passed in must stay alive as long as the returned
// object.
std::unique_ptr<StationActions> windowStationActions(TfrmMain& window) {
    return std::make_unique<WindowStationActions>(window);
}

}  // namespace frontpanel
