/*
 * Starts Qt and loads the board backend from the environment. When no library loads, it reports on
 * stderr and in a box and exits with 1. Otherwise it shows an empty window and runs the event
 * loop.
 */
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <cstdio>

#include "board_backend.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    frontpanel::BoardBackend backend = frontpanel::createBoardBackendFromEnvironment();
    if (!backend.library) {
        std::fprintf(stderr, "kelvarione: %s\n", backend.error.c_str());
        QMessageBox::critical(nullptr, QStringLiteral("Kelvarione"),
                              QString::fromStdString(backend.error));
        return 1;
    }
    QMainWindow window;
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
