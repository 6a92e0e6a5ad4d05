#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <condition_variable>
#include <mutex>

class QSslSocket;

// How the store answers the requests for one path, in place of serving or storing the object.
struct StoreAnswer
{
    enum Kind
    {
        Serve,        // GET: the object with its Content-Length; PUT: checked and stored
        ServeChunked, // GET: the object in chunks, without a Content-Length
        CutShort,     // GET: Content-Length of the object, one byte less sent, then the connection closes
        Stall,        // GET: Content-Length of the object, half of it sent, then nothing more; PUT: no answer
        NotFound,     // 404 "NoSuchKey"
        Redirect,     // status with a Location header; "{query}" in it becomes the request's query
        TimeSkew,     // 403 "RequestTimeTooSkewed" with the request and server times below
        Forbidden,    // 403 with the body below
        ServeBody     // GET: the body below in place of the object, as another object stored there would be
    };
    Kind kind = Serve;
    // How many requests this answer is given to before the path is served again; -1 for every request.
    int times = -1;
    int status = 307;
    QByteArray location;
    QByteArray requestTime = "20170508T120000Z";
    QByteArray serverTime = "2017-05-09T13:02:03Z";
    QByteArray body;
    // ServeChunked: the first half of the chunks at once, the rest after this pause. Serve of a PUT: the
    // object is stored at once and the answer goes after this pause (a slow store).
    int pauseMs = 0;
};

// One request as the store saw it.
struct StoreRequest
{
    QByteArray method;
    QByteArray host;  // the Host header without a port
    QByteArray path;  // decoded path, starting with "/"
    QByteArray query; // the raw query
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int status = 0; // what the store answered
    QByteArray header(const QByteArray& name) const;
};

// An HTTPS object store on 127.0.0.1 that checks every request as the CDN would: the policy must decode to
// the exact text for the request's Host with an expiry still ahead, the signature must verify with the test
// CDN key and the key-pair id must be the test one, else 403 "AccessDenied". GET serves objects; PUT checks
// "x-amz-content-sha256" and "x-amz-acl" and stores the body. Per-path answers script its failures.
// Lives on the loopback cloud's thread; the object, answer and record methods are safe from any thread
// (one mutex guards objects, answers and records).
class LoopbackCloudStore : public QTcpServer
{
    Q_OBJECT
public:
    static QByteArray keyPairId() { return QByteArrayLiteral("APKAIXAREMOTETEST001"); }
    // The exact policy text the store expects for a host and an expiry in seconds.
    static QByteArray policyText(const QByteArray& host, qint64 epochSeconds);

    explicit LoopbackCloudStore(QObject* parent = nullptr);
    ~LoopbackCloudStore() override;

    bool listenLocal();

    void putObject(const QString& path, const QByteArray& data);
    bool hasObject(const QString& path) const;
    QByteArray object(const QString& path) const;
    void setAnswer(const QString& path, const StoreAnswer& answer);
    void clear();

    QList<StoreRequest> requests() const;
    int requestCount(const QByteArray& method = QByteArray()) const;
    // Waits until at least count requests (of method, when given) have been answered; false on timeout.
    bool waitForRequests(int count, int timeoutMs, const QByteArray& method = QByteArray()) const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Connection
    {
        QByteArray buffer;
        bool headerDone = false;
        bool continueSent = false;
        qint64 bodyLength = 0;
        StoreRequest request;
    };

    void readFrom(QSslSocket* socket);
    void handle(QSslSocket* socket, StoreRequest& request);
    bool signatureValid(const StoreRequest& request) const;
    void record(const StoreRequest& request);
    static void reply(QSslSocket* socket, int status, const QByteArray& body,
                      const QList<QPair<QByteArray, QByteArray>>& headers = {});

    QHash<QSslSocket*, Connection> connections;

    mutable std::mutex mutex;
    mutable std::condition_variable recorded;
    QHash<QString, QByteArray> objects;
    QHash<QString, StoreAnswer> answers;
    QList<StoreRequest> log;
};
