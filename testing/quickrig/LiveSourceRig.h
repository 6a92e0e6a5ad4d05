#pragma once

#include <QObject>
#include <memory>

class FakeDeckLinkDriver;
class FrameSourceControl;
class SilentPeer;

// The program's live-source control for a QML test, on the live sources' test feeds: the fake
// capture driver's inputs as the SDI sources and the camera's Wi-Fi preview listed as the camera
// connection lists it. A host document publishes frameSourceControl as gFrameSourceControl. The
// invokables play the inputs' side; metadata reports what the decoder makes of the active source's
// frames. One rig per test process: it installs the process's capture driver. The Wi-Fi preview is
// pointed at a port of the rig's on 127.0.0.1 that takes the connection and sends nothing, so a chosen
// Wi-Fi source buffers as it would while the camera's stream comes up.
// GUI thread; the control's device thread answers through queued signals.
class LiveSourceRig : public QObject
{
    Q_OBJECT
    // As QObject: QML knows the class by its meta-object.
    Q_PROPERTY(QObject* frameSourceControl READ frameSourceControlObject CONSTANT)

public:
    explicit LiveSourceRig(QObject* parent = nullptr);
    ~LiveSourceRig() override;

    QObject* frameSourceControlObject() const;

    // A capture card's input arriving and leaving (the handle names it).
    Q_INVOKABLE int addSdiInput(const QString& name);
    Q_INVOKABLE void removeSdiInput(int handle);
    // The camera's Wi-Fi preview listed and unlisted, as the camera connection does it.
    Q_INVOKABLE void listWifiSource(bool listed);
    // The decoder's verdict on the active source's frames: valid metadata streams, else no signal.
    Q_INVOKABLE void reportMetadata(bool valid);
    // Frames whose camera block is of a newer format than ours.
    Q_INVOKABLE void reportNewerFormat();
    // The active source's frames stamped msBehind milliseconds before now.
    Q_INVOKABLE void reportFrameTime(qint64 msBehind);
    // The camera serial number the stream's metadata carries.
    Q_INVOKABLE void reportSerial(const QString& serial);
    // Returns once the device thread has run what the control queued for it and the control has
    // had the answers; false when that takes longer than the rig's wait.
    Q_INVOKABLE bool awaitDeviceThread();

private:
    std::unique_ptr<SilentPeer> previewPort;
    std::shared_ptr<FakeDeckLinkDriver> deckLink;
    std::unique_ptr<FrameSourceControl> control;
};
