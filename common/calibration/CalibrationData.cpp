/*
 * Opens a calibration zip from disk or memory and serves its members by name pattern. Opening
 * first drops whatever was open, and reads then scan the archive's entries in order and take the
 * first match. Sensor reads take a detour: the top-level metadata, run as a Lua chunk, translates
 * a sensor index into an id, and that id names the folder in which the sensor's members lie.
 * Sensor ids and metadata bytes are cached until the package is closed, so these caches belong to
 * one package only.
 */
#include "CalibrationData.h"

#include "CalibrationLogging.h"

#include <zip.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegExp>
#include <QStringList>

namespace {

// The search counts downwards, so firstVersion is the highest number and lastVersion the lowest
// one still tried.
constexpr int firstVersion = 7;
constexpr int lastVersion = 2;
constexpr zip_uint64_t readChunk = 8192;
// Anchored at both ends, since a sensor's own <id>/meta.dat would otherwise match too. The member
// may be stored with or without a leading slash.
const char* const topLevelMeta = "^(/meta|meta).dat$";

} // namespace

uint32_t CalibrationData::maxSupportedVersion()
{
    return firstVersion;
}

// For example, a name ending in _0000001f.zip gives 31. The digits are parsed as a signed number,
// so 80000000 and above fail to convert and give 0; upper-case hex digits do not match at all.
int32_t stampFromName(const QString& name)
{
    QRegExp pattern(QStringLiteral(".*_([0-9a-f]{8}).zip"));
    if (!pattern.exactMatch(name)) {
        return 0;
    }
    bool ok = false;
    const int32_t stamp = pattern.cap(1).toInt(&ok, 16);
    return ok ? stamp : 0;
}

// A name containing _v00000007_ gives 7. The base is fixed at 10, so the leading zeros are not
// taken as an octal prefix.
int32_t versionFromName(const QString& name)
{
    QRegExp pattern(QStringLiteral(".*_v([0-9]{8})_.*.zip"));
    if (!pattern.exactMatch(name)) {
        return 0;
    }
    bool ok = false;
    const int32_t version = pattern.cap(1).toInt(&ok, 10);
    return ok ? version : 0;
}

// The cast to unsigned keeps ids with the top bit set at eight digits: -1 becomes FFFFFFFF and 31
// becomes 0000001F. The case matters because the text is later used in a case-sensitive pattern.
QString sensorIdText(int32_t sensorId)
{
    return QStringLiteral("%1").arg(uint32_t(sensorId), 8, 16, QLatin1Char('0')).toUpper();
}

CalibrationData::CalibrationData(int64_t memberSizeLimit)
    : memberSizeLimit(memberSizeLimit)
{
}

CalibrationData::~CalibrationData()
{
    close();
}

// The highest version with a matching file decides. If that file cannot be opened the result is
// false, without falling back to another stamp or an older version. When no name matches at all, a
// package that was already open stays open.
bool CalibrationData::open(const QString& directory, const QString& deviceId, QString* outFileName)
{
    const QDir dir(directory);
    for (int version = firstVersion; version >= lastVersion; --version) {
        const QString filter =
            QStringLiteral("dev_calib_*v%1_%2_*.zip").arg(version, 8, 10, QLatin1Char('0')).arg(deviceId);
        const QStringList names = dir.entryList(QStringList{filter});
        if (names.isEmpty()) {
            continue;
        }
        // The larger stamp is the newer release; equal stamps keep the name listed first.
        QString chosen = names.first();
        int32_t chosenStamp = stampFromName(chosen);
        for (int i = 1; i < names.size(); ++i) {
            const int32_t stamp = stampFromName(names[i]);
            if (stamp > chosenStamp) {
                chosen = names[i];
                chosenStamp = stamp;
            }
        }
        // The name is handed out before the package is opened, so the caller receives it even when
        // opening fails.
        if (outFileName) {
            *outFileName = chosen;
        }
        return openFile(dir.filePath(chosen));
    }
    return false;
}

// The archive goes first, because one opened from memory still reads from archiveBytes.
// zip_discard closes it without writing anything back.
void CalibrationData::close()
{
    if (archive) {
        zip_discard(archive);
        archive = nullptr;
    }
    archiveBytes.clear();
    sensorMetaCache.clear();
    sensorIdCache.clear();
    packagePath.clear();
    releaseStamp = 0;
    formatVersion = 0;
}

bool CalibrationData::openMemory(const QByteArray& bytes)
{
    close();
    archiveBytes = bytes;
    zip_error_t error;
    zip_error_init(&error);
    // The source points into archiveBytes without copying it, and the 0 tells libzip not to free
    // that buffer. The member must therefore stay unchanged while the archive is open.
    zip_source_t* source =
        zip_source_buffer_create(archiveBytes.constData(), zip_uint64_t(archiveBytes.size()), 0, &error);
    if (source) {
        archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        // A successful open takes over the source; after a failed one it still belongs to this
        // function and has to be freed here.
        if (!archive) {
            zip_source_free(source);
        }
    }
    zip_error_fini(&error);
    return archive != nullptr;
}

// Path, stamp and version are recorded before the open is tried, so after a failure they describe
// the package that could not be opened.
bool CalibrationData::openFile(const QString& path)
{
    close();
    packagePath = path;
    // The numbers are the file's own: a folder named like a package must not change them.
    const QString fileName = QFileInfo(path).fileName();
    releaseStamp = stampFromName(fileName);
    formatVersion = versionFromName(fileName);
    int error = 0;
    archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) {
        qCDebug(lcCalibration) << "Cannot open calibration package" << path << "libzip error" << error;
        return false;
    }
    return true;
}

// Only the first matching name counts: if that member is too large or unreadable the result is
// empty, and later matches are not tried.
QByteArray CalibrationData::readMember(const QString& pattern)
{
    if (!archive) {
        return {};
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    const QRegExp matcher(pattern);
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* name = zip_get_name(archive, zip_uint64_t(index), 0);
        if (!name || matcher.indexIn(QString::fromUtf8(name)) < 0) {
            continue;
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        // The declared size allows an oversized member to be turned down before anything is
        // decompressed. An entry with no declared size goes on to the limit inside the read loop.
        if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
            stat.size > zip_uint64_t(memberSizeLimit)) {
            qCDebug(lcCalibration) << "Calibration member too large:" << name;
            return {};
        }
        zip_file_t* member = zip_fopen_index(archive, zip_uint64_t(index), 0);
        if (!member) {
            return {};
        }
        QByteArray bytes;
        char buffer[readChunk];
        for (;;) {
            const zip_int64_t read = zip_fread(member, buffer, readChunk);
            if (read > 0) {
                // The stored size may lie; what is decompressed is bounded too.
                if (int64_t(bytes.size()) + read > memberSizeLimit) {
                    zip_fclose(member);
                    qCDebug(lcCalibration) << "Calibration member too large:" << name;
                    return {};
                }
                bytes.append(buffer, int(read));
            }
            // A full chunk means there may be more; a short one, zero or an error ends the loop. A
            // member of 10000 bytes arrives as 8192 and 1808, while one of exactly 8192 needs a
            // second read that returns 0.
            if (read != zip_int64_t(readChunk)) {
                break;
            }
        }
        // A failed close throws away the gathered bytes, so the member counts as unreadable
        // instead of being handed out.
        if (zip_fclose(member) != 0) {
            return {};
        }
        return bytes;
    }
    return {};
}

// Only an id that was found is cached. After a failure the 0 is not remembered, and the next call
// reads and runs the top-level metadata again.
int32_t CalibrationData::sensorId(int sensorIndex)
{
    const auto cached = sensorIdCache.find(sensorIndex);
    if (cached != sensorIdCache.end()) {
        return cached->second;
    }
    const LuaState state = runLuaChunk(readMember(QString::fromLatin1(topLevelMeta)));
    const std::optional<LuaTableRef> other = globalTable(state.get(), "other");
    if (!other) {
        return 0;
    }
    bool ok = false;
    const int64_t id = integerAt(*other, QStringLiteral("sensor%1").arg(sensorIndex).toUtf8().constData(), &ok);
    if (!ok) {
        return 0;
    }
    // Keeps the low 32 bits of the Lua integer, so 4294967295 becomes -1; sensorIdText turns that
    // back into FFFFFFFF.
    const auto narrowed = int32_t(uint32_t(uint64_t(id)));
    sensorIdCache[sensorIndex] = narrowed;
    return narrowed;
}

// An unknown sensor has id 0, which yields the pattern ^00000000 rather than an error; the member
// search then normally ends empty.
QString CalibrationData::sensorFolder(int sensorIndex)
{
    return QStringLiteral("^") + sensorIdText(sensorId(sensorIndex));
}

// Unlike sensorId, this caches an empty result too, so a sensor whose metadata could not be read
// is not tried again until the package is closed.
QByteArray CalibrationData::sensorMeta(int sensorIndex)
{
    const auto cached = sensorMetaCache.find(sensorIndex);
    if (cached != sensorMetaCache.end()) {
        return cached->second;
    }
    const QByteArray bytes = readMember(sensorFolder(sensorIndex) + QStringLiteral("/meta.dat$"));
    sensorMetaCache[sensorIndex] = bytes;
    return bytes;
}

QByteArray CalibrationData::readSensorMember(int sensorIndex, const QString& name)
{
    return readMember(sensorFolder(sensorIndex) + QStringLiteral("/") + name);
}

LuaState CalibrationData::sensorLuaState(int sensorIndex)
{
    return runLuaChunk(sensorMeta(sensorIndex));
}

PfmImage CalibrationData::readPfmMember(const QString& pattern)
{
    return readPfm(readMember(pattern));
}

LuaState CalibrationData::runLuaMember(const QString& pattern)
{
    return runLuaChunk(readMember(pattern));
}
