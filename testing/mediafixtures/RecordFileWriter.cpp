/*
 * Appends records to a truncated file in the order given, then has a shared helper add the
 * optional tail. The first short write ends the work with an error text and leaves what was
 * written so far; QFile closes the file when it goes out of scope.
 */
#include "RecordFileWriter.h"

#include <QFile>
#include <QtEndian>

namespace {

// A tailBytes of zero or less adds nothing and counts as success.
QString finish(QFile& file, int tailBytes)
{
    if (tailBytes > 0 && file.write(QByteArray(tailBytes, char(0x5A))) != tailBytes) {
        return QStringLiteral("cannot write ") + file.fileName();
    }
    return QString();
}

} // namespace

QString RecordFileWriter::writeCapture(const QString& path, const std::vector<QByteArray>& frames, int tailBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return QStringLiteral("cannot open ") + path;
    }
    for (const QByteArray& frame : frames) {
        if (file.write(frame) != frame.size()) {
            return QStringLiteral("cannot write ") + path;
        }
    }
    return finish(file, tailBytes);
}

QString RecordFileWriter::writeRawFrames(const QString& path, const std::vector<int>& numbers,
                                         const std::vector<QByteArray>& frames, int tailBytes)
{
    // Checked before opening, so a mismatch leaves an existing file untouched.
    if (numbers.size() != frames.size()) {
        return QStringLiteral("one number per frame");
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return QStringLiteral("cannot open ") + path;
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        // Zero-filled so that bytes 4 to 7 are written as zero: number 258 gives 02 01 00 00 00 00
        // 00 00.
        char header[8] = {};
        qToLittleEndian<qint32>(numbers[i], header);
        if (file.write(header, 8) != 8 || file.write(frames[i]) != frames[i].size()) {
            return QStringLiteral("cannot write ") + path;
        }
    }
    return finish(file, tailBytes);
}
