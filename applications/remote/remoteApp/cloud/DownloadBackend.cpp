#include "DownloadBackend.h"

#include <QNetworkAccessManager>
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
    manager = new QNetworkAccessManager();
    // Redirects are only logged: a signed request is never sent on to a host the component did not choose.
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

void DownloadBackend::startDownload(QNetworkRequest req, QString identifier, QString userAgent)
{
    if (!manager)
        initialize();
    req.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    QNetworkReply* reply = manager->get(req);
    emit downloadReady(reply, identifier);
}
