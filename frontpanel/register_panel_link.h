#pragma once
// Runs the register panel's choices and readings on the chip through the core, and shows what
// the chip holds back on the panel (and on the carrier loop's controls).

#include <QObject>

#include "frontpanel/register_panel.h"

class QWidget;

namespace frontpanel {

class DebugPanel;
class PanelHost;
struct CarrierLoopControls;

class RegisterPanelLink : public QObject {
    Q_OBJECT

  public:
    // Builds the register panel on `debugFrame`, on its right.
    RegisterPanelLink(PanelHost& host, const CarrierLoopControls& loop, const DebugPanel& debug,
                      QWidget* debugFrame);

    RegisterPanel* panel() const { return m_panel; }

  public slots:
    void readForRegisterPanel(frontpanel::RegisterPanel::Reading what);
    void writeDerotatorAlgorithms(int loop1Algorithm, int loop2Algorithm, bool withLoop1);

  signals:
    // A loop write is on its way to the chip: older read-backs are stale.
    void loopWriteAsked();
    // DMDCFGMD was written back as it was: the carrier deviation limit it sets is shown again.
    void demodModeRestored();
    // The loops' algorithms were written; then the search state is put back and a search runs.
    void derotatorAlgorithmsWritten();
    void searchStateRestored();

  private:
    void connectRegisterPanel();

    PanelHost& m_host;
    CarrierLoopControls loop;
    const DebugPanel& m_debug;
    RegisterPanel* m_panel;
};

}  // namespace frontpanel
