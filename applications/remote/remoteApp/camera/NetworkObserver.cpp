/*
 * Decides whether the internet is reachable by sending an HTTP HEAD request and watching how it
 * ends. Network events and outside calls restart a single-shot settling timer whose expiry starts
 * the test, while a second timer limits the silence of a running request. One reply runs at a
 * time; its finished handler settles the state or, when a newer test aborted it, schedules another
 * look. init has to run before a test can do anything, because it creates the manager and both
 * timers.
 */
#include "NetworkObserver.h"

#include "CameraLogging.h"

#include <QDebug>
#include <QRegExp>
#include <QRegExpValidator>
#include <QSettings>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {
const char* const kUrlKey = "network/reachabilityUrl";
const char* const kDefaultUrl = "http://example.com/";
// The sixth abort since the last suitable configuration event gives up: retries goes from 5 to 6,
// and 6 > 5 reports DISCONNECTED.
constexpr int kMaxAbortedTests = 5;
} // namespace

NetworkObserver::NetworkObserver()
    : request(QUrl(QSettings().value(kUrlKey, QString::fromLatin1(kDefaultUrl)).toString()))
{
    // Queued delivery looks a parameter type up by its written name, and the notifier's signal
    // spells it without the class while the observer's spells it with it, so both spellings are
    // registered.
    qRegisterMetaType<NetworkNotifier::NetworkState>("NetworkState");
    qRegisterMetaType<NetworkNotifier::NetworkState>("NetworkNotifier::NetworkState");
    connect(&configurations, &QNetworkConfigurationManager::configurationAdded, this, &NetworkObserver::confAdded);
    connect(&configurations, &QNetworkConfigurationManager::configurationChanged, this, &NetworkObserver::confChanged);
    connect(&configurations, &QNetworkConfigurationManager::configurationRemoved, this, &NetworkObserver::confRemoved);
    connect(&configurations, &QNetworkConfigurationManager::onlineStateChanged, this,
            &NetworkObserver::onlineStateChanged);
}

NetworkObserver::~NetworkObserver()
{
    if (requestTimer)
        requestTimer->stop();
    if (delayTimer)
        delayTimer->stop();
    if (reply) {
        // No state change is reported while going away.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

bool NetworkObserver::isCameraNetworkName(const QString& name)
{
    // The validator accepts whole texts only: "IXA_PC12345678" is Acceptable, seven digits are
    // merely Intermediate and nine are Invalid, so both of those count as other networks.
    static const QRegExp pattern(QStringLiteral("IXA_PC[0-9]{8}"), Qt::CaseSensitive);
    QRegExpValidator validator(pattern);
    QString text = name;
    int position = 0;
    return validator.validate(text, position) == QValidator::Acceptable;
}

bool NetworkObserver::isSuitableConfiguration(QNetworkConfiguration::Type type, QNetworkConfiguration::StateFlags state,
                                              const QString& name)
{
    // State is compared for equality, not tested as a flag: Active includes the Defined and
    // Discovered bits, so a network that is only discovered does not pass.
    return (type == QNetworkConfiguration::InternetAccessPoint || type == QNetworkConfiguration::ServiceNetwork) &&
           state == QNetworkConfiguration::Active && !isCameraNetworkName(name);
}

// The fields serve a call made before init, which reads them when it creates the timers; timers
// that already exist are changed directly.
void NetworkObserver::setIntervals(int requestDeadline, int delay, int retryDelay)
{
    requestDeadlineMs = requestDeadline;
    delayMs = delay;
    retryDelayMs = retryDelay;
    if (requestTimer)
        requestTimer->setInterval(requestDeadlineMs);
    if (delayTimer)
        delayTimer->setInterval(delayMs);
}

// Each call begins the countdown anew, so a burst of events leads to one test, a full delay after
// the last of them. Before init the timers are null and the event is dropped.
void NetworkObserver::restart(QTimer* timer)
{
    if (!timer)
        return;
    if (timer->isActive())
        timer->stop();
    timer->start();
}

void NetworkObserver::init()
{
    // Objects created here belong to the calling thread, so init has to run on the thread the
    // observer lives on.
    manager = std::make_unique<QNetworkAccessManager>();
    connect(manager.get(), &QNetworkAccessManager::networkAccessibleChanged, this,
            &NetworkObserver::networkAccessibleChanged);

    delayTimer = std::make_unique<QTimer>();
    delayTimer->setSingleShot(true);
    delayTimer->setInterval(delayMs);
    connect(delayTimer.get(), &QTimer::timeout, this, &NetworkObserver::testNetworkAccess, Qt::QueuedConnection);

    requestTimer = std::make_unique<QTimer>();
    requestTimer->setSingleShot(true);
    requestTimer->setInterval(requestDeadlineMs);
    connect(requestTimer.get(), &QTimer::timeout, this, &NetworkObserver::cancelRequest, Qt::QueuedConnection);

    // The rescan is asynchronous and answers through the configuration signals, so it comes last,
    // when the timers those handlers restart exist.
    configurations.updateConfigurations();
}

void NetworkObserver::delaydNetworkTest()
{
    restart(delayTimer.get());
}

void NetworkObserver::confAdded(const QNetworkConfiguration& conf)
{
    if (!isSuitableConfiguration(conf.type(), conf.state(), conf.name()))
        return;
    qCDebug(lcCamera) << "active config added, start detection";
    // A newly active network gets the full budget of aborted tests again.
    retries = 0;
    restart(delayTimer.get());
}

void NetworkObserver::confChanged(const QNetworkConfiguration& conf)
{
    if (!isSuitableConfiguration(conf.type(), conf.state(), conf.name()))
        return;
    qCDebug(lcCamera) << "suitable configuration activated, testing connectivity.";
    retries = 0;
    restart(delayTimer.get());
}

// A removed configuration changes nothing by itself; DISCONNECTED comes from the online state or
// from a failed test.
void NetworkObserver::confRemoved(const QNetworkConfiguration&) {}

// Going offline is reported at once and without a request; going online has to be proved by a test
// after the settling delay.
void NetworkObserver::onlineStateChanged(bool isOnline)
{
    if (isOnline)
        restart(delayTimer.get());
    else
        setState(NetworkNotifier::DISCONNECTED);
}

void NetworkObserver::networkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility accessible)
{
    qCDebug(lcCamera) << "accessibility changed: " << accessible;
}

void NetworkObserver::testNetworkAccess()
{
    if (!manager) // a test asked for before init
        return;
    if (reply)
        abortReply(); // finishes the reply now: finished() runs before this returns
    if (reply)
        return;
    // Started before the request, because finished() reads this timer: still active means a newer
    // test aborted the reply, expired means the time limit did.
    requestTimer->start();
    reply = manager->head(request);
    connect(reply.data(), &QNetworkReply::finished, this, &NetworkObserver::finished);
    connect(reply.data(), &QNetworkReply::downloadProgress, this, &NetworkObserver::progress);
}

// Progress pushes the deadline back, so the limit measures silence and not total duration: with 10
// s, progress at 9 s moves the end to 19 s.
void NetworkObserver::progress(qlonglong, qlonglong)
{
    if (reply)
        requestTimer->start();
}

void NetworkObserver::finished()
{
    if (!reply)
        return;
    // Any end other than an abort is a real answer and settles the state.
    if (reply->error() != QNetworkReply::OperationCanceledError) {
        finishAndCleanCurrentReply();
        return;
    }
    reply->deleteLater();
    reply = nullptr;
    delayTimer->stop();
    ++retries;
    // When the time limit caused the abort, its single-shot timer is inactive and neither branch
    // may apply; cancelRequest then sets DISCONNECTED itself once the abort returns.
    if (retries > kMaxAbortedTests) {
        setState(NetworkNotifier::DISCONNECTED);
    } else if (requestTimer->isActive()) {
        // A newer test aborted this one, not the time limit: look again shortly.
        requestTimer->stop();
        QTimer::singleShot(retryDelayMs, this, &NetworkObserver::testNetworkAccess);
    }
}

void NetworkObserver::abortReply()
{
    // An aborted reply still reports its progress once before it finishes; that must not
    // restart the time limit, or a request given up for silence would be retried.
    disconnect(reply.data(), &QNetworkReply::downloadProgress, this, &NetworkObserver::progress);
    reply->abort();
}

void NetworkObserver::finishAndCleanCurrentReply()
{
    requestTimer->stop();
    // An HTTP error status such as 404 is an error of the reply too, so it counts as disconnected.
    setState(reply->error() == QNetworkReply::NoError ? NetworkNotifier::CONNECTED : NetworkNotifier::DISCONNECTED);
    // Deleted later because this runs inside the reply's own finished signal.
    reply->deleteLater();
    reply = nullptr;
}

void NetworkObserver::cancelRequest()
{
    if (reply) {
        qCDebug(lcCamera) << "Request got cancelled";
        abortReply();
    }
    setState(NetworkNotifier::DISCONNECTED);
}

// Repeated results are swallowed here; as the state starts as UNKNOWN, the first result is
// reported whichever it is.
void NetworkObserver::setState(NetworkNotifier::NetworkState state)
{
    if (state == currentState)
        return;
    currentState = state;
    emit networkStateChanged(state);
}

QT_WARNING_POP
