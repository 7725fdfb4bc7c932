/*
 * Keeps the front panel's colour scheme as one constant table. Each entry pairs a control's object
 * name with a colour and a role: background, switch face or text. The table is built at compile
 * time, and colourScheme() hands out a read-only view of it. A control may appear more than once
 * under different roles. For example, StFreqReal takes kReadings as its background and kFound as
 * its text colour.
 */
#include "frontpanel/colour_scheme.h"

#include <array>

namespace frontpanel {

namespace {

// The colours follow SchemeColour's 0x00BBGGRR layout, not 0xRRGGBB. So kCyan's 0xFFFF00 reads as
// blue 0xFF, green 0xFF and red 0x00, and kFound's 0x00FF00 is pure green in either layout.
constexpr std::uint32_t kPanelGrey = 0xD8E9EC;
constexpr std::uint32_t kCyan = 0xFFFF00;
constexpr std::uint32_t kReadings = 0xDCDC5B;
constexpr std::uint32_t kStationGreen = 0xC0DCC0;
constexpr std::uint32_t kFound = 0x00FF00;
constexpr std::uint32_t kVideoGrey = 0xA4A0A0;
constexpr std::uint32_t kBlack = 0x000000;

using enum SchemeRole;

// Class template argument deduction takes the element type and count from the initialisers, so
// adding or removing a row needs no size change. TScroiseBtn appears twice: kReadings is its Face
// and kStationGreen is its Background, so both rows take effect rather than one overriding the
// other.
constexpr std::array kScheme{
    // The form and its grey panels and labels.
    SchemeColour{"TfrmMain", kPanelGrey, Background},
    SchemeColour{"PanelReglages", kPanelGrey, Background},
    SchemeColour{"PanelDecodage", kPanelGrey, Background},
    SchemeColour{"PanelInstruments", kPanelGrey, Background},
    SchemeColour{"ExtraPanel", kPanelGrey, Background},
    // Not named by the scheme, it takes the form's colour: it lies over other panels and must
    // not let them show through.
    SchemeColour{"ExternalPanel", kPanelGrey, Background},
    SchemeColour{"NimNameTxt", kPanelGrey, Background},
    SchemeColour{"KelvarionerNameTxt", kPanelGrey, Background},
    SchemeColour{"calibration_ppmTxt", kPanelGrey, Background},
    SchemeColour{"NbVLCinstancesTxt", kPanelGrey, Background},
    SchemeColour{"NbBufferTxt", kPanelGrey, Background},
    // The memo, the tuner column with everything on it, and the loop and volume controls.
    SchemeColour{"PanelMemo1", kCyan, Background},
    SchemeColour{"PanelCommandesTuner", kCyan, Background},
    SchemeColour{"RgDerotAlgo", kCyan, Background},
    SchemeColour{"RgAGC1Speed", kCyan, Background},
    SchemeColour{"rgAGC2ref", kCyan, Background},
    SchemeColour{"RgIQImbComp", kCyan, Background},
    SchemeColour{"RgPointMeasure", kCyan, Background},
    SchemeColour{"tbAppVolume", kCyan, Background},
    SchemeColour{"ISSCheckBox", kCyan, Background},
    SchemeColour{"AppMuteChk", kCyan, Background},
    SchemeColour{"CheckInfo", kCyan, Background},
    // The frequency, symbol-rate, carrier-width, demodulator-state and memory read-outs.
    SchemeColour{"StFreqReal", kReadings, Background},
    SchemeColour{"stSRlu", kReadings, Background},
    SchemeColour{"SRtrouveTxt", kReadings, Background},
    SchemeColour{"stDeviationSymbolrate", kReadings, Background},
    SchemeColour{"CarrierWidthTxt", kReadings, Background},
    SchemeColour{"DemodStateTxt", kReadings, Background},
    SchemeColour{"RgEquaCfg", kReadings, Background},
    SchemeColour{"EtatIQswapTxt", kReadings, Background},
    SchemeColour{"IValTxt", kReadings, Background},
    SchemeColour{"QvalTxt", kReadings, Background},
    SchemeColour{"CBoxOscilloScale", kReadings, Background},
    SchemeColour{"VoirPhoto", kReadings, Background},
    SchemeColour{"TScroiseBtn", kReadings, Face},
    SchemeColour{"ConstellOnOffButton", kReadings, Face},
    // The station messages and the web report.
    SchemeColour{"MemoStation", kStationGreen, Background},
    SchemeColour{"NblignesStation", kStationGreen, Background},
    SchemeColour{"ChoixImage", kStationGreen, Background},
    SchemeColour{"VilleTxt", kStationGreen, Background},
    SchemeColour{"LocatorTxt", kStationGreen, Background},
    SchemeColour{"Station_IDTxt", kStationGreen, Background},
    SchemeColour{"NbWebErrTxt", kStationGreen, Background},
    SchemeColour{"TxtErrorNumber", kStationGreen, Background},
    SchemeColour{"SizeMemStream", kStationGreen, Background},
    SchemeColour{"TScroiseBtn", kStationGreen, Background},
    // What the search found.
    SchemeColour{"StFreqReal", kFound, Text},
    SchemeColour{"SRtrouveTxt", kFound, Text},
    SchemeColour{"pnlVideo", kVideoGrey, Background},
    SchemeColour{"zConstell", kBlack, Background},
};

}  // namespace

// The table has static storage, so the returned span stays valid for the whole program. Callers
// only read the entries in place.
std::span<const SchemeColour> colourScheme() {
    return kScheme;
}

}  // namespace frontpanel
