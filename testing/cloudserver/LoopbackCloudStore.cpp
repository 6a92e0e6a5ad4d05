/*
 * Speaks enough HTTP/1.1 over TLS to serve and store objects held in memory. Each accepted socket
 * gets a Connection, whose buffer readFrom() cuts into requests. handle() checks the signature,
 * applies a scripted answer or the normal GET and PUT rules, and sets the status that record()
 * then logs and announces to waiting threads. Connection state stays on the store's thread and
 * needs no lock; objects, answers and the log are shared under the mutex, which is not held while
 * a socket is written.
 */
#include "LoopbackCloudStore.h"

#include "CloudTestKeys.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>

namespace {

const QByteArray kXmlHead = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

QByteArray errorDocument(const QByteArray& code, const QByteArray& message, const QByteArray& extra = QByteArray())
{
    return kXmlHead + "<Error><Code>" + code + "</Code><Message>" + message + "</Message>" + extra + "</Error>";
}

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

} // namespace

// The first match wins when a header is repeated. A missing header and an empty one both give an
// empty array.
QByteArray StoreRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

// signatureValid() compares this text byte for byte, so spacing, member order and the final
// newline are all part of what gets signed.
QByteArray LoopbackCloudStore::policyText(const QByteArray& host, qint64 epochSeconds)
{
    return "{\"Statement\":[{\"Resource\":\"https://" + host +
           "/*\",\"Condition\":{\"DateLessThan\":{\"AWS:EpochTime\":" + QByteArray::number(epochSeconds) + "}}}]}\n";
}

LoopbackCloudStore::LoopbackCloudStore(QObject* parent)
    : QTcpServer(parent)
{
}

LoopbackCloudStore::~LoopbackCloudStore()
{
    // Loops over the copy that keys() returns, because closing an open socket may emit
    // disconnected, whose handler removes the entry from the hash.
    for (QSslSocket* socket : connections.keys())
        delete socket;
}

bool LoopbackCloudStore::listenLocal()
{
    // Port 0 lets the system pick a free port, which serverPort() reports afterwards.
    return listen(QHostAddress::LocalHost, 0);
}

// Paths are given without a leading slash, because handle() strips it: a request for "/a/b" finds
// the object "a/b". The same holds for setAnswer().
void LoopbackCloudStore::putObject(const QString& path, const QByteArray& data)
{
    std::lock_guard<std::mutex> lock(mutex);
    objects.insert(path, data);
}

bool LoopbackCloudStore::hasObject(const QString& path) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return objects.contains(path);
}

// A missing object and an empty one both give an empty array; hasObject() tells them apart.
QByteArray LoopbackCloudStore::object(const QString& path) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return objects.value(path);
}

void LoopbackCloudStore::setAnswer(const QString& path, const StoreAnswer& answer)
{
    std::lock_guard<std::mutex> lock(mutex);
    answers.insert(path, answer);
}

// Open connections keep their buffers, so a request still being read is answered and logged after
// this.
void LoopbackCloudStore::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    objects.clear();
    answers.clear();
    log.clear();
}

QList<StoreRequest> LoopbackCloudStore::requests() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return log;
}

int LoopbackCloudStore::requestCount(const QByteArray& method) const
{
    std::lock_guard<std::mutex> lock(mutex);
    int count = 0;
    for (const StoreRequest& r : log)
        if (method.isEmpty() || r.method == method)
            ++count;
    return count;
}

// Requests already in the log count too. The wait releases the mutex while it sleeps, so record()
// can get in. Calling this on the store's own thread would block the very event loop that has to
// answer the requests.
bool LoopbackCloudStore::waitForRequests(int count, int timeoutMs, const QByteArray& method) const
{
    std::unique_lock<std::mutex> lock(mutex);
    return recorded.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        int seen = 0;
        for (const StoreRequest& r : log)
            if (method.isEmpty() || r.method == method)
                ++seen;
        return seen >= count;
    });
}

void LoopbackCloudStore::record(const StoreRequest& request)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.append(request);
    }
    // Notified after the lock is released, so that a woken thread can take the mutex at once.
    recorded.notify_all();
}

void LoopbackCloudStore::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const CloudTestKeys& keys = CloudTestKeys::instance();
    socket->setLocalCertificate(QSslCertificate(keys.serverCertificatePem()));
    socket->setPrivateKey(QSslKey(keys.serverKeyPem(), QSsl::Ec));
    socket->setProtocol(QSsl::TlsV1_2OrLater);
    // Clients show no certificate (the process-wide default configuration is the clients').
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // The entry must exist before data arrives, because readFrom() ignores sockets it does not
    // find here.
    connections.insert(socket, Connection());
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { readFrom(socket); });
    // The state goes at once, but the socket is deleted later because this runs inside its own
    // signal.
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        connections.remove(socket);
        socket->deleteLater();
    });
    socket->startServerEncryption();
}

// One call may find part of a request or several requests in the buffer. The loop answers each
// complete one and leaves the remainder for the next readyRead.
void LoopbackCloudStore::readFrom(QSslSocket* socket)
{
    auto it = connections.find(socket);
    if (it == connections.end())
        return;
    Connection& c = *it;
    c.buffer += socket->readAll();
    for (;;) {
        if (!c.headerDone) {
            const int end = c.buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Splitting at the line feed leaves a carriage return on the lines, which trimmed()
            // removes below.
            const QList<QByteArray> lines = c.buffer.left(end).split('\n');
            c.buffer.remove(0, end + 4);
            c.request = StoreRequest();
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            if (first.size() < 3) {
                reply(socket, 400, errorDocument("BadRequest", "Malformed request line"));
                socket->disconnectFromHost();
                return;
            }
            c.request.method = first[0];
            const QByteArray target = first[1];
            // The query is split off before decoding, so that an encoded "?" stays in the path:
            // "/a%3Fb?x=1" gives the path "/a?b" and the query "x=1".
            const int q = target.indexOf('?');
            c.request.path = QByteArray::fromPercentEncoding(q < 0 ? target : target.left(q));
            c.request.query = q < 0 ? QByteArray() : target.mid(q + 1);
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const int colon = line.indexOf(':');
                if (colon > 0)
                    c.request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
            // Policies name the host without a port, so "act.cdn.test:443" has to become
            // "act.cdn.test" before the comparison in signatureValid().
            QByteArray host = c.request.header("Host");
            if (host.contains(':'))
                host = host.left(host.indexOf(':'));
            c.request.host = host;
            bool ok = false;
            c.bodyLength = c.request.header("Content-Length").toLongLong(&ok);
            // A missing or unreadable length means no body.
            if (!ok)
                c.bodyLength = 0;
            c.headerDone = true;
            c.continueSent = false;
        }
        // headerDone stays set while the body is incomplete, so the next call resumes here without
        // parsing the head again. A client that sent "Expect: 100-continue" may hold its body back
        // until the interim answer, which is sent once per request.
        if (c.buffer.size() < c.bodyLength) {
            if (!c.continueSent && c.request.header("Expect").toLower() == "100-continue") {
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                c.continueSent = true;
            }
            return;
        }
        c.request.body = c.buffer.left(int(c.bodyLength));
        c.buffer.remove(0, int(c.bodyLength));
        // Whatever follows the body in the buffer belongs to the next request, so the loop returns
        // to reading a head.
        c.headerDone = false;
        // A copy, because handle() may close the socket, and the disconnected handler then removes
        // the Connection that c refers to. That is also why the loop checks the hash before it
        // touches c again.
        StoreRequest request = c.request;
        handle(socket, request);
        // Logged after handle() so that the entry carries its status. An answer with a pause is
        // logged before it is sent.
        record(request);
        if (!connections.contains(socket) || socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

// The expiry is read from the policy only to rebuild the expected text. Comparing the whole text
// then refuses another host, an added statement or different formatting, before the signature is
// verified.
bool LoopbackCloudStore::signatureValid(const StoreRequest& request) const
{
    const QUrlQuery query(QString::fromLatin1(request.query));
    const QByteArray policy =
        CloudTestKeys::fromCdnBase64(query.queryItemValue(QStringLiteral("Policy"), QUrl::FullyDecoded).toLatin1());
    const QByteArray signature = query.queryItemValue(QStringLiteral("Signature"), QUrl::FullyDecoded).toLatin1();
    const QByteArray keyPair = query.queryItemValue(QStringLiteral("Key-Pair-Id"), QUrl::FullyDecoded).toLatin1();
    if (policy.isEmpty() || keyPair != keyPairId())
        return false;
    // Twelve digits at most always fit in a qint64, so the conversion below cannot overflow.
    static const QRegularExpression epoch(QStringLiteral("\"AWS:EpochTime\":([0-9]{1,12})\\}"));
    const QRegularExpressionMatch m = epoch.match(QString::fromLatin1(policy));
    if (!m.hasMatch())
        return false;
    const qint64 seconds = m.captured(1).toLongLong();
    // An expiry equal to the current second already counts as past.
    if (policy != policyText(request.host, seconds) || seconds <= QDateTime::currentSecsSinceEpoch())
        return false;
    return CloudTestKeys::instance().verifyPolicy(policy, signature);
}

// Sets request.status for the caller to log; 0 means that no answer is sent. The signature is
// checked first, so a refused request does not use up a scripted answer.
void LoopbackCloudStore::handle(QSslSocket* socket, StoreRequest& request)
{
    if (!signatureValid(request)) {
        request.status = 403;
        reply(socket, 403, errorDocument("AccessDenied", "Access denied"));
        return;
    }
    const QString path = QString::fromUtf8(request.path.mid(1));
    StoreAnswer answer;
    QByteArray data;
    bool exists = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = answers.find(path);
        if (it != answers.end()) {
            answer = *it;
            // With times at 2, the first request leaves 1 and the second reaches 0 and erases the
            // entry, so the third is served normally. The negative default is not counted down.
            // The answer was copied above, so erasing it here does not affect this request.
            if (it->times > 0 && --it->times == 0)
                answers.erase(it);
        }
        exists = objects.contains(path);
        data = objects.value(path);
    }

    switch (answer.kind) {
    case StoreAnswer::NotFound:
        request.status = 404;
        reply(socket, 404, errorDocument("NoSuchKey", "The specified key does not exist."));
        return;
    case StoreAnswer::Redirect: {
        QByteArray location = answer.location;
        location.replace("{query}", request.query);
        request.status = answer.status;
        reply(socket, answer.status, QByteArray(), {{"Location", location}});
        return;
    }
    case StoreAnswer::TimeSkew:
        request.status = 403;
        reply(socket, 403,
              errorDocument("RequestTimeTooSkewed",
                            "The difference between the request time and the current time is too large.",
                            "<RequestTime>" + answer.requestTime + "</RequestTime><ServerTime>" + answer.serverTime +
                                "</ServerTime><MaxAllowedSkewMilliseconds>900000</MaxAllowedSkewMilliseconds>"));
        return;
    case StoreAnswer::Forbidden:
        request.status = 403;
        reply(socket, 403, answer.body);
        return;
    case StoreAnswer::ServeBody:
        if (request.method == "GET") {
            request.status = 200;
            reply(socket, 200, answer.body, {{"Content-Type", "application/octet-stream"}});
            return;
        }
        // Other methods go on to the normal rules, so a PUT to this path is still checked and
        // stored.
        break;
    default:
        break;
    }

    if (request.method == "PUT") {
        // The body is not stored and the connection stays open, so the client has to give up by
        // itself.
        if (answer.kind == StoreAnswer::Stall) {
            request.status = 0; // never answered
            return;
        }
        // toHex() gives lowercase digits and the comparison is exact, so an uppercase digest in
        // the header is refused.
        const QByteArray digest = QCryptographicHash::hash(request.body, QCryptographicHash::Sha256).toHex();
        if (request.header("x-amz-content-sha256") != digest) {
            request.status = 400;
            reply(socket, 400, errorDocument("XAmzContentSHA256Mismatch", "The provided digest does not match."));
            return;
        }
        if (request.header("x-amz-acl") != "bucket-owner-full-control") {
            request.status = 403;
            reply(socket, 403, errorDocument("AccessDenied", "The bucket owner needs full control."));
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            objects.insert(path, request.body);
        }
        request.status = 200;
        if (answer.pauseMs <= 0) {
            reply(socket, 200, QByteArray());
        } else {
            // The connection may close during the pause. The QPointer then turns null and the late
            // answer is dropped instead of being written to a deleted socket.
            QPointer<QSslSocket> guard(socket);
            QTimer::singleShot(answer.pauseMs, this, [guard] {
                if (guard)
                    reply(guard, 200, QByteArray());
            });
        }
        return;
    }
    if (request.method != "GET") {
        request.status = 400;
        reply(socket, 400, errorDocument("BadRequest", "Unsupported method"));
        return;
    }
    // Comes before the scripted transfers below, so chunked, cut short and stalled answers also
    // need a stored object.
    if (!exists) {
        request.status = 404;
        reply(socket, 404, errorDocument("NoSuchKey", "The specified key does not exist."));
        return;
    }
    request.status = 200;
    switch (answer.kind) {
    case StoreAnswer::ServeChunked: {
        socket->write(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/octet-stream\r\n\r\n");
        const int chunk = 16 * 1024;
        QByteArray first;
        QByteArray rest;
        // A piece goes out at once when it starts before the middle. For 40000 bytes the pieces
        // start at 0, 16384 and 32768 and the middle is 20000, so the first two are sent now and
        // the third waits. Each is preceded by its size in hexadecimal: 4000, 4000 and 1c40.
        for (int at = 0; at < data.size(); at += chunk) {
            const QByteArray piece = data.mid(at, chunk);
            (at < data.size() / 2 ? first : rest) += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        // The zero-sized chunk marks the end of the body. It belongs to the delayed part, so even
        // an empty object is complete only after the pause.
        rest += "0\r\n\r\n";
        socket->write(first);
        if (answer.pauseMs <= 0) {
            socket->write(rest);
        } else {
            QPointer<QSslSocket> guard(socket);
            QTimer::singleShot(answer.pauseMs, this, [guard, rest] {
                if (guard)
                    guard->write(rest);
            });
        }
        return;
    }
    case StoreAnswer::CutShort:
        // An object of 10 bytes is announced as 10 but sent as 9. disconnectFromHost() sends
        // pending data before it closes, so the client gets those 9 bytes and then the end of the
        // connection.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(data.size()) + "\r\n\r\n" +
                      data.left(data.size() - 1));
        socket->disconnectFromHost();
        return;
    case StoreAnswer::Stall:
        // The connection stays open with the announced length unmet: of 10 bytes, 5 arrive and the
        // client keeps waiting.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(data.size()) + "\r\n\r\n" +
                      data.left(data.size() / 2));
        return;
    default:
        reply(socket, 200, data, {{"Content-Type", "application/octet-stream"}});
        return;
    }
}

// Content-Length is sent even for an empty body, so the client knows where the answer ends and can
// use the connection again.
void LoopbackCloudStore::reply(QSslSocket* socket, int status, const QByteArray& body,
                               const QList<QPair<QByteArray, QByteArray>>& headers)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " " + reason(status) + "\r\n";
    for (const auto& h : headers)
        head += h.first + ": " + h.second + "\r\n";
    // Error bodies are labelled as XML here, including the scripted one of a Forbidden answer;
    // callers that send an object pass its type themselves.
    if (!body.isEmpty() && status >= 400)
        head += "Content-Type: application/xml\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    socket->write(head);
    if (!body.isEmpty())
        socket->write(body);
}
