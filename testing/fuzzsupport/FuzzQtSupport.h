#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <cstdlib>
#include <string>

// What the fuzzers of Qt readers set up the same way, once per run.

// The application object the readers' Qt classes need, named after the fuzzer.
inline void startFuzzApplication(const char* name)
{
    static std::string stored(name);
    static int argc = 1;
    static char* argv[] = {stored.data(), nullptr};
    static QCoreApplication application(argc, argv);
}

// The readers' and Qt's messages about each input (a damaged stream, a socket that never connected) say
// nothing here, and a line per input would drown the fuzzer's own output.
inline void dropQtMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

// A QTemporaryDir template in memory where the system has it: a fuzzer writing files writes and syncs
// them on every input.
inline QString fuzzScratchFolderTemplate()
{
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/ixa-fuzz-XXXXXX")
                                                     : QDir::tempPath() + QStringLiteral("/ixa-fuzz-XXXXXX");
}

// The input's bytes as the whole of a scratch file. A scratch file that cannot be written is the
// run's fault, not the input's: the run stops.
inline void writeFuzzFile(const QString& path, const uint8_t* data, size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) {
        std::abort();
    }
}
