/*
 * Turns a cloud path into a local file name by way of URL parsing.
 */
#include "RemoteFileName.h"

#include "PlainFileName.h"

#include <QUrl>

QString RemoteFileName::lastSegment(const QString& path)
{
    const QString encoded = QUrl(path, QUrl::TolerantMode).path(QUrl::FullyEncoded);
    // An encoded slash is no split point: "dir/a%2Fb" gives "a/b", which plainLastSegment then
    // refuses.
    return QUrl::fromPercentEncoding(encoded.mid(encoded.lastIndexOf(QLatin1Char('/')) + 1).toLatin1());
}

QString RemoteFileName::plainLastSegment(const QString& path)
{
    const QString name = lastSegment(path);
    return PlainFileName::isPlain(name) ? name : QString();
}
