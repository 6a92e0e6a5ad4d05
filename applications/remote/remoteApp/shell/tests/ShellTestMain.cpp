// Entry point of the shell's tests: the program's application object on a display (Xvfb), with
// configuration, runtime and home folders of this process alone. "--child=<mode>" runs one of the
// child programs the tests start (ShellChild.cpp) instead.
#include "RemoteStartup.h"
#include "ShellChild.h"
#include "SorvantaApplication.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strncmp(argv[1], "--child=", 8) == 0)
        return ShellChild::run(argc, argv);

    QTemporaryDir folders;
    if (!folders.isValid())
        return 2;
    const QString runtime = folders.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folders.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folders.filePath(QStringLiteral("data"))));
    qputenv("HOME", QFile::encodeName(folders.filePath(QStringLiteral("home"))));
    QDir().mkpath(folders.filePath(QStringLiteral("home")));

    QCoreApplication::setApplicationName(QString::fromLatin1(RemoteStartup::applicationName));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(RemoteStartup::organizationDomain));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(RemoteStartup::applicationVersion));
    SorvantaApplication app(argc, argv);
    ShellChild::isolateStore();

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
