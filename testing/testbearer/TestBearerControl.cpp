/*
 * Drives a bearer engine object from test code without linking to its type: the engine is found
 * through a property of the application object and its methods are invoked by name through Qt's
 * meta-object system. Each call looks the engine up afresh and completes in the engine's thread
 * before returning. Without an application or a published engine the calls report failure.
 */
#include "TestBearerControl.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QVariant>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

Qt::ConnectionType callType(QObject* engine)
{
    // A blocking queued call to the caller's own thread would deadlock, hence the direct call
    // there. From another thread, the engine's thread must be running an event loop or the caller
    // waits forever.
    return engine->thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
}

} // namespace

QString TestBearerControl::pluginRoot()
{
    return QStringLiteral(IXA_TEST_BEARER_PLUGIN_ROOT);
}

QObject* TestBearerControl::engine()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app ? app->property("ixaTestBearerEngine").value<QObject*>() : nullptr;
}

bool TestBearerControl::add(const QString& id, const QString& name, QNetworkConfiguration::BearerType bearer,
                            QNetworkConfiguration::StateFlags state)
{
    QObject* e = engine();
    // Names and argument types are matched at run time, so a mismatch yields false, not a build
    // error. The enums travel as int, which needs no metatype registration to be queued.
    return e && QMetaObject::invokeMethod(e, "addConfiguration", callType(e), Q_ARG(QString, id), Q_ARG(QString, name),
                                          Q_ARG(int, int(bearer)), Q_ARG(int, int(state)));
}

bool TestBearerControl::change(const QString& id, QNetworkConfiguration::StateFlags state)
{
    QObject* e = engine();
    return e &&
           QMetaObject::invokeMethod(e, "changeConfiguration", callType(e), Q_ARG(QString, id), Q_ARG(int, int(state)));
}

bool TestBearerControl::remove(const QString& id)
{
    QObject* e = engine();
    return e && QMetaObject::invokeMethod(e, "removeConfiguration", callType(e), Q_ARG(QString, id));
}

bool TestBearerControl::removeAll()
{
    QObject* e = engine();
    return e && QMetaObject::invokeMethod(e, "removeAll", callType(e));
}

int TestBearerControl::updateRequests()
{
    QObject* e = engine();
    // Stays -1 when no call was made, which keeps that apart from a true count of 0.
    int count = -1;
    if (e)
        QMetaObject::invokeMethod(e, "updateRequests", callType(e), Q_RETURN_ARG(int, count));
    return count;
}

QT_WARNING_POP
