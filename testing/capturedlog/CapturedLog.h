#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <mutex>

// Every message the process logs while one of these lives, from any thread.
// One process-wide lock guards which log is current and every log's lines: a thread that is handing a
// message over when the log goes holds it, so the log is never written after it is gone.
class CapturedLog
{
public:
    CapturedLog()
    {
        std::lock_guard<std::mutex> lock(guard());
        current() = this;
        previous = qInstallMessageHandler(&CapturedLog::handler);
    }
    ~CapturedLog()
    {
        std::lock_guard<std::mutex> lock(guard());
        qInstallMessageHandler(previous);
        if (current() == this)
            current() = nullptr;
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(guard());
        return captured;
    }
    bool contains(const QString& text) const
    {
        std::lock_guard<std::mutex> lock(guard());
        for (const QString& line : captured)
            if (line.contains(text))
                return true;
        return false;
    }

private:
    static std::mutex& guard()
    {
        static std::mutex mutex;
        return mutex;
    }
    static CapturedLog*& current()
    {
        static CapturedLog* instance = nullptr;
        return instance;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        std::lock_guard<std::mutex> lock(guard());
        if (CapturedLog* log = current())
            log->captured.append(message);
    }

    QtMessageHandler previous = nullptr;
    QStringList captured;
};
