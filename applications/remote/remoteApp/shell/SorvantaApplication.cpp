/*
 * Routes what reaches the process from outside: system events, the loaded document's root object
 * and messages from later starts. checkSingleInstance either hands its message to a running
 * instance and exits, or keeps a server whose connections go to handleIPCConnection. Both ends
 * must keep one order: the newcomer sends first and then reads the answer, while the listener
 * reads the request before it sends its window handle.
 */
#include "SorvantaApplication.h"

#include "FullScreenCover.h"
#include "IPCClient.h"
#include "IPCServer.h"
#include "ShellLogging.h"
#include "ThreadWindows.h"

#include <QDebug>
#include <QFileOpenEvent>
#include <QMessageBox>
#include <QQmlContext>
#include <QQmlEngine>
#include <QWindow>
#include <cstdlib>

SorvantaApplication::SorvantaApplication(int& argc, char** argv, QQmlEngine* engine)
    : QApplication(argc, argv)
    , m_engine(engine)
{
}

SorvantaApplication::~SorvantaApplication()
{
    // Cleared first, so that no Close event is passed on to the root object during teardown.
    m_rootObject = nullptr;
    delete m_ipcServer;
}

bool SorvantaApplication::event(QEvent* e)
{
    if (e->type() == QEvent::Close && m_rootObject) {
        // The main window decides: its closing handler may refuse.
        return m_rootObject->event(e);
    }
    if (e->type() == QEvent::FileOpen) {
        emit openDocument(static_cast<QFileOpenEvent*>(e)->file());
        return true;
    }
    return QApplication::event(e);
}

void SorvantaApplication::rootContextObjectCreated(QObject* object, QUrl url)
{
    Q_UNUSED(url)
    m_rootObject = object;
    // A null object clears the remembered root, and event then handles Close in the default way.
    if (!object)
        return;
    if (auto* window = qobject_cast<QWindow*>(object))
        new FullScreenCover(window);
    // Set on the engine's root context, so every document of that engine can see the name; the
    // property points at a member of this object.
    if (QQmlEngine* engine = qmlEngine(object))
        if (QQmlContext* context = engine->rootContext())
            context->setContextProperty(QStringLiteral("windowProperties"), QVariant::fromValue(&m_windowProperties));
}

void SorvantaApplication::checkSingleInstance(const QString& message)
{
    IPCEndpoint found = connectOrListen(this, QCoreApplication::applicationName());
    if (found.client) {
        qCDebug(lcShell) << "Another instance is already running";
        IPCClient& client = *found.client;
        client.send(message);
        const QString answer = client.receive();
        // After a failed exchange the answer is ignored, but this process still exits.
        if (!client.hasError()) {
            if (answer == QLatin1String("commandLineServer")) {
                const QString title = QCoreApplication::applicationName().replace(QLatin1Char('-'), QLatin1Char(' '));
                QMessageBox::warning(nullptr, title,
                                     QStringLiteral("Another instance of ") + title +
                                         QStringLiteral(" is already running in command-line mode.\nExiting..."),
                                     QMessageBox::Ok, QMessageBox::NoButton);
            } else {
                const qint32 handle = answer.toInt(nullptr, 10);
                // The running instance has raised its window itself; this only matters where one
                // process may raise another's window.
                if (handle != 0)
                    ThreadWindows::bringToFront(WId(qintptr(handle)));
            }
        }
        std::exit(0);
    }
    // Neither client nor server: the program runs on without the guard.
    if (!found.server)
        return;
    // A repeated call replaces the earlier server instead of keeping two.
    delete m_ipcServer;
    m_ipcServer = found.server;
    m_ipcServer->setParent(this);
    QObject::connect(m_ipcServer, &IPCServer::clientConnected, this, &SorvantaApplication::handleIPCConnection);
}

void SorvantaApplication::handleIPCConnection(QLocalSocket* socket)
{
    IPCClient client(socket);
    const QString request = client.receive();
    const WId window = ThreadWindows::firstThreadWindow();
    // Keeps the low 32 bits, as the other side parses a qint32: window 0x04600007 is sent as
    // "73400327".
    const qint32 handle = qint32(quint32(quint64(window) & 0xffffffffu));
    client.send(QString::number(handle));
    // X11 lets no process raise another's window: the answered start cannot raise this one.
    if (!client.hasError())
        ThreadWindows::bringToFront(window);
    if (request.isEmpty())
        return;
    // Only the first blank separates, so "openProject my file" gives the command "openProject" and
    // the argument "my file".
    const int blank = request.indexOf(QLatin1Char(' '));
    const QString command = blank < 0 ? request : request.left(blank);
    const QString argument = blank < 0 ? request : request.mid(blank + 1);
    if (command == QLatin1String("openProject"))
        emit openProject(argument);
}
