#pragma once
// The CSV measurement log: opened and closed by the window, written by the report thread, so
// every use of the file is under one lock.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <mutex>

namespace net {

class CsvLog {
  public:
    // Appends to the file when it exists, creates it otherwise.
    bool open(const QString& path);
    // An empty line, then the file is flushed and closed.
    void close();
    bool isOpen() const;
    QString fileName() const;
    enum class Write { Done, NotOpen, Failed };
    Write writeLine(const QByteArray& line);

  private:
    mutable std::mutex m_mutex;
    QFile m_file;
};

}  // namespace net
