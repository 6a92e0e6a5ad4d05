#pragma once

#include <QString>

// A parsed application version "major.minor.increment[_suffix]"; a part that is missing or not a number
// reads as 0, a missing suffix as "".
struct ApplicationVersion
{
    QString versionText;
    quint32 major = 0;
    quint32 minor = 0;
    quint32 increment = 0;
    QString suffix;

    static ApplicationVersion parse(const QString& text);
    // Newer by major, minor, increment, then by suffix ("" sorts first).
    bool isNewerThan(const ApplicationVersion& other) const;
    bool sameNumbers(const ApplicationVersion& other) const;
};
