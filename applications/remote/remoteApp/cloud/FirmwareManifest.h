#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

class SoftwareVariantConfiguration;

// The firmware distribution's manifest (JSON): its publication time, which software variant each camera
// variant runs, and the software variants' versions and firmware builds. Plain functions; the records
// are the caller's, used on its thread.
class FirmwareManifest
{
public:
    // Merges the manifest into the records: timestamp takes its time (unless out of range), a camera variant
    // its software variant, and a software variant of the manifest replaces the record of its key, which is
    // deleted. Bytes that are no JSON document leave the records as they were. True when a record was
    // replaced, so that nothing may point into it any more.
    static bool merge(const QByteArray& data, QDateTime& timestamp, QMap<QString, QString>& deviceVariants,
                      QMap<QString, SoftwareVariantConfiguration*>& softwareVariants);
};
