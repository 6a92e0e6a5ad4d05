/*
 * Runs the program's real backend objects (camera manager, firmware and calibration updaters,
 * frame sources) against local fakes: a loopback camera, maintenance and log servers, a cloud
 * store, a capture driver and a test bearer engine. classBegin() takes over the process-wide
 * parts, then componentComplete() runs start(), which stops at the first step that fails, notes it
 * in failure and leaves the later objects null; methods therefore test the pointers they need.
 * Afterwards a test makes the fakes act through the send and set methods and reads back what they
 * received. Settings, the cloud store and the data folder are shared between the fakes and the
 * program.
 */
#include "BackendRig.h"

#include "CalibrationDownloader.h"
#include "CalibrationPackage.h"
#include "CalibrationUpdater.h"
#include "CameraManagerFixture.h"
#include "CloudAccessManager.h"
#include "CloudTestSupport.h"
#include "FakeDeckLinkDriver.h"
#include "FirmwareImage.h"
#include "FirmwareReportUploader.h"
#include "FirmwareUpdater.h"
#include "FrameDecoder.h"
#include "FrameDeviceFacade.h"
#include "FrameDeviceSelector.h"
#include "FrameDeviceWorker.h"
#include "FrameSourceControl.h"
#include "LoopbackLogServer.h"
#include "LoopbackMaintenanceServer.h"
#include "MaintenanceClient.h"
#include "RemoteStartup.h"
#include "Runtime.h"
#include "SilentPeer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkConfigurationManager>
#include <QStandardPaths>
#include <QTcpServer>
#include <atomic>

// Qt marks the QNetworkConfiguration classes as deprecated; the warning stays off until the pop at
// the end of the file.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// Tests get the same number from firmwarePayloadSize(), so they can compare it with what was
// flashed.
constexpr int kPayloadSize = 200000;
const QString kImage = QStringLiteral("img.bin");

// A manifest offering a build newer than the camera's to every camera, one image under "fw/300" for every
// kind of camera.
QByteArray manifest()
{
    // The folder "fw/300" and the name "img.bin" together make the path that firmwareStorePath()
    // returns, and kImage repeats the name. Change them together, or the image is stored where the
    // manifest does not point. The build 201705021030 has to stay above the one start() gives the
    // camera, 201601011200, for an update to be on offer.
    return R"({"timestamp": 1, "deviceVariantConfigurations": {"notSpecified": "mk1"},
      "softwareVariantConfigurations": {"mk1": {"2.0.0": {"compatibleFirmwares": {
        "201705021030": {"firmware_file_path": "fw/300", "releaseInfo": "notes.html",
                "imageFiles": {"normal_core": "img.bin", "normal_full": "img.bin",
                               "encrypted_core": "img.bin", "encrypted_full": "img.bin"}}}}}}})";
}

// The image of kPayloadSize bytes; a corrupt one declares a byte more than it carries.
QByteArray image(bool corrupt)
{
    const QByteArray payload = FirmwareImage::randomBytes(kPayloadSize, 5);
    // For a corrupt image the declared size is 200001 while the payload stays at 200000 bytes;
    // otherwise kOwnSize lets make() declare the size itself.
    return FirmwareImage::make(payload, corrupt ? kPayloadSize + 1 : FirmwareImage::kOwnSize);
}

} // namespace

// The camera manager's test frame, driven by the rig instead of by GoogleTest.
class BackendRig::Frame : public CameraManagerFixture
{
public:
    using CameraManagerFixture::answerUntilConnected;
    using CameraManagerFixture::backend;
    using CameraManagerFixture::camera;
    using CameraManagerFixture::deviceNamed;
    using CameraManagerFixture::joinSavedCamera;
    using CameraManagerFixture::makeManager;
    using CameraManagerFixture::manager;
    using CameraManagerFixture::rateAnswer;
    using CameraManagerFixture::SetUp;
    using CameraManagerFixture::startCamera;
    using CameraManagerFixture::waitForState;

    static void startSuite() { CameraManagerFixture::SetUpTestSuite(); }

private:
    // GoogleTest's Test class leaves TestBody() pure virtual, so the frame needs one to be created
    // at all. The rig does not call it.
    void TestBody() override {}
};

// Nothing is set up here. The QML engine calls classBegin() and componentComplete() for an object
// it creates; code that makes a rig itself has to call both, in that order.
BackendRig::BackendRig(QObject* parent)
    : QObject(parent)
{
}

BackendRig::~BackendRig()
{
    // The order matters: the calibration updater was given the manager and the downloader, so it
    // goes before both, and the fake capture driver is uninstalled only after the frame sources
    // that were started on it. deckLink is null when start() ended early, and then no driver was
    // installed.
    silentStore.reset();
    calibration.reset();
    firmware.reset();
    frameSources.reset();
    if (deckLink)
        installDeckLinkDriver(nullptr);
    // Not the frame's own tear-down: it runs the event loop, and the rig goes while its window is
    // being destroyed. One rig per process, so nothing is left for a next one.
    if (frame) {
        frame->manager.reset();
        delete CalibrationDownloader::instance();
    }
}

// QML calls this before it assigns the object's properties and componentComplete() after, so only
// work that depends on no property belongs here.
void BackendRig::classBegin()
{
    takeOverProcess();
}

void BackendRig::componentComplete()
{
    if (failure.isEmpty())
        start();
    // Emitted after a failure too, so that a waiting test goes on; it has to look at the failure
    // before using the rig.
    emit started();
}

bool BackendRig::takeOverProcess()
{
    // Stays set even when the first rig failed, as the suites and bearer engines are loaded into
    // the process and are not unloaded with the rig.
    static bool suiteStarted = false;
    if (suiteStarted) {
        failure = QStringLiteral("one rig per process");
        return false;
    }
    suiteStarted = true;
    // The test bearer engine must be the only one when the first configuration manager loads its
    // engines; the windows' plugins are loaded by now and need the library paths back.
    const QStringList libraryPaths = QCoreApplication::libraryPaths();
    Frame::startSuite();
    CloudTestSupport::startSuite();
    QNetworkConfigurationManager().allConfigurations();
    QCoreApplication::setLibraryPaths(libraryPaths);
    if (!TestBearerControl::engine()) {
        failure = QStringLiteral("the test bearer engine did not load");
        return false;
    }
    return true;
}

// Builds everything in dependency order: servers, then the settings that name their ports, then
// the files and manifest to be read, then the objects that read them. A return in the middle
// leaves what was built so far in place for the destructor.
void BackendRig::start()
{
    // The data folder: calibration packages, firmware downloads, the report cache.
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));

    frame = std::make_unique<Frame>();
    frame->SetUp();
    maintenance = std::make_unique<LoopbackMaintenanceServer>();
    logs = std::make_unique<LoopbackLogServer>();
    if (!maintenance->listen() || !logs->listen()) {
        failure = QStringLiteral("the camera's maintenance or log server cannot listen");
        return;
    }
    QSettings settings;
    // Both servers listen on ports known only now, so the program learns of them through its
    // settings, written before the updaters are made.
    settings.setValue(QStringLiteral("camera/maintenanceAddress"), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("camera/maintenancePort"), maintenance->port());
    settings.setValue(QStringLiteral("camera/logBaseUrl"), logs->baseUrl());

    if (withCalibrationPackage) {
        // Written before the manager is made, and under the serial that savedCamera() later saves,
        // so that package and camera belong together. An empty path from writeInto() counts as
        // failure.
        CalibrationPackage package;
        package.addSensorIds({{0, 0xA0A0}});
        package.addSensorMember(0xA0A0, QStringLiteral("meta.dat"), "other = {}");
        const QString folder = QDir(Runtime::calibrationDirectory()).path();
        QDir().mkpath(folder);
        if (package.writeInto(folder, CalibrationPackage::fileName(5, cameraSerial(), QStringLiteral("00000010")))
                .isEmpty()) {
            failure = QStringLiteral("no calibration package");
            return;
        }
    }

    // Has to be in the store before the firmware updater below is made, as that one goes to read
    // it.
    CloudTestSupport::store().putObject(QStringLiteral("firmware_manifest.json"), manifest());
    frame->startCamera(protocol);
    // The camera reports an older build than the manifest offers.
    frame->camera->serverVersion = QStringLiteral("201601011200");
    frame->makeManager();
    if (!frame->manager) {
        failure = QStringLiteral("no camera manager");
        return;
    }
    // Reads the manifest now that the computer is online.
    firmware = std::make_unique<FirmwareUpdater>();
    firmware->setResourceFolder(resources.path());
    // The camera's restart notice follows its last flash report within this time.
    firmware->maintenanceClient()->setRebootDeadline(1000);
    // The rig is not started until the manifest is in, so a test can ask for the offered firmware
    // right away. wait() runs the event loop, which lets the download proceed, and gives up after
    // kWaitMs.
    QSignalSpy manifestRead(firmware.get(), &FirmwareUpdater::manifestDownloaded);
    if (!manifestRead.wait(kWaitMs)) {
        failure = QStringLiteral("the firmware manifest was not read");
        return;
    }
    calibration = std::make_unique<CalibrationUpdater>(CalibrationDownloader::instance(), frame->manager.get());
    // In milliseconds, against 1000 for the firmware updater's client above.
    calibration->maintenanceClient()->setRebootDeadline(20);
    // The capture driver before the controller: its device thread looks for inputs at its start.
    deckLink = std::make_shared<FakeDeckLinkDriver>();
    installDeckLinkDriver(deckLink);
    frameSources = std::make_unique<FrameSourceControl>();
}

CameraManager* BackendRig::cameraManager() const
{
    return frame ? frame->manager.get() : nullptr;
}

CalibrationDownloader* BackendRig::calibrationDownloader() const
{
    // instance() is static and could be asked at any time; tying it to the manager keeps callers
    // from reaching it before start() got that far or after the destructor let it go.
    return frame && frame->manager ? CalibrationDownloader::instance() : nullptr;
}

// This and the next four hand the objects out as plain QObject pointers. The conversion needs the
// complete classes, which the includes of this file provide, so users of the rig can do without
// them.
QObject* BackendRig::cameraManagerObject() const
{
    return cameraManager();
}

QObject* BackendRig::firmwareUpdaterObject() const
{
    return firmwareUpdater();
}

QObject* BackendRig::calibrationUpdaterObject() const
{
    return calibrationUpdater();
}

QObject* BackendRig::calibrationDownloaderObject() const
{
    return calibrationDownloader();
}

QObject* BackendRig::frameSourceControlObject() const
{
    return frameSourceControl();
}

QString BackendRig::cameraName() const
{
    return kCamera;
}

QString BackendRig::cameraSerial() const
{
    return QStringLiteral("PC01000042");
}

int BackendRig::firmwarePayloadSize() const
{
    return kPayloadSize;
}

QString BackendRig::firmwareStorePath() const
{
    // Gives "fw/300/img.bin", the manifest's firmware_file_path followed by its image name.
    return QStringLiteral("fw/300/") + kImage;
}

// Takes the whole way to a connected camera and blocks meanwhile, running the event loop: it
// points the client at the camera, asks the manager to connect, waits for the socket, answers the
// opening requests and waits for the Connected state. False tells that one of these steps failed,
// not which. For an attempt that is to stay unfinished, use startConnecting().
bool BackendRig::connectCamera()
{
    if (!frame || !frame->manager)
        return false;
    // The answers follow this connection's requests, not an earlier one's.
    frame->camera->clearRequests();
    // Set on every connection, because startConnecting() with refuse leaves the client on a port
    // where nobody listens.
    frame->manager->cameraClient()->setServerPort(frame->camera->port());
    CaptureDevice* device = savedCamera();
    if (!device || !frame->manager->connectToCaptureDevice(device))
        return false;
    if (!QTest::qWaitFor([this] { return frame->camera->hasClient(); }, kCameraWaitMs))
        return false;
    frame->answerUntilConnected(frame->camera->protocolVersion());
    // A camera of a later protocol reads its settings in other requests than the fixture answers,
    // and a loaded machine may take longer than one of the fixture's waits: the manager's own
    // report decides.
    if (!frame->waitForState(CameraManager::Connected, 4 * kCameraWaitMs))
        return false;
    // Makes the report uploader, as the settings do once the saved cameras are read.
    frame->manager->savedDevicesRead();
    return true;
}

bool BackendRig::cameraHasClient() const
{
    return frame && frame->camera && frame->camera->hasClient();
}

int BackendRig::cameraRequests(int id) const
{
    return frame && frame->camera ? frame->camera->countOf(quint32(id)) : 0;
}

void BackendRig::clearCameraRequests()
{
    if (frame && frame->camera)
        frame->camera->clearRequests();
}

void BackendRig::dropCamera()
{
    if (frame && frame->camera)
        frame->camera->dropConnection();
}

// Only begins an attempt: true means that the manager accepted it, not that the camera is
// connected. No request is answered here, so without refuse the attempt stays in its opening phase
// until the test does something about it.
bool BackendRig::startConnecting(bool refuse)
{
    if (!frame || !frame->manager)
        return false;
    frame->camera->clearRequests();
    if (refuse) {
        // Nothing listens on a port just let go: the connection is refused at once.
        QTcpServer closed;
        // Without a port given, the system picks a free one. The server goes at the end of this
        // block, before the manager is asked to connect.
        closed.listen(QHostAddress::LocalHost);
        frame->manager->cameraClient()->setServerPort(closed.serverPort());
    } else {
        frame->manager->cameraClient()->setServerPort(frame->camera->port());
    }
    CaptureDevice* device = savedCamera();
    return device && frame->manager->connectToCaptureDevice(device);
}

// Callers have checked frame and its manager. Name and serial both have to match, so a camera of
// the same name but another serial does not count as the saved one. The result may be null, which
// both callers treat as failure.
CaptureDevice* BackendRig::savedCamera()
{
    // Saved once: the manager takes every call for a camera named as its networks are as another
    // saved camera, and a second row, out of reach, would stand beside the one joined.
    for (CaptureDevice* known : frame->manager->knownDevices())
        if (known->name() == kCamera && known->cameraSerial() == cameraSerial())
            return known;
    frame->manager->addCaptureDevice(kCamera, kCameraId, false, cameraSerial(), QStringLiteral("1.0"), 7,
                                     QStringLiteral("magic"), QString());
    return frame->deviceNamed(kCamera);
}

// Like the other methods that send, it puts the message on the connection at once, whether or not
// the program asked for it, and does nothing while there is no camera. The state is 2 when
// broadcasting and 1 otherwise.
void BackendRig::sendPowerState(bool broadcasting)
{
    if (frame && frame->camera)
        frame->camera->send(LoopbackCamera::fixedMessage(CameraProtocol::MESSAGE_ID_STATE_RESPONSE,
                                                         CameraWireWriter().i32(broadcasting ? 2 : 1).bytes()));
}

void BackendRig::sendCaptureState(int state)
{
    if (frame && frame->camera)
        frame->camera->send(frame->camera->sizedMessage(CameraProtocol::MESSAGE_ID_CAPTURE_STATUS_RESPONSE,
                                                        CameraWireWriter().u32(quint32(state)).u32(0).bytes()));
}

void BackendRig::sendClients(int count)
{
    if (frame && frame->camera)
        frame->camera->send(frame->camera->sizedMessage(CameraProtocol::MESSAGE_ID_CLIENTS_CONNECTED_NOTIFICATION,
                                                        CameraWireWriter().i32(count).bytes()));
}

void BackendRig::setWifiRadio(bool on)
{
    // Only the first of the two radio states follows the argument; the second stays on.
    if (frame && frame->backend)
        frame->backend->postRadio(on ? Wlan::RadioOn : Wlan::RadioOff, Wlan::RadioOn);
}

void BackendRig::seeNetwork(const QString& name)
{
    if (frame && frame->backend)
        frame->backend->addVisibleNetwork(kInterface, name);
}

void BackendRig::setJoinAttemptsEnd(bool end)
{
    if (frame && frame->backend)
        frame->backend->setConnectAttemptsEnd(end);
}

void BackendRig::sendBracketingMode(int mode)
{
    if (frame && frame->camera)
        frame->camera->send(frame->camera->sizedMessage(CameraProtocol::MESSAGE_ID_BRACKETING_MODE_RESPONSE,
                                                        CameraWireWriter().i32(mode).bytes()));
}

// The wire carries the pause between shots, not the interval: an interval of 30 with 10 frames per
// shot is sent as 20. The subtraction is unsigned, so interval must not be below framesPerShot.
// All numbers go out unscaled.
void BackendRig::sendTimelapseSettings(uint framesPerShot, uint interval, uint duration, uint elapsed)
{
    if (frame && frame->camera)
        frame->camera->send(frame->camera->sizedMessage(
            CameraProtocol::MESSAGE_ID_TIMELAPSE_SETTINGS_RESPONSE,
            CameraWireWriter().u32(framesPerShot).u32(interval - framesPerShot).u32(duration).u32(elapsed).bytes()));
}

// Splits the fields of the latest request with this id into signed numbers of one or four bytes.
// With a width of 4, ten bytes give the two values at offsets 0 and 4, and the last two bytes are
// dropped; with a width of 1, the byte 0xFF gives -1. Another width, or an id not received, gives
// an empty list.
QVariantList BackendRig::lastCameraRequest(int id, int width) const
{
    QVariantList values;
    if (!frame || !frame->camera || (width != 1 && width != 4) || frame->camera->countOf(quint32(id)) == 0)
        return values;
    const LoopbackCamera::Request request = frame->camera->lastOf(quint32(id));
    for (int offset = 0; offset + width <= request.fields.size(); offset += width)
        values.append(width == 1 ? int(qint8(request.uint8At(offset))) : request.int32At(offset));
    return values;
}

// connectCamera() answers the opening requests for the version the camera holds at that moment, so
// set it before connecting.
void BackendRig::setCameraProtocol(int version)
{
    if (frame && frame->camera)
        frame->camera->setProtocolVersion(version);
}

// batteryMessage() takes presence before capacity, the reverse of the order here. Since bool and
// int convert into each other, swapping them would compile without an error.
void BackendRig::sendBattery(bool powerConnected, int capacity, bool batteryPresent)
{
    if (frame && frame->camera)
        frame->camera->send(LoopbackCamera::batteryMessage(powerConnected, batteryPresent, capacity, 60));
}

void BackendRig::sendStorage(bool present, int mediaStatus, qulonglong freeBytes, qulonglong totalBytes, int progress)
{
    if (frame && frame->camera)
        frame->camera->send(LoopbackCamera::storageMessage(present, mediaStatus, freeBytes, totalBytes, progress));
}

void BackendRig::sendTemperatures(double surface, double core)
{
    if (frame && frame->camera)
        frame->camera->send(LoopbackCamera::temperaturesMessage(surface, core));
}

// Sent as whole thousandths of a degree: 36.5 goes out as 36500. sendTemperatures() passes its
// values on without this scaling.
void BackendRig::sendCameraTemperature(double celsius)
{
    if (frame && frame->camera)
        frame->camera->send(LoopbackCamera::fixedMessage(CameraProtocol::MESSAGE_ID_CAMERA_TEMPERATURE_RESPONSE,
                                                         CameraWireWriter().i32(qRound(celsius * 1000)).bytes()));
}

// The message has a fixed length, so the 64 zero bytes after the stamp have to be there even
// though they carry nothing.
void BackendRig::sendCalibrationStamp(uint stamp)
{
    if (frame && frame->camera)
        frame->camera->send(LoopbackCamera::fixedMessage(CameraProtocol::MESSAGE_ID_CALIBRATION_TIMESTAMP_RESPONSE,
                                                         CameraWireWriter().i32(0).u32(stamp).zeros(64).bytes()));
}

void BackendRig::sendCalibrationUpdated()
{
    if (frame && frame->camera)
        frame->camera->send(
            frame->camera->sizedMessage(CameraProtocol::MESSAGE_ID_CALIBRATION_UPDATED_NOTIFICATION, QByteArray()));
}

void BackendRig::answerLogRequest(int status, const QString& name, const QByteArray& bytes)
{
    if (!frame || !frame->camera)
        return;
    // The log is in place before the response that names it goes out, so a download started by
    // that response finds it.
    logs->setLog(name, bytes);
    frame->camera->send(frame->camera->sizedMessage(CameraProtocol::MESSAGE_ID_DEVICE_LOGS_RESPONSE,
                                                    CameraWireWriter().i32(status).text(name, 64).bytes()));
}

void BackendRig::sendExposure(int time, int shift, int mode, int sensor1, int sensor2)
{
    if (frame && frame->camera)
        frame->camera->send(LoopbackCamera::variantMessage(CameraProtocol::MESSAGE_ID_EXPOSURE_SETTINGS_RESPONSE,
                                                           {time, shift, mode, sensor1, sensor2}));
}

void BackendRig::sendRateControl(int topLeft, int topRight, int middle, int bottomLeft, int bottomRight)
{
    if (frame && frame->camera)
        frame->camera->send(frame->rateAnswer(topLeft, topRight, middle, bottomLeft, bottomRight));
}

void BackendRig::sendIlluminance(int kelvin)
{
    if (frame && frame->camera)
        frame->camera->send(LoopbackCamera::fixedMessage(CameraProtocol::MESSAGE_ID_COLOR_TEMPERATURE_READ_RESPONSE,
                                                         CameraWireWriter().i32(kelvin).bytes()));
}

// An empty list stands for a request not received as well as for one without payload;
// cameraRequests() tells the two apart. lastOf() is asked only once the count is above zero.
QVariantList BackendRig::cameraRequestPayload(int id) const
{
    if (!frame || !frame->camera || frame->camera->countOf(quint32(id)) == 0)
        return {};
    return frame->camera->lastOf(quint32(id)).payload();
}

QVariantList BackendRig::cameraRequestInt32s(int id) const
{
    return lastCameraRequest(id, 4);
}

void BackendRig::sendFlashProgress(int progress, int status)
{
    if (maintenance)
        maintenance->send(LoopbackMaintenanceServer::flashProgress(progress, status));
}

void BackendRig::sendReboot()
{
    if (maintenance)
        maintenance->send(LoopbackMaintenanceServer::reboot());
}

bool BackendRig::maintenanceUploadComplete() const
{
    return maintenance && maintenance->uploadComplete();
}

void BackendRig::dropMaintenance()
{
    if (maintenance)
        maintenance->dropConnection();
}

bool BackendRig::maintenanceHasClient() const
{
    return maintenance && maintenance->hasClient();
}

// Does not wait: it drops the server's side, and the updaters' clients notice that only when the
// event loop runs. The first call can therefore return false; repeat it, with events processed in
// between, until it returns true. An updater that was not made counts as closed.
bool BackendRig::closeMaintenanceChannel()
{
    if (maintenanceHasClient())
        dropMaintenance();
    const auto closed = [](MaintenanceClient* client) {
        return !client || client->connectionStatus() == QAbstractSocket::UnconnectedState;
    };
    return !maintenanceHasClient() && closed(firmware ? firmware->maintenanceClient() : nullptr) &&
           closed(calibration ? calibration->maintenanceClient() : nullptr);
}

int BackendRig::maintenanceConnections() const
{
    return maintenance ? maintenance->connectionCount() : 0;
}

void BackendRig::setCalibrationResult(int result)
{
    if (maintenance)
        maintenance->setCalibrationResult(quint32(result));
}

void BackendRig::setAnswerUpdateRequests(bool answer)
{
    if (maintenance)
        maintenance->setAnswerUpdateRequests(answer);
}

// Chooses who is behind the maintenance port: "answer" is the regular server, "silent" a peer that
// accepts and says nothing, "half" one that stops in the middle of its version response. The
// choice takes effect through the port setting, so it reaches clients that read the setting
// afterwards. An unknown kind returns false and leaves the setting alone.
bool BackendRig::answerMaintenance(const QString& kind)
{
    if (!maintenance)
        return false;
    quint16 port = maintenance->port();
    if (kind == QLatin1String("silent") || kind == QLatin1String("half")) {
        // Replaces the peer of an earlier call, and with it that peer's port.
        silentMaintenance = std::make_unique<SilentPeer>(
            kind == QLatin1String("silent") ? SilentPeer::AcceptsAndNeverAnswers : SilentPeer::AnswersHalfThenStalls);
        silentMaintenance->setAnswer(LoopbackMaintenanceServer::versionResponse(QStringLiteral("maint-2.1")));
        if (!silentMaintenance->listenLocal())
            return false;
        port = silentMaintenance->port();
    } else if (kind != QLatin1String("answer")) {
        return false;
    }
    QSettings().setValue(QStringLiteral("camera/maintenancePort"), port);
    return true;
}

// All four are in milliseconds. The reboot deadline replaces the 1000 that start() had set.
void BackendRig::setFirmwareDeadlines(int answerMs, int flashMs, int rebootMs, int retryIntervalMs)
{
    if (!firmware)
        return;
    MaintenanceClient* channel = firmware->maintenanceClient();
    channel->setAnswerDeadline(answerMs);
    channel->setFlashDeadline(flashMs);
    channel->setRebootDeadline(rebootMs);
    firmware->setRetryInterval(retryIntervalMs);
}

QString BackendRig::imagePath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/') + kImage;
}

// Writes the image straight into the data folder, as if it had been downloaded before.
// storeFirmwareImage() is the counterpart for an image that is still to be fetched.
void BackendRig::placeFirmwareImage(bool corrupt)
{
    QFile file(imagePath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(image(corrupt));
}

void BackendRig::storeFirmwareImage(bool corrupt)
{
    // A local copy left by an earlier test could be used in place of the stored one, so it is
    // removed first.
    removeFirmwareImage();
    CloudTestSupport::store().putObject(firmwareStorePath(), image(corrupt));
}

void BackendRig::removeFirmwareImage()
{
    QFile::remove(imagePath());
}

void BackendRig::publishApplicationRelease(const QString& versionString)
{
    const QJsonObject release{{QStringLiteral("versionString"), versionString}};
    const QJsonObject manifest{{QStringLiteral("version"), QStringLiteral("0.1")},
                               {QStringLiteral("Ixa_Remote"), release}};
    CloudTestSupport::store().putObject(QStringLiteral("application_release_win_01.json"),
                                        QJsonDocument(manifest).toJson(QJsonDocument::Compact));
}

namespace {

// The store the program's settings object keeps the known cameras in.
std::unique_ptr<QSettings> cameraStore()
{
    // Has to name the same store as the program does, down to the hyphens: an application called
    // "My App" keeps its cameras under "My-App". This is set apart from the default QSettings used
    // for the ports above.
    return std::make_unique<QSettings>(QSettings::UserScope, QString::fromLatin1(RemoteStartup::organizationDomain),
                                       QCoreApplication::applicationName().replace(QLatin1Char(' '), QLatin1Char('-')));
}

} // namespace

// Reads the store itself and not the manager's list, so it shows what has been saved.
QStringList BackendRig::savedCameraNames() const
{
    const std::unique_ptr<QSettings> store = cameraStore();
    QStringList names;
    const int count = store->beginReadArray(QStringLiteral("captureDevices"));
    for (int i = 0; i < count; ++i) {
        store->setArrayIndex(i);
        names.append(store->value(QStringLiteral("name")).toString());
    }
    store->endArray();
    return names;
}

// Each map becomes one array entry, its keys written as they come, so they have to be the names
// the program reads. The array's size follows the last index written: two cameras saved over five
// make readers see two.
void BackendRig::saveCameras(const QVariantList& cameras)
{
    const std::unique_ptr<QSettings> owned = cameraStore();
    QSettings& store = *owned;
    store.beginWriteArray(QStringLiteral("captureDevices"));
    for (int i = 0; i < cameras.size(); ++i) {
        store.setArrayIndex(i);
        const QVariantMap camera = cameras.at(i).toMap();
        for (auto it = camera.cbegin(); it != camera.cend(); ++it)
            store.setValue(it.key(), it.value());
    }
    store.endArray();
    // Writes the changes out now instead of at some later turn of the event loop.
    store.sync();
}

// Goes to the test bearer engine, while seeNetwork() goes to the wireless backend. Neither informs
// the other, so a test that needs a network in both has to call both.
bool BackendRig::addNetwork(const QString& id, const QString& name)
{
    return TestBearerControl::add(id, name, QNetworkConfiguration::BearerWLAN, QNetworkConfiguration::Discovered);
}

bool BackendRig::removeNetwork(const QString& id)
{
    return TestBearerControl::remove(id);
}

// The handle is what removeSdiInput() takes; -1 means that there is no driver. Waiting for the
// notifications makes sure that the driver has announced the input before the test goes on.
int BackendRig::addSdiInput(const QString& name)
{
    if (!deckLink)
        return -1;
    FakeDeckLinkDriver::InputSpec spec;
    spec.displayName = name.toStdString();
    const int handle = deckLink->addInput(spec);
    deckLink->waitForNotifications();
    return handle;
}

void BackendRig::removeSdiInput(int handle)
{
    if (!deckLink)
        return;
    deckLink->removeInput(handle);
    deckLink->waitForNotifications();
}

// Tells the frame sources of a connection state directly; the camera manager's own state is not
// touched.
void BackendRig::listWifiSource(bool listed)
{
    if (frameSources)
        frameSources->deviceConnectionChanged(listed ? CameraManager::Connected : CameraManager::Disconnected);
}

void BackendRig::withdrawWifiSource()
{
    if (frameSources)
        frameSources->worker()->selector()->removeWifiSource();
}

// No frame is decoded: the decoder is merely told its status and made to report a time.
// Milliseconds become microseconds, so 1500 is reported as 1500000. A time of zero or less, or
// frames that are not clean, send no time at all.
void BackendRig::decodeFrames(bool clean, qlonglong cameraTimeMs)
{
    if (!frameSources)
        return;
    FrameDecoder* decoder = frameSources->worker()->decoder();
    decoder->setStreamingStatus(clean ? MetadataValid : MetadataUndecodable);
    if (clean && cameraTimeMs > 0)
        emit decoder->timestampChanged(uint64_t(cameraTimeMs) * 1000);
}

// Without bad the status is NoSignal, not a good signal. The device is known here only as a
// QObject, hence the call by name, which returns false when there is no such method to invoke.
bool BackendRig::reportBadSignal(bool bad)
{
    QObject* facade = frameSources ? frameSources->activeFrameDevice() : nullptr;
    if (!facade)
        return false;
    const FrameSourceDevice::SignalStatus status = bad ? FrameSourceDevice::BadSignal : FrameSourceDevice::NoSignal;
    return QMetaObject::invokeMethod(facade, "setSignalStatus", Q_ARG(FrameSourceDevice::SignalStatus, status));
}

bool BackendRig::awaitDeviceThread()
{
    if (!frameSources)
        return false;
    // Two round trips: the first lets the thread run what was queued, the second lets its answers,
    // queued back to this thread before the second marker, arrive here first.
    for (int trip = 0; trip < 2; ++trip) {
        std::atomic<bool> reached{false};
        // The worker as context makes the function run in the worker's thread, behind everything
        // queued for it earlier.
        QMetaObject::invokeMethod(
            frameSources->worker(), [&reached] { reached = true; }, Qt::QueuedConnection);
        if (!QTest::qWaitFor([&reached] { return reached.load(); }, kWaitMs))
            return false;
        // The wait ends as soon as the flag is seen, so answers that are still queued for this
        // thread are delivered here.
        QCoreApplication::processEvents();
    }
    return true;
}

// Counts only uploads the store accepted with status 200, in the order putsTo() lists them; one
// turned away after answerStorePath() is left out.
QStringList BackendRig::reportUploads() const
{
    QStringList paths;
    for (const StoreRequest& request : CloudTestSupport::putsTo("rep"))
        if (request.status == 200)
            paths.append(QString::fromUtf8(request.path));
    return paths;
}

QString BackendRig::reportUpload(const QString& path) const
{
    return QString::fromUtf8(CloudTestSupport::store().object(path));
}

// "serve" keeps the answer as constructed and so takes back an earlier "forbidden" or "stall" for
// the path. An unknown kind returns false and changes nothing.
bool BackendRig::answerStorePath(const QString& path, const QString& kind)
{
    StoreAnswer answer;
    if (kind == QLatin1String("forbidden")) {
        answer.kind = StoreAnswer::Forbidden;
        answer.body = "<Error><Code>AccessDenied</Code></Error>";
    } else if (kind == QLatin1String("stall")) {
        answer.kind = StoreAnswer::Stall;
    } else if (kind != QLatin1String("serve")) {
        return false;
    }
    CloudTestSupport::store().setAnswer(path, answer);
    return true;
}

bool BackendRig::reportCached(const QString& logName) const
{
    const QString root =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/firmware-logs");
    // The name is used as a file name filter, so wildcards work: "*.log" finds any such file. The
    // search covers all folders below the root.
    QDirIterator reports(root, {logName}, QDir::Files, QDirIterator::Subdirectories);
    return reports.hasNext();
}

// Exchanges the report sender for one made under the chosen settings. The setting has to change
// before the signal goes out, because the new sender is made in response to it. True means that a
// sender exists afterwards; a negative scanDelayMs leaves its delay as it is.
bool BackendRig::restartReportSender(bool withCloudSettings, int scanDelayMs)
{
    if (!frame || !frame->manager)
        return false;
    // The user's settings hide the deployment's value, which the system-wide settings hold.
    const QString key = QStringLiteral("cloud/firmwareReport/distribution");
    if (withCloudSettings)
        QSettings().remove(key);
    else
        QSettings().setValue(key, QString());
    // The cloud link makes its senders once the saved cameras are in, and again for one that is gone.
    delete frame->manager->findChild<FirmwareReportUploader*>();
    emit frame->manager->savedDevicesLoaded();
    auto* sender = frame->manager->findChild<FirmwareReportUploader*>();
    if (sender && scanDelayMs >= 0)
        sender->setCacheScanDelay(scanDelayMs);
    return sender != nullptr;
}

// Diverts the report store's host to a peer that accepts connections and says nothing, or ends the
// diversion. The route goes before the old peer does, so the proxy is not left pointing at a
// closed port. When the new peer cannot listen, the result is false and the host has no route of
// the rig's.
bool BackendRig::silenceReportStore(bool silent)
{
    const QByteArray host = "rep.cdn.test";
    CloudTestSupport::cloud().proxy().removeRoute(host);
    silentStore.reset();
    if (!silent)
        return true;
    silentStore = std::make_unique<SilentPeer>(SilentPeer::AcceptsAndNeverAnswers);
    silentStore->setTlsConfiguration(LoopbackCloud::cdnServerTls());
    if (!silentStore->listenLocal())
        return false;
    CloudTestSupport::cloud().proxy().route(host, silentStore->port());
    return true;
}

// Counts for the current peer only: each silenceReportStore() call drops the old one, and the
// count begins again at zero.
int BackendRig::silentStoreConnections() const
{
    return silentStore ? silentStore->connectionCount() : 0;
}

// Zero or less brings back the normal deadline. The value is a default for the whole process and
// not part of the rig, so a test that shortens it should restore it for the next one.
void BackendRig::setCloudDeadline(int ms)
{
    CloudAccessManager::setDefaultTransferDeadline(ms > 0 ? ms : CloudAccessManager::kTransferDeadlineMs);
}

QT_WARNING_POP
