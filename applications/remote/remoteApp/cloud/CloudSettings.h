#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The deployment values of the cloud components. None is built in: each is read from the application's
// settings, where a deployment puts them into the system-wide settings file that QSettings falls back to.
// "cloud/cdnDomain" and "cloud/keyPairId" serve every component; "cloud/<component>/distribution" and
// "cloud/<component>/signature" one each (appUpdate, calibration, firmware, usageLog, activation,
// firmwareReport, statistics). Unset values read as empty; components without them send nothing.
// Reads only; safe from any thread (QSettings is reentrant and each call makes its own).
class CloudSettings
{
public:
    // The components' names in the settings keys.
    static constexpr const char* appUpdate = "appUpdate";
    static constexpr const char* calibration = "calibration";
    static constexpr const char* firmware = "firmware"; // also the change-log downloader's
    static constexpr const char* usageLog = "usageLog";
    static constexpr const char* activation = "activation";
    static constexpr const char* firmwareReport = "firmwareReport";
    static constexpr const char* statistics = "statistics";

    static QString cdnDomain();
    static QByteArray keyPairId();
    static QString distribution(const QString& component);
    static QByteArray signature(const QString& component);
    // The end of validity every component's precomputed signature was made for.
    static QDateTime defaultExpiry();
};
