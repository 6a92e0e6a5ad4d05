/*
 * Hands out one shared notifier, built on first use, that owns a worker object, relays its state
 * signal and queues calls to it.
 */
#include "NetworkNotifier.h"

#include "NetworkObserver.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>

NetworkNotifier* NetworkNotifier::instance()
{
    // The quit deletes the notifier; held weakly, a call after that makes a new one instead of
    // handing out the deleted one.
    static QMutex lock;
    static QPointer<NetworkNotifier> notifier;
    QMutexLocker locker(&lock);
    if (!notifier) {
        notifier = new NetworkNotifier();
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, notifier.data(), &QObject::deleteLater);
    }
    return notifier.data();
}

NetworkNotifier::NetworkNotifier()
    : QObject(nullptr)
{
    // Queued delivery looks up the argument's type by name, so both spellings are registered
    // before the connection is made.
    qRegisterMetaType<NetworkNotifier::NetworkState>("NetworkState");
    qRegisterMetaType<NetworkNotifier::NetworkState>("NetworkNotifier::NetworkState");
    worker = new NetworkObserver();
    connect(worker, &NetworkObserver::networkStateChanged, this, &NetworkNotifier::networkStateChanged,
            Qt::QueuedConnection);
    // Events posted to one object keep their order, so init runs ahead of the first
    // testNetworkAccess.
    QMetaObject::invokeMethod(worker, "init", Qt::QueuedConnection);
    testNetwork();
}

NetworkNotifier::~NetworkNotifier()
{
    delete worker;
}

void NetworkNotifier::testNetwork()
{
    // Resolved by name at run time: renaming the worker's method still compiles, but the call then
    // fails.
    QMetaObject::invokeMethod(worker, "testNetworkAccess", Qt::QueuedConnection);
}
