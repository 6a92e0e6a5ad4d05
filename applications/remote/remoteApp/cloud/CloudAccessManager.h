#pragma once

#include <QNetworkAccessManager>

// The access manager every cloud request goes through, download or upload. It finds its proxy in the
// system configuration ("https_proxy", "no_proxy", ...) for each request by itself, so a component reaches
// the cloud the same way whether or not anything else in the process switched Qt's proxy lookup first.
// Redirects are left to the components, which check where a signed request or a payload would go.
// Every request it sends has a transfer deadline: a CDN or proxy that takes the connection and then says
// nothing (or stops halfway through its answer) would otherwise hold the request, and the one component
// that waits on it, for good. The request then fails as an aborted one (OperationCanceledError) on the
// path every other failed request takes. The deadline counts from the last bytes that moved either way, so
// a long transfer that keeps moving is never cut.
// Lives on the thread that creates it, like any access manager; the deadline is read at each request and
// may be set from any thread.
class CloudAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    // Half a minute without a byte either way: far beyond any pause of a working CDN, and the time the
    // camera's log download allows as well.
    static constexpr int kTransferDeadlineMs = 30000;

    explicit CloudAccessManager(QObject* parent = nullptr);

    // The transfer deadline of every cloud request sent from now on, process-wide (tests shorten it).
    static void setDefaultTransferDeadline(int ms);
    static int defaultTransferDeadline();

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;
};
