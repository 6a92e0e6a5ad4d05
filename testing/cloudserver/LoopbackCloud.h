#pragma once

#include "CdnConnectProxy.h"
#include "LoopbackCloudStore.h"

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QThread>
#include <QUrl>

// The loopback cloud of the cloud tests: the HTTPS object store and the CONNECT proxy in front of it, both
// on 127.0.0.1, served from a thread of their own so that a test may block while they answer.
// Created and destroyed on the test's thread; store() and proxy() are safe to call from any thread.
class LoopbackCloud
{
public:
    LoopbackCloud();
    ~LoopbackCloud();
    LoopbackCloud(const LoopbackCloud&) = delete;
    LoopbackCloud& operator=(const LoopbackCloud&) = delete;

    LoopbackCloudStore& store() { return *storeServer; }
    CdnConnectProxy& proxy() { return *proxyServer; }
    quint16 storePort() const;
    quint16 proxyPort() const;
    // "http://127.0.0.1:<proxy port>"
    QByteArray proxyUrl() const;

    // Whether Qt's process-wide proxy lookup reads the system configuration, or stays as Qt starts (no proxy),
    // as in a program that has not yet switched it.
    enum class ProxyLookup
    {
        SystemConfiguration,
        QtDefault
    };

    // Makes this process's clients reach the loopback cloud: the test CA becomes the only trusted authority
    // of the default TLS configuration (peer verification stays as Qt sets it: on for clients), "https_proxy" and
    // "http_proxy" name the proxy, "no_proxy" keeps 127.0.0.1 and localhost direct, and Qt's process-wide proxy
    // lookup is set as asked.
    void configureClients(ProxyLookup lookup = ProxyLookup::SystemConfiguration) const;

    // The TLS server side of every "*.cdn.test" host: the test CA's server certificate and its key, for a
    // peer that stands in for the CDN.
    static QSslConfiguration cdnServerTls();

    // The expiry the cloud components build by default, in seconds since 1970.
    static constexpr qint64 kDefaultExpiry = 2082758400;
    // A signature the CDN would accept for distribution under "cdn.test" with an expiry.
    static QByteArray signatureFor(const QByteArray& distribution, qint64 expiry = kDefaultExpiry);

private:
    QThread thread;
    QObject anchor; // lives on the thread; the servers are made and deleted through it
    LoopbackCloudStore* storeServer = nullptr;
    CdnConnectProxy* proxyServer = nullptr;
};
