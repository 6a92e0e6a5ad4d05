#pragma once

#include <QObject>

// How far the camera's system report has got on its way to the cloud. The report uploader reports it and
// the camera manager passes it on to the documents, which read the values as constants of the manager
// (CameraManager.UploadComplete).
class SystemReportUpload
{
    Q_GADGET
public:
    enum ReportUploadState
    {
        UploadError = -1,
        NoUpload = 0,
        UploadInProgress = 1,
        UploadComplete = 2
    };
    Q_ENUM(ReportUploadState)
};
