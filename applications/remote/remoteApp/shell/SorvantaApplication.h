#pragma once

#include "SorvantaLogger.h"
#include "SorvantaWindowProperties.h"

#include <QApplication>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QUrl>

class IPCServer;
class QQmlEngine;

// The program's one application object. Carries the usage log, owns the window properties that
// QML reaches as windowProperties and the single-instance server, remembers the main document's
// root object, hands Close requests to it and turns file-open requests and second starts'
// requests into signals. GUI thread.
class SorvantaApplication : public QApplication, public SorvantaLogger
{
    Q_OBJECT
    Q_INTERFACES(SorvantaLogger)

public:
    SorvantaApplication(int& argc, char** argv, QQmlEngine* engine = nullptr);
    ~SorvantaApplication() override;

    // The single-instance guard: when another instance answers, sends it message, brings the
    // window it reports to the front and ends this process with code 0. Otherwise returns and
    // keeps listening for later starts.
    void checkSingleInstance(const QString& message);

    QObject* rootObject() const { return m_rootObject; }
    IPCServer* ipcServer() const { return m_ipcServer; }
    SorvantaWindowProperties* windowProperties() { return &m_windowProperties; }

signals:
    void openDocument(QString filename);
    void openProject(QString filename);

public slots:
    void rootContextObjectCreated(QObject* object, QUrl url);
    // Answers a second start with this instance's window handle, then looks at its request.
    void handleIPCConnection(QLocalSocket* socket);

protected:
    bool event(QEvent* e) override;

private:
    QQmlEngine* m_engine;           // not owned
    QPointer<QObject> m_rootObject; // not owned
    SorvantaWindowProperties m_windowProperties;
    IPCServer* m_ipcServer = nullptr; // owned, also as a child
};
