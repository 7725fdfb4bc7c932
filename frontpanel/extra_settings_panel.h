#pragma once
// The movable extra panel: the carrier-loop and PLL-correction controls, the I/Q and equaliser
// read-outs, the renderer choice with libVLC's state, and the application's sound. The panel
// builds and places its controls; the window's handlers drive them.

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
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
        // The panel was closed: the glass frame may come back.
        std::function<void()> closed;
    };

    // The carrier-loop controls are built into `loop`, the set the window and the register
    // panel share.
    ExtraSettingsPanel(CarrierLoopControls& loop, Host host, QWidget* parent);

    void FermeExtraPanelBtnClick();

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
    controls::TzcCheckBox* ISSCheckBox;
    controls::TzcCheckBox* autoPllCorrQPSK;
    QSlider* TrackBarACLCe;
    QSlider* TrackBarBCLCe;
    // The equaliser scope and the two spectra.
    controls::TzScope* zScope3;
    controls::TzcSpectrum* zcSpectrum1;
    controls::TzcSpectrum* zcSpectrum2;
    QPushButton* FermeExtraPanelBtn;
    // Renderer, libVLC and sound.
    controls::RadioGroup* RendererTypeRg;
    controls::PictureLed* LedVLC;
    QLabel* NbVLCinstancesTxt;
    controls::TzcCheckBox* VLC_AudioMuteChk;
    controls::RadioGroup* VLCAspectRatioRg;
    controls::TzcCheckBox* AppMuteChk;
    QSlider* tbAppVolume;

  private:
    void buildCarrierLoop(CarrierLoopControls& c);

    Host m_host;
};

}  // namespace frontpanel
