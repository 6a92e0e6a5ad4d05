#pragma once

#include <QMetaType>
#include <QString>

// What is known of one camera's calibration package: from a manifest entry (package = its path in the
// calibration distribution) or from the calibration folder (package = its file name). A plain value.
struct CalibrationFileInfo
{
    enum Status
    {
        NotSet = 0,
        Retrying = 1, // the manifest is asked for again after an error
        Known = 2,
        ManifestFailed = 3
    };

    QString deviceId;
    uint formatVersion = 0;
    uint stamp = 0;
    QString package;
    bool installed = false;
    int status = NotSet;
    QString releaseNotes;

    bool isEmpty() const { return deviceId.isEmpty() && formatVersion == 0 && stamp == 0; }
    // Older by format version, then by stamp.
    bool isOlderThan(const CalibrationFileInfo& other) const
    {
        return formatVersion < other.formatVersion || (formatVersion == other.formatVersion && stamp < other.stamp);
    }
};

Q_DECLARE_METATYPE(CalibrationFileInfo)
