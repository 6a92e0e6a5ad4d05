#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <mutex>

// Every message the process logs while one of these lives, from any thread.
class CapturedLog
{
public:
    CapturedLog()
    {
        current() = this;
        previous = qInstallMessageHandler(&CapturedLog::handler);
    }
    ~CapturedLog()
    {
        qInstallMessageHandler(previous);
        current() = nullptr;
    }

    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return captured;
    }
    bool contains(const QString& text) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const QString& line : captured)
            if (line.contains(text))
                return true;
        return false;
    }

private:
    static CapturedLog*& current()
    {
        static CapturedLog* instance = nullptr;
        return instance;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (CapturedLog* log = current()) {
            std::lock_guard<std::mutex> lock(log->mutex);
            log->captured.append(message);
        }
    }

    QtMessageHandler previous = nullptr;
    mutable std::mutex mutex;
    QStringList captured;
};
