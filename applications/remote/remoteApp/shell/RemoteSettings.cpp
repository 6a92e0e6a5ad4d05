/*
 * Moves the camera manager's devices between memory and an array in the settings store. Assigning
 * a manager announces it, replays the saved entries into it and then tells it that reading is
 * over; the way back is taken at application quit. The array sits outside settingsGroup, so
 * reading and writing both leave the group first. The application's name and object must exist
 * before construction, because both are looked up there.
 */
#include "RemoteSettings.h"

#include "CameraManager.h"
#include "CaptureDevice.h"
#include "RemoteStartup.h"
#include "ShellLogging.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

const QString kArray = QStringLiteral("captureDevices");

QString storeApplicationName()
{
    // Works on a copy: "Ixa Remote" would give "Ixa-Remote", and a name without blanks passes
    // unchanged.
    QString name = QCoreApplication::applicationName();
    return name.replace(QLatin1Char(' '), QLatin1Char('-'));
}

} // namespace

RemoteSettings::RemoteSettings(QObject* parent)
    : SorvantaSettings(QSettings::UserScope, QString::fromLatin1(RemoteStartup::organizationDomain),
                       storeApplicationName(), parent)
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Slots run in connection order, so the devices are written before the changed properties.
        QObject::connect(app, &QCoreApplication::aboutToQuit, this, &RemoteSettings::saveCaptureDevices);
        QObject::connect(app, &QCoreApplication::aboutToQuit, this, &RemoteSettings::storeProperties);
    }
    // The base constructor ran with its own meta-object and could not see camManager; this second
    // pass keeps it out of the store.
    collectOwnProperties();
}

void RemoteSettings::setCameraManager(CameraManager* cameraManager)
{
    if (cameraManager == m_cameraManager)
        return;
    m_cameraManager = cameraManager;
    emit cameraManagerChanged(cameraManager);
    if (!cameraManager)
        return;
    readCaptureDevices();
    cameraManager->savedDevicesRead();
}

void RemoteSettings::readCaptureDevices()
{
    leaveGroups();
    // A missing array counts as 0, so a first run adds nothing.
    const int count = settings.beginReadArray(kArray);
    qCDebug(lcShell).noquote() << "Found" << count << "capture devices from SETTINGS";
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        const QString skipVersion = settings.value(QStringLiteral("skipVersion")).toString();
        const QString warrantyId = settings.value(QStringLiteral("warrantyId")).toString();
        const uint calibration = settings.value(QStringLiteral("calibration"), 0).toUInt();
        const QString firmware = settings.value(QStringLiteral("firmware")).toString();
        const QString cameraSerial = settings.value(QStringLiteral("cameraSerial")).toString();
        const bool autoConnect = settings.value(QStringLiteral("autoConnect"), false).toBool();
        const QString identifier = settings.value(QStringLiteral("identifier")).toString();
        const QString name = settings.value(QStringLiteral("name")).toString();
        m_cameraManager->addCaptureDevice(name, identifier, autoConnect, cameraSerial, firmware, calibration,
                                          warrantyId, skipVersion);
    }
    settings.endArray();
    enterGroup();
}

void RemoteSettings::saveCaptureDevices()
{
    leaveGroups();
    // The saved array stays as it is; storeValue enters the group again when it needs it.
    if (!m_cameraManager)
        return;
    // Without a given size the store derives it from the highest index written: three devices use
    // indices 0 to 2 and read back as a count of 3.
    settings.beginWriteArray(kArray);
    const QList<CaptureDevice*> devices = m_cameraManager->knownDevices();
    int written = 0;
    for (CaptureDevice* device : devices) {
        qCDebug(lcShell).noquote() << "Saving device" << device->name();
        settings.setArrayIndex(written++);
        settings.setValue(QStringLiteral("name"), device->name());
        settings.setValue(QStringLiteral("identifier"), device->identifier());
        settings.setValue(QStringLiteral("autoConnect"), device->autoConnect());
        settings.setValue(QStringLiteral("cameraSerial"), device->cameraSerial());
        settings.setValue(QStringLiteral("firmware"), device->firmware());
        settings.setValue(QStringLiteral("calibration"), device->calibration());
        // A warranty number that nothing authenticates with; kept in the clear as the camera reports it.
        settings.setValue(QStringLiteral("warrantyId"), device->magicNumber());
        settings.setValue(QStringLiteral("skipVersion"), device->skipVersion());
    }
    settings.endArray();
    qCDebug(lcShell).noquote() << "Saved" << written << "capture devices";
    enterGroup();
    // Written out now, since RemoteStartup::run ends in std::exit without destroying the program.
    settings.sync();
}
