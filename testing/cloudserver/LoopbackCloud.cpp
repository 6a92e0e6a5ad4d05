/*
 * Runs the store and the proxy on a worker thread and points this process's network clients at
 * them. Both servers are created, started and deleted through calls queued to the anchor object,
 * so their sockets belong to that thread's event loop. The store starts first because the proxy
 * needs its port.
 */
#include "LoopbackCloud.h"

#include "CloudTestKeys.h"

#include <QMetaObject>
#include <QNetworkProxyFactory>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <stdexcept>

LoopbackCloud::LoopbackCloud()
{
    CloudTestKeys::instance(); // made before the servers need them
    thread.setObjectName(QStringLiteral("loopback cloud"));
    anchor.moveToThread(&thread);
    thread.start();
    bool listening = false;
    // Blocking keeps the local variable listening alive while the lambda writes to it, and ensures
    // that both server pointers are set before the constructor goes on.
    QMetaObject::invokeMethod(
        &anchor,
        [this, &listening] {
            storeServer = new LoopbackCloudStore();
            listening = storeServer->listenLocal();
            proxyServer = new CdnConnectProxy(storeServer->serverPort());
            listening = listening && proxyServer->listenLocal();
        },
        Qt::BlockingQueuedConnection);
    if (!listening)
        throw std::runtime_error("the loopback cloud could not listen on 127.0.0.1");
}

LoopbackCloud::~LoopbackCloud()
{
    // The servers must be deleted on their own thread while its event loop still runs, so this
    // comes before quit().
    QMetaObject::invokeMethod(
        &anchor,
        [this] {
            delete proxyServer;
            delete storeServer;
        },
        Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

quint16 LoopbackCloud::storePort() const
{
    return storeServer->serverPort();
}

quint16 LoopbackCloud::proxyPort() const
{
    return proxyServer->serverPort();
}

QByteArray LoopbackCloud::proxyUrl() const
{
    return "http://127.0.0.1:" + QByteArray::number(proxyPort());
}

void LoopbackCloud::configureClients(ProxyLookup lookup) const
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromData(CloudTestKeys::instance().caCertificatePem()));
    QSslConfiguration::setDefaultConfiguration(tls);
    qputenv("https_proxy", proxyUrl());
    qputenv("http_proxy", proxyUrl());
    qputenv("no_proxy", "127.0.0.1,localhost");
    QNetworkProxyFactory::setUseSystemConfiguration(lookup == ProxyLookup::SystemConfiguration);
}

QSslConfiguration LoopbackCloud::cdnServerTls()
{
    const CloudTestKeys& keys = CloudTestKeys::instance();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(keys.serverCertificatePem()));
    tls.setPrivateKey(QSslKey(keys.serverKeyPem(), QSsl::Ec));
    // Keeps the server side from asking clients for a certificate.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

QByteArray LoopbackCloud::signatureFor(const QByteArray& distribution, qint64 expiry)
{
    // The store compares policies byte for byte, so the signed text comes from the same function;
    // "act" gives the host "act.cdn.test".
    return CloudTestKeys::instance().signPolicy(LoopbackCloudStore::policyText(distribution + ".cdn.test", expiry));
}
