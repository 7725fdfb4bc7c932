#pragma once
// The movable extra panel: the carrier-loop and PLL-correction controls, the I/Q and equaliser
// read-outs, the renderer choice with libVLC's state, and the application's sound. The user's
// choices leave as signals; the carrier-loop controls it builds are the carrier loop panel's to
// drive.

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <array>
#include <cstdint>
#include <functional>

#include "controls/bar_spectrum.h"
#include "controls/flat_edit.h"
#include "controls/picture_led.h"
#include "controls/radio_group.h"
#include "controls/scope.h"
#include "controls/toolkit.h"
#include "frontpanel/carrier_loop_controls.h"

namespace frontpanel {

class ExtraSettingsPanel : public controls::TzMovePanel {
    Q_OBJECT

  public:
    // What the panel uses of the main window.
    struct Host {
        // Where the panel waits while closed: right of the decoding column.
        std::function<QPoint()> restingPlace;
    };

    // The carrier-loop controls are built into `loop`, the set the carrier loop panel takes over.
    ExtraSettingsPanel(CarrierLoopControls& loop, Host host, QWidget* parent);

    // The renderer: item 0 the graph, 1 libVLC. Set from code, it runs as a user's choice.
    int renderer() const;
    void setRenderer(int item);
    void setRendererEnabled(bool enabled);
    // libVLC is no longer offered as renderer.
    void withdrawVlcRenderer();
    // libVLC's instance count, with its LED lit while there is one.
    void showVlcInstances(int count);
    void showVlcLedOff();
    void showVlcLed(bool on);
    bool vlcLedOn() const;
    // Whether `led` is libVLC's LED, for the window's map of lamps to levels.
    bool isVlcLed(const controls::PictureLed* led) const { return led == LedVLC; }
    // libVLC's mute box and aspect group, usable while a player runs.
    void setVlcMuteEnabled(bool enabled);
    bool vlcMuteEnabled() const;
    void setVlcAspectEnabled(bool enabled);
    bool vlcMuted() const;
    // The player's own mute state, shown without counting as a user's choice.
    void showVlcMuted(bool muted);
    // 0 "4:3", 1 "16:9", 2 "default". Set from code, it runs as a user's choice.
    int vlcAspectRatio() const;
    void setVlcAspectRatio(int item);
    // The application's sound.
    bool appMuted() const;
    int appVolume() const;
    // The "auto" box of the QPSK PLL correction: the loop exponents follow the symbol rate.
    bool autoPllCorrection() const;
    void setAutoPllCorrection(bool on);
    // ISS detection unchecked and out of reach.
    void disableISS();

    // The PLL corrections of the constellations: the QPSK one is the DVB-S alpha exponent, the
    // others the DVB-S2 alpha exponents.
    enum class PllCorrection { Qpsk, Qpsk2, Psk8, Apsk16, Apsk32 };
    Q_ENUM(PllCorrection)
    // The DVB-S loop exponents; alpha follows the QPSK correction.
    enum class LoopExponent { Alpha, Beta };
    Q_ENUM(LoopExponent)
    int pllCorrection(PllCorrection which) const;
    // Moved from code as a user would: the change is signalled when the position changes.
    void setPllCorrection(PllCorrection which, int value);
    // A read-back: shown without counting as a change.
    void showPllCorrection(PllCorrection which, int value);
    int loopExponent(LoopExponent which) const;
    void setLoopExponent(LoopExponent which, int value);
    void showLoopExponent(LoopExponent which, int value);
    // "R_Modcod": the MODCOD is shown and optimised again at each statistics refresh.
    bool refreshModcod() const;
    void setRefreshModcod(bool on);

    // The I/Q read-outs: DC offsets, amplitude and quadrature compensations.
    void showDcOffsets(std::int32_t i, std::int32_t q);
    void showIqAmplitude(double compensation);
    void showIqQuadrature(double compensation);
    // The equaliser's eight taps: positive ones on the upper spectrum, negative on the lower.
    void showEqualizerTaps(const std::array<std::int32_t, 8>& taps);
    // The noise of the last frame, pushed onto the equaliser scope.
    void showFrameNoise(std::uint16_t noise);

  signals:
    // "X" closed the panel: the glass frame may come back.
    void closed();
    void rendererChosen(int item);
    // The "auto" box changed, by the user or by a setting.
    void autoPllCorrectionChanged(bool on);
    void vlcMuteChosen(bool muted);
    void vlcAspectRatioChosen(int item);
    void appMuteChosen(bool muted);
    void appVolumeChosen(int position);
    // A correction or a loop exponent moved, by the user or from code; never by a read-back.
    void pllCorrectionChanged(frontpanel::ExtraSettingsPanel::PllCorrection which, int value);
    void loopExponentChanged(frontpanel::ExtraSettingsPanel::LoopExponent which, int value);

  private:
    void buildCarrierLoop(CarrierLoopControls& c);
    void FermeExtraPanelBtnClick();
    QSlider* pllBar(PllCorrection which) const;
    QSlider* exponentBar(LoopExponent which) const;

    Host m_host;
    // The equaliser and I/Q compensation states.
    QLabel* StIDCoffsetStatus;
    QLabel* StQDCOffsetStatus;
    QLabel* StIQComp;
    QLabel* StIQQuadra;
    // PLL corrections, DVB-S loop exponents and the MODCOD switches.
    controls::TzcCheckBox* refreshModcodChk;
    QSlider* TBarPllcorrQPSK;
    QSlider* TBarPllcorrQPSK2;
    QSlider* TBarPllcorr8PSK;
    QSlider* TBarPllcorr16APSK;
    QSlider* TBarPllcorr32APSK;
    QSlider* TrackBarACLCe;
    QSlider* TrackBarBCLCe;
    // The equaliser scope and the two spectra.
    controls::TzScope* zScope3;
    controls::TzcSpectrum* zcSpectrum1;
    controls::TzcSpectrum* zcSpectrum2;
    controls::TzcCheckBox* ISSCheckBox;
    controls::TzcCheckBox* autoPllCorrQPSK;
    QPushButton* FermeExtraPanelBtn;
    // Renderer, libVLC and sound.
    controls::RadioGroup* RendererTypeRg;
    controls::PictureLed* LedVLC;
    bool m_vlcLedOn = false;
    QLabel* NbVLCinstancesTxt;
    controls::TzcCheckBox* VLC_AudioMuteChk;
    controls::RadioGroup* VLCAspectRatioRg;
    controls::TzcCheckBox* AppMuteChk;
    QSlider* tbAppVolume;
};

}  // namespace frontpanel
