#pragma once

#include <QString>

// The one check every file name that comes from the cloud or a camera passes before it names a file on
// disk: a plain name is not "", "." or "..", holds no "/", "\\", NUL or other control character, and is at
// most 255 bytes in UTF-8. Anything else could leave the folder it is meant for.
class PlainFileName
{
public:
    static bool isPlain(const QString& name);
};
