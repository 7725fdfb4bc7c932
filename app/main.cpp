#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/board_backend.h"
#include "frontpanel/exit_signals.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delay_clock.h"
#include "platform/qt_message_boxes.h"

int main(int argc, char* argv[]) {
    // First of all: a signal at any point of the start-up is held and runs the exit.
    frontpanel::catchExitSignals();
    QApplication application(argc, argv);
    app::BoardBackend backend = app::createBoardBackendFromEnvironment();
    if (!backend.library) {
        std::fprintf(stderr, "kelvarione: %s\n", backend.error.c_str());
        platform::QtMessageBoxes().show(platform::BoxKind::Error,
                                        QString::fromStdString(backend.error));
        return 1;
    }
    platform::QtMessageBoxes boxes;
    frontpanel::StartupEnvironment environment;
    environment.arguments = QCoreApplication::arguments().mid(1);
    environment.executablePath = QCoreApplication::applicationFilePath();
    const char* log = std::getenv("KELVARIONE_LOG");
    environment.logToStderr = log != nullptr && std::string(log) == "stderr";
    environment.receiverThread = true;

    frontpanel::TfrmMain form(*backend.library, boxes, platform::systemDelayClock(), environment);
    // The core has its thread: the window shows as soon as it has its size and paints while
    // the board starts; the show handler runs once it has.
    form.FormCreate();
    if (form.terminateRequested()) {
        // The start-up ended the program: it stops where the message loop would begin.
        return form.exitCode();
    }
    form.show();
    frontpanel::closeOnExitSignal(form);
    return application.exec();
}
