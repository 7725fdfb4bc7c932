#pragma once
// The board's small displays (OLED and Digole): their set-up and start screen at start-up, and
// the values the front panel writes to them when they change.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

#include "receiver/settings/config_setup.h"

namespace boardlink {
enum class DisplayValue : std::uint8_t;
}

namespace frontpanel {

class PanelHost;

class ExternalDisplaysLink : public QObject {
    Q_OBJECT

  public:
    // What the displays show, read from the window when written.
    struct Sources {
        std::function<bool()> inputB;
        std::function<QString()> frequencyText;
        std::function<QString()> symbolRateText;
        std::function<QString()> cnText;
    };

    ExternalDisplaysLink(PanelHost& host, const receiver::ConfigSetup& config, Sources sources,
                         QObject* parent = nullptr);

    // The external displays found at start-up.
    const receiver::Displays& externalDisplays() const { return displays; }

  public slots:
    // The settings' presence flags on the boards that carry the displays' connector.
    void lookForDisplays(const receiver::ConfigSetup& config, const receiver::ReceiverState& board);
    // Set-up and start screen, and each value written on change.
    void ExternalDisplays();
    void displayTuner();
    void displayFrequency();
    void displaySymbolRate();
    void displayLevel(int levelDbm);
    void displayMer();
    // The displays tried again from their next write on (on the core's thread).
    void rearmDisplays();

  private:
    // A value for the displays present, handed to the core (never waited for).
    void showOnDisplays(boardlink::DisplayValue value, const QString& digoleText,
                        const QString& oledText);

    PanelHost& m_host;
    const receiver::ConfigSetup& m_config;
    Sources m_sources;
    receiver::Displays displays;
};

}  // namespace frontpanel
