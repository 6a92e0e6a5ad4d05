// Entry point for tests whose application object must carry the usage logger. The logger opens its store
// and data folders while the application object is built, so the process gets folders of its own first:
// a temporary home, settings and the standard paths' test mode. Its uploader's network access loads the
// bearer engines then too, so the test bearer engine is made the only one before that.
#include "LoggingTestApplication.h"
#include "OpenSslLifetime.h"
#include "TestBearerControl.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    OpenSslLifetime::keepUntilProcessExit();
    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    const QString home = root.path() + QStringLiteral("/home");
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.path() + QStringLiteral("/user"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, root.path() + QStringLiteral("/system"));
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("Ixa-Remote"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("ixa.test"));
    QCoreApplication::setLibraryPaths({TestBearerControl::pluginRoot()});
    LoggingTestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
