// Feeds arbitrary bytes to the package reader: opened as a zip from memory (or first made into
// one), every member (the first 16) is read and taken as Lua metadata, a PFM image and a CSV
// table, and the sensors' ids and metadata are resolved. The bytes themselves also go to the
// three decoders directly, so that inputs that are no zip still reach them.
#include "CalibrationData.h"
#include "FuzzQtSupport.h"
#include "LuaTableRef.h"
#include "Matrix3.h"
#include "PfmImage.h"
#include "SpectralCsv.h"

#include <lua.hpp>
#include <zip.h>

#include <QList>
#include <QRegExp>
#include <QStringList>
#include <QtGlobal>
#include <cstdint>
#include <vector>

namespace {

// Walks what a package's chunk may define the way the store reads it.
void readLuaValues(const QByteArray& chunk)
{
    const LuaState state = runLuaChunk(chunk);
    const std::optional<LuaTableRef> other = globalTable(state.get(), "other");
    if (!other) {
        return;
    }
    for (const QString& key : tableKeys(*other)) {
        const QByteArray name = key.toUtf8();
        bool ok = false;
        numberAt(*other, name.constData(), &ok);
        integerAt(*other, name.constData(), &ok);
        stringAt(*other, name.constData(), &ok);
        const std::optional<LuaTableRef> table = subTable(*other, name.constData());
        if (!table) {
            continue;
        }
        const int32_t length = arrayLength(*table);
        for (int32_t i = 0; i < length && i < 64; ++i) {
            integerAt(*table, i, &ok);
        }
        for (const QString& entryKey : tableKeys(*table)) {
            const std::optional<LuaTableRef> entry = subTable(*table, entryKey.toUtf8().constData());
            if (!entry) {
                continue;
            }
            Matrix3 m;
            float v[4];
            entry->push();
            readMatrix3(state.get(), m);
            readVector4(state.get(), v);
            lua_settop(state.get(), 0);
        }
    }
}

void decodeImage(const QByteArray& bytes)
{
    const PfmImage image = readPfm(bytes);
    if (image.isEmpty()) {
        return;
    }
    image.at(image.width, 0);
    image.at(0, image.height - 1);
    std::vector<uint32_t> words(size_t(image.count() / 2));
    image.packFixedPatternNoise(words.data(), int32_t(words.size()));
}

void parseTables(const QByteArray& bytes)
{
    FloatColumns floats;
    parseSpectralCsv(bytes, floats);
    DoubleColumns doubles;
    std::vector<SpectrumHeader> headers;
    parseSpectralCsv(bytes, doubles, &headers);
    TextColumns text;
    parseSpectralCsv(bytes, text);
}

void decodeAll(const QByteArray& bytes)
{
    readLuaValues(bytes);
    decodeImage(bytes);
    parseTables(bytes);
}

QStringList memberNames(const QByteArray& bytes)
{
    QStringList names;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (archive) {
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count && i < 16; ++i) {
            if (const char* name = zip_get_name(archive, zip_uint64_t(i), 0)) {
                names << QString::fromUtf8(name);
            }
        }
        zip_discard(archive);
    } else if (source) {
        zip_source_free(source);
    }
    zip_error_fini(&error);
    return names;
}

// Members of the packages the fuzzer builds itself, in this order; sensor 0 has the id 0xA0.
const char* const builtMemberNames[] = {"meta.dat",           "000000A0/meta.dat", "000000A0/fpn.pfm",
                                        "000000A0/table.csv", "/meta.dat",         "000000A0/fpn.pfm.bak"};

// A zip written in memory whose members are the parts of text between "\n--\n" lines, so that
// the reading paths behind a valid archive are reached without the fuzzer finding the format.
QByteArray buildPackage(const QByteArray& text)
{
    QByteArray zipped;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target) {
        zip_error_fini(&error);
        return zipped;
    }
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive) {
        QList<QByteArray> parts;
        int start = 0;
        for (int end = text.indexOf("\n--\n"); end >= 0 && parts.size() < 5; end = text.indexOf("\n--\n", start)) {
            parts << text.mid(start, end - start);
            start = end + 4;
        }
        parts << text.mid(start);
        std::vector<QByteArray> kept(parts.begin(), parts.end());
        for (size_t i = 0; i < kept.size(); ++i) {
            zip_source_t* member = zip_source_buffer(archive, kept[i].constData(), zip_uint64_t(kept[i].size()), 0);
            const zip_int64_t index = member ? zip_file_add(archive, builtMemberNames[i], member, 0) : -1;
            if (member && index < 0) {
                zip_source_free(member);
            }
            // Stored, not deflated: a compressor's set-up per member cost more than the whole reading,
            // and the reader takes members through the same calls either way (the seeds' own packages
            // bring deflated ones).
            if (index >= 0) {
                zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
            }
        }
        if (zip_close(archive) != 0) {
            zip_discard(archive);
        } else if (zip_source_open(target) == 0) {
            char buffer[4096];
            zip_int64_t read = 0;
            while ((read = zip_source_read(target, buffer, sizeof(buffer))) > 0) {
                zipped.append(buffer, int(read));
            }
            zip_source_close(target);
        }
    }
    zip_source_free(target);
    zip_error_fini(&error);
    return zipped;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    dropQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // An odd first byte asks for a package built from the rest, an even one takes the rest as a zip.
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    decodeAll(rest);
    const QByteArray bytes = (data[0] & 1) ? buildPackage(rest) : rest;
    CalibrationData package(1 << 20);
    if (!package.openMemory(bytes)) {
        return 0;
    }
    for (const QString& name : memberNames(bytes)) {
        decodeAll(package.readMember(QStringLiteral("^") + QRegExp::escape(name) + QStringLiteral("$")));
    }
    // Each sensor's members are found through its id, which the package resolves first.
    for (int sensor = 0; sensor < 2; ++sensor) {
        readLuaValues(package.sensorMeta(sensor));
        package.readSensorMember(sensor, QStringLiteral("fpn.pfm"));
    }
    return 0;
}
