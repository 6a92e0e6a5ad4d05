/*
 * Keeps the rig's camera data in two forms: a table of named values that is saved and loaded, and
 * camera records from which the slice layout and the OpenCL buffers are built. setCameraParameters
 * writes both, but loading a table or calling setValue changes the table alone. The layout, the
 * panorama camera and the buffers are snapshots, so after a camera change their update calls must
 * run again. Capture metadata files take another path: their camera blocks go through
 * setCameraParameters, and failures there are raised, whereas table files only log them.
 */
#include "Datastorage.h"

#include "CaptureMetadataExportHeader.h"
#include "GPUArray.h"
#include "Kernels.h"
#include "ResourceManager.h"
#include "SdiMetadata.h"
#include "StitcherException.h"
#include "StitcherLogging.h"
#include "StitcherParameters.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QPointF>
#include <QSet>
#include <QVector3D>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace {

constexpr int exportHeaderBytes = CaptureMetadataExportHeader::size;
// Byte offsets of the lens values in a camera block, header word included.
constexpr int cameraNumberOffset = 8;
// The value fills bytes 456 to 459, so a block needs 460 / 4 = 115 words, or 114 in its length
// field, which leaves out the header word.
constexpr int fovOffset = 456;
// A camera block must reach past the field of view to be read.
constexpr int minimumCameraBlockLength = (fovOffset + 4) / 4 - 1;

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the metadata record is copied in its file byte order");

// Keys count cameras from 1 while indices count from 0: camera 0 has its centre under "c1".
QString cameraKey(const char* name, int camera)
{
    return QLatin1String(name) + QString::number(camera + 1);
}

QString withoutFilePrefix(const QString& path)
{
    const QString prefix = QStringLiteral("file://");
    return path.startsWith(prefix) ? path.mid(prefix.size()) : path;
}

// The kinds of value a saved table holds: numbers, text and the geometry of lens values. Qt reads
// the others by a recursion that a file makes as deep as it likes (lists and maps of variants,
// variants in variants), reserves room for as many items as a file says (string lists), takes type
// numbers with stray bits for other types in its core and GUI halves, and makes some (pixmaps,
// cursors) only under a GUI application.
bool isTableValueType(quint32 type)
{
    // A value of a type not listed here can be stored and saved, but load then refuses the whole
    // file, so a new kind of value needs its type added. UnknownType lets an invalid QVariant
    // through.
    static const QSet<quint32> kept = {
        QMetaType::UnknownType, QMetaType::Bool,        QMetaType::Int,        QMetaType::UInt,
        QMetaType::LongLong,    QMetaType::ULongLong,   QMetaType::Double,     QMetaType::Float,
        QMetaType::Long,        QMetaType::ULong,       QMetaType::Short,      QMetaType::UShort,
        QMetaType::Char,        QMetaType::SChar,       QMetaType::UChar,      QMetaType::QChar,
        QMetaType::QString,     QMetaType::QByteArray,  QMetaType::QPoint,     QMetaType::QPointF,
        QMetaType::QSize,       QMetaType::QSizeF,      QMetaType::QRect,      QMetaType::QRectF,
        QMetaType::QLine,       QMetaType::QLineF,      QMetaType::QVector2D,  QMetaType::QVector3D,
        QMetaType::QVector4D,   QMetaType::QQuaternion, QMetaType::QMatrix4x4,
    };
    return kept.contains(type);
}

// The table as save writes it (Qt's stream form of QHash<QString, QVariant>), each value's type
// looked at before Qt reads the value. False for a cut or foreign file, or a value of another kind.
bool readValueTable(const QByteArray& bytes, QHash<QString, QVariant>& table)
{
    // On failure the table may already hold some entries, so the caller passes a temporary one.
    QDataStream stream(bytes);
    quint32 count = 0;
    stream >> count;
    // The count comes from the file and is not used to reserve memory; a count larger than the
    // data ends the loop at the first failed read.
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QString key;
        stream >> key;
        // The type number is part of the value's own stream form, so after the look at it the
        // stream goes back here and QVariant reads the value from its start.
        const qint64 valueStart = stream.device()->pos();
        quint32 type = 0;
        stream >> type;
        if (stream.status() != QDataStream::Ok || !isTableValueType(type) || !stream.device()->seek(valueStart)) {
            return false;
        }
        QVariant value;
        stream >> value;
        // A key that comes twice keeps its last value, as Qt's reader of the hash leaves it.
        table.insert(key, value);
    }
    // Catches a failure in the last value, which the loop condition would only have seen on
    // another pass, and an empty file, where reading the count already fails.
    return stream.status() == QDataStream::Ok;
}

} // namespace

// The parameters object is not owned. It is read again on later calls, so it must outlive this
// store.
Datastorage::Datastorage(StitcherParameters* parameters)
    : parameters(parameters)
{
}

Datastorage::~Datastorage()
{
    releaseBuffers();
}

// Handles are set to null after release, so the destructor and createCLBuffers can both call this
// whatever state the buffers are in.
void Datastorage::releaseBuffers()
{
    for (cl_mem* buffer : {&lens, &inversePose, &pose}) {
        if (*buffer != nullptr) {
            ResourceManager::releaseMemObject(*buffer);
            *buffer = nullptr;
        }
    }
}

// Both are half angles in radians. Existing camera records keep the angles they were built with,
// and the panorama camera changes only on its next update.
bool Datastorage::setFieldsOfView(float flowFov, float maxLensFov)
{
    this->flowFov = flowFov;
    this->maxLensFov = maxLensFov;
    return true;
}

void Datastorage::setValue(const QString& key, const QVariant& value)
{
    values.insert(key, value);
}

QVariant Datastorage::value(const QString& key) const
{
    return values.value(key);
}

// Both ends are included, and a missing key adds an invalid QVariant, so the entry for number i is
// at position i - first. A last below first gives an empty list.
QList<QVariant> Datastorage::valueList(const QString& prefix, int first, int last) const
{
    QList<QVariant> list;
    for (int i = first; i <= last; ++i) {
        list.append(value(prefix + QString::number(i)));
    }
    return list;
}

// The index counts from 0. Besides its arguments this uses the stored circle diameter, the current
// fields of view and the input size, so those must be set before it.
bool Datastorage::setCameraParameters(int camera, double yaw, double pitch, double roll, double centreX, double centreY,
                                      double positionX, double positionY, double positionZ, double fov, double focalX,
                                      double focalY, double k0, double k1, double k2, double k3)
{
    if (camera < 0) {
        checkStitcherError(1, QStringLiteral("Datastorage::setCameraParameters"),
                           QStringLiteral("Invalid camera index %1").arg(camera));
    }
    const QVector3D angles(static_cast<float>(yaw), static_cast<float>(pitch), static_cast<float>(roll));
    const QVector3D position(static_cast<float>(positionX), static_cast<float>(positionY),
                             static_cast<float>(positionZ));
    const QPointF centre(centreX, centreY);
    const QPointF focal(focalX, focalY);
    const QVector4D distortion(static_cast<float>(k0), static_cast<float>(k1), static_cast<float>(k2),
                               static_cast<float>(k3));
    values.insert(cameraKey("c", camera), centre);
    values.insert(cameraKey("angle", camera), angles);
    values.insert(cameraKey("off", camera), position);
    values.insert(cameraKey("fov", camera), static_cast<float>(fov));
    values.insert(cameraKey("focal", camera), focal);
    values.insert(cameraKey("k", camera), distortion);

    // The diameter is not an argument but comes from the table, under "d1" for camera 0. A float
    // is taken directly and other types are converted; a missing or unconvertible value gives 0,
    // which makes the circle's scale 0 too.
    float diameter = 0.0f;
    const QVariant d = value(cameraKey("d", camera));
    if (d.userType() == QMetaType::Float) {
        diameter = d.value<float>();
    } else if (d.isValid() && d.canConvert<float>()) {
        bool ok = false;
        const float converted = d.toFloat(&ok);
        diameter = ok ? converted : 0.0f;
    }

    // Cameras may arrive in any order: setting camera 3 first creates default records for 0 to 2,
    // which count in cameraCount.
    if (cameras.size() < camera + 1) {
        cameras.resize(camera + 1);
    }
    // CameraParameters divides both axes by the width alone, so a non-square input would misplace
    // the circle vertically.
    if (parameters->inputWidth != parameters->inputHeight) {
        checkStitcherError(1, QStringLiteral("Can't handle non-square sources"), QString());
    }
    // Full angle in degrees to half angle in radians: 195 / 360 * pi is about 1.7017, the default
    // maxLensFov.
    const float halfFov = static_cast<float>(static_cast<double>(static_cast<float>(fov) / 360.0f) * M_PI);
    cameras[camera] = CameraParameters(angles, centre, position, halfFov, flowFov, maxLensFov, focal, distortion,
                                       diameter, parameters->inputWidth);
    return true;
}

// Resets the lens values only when each camera has exactly the default focal length on both axes;
// one differing camera leaves the whole rig alone. The decision covers the rig, so it belongs
// after the last camera has been set.
void Datastorage::checkIntrinsics()
{
    const double focal = static_cast<double>(defaultFocal);
    for (const CameraParameters& camera : qAsConst(cameras)) {
        if (camera.focal.x() != focal || camera.focal.y() != focal) {
            return;
        }
    }
    qCDebug(lcStitcher).noquote() << "Detected bad intrinsics, resetting to defaults!";
    qCDebug(lcStitcher).noquote().nospace() << "\tFOV: " << defaultFov;
    qCDebug(lcStitcher).noquote().nospace() << "\tIntrinsic focal: " << defaultFocal;
    qCDebug(lcStitcher).noquote().nospace()
        << "\tIntrinsic distortion K: " << defaultDistortion.x() << ", " << defaultDistortion.y() << ", "
        << defaultDistortion.z() << ", " << defaultDistortion.w();
    // The records are rebuilt from copies: setCameraParameters replaces them as it goes.
    const QVector<CameraParameters> previous = cameras;
    for (int i = 0; i < previous.size(); ++i) {
        const CameraParameters& c = previous.at(i);
        // Pose and centre are passed through unchanged; only field of view, focal length and
        // distortion are replaced. The diameter is read from the table again.
        setCameraParameters(i, c.angles.x(), c.angles.y(), c.angles.z(), c.centre.x(), c.centre.y(), c.position.x(),
                            c.position.y(), c.position.z(), defaultFov, defaultFocal, defaultFocal,
                            defaultDistortion.x(), defaultDistortion.y(), defaultDistortion.z(), defaultDistortion.w());
    }
}

// Returns a copy, which does not follow later changes to the store.
CameraParameters Datastorage::cameraParameters(int camera) const
{
    if (camera == -1) {
        return panoramaCamera;
    }
    if (camera < 0 || camera >= cameras.size()) {
        checkStitcherError(1, QStringLiteral("Datastorage::cameraParameters"),
                           QStringLiteral("Invalid camera index %1").arg(camera));
    }
    return cameras.at(camera);
}

// Builds an unrotated, undistorted camera at the origin whose circle spans the full width. The
// focal length is chosen so that f times maxLensFov is half the width: a width of 3000 gives 1500
// / 1.7017, about 881.5. Call it again after the input size or maxLensFov changes.
void Datastorage::updatePanoramaCamera()
{
    const float w = parameters->inputWidth;
    const float h = parameters->inputHeight;
    const float f = w * 0.5f / maxLensFov;
    panoramaCamera = CameraParameters(QVector3D(), QPointF(w * 0.5f, h * 0.5f), QVector3D(), maxLensFov, maxLensFov,
                                      maxLensFov, QPointF(f, f), QVector4D(), w, w);
}

// Allows 2 mm on each axis separately, with exactly 2 still accepted. A rig without cameras counts
// as being at the origin.
bool Datastorage::allCamerasAtOrigin() const
{
    for (const CameraParameters& camera : cameras) {
        const QVector3D& p = camera.position;
        if (std::fabs(p.x()) > 2.0f || std::fabs(p.y()) > 2.0f || std::fabs(p.z()) > 2.0f) {
            return false;
        }
    }
    return true;
}

void Datastorage::updateSliceLayout(bool extraFlows, float startAngle, float endAngle, int count)
{
    layout = SliceLayout::build(cameras, extraFlows, startAngle, endAngle, count);
}

void Datastorage::createCLBuffers(GPUArray& gpus)
{
    // Released before the checks, so a failure below leaves no buffers with outdated camera data.
    releaseBuffers();
    if (gpus.kernels.isEmpty() || gpus.kernels.at(0) == nullptr) {
        checkStitcherError(1, QStringLiteral("Datastorage::createCLBuffers"), QStringLiteral("No GPU"));
    }
    QVector<LensDescriptor> lenses;
    QVector<float> inverses;
    QVector<float> poses;
    // Sixteen floats per camera, row by row, so camera n starts at float 16n. The elements are
    // read by row and column because QMatrix4x4 stores its data column by column.
    for (const CameraParameters& camera : qAsConst(cameras)) {
        lenses.append(CameraParameters::lensDescriptor(camera));
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                inverses.append(camera.inversePose(row, column));
                poses.append(camera.pose(row, column));
            }
        }
    }
    // A zero-sized buffer is invalid; an empty rig still gets one element of zeros.
    if (cameras.isEmpty()) {
        lenses.append(LensDescriptor{});
        inverses.fill(0.0f, 16);
        poses.fill(0.0f, 16);
    }
    const cl_context context = gpus.kernels.at(0)->context;
    const QString name = QStringLiteral("Datastorage::createCLBuffers");
    // CL_MEM_COPY_HOST_PTR copies the data during the call, so the local vectors may go out of
    // scope afterwards.
    const cl_mem_flags flags = CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR;
    cl_int status = CL_SUCCESS;
    // Each handle goes straight into its member, so if a later creation fails, releaseBuffers
    // still finds the earlier ones.
    lens = ResourceManager::createBuffer(context, flags, sizeof(LensDescriptor) * static_cast<size_t>(lenses.size()),
                                         lenses.data(), &status, name);
    checkStitcherError(status, QStringLiteral("createBuffer"), QString());
    inversePose = ResourceManager::createBuffer(context, flags, sizeof(float) * static_cast<size_t>(inverses.size()),
                                                inverses.data(), &status, name);
    checkStitcherError(status, QStringLiteral("createBuffer"), QString());
    pose = ResourceManager::createBuffer(context, flags, sizeof(float) * static_cast<size_t>(poses.size()),
                                         poses.data(), &status, name);
    checkStitcherError(status, QStringLiteral("createBuffer"), QString());
}

QByteArray Datastorage::captureMetadataBytes(const CaptureLensRecord* records, int count)
{
    // A count of 0 is valid, even with null records, and yields a record with just the device
    // block.
    if (count < 0 || count > maxExportRecords || (count > 0 && records == nullptr)) {
        checkStitcherError(1, QStringLiteral("Datastorage::exportCaptureMetadata"),
                           QStringLiteral("Can't export %1 camera records").arg(count));
    }
    SdiMetadata record;
    record.clear();
    record.blockStart[0] = 1;
    SdiMetadataBlock device;
    device.setHeader(7, SdiMetadataBlock::TypeDevice, 0);
    const uint32_t devicePayload[7] = {0, 0xCABBA6E3u, 42, 123456789, 0, 100, 0};
    for (int i = 0; i < 7; ++i) {
        // Word i lies behind the four-byte header, at bytes 4 to 28; the 7 in setHeader counts
        // these payload words.
        device.setU32(4 + 4 * i, devicePayload[i]);
    }
    bool appended = record.appendBlock(device);
    for (int i = 0; i < count; ++i) {
        const CaptureLensRecord& r = records[i];
        SdiMetadataBlock block;
        block.setHeader(SdiCameraBlock::currentLength, SdiMetadataBlock::TypeCamera, 1);
        block.setI32(cameraNumberOffset, r.camera);
        const float fields[] = {r.yaw,     r.pitch,  r.roll,   r.positionX, r.positionY, r.positionZ, r.centreX,
                                r.centreY, r.focalX, r.focalY, r.k0,        r.k1,        r.k2,        r.k3};
        // The array order fixes the file layout: yaw at byte 32, the position from 44, the centre
        // from 56, the focal lengths from 64 and k3 at 84. Yaw and roll are written as given,
        // while importCaptureMetadata negates them, so the records must carry the file's signs.
        for (int f = 0; f < 14; ++f) {
            block.setF32(32 + 4 * f, fields[f]);
        }
        block.setF32(fovOffset, r.fov);
        // appendBlock stands on the left so that it runs even after an earlier append failed; the
        // combined result is checked once after the loop.
        appended = record.appendBlock(block) && appended;
    }
    checkStitcherCondition(appended, QStringLiteral("Datastorage::exportCaptureMetadata"));

    CaptureMetadataExportHeader header;
    header.cameraCount = uint8_t(count & 0xFF);
    header.rateNumerator = 30;
    header.rateDenominator = 1;
    header.frameCount = 1;
    QByteArray bytes = header.bytes();
    // The whole fixed-size record is written, whatever the count.
    bytes.append(reinterpret_cast<const char*>(&record), sizeof(record));
    return bytes;
}

void Datastorage::exportCaptureMetadata(const QString& path, const CaptureLensRecord* records, int count)
{
    // Built first, so that a refused record set leaves an existing file as it was.
    const QByteArray bytes = captureMetadataBytes(records, count);
    QFile file(path);
    if (file.exists()) {
        file.remove();
    }
    if (!file.open(QIODevice::WriteOnly)) {
        qCDebug(lcStitcher).noquote() << "ERROR: Open file for writing failed! " + path;
        checkStitcherError(2, path, QString());
    }
    // A short write is raised with the same code 2 as a failed open.
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    if (!written) {
        qCDebug(lcStitcher).noquote() << "ERROR: Writing file failed! " + path;
        checkStitcherError(2, path, QString());
    }
}

// Cameras the file does not name keep their earlier records. Failing to open the file, or finding
// nothing behind the header, raises code 3.
void Datastorage::importCaptureMetadata(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcStitcher).noquote() << "ERROR: Open file failed! " + path;
        checkStitcherError(3, path, QString());
    }
    const QByteArray bytes = file.readAll();
    file.close();
    const int available = bytes.size() - exportHeaderBytes;
    if (available <= 0) {
        checkStitcherError(3, QStringLiteral("Metadata is empty!"), QString());
    }
    // A file shorter than the record fills only its beginning; the rest stays as clear() left it.
    // Bytes beyond the record are not copied.
    SdiMetadata record;
    record.clear();
    std::memcpy(&record, bytes.constData() + exportHeaderBytes,
                std::min<size_t>(static_cast<size_t>(available), sizeof(record)));
    // The block count is read from the file, so it is capped at the size of the directory.
    for (int i = 0; i < int(std::min<uint32_t>(record.blockCount, SdiMetadata::maxBlocks)); ++i) {
        // block() answers null for a directory entry that leaves the record.
        const SdiMetadataBlock* b = record.block(i);
        if (b == nullptr || b->type() != SdiMetadataBlock::TypeCamera || b->length() < minimumCameraBlockLength) {
            continue;
        }
        const auto* c = static_cast<const SdiCameraBlock*>(b);
        const int camera = c->i32(cameraNumberOffset);
        // Checked before setCameraParameters, which would grow the camera list to whatever index
        // it is given.
        if (camera < 0 || camera >= rigCameraCount) {
            continue;
        }
        // Yaw and roll have the opposite sign in the file; pitch is taken as it is.
        setCameraParameters(camera, -c->yaw(), c->pitch(), -c->roll(), c->opticalCenterX(), c->opticalCenterY(),
                            c->positionX(), c->positionY(), c->positionZ(), c->fieldOfView(), c->focalLengthX(),
                            c->focalLengthY(), c->distortion(0), c->distortion(1), c->distortion(2), c->distortion(3));
    }
    checkIntrinsics();
    updatePanoramaCamera();
}

void Datastorage::save(const QString& path)
{
    const QString local = withoutFilePrefix(path);
    QByteArray bytes;
    {
        // Neither this stream nor the one in readValueTable sets a version, so both use Qt's
        // default; setting one here means setting it there too. The inner scope finishes the
        // stream before the bytes are written out.
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << values;
    }
    QFile file(local);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qCDebug(lcStitcher).noquote() << "Could not save data to file: " + path;
        return;
    }
    file.close();
}

// The suffix picks the format, and its case matters. A ".metadata" file sets camera records and
// may raise errors; any other file is read as a value table.
void Datastorage::load(const QString& path)
{
    const QString local = withoutFilePrefix(path);
    if (local.endsWith(QStringLiteral(".metadata"))) {
        importCaptureMetadata(local);
        return;
    }
    QFile file(local);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcStitcher).noquote() << "Could not load data from file: " + path;
        return;
    }
    QHash<QString, QVariant> loaded;
    // A cut or foreign file leaves the table as it was.
    if (!readValueTable(file.readAll(), loaded)) {
        qCDebug(lcStitcher).noquote() << "Could not load data from file: " + path;
        return;
    }
    // Replaces the table as a whole, so keys absent from the file are gone. The camera records
    // stay as they were until setCameraParameters is called.
    values = loaded;
}
