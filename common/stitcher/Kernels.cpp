/*
 * Builds the OpenCL program from its source texts, creates the kernels named in a table, and
 * launches those for rotation, copying, blurring, clearing and conversion. init has to run first:
 * it stores the context and device, makes the queues, compiles, and fills the handles the launches
 * use, which the destructor gives back. The launches bind through KernelArguments, so they either
 * reach a queue or are written to the recorder. They mostly return before the device is done;
 * finish waits for it. The sphere-to-sphere rotation also keeps its positions and a staging buffer
 * from one call to the next.
 */
#include "Kernels.h"

#include "KernelArguments.h"
#include "StitcherException.h"
#include "StitcherLogging.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// The texts are handed to OpenCL in this order and compiled as one program, so a later file can
// use what an earlier one defines, and two files cannot define the same function. The entries must
// number kernelFileCount, since the rest of an initializer that is too short would be null names.
const char* const kFileNames[Kernels::kernelFileCount] = {
    "gaussianblur.cl",
    "fastblur.cl",
    "lanczos.cl",
    "bicubic.cl",
    "copy.cl",
    "sphericalrotation.cl",
    "fisheyerotation.cl",
    "warp.cl",
    "interpolation.cl",
    "overlay.cl",
    "clear.cl",
    "convert.cl",
    "gamma.cl",
    "blend.cl",
    "interpolationmask.cl",
    "flowfilter.cl",
    "flowfilterbackground.cl",
    "opticalflow.cl",
    "medianblur.cl",
    "jointbilateralfilter.cl",
    "depth.cl",
    "distortion.cl",
};

// The axis must have length 1, or the result is not a unit quaternion. A quaternion holds half the
// angle: 90 degrees about y gives 45 degrees, hence about (0, 0.707, 0, 0.707) in the order x, y,
// z, w.
RotationQuaternion axisAngle(float x, float y, float z, float degrees)
{
    const float half = degrees * 0.5f * (IXA_PI_F / 180.0f);
    const float s = std::sin(half);
    return RotationQuaternion{x * s, y * s, z * s, std::cos(half)};
}

// Hamilton product a * b.
RotationQuaternion multiply(const RotationQuaternion& a, const RotationQuaternion& b)
{
    // The operands cannot be exchanged: with vectors turned as q v q*, the rotation b is applied
    // first and then a.
    return RotationQuaternion{
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Anything but 0 selects the second kernel, so the callers reject values other than 0 and 1
// beforehand.
cl_kernel byProjection(int projection, cl_kernel normal, cl_kernel lambert)
{
    return projection == 0 ? normal : lambert;
}

} // namespace

// The kernel sources live in this static library's resources, which are registered by hand so
// that the linker keeps them.
static void registerKernelResources()
{
    // The static initializer runs once, even if several threads arrive together. The function
    // stands outside the anonymous namespace because Q_INIT_RESOURCE cannot be used inside a
    // namespace.
    static const bool registered = [] {
        Q_INIT_RESOURCE(stitcher_kernels);
        return true;
    }();
    (void)registered;
}

// KernelTable.h is expanded with IXA_KERNEL defined as a row: the name becomes both the string
// looked up in the program and, with "Kernel" appended, the member that receives the handle. A new
// entry therefore needs a member of that name. The table is built on the first call and shared by
// all instances.
const std::vector<Kernels::KernelRow>& Kernels::kernelTable()
{
    static const std::vector<KernelRow> table = {
#define IXA_KERNEL(name, label, written) KernelRow{#name, label, written, &Kernels::name##Kernel},
#include "KernelTable.h"
#undef IXA_KERNEL
    };
    return table;
}

// The array has kernelFileCount entries and no null at its end, so callers must count.
const char* const* Kernels::kernelFileNames()
{
    return kFileNames;
}

// Also cleans up after an init that raised halfway, which is why the handles are tested for null.
// hostQueue and transferQueue are not released, as createCommandQueues makes them aliases of the
// first slots and a second release would drop one reference too many.
Kernels::~Kernels()
{
    // The cached positions, the staging buffer and the flow program go first, while the context,
    // queues and kernels are still held.
    rotationPositions.clear();
    rotationStaging.clear();
    flow.reset();
    if (program != nullptr) {
        // Releasing the program ahead of its kernels is allowed: OpenCL keeps it until the last
        // kernel made from it is gone.
        clReleaseProgram(program);
    }
    for (const KernelRow& row : kernelTable()) {
        // Rows marked as not written are skipped by init, so their handles are not created there.
        if (this->*row.handle != nullptr) {
            clReleaseKernel(this->*row.handle);
        }
    }
    for (uint32_t i = 0; i < queueCount; ++i) {
        if (queues[i] != nullptr) {
            clReleaseCommandQueue(queues[i]);
        }
    }
    for (uint32_t i = 0; i < queueCount; ++i) {
        if (transferQueues[i] != nullptr) {
            clReleaseCommandQueue(transferQueues[i]);
        }
    }
    if (context != nullptr) {
        // Gives back the reference taken by clRetainContext in init; the caller's own reference is
        // not affected.
        clReleaseContext(context);
    }
}

// Sets the object up in a fixed order: context and queues, source texts, program, kernels, and the
// flow program last. A null kernelDirectory takes the sources from the embedded resources. A
// failure raises and leaves the parts made so far to the destructor.
void Kernels::init(cl_context context, cl_device_id device, bool verbose, const char* kernelDirectory)
{
    this->context = context;
    this->device = device;
    // The object holds a reference of its own, so the caller may release the context while this
    // object is alive.
    clRetainContext(context);
    createCommandQueues(context, device, verbose);

    std::vector<char*> sources = kernelSources(kernelDirectory);
    // The texts are freed however the build ends.
    struct Sources
    {
        // A reference to the vector and not a copy, so this guard must be declared after sources
        // and be destroyed before it. The texts come from malloc, hence free and not delete.
        std::vector<char*>& texts;
        ~Sources()
        {
            for (char* text : texts) {
                free(text);
            }
        }
    } owner{sources};

    cl_int status = CL_SUCCESS;
    // With no lengths given, OpenCL reads each text up to its terminating zero, which kernelcode
    // appends.
    program = clCreateProgramWithSource(context, static_cast<cl_uint>(sources.size()),
                                        const_cast<const char**>(sources.data()), nullptr, &status);
    if (status != CL_SUCCESS) {
        // A failure is only logged at this point. The handle is then null, the build below fails
        // with CL_INVALID_PROGRAM, and that is what gets raised.
        qCDebug(lcStitcher) << "clCreateProgramWithSource err = " << status;
    }
    // The null device list builds for all devices of the context, while the log further down is
    // asked for the one device given to init.
    status = clBuildProgram(program, 0, nullptr, buildOptions(), nullptr, nullptr);
    if (status != CL_SUCCESS) {
        qCDebug(lcStitcher) << "clBuildProgram err = " << status << " (" << StitcherException::openCLErrorName(status)
                            << ")";
        qCDebug(lcStitcher) << "Error: Failed to build program executable!";
        // One byte is held back in the query so the text stays terminated. A log longer than the
        // buffer makes the query fail, and an empty line is printed in its place.
        std::vector<char> log(90000, '\0');
        const cl_int logStatus =
            clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, log.size() - 1, log.data(), nullptr);
        qCDebug(lcStitcher) << "clGetProgramBuildInfo err = " << logStatus;
        std::printf("%s\n", logStatus == CL_SUCCESS ? log.data() : "");
        // Flushed so the log is out before the exception below can end the program.
        std::fflush(stdout);
        checkStitcherError(status, QStringLiteral("clBuildProgram"), QString());
    }
    bool first = true;
    for (const KernelRow& row : kernelTable()) {
        // Skipped rows get no handle here. A launch with a null handle is turned into
        // CL_INVALID_KERNEL by KernelArguments instead of reaching the driver.
        if (!row.written) {
            continue;
        }
        this->*row.handle = clCreateKernel(program, row.name, &status);
        checkStitcherError(status, QString::fromLatin1(row.label), QString());
        // The preferred multiple is read from the first kernel created and kept as one value for
        // the object; other kernels are not asked.
        if (first) {
            first = false;
            checkStitcherError(clGetKernelWorkGroupInfo(this->*row.handle, device,
                                                        CL_KERNEL_PREFERRED_WORK_GROUP_SIZE_MULTIPLE,
                                                        sizeof(workGroupMultiple), &workGroupMultiple, nullptr),
                               QStringLiteral("clGetKernelWorkGroupInfo"), QString());
            if (verbose) {
                qCDebug(lcStitcher) << "    PREFFERED WORK GROUP SIZE MULTIPLE: " << workGroupMultiple;
            }
        }
    }
    // Constructed from this object, so it comes after the context, queues and kernels are in
    // place.
    flow = std::make_unique<FlowProgram>(*this);
    flow->build(kernelDirectory);
}

// Blocks the calling thread until the launch queues are empty. The transfer queues are not waited
// for, and a failure raises without waiting for the queues after it.
void Kernels::finish()
{
    for (uint32_t i = 0; i < queueCount; ++i) {
        checkStitcherError(clFinish(queues[i]), QStringLiteral("clFinish"), QString());
    }
}

// Returns a zero-terminated copy from malloc, which the caller must free. Directory and name are
// joined without a separator, so the directory has to end in one: "kernels/" and "copy.cl" make
// "kernels/copy.cl", whereas "kernels" would make "kernelscopy.cl".
char* Kernels::kernelcode(const char* fileName, const char* directory)
{
    const QString path = QString::fromLatin1(directory != nullptr ? directory : "") + QString::fromLatin1(fileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        checkStitcherError(-1, QStringLiteral("Kernels::kernelcode"), QString());
    }
    // Decoding as UTF-8 and encoding as Latin-1 leaves one byte per character. Characters outside
    // Latin-1 do not survive, so keep them out of the kernel code proper. The size is taken after
    // this step, as it can be smaller than the file's.
    const QByteArray text = QString::fromUtf8(file.readAll()).toLatin1();
    char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(text.size()) + 1));
    std::memcpy(copy, text.constData(), static_cast<size_t>(text.size()));
    copy[text.size()] = '\0';
    return copy;
}

char* Kernels::loadKernelSource(const char* name, const char* kernelDirectory)
{
    // Must come before the first ":/" path is opened, or the embedded files would not be found.
    registerKernelResources();
    if (kernelDirectory != nullptr) {
        return kernelcode(name, kernelDirectory);
    }
    // The temporary QByteArray lives until the end of the full expression, so its pointer stays
    // valid during the call.
    return kernelcode((QByteArray(":/") + name).constData(), nullptr);
}

// Returns all texts in the order of the name list or none: if one fails to load, those already
// read are freed and the exception goes on. On success the caller owns them.
std::vector<char*> Kernels::kernelSources(const char* kernelDirectory)
{
    std::vector<char*> sources;
    try {
        for (const char* name : kFileNames) {
            sources.push_back(loadKernelSource(name, kernelDirectory));
        }
    } catch (...) {
        for (char* text : sources) {
            free(text);
        }
        throw;
    }
    return sources;
}

cl_command_queue Kernels::createCommandQueue(cl_context context, cl_device_id device)
{
    // Each queue costs at least this pause, so an init, which makes two queues, spends 60 ms or
    // more here.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    cl_int status = CL_SUCCESS;
    // Properties of 0 make an in-order queue. Sequences such as clearing a buffer and then using
    // it rely on this, as the launches pass no events to one another.
    cl_command_queue queue = clCreateCommandQueue(context, device, 0, &status);
    checkStitcherError(status, QStringLiteral("clCreateCommandQueue"), QString());
    return queue;
}

void Kernels::createCommandQueues(cl_context context, cl_device_id device, bool verbose)
{
    if (verbose) {
        qCDebug(lcStitcher) << "  DEVICE ID = " << static_cast<const void*>(device);
        printDeviceInfo(device);
    }
    // The slot is filled before queueCount is raised. If the transfer queue then fails to be
    // created, the destructor still finds and releases this one. With a count of 1,
    // KernelArguments accepts queue 0 and rejects other indices.
    queues[0] = createCommandQueue(context, device);
    hostQueue = queues[0];
    queueCount = 1;
    transferQueues[0] = createCommandQueue(context, device);
    transferQueue = transferQueues[0];
}

cl_context Kernels::createContext(cl_device_id device)
{
    return createContext(std::vector<cl_device_id>{device});
}

// The new context carries one reference that belongs to the caller; init adds its own on top.
cl_context Kernels::createContext(const std::vector<cl_device_id>& devices)
{
    cl_int status = CL_SUCCESS;
    cl_context created =
        clCreateContext(nullptr, static_cast<cl_uint>(devices.size()), devices.data(), nullptr, nullptr, &status);
    checkStitcherError(status, QStringLiteral("clCreateContext"), QString());
    return created;
}

// Tries the platforms in the order the system lists them and returns the first GPU context that
// can be created. The caller owns that context.
cl_context Kernels::createContextFromPlatforms()
{
    cl_platform_id platforms[64] = {};
    cl_uint count = 0;
    cl_int status = clGetPlatformIDs(64, platforms, &count);
    checkStitcherError(status, QStringLiteral("clGetPlatformIDs"), QString());
    // OpenCL reports how many platforms exist, which can exceed the 64 ids it was allowed to
    // write, so the loop is held to the filled entries.
    count = std::min<cl_uint>(count, 64);
    printPlatformInfo(platforms, count);
    cl_context created = nullptr;
    for (cl_uint i = 0; i < count; ++i) {
        char vendor[8192] = {};
        // The buffer is zeroed and one byte is withheld, so the text is terminated and a failed
        // query reads as an empty vendor.
        clGetPlatformInfo(platforms[i], CL_PLATFORM_VENDOR, sizeof(vendor) - 1, vendor, nullptr);
        qCDebug(lcStitcher) << "  Creating context...CL_PLATFORM_VENDOR: " << vendor;
        // Matches anywhere in the vendor string and in any case, and runs before a context is
        // tried so that such a platform is passed over even when it comes first.
        if (QString::fromLatin1(vendor).contains(QLatin1String("intel"), Qt::CaseInsensitive)) {
            qCDebug(lcStitcher) << "Skipping Intel OpenCL Platform (not supported)";
            continue;
        }
        const cl_context_properties properties[] = {CL_CONTEXT_PLATFORM,
                                                    reinterpret_cast<cl_context_properties>(platforms[i]), 0};
        created = clCreateContextFromType(properties, CL_DEVICE_TYPE_GPU, nullptr, nullptr, &status);
        if (created != nullptr && status == CL_SUCCESS) {
            break;
        }
    }
    // status is that of the last platform tried, so a failure on an earlier one does not raise
    // once a later one has succeeded.
    checkStitcherError(status, QStringLiteral("clCreateContextFromType"), QString());
    return created;
}

std::vector<cl_device_id> Kernels::contextDevices(cl_context context)
{
    // Room for ten devices. A context with more makes the query fail for lack of space, and that
    // raises instead of returning a shortened list.
    cl_device_id ids[10] = {};
    size_t bytes = 0;
    checkStitcherError(clGetContextInfo(context, CL_CONTEXT_DEVICES, sizeof(ids), ids, &bytes),
                       QStringLiteral("clGetContextInfo failed, can't enumerate devices in context"), QString());
    // The query reports bytes: with 8-byte ids, 16 bytes mean two devices.
    return std::vector<cl_device_id>(ids, ids + std::min<size_t>(bytes / sizeof(cl_device_id), 10));
}

int Kernels::contextDeviceCount(cl_context context)
{
    return static_cast<int>(contextDevices(context).size());
}

// Takes the devices from start up to start + count, cut to those that exist. Of four devices,
// start 1 and count 2 give the second and third. A negative start uses up part of the count: start
// -1 and count 3 cover the indices -1, 0 and 1, which leaves the first two devices.
std::vector<cl_device_id> Kernels::sliceDevices(std::vector<cl_device_id>&& devices, int count, int start)
{
    std::vector<cl_device_id> slice;
    for (int i = std::max(start, 0); i < start + count && i < static_cast<int>(devices.size()); ++i) {
        slice.push_back(devices[static_cast<size_t>(i)]);
    }
    // The parameter is a reference to the caller's vector, so the caller's list is empty
    // afterwards.
    devices.clear();
    return slice;
}

size_t Kernels::roundUpToMultiple(size_t a, size_t b)
{
    // For 65 and 64 this is 65 + 64 - (64 % 64) - 1 = 128, and for 64 and 64 it is 64 + 64 - 63 -
    // 1 = 64, so exact multiples stay as they are. b must not be zero.
    return a + b - ((a - 1) % b) - 1;
}

// The statuses are not looked at because the output is purely informative: with the values preset,
// a failed query prints an empty name or a 0.
void Kernels::printDeviceInfo(cl_device_id device)
{
    char name[256] = {};
    clGetDeviceInfo(device, CL_DEVICE_NAME, sizeof(name) - 1, name, nullptr);
    size_t width = 0;
    size_t height = 0;
    cl_ulong memory = 0;
    clGetDeviceInfo(device, CL_DEVICE_IMAGE2D_MAX_WIDTH, sizeof(width), &width, nullptr);
    clGetDeviceInfo(device, CL_DEVICE_IMAGE2D_MAX_HEIGHT, sizeof(height), &height, nullptr);
    clGetDeviceInfo(device, CL_DEVICE_GLOBAL_MEM_SIZE, sizeof(memory), &memory, nullptr);
    qCDebug(lcStitcher) << "    CL_DEVICE_NAME: " << name;
    qCDebug(lcStitcher) << "    CL_DEVICE_IMAGE2D_MAX_WIDTH: " << width;
    qCDebug(lcStitcher) << "    CL_DEVICE_IMAGE2D_MAX_HEIGHT: " << height;
    qCDebug(lcStitcher) << "    CL_DEVICE_GLOBAL_MEM_SIZE: " << memory;
}

void Kernels::printPlatformInfo(const cl_platform_id* platforms, cl_uint count)
{
    const std::pair<cl_platform_info, const char*> fields[] = {
        {CL_PLATFORM_VENDOR, "  CL_PLATFORM_VENDOR: "},         {CL_PLATFORM_NAME, "  CL_PLATFORM_NAME: "},
        {CL_PLATFORM_PROFILE, "  CL_PLATFORM_PROFILE: "},       {CL_PLATFORM_VERSION, "  CL_PLATFORM_VERSION: "},
        {CL_PLATFORM_EXTENSIONS, "  CL_PLATFORM_EXTENSIONS: "},
    };
    for (cl_uint i = 0; i < count; ++i) {
        qCDebug(lcStitcher) << "Platform ID: " << static_cast<const void*>(platforms[i]);
        for (const auto& field : fields) {
            // Declared inside the loop so that it starts zeroed for each field; a failed query
            // then prints nothing instead of the previous field's text.
            char text[8192] = {};
            clGetPlatformInfo(platforms[i], field.first, sizeof(text) - 1, text, nullptr);
            qCDebug(lcStitcher) << field.second << text;
        }
    }
}

// Angles are in degrees: yaw about y, pitch about x, roll about z. With vectors turned as q v q*,
// the roll acts first, then the pitch, then the yaw, so the order of the factors is part of the
// result.
RotationQuaternion Kernels::rotationQuaternion(float yaw, float pitch, float roll)
{
    return multiply(multiply(axisAngle(0, 1, 0, yaw), axisAngle(1, 0, 0, pitch)), axisAngle(0, 0, 1, roll));
}

// Undoes rotationQuaternion by negating the angles and reversing the factors; negating alone would
// not invert a combined rotation. A yaw of 90 gives about (0, -0.707, 0, 0.707), and the product
// with its counterpart is the identity (0, 0, 0, 1).
RotationQuaternion Kernels::inverseRotationQuaternion(float yaw, float pitch, float roll)
{
    return multiply(multiply(axisAngle(0, 0, 1, -roll), axisAngle(1, 0, 0, -pitch)), axisAngle(0, 1, 0, -yaw));
}

// ---- wrappers ----

size_t Kernels::workGroupItems(cl_kernel kernel) const
{
    // Zero stands for an unknown limit. The null tests come first in the condition, so a kernel
    // that was not created or a missing device does not reach the driver.
    size_t maxItems = 0;
    if (kernel == nullptr || device == nullptr ||
        clGetKernelWorkGroupInfo(kernel, device, CL_KERNEL_WORK_GROUP_SIZE, sizeof(maxItems), &maxItems, nullptr) !=
            CL_SUCCESS) {
        maxItems = 0;
    }
    return maxItems;
}

// mayRound tells whether the range may grow past size to whole groups. Pass true when the kernel
// gets or finds its own bound, as rotatedSphericalImage does with the size it binds.
TileGroup Kernels::tileGroup(cl_kernel kernel, const size_t* size, bool mayRound, size_t width, size_t height) const
{
    return TileGroup::choose(size, workGroupItems(kernel), mayRound, width, height);
}

// Fits a group of groupRuns by groupRows to what the device allows by halving the rows and leaving
// the runs alone. With 16 x 8 and a limit of 64, 128 items are too many, so the rows drop to 4 and
// 64 items fit. Both group sizes must be at least 1, as they are divisors below.
TileGroup Kernels::bilateralGroup(const size_t* size, size_t groupRuns, size_t groupRows) const
{
    const size_t maxItems = workGroupItems(jointBilateralFilterKernel);
    TileGroup group;
    group.local[0] = groupRuns;
    group.local[1] = groupRows;
    while (group.local[0] * group.local[1] > maxItems && group.local[1] > 1) {
        group.local[1] /= 2;
    }
    // A work item along x stands for a run of bilateralRun pixels, rounded up so the last partial
    // run is covered. With runs of 8, a width of 100 would need 13 items.
    const size_t runs = (size[0] + bilateralRun - 1) / bilateralRun;
    group.explicitLocal = group.local[0] * group.local[1] <= maxItems;
    // Even a single row is too large, or the limit is unknown and reads as 0. The range is then
    // left unrounded, since there is no group size it has to divide into.
    if (!group.explicitLocal) {
        group.global[0] = runs;
        group.global[1] = size[1];
        return group;
    }
    // Whole groups are needed once the local size is explicit: 13 runs in groups of 4 become 16.
    // The range can thus reach past the image in both directions, and the kernel has to allow for
    // that.
    group.global[0] = (runs + group.local[0] - 1) / group.local[0] * group.local[0];
    group.global[1] = (size[1] + group.local[1] - 1) / group.local[1] * group.local[1];
    return group;
}

void Kernels::rotatedSphericalImage(const size_t* globalSize, cl_mem source, cl_mem destination,
                                    const LensDescriptor& lens, const cl_float2& projectionOffset,
                                    const cl_float2& destinationOffset, float yaw, float pitch, float roll,
                                    const PixelRange& range, int projection, int queue)
{
    const char* const label = KERNEL_LAUNCH_LABEL(Kernels, rotatedSphericalImage);
    // Raised before anything is bound or recorded, because byProjection would take an unknown
    // value for the second kernel. The code -9999 is none of OpenCL's own.
    if (projection != 0 && projection != 1) {
        checkStitcherError(-9999, QString::fromLatin1(label), QStringLiteral(" Not supported projection"));
    }
    KernelArguments args(
        *this, byProjection(projection, rotatedSphericalImageKernel, rotatedSphericalLambertImageKernel), label);
    // The rotation comes before the pixel range here but after it in rotatedSphericalImageCrop, so
    // the lists cannot be copied from one to the other. The size is bound last because the group
    // below may round the range up past it.
    args << source << destination << lens << projectionOffset << destinationOffset
         << rotationQuaternion(yaw, pitch, roll) << range << sizeArg(globalSize[0]) << sizeArg(globalSize[1]);
    // The limit is asked of the same kernel that is launched, as the work-group size can differ
    // between the two projections.
    const TileGroup group = tileGroup(
        byProjection(projection, rotatedSphericalImageKernel, rotatedSphericalLambertImageKernel), globalSize, true);
    args.launch(queue, 2, group.global, group.localSize());
}

void Kernels::rotatedSphericalImageCrop(const size_t* globalSize, cl_mem source, cl_mem destination,
                                        const LensDescriptor& lens, const cl_float2& panoramaSize,
                                        const cl_float2& bandOrigin, float yaw, float pitch, float roll,
                                        const PixelRange& range, int projection, int queue)
{
    const char* const label = KERNEL_LAUNCH_LABEL(Kernels, rotatedSphericalImageCrop);
    if (projection != 0 && projection != 1) {
        checkStitcherError(-9999, QString::fromLatin1(label), QStringLiteral("Not supported projection"));
    }
    KernelArguments args(
        *this, byProjection(projection, rotatedSphericalImageCropKernel, rotatedSphericalLambertImageCropKernel),
        label);
    args << source << destination << lens << panoramaSize << bandOrigin << range
         << rotationQuaternion(yaw, pitch, roll);
    // No bound but the destination's: the group divides the band.
    const TileGroup group =
        tileGroup(byProjection(projection, rotatedSphericalImageCropKernel, rotatedSphericalLambertImageCropKernel),
                  globalSize, false);
    args.launch(queue, 2, group.global, group.localSize());
}

// Has no lens argument and takes the field of view and the zoom in its place. Like
// rotatedSphericalImage it binds the true size and lets the range be rounded up.
void Kernels::rotatedSphericalImageNoDistortion(const size_t* globalSize, cl_mem source, cl_mem destination,
                                                const cl_float2& destinationOffset, float yaw, float pitch, float roll,
                                                float fov, float zoom, const PixelRange& range, int projection,
                                                int queue)
{
    const char* const label = KERNEL_LAUNCH_LABEL(Kernels, rotatedSphericalImageNoDistortion);
    if (projection != 0 && projection != 1) {
        checkStitcherError(-9999, QString::fromLatin1(label), QStringLiteral("Not supported projection"));
    }
    KernelArguments args(*this,
                         byProjection(projection, rotatedSphericalImageNoDistortionKernel,
                                      rotatedSphericalLambertImageNoDistortionKernel),
                         label);
    args << source << destination << destinationOffset << rotationQuaternion(yaw, pitch, roll) << fov << zoom << range
         << sizeArg(globalSize[0]) << sizeArg(globalSize[1]);
    const TileGroup group = tileGroup(byProjection(projection, rotatedSphericalImageNoDistortionKernel,
                                                   rotatedSphericalLambertImageNoDistortionKernel),
                                      globalSize, true);
    args.launch(queue, 2, group.global, group.localSize());
}

// Works in two stages. The first computes positions for a rotation, a group shape and the image
// sizes, and is skipped when the cached ones match. The second produces the image from them,
// reading the source either as an image or from a buffer copy.
void Kernels::rotatedSphericalToSphericalImage(const size_t* globalSize, cl_mem source, cl_mem destination, float yaw,
                                               float pitch, float roll, const PixelRange& range, int queue)
{
    const char* const label = KERNEL_LAUNCH_LABEL(Kernels, rotatedSphericalToSphericalImage);
    // Both kernels index the boxes by group, so both run the same groups; both bound themselves by
    // the destination, so the size may be rounded up to whole groups.
    const size_t items = std::min(workGroupItems(rotatedSphericalToSphericalImageKernel),
                                  workGroupItems(rotatedSphericalPositionsKernel));
    TileGroup group = TileGroup::choose(globalSize, items, true);
    // The driver must not choose the groups, as the boxes are indexed by group. When no tile fits,
    // groups of a single item keep that indexing defined.
    if (!group.explicitLocal) {
        group.local[0] = 1;
        group.local[1] = 1;
        group.explicitLocal = true;
    }
    // The key holds what the positions depend on: rotation, groups and both image sizes. A value
    // added to the positions kernel that can vary between calls belongs in here too, or stale
    // positions would be reused.
    RotationPositions::Key key;
    key.rotation = rotationQuaternion(yaw, pitch, roll);
    key.group = group;
    // While recording, no image is queried, so the sizes in the key keep their defaults.
    const bool recording = recorder != nullptr;
    if (!recording) {
        // The copy and the wait below take the queue itself, not through KernelArguments.
        if (queue < 0 || static_cast<uint32_t>(queue) >= queueCount) {
            checkStitcherError(CL_INVALID_COMMAND_QUEUE, QString::fromLatin1(label), QString());
        }
        const auto side = [](cl_mem image, cl_image_info what) {
            size_t value = 0;
            clGetImageInfo(image, what, sizeof(value), &value, nullptr);
            return static_cast<int>(value);
        };
        key.width = side(destination, CL_IMAGE_WIDTH);
        key.height = side(destination, CL_IMAGE_HEIGHT);
        key.sourceWidth = side(source, CL_IMAGE_WIDTH);
        key.sourceHeight = side(source, CL_IMAGE_HEIGHT);
    }
    // A recording takes in the positions launch whatever the cache holds, so the list of launches
    // does not depend on earlier calls.
    if (recording || !rotationPositions.holds(key)) {
        const cl_int made = recording ? CL_SUCCESS : rotationPositions.allocate(context, key);
        checkStitcherError(made, QString::fromLatin1(label), QStringLiteral(" the rotation's positions"));
        KernelArguments positions(*this, rotatedSphericalPositionsKernel, "Kernels::rotatedSphericalPositions");
        positions << rotationPositions.columns << rotationPositions.rows << rotationPositions.boxes << key.width
                  << key.height << key.sourceWidth << key.sourceHeight << key.rotation;
        positions.launch(queue, 2, group.global, group.localSize());
        if (!recording) {
            // Later rotations may come on another queue: the positions are complete before any reads them.
            checkStitcherError(clFinish(queues[queue]), QStringLiteral("Kernels::rotatedSphericalPositions"),
                               QString());
            // Marked after the wait has succeeded; if the launch or the wait raises, the new
            // positions are not marked as filled.
            rotationPositions.markFilled();
        }
    }
    // On a CPU device the half-float eyes are read from a copy in a buffer; a source of another
    // format, or one no copy could be made for, is read as an image.
    if (RotationStaging::takes(device, source) &&
        (recording || rotationStaging.prepare(context, key.sourceWidth, key.sourceHeight))) {
        if (!recording) {
            const size_t origin[3] = {0, 0, 0};
            // The depth of 1 is what OpenCL asks for with a two-dimensional image.
            const size_t region[3] = {static_cast<size_t>(key.sourceWidth), static_cast<size_t>(key.sourceHeight), 1};
            // Goes to the same in-order queue as the launch below, so the copy is complete before
            // the kernel reads it and no wait is needed.
            checkStitcherError(clEnqueueCopyImageToBuffer(queues[queue], source, rotationStaging.buffer, origin, region,
                                                          0, 0, nullptr, nullptr),
                               QString::fromLatin1(label), QStringLiteral(" the source's copy"));
        }
        KernelArguments b(*this, rotatedSphericalToSphericalBufferKernel, "Kernels::rotatedSphericalToSphericalBuffer");
        // A buffer has no size a kernel could query, so the source's width and height are passed
        // along. This kernel takes the columns and rows but not the boxes.
        b << rotationStaging.buffer << key.sourceWidth << key.sourceHeight << destination << rotationPositions.columns
          << rotationPositions.rows << range;
        b.launch(queue, 2, group.global, group.localSize());
        return;
    }
    KernelArguments args(*this, rotatedSphericalToSphericalImageKernel, label);
    args << source << destination << rotationPositions.columns << rotationPositions.rows << rotationPositions.boxes
         << range;
    args.launch(queue, 2, group.global, group.localSize());
}

void Kernels::rotatedPartialSphericalImage(const size_t* globalSize, cl_mem source, cl_mem destination,
                                           const LensDescriptor& lens, const cl_float2& panoramaOrigin, float yaw,
                                           float pitch, float roll, int panoramaWidth, int panoramaHeight,
                                           int projection, int queue)
{
    const char* const label = KERNEL_LAUNCH_LABEL(Kernels, rotatedPartialSphericalImage);
    if (projection != 0 && projection != 1) {
        checkStitcherError(-9999, QString::fromLatin1(label), QStringLiteral("Not supported projection"));
    }
    KernelArguments args(
        *this, byProjection(projection, rotatedPartialSphericalImageKernel, rotatedPartialSphericalLambertImageKernel),
        label);
    // The panorama's size is bound apart from the range, which covers a part of it beginning at
    // panoramaOrigin. The group is chosen without rounding, so the range stays exactly globalSize.
    args << source << destination << lens << panoramaOrigin << rotationQuaternion(yaw, pitch, roll) << panoramaWidth
         << panoramaHeight;
    const TileGroup group = tileGroup(
        byProjection(projection, rotatedPartialSphericalImageKernel, rotatedPartialSphericalLambertImageKernel),
        globalSize, false);
    args.launch(queue, 2, group.global, group.localSize());
}

void Kernels::buildRotatedFisheyeWarp(const size_t* globalSize, cl_mem warp, const LensDescriptor& lens, float yaw,
                                      float pitch, float roll, int queue)
{
    const char* const name = KERNEL_LAUNCH_LABEL(Kernels, buildRotatedFisheyeWarp);
    const QString label = QString::fromLatin1(name);
    KernelArguments args(*this, buildRotatedFisheyeWarpKernel, name);
    args << warp;
    // Statuses are OR-ed, and two different errors can merge into a third: -48 | -49 is -33, which
    // reads as CL_INVALID_DEVICE. Checking after each argument raises the first error under its
    // own code.
    checkStitcherError(args.status, label, QString());
    args << lens;
    checkStitcherError(args.status, label, QString());
    args << rotationQuaternion(yaw, pitch, roll);
    checkStitcherError(args.status, label, QString());
    args.launch(queue, 2, globalSize);
}

// Runs over the buffer as one line of items and not as an image, so channels enters the count: 2
// channels of 1000 x 500 make 1,000,000 items. The buffer must hold that many of the kernel's
// elements.
void Kernels::clearBuffer(const size_t* globalSize, cl_mem buffer, int channels, int value, int queue)
{
    KernelArguments args(*this, clearBufferKernel, KERNEL_LAUNCH_LABEL(Kernels, clearBuffer));
    args << buffer << value;
    const size_t items = static_cast<size_t>(channels) * globalSize[0] * globalSize[1];
    args.launch(queue, 1, &items);
}

void Kernels::checkerFill(const size_t* globalSize, cl_mem image, int queue)
{
    KernelArguments args(*this, checkerFillKernel, KERNEL_LAUNCH_LABEL(Kernels, checkerFill));
    args << image;
    args.launch(queue, 2, globalSize);
}

void Kernels::clearImage(const size_t* globalSize, cl_mem image, float value, int offsetX, int offsetY, int queue)
{
    KernelArguments args(*this, clearImageKernel, KERNEL_LAUNCH_LABEL(Kernels, clearImage));
    // The offset is an argument for the kernel to apply; the range itself still starts at 0.
    const cl_int2 offset = {{offsetX, offsetY}};
    args << image << value << offset;
    args.launch(queue, 2, globalSize);
}

namespace {

// Binds the arguments shared by the copy kernels: two images, a factor, then the ints from left to
// right, each as an argument of its own. The cast fixes them at 4 bytes, since a wider type would
// fail with CL_INVALID_ARG_SIZE.
template <typename... Ints>
void bindCopy(KernelArguments& args, cl_mem source, cl_mem destination, float factor, Ints... ints)
{
    args << source << destination << factor;
    (args << ... << static_cast<cl_int>(ints));
}

} // namespace

// This wrapper, copyPixels, copyPixelsBackSeam and copyImage bind the same seven arguments through
// bindCopy, so a change there concerns the kernels of all four.
void Kernels::cropImage(const size_t* globalSize, cl_mem source, cl_mem destination, float factor, int sourceX,
                        int sourceY, int destinationX, int destinationY, int queue)
{
    KernelArguments args(*this, cropImageKernel, KERNEL_LAUNCH_LABEL(Kernels, cropImage));
    bindCopy(args, source, destination, factor, sourceX, sourceY, destinationX, destinationY);
    args.launch(queue, 2, globalSize);
}

void Kernels::copyPixels(const size_t* globalSize, cl_mem source, cl_mem destination, float factor, int sourceX,
                         int sourceY, int destinationX, int destinationY, int queue)
{
    KernelArguments args(*this, copyPixelsKernel, KERNEL_LAUNCH_LABEL(Kernels, copyPixels));
    bindCopy(args, source, destination, factor, sourceX, sourceY, destinationX, destinationY);
    args.launch(queue, 2, globalSize);
}

void Kernels::copyPixelsBackSeam(const size_t* globalSize, cl_mem source, cl_mem destination, float factor, int sourceX,
                                 int sourceY, int destinationX, int destinationY, int queue)
{
    KernelArguments args(*this, copyPixelsBackSeamKernel, KERNEL_LAUNCH_LABEL(Kernels, copyPixelsBackSeam));
    bindCopy(args, source, destination, factor, sourceX, sourceY, destinationX, destinationY);
    args.launch(queue, 2, globalSize);
}

// The caller picks the kernel, which must have the seven parameters that bindCopy sets. The null
// test in the choice of group matters when the bicubic kernel was not created: two null handles
// would compare equal and pass for a bicubic copy.
void Kernels::copyImage(cl_kernel kernel, const size_t* globalSize, cl_mem source, cl_mem destination, float factor,
                        int sourceX, int sourceY, int destinationX, int destinationY, int queue)
{
    KernelArguments args(*this, kernel, KERNEL_LAUNCH_LABEL(Kernels, copyImage));
    bindCopy(args, source, destination, factor, sourceX, sourceY, destinationX, destinationY);
    // The bicubic copy shares its taps within tile groups; the work size is the copy's scale, so
    // the group divides it.
    const TileGroup group =
        kernel != nullptr && kernel == copyImageBicubicKernel ? tileGroup(kernel, globalSize, false) : TileGroup{};
    args.launch(queue, 2, globalSize, group.localSize());
}

void Kernels::copyImageLensCorrection(const size_t* globalSize, cl_mem source, cl_mem destination, int radius,
                                      const cl_float4& correction, int queue)
{
    KernelArguments args(*this, copyImageLensCorrectionKernel, KERNEL_LAUNCH_LABEL(Kernels, copyImageLensCorrection));
    args << source << destination << radius << correction;
    args.launch(queue, 2, globalSize);
}

// One call makes one pass with the given step; a blur along a second direction takes another call
// that reads this one's destination.
void Kernels::gaussianDirectionalBlur(const size_t* globalSize, cl_mem source, float sigma, int stepX, int stepY,
                                      int radius, cl_mem destination, int queue)
{
    KernelArguments args(*this, gaussianDirectionalBlurKernel, KERNEL_LAUNCH_LABEL(Kernels, gaussianDirectionalBlur));
    args << source << sigma << stepX << stepY << radius << destination;
    args.launch(queue, 2, globalSize);
}

// A single pass with the same arguments as averageFilterImageVertical. To filter both ways, a
// caller chains the two through an intermediate image.
void Kernels::averageFilterImageHorizontal(const size_t* globalSize, cl_mem source, cl_mem destination, int radius,
                                           int queue)
{
    KernelArguments args(*this, averageFilterImageHorizontalKernel,
                         KERNEL_LAUNCH_LABEL(Kernels, averageFilterImageHorizontal));
    args << source << destination << radius;
    args.launch(queue, 2, globalSize);
}

void Kernels::averageFilterImageVertical(const size_t* globalSize, cl_mem source, cl_mem destination, int radius,
                                         int queue)
{
    KernelArguments args(*this, averageFilterImageVerticalKernel,
                         KERNEL_LAUNCH_LABEL(Kernels, averageFilterImageVertical));
    args << source << destination << radius;
    args.launch(queue, 2, globalSize);
}

// Derives the shrink factors from the images themselves and not from globalSize. A source of 4096
// x 2048 and a destination of 1024 x 1024 give 4 and 2, so the axes may differ, but each must
// divide evenly. A destination larger than the source is refused as well, as 100 % 200 is 100.
void Kernels::boxDownScale(const size_t* globalSize, cl_mem source, cl_mem destination, int queue)
{
    size_t sourceSize[2] = {0, 0};
    size_t destinationSize[2] = {0, 0};
    clGetImageInfo(source, CL_IMAGE_WIDTH, sizeof(size_t), &sourceSize[0], nullptr);
    clGetImageInfo(source, CL_IMAGE_HEIGHT, sizeof(size_t), &sourceSize[1], nullptr);
    clGetImageInfo(destination, CL_IMAGE_WIDTH, sizeof(size_t), &destinationSize[0], nullptr);
    clGetImageInfo(destination, CL_IMAGE_HEIGHT, sizeof(size_t), &destinationSize[1], nullptr);
    // A failed query leaves a zero size, which would divide by zero below.
    if (destinationSize[0] == 0 || destinationSize[1] == 0 || sourceSize[0] % destinationSize[0] != 0 ||
        sourceSize[1] % destinationSize[1] != 0) {
        checkStitcherError(1, QStringLiteral("Not divisible"), QString());
    }
    KernelArguments args(*this, boxDownScaleKernel, KERNEL_LAUNCH_LABEL(Kernels, boxDownScale));
    args << source << destination << static_cast<cl_int>(sourceSize[0] / destinationSize[0])
         << static_cast<cl_int>(sourceSize[1] / destinationSize[1]);
    args.launch(queue, 2, globalSize);
}

void Kernels::combineChannels(const size_t* globalSize, cl_mem first, cl_mem second, cl_mem destination, int queue)
{
    KernelArguments args(*this, combineChannelsKernel, KERNEL_LAUNCH_LABEL(Kernels, combineChannels));
    args << first << second << destination;
    args.launch(queue, 2, globalSize);
}

// Takes the caller's kernel, which must have just a source and a destination. A null kernel raises
// at the check after the first argument, before the destination is bound.
void Kernels::convertImage(cl_kernel kernel, const size_t* globalSize, cl_mem source, cl_mem destination, int queue)
{
    const char* const name = KERNEL_LAUNCH_LABEL(Kernels, convertImage);
    const QString label = QString::fromLatin1(name);
    KernelArguments args(*this, kernel, name);
    checkStitcherError(args.status, label, QString());
    args << source;
    checkStitcherError(args.status, label, QString());
    args << destination;
    checkStitcherError(args.status, label, QString());
    args.launch(queue, 2, globalSize);
}

// Both corners and the size of the part are arguments, and the range starts at 0. width and height
// are not checked against globalSize, so the caller has to keep them consistent.
void Kernels::convertPartialImage(cl_kernel kernel, const size_t* globalSize, cl_mem source, cl_mem destination,
                                  int sourceX, int sourceY, int destinationX, int destinationY, int width, int height,
                                  int queue)
{
    KernelArguments args(*this, kernel, KERNEL_LAUNCH_LABEL(Kernels, convertPartialImage));
    args << source << destination << sourceX << sourceY << destinationX << destinationY << width << height;
    args.launch(queue, 2, globalSize);
}
