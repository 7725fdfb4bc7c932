/*
 * Builds the hidden extra-settings panel. It holds sliders for the five PLL corrections and two
 * loop exponents, readouts for DC offsets, IQ compensation, equalizer taps and frame noise, and
 * the renderer, VLC and application-sound controls. It also creates the carrier-loop widgets into
 * a CarrierLoopControls struct that the caller owns. User actions leave the panel as signals,
 * while the show methods write values back with the widget's signals blocked so those writes raise
 * nothing. Signals are connected only after every initial value is set, so construction emits
 * nothing. Closing hides the panel and moves it to the host's resting place.
 */
#include "frontpanel/extra_settings_panel.h"

#include <QRadioButton>
#include <QSignalBlocker>

#include "frontpanel/panel_widgets.h"
#include "platform/delphi_format.h"

namespace frontpanel {

using controls::RadioGroup;

// The carrier-loop widgets are parented to this panel and only pointed to from `loop`. Those
// pointers are valid only for as long as the panel lives.
ExtraSettingsPanel::ExtraSettingsPanel(CarrierLoopControls& loop, Host host, QWidget* parent)
    : controls::TzMovePanel(parent), m_host(std::move(host)) {
    setObjectName(QStringLiteral("ExtraPanel"));
    setFrameShape(QFrame::StyledPanel);
    setGeometry(170, 77, 665, 463);
    hide();

    // Readout labels, 150 px wide, in the column at x 504.
    auto text = [this](const char* name, int left, int top) {
        return panelLabel(this, name, left, top, 150);
    };
    StIDCoffsetStatus = text("StIDCoffsetStatus", 504, 206);
    StQDCOffsetStatus = text("StQDCOffsetStatus", 504, 226);
    StIQComp = text("StIQComp", 504, 246);
    StIQQuadra = text("StIQQuadra", 504, 266);

    refreshModcodChk = panelCheck(this, "refreshModcodChk", "R_Modcod", 302, 438);
    // The PLL corrections: maximum and start value of each.
    auto pll = [this](const char* name, int left, int maximum, int value) {
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QString::fromLatin1(name));
        slider->setRange(0, maximum);
        slider->setValue(value);
        slider->setGeometry(left, 418, 90, 16);
        return slider;
    };
    TBarPllcorrQPSK = pll("TBarPllcorrQPSK", 8, 14, 10);
    TBarPllcorrQPSK2 = pll("TBarPllcorrQPSK2", 106, 14, 11);
    TBarPllcorr8PSK = pll("TBarPllcorr8PSK", 204, 12, 10);
    TBarPllcorr16APSK = pll("TBarPllcorr16APSK", 302, 14, 8);
    TBarPllcorr32APSK = pll("TBarPllcorr32APSK", 400, 14, 8);

    // With a maximum of 560 and a grid y step of 56, the scope shows ten horizontal divisions.
    zScope3 = new controls::TzScope(QStringLiteral("zScope3"), this);
    zScope3->setGeometry(504, 32, 150, 60);
    zScope3->setMax(560);
    zScope3->setGridXstep(8);
    zScope3->setGridYstep(56);
    zScope3->setBeam1Color(controls::kClYellow);
    zScope3->setBeam2Color(controls::tcolor(0xFFFF00));
    zScope3->setAutoPush(true);
    zcSpectrum1 = new controls::TzcSpectrum(QStringLiteral("zcSpectrum1"), this);
    zcSpectrum1->setGeometry(504, 96, 120, 50);
    zcSpectrum1->setMax(64);
    // zcSpectrum1 covers 0 to 64 and zcSpectrum2 covers -64 to 0. showEqualizerTaps splits each
    // tap between them by sign.
    zcSpectrum2 = new controls::TzcSpectrum(QStringLiteral("zcSpectrum2"), this);
    zcSpectrum2->setGeometry(504, 150, 120, 50);
    zcSpectrum2->setMin(-64);
    zcSpectrum2->setMax(0);
    for (controls::TzcSpectrum* spectrum : {zcSpectrum1, zcSpectrum2}) {
        spectrum->setNumberOfChannels(8);
        spectrum->setTopSize(0);
    }

    ISSCheckBox = panelCheck(this, "ISSCheckBox", "ISS", 400, 438);
    autoPllCorrQPSK = panelCheck(this, "autoPllCorrQPSK", "auto", 204, 438);
    autoPllCorrQPSK->setChecked(true);
    // The DVB-S loop exponents, written to ACLC/BCLC by the carrier-loop settings.
    auto exponent = [this](const char* name, int left, int value) {
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QString::fromLatin1(name));
        slider->setRange(0, 15);
        slider->setValue(value);
        slider->setGeometry(left, 440, 90, 16);
        return slider;
    };
    TrackBarACLCe = exponent("TrackBarACLCe", 8, 10);
    TrackBarBCLCe = exponent("TrackBarBCLCe", 106, 9);

    buildCarrierLoop(loop);
    FermeExtraPanelBtn = panelButton(this, "FermeExtraPanelBtn", "X", 633, 4);
    FermeExtraPanelBtn->setGeometry(633, 4, 24, 24);
    connect(FermeExtraPanelBtn, &QPushButton::clicked, this,
            &ExtraSettingsPanel::FermeExtraPanelBtnClick);

    // The renderer, libVLC's state and the application's sound are seldom changed while
    // watching.
    RendererTypeRg =
        new controls::RadioGroup(QStringLiteral("RendererTypeRg"), QStringLiteral("Renderer"),
                                 {QStringLiteral("Graph"), QStringLiteral("VLCdll")}, this, 0);
    RendererTypeRg->setGeometry(504, 288, 90, 54);
    LedVLC = new controls::PictureLed(QStringLiteral("LedVLC"), controls::PictureLed::Family::Cyan,
                                      this);
    LedVLC->move(598, 292);
    NbVLCinstancesTxt = panelLabel(this, "NbVLCinstancesTxt", 598, 312, 50);
    NbVLCinstancesTxt->setText(QStringLiteral("0"));
    VLC_AudioMuteChk = panelCheck(this, "VLC_AudioMuteChk", "VLCmute", 504, 346);
    VLC_AudioMuteChk->setFixedWidth(80);
    // VLC mute and the aspect-ratio choice start disabled. The window enables them through
    // setVlcMuteEnabled and setVlcAspectEnabled.
    VLC_AudioMuteChk->setEnabled(false);
    VLCAspectRatioRg = new controls::RadioGroup(
        QStringLiteral("VLCAspectRatioRg"), QStringLiteral("VLC Aspect ratio"),
        {QStringLiteral("4:3"), QStringLiteral("16:9"), QStringLiteral("default")}, this, 2);
    VLCAspectRatioRg->setGeometry(504, 396, 100, 64);
    VLCAspectRatioRg->setEnabled(false);
    AppMuteChk = panelCheck(this, "AppMuteChk", "mute", 586, 346);
    AppMuteChk->setFixedWidth(70);
    tbAppVolume = new QSlider(Qt::Horizontal, this);
    tbAppVolume->setObjectName(QStringLiteral("tbAppVolume"));
    tbAppVolume->setGeometry(504, 370, 150, 22);
    // Volume runs 0 to 65535 and starts at 32768. A tick every 6553 gives ten intervals across the
    // bar.
    tbAppVolume->setRange(0, 65535);
    tbAppVolume->setValue(32768);
    tbAppVolume->setTickInterval(6553);
    tbAppVolume->setTickPosition(QSlider::TicksBelow);

    connect(autoPllCorrQPSK, &controls::TzcCheckBox::OnClick, this,
            [this] { emit autoPllCorrectionChanged(autoPllCorrQPSK->isChecked()); });
    // RadioGroup reports clicks through an assigned callback rather than a Qt connection, so each
    // group has only one handler.
    RendererTypeRg->onClick = [this] { emit rendererChosen(RendererTypeRg->itemIndex()); };
    // QCheckBox::clicked is raised only by user interaction, never by setChecked.
    connect(VLC_AudioMuteChk, &QCheckBox::clicked, this,
            [this] { emit vlcMuteChosen(VLC_AudioMuteChk->isChecked()); });
    VLCAspectRatioRg->onClick = [this] {
        emit vlcAspectRatioChosen(VLCAspectRatioRg->itemIndex());
    };
    connect(AppMuteChk, &QCheckBox::clicked, this,
            [this] { emit appMuteChosen(AppMuteChk->isChecked()); });
    connect(tbAppVolume, &QSlider::valueChanged, this, &ExtraSettingsPanel::appVolumeChosen);
    // Read-backs block the bars' signals, so only real moves leave the panel.
    for (PllCorrection which : {PllCorrection::Qpsk, PllCorrection::Qpsk2, PllCorrection::Psk8,
                                PllCorrection::Apsk16, PllCorrection::Apsk32}) {
        connect(pllBar(which), &QSlider::valueChanged, this,
                [this, which](int value) { emit pllCorrectionChanged(which, value); });
    }
    for (LoopExponent which : {LoopExponent::Alpha, LoopExponent::Beta}) {
        connect(exponentBar(which), &QSlider::valueChanged, this,
                [this, which](int value) { emit loopExponentChanged(which, value); });
    }
}

// All five values are handled by the switch. The fallback to the QPSK bar applies only to a value
// outside the enum.
QSlider* ExtraSettingsPanel::pllBar(PllCorrection which) const {
    switch (which) {
        case PllCorrection::Qpsk:
            return TBarPllcorrQPSK;
        case PllCorrection::Qpsk2:
            return TBarPllcorrQPSK2;
        case PllCorrection::Psk8:
            return TBarPllcorr8PSK;
        case PllCorrection::Apsk16:
            return TBarPllcorr16APSK;
        case PllCorrection::Apsk32:
            return TBarPllcorr32APSK;
    }
    return TBarPllcorrQPSK;
}

QSlider* ExtraSettingsPanel::exponentBar(LoopExponent which) const {
    // Any value other than Alpha gives the Beta bar.
    return which == LoopExponent::Alpha ? TrackBarACLCe : TrackBarBCLCe;
}

int ExtraSettingsPanel::pllCorrection(PllCorrection which) const {
    return pllBar(which)->value();
}

// QSlider clamps to its range. For example, setPllCorrection(Psk8, 14) stores 12 and emits 12 if
// that differs from the current value.
void ExtraSettingsPanel::setPllCorrection(PllCorrection which, int value) {
    pllBar(which)->setValue(value);
}

// The blocker lifts when it goes out of scope at the end of the call, so later user moves are
// reported again.
void ExtraSettingsPanel::showPllCorrection(PllCorrection which, int value) {
    const QSignalBlocker quiet(pllBar(which));
    pllBar(which)->setValue(value);
}

int ExtraSettingsPanel::loopExponent(LoopExponent which) const {
    return exponentBar(which)->value();
}

void ExtraSettingsPanel::setLoopExponent(LoopExponent which, int value) {
    exponentBar(which)->setValue(value);
}

void ExtraSettingsPanel::showLoopExponent(LoopExponent which, int value) {
    const QSignalBlocker quiet(exponentBar(which));
    exponentBar(which)->setValue(value);
}

bool ExtraSettingsPanel::refreshModcod() const {
    return refreshModcodChk->isChecked();
}

void ExtraSettingsPanel::setRefreshModcod(bool on) {
    refreshModcodChk->setChecked(on);
}

// Both offsets are formatted as integers followed by a space.
void ExtraSettingsPanel::showDcOffsets(std::int32_t i, std::int32_t q) {
    StIDCoffsetStatus->setText(platform::delphiFormat(QStringLiteral("%d "), {i}));
    StQDCOffsetStatus->setText(platform::delphiFormat(QStringLiteral("%d "), {q}));
}

void ExtraSettingsPanel::showIqAmplitude(double compensation) {
    StIQComp->setText(platform::delphiFormat(QStringLiteral("%.2f "), {compensation}));
}

void ExtraSettingsPanel::showIqQuadrature(double compensation) {
    StIQQuadra->setText(platform::delphiFormat(QStringLiteral("%.2f "), {compensation}));
}

// Spectrum channels are numbered 1 to 8, while taps are indexed 0 to 7. A positive tap goes to
// zcSpectrum1 with 0 in zcSpectrum2, and any other tap goes to zcSpectrum2 with 0 in zcSpectrum1.
// For example, a tap of -20 shows as 0 and -20.
void ExtraSettingsPanel::showEqualizerTaps(const std::array<std::int32_t, 8>& taps) {
    for (int k = 1; k <= 8; ++k) {
        const std::int32_t tap = taps[std::size_t(k - 1)];
        zcSpectrum1->SetChannel(k, tap > 0 ? tap : 0);
        zcSpectrum2->SetChannel(k, tap > 0 ? 0 : tap);
    }
}

// The scope was set to push on its own, so each call adds a point to the trace.
void ExtraSettingsPanel::showFrameNoise(std::uint16_t noise) {
    zScope3->setChannel1(noise);
}

int ExtraSettingsPanel::renderer() const {
    return RendererTypeRg->itemIndex();
}

void ExtraSettingsPanel::setRenderer(int item) {
    RendererTypeRg->setItemIndex(item);
}

void ExtraSettingsPanel::setRendererEnabled(bool enabled) {
    RendererTypeRg->setEnabled(enabled);
}

// Disables the second radio button that findChildren returns. When the group has fewer than two
// buttons, it does nothing.
void ExtraSettingsPanel::withdrawVlcRenderer() {
    const auto items = RendererTypeRg->findChildren<QRadioButton*>();
    if (items.size() > 1) {
        items[1]->setEnabled(false);
    }
}

// The LED is lit exactly when the count is above zero.
void ExtraSettingsPanel::showVlcInstances(int count) {
    NbVLCinstancesTxt->setText(QString::number(count));
    showVlcLed(count > 0);
}

void ExtraSettingsPanel::showVlcLedOff() {
    showVlcLed(false);
}

// The LED can only be toggled, so m_vlcLedOn mirrors its state. Two calls with `on` set to true
// flip it only once.
void ExtraSettingsPanel::showVlcLed(bool on) {
    if (m_vlcLedOn != on) {
        m_vlcLedOn = on;
        LedVLC->toggle();
    }
}

bool ExtraSettingsPanel::vlcLedOn() const {
    return m_vlcLedOn;
}

void ExtraSettingsPanel::setVlcMuteEnabled(bool enabled) {
    VLC_AudioMuteChk->setEnabled(enabled);
}

bool ExtraSettingsPanel::vlcMuteEnabled() const {
    return VLC_AudioMuteChk->isEnabled();
}

void ExtraSettingsPanel::setVlcAspectEnabled(bool enabled) {
    VLCAspectRatioRg->setEnabled(enabled);
}

bool ExtraSettingsPanel::vlcMuted() const {
    return VLC_AudioMuteChk->isChecked();
}

void ExtraSettingsPanel::showVlcMuted(bool muted) {
    const QSignalBlocker quiet(VLC_AudioMuteChk);
    VLC_AudioMuteChk->setChecked(muted);
}

int ExtraSettingsPanel::vlcAspectRatio() const {
    return VLCAspectRatioRg->itemIndex();
}

void ExtraSettingsPanel::setVlcAspectRatio(int item) {
    VLCAspectRatioRg->setItemIndex(item);
}

bool ExtraSettingsPanel::appMuted() const {
    return AppMuteChk->isChecked();
}

int ExtraSettingsPanel::appVolume() const {
    return tbAppVolume->value();
}

bool ExtraSettingsPanel::autoPllCorrection() const {
    return autoPllCorrQPSK->isChecked();
}

void ExtraSettingsPanel::setAutoPllCorrection(bool on) {
    autoPllCorrQPSK->setChecked(on);
}

// Unchecks ISS and disables it. Nothing in this panel enables it again.
void ExtraSettingsPanel::disableISS() {
    ISSCheckBox->setChecked(false);
    ISSCheckBox->setEnabled(false);
}

// The bars share one column at x 386, 110 px wide. All widgets are children of the panel, but the
// caller's struct holds the pointers.
void ExtraSettingsPanel::buildCarrierLoop(CarrierLoopControls& c) {
    QWidget* panel = this;
    auto bar = [panel](const char* name, int minimum, int maximum, int value, int top) {
        auto* s = new QSlider(Qt::Horizontal, panel);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(minimum, maximum);
        s->setValue(value);
        s->setGeometry(386, top, 110, 16);
        return s;
    };
    auto text = [panel](const char* name, int left, int top) {
        return panelLabel(panel, name, left, top, 80);
    };
    // Eight bit boxes in two columns of four: n/4 picks the column at x 386 or 442, and n%4 picks
    // the row at 322 plus 20 per row. Bit 5 sits at x 442, y 342. Only bits 2 and 6 start checked.
    for (int n = 0; n < 8; ++n) {
        const QByteArray name = "bit" + QByteArray::number(n);
        c.bit[n] = panelCheck(panel, name.constData(), name.constData(), 386 + (n / 4) * 56,
                              322 + (n % 4) * 20);
        c.bit[n]->setFixedWidth(54);
        c.bit[n]->setChecked(n == 6 || n == 2);
    }
    // Rows at y 212 to 302, spaced 18 px apart. RTCalpha alone starts its range at 1.
    c.TrackBarACLCm = bar("TrackBarACLCm", 0, 3, 1, 212);
    c.TrackBarBCLCm = bar("TrackBarBCLCm", 0, 3, 2, 230);
    c.TrackBarCarFreqExp = bar("TrackBarCarFreqExp", 0, 15, 1, 248);
    c.TrackBarCarFreqBeta = bar("TrackBarCarFreqBeta", 0, 15, 11, 266);
    c.TrackBarRTCalpha = bar("TrackBarRTCalpha", 1, 8, 6, 284);
    c.TrackBarRTCbeta = bar("TrackBarRTCbeta", 0, 8, 8, 302);
    // Height is 20 plus 16 per item, so the eight-item CFR2CFR1beta group is 148 px tall. Width
    // defaults to 110 unless given.
    auto group = [panel](const char* name, const char* caption, QStringList items, int start,
                         int left, int top, int width = 110) {
        auto* g = new RadioGroup(QString::fromLatin1(name), QString::fromLatin1(caption), items,
                                 panel, start);
        g->setGeometry(left, top, width, 20 + 16 * static_cast<int>(items.size()));
        return g;
    };
    const QStringList offOn = {QStringLiteral("Off"), QStringLiteral("On")};
    const QStringList modes = {QStringLiteral("Off"), QStringLiteral("On"),
                               QStringLiteral("Off last"), QStringLiteral("On fixed")};
    c.Rgloop1 = group("Rgloop1", "loop1", offOn, 1, 386, 8);
    c.rgLoop2 = group("rgLoop2", "loop2", offOn, 1, 386, 64);
    c.CFR2CFR1betaRg = group("CFR2CFR1betaRg", "CFR2CFR1beta",
                             {QStringLiteral("transfert stopped"), QStringLiteral("1/64"),
                              QStringLiteral("1/32"), QStringLiteral("1/16"), QStringLiteral("1/8"),
                              QStringLiteral("1/4"), QStringLiteral("1/2"), QStringLiteral("1/1")},
                             2, 96, 248, 164);
    c.IQmode = group("IQmode", "IQmode",
                     {QStringLiteral("Auto"), QStringLiteral("Auto+reset"),
                      QStringLiteral("normal"), QStringLiteral("inverted")},
                     0, 268, 8);
    c.RgDCoffsetComp = group("RgDCoffsetComp", "DCOffset", modes, 0, 268, 96);
    c.RgIQImbComp = group("RgIQImbComp", "Ampli", modes, 0, 268, 184);
    c.RgQuadComp = group("RgQuadComp", "Quadrature", modes, 0, 268, 272);
    c.S2CAR2CenterRg = group("S2CAR2CenterRg", "S2CAR2Center",
                             {QStringLiteral("desabled"), QStringLiteral("enabled")}, 1, 268, 360);
    c.Carrier23modeRg =
        group("Carrier23modeRg", "Carrier23mode",
              {QStringLiteral("standard formula"), QStringLiteral("intermediate formula"),
               QStringLiteral("--"), QStringLiteral("Carrier3 disabled")},
              2, 96, 8, 164);
    c.BDampliFmodeRg = group("BDampliFmodeRg", "BDampliFmode",
                             {QStringLiteral("low speed"), QStringLiteral("mean speed"),
                              QStringLiteral("high speed"), QStringLiteral("no increase")},
                             2, 386, 120);
    c.Carrier3AlphaRg =
        group("Carrier3AlphaRg", "Carrier3Alpha",
              {QStringLiteral("Automatic keep"), QStringLiteral("Automatic compens"),
               QStringLiteral("Automatic adjust"), QStringLiteral("Manual A3=A2*2"),
               QStringLiteral("Manual A3=A2"), QStringLiteral("Manual A3=A2/1.25"),
               QStringLiteral("Manual A3=A2/1.5"), QStringLiteral("Manual A3=A2/1.75")},
              2, 96, 96, 164);
    // Labels run down the column at x 8 in 18 px steps. The row counter advances after each use,
    // so the twentieth label, CFRlowTxt, sits at y 350.
    int row = 0;
    auto next = [&row, &text](const char* name) { return text(name, 8, 8 + 18 * row++); };
    c.CARCFGtxt = next("CARCFGtxt");
    c.CAR2CFGtxt = next("CAR2CFGtxt");
    c.CARFREQtxt = next("CARFREQtxt");
    c.DerotCoarseTxt = next("DerotCoarseTxt");
    c.CARHDRtxt = next("CARHDRtxt");
    c.ACLCmanTxt = next("ACLCmanTxt");
    c.ACLCexpTxt = next("ACLCexpTxt");
    c.BCLCmanTxt = next("BCLCmanTxt");
    c.BCLCexpTxt = next("BCLCexpTxt");
    c.PllcorrQPSKTxt = next("PllcorrQPSKTxt");
    c.CAR3CFGtxt = next("CAR3CFGtxt");
    c.RTCtxt = next("RTCtxt");
    c.CFRICFGtxt = next("CFRICFGtxt");
    c.CarrierRiseTxt = next("CarrierRiseTxt");
    c.CarrierFallTxt = next("CarrierFallTxt");
    c.GAUSSR0Txt = next("GAUSSR0Txt");
    c.CFR2CFR1txt = next("CFR2CFR1txt");
    c.AGC1CFGtxt = next("AGC1CFGtxt");
    c.CFRupTxt = next("CFRupTxt");
    c.CFRlowTxt = next("CFRlowTxt");
    // The carrier rise and fall and GAUSSR0 as bars, and CARHDR again, where the panel has room.
    auto readBar = [panel](const char* name, int left, int top, int width) {
        auto* s = new QSlider(Qt::Horizontal, panel);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(0, 255);
        s->setGeometry(left, top, width, 16);
        return s;
    };
    c.CarrierRiseBar = readBar("CarrierRiseBar", 8, 372, 80);
    c.CarrierfallBar = readBar("CarrierfallBar", 386, 402, 110);
    c.GaussR0Bar = readBar("GaussR0Bar", 504, 8, 120);
    c.CARHDRdoublonTxt = panelLabel(panel, "CARHDRdoublonTxt", 626, 100, 28);
}

// The panel is moved back to the host's resting place after hiding, so the next show starts there.
// closed is emitted last.
void ExtraSettingsPanel::FermeExtraPanelBtnClick() {
    hide();
    move(m_host.restingPlace());
    emit closed();
}

}  // namespace frontpanel
