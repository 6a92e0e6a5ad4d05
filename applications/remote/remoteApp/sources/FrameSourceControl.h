/*
 * Declares the object that QML binds to for choosing a live source and watching its stream. Its
 * getters return values cached here or read from the active facade, so reading a property does not
 * wait for the worker. Public slots carry requests out to the worker, its selector and the
 * decoder; most private slots take in what comes back, store it and emit the matching change
 * signal. Activation is thus complete at activeFrameDeviceChanged, not when setActiveFrameDevice
 * returns.
 */
#pragma once

#include "FrameDeviceSelector.h"
#include "FrameSourceDevice.h"
#include "SdiProvider.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <vector>

class FrameDeviceFacade;
class FrameDeviceWorker;
class SorvantaProvider;

// The QML side of the live sources: lists a facade per device, knows the active one, sends device
// requests to the frame-device worker on the frame-source device thread and shows the state of the
// active stream (signal, counts, frames per second, Wi-Fi latency, camera metadata, stills).
//
// Threads: lives on the GUI thread with its facades; every slot runs there. The worker and its
// selector answer through queued signals; the Wi-Fi calls into the selector and the decoder's
// setters are made directly from here and are guarded on their side.
class FrameSourceControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<FrameDeviceFacade> frameDevices READ frameDevices NOTIFY frameDevicesChanged)
    Q_PROPERTY(FrameDeviceFacade* activeFrameDevice READ activeFrameDevice WRITE setActiveFrameDevice NOTIFY
                   activeFrameDeviceChanged)
    Q_PROPERTY(int frameCount READ frameCount NOTIFY frameCountChanged)
    Q_PROPERTY(int errorCount READ errorCount NOTIFY errorCountChanged)
    Q_PROPERTY(double fps READ fps NOTIFY fpsChanged)
    Q_PROPERTY(int latency READ latency NOTIFY latencyChanged)
    Q_PROPERTY(SorvantaProvider* sorvantaProvider READ sorvantaProvider NOTIFY sorvantaProviderChanged)
    Q_PROPERTY(QString deviceSerial READ deviceSerial NOTIFY deviceSerialChanged)
    Q_PROPERTY(int exposureDenom READ exposureDenom NOTIFY exposureDenomChanged)
    Q_PROPERTY(uint sceneKelvin READ sceneKelvin NOTIFY sceneKelvinChanged)
    Q_PROPERTY(FrameSourceDevice::SignalStatus signalStatus READ signalStatus NOTIFY signalStatusChanged)
    Q_PROPERTY(FrameSourceDevice::StreamType streamType READ streamType NOTIFY streamTypeChanged)
    Q_PROPERTY(int colorTemperatureOverride READ colorTemperatureOverride NOTIFY colorTemperatureOverrideChanged)
    Q_PROPERTY(bool stillImageRequested READ stillImageRequested WRITE setStillImageRequested NOTIFY
                   stillImageRequestedChanged)
    Q_PROPERTY(bool hiResImageShown READ hiResImageShown NOTIFY hiResImageShownChanged)
    Q_PROPERTY(bool wifiSourceAvailable READ wifiSourceAvailable NOTIFY wifiSourceAvailableChanged)
    Q_PROPERTY(bool sdiSourceAvailable READ sdiSourceAvailable NOTIFY sdiSourceAvailableChanged)
    Q_PROPERTY(bool receivingFrames READ receivingFrames NOTIFY signalStatusChanged)
    Q_PROPERTY(bool activeDeviceIsWifi READ activeDeviceIsWifi NOTIFY signalStatusChanged)
    Q_PROPERTY(bool activeDeviceIsSdi READ activeDeviceIsSdi NOTIFY signalStatusChanged)
    Q_PROPERTY(bool sdiDriverInstalled READ sdiDriverInstalled NOTIFY sdiDriverInstalledChanged)

public:
    // Argument type of cameraOrientationChanged; Q_ENUM makes the names available to QML.
    enum CameraOrientationType
    {
        OTHER = 0,
        DEFAULT = 1,
        FACE_DOWN = 2,
        UPSIDE_DOWN = 3,
    };
    Q_ENUM(CameraOrientationType)

    // Milliseconds of a monotonic clock; tests put their own behind the fps and latency timers.
    using Clock = std::function<qint64()>;

    // Quiet time after the latest bad frame before badFrameTimer runs.
    static constexpr int BadFrameTimeoutMs = 10000;
    // Seconds from which the latency average starts for each activation result; the first gaps
    // then pull it towards the measured value.
    static constexpr int InitialLatency = 10;

    explicit FrameSourceControl(QObject* parent = nullptr);
    ~FrameSourceControl() override;

    QQmlListProperty<FrameDeviceFacade> frameDevices();
    // Null when no device is active.
    FrameDeviceFacade* activeFrameDevice() const { return activeFacade; }
    int frameCount() const { return m_frameCount; }
    int errorCount() const { return m_errorCount; }
    double fps() const { return m_fps; }
    // One second more than the stored average, so it reads 11 before the first measurement.
    int latency() const { return latencyValue + 1; }
    SorvantaProvider* sorvantaProvider() const;
    QString deviceSerial() const { return m_deviceSerial; }
    int exposureDenom() const { return m_exposureDenom; }
    uint sceneKelvin() const { return m_sceneKelvin; }
    FrameSourceDevice::SignalStatus signalStatus() const;
    FrameSourceDevice::StreamType streamType() const;
    int colorTemperatureOverride() const { return m_colorTemperatureOverride; }
    bool stillImageRequested() const { return m_stillImageRequested; }
    bool hiResImageShown() const { return m_hiResImageShown; }
    bool wifiSourceAvailable() const { return m_wifiSourceAvailable; }
    bool sdiSourceAvailable() const { return m_sdiSourceAvailable; }

    // Lives on deviceThread, so its slots should be reached through queued calls, as the methods
    // here do.
    FrameDeviceWorker* worker() const { return m_worker; }
    // Refers to the live list, which changes as devices come and go; copy it before doing anything
    // that may run deviceArrived or deviceRemoved.
    const QList<FrameDeviceFacade*>& devices() const { return deviceList; }
    // Restarts the fps timer on the new clock.
    void setClock(Clock clock);

signals:
    void frameDevicesChanged();
    // Sent for each activation result the worker reports, with null when no device is active
    // afterwards.
    void activeFrameDeviceChanged(FrameDeviceFacade* FrameDevice);
    // Carries a readable message with the device's name, which is empty if the device is no longer
    // listed.
    void frameDeviceError(QString error);
    void signalStatusChanged(FrameSourceDevice::SignalStatus status);
    void streamTypeChanged(FrameSourceDevice::StreamType streamType);
    void liveStreamThresholdChanged(qlonglong liveStreamThreshold);
    void timestampChanged(qlonglong timestamp);
    void frameCountChanged(int frameCount);
    void errorCountChanged(int errorCount);
    void fpsChanged(double fps);
    void sorvantaProviderChanged(SorvantaProvider* sorvantaProvider);
    void deviceSerialChanged(QString deviceSerial);
    void exposureDenomChanged(int exposureDenom);
    void sceneKelvinChanged(uint sceneKelvin);
    void colorTemperatureOverrideChanged(int colorTemperatureOverride);
    void stillImageRequestedChanged(bool stillImageRequested);
    void hiResImageShownChanged(bool hiResImageShown);
    void motionDataChanged(short roll, short pitch);
    void cameraOrientationChanged(CameraOrientationType orientationType);
    void wifiSourceAvailableChanged(bool wifiSourceAvailable);
    void sdiSourceAvailableChanged(bool sdiSourceAvailable);
    void latencyChanged(int latency);
    void sdiDriverInstalledChanged();

public slots:
    void setActiveFrameDevice(FrameDeviceFacade* frameDev);
    void setColorTemperatureOverride(int temperature);
    void SDIMetadataChanged(SdiProvider::SDIMetadata dataType, QVariant payload);
    void saveImages();
    void setStillImageRequested(bool enabled);
    void handleHiResImageShown(bool hiResImageShown);
    void enableMotionData(bool newValue);
    void deviceConnectionChanged(int connectionType);
    void activateFirstWifiSource();
    void activateFirstSdiSource();
    bool activeDeviceIsWifi();
    bool activeDeviceIsSdi();
    bool receivingFrames();
    bool sdiDriverInstalled();
    void invalidateCacheForDevice(QString deviceId);
    void stopStreamingActiveDevice();
    void startStreamingActiveDevice();
    void broadcastingChanged(bool broadcasting);

private slots:
    // Receives the worker's answer to setActiveFrameDevice. The id may belong to a device that has
    // been unlisted since the request.
    void activeFrameDeviceSet(int id, FrameSourceDevice::Error err);
    void deviceArrived(FrameDeviceSelector::FrameSourceDevicePtr device);
    void deviceRemoved(int id);
    void badFrameCountChanged(int count);
    void badFrameMetadata();
    void badFrameTimer();
    void setFrameCount(int frameCount);
    void setErrorCount(int errorCount);
    void setDeviceSerial(QString deviceSerial);
    // Takes milliseconds, while the stored average is in seconds.
    void setLatency(qlonglong latency);
    void deviceInitError(FrameSourceDevice::DeviceType devicetype);

private:
    void releaseActiveFacade();
    // Gives null for an id that no listed facade has.
    FrameDeviceFacade* facadeOf(int id) const;
    void activateFirstOfType(FrameSourceDevice::DeviceType type);
    void setWifiSourceAvailable(bool available);
    void setSdiSourceAvailable(bool available);
    // A facade neither listed nor active is reached by nothing any more.
    void retireIfUnused(FrameDeviceFacade* facade);

    // These four serve the QQmlListProperty and work on deviceList directly, without emitting
    // frameDevicesChanged.
    static int deviceCount(QQmlListProperty<FrameDeviceFacade>* list);
    static FrameDeviceFacade* deviceAt(QQmlListProperty<FrameDeviceFacade>* list, int index);
    static void appendDevice(QQmlListProperty<FrameDeviceFacade>* list, FrameDeviceFacade* facade);
    static void clearDevices(QQmlListProperty<FrameDeviceFacade>* list);

    // Has no parent; it is deleted when deviceThread finishes, so it must not be deleted here too.
    FrameDeviceWorker* m_worker = nullptr;
    // Must have stopped before this member is destroyed, since Qt aborts when a running QThread is
    // destroyed; the destructor waits for it.
    QThread deviceThread;
    // Owns its facades, in order of arrival.
    QList<FrameDeviceFacade*> deviceList;
    // Can point to a facade that has left deviceList, from the removal of its device until the
    // worker answers.
    FrameDeviceFacade* activeFacade = nullptr;
    // Single-shot and restarted by each bad frame report.
    QTimer badFrameTimeout;
    int m_frameCount = 0;
    int m_errorCount = 0;
    Clock clock;
    // Clock reading at the start of the current frame-rate window.
    qint64 fpsStart = 0;
    qint64 latencyStart = -1; // invalid until the first frame-count change
    // Frames counted since fpsStart; back to 0 when a window of at least 1000 ms closes.
    int framesSinceFps = 0;
    // A multiple of 0.1, refreshed at most once a second and only as frames arrive.
    double m_fps = 0;
    QString m_deviceSerial;
    int m_exposureDenom = 0;
    uint m_sceneKelvin = 0;
    // Stays -1 until the camera metadata reports a value.
    int m_colorTemperatureOverride = -1;
    // Reset when the active facade is released, so it does not carry over to the next source.
    bool m_stillImageRequested = false;
    bool m_hiResImageShown = false;
    bool m_wifiSourceAvailable = false;
    bool m_sdiSourceAvailable = false;
    // Running average in whole seconds, before latency() adds its 1.
    int latencyValue = InitialLatency;
    // Keyed by DeviceType as an int; the presence of a key means that type failed to initialize.
    QMap<int, bool> initErrors;
    // Handles of the active facade's connections, kept so that exactly these can be cut on
    // release.
    std::vector<QMetaObject::Connection> activeConnections;
};
