/*
 * Builds zip archives of calibration data in memory and writes them out with libzip. The add
 * functions collect name and content pairs and return the object for chaining; nothing touches the
 * disk until write(). The static helpers are independent of that state and only produce names or
 * bytes to pass to add(), among them PFM images, Lua literals, compiled chunks and scripts that
 * misbehave on purpose.
 */
#include "CalibrationPackage.h"

#include <lua.hpp>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <cstring>

CalibrationPackage& CalibrationPackage::add(const QString& name, const QByteArray& bytes)
{
    members.emplace_back(name, bytes);
    return *this;
}

CalibrationPackage& CalibrationPackage::addSensorIds(const std::vector<std::pair<int, uint32_t>>& ids,
                                                     const QString& name)
{
    // The ids are written in decimal, unlike the folder names: the pair (0, 255) becomes "sensor0
    // = 255," while its folder is 000000FF.
    QByteArray chunk = "other = {\n";
    for (const auto& [index, id] : ids) {
        chunk += "  sensor" + QByteArray::number(index) + " = " + QByteArray::number(id) + ",\n";
    }
    chunk += "}\n";
    return add(name, chunk);
}

CalibrationPackage& CalibrationPackage::addSensorMember(uint32_t sensorId, const QString& name, const QByteArray& bytes)
{
    return add(sensorFolder(sensorId) + "/" + name, bytes);
}

bool CalibrationPackage::write(const QString& path) const
{
    QFile::remove(path);
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        return false;
    }
    for (const auto& [name, bytes] : members) {
        // libzip reads the source when the archive is closed; the bytes live in members till then.
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        // The archive owns the source only once zip_file_add succeeds; after a failure it must be
        // freed here, and discarding the archive writes nothing.
        if (!source || zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    // The zip is actually written here, so write errors such as a full disk show up only in this
    // result.
    return zip_close(archive) == 0;
}

QString CalibrationPackage::writeInto(const QString& directory, const QString& fileName) const
{
    const QString path = QDir(directory).filePath(fileName);
    return write(path) ? path : QString();
}

QString CalibrationPackage::fileName(int version, const QString& deviceId, const QString& stamp)
{
    // Version 7 gives v00000007. Device and stamp are filled in by one call, so a percent sign in
    // the device id is not taken for a placeholder.
    return QStringLiteral("dev_calib_x_v%1_%2_%3.zip").arg(version, 8, 10, QLatin1Char('0')).arg(deviceId, stamp);
}

QString CalibrationPackage::sensorFolder(uint32_t sensorId)
{
    return QStringLiteral("%1").arg(sensorId, 8, 16, QLatin1Char('0')).toUpper();
}

QByteArray CalibrationPackage::pfm(int width, int height, const std::vector<float>& values, const char* scale)
{
    // The sign of the scale selects the byte order; the default "-1.0" leaves the values as a
    // little-endian host stores them.
    const bool bigEndian = QByteArray(scale).toDouble() > 0;
    QByteArray data;
    for (float value : values) {
        char bytes[4];
        std::memcpy(bytes, &value, 4);
        // For 1.0f the bytes 00 00 80 3F become 3F 80 00 00.
        if (bigEndian) {
            std::swap(bytes[0], bytes[3]);
            std::swap(bytes[1], bytes[2]);
        }
        data.append(bytes, 4);
    }
    return rawPfm("Pf\n" + QByteArray::number(width) + " " + QByteArray::number(height) + "\n" + scale + "\n", data);
}

QByteArray CalibrationPackage::rawPfm(const QByteArray& header, const QByteArray& data)
{
    return header + data;
}

QByteArray CalibrationPackage::luaArray(const std::vector<double>& values)
{
    QByteArray text = "{";
    for (size_t i = 0; i < values.size(); ++i) {
        // Only the first element needs an explicit index, as Lua numbers positional ones from 1:
        // the values 5, 6, 7 give {[0]=5, 6, 7}.
        text += (i == 0 ? "[0]=" : ", ") + QByteArray::number(values[i], 'g', 17);
    }
    return text + "}";
}

QByteArray CalibrationPackage::luaMatrix(const std::vector<double>& values)
{
    QByteArray text = "{";
    for (size_t row = 0; row < 3; ++row) {
        // Needs at least nine values; row 1 takes indexes 3 to 5.
        const std::vector<double> rowValues(values.begin() + long(3 * row), values.begin() + long(3 * row + 3));
        text += (row == 0 ? "[0]=" : ", ") + luaArray(rowValues);
    }
    return text + "}";
}

namespace {

int appendDump(lua_State*, const void* data, size_t size, void* userData)
{
    // lua_dump delivers the bytecode in several pieces, so each is appended; returning 0 tells it
    // to go on.
    static_cast<QByteArray*>(userData)->append(static_cast<const char*>(data), int(size));
    return 0;
}

} // namespace

QByteArray CalibrationPackage::luaBytecode(const QByteArray& source)
{
    lua_State* state = luaL_newstate();
    QByteArray dumped;
    // Mode "t" accepts source text only. The chunk is compiled but never run, so even an endless
    // loop can be dumped.
    if (luaL_loadbufferx(state, source.constData(), size_t(source.size()), "=chunk", "t") == LUA_OK) {
        lua_dump(state, appendDump, &dumped);
    }
    lua_close(state);
    return dumped;
}

QByteArray CalibrationPackage::endlessLoop()
{
    return "other = { cx = 1 }\nwhile true do other.cx = other.cx + 1 end\n";
}

QByteArray CalibrationPackage::memoryBomb()
{
    // The string doubles on each pass, so 8 bytes reach 1 GiB after 27 passes unless a memory
    // limit stops it.
    return "other = { cx = 1 }\nlocal s = 'xxxxxxxx'\nwhile true do s = s .. s end\n";
}

QByteArray CalibrationPackage::printCall()
{
    // Fails only in a Lua state that has no print function.
    return "other = { cx = 1 }\nprint('hello')\n";
}
