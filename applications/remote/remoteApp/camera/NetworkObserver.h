#pragma once

#include "NetworkNotifier.h"

#include <QNetworkAccessManager>
#include <QNetworkConfigurationManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <memory>

// QNetworkConfigurationManager is deprecated in Qt 5.15 but is how the system learns of networks.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

// Probes the reachability address with HTTP HEAD whenever a suitable network comes up or a test
// is asked for. The address is the setting "network/reachabilityUrl". Lives on the thread of
// its notifier; not touched from any other.
class NetworkObserver : public QObject
{
    Q_OBJECT

public:
    NetworkObserver();
    ~NetworkObserver() override;

    // A network that counts: an access point or service network, active, not the camera's.
    static bool isSuitableConfiguration(QNetworkConfiguration::Type type, QNetworkConfiguration::StateFlags state,
                                        const QString& name);
    // The whole name is that of a camera's own Wi-Fi network.
    static bool isCameraNetworkName(const QString& name);

    // Shorter timers for tests: the request's silence limit, the settling delay before a test
    // and the pause before a test is repeated after a newer one aborted it.
    void setIntervals(int requestDeadlineMs, int delayMs, int retryDelayMs);
    NetworkNotifier::NetworkState state() const { return currentState; }
    int retryCount() const { return retries; }
    bool testRunning() const { return !reply.isNull(); }

signals:
    void networkStateChanged(NetworkNotifier::NetworkState state);

public slots:
    void init();
    void testNetworkAccess();
    void delaydNetworkTest();

private slots:
    void setState(NetworkNotifier::NetworkState state);
    void finished();
    void progress(qlonglong progress, qlonglong total);
    void cancelRequest();
    void networkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility accessible);
    void confAdded(const QNetworkConfiguration& conf);
    void confRemoved(const QNetworkConfiguration& conf);
    void confChanged(const QNetworkConfiguration& conf);
    void onlineStateChanged(bool isOnline);
    void finishAndCleanCurrentReply();

private:
    static void restart(QTimer* timer);
    void abortReply();

    std::unique_ptr<QNetworkAccessManager> manager;
    QNetworkRequest request;
    QNetworkConfigurationManager configurations;
    NetworkNotifier::NetworkState currentState = NetworkNotifier::UNKNOWN;
    // Guarded: a reply dies with its manager, which init may replace.
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QTimer> requestTimer;
    std::unique_ptr<QTimer> delayTimer;
    int retries = 0;
    int requestDeadlineMs = 10000;
    int delayMs = 3000;
    int retryDelayMs = 1000;
};

QT_WARNING_POP
