#pragma once
// Runs the receiver's start-up against a simulator scenario, offscreen, on a fast clock.

#include <gtest/gtest.h>

#include "tests/qt_print.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "frontpanel/tfrmmain.h"
#include "frontpanel/tuning_panel.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "sim/scenario.h"
#include "sim/sim_library.h"
#include "sim/sim_time.h"

namespace kvtest {

// Appended in place: gcc 12 sees a false out-of-bounds copy in the inlined `string + "/" + name`.
inline std::string scenarioPath(const std::string& name) {
    std::string path = KV_SCENARIO_DIR;
    path += '/';
    path += name;
    return path;
}

// The standard "Auto", as a QO-100 user has it: the first symbol-rate preset tunes the default
// board's DVB-S2 station, which the settings' default, DVB-S, would not decode. Appended to a
// settings file, so that a choice of the file's own, read first, wins.
inline constexpr char kAutoStandard[] = "\r\n[modulation]\r\nDVBmode=AUTO\r\n";

// Where a test's window runs from: the folder its settings are looked for in, and a program
// name no process has, so that the running copies the start-up counts (and the UDP port they
// give) do not depend on the receivers other tests start meanwhile. Its settings leave every
// default but the standard.
inline QString programPath() {
    static const QString path = [] {
        static QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("kelvarioneConfig.ini")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kAutoStandard);
        return dir.path() + QStringLiteral("/KelvarioneUnderTest");
    }();
    return path;
}

// The program's path in `folder`, under the test program's name.
inline QString programIn(const QString& folder) {
    return folder + QLatin1Char('/') + QFileInfo(programPath()).fileName();
}

// The program's path in `dir`, with `settings` written beside it as its settings file (none
// when empty).
inline QString programWithSettings(const QTemporaryDir& dir, const QByteArray& settings) {
    if (!settings.isEmpty()) {
        QFile file(dir.filePath(QStringLiteral("kelvarioneConfig.ini")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    return programIn(dir.path());
}

struct StartupRun {
    // The settings files are looked for beside the executable.
    explicit StartupRun(const sim::Scenario& scenario, QStringList arguments = {},
                        QString executablePath = programPath())
        : library(scenario) {
        frontpanel::StartupEnvironment environment;
        environment.arguments = std::move(arguments);
        environment.executablePath = std::move(executablePath);
        form = std::make_unique<frontpanel::TfrmMain>(library, boxes, clock, environment);
    }

    static sim::Scenario fromFile(const std::string& name) {
        std::string error;
        auto scenario = sim::loadScenario(scenarioPath(name), error);
        EXPECT_TRUE(scenario) << error;
        return scenario.value_or(sim::Scenario{});
    }
    static sim::Scenario fromJson(const std::string& json) {
        std::string error;
        auto scenario = sim::parseScenario(json, "test", error);
        EXPECT_TRUE(scenario) << error;
        return scenario.value_or(sim::Scenario{});
    }

    bool logged(const QString& line) const { return form->logLines().contains(line); }

    sim::SimLibrary library;
    platform::RecordingMessageBoxes boxes;
    platform::FastDelayClock clock;
    std::unique_ptr<frontpanel::TfrmMain> form;
};

// Lets the window's deferred waits end; on the fast clock their timers fire at once.
inline void settle(frontpanel::TfrmMain& form) {
    for (int i = 0; i < 1000 && form.findChild<frontpanel::TickDisplay*>()->waitPending(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// One measurement tick to its end, its waits included.
inline void tick(frontpanel::TfrmMain& form) {
    form.findChild<frontpanel::TickDisplay*>()->AfficheMesures();
    settle(form);
}

// The default station (or `scenario`), tuned by the first presets, on a clock the test moves.
struct TunedStation {
    explicit TunedStation(const sim::Scenario& scenario = sim::defaultScenario()) : run(scenario) {
        run.library.setTimeSource(time.source());
        run.form->FormCreate();
        run.form->findChild<frontpanel::TsReaderLink*>()->StartGetTSThread();
        run.form->findChild<frontpanel::TuningPanel*>()->btnConfigureSRClick(1);
    }
    frontpanel::TfrmMain& form() { return *run.form; }
    sim::ManualTime time;
    StartupRun run;
};

}  // namespace kvtest
