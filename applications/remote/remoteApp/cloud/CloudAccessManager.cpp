#include "CloudAccessManager.h"

#include <QNetworkProxyFactory>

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

} // namespace

CloudAccessManager::CloudAccessManager(QObject* parent)
    : QNetworkAccessManager(parent)
{
    setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    setProxyFactory(new SystemProxyFactory()); // owned by the manager
}
