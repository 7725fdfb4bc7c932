/*
 * Holds the caption table that pairs each control's object name with its English and French
 * caption. It also builds the window titles. captionTable hands out the table as a read-only span
 * for the caller to apply in the chosen language. designWindowTitle is the fixed title of the
 * form. windowTitleFor builds a title from the NIM type, or returns nothing so that the design
 * title stays.
 */
#include "frontpanel/captions.h"

#include <array>

namespace frontpanel {

namespace {

// Control, English caption, French design caption.
constexpr std::array<Caption, 46> kCaptions{{
    {"StaticText37", "BaseBand Gain", "Gain bande de base"},
    {"StaticText40", "Bandwidth", "Bande passante"},
    {"StaticText3", "Frequency", "Fréquence"},
    {"StaticText82", "Freq. set:", "Fréq. mise:"},
    {"Label15", "Deviation:", "Déviation:"},
    {"StaticText83", "Freq --->", "Fréq --->"},
    {"StaticText101", "Carrier Width:", "Largeur porteuse:"},
    {"StaticText89", "SR set:", "SR mis:"},
    {"StaticText7", "Deviation:", "Déviation:"},
    {"StaticText91", "SR --->", "SR --->"},
    {"StaticText9", "TV mode:", "Mode TV:"},
    {"StaticText15", "compensation speed", "vit. compensation"},
    {"Seuil", "Referency", "Seuil"},
    {"StaticText61", "AGC1 =", "AGC1 ="},
    {"StaticText13", "compensation speed", "vit. compensation"},
    {"StaticText14", "post Nyquist Ref.", "Réf. après Nyquist"},
    {"StaticText62", "AGC2 =", "AGC2 ="},
    {"StaticText29", "Error counter", "Compteur d'erreurs"},
    {"ReconfigBtn", "Reconfig!", "Reconfig !"},
    {"DirAntenneTxt", "Ant. Dir.", "Dir. antenne"},
    {"VilleTxt", "City", "Ville"},
    {"StaticText76", "Gain", "Gain"},
    {"StaticText77", "Preamp", "Préampli"},
    {"StaticText78", "Lg Msg", "Lg Msg"},
    {"StaticText42", "Web Station ID:", "ID station Web:"},
    {"StaticText21", "Carrier", "Porteuse"},
    {"ChoixImage", "Picture", "Image"},
    {"RgIQImbComp", "Imbalance", "Ampli"},
    {"StaticText17", "Imbal=", "Déséq.="},
    {"StaticText64", "PIDs", "PIDs"},
    {"StaticText51", "Width :", "Largeur :"},
    {"StaticText52", "Height :", "Hauteur :"},
    {"StaticText48", "VIDEO", "VIDÉO"},
    {"StaticText49", "AUDIO", "AUDIO"},
    {"Label4", "Program", "Programme"},
    {"Label5", "infos :", "infos :"},
    {"Label6", "Lg Pic", "Lg Img"},
    {"Label9", "sec", "sec"},
    {"RgFormat", "Format", "Format"},
    {"RgAffichage", "Zoom", "Zoom"},
    {"GetInfoIni", "Pid from .ini", "Pid du .ini"},
    {"REcordOnOffTxt", "Record", "Enregistrer"},
    {"CheckInfo", "Info", "info"},
    {"StaticText45", "Audio level", "Niveau audio"},
    {"VoirPhoto", "Look at Web pictures", "Voir images Web"},
    {"Label14", "Target dev.", "Dév. cible"},
}};

}  // namespace

// The span views the namespace-level constexpr array, so it stays valid for the whole run and
// never copies the table.
std::span<const Caption> captionTable() {
    return kCaptions;
}

// The title ends with a carriage return and line feed exactly as written in the literal.
QString designWindowTitle() {
    return QStringLiteral(
        "Kelvarione-  Récepteur / Analyseur DVB-S/S2 - Version 1.0.1p pour Kelvarioner ou "
        "Kelvarioner-Nox\r\n");
}

// Types 1, 2 and 4 share one range text, and 5 and 6 share another. Type 0, and any type above 7,
// returns nullopt.
std::optional<QString> windowTitleFor(std::uint8_t nimType) {
    const char* range = nullptr;
    // Each case only picks the range text; the common prefix is added once at the end, so a new
    // type needs just one more case.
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
    // Every range literal is plain ASCII, so fromLatin1 reproduces it unchanged; for example, type
    // 3 appends the 950–2150 MHz text after the fixed prefix.
    return QStringLiteral("KELVARIONE v1.0.1p - Receiver/Analyser DVB-S/S2 ") +
           QString::fromLatin1(range);
}

}  // namespace frontpanel
