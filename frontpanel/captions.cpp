#include "captions.h"

#include <array>

namespace frontpanel {

namespace {

constexpr std::array<Caption, 46> kEnglish{{
    {"StaticText37", "BaseBand Gain"},
    {"StaticText40", "Bandwidth"},
    {"StaticText3", "Frequency"},
    {"StaticText82", "Freq. set:"},
    {"Label15", "Deviation:"},
    {"StaticText83", "Freq --->"},
    {"StaticText101", "Carrier Width:"},
    {"StaticText89", "SR set:"},
    {"StaticText7", "Deviation:"},
    {"StaticText91", "SR --->"},
    {"StaticText9", "TV mode:"},
    {"StaticText15", "compensation speed"},
    {"Seuil", "Referency"},
    {"StaticText61", "AGC1 ="},
    {"StaticText13", "compensation speed"},
    {"StaticText14", "post Nyquist Ref."},
    {"StaticText62", "AGC2 ="},
    {"StaticText29", "Error counter"},
    {"ReconfigBtn", "Reconfig!"},
    {"DirAntenneTxt", "Ant. Dir."},
    {"VilleTxt", "City"},
    {"StaticText76", "Gain"},
    {"StaticText77", "Preamp"},
    {"StaticText78", "Lg Msg"},
    {"StaticText42", "Web Station ID:"},
    {"StaticText21", "Carrier"},
    {"ChoixImage", "Picture"},
    {"RgIQImbComp", "Imbalance"},
    {"StaticText17", "Imbal="},
    {"StaticText64", "PIDs"},
    {"StaticText51", "Width :"},
    {"StaticText52", "Height :"},
    {"StaticText48", "VIDEO"},
    {"StaticText49", "AUDIO"},
    {"Label4", "Program"},
    {"Label5", "infos :"},
    {"Label6", "Lg Pic"},
    {"Label9", "sec"},
    {"RgFormat", "Format"},
    {"RgAffichage", "Zoom"},
    {"GetInfoIni", "Pid from .ini"},
    {"REcordOnOffTxt", "Record"},
    {"CheckInfo", "Info"},
    {"StaticText45", "Audio level"},
    {"VoirPhoto", "Look at Web pictures"},
    {"Label14", "Target dev."},
}};

}  // namespace

std::span<const Caption> englishCaptions() {
    return kEnglish;
}

std::optional<QString> windowTitleFor(std::uint8_t nimType) {
    const char* range = nullptr;
    switch (nimType) {
        case 1:
        case 2:
        case 4:
            range = "650 MHz to 2600 MHz - SRmini=65 kS/s - for Kelvarioner";
            break;
        case 3:
            range = "950 MHz to 2150 MHz - SRmini=65 kS/s - for Kelvarioner";
            break;
        case 5:
        case 6:
            range = "144 MHz to 2450 MHz - SRmini=25 kS/s - for Kelvarioner/Kelvarioner-Nox";
            break;
        case 7:
            range = "650 MHz to 2600 MHz - SRmini=25 kS/s - for Kelvarioner/Kelvarioner-Nox";
            break;
        default:
            return std::nullopt;
    }
    return QStringLiteral("KELVARIONE v1.0.1p - Receiver/Analyser DVB-S/S2 ") +
           QString::fromLatin1(range);
}

}  // namespace frontpanel
