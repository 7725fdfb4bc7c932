#pragma once
// The "Oscar 100" button and what the QO-100 band-plan panel's choices do: a digit pressed arms
// the first-lock preset, a frequency or a symbol-rate preset goes into the tuning entries.

#include <QObject>
#include <memory>

#include "frontpanel/station_actions.h"

class QWidget;

namespace controls {
class TzGradBtn;
}

namespace platform {
class MessageBoxes;
}

namespace receiver {
struct ConfigSetup;
}

namespace frontpanel {

class PanelHost;
class QO100Panel;

class BandPlanPanel : public QObject {
    Q_OBJECT

  public:
    // The button goes on `tunerFrame`; `bandPlan` is the panel it shows and hides.
    BandPlanPanel(PanelHost& host, std::unique_ptr<StationActions> actions,
                  const receiver::ConfigSetup& config, platform::MessageBoxes& boxes,
                  QO100Panel& bandPlan, QWidget* tunerFrame, QObject* parent);
    ~BandPlanPanel() override;

  public slots:
    void Oscar100BtnClick();
    // The band-plan panel's choices: a digit pressed, the frequency it gives, a rate preset.
    void QO100DigitPressed();
    void QO100FrequencyChosen(quint32 kHz);
    void btnConfigureSROscarClick(int preset);

  private:
    PanelHost& m_host;
    std::unique_ptr<StationActions> m_actions;
    const receiver::ConfigSetup& m_config;
    platform::MessageBoxes& m_boxes;
    QO100Panel& m_bandPlan;
    controls::TzGradBtn* Oscar100Btn;
};

}  // namespace frontpanel
