/*
 * Answers calibration queries for a camera sensor, building each value on first request and
 * remembering the outcome. A query takes the mutex, finds its entry and, if that is still
 * unloaded, gets the device's package through findData and reads the number or table from the
 * sensor's Lua metadata. Array values are written into a frame from a pool of their own and
 * published as readable frames; single numbers are held in the entry itself. Failures are
 * remembered as well, and removeDevice clears both a device's package and its entries so that the
 * next query starts afresh.
 */
#include "CalibrationDatabase.h"

#include "CalibrationData.h"
#include "CalibrationLogging.h"
#include "Dimensions.h"
#include "FramePool.h"
#include "LuaTableRef.h"
#include "ReadableFrame.h"
#include "SdiMetadataTicketSection.h"
#include "Ticket.h"
#include "WritableFrame.h"

#include <lua.hpp>

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>
#include <cstring>

namespace {

// The Lua names of the lens and pose numbers, cx (13) to fieldofview (27).
const char* const sensorParameterNames[] = {
    "cx",  "cy",    "fx",   "fy",          "K1",          "K2",          "K3",          "K4",
    "yaw", "pitch", "roll", "extrinsic_x", "extrinsic_y", "extrinsic_z", "fieldofview",
};
// A name is found at key minus firstSensorParameter, so the array must follow the order of the
// enum without gaps. The last index is 27 - 13 = 14, the end of the 15 names.
constexpr int32_t firstSensorParameter = int32_t(CalibrationKey::cx);
constexpr int32_t lastSensorParameter = int32_t(CalibrationKey::fieldofview);

// Gives null for a key without a colour table. The colour keys that getData passes on to
// buildColourTable all have a name here.
const char* colourTableName(CalibrationKey key)
{
    switch (key) {
    case CalibrationKey::CCM:
        return "CCM";
    case CalibrationKey::deviceCCM:
        return "deviceCCM";
    case CalibrationKey::wpgain:
        return "wpgain";
    case CalibrationKey::brightness:
        return "brightness";
    case CalibrationKey::scale:
        return "scale";
    default:
        return nullptr;
    }
}

// One 32-bit float per element: 3 by 3 makes a matrix of 36 bytes, 4 by 1 a vector of 16 bytes and
// 1 by 1 a single number.
Dimensions floatShape(int width, int height)
{
    Dimensions dimensions;
    dimensions.width = width;
    dimensions.height = height;
    dimensions.channels = 1;
    dimensions.layout = Dimensions::Planar;
    dimensions.sampleType = Dimensions::Float;
    dimensions.containerBits = 32;
    dimensions.bitDepth = 32;
    return dimensions;
}

} // namespace

CalibrationDatabase::CalibrationDatabase(const std::string& directory)
    : calibrationDirectory(directory)
{
    qCDebug(lcCalibration) << "Loading calibration zips from" << directory.c_str();
}

CalibrationDatabase::~CalibrationDatabase()
{
    QMutexLocker locker(&mutex);
    packages.clear();
}

// Takes no lock, so the caller must hold the mutex. The result belongs to packages and is valid
// until the device is removed or the store is destroyed. Null means an empty id or a device whose
// package could not be opened.
CalibrationData* CalibrationDatabase::findData(const std::string& deviceId)
{
    if (deviceId.empty()) {
        return nullptr;
    }
    const auto known = packages.find(deviceId);
    if (known != packages.end()) {
        return known->second.get();
    }
    auto data = std::make_unique<CalibrationData>();
    // The directory is decoded in the local 8-bit encoding, the device id as UTF-8.
    if (!data->open(QString::fromLocal8Bit(calibrationDirectory.c_str()), QString::fromStdString(deviceId))) {
        data.reset();
    }
    // A device without a package is not looked for again until it is removed.
    return (packages[deviceId] = std::move(data)).get();
}

// Makes a pool for one value and takes the frame to be filled from it. The store keeps the pool in
// pools, so it lives on after the builder returns. If no free frame comes back, data is not set,
// which is why the builders test it for null before they write.
CalibrationDatabase::ValueFrame CalibrationDatabase::createValueFrame(const std::string& poolName,
                                                                      const Dimensions& dimensions)
{
    ValueFrame value;
    value.pool = FramePool::create(poolName.c_str());
    pools.push_back(value.pool);
    value.pool->setDimensions(dimensions);
    value.pool->persistentFrame = true;
    value.pool->setup(1, -2, false, false);
    value.frame = value.pool->getFreeFrame(-1);
    if (value.frame) {
        value.data = value.frame->hostData();
    }
    return value;
}

// Called after the builder has filled the host data, since writeDone ends the writing. A null
// result makes getData record the entry as missing.
std::shared_ptr<ReadableFrame> CalibrationDatabase::publish(ValueFrame& value)
{
    // Only a frame that became ready may be asked for: getReadyFrame would wait for it forever.
    if (!value.frame || !value.frame->writeDone(true)) {
        return nullptr;
    }
    return value.pool->getReadyFrame();
}

// The lock is held for the whole query, including a build, so two threads cannot build the same
// value twice; other queries wait meanwhile. The result is null both for a value known to be
// missing and for one that has just failed to build.
std::shared_ptr<ReadableFrame> CalibrationDatabase::getData(const Ticket& ticket, CalibrationKey key, int32_t a1,
                                                            int32_t a2, int32_t a3)
{
    QMutexLocker locker(&mutex);
    switch (key) {
    case CalibrationKey::FixedPatternNoise:
    case CalibrationKey::CCM:
    case CalibrationKey::deviceCCM:
    case CalibrationKey::wpgain:
    case CalibrationKey::brightness:
    case CalibrationKey::scale:
    case CalibrationKey::DeadPixelList:
    case CalibrationKey::SpatialBlackLevel:
    case CalibrationKey::InverseEncodingMapping:
    case CalibrationKey::DemosaicGamma:
        break;
    default:
        // Nothing is built for the other keys, and nothing is remembered for them either.
        return nullptr;
    }
    // The encoding mapping depends on its three arguments alone, so it is shared by all devices
    // and outlives removeDevice. The other values are kept per device, sensor, key and a1; a2 and
    // a3 play no part in finding them. The indexing creates an unloaded entry where none exists,
    // so unsupported keys have to be turned away before this point.
    CalibrationEntry& entry = key == CalibrationKey::InverseEncodingMapping
                                  ? encodingValues[a1][a2][a3]
                                  : values[ticket.deviceId][ticket.sourceId][int32_t(key)][a1];
    if (entry.state == CalibrationEntry::Missing) {
        return nullptr;
    }
    if (entry.state != CalibrationEntry::Unloaded) {
        return entry.value;
    }
    std::shared_ptr<ReadableFrame> value;
    switch (key) {
    case CalibrationKey::FixedPatternNoise:
        value = buildFixedPatternNoise(ticket, a1);
        break;
    case CalibrationKey::SpatialBlackLevel: {
        float blackLevel = 2.0f;
        value = buildSpatialBlackLevel(ticket, a1, blackLevel);
        // This may insert into the same container while entry is still referenced, so the
        // container must keep references valid across insertions, as std::map does. The number is
        // stored at index 0 whatever a1 was, and even when no frame could be built; from then on
        // getSensorParameter returns it for BlackLevel instead of the caller's default.
        CalibrationEntry& black = values[ticket.deviceId][ticket.sourceId][int32_t(CalibrationKey::BlackLevel)][0];
        black.state = CalibrationEntry::FloatHeld;
        black.number = blackLevel;
        break;
    }
    case CalibrationKey::InverseEncodingMapping:
        value = buildInverseEncodingMapping(a1, a2, a3);
        break;
    case CalibrationKey::DemosaicGamma:
        value = buildDemosaicGamma(a1);
        break;
    case CalibrationKey::DeadPixelList:
        value = buildDeadPixelList(ticket);
        break;
    default:
        value = buildColourTable(ticket, key, a1);
        break;
    }
    // A failed build is stored as Missing, so later queries return at once instead of running the
    // Lua chunk again. For a device's values this lasts until removeDevice.
    entry.state = value ? CalibrationEntry::ValueHeld : CalibrationEntry::Missing;
    entry.value = value;
    return value;
}

namespace {

// The first count floats of a value frame's host data.
bool copyFloats(const std::shared_ptr<ReadableFrame>& value, float* out, size_t count)
{
    // The size test keeps the copy inside the frame: a matrix needs 36 bytes, so a gain vector of
    // 16 bytes is refused. A larger frame is accepted and only its first count floats are taken.
    // On failure out is left untouched.
    if (!value || value->byteSize() < count * sizeof(float) || !value->hostData()) {
        return false;
    }
    std::memcpy(out, value->hostData(), count * sizeof(float));
    return true;
}

} // namespace

// This and the next two functions take no lock of their own. getData locks while it finds the
// frame, and the returned shared pointer keeps that frame alive during the copy made after the
// lock is released.
bool CalibrationDatabase::getVector4(const Ticket& ticket, CalibrationKey key, int32_t a1, float out[4])
{
    return copyFloats(getData(ticket, key, a1, 0, 0), out, 4);
}

bool CalibrationDatabase::getMatrix3(const Ticket& ticket, CalibrationKey key, int32_t a1, Matrix3& out)
{
    return copyFloats(getData(ticket, key, a1, 0, 0), out.m, 9);
}

bool CalibrationDatabase::getScalar(const Ticket& ticket, CalibrationKey key, int32_t a1, float& out)
{
    return copyFloats(getData(ticket, key, a1, 0, 0), &out, 1);
}

// Looks up other, then the table named by the key, then the entry of one colour temperature, all
// in the sensor's metadata. A step that finds nothing returns null. The Lua state has to outlive
// the table references taken from it, so it is declared before them.
std::shared_ptr<ReadableFrame> CalibrationDatabase::buildColourTable(const Ticket& ticket, CalibrationKey key,
                                                                     int32_t a1)
{
    CalibrationData* data = findData(ticket.deviceId);
    if (!data) {
        return nullptr;
    }
    const LuaState state = data->sensorLuaState(ticket.sourceId);
    const std::optional<LuaTableRef> other = globalTable(state.get(), "other");
    if (!other) {
        return nullptr;
    }
    const std::optional<LuaTableRef> table = subTable(*other, colourTableName(key));
    if (!table) {
        return nullptr;
    }
    int32_t temperature = a1;
    // A positive a1 is itself the colour temperature: 5600 selects the entry 5600K. Below 1 the
    // temperature comes from the device block of the ticket's metadata, and without that block
    // there is no value.
    if (a1 < 1) {
        const auto metadata = ticket.get<SdiMetadataTicketSection>();
        if (!metadata || !metadata->deviceBlock) {
            return nullptr;
        }
        temperature = metadata->deviceBlock->colorTemperature();
    }
    const QByteArray entryName = QByteArray::number(temperature) + "K";
    const std::string poolName = std::string(colourTableName(key)) + " for " + ticket.deviceId;
    // These three tables hold a nested table per temperature, nine numbers for the matrices and
    // four for wpgain. The remaining two, brightness and scale, hold a plain number and are
    // handled further down.
    if (key == CalibrationKey::CCM || key == CalibrationKey::deviceCCM || key == CalibrationKey::wpgain) {
        const std::optional<LuaTableRef> entry = subTable(*table, entryName.constData());
        if (!entry) {
            return nullptr;
        }
        const bool matrix = key != CalibrationKey::wpgain;
        ValueFrame value = createValueFrame(poolName, matrix ? floatShape(3, 3) : floatShape(4, 1));
        if (!value.data) {
            return nullptr;
        }
        lua_State* lua = state.get();
        // The readers work on the table at the top of the Lua stack, so it is pushed first; the
        // single pop afterwards balances the push whichever reader ran and whether or not it
        // succeeded.
        entry->push();
        Matrix3 m;
        const bool read = matrix ? readMatrix3(lua, m) : readVector4(lua, value.floats());
        lua_pop(lua, 1);
        if (matrix) {
            std::memcpy(value.data, m.m, sizeof(m.m));
        }
        // The frame may have been written even though reading failed, but it is published only
        // after a full read, so partial numbers do not reach a caller.
        return read ? publish(value) : nullptr;
    }
    bool ok = false;
    const double number = numberAt(*table, entryName.constData(), &ok);
    if (!ok) {
        return nullptr;
    }
    ValueFrame value = createValueFrame(poolName, floatShape(1, 1));
    if (!value.data) {
        return nullptr;
    }
    value.floats()[0] = narrowToFloat(number);
    return publish(value);
}

// Turns the packed integers of the sensor's defect table into pairs of 16-bit values, one pair per
// pixel of a frame n wide and 1 high. The table is taken from other.pixdefect or, failing that,
// from the global other_pixdefect. An empty table counts as no list.
std::shared_ptr<ReadableFrame> CalibrationDatabase::buildDeadPixelList(const Ticket& ticket)
{
    CalibrationData* data = findData(ticket.deviceId);
    if (!data) {
        return nullptr;
    }
    const LuaState state = data->sensorLuaState(ticket.sourceId);
    const std::optional<LuaTableRef> other = globalTable(state.get(), "other");
    if (!other) {
        return nullptr;
    }
    std::optional<LuaTableRef> array = subTable(*other, "pixdefect");
    if (!array) {
        array = globalTable(state.get(), "other_pixdefect");
    }
    if (!array) {
        return nullptr;
    }
    const int32_t n = arrayLength(*array);
    if (n < 1) {
        return nullptr;
    }
    // A ticket without a camera block gets no list, although nothing inside the block is read
    // here.
    const auto metadata = ticket.get<SdiMetadataTicketSection>();
    if (!metadata || !metadata->cameraBlock) {
        return nullptr;
    }
    // The elements are read before the frame is made: a sparse table may claim a length far
    // beyond what it holds, and the first gap makes the list missing.
    std::vector<uint16_t> pixels;
    for (int32_t i = 0; i < n; ++i) {
        bool ok = false;
        const int64_t v = integerAt(*array, i, &ok);
        if (!ok) {
            return nullptr;
        }
        // The low 32 bits hold both numbers of a pair: the remainder by 2048 is the first, and the
        // quotient with its lowest bit flipped is the second. For 6155 = 3 x 2048 + 11 the pair is
        // 11 and 3 ^ 1 = 2.
        const auto word = int32_t(uint32_t(uint64_t(v)));
        pixels.push_back(uint16_t(word % 2048));
        pixels.push_back(uint16_t((word / 2048) ^ 1));
    }
    Dimensions dimensions;
    dimensions.width = n;
    dimensions.height = 1;
    dimensions.channels = 2;
    dimensions.layout = Dimensions::Packed;
    dimensions.sampleType = Dimensions::UInt;
    dimensions.containerBits = 16;
    dimensions.bitDepth = 16;
    ValueFrame value =
        createValueFrame("DeadPixelList for " + ticket.deviceId + ":" + std::to_string(ticket.sourceId), dimensions);
    if (!value.data) {
        return nullptr;
    }
    // pixels holds 2n values of 2 bytes, which is the 4n bytes of a frame with n two-channel
    // 16-bit pixels.
    std::memcpy(value.data, pixels.data(), pixels.size() * sizeof(uint16_t));
    return publish(value);
}

// Serves the lens and pose numbers, read from the metadata on first use, and BlackLevel, which is
// never read here. The default is returned but not stored, so callers asking for the same missing
// number may each pass their own.
float CalibrationDatabase::getSensorParameter(const Ticket& ticket, CalibrationKey key, float defaultValue)
{
    QMutexLocker locker(&mutex);
    const auto k = int32_t(key);
    const bool lensOrPose = k >= firstSensorParameter && k <= lastSensorParameter;
    if (!lensOrPose && key != CalibrationKey::BlackLevel) {
        return defaultValue;
    }
    CalibrationEntry& entry = values[ticket.deviceId][ticket.sourceId][k][0];
    switch (entry.state) {
    case CalibrationEntry::FloatHeld:
        return entry.number;
    case CalibrationEntry::Unloaded:
        break;
    default:
        return defaultValue;
    }
    // BlackLevel is set only by building the spatial black level.
    if (!lensOrPose) {
        return defaultValue;
    }
    // Marked missing in advance, so that each early return below leaves the failure remembered;
    // success overwrites the mark at the end.
    entry.state = CalibrationEntry::Missing;
    CalibrationData* data = findData(ticket.deviceId);
    if (!data) {
        return defaultValue;
    }
    const LuaState state = data->sensorLuaState(ticket.sourceId);
    const std::optional<LuaTableRef> other = globalTable(state.get(), "other");
    if (!other) {
        return defaultValue;
    }
    bool ok = false;
    const double number = numberAt(*other, sensorParameterNames[k - firstSensorParameter], &ok);
    if (!ok) {
        return defaultValue;
    }
    entry.state = CalibrationEntry::FloatHeld;
    entry.number = narrowToFloat(number);
    return entry.number;
}

// Works like getSensorParameter, but for the one integer key: the entry is marked missing first
// and becomes IntegerHeld once blacklevel has been read. The float BlackLevel has a separate entry
// and is not affected.
int32_t CalibrationDatabase::getSensorIntParameter(const Ticket& ticket, CalibrationKey key, int32_t defaultValue)
{
    QMutexLocker locker(&mutex);
    if (key != CalibrationKey::IntegerBlackLevel) {
        return defaultValue;
    }
    CalibrationEntry& entry = values[ticket.deviceId][ticket.sourceId][int32_t(key)][0];
    if (entry.state == CalibrationEntry::IntegerHeld) {
        return entry.integer;
    }
    if (entry.state != CalibrationEntry::Unloaded) {
        return defaultValue;
    }
    entry.state = CalibrationEntry::Missing;
    CalibrationData* data = findData(ticket.deviceId);
    if (!data) {
        return defaultValue;
    }
    const LuaState state = data->sensorLuaState(ticket.sourceId);
    const std::optional<LuaTableRef> other = globalTable(state.get(), "other");
    if (!other) {
        return defaultValue;
    }
    bool ok = false;
    const int64_t level = integerAt(*other, "blacklevel", &ok);
    if (!ok) {
        return defaultValue;
    }
    entry.state = CalibrationEntry::IntegerHeld;
    // Keeps the low 32 bits of the 64-bit Lua integer; a larger value wraps instead of being
    // limited.
    entry.integer = int32_t(uint32_t(uint64_t(level)));
    return entry.integer;
}

// May itself search for and open the device's package, because it goes through findData like the
// other queries. The text is empty when the device has none.
QString CalibrationDatabase::calibrationFileName(const Ticket& ticket)
{
    QMutexLocker locker(&mutex);
    const CalibrationData* data = findData(ticket.deviceId);
    return data ? QFileInfo(data->path()).fileName() : QString();
}

// Dropping the package alone would not be enough: the entries hold finished values and missing
// marks that would go on answering. Frames already handed out stay usable through their shared
// pointers, and the encoding mappings, which belong to no device, are kept.
void CalibrationDatabase::removeDevice(const QString& deviceId)
{
    QMutexLocker locker(&mutex);
    const std::string id = deviceId.toStdString();
    packages.erase(id);
    const auto device = values.find(id);
    if (device != values.end()) {
        device->second.clear();
    }
}

// Reads and parses the table on each call; unlike the calibration values, nothing is remembered
// here apart from the opened package. False means no package, an empty or unreadable member, or a
// parse that produced no columns.
template <class Columns>
bool CalibrationDatabase::readCsvColumns(const QString& deviceId, int sensorIndex, const QString& name,
                                         Columns& columns)
{
    // findData must not run beside a query: the table is read under the store's lock too.
    QMutexLocker locker(&mutex);
    CalibrationData* data = findData(deviceId.toStdString());
    if (!data) {
        return false;
    }
    // A negative sensorIndex searches the whole package for the name pattern; zero or above looks
    // only inside that sensor's folder.
    const QByteArray bytes = sensorIndex < 0 ? data->readMember(name) : data->readSensorMember(sensorIndex, name);
    if (bytes.isEmpty()) {
        qCDebug(lcCalibration) << "Empty CSV file: " << name;
        return false;
    }
    parseSpectralCsv(bytes, columns);
    if (columns.empty()) {
        qCDebug(lcCalibration) << "Conversion of QByteArray to vector has failed!";
        return false;
    }
    return true;
}

// This overload and the next instantiate the template for float and double columns. Its body is in
// this source file, so a further column type needs its own overload here.
bool CalibrationDatabase::readCsvTable(const QString& deviceId, int sensorIndex, const QString& name,
                                       FloatColumns& columns)
{
    return readCsvColumns(deviceId, sensorIndex, name, columns);
}

bool CalibrationDatabase::readCsvTable(const QString& deviceId, int sensorIndex, const QString& name,
                                       DoubleColumns& columns)
{
    return readCsvColumns(deviceId, sensorIndex, name, columns);
}
