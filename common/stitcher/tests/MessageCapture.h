/*
 * Redirects Qt's process-wide message handler into an object, so a test can check what was logged.
 * handle() files each message and its type under the mutex, and the readers take copies under the
 * same lock. Messages are not passed on to the previous handler meanwhile. Captures must not
 * overlap, because the destructor clears the one shared pointer.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <atomic>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Collects the lines written to Qt's message channel while it lives, from any thread.
class MessageCapture
{
public:
    MessageCapture()
    {
        previous = qInstallMessageHandler(&MessageCapture::handle);
        current() = this;
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(previous);
        // From here handle() finds a null pointer and drops the message.
        current().store(nullptr);
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    QStringList lines() const
    {
        QMutexLocker lock(&mutex);
        return captured;
    }
    QStringList lines(QtMsgType type) const
    {
        QMutexLocker lock(&mutex);
        QStringList result;
        for (int i = 0; i < captured.size(); ++i) {
            if (types[i] == type) {
                result.append(captured[i]);
            }
        }
        return result;
    }
    bool contains(const QString& text) const
    {
        // lines() locks and returns a copy, so the mutex is free again while the text is searched.
        for (const QString& line : lines()) {
            if (line.contains(text)) {
                return true;
            }
        }
        return false;
    }

private:
    static std::atomic<MessageCapture*>& current()
    {
        static std::atomic<MessageCapture*> capture{nullptr};
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (MessageCapture* capture = current().load()) {
            QMutexLocker lock(&capture->mutex);
            capture->captured.append(message);
            capture->types.append(type);
        }
    }

    QtMessageHandler previous = nullptr;
    mutable QMutex mutex;
    QStringList captured;
    // Runs parallel to captured: types[i] belongs to captured[i], so both are appended under one
    // lock.
    QList<QtMsgType> types;
};
