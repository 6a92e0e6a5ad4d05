#include "DownloadBackend.h"

#include "CloudAccessManager.h"

#include <QNetworkProxyFactory>
#include <QNetworkReply>

DownloadBackend::DownloadBackend(QObject* parent)
    : QObject(parent)
{
}

DownloadBackend::~DownloadBackend()
{
    delete manager;
}

void DownloadBackend::initialize()
{
    // Redirects are only logged: a signed request is never sent on to a host the component did not choose.
    manager = new CloudAccessManager();
    // The downloads find their proxy by themselves; the rest of the process follows the system's from here on.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

void DownloadBackend::startDownload(QNetworkRequest req, quint64 serial, QString userAgent)
{
    if (!manager)
        initialize();
    req.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    QNetworkReply* reply = manager->get(req);
    emit downloadReady(reply, serial);
}
