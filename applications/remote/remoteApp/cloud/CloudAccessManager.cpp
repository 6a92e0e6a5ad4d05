/*
 * Sends each request through the system's proxy and gives it a transfer deadline. The constructor
 * installs the proxy factory and the redirect policy once; after that, createRequest handles every
 * operation, working on a copy because the caller's request is const.
 */
#include "CloudAccessManager.h"

#include <QNetworkProxyFactory>
#include <atomic>

namespace {

// Asks the system configuration at each request, as Qt's process-wide lookup does once it is switched on.
class SystemProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        return QNetworkProxyFactory::systemProxyForQuery(query);
    }
};

// Atomic because managers on several threads read it while another thread may set it.
std::atomic<int> transferDeadlineMs{CloudAccessManager::kTransferDeadlineMs};

} // namespace

CloudAccessManager::CloudAccessManager(QObject* parent)
    : QNetworkAccessManager(parent)
{
    setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    setProxyFactory(new SystemProxyFactory()); // owned by the manager
}

void CloudAccessManager::setDefaultTransferDeadline(int ms)
{
    transferDeadlineMs = ms;
}

int CloudAccessManager::defaultTransferDeadline()
{
    return transferDeadlineMs;
}

QNetworkReply* CloudAccessManager::createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData)
{
    QNetworkRequest bounded(request);
    // Zero means the caller set no deadline; a request that brings its own, say 5000 ms, keeps it.
    if (bounded.transferTimeout() == 0)
        bounded.setTransferTimeout(transferDeadlineMs);
    return QNetworkAccessManager::createRequest(op, bounded, outgoingData);
}
