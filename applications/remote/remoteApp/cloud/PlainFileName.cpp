/*
 * Rejects a name at the first rule it breaks, without touching the disk.
 */
#include "PlainFileName.h"

bool PlainFileName::isPlain(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // The limit counts bytes: 128 two-byte letters make 256 and fail.
    if (name.toUtf8().size() > 255)
        return false;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
    }
    return true;
}
