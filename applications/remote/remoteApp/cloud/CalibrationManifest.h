#pragma once

#include "CalibrationFileInfo.h"

#include <QByteArray>
#include <QString>
#include <utility>

struct ApplicationVersion;

// A camera's calibration manifest (XML) and the package names it lists: which package it offers an
// application, and what a package's file name says. Plain functions of their input; any thread.
class CalibrationManifest
{
public:
    // A package file name read as (device id, format version, stamp); a part that does not match, or a
    // number beyond 32 signed bits, stays empty or 0.
    struct NameParts
    {
        QString deviceId;
        uint formatVersion = 0;
        uint stamp = 0;
    };
    static NameParts parseFileName(const QString& name);
    // The whole name is a plain file name of the package form
    // "dev_calib_[..._]v<8 digits>_PC<8 digits>_[..._]<8 lower-case hex>.zip".
    static bool isPackageName(const QString& name);

    // The newest package of a format up to maxVersion that the manifest offers an application of version
    // running (empty when none), and whether the XML is malformed.
    static std::pair<CalibrationFileInfo, bool> read(const QByteArray& data, uint maxVersion,
                                                     const ApplicationVersion& running);
};
