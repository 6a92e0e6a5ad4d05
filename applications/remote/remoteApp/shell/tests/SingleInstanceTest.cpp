// The single-instance guard over real local sockets: a raw client on a thread of its own speaks
// to the application object's handler while the GUI thread waits in it.
#include "IPCClient.h"
#include "IPCServer.h"
#include "SorvantaApplication.h"
#include "ThreadWindows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>
#include <QtEndian>
#include <chrono>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Upper limit in milliseconds for a single wait; waits end earlier once their condition holds.
constexpr int kWaitMs = 5000;

// Builds one message: the length as four little-endian bytes, then the text, so "abc" becomes 03
// 00 00 00 61 62 63. The default -2 announces the real size, which leaves -1 free for announcing a
// negative length.
QByteArray message(const QByteArray& text, qint64 announced = -2)
{
    QByteArray block(4, '\0');
    qToLittleEndian<quint32>(quint32(announced == -2 ? text.size() : announced), block.data());
    return block + text;
}

// A client that writes its pieces apart from one another and reads one answer.
class RawClient
{
public:
    // Members are initialised in the order of their declaration: the promise, its future, then the
    // thread. The future is thus taken before the worker can fulfil the promise.
    RawClient(const QString& path, QList<QByteArray> pieces)
        : arrivedFuture(arrived.get_future().share())
        , worker([this, path, pieces] { talk(path, pieces); })
    {
    }
    // Covers a test that ends before calling result(), since destroying a thread that is still
    // joinable terminates the program.
    ~RawClient()
    {
        if (worker.joinable())
            worker.join();
    }

    // The answer's text, or nothing when the server closed without one.
    std::optional<QString> result()
    {
        // Joining first makes it safe to read what the worker wrote. It also means result() can be
        // called only once, as a second join would throw.
        worker.join();
        return answer;
    }
    // Fulfilled as soon as the answer has arrived.
    std::shared_future<void> answered() const { return arrivedFuture; }

private:
    // Runs on the worker thread. The socket is made here and driven by blocking waits, so the
    // thread needs no event loop.
    void talk(const QString& path, const QList<QByteArray>& pieces)
    {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(kWaitMs)) {
            for (const QByteArray& piece : pieces) {
                socket.write(piece);
                socket.flush();
                socket.waitForBytesWritten(kWaitMs);
                if (pieces.size() > 1) // arrives apart, not to wait for anything
                    std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
            QByteArray got;
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < kWaitMs) {
                got += socket.readAll();
                // The length is read only once its four bytes are there, and the answer is
                // complete at 4 plus that length: "0" takes 5 bytes.
                if (got.size() >= 4 && got.size() >= 4 + qFromLittleEndian<qint32>(got.constData())) {
                    answer = QString::fromUtf8(got.mid(4, qFromLittleEndian<qint32>(got.constData())));
                    arrived.set_value();
                    return;
                }
                // Waits in slices of 100 ms so that the time limit is checked again. A slice that
                // passes without data ends the loop only if the connection is gone.
                if (!socket.waitForReadyRead(100) && socket.state() != QLocalSocket::ConnectedState)
                    break;
            }
        }
        // Reached without an answer, so that converse() need not wait out its limit. The
        // successful path returns earlier because a promise may be fulfilled only once.
        arrived.set_value();
    }

    std::optional<QString> answer;
    std::promise<void> arrived;
    std::shared_future<void> arrivedFuture;
    std::thread worker; // last: it uses the members above
};

// Each test gets a listening server under a name of its own, connected to the handler of the one
// application object that main() made. The connection ends with the server, so later tests do not
// hear from it.
class SingleInstance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = qobject_cast<SorvantaApplication*>(QCoreApplication::instance());
        ASSERT_NE(app, nullptr);
        name = QStringLiteral("ixa-guard-%1").arg(counter++);
        server = std::make_unique<IPCServer>(nullptr, IPCServer::socketPath(name));
        ASSERT_FALSE(server->hasError());
        QObject::connect(server.get(), &IPCServer::clientConnected, app, &SorvantaApplication::handleIPCConnection);
    }

    QString path() const { return IPCServer::socketPath(name); }

    // Runs the GUI thread's events until the client is done.
    std::optional<QString> converse(RawClient& client)
    {
        // The GUI thread has to keep running events here because the handler that answers runs on
        // it. Joining the client at once would block both sides until the client gave up.
        std::shared_future<void> done = client.answered();
        // Asks the future without waiting. The limit of 15 s covers a client with one piece that
        // uses up 5 s each for connecting, writing and reading.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                    3 * kWaitMs));
        return client.result();
    }

    static int counter;
    SorvantaApplication* app = nullptr;
    QString name;
    std::unique_ptr<IPCServer> server;
};
int SingleInstance::counter = 0;

TEST_F(SingleInstance, AnswersMessagesFromEmptyToTheLimitAndNothingBeyondIt)
{
    // With no window the handler answers "0"; a window left open would change the expected answers
    // below.
    ASSERT_EQ(ThreadWindows::firstThreadWindow(), WId(0));
    struct Case
    {
        QByteArray bytes;
        std::optional<QString> answer;
    };
    // 65536 bytes is the largest text answered and one byte more gets nothing. The length -1 goes
    // out as ff ff ff ff, and the last case sends 3 of 10 announced bytes.
    const QList<Case> cases = {
        {message(""), QStringLiteral("0")},
        {message(QByteArray(65536, 'x')), QStringLiteral("0")},
        {message(QByteArray(65537, 'x')), std::nullopt},
        {message("", -1), std::nullopt},
        {message("abc", 10), std::nullopt}, // announced more than ever arrives
    };
    for (const Case& c : cases) {
        RawClient client(path(), {c.bytes});
        EXPECT_EQ(converse(client), c.answer) << c.bytes.size() << " bytes";
    }
}

TEST_F(SingleInstance, AssemblesALengthAndTextArrivingInPieces)
{
    QSignalSpy projects(app, &SorvantaApplication::openProject);
    const QByteArray whole = message("openProject /clips/day one");
    // Cuts the 30 bytes into 2, 2, 5 and 21: the length is split in half, and the text breaks
    // after "openP".
    RawClient client(path(), {whole.left(2), whole.mid(2, 2), whole.mid(4, 5), whole.mid(9)});
    EXPECT_EQ(converse(client), QStringLiteral("0"));
    ASSERT_EQ(projects.count(), 1);
    EXPECT_EQ(projects.at(0).at(0).toString(), QStringLiteral("/clips/day one"));
}

TEST_F(SingleInstance, SplitsTheRequestAtTheFirstBlankAndKnowsOnlyOpenProject)
{
    struct Case
    {
        QByteArray request;
        QStringList projects;
    };
    // Only the first blank separates, so "a b" stays one argument. Without a blank the whole
    // request serves as the argument too, which is why "openProject" yields itself. The command is
    // case-sensitive, and unknown ones are still answered "0".
    const QList<Case> cases = {
        {"openProject a b", {QStringLiteral("a b")}},
        {"openProject", {QStringLiteral("openProject")}},
        {"OpenProject x", {}},
        {"", {}},
        {"raise", {}},
    };
    for (const Case& c : cases) {
        // A new spy for each case, so that emissions of earlier cases are not counted.
        QSignalSpy projects(app, &SorvantaApplication::openProject);
        RawClient client(path(), {message(c.request)});
        EXPECT_EQ(converse(client), QStringLiteral("0")) << c.request.constData();
        QStringList got;
        for (const QList<QVariant>& emitted : projects)
            got << emitted.at(0).toString();
        EXPECT_EQ(got, c.projects) << c.request.constData();
    }
}

TEST_F(SingleInstance, AnswersBeforeItLooksAtTheRequest)
{
    RawClient client(path(), {message("openProject /p")});
    std::shared_future<void> answered = client.answered();
    bool answerCameFirst = false;
    QObject::connect(app, &SorvantaApplication::openProject, app, [&] {
        // This wait blocks the GUI thread inside the signal, so nothing can be sent meanwhile. The
        // client gets its answer only if the handler sent it before emitting.
        answerCameFirst = answered.wait_for(std::chrono::milliseconds(kWaitMs)) == std::future_status::ready;
    });
    EXPECT_EQ(converse(client), QStringLiteral("0"));
    EXPECT_TRUE(answerCameFirst);
}

TEST_F(SingleInstance, AnswersWithItsFirstWindowAndBringsThatWindowToTheFront)
{
    QWindow first;
    first.resize(120, 80);
    first.show();
    QWindow other;
    other.resize(120, 80);
    other.show();
    other.requestActivate();
    // The other window must be active first; otherwise the focus on the first one at the end would
    // prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, kWaitMs));

    RawClient client(path(), {message("")});
    // The answer is the low 32 bits of the window id read as a signed number: an id of 0x80000001
    // is sent as -2147483647.
    const qint32 expected = qint32(quint32(quint64(first.winId()) & 0xffffffffu));
    EXPECT_EQ(converse(client), QString::number(expected));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &first; }, kWaitMs));
}

TEST_F(SingleInstance, TheGuardConnectsToARunningInstanceAndListensOtherwise)
{
    // The fixture's server already listens under this name, so the guard must return a client and
    // no server.
    IPCEndpoint running = connectOrListen(nullptr, name);
    ASSERT_TRUE(running.client);
    EXPECT_EQ(running.server, nullptr);
    // The conversation of a second start: the empty hello, then the answer.
    std::optional<QString> answer;
    // The second start talks from its own thread because its answer comes from the handler on the
    // GUI thread, which qWaitFor keeps running.
    std::thread second([&] {
        running.client->send(QString());
        const QString text = running.client->receive();
        if (!running.client->hasError())
            answer = text;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kWaitMs));
    second.join();
    EXPECT_EQ(answer, QStringLiteral("0"));

    IPCEndpoint fresh = connectOrListen(app, name + QStringLiteral("-free"));
    EXPECT_FALSE(fresh.client);
    ASSERT_NE(fresh.server, nullptr);
    EXPECT_TRUE(fresh.server->isListening());
    // It has app as its parent and would otherwise go on listening until the application object is
    // destroyed.
    delete fresh.server;
}

TEST_F(SingleInstance, ASocketLeftByACrashIsTakenOver)
{
    const QString stale = IPCServer::socketPath(name + QStringLiteral("-stale"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(stale);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()) + 1);
    // bind() creates the socket file, and without a listen() nobody accepts on it. Closing the
    // descriptor does not remove the file, as after a crash.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd); // the file stays and refuses every connection
    ASSERT_TRUE(QFileInfo::exists(stale));

    IPCEndpoint found = connectOrListen(nullptr, name + QStringLiteral("-stale"));
    EXPECT_FALSE(found.client);
    ASSERT_NE(found.server, nullptr);
    EXPECT_TRUE(found.server->isListening());
    // No events need to run for this: the system completes a connection to a listening socket
    // before the server accepts it.
    IPCClient client(stale);
    EXPECT_TRUE(client.isConnected());
    delete found.server;
}

TEST_F(SingleInstance, TheSocketLiesInTheUsersOwnRuntimeFolderAndOnlyTheUserMayConnect)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    EXPECT_TRUE(path().startsWith(folder + QLatin1Char('/')));
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // No permission bit may be set for group or others; the owner's bits are left open. On Linux,
    // connecting needs write permission on the socket file.
    EXPECT_EQ(info.st_mode & 077, 0u);
    EXPECT_EQ(info.st_uid, ::getuid());
}

TEST_F(SingleInstance, TheFirstInstanceKeepsListeningUnderTheApplicationName)
{
    // Nobody listens under the application name in this process's private runtime folder, so the
    // application becomes the first instance. It keeps the server as its child, and the client
    // below talks to that one, not to the fixture's.
    app->checkSingleInstance(QString());
    ASSERT_NE(app->ipcServer(), nullptr);
    EXPECT_TRUE(app->ipcServer()->isListening());
    EXPECT_EQ(app->ipcServer()->parent(), app);
    RawClient client(IPCServer::socketPath(QCoreApplication::applicationName()), {message("")});
    EXPECT_EQ(converse(client), QStringLiteral("0"));
}

} // namespace
