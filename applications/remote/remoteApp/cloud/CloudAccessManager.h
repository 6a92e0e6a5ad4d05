#pragma once

#include <QNetworkAccessManager>

// The access manager every cloud request goes through, download or upload. It finds its proxy in the
// system configuration ("https_proxy", "no_proxy", ...) for each request by itself, so a component reaches
// the cloud the same way whether or not anything else in the process switched Qt's proxy lookup first.
// Redirects are left to the components, which check where a signed request or a payload would go.
// Lives on the thread that creates it, like any access manager.
class CloudAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit CloudAccessManager(QObject* parent = nullptr);
};
