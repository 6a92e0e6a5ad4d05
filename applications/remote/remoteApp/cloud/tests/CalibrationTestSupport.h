#pragma once

#include "CalibrationDownloader.h"
#include "CalibrationPackage.h"
#include "CloudTestSupport.h"
#include "NetworkNotifier.h"
#include "NetworkObserver.h"
#include "ReachabilityServer.h"
#include "Runtime.h"
#include "TestBearerControl.h"

#include <QDir>
#include <QFile>
#include <QNetworkConfigurationManager>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

// The frame of the calibration tests: the loopback cloud, a wired network that is active for the whole
// process (so that the computer counts as online until the network notifier says otherwise), the
// notifier's reachability test answered on 127.0.0.1, and an empty calibration folder with a fresh
// process-wide downloader for each test.
class CalibrationTest : public CloudTest
{
protected:
    static void SetUpTestSuite()
    {
        QCoreApplication::setLibraryPaths({TestBearerControl::pluginRoot()});
        CloudTest::SetUpTestSuite();
        static bool networkReady = false;
        if (networkReady)
            return;
        networkReady = true;
        QNetworkConfigurationManager().allConfigurations();
        ASSERT_NE(TestBearerControl::engine(), nullptr);
        // Active before any access manager exists, and never changed: see the test bearer's sessions.
        ASSERT_TRUE(TestBearerControl::add(QStringLiteral("lan0"), QStringLiteral("Wired"),
                                           QNetworkConfiguration::BearerEthernet, QNetworkConfiguration::Active));
        static ReachabilityServer reachability;
        ASSERT_TRUE(reachability.listen());
        QSettings().setValue(QStringLiteral("network/reachabilityUrl"), reachability.url());
        // The notifier's first test settles before any downloader listens to it.
        NetworkNotifier* notifier = NetworkNotifier::instance();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return notifier->observer()->state() != NetworkNotifier::UNKNOWN; }, kWaitMs));
        QTest::qWait(50);
    }

    void SetUp() override
    {
        CloudTest::SetUp();
        QDir folder(Runtime::calibrationDirectory());
        folder.removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder.path()));
    }

    void TearDown() override
    {
        delete downloader.data();
        CloudTest::TearDown();
    }

    // The process-wide downloader over the calibration folder as the test left it.
    CalibrationDownloader& make()
    {
        delete downloader.data();
        downloader = CalibrationDownloader::instance();
        return *downloader;
    }

public:
    static QString folder() { return QDir(Runtime::calibrationDirectory()).path() + QLatin1Char('/'); }

    // A package of the given version and stamp in the calibration folder; its path.
    static QString writePackage(int version, const QString& stamp, const QString& device = kDevice)
    {
        return samplePackage().writeInto(folder(), CalibrationPackage::fileName(version, device, stamp));
    }

    static CalibrationPackage samplePackage()
    {
        CalibrationPackage package;
        package.addSensorIds({{0, 0xA0A0}});
        package.addSensorMember(0xA0A0, QStringLiteral("meta.dat"), "other = {}");
        return package;
    }

    static QByteArray packageBytes(int version, const char* stamp)
    {
        QTemporaryDir dir;
        const QString path = samplePackage().writeInto(
            dir.path(), CalibrationPackage::fileName(version, kDevice, QString::fromLatin1(stamp)));
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QString packageUrl(int version, const QString& stamp)
    {
        return kDevice + QLatin1Char('/') + CalibrationPackage::fileName(version, kDevice, stamp);
    }

    // "<Calibration><Url>...</Url>[<RelNote>...</RelNote>]</Calibration>"
    static QByteArray entry(const QString& url, const QByteArray& notes = QByteArray())
    {
        QByteArray xml = "<Calibration><Url>" + url.toUtf8() + "</Url>";
        if (!notes.isEmpty())
            xml += "<RelNote>" + notes + "</RelNote>";
        return xml + "</Calibration>";
    }

    static QByteArray manifest(const QByteArray& entries)
    {
        return "<?xml version=\"1.0\"?>\n<CalibrationManifest><ID>" + kDevice.toUtf8() + "</ID>" + entries +
               "</CalibrationManifest>";
    }

    static void writeFileText(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(text);
    }

    static QString manifestPath() { return kDevice + QStringLiteral("/manifest_02.xml"); }

    static void notifierSays(NetworkNotifier::NetworkState state)
    {
        emit NetworkNotifier::instance()->networkStateChanged(state);
        QCoreApplication::processEvents();
    }

    static inline const QString kDevice = QStringLiteral("PC01000042");
    QPointer<CalibrationDownloader> downloader;
};

QT_WARNING_POP
