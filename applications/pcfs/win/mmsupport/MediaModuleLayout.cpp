/*
 * Does the arithmetic of the media module's layout: frame positions, names, the header block and
 * how much fits on a disk. Sizes come from the disk and may be absurd, so limits are tested by
 * division or subtraction before a product or sum could wrap.
 */
#include "MediaModuleLayout.h"

#include <QDateTime>
#include <QtEndian>
#include <limits>

bool MediaModuleLayout::frameOffset(std::uint64_t frame, std::uint64_t& offset)
{
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Rearranged so that the test itself can't overflow. Frame 2, for example, lies at 15728640 +
    // 2 * 5529600 = 26787840. On failure the offset is left untouched.
    if (frame > (max - FrameAreaOffset) / FrameBytes) {
        return false;
    }
    offset = FrameAreaOffset + frame * FrameBytes;
    return true;
}

QString MediaModuleLayout::cameraIdText(std::uint32_t cameraType, std::uint32_t cameraNumber)
{
    if (cameraType == 0 && cameraNumber == 0) {
        return QString();
    }
    // Type 2 with number 123 gives "PC01000123"; every other type gets "00".
    const QString code = cameraType == 2 ? QStringLiteral("01") : QStringLiteral("00");
    return QStringLiteral("PC%1%2").arg(code).arg(cameraNumber, 6, 10, QLatin1Char('0'));
}

QString MediaModuleLayout::clipFileName(std::uint64_t timestampMicroseconds, const QString& cameraId)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(timestampMicroseconds / 1000), Qt::UTC);
    return QStringLiteral("%1_%2").arg(time.toString(QStringLiteral("yyyyMMdd_HHmmss")), cameraId);
}

bool MediaModuleHeader::parse(const QByteArray& block, MediaModuleHeader& header)
{
    if (block.size() < MediaModuleLayout::BlockSize) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(block.constData());
    header.firstGuard = qFromLittleEndian<quint32>(bytes);
    header.clipCount = qFromLittleEndian<quint32>(bytes + 4);
    // The last guard fills the block's final four bytes, 2044 to 2047. Parsing does not judge the
    // values; isSound() does.
    header.lastGuard = qFromLittleEndian<quint32>(bytes + 2044);
    return true;
}

QByteArray MediaModuleHeader::block(std::uint32_t clipCount)
{
    QByteArray block(MediaModuleLayout::BlockSize, '\0');
    // Both guards stay 0 and therefore equal, as isSound() demands.
    qToLittleEndian<quint32>(clipCount, reinterpret_cast<uchar*>(block.data()) + 4);
    return block;
}

std::uint64_t MediaModuleCapacity::areaBytes() const
{
    // A product beyond 64 bits counts as no area at all, which makes the frame capacity 0 too.
    if (sectorSize == 0 || sectorCount > std::numeric_limits<std::uint64_t>::max() / sectorSize) {
        return 0;
    }
    return sectorCount * sectorSize;
}

std::int64_t MediaModuleCapacity::searchBound() const
{
    const std::uint64_t bytes = areaBytes();
    // Such a size would turn negative in the signed formula below; divided by the frame size
    // first, it fits.
    if (bytes > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
        return std::int64_t((bytes - MediaModuleLayout::FrameAreaOffset) / MediaModuleLayout::FrameBytes);
    }
    // Signed, truncated toward zero: a disk smaller than the table gives 0 or a negative bound.
    return (std::int64_t(bytes) - std::int64_t(MediaModuleLayout::FrameAreaOffset)) /
           std::int64_t(MediaModuleLayout::FrameBytes);
}

std::uint64_t MediaModuleCapacity::freeSectors(bool tableEmpty, std::uint64_t lastClipEnd) const
{
    if (sectorSize == 0) {
        return 0;
    }
    if (tableEmpty) {
        return sectorCount;
    }
    const std::uint64_t bytes = areaBytes();
    // Bounds the index so that the product below can't wrap. With 2700 sectors of 4096 bytes, room
    // for two frames, a last end of 1 leaves 5529600 / 4096 = 1350 sectors.
    if (lastClipEnd >= bytes / MediaModuleLayout::FrameBytes + 1) {
        return 0;
    }
    const std::uint64_t used = lastClipEnd * MediaModuleLayout::FrameBytes;
    return used >= bytes ? 0 : (bytes - used) / sectorSize;
}

bool MediaModuleCapacity::holds(std::uint64_t firstFrame, std::uint64_t frameCount) const
{
    const std::uint64_t capacity = frameCapacity();
    // Subtracting avoids a wrapping first + count. With capacity 10, frames 8 and 9 fit, a third
    // does not, and an empty range at 10 still holds.
    return firstFrame <= capacity && frameCount <= capacity - firstFrame;
}
