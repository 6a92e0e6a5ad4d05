#pragma once

#include "CapturedLog.h"
#include "LoopbackCloud.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <memory>
#include <ostream>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

constexpr int kWaitMs = 10000;

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}

// Makes the entries of a folder undeletable and back: by its permissions for a user, by the immutable flag
// for root, whom permissions do not stop. False when neither can be done here.
inline bool setUndeletable(const QString& folder, bool undeletable)
{
    if (geteuid() != 0) {
        const QFile::Permissions base = QFile::ReadOwner | QFile::ExeOwner;
        return QFile::setPermissions(folder, undeletable ? base : base | QFile::WriteOwner);
    }
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = undeletable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// What every cloud test process shares: the program's identity as the shell sets it, settings and a home
// folder of its own, one loopback cloud with the clients pointed at it, and deployment settings that name
// the loopback distributions (in the system-wide file, which the settings fall back to).
class CloudTestSupport
{
public:
    static void startSuite(LoopbackCloud::ProxyLookup lookup = LoopbackCloud::ProxyLookup::SystemConfiguration)
    {
        QCoreApplication::setApplicationName(QStringLiteral("Ixa-Remote"));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0"));
        QCoreApplication::setOrganizationName(QStringLiteral("IxaTests"));
        static QTemporaryDir root;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.path() + QStringLiteral("/user"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, root.path() + QStringLiteral("/system"));
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", QFile::encodeName(root.path() + QStringLiteral("/home")));
        QDir().mkpath(root.path() + QStringLiteral("/home"));
        cloudInstance() = std::make_unique<LoopbackCloud>();
        cloudInstance()->configureClients(lookup);
        QSettings system(QSettings::NativeFormat, QSettings::SystemScope, QCoreApplication::organizationName(),
                         QCoreApplication::applicationName());
        system.setValue(QStringLiteral("cloud/cdnDomain"), QStringLiteral("cdn.test"));
        system.setValue(QStringLiteral("cloud/keyPairId"), QString::fromLatin1(LoopbackCloudStore::keyPairId()));
        system.setValue(QStringLiteral("cloud/appUpdate/distribution"), QStringLiteral("upd"));
        system.setValue(QStringLiteral("cloud/appUpdate/signature"),
                        QString::fromLatin1(LoopbackCloud::signatureFor("upd")));
        system.setValue(QStringLiteral("cloud/firmware/distribution"), QStringLiteral("fw"));
        system.setValue(QStringLiteral("cloud/firmware/signature"),
                        QString::fromLatin1(LoopbackCloud::signatureFor("fw")));
        system.setValue(QStringLiteral("cloud/calibration/distribution"), QStringLiteral("cal"));
        system.setValue(QStringLiteral("cloud/calibration/signature"),
                        QString::fromLatin1(LoopbackCloud::signatureFor("cal")));
        // The report senders, each under a distribution of its own.
        const std::pair<const char*, const char*> senders[] = {
            {"usageLog", "usage"}, {"activation", "act"}, {"firmwareReport", "rep"}, {"statistics", "stats"}};
        for (const auto& [component, distribution] : senders) {
            system.setValue(QStringLiteral("cloud/%1/distribution").arg(QLatin1String(component)),
                            QLatin1String(distribution));
            system.setValue(QStringLiteral("cloud/%1/signature").arg(QLatin1String(component)),
                            QString::fromLatin1(LoopbackCloud::signatureFor(distribution)));
        }
        system.sync();
    }
    static void endSuite()
    {
        removeOverrides();
        cloudInstance().reset();
    }

    static LoopbackCloud& cloud() { return *cloudInstance(); }
    static LoopbackCloudStore& store() { return cloudInstance()->store(); }

    // The PUT requests the store answered for one distribution ("<distribution>.cdn.test"), in order.
    static QList<StoreRequest> putsTo(const QByteArray& distribution)
    {
        QList<StoreRequest> result;
        for (const StoreRequest& r : store().requests())
            if (r.method == "PUT" && r.host == distribution + ".cdn.test")
                result.append(r);
        return result;
    }

    // A home folder of its own for each test, so that no overrides file of an earlier one is seen.
    static void freshHome()
    {
        homes().push_back(std::make_unique<QTemporaryDir>());
        qputenv("HOME", QFile::encodeName(homes().back()->path()));
    }
    static QString overridesPath() { return QDir::homePath() + QStringLiteral("/.ixaawsconfig.ini"); }
    static void writeOverrides(const QByteArray& ini)
    {
        QFile file(overridesPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ini);
    }
    static void removeOverrides() { QFile::remove(overridesPath()); }

    // No line of the log may carry the signing query's values.
    static void expectNoSecrets(const CapturedLog& log)
    {
        for (const QString& line : log.lines()) {
            EXPECT_FALSE(line.contains(QLatin1String("Signature="))) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1String("Policy="))) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1String("Key-Pair-Id="))) << line.toStdString();
        }
    }

private:
    static std::vector<std::unique_ptr<QTemporaryDir>>& homes()
    {
        static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
        return dirs;
    }
    static std::unique_ptr<LoopbackCloud>& cloudInstance()
    {
        static std::unique_ptr<LoopbackCloud> instance;
        return instance;
    }
};

// The frame every cloud test shares: the loopback cloud for the whole process, a fresh home and an empty
// store for each test, and a log that must never carry the signing values.
class CloudTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { CloudTestSupport::startSuite(); }
    static void TearDownTestSuite() { CloudTestSupport::endSuite(); }

    void SetUp() override
    {
        CloudTestSupport::freshHome();
        CloudTestSupport::store().clear();
        CloudTestSupport::cloud().proxy().clear();
    }
    void TearDown() override { CloudTestSupport::expectNoSecrets(log); }

    CapturedLog log;
};
