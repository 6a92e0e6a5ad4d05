#include "NetworkNotifier.h"

#include "NetworkObserver.h"

#include <QCoreApplication>
#include <mutex>

NetworkNotifier* NetworkNotifier::instance()
{
    static std::once_flag once;
    static NetworkNotifier* notifier = nullptr;
    std::call_once(once, [] {
        notifier = new NetworkNotifier();
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, notifier, &QObject::deleteLater);
    });
    return notifier;
}

NetworkNotifier::NetworkNotifier()
    : QObject(nullptr)
{
    qRegisterMetaType<NetworkNotifier::NetworkState>("NetworkState");
    qRegisterMetaType<NetworkNotifier::NetworkState>("NetworkNotifier::NetworkState");
    worker = new NetworkObserver();
    connect(worker, &NetworkObserver::networkStateChanged, this, &NetworkNotifier::networkStateChanged,
            Qt::QueuedConnection);
    QMetaObject::invokeMethod(worker, "init", Qt::QueuedConnection);
    testNetwork();
}

NetworkNotifier::~NetworkNotifier()
{
    delete worker;
}

void NetworkNotifier::testNetwork()
{
    QMetaObject::invokeMethod(worker, "testNetworkAccess", Qt::QueuedConnection);
}
