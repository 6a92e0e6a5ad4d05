#include "PCFilesystemClip.h"

namespace {

constexpr int MaxFileNameBytes = 255;

QString suffixOf(PCFilesystem::ClipType type)
{
    return type == PCFilesystem::TimeLapse ? QStringLiteral("_TLC") : QString();
}

QString extensionOf(PCFilesystem::ClipType type)
{
    return type == PCFilesystem::Bracketing ? QStringLiteral("ixaexb") : QStringLiteral("ixaraw");
}

// A record's name is the camera's text: it must not make a path of folders or hold control
// characters that a file name cannot carry.
QString cleaned(const QString& name)
{
    QString clean;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        if (u == '/' || u < 0x20 || (u >= 0x7F && u < 0xA0)) {
            continue;
        }
        clean.append(c);
    }
    return clean;
}

} // namespace

PCFilesystem::Clip::Clip(PCFilesystem* owner)
    : owner(owner)
{
}

PCFilesystem::Clip::~Clip() = default;

QString PCFilesystem::Clip::describe() const
{
    return QStringLiteral("Clip: %1\nPath: %2\nID: %3\nTimestamp: %4\nSize: %5")
        .arg(name, path)
        .arg(clipNumber)
        .arg(timestamp)
        .arg(size());
}

void PCFilesystem::Clip::setType(ClipType clipType)
{
    type = clipType;
    path = QLatin1Char('/') + fileNameFor(name, type);
}

void PCFilesystem::Clip::setName(const QString& clipName)
{
    name = clipName;
    path = QLatin1Char('/') + fileNameFor(name, type);
}

QString PCFilesystem::Clip::fileNameFor(const QString& clipName, ClipType clipType, unsigned copy)
{
    QString clean = cleaned(clipName);
    // " (2)", as file managers number a second file of one name. The names a rebuild gives hold no
    // spaces or brackets, so a numbered one cannot be read as the name of another second or camera.
    const QString number = copy > 1 ? QStringLiteral(" (%1)").arg(copy) : QString();
    const QString tail = suffixOf(clipType) + number + QLatin1Char('.') + extensionOf(clipType);
    const int room = MaxFileNameBytes - tail.toUtf8().size();
    while (clean.toUtf8().size() > room) {
        clean.chop(clean.size() > 1 && QChar(clean.back()).isLowSurrogate() ? 2 : 1);
    }
    return clean + tail;
}

bool PCFilesystem::Clip::namesAFile(const QString& clipName)
{
    return !cleaned(clipName).isEmpty();
}
