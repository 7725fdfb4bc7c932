#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include "startup_fixture.h"

using kvtest::StartupRun;

namespace {

QString describe(const QWidget* w) {
    const QRect r = w->geometry();
    return QStringLiteral("%1(%2,%3 %4x%5)")
        .arg(w->objectName())
        .arg(r.left())
        .arg(r.top())
        .arg(r.width())
        .arg(r.height());
}

// Visible siblings whose rectangles meet, in every container of the window.
QStringList overlaps(const QWidget* parent) {
    QStringList found;
    QList<QWidget*> kids;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && w->isVisibleTo(parent) && !w->isWindow()) {
            kids << w;
        }
    }
    for (int i = 0; i < kids.size(); ++i) {
        for (int j = i + 1; j < kids.size(); ++j) {
            if (kids[i]->geometry().intersects(kids[j]->geometry())) {
                found << describe(kids[i]) + QStringLiteral(" / ") + describe(kids[j]);
            }
        }
        found << overlaps(kids[i]);
    }
    return found;
}

}  // namespace

TEST(WindowLayout, NoControlOverlapsASibling) {
    StartupRun run(sim::defaultScenario());
    run.form->FormCreate();
    run.form->FormShow();
    kvtest::settle(*run.form);
    const QStringList found = overlaps(run.form->centralWidget());
    EXPECT_TRUE(found.isEmpty()) << found.size() << "\n" << found.join('\n').toStdString();
}
