#pragma once

#include <QString>

// The local file name a cloud path stands for: its last segment, percent-decoded after the split, as the
// downloader names the files it stores. Callers check it with PlainFileName before they make a path of it.
class RemoteFileName
{
public:
    static QString lastSegment(const QString& path);
    // The last segment when it is a plain file name, else empty.
    static QString plainLastSegment(const QString& path);
};
