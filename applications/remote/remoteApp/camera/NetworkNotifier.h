#pragma once

#include <QObject>

class NetworkObserver;

// The one process-wide answer to "can this computer reach the internet?". The camera's own
// Wi-Fi network never counts. Lives on the thread of the first instance() call (the GUI
// thread); consumers elsewhere get networkStateChanged queued.
class NetworkNotifier : public QObject
{
    Q_OBJECT

public:
    enum NetworkState
    {
        UNKNOWN = -1,
        DISCONNECTED = 0,
        CONNECTED = 1
    };
    Q_ENUM(NetworkState)

    static NetworkNotifier* instance();

    NetworkNotifier();
    ~NetworkNotifier() override;

    // The worker, for owners that tune its timers.
    NetworkObserver* observer() const { return worker; }

signals:
    void networkStateChanged(NetworkState state);

public slots:
    void testNetwork();

private:
    NetworkObserver* worker; // owned, deleted by the destructor
};
