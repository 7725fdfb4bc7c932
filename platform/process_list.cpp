/*
 * Counts running processes by scanning the numeric directories of /proc. Each process is named by
 * the target of its exe link or, when that cannot be read, by its comm file. A process counts when
 * either its file name or its whole path matches, without regard to case.
 */
#include "platform/process_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

int CountProcessesByName(const QString& fileName) {
    const QString wanted = fileName.toUpper();
    int count = 0;
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : entries) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric) {
            continue;
        }
        QString executable = QFile::symLinkTarget(proc.filePath(pid + QStringLiteral("/exe")));
        // A process whose executable was replaced or removed shows the old path with this suffix.
        executable.remove(QStringLiteral(" (deleted)"));
        if (executable.isEmpty()) {
            // Another user's process: its command name is all that can be read.
            QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
            if (!comm.open(QIODevice::ReadOnly)) {
                continue;
            }
            executable = QString::fromLocal8Bit(comm.readAll()).trimmed();
        }
        const QString name = QFileInfo(executable).fileName().toUpper();
        if (name == wanted || executable.toUpper() == wanted) {
            ++count;
        }
    }
    return count;
}

}  // namespace platform
