#pragma once

#include "CaptureDevice.h"
#include "CloudTestSupport.h"
#include "FirmwareImage.h"
#include "FirmwareUpdater.h"
#include "TestBearerControl.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QNetworkConfigurationManager>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

// The frame of the firmware tests: the loopback cloud, the test bearer engine as the only one (so that
// whether the computer is online is the test's choice), an empty download folder and resource folder.
class FirmwareTest : public CloudTest
{
protected:
    static void SetUpTestSuite()
    {
        QCoreApplication::setLibraryPaths({TestBearerControl::pluginRoot()});
        CloudTest::SetUpTestSuite();
        // Loads the engine.
        QNetworkConfigurationManager manager;
        manager.allConfigurations();
    }

    void SetUp() override
    {
        CloudTest::SetUp();
        ASSERT_NE(TestBearerControl::engine(), nullptr);
        TestBearerControl::removeAll();
        QDir data(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        data.removeRecursively();
        ASSERT_TRUE(QDir().mkpath(data.path()));
        ASSERT_TRUE(resources.isValid());
    }

    void TearDown() override
    {
        TestBearerControl::removeAll();
        CloudTest::TearDown();
    }

    // Makes the computer online the way a wired network would.
    static void goOnline()
    {
        ASSERT_TRUE(TestBearerControl::add(QStringLiteral("lan0"), QStringLiteral("Wired"),
                                           QNetworkConfiguration::BearerEthernet, QNetworkConfiguration::Active));
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return !QNetworkConfigurationManager().allConfigurations(QNetworkConfiguration::Active).isEmpty(); },
            kWaitMs));
    }

    // An updater whose default image and page are looked for in this test's resource folder.
    std::unique_ptr<FirmwareUpdater> makeUpdater()
    {
        auto updater = std::make_unique<FirmwareUpdater>();
        updater->setResourceFolder(resources.path());
        return updater;
    }

    static void readManifest(FirmwareUpdater& updater, const QByteArray& json)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(&updater, "parseManifest", Q_ARG(QByteArray, json)));
    }

    static QString writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(bytes);
        return path;
    }

    static QString dataFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/"; }

    static std::unique_ptr<CaptureDevice> camera(const QString& firmware, const QString& productCode = "PC01",
                                                 bool encrypted = false, bool legacy = false,
                                                 const QString& bootloader = "B2")
    {
        auto device = std::make_unique<CaptureDevice>();
        device->setFirmware(firmware);
        device->setProductCode(productCode);
        device->setEncryptedImage(encrypted);
        device->setLegacyImage(legacy);
        device->setBootloader(bootloader);
        return device;
    }

    QTemporaryDir resources;
};

QT_WARNING_POP
