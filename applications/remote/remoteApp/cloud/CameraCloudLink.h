#pragma once

#include <QObject>
#include <QPointer>

class ActivationDataUploader;
class CameraManager;
class FirmwareReportUploader;

// The cloud services behind a camera manager: the newest calibration of every camera the manager finds
// or is given, the usage count of its connections, the cameras' activation records, system reports and
// statistics. The manager announces each of these with a signal and knows nothing of the cloud; this
// object acts on them at the moment they are emitted and passes the report uploader's progress back
// through the manager's own signals. The manager's owner makes it right after the manager, as the
// manager's child, so that it ends with it.
// Lives on the GUI thread with the manager; the uploaders do their network work on threads of their own.
class CameraCloudLink : public QObject
{
    Q_OBJECT
public:
    // The status systemReportReadyForDownload carries when the camera's log did not become a report (its
    // download failed, or the report cache cannot take it): as a refusal of the camera would, it ends the
    // wait for the report. The camera's own statuses are 0 and up.
    static constexpr int kLogNotTaken = -1;

    explicit CameraCloudLink(CameraManager* manager);

private:
    void makeUploaders();
    void relayReportProgress();

    CameraManager* manager;
    // Children, made once the saved cameras are in; null until then, and again should one go early (the
    // next reading of the saved cameras makes it anew).
    QPointer<ActivationDataUploader> activation;
    QPointer<FirmwareReportUploader> reports;
};
