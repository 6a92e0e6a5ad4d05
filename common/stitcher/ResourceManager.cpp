/*
 * Hands out OpenCL buffers and 2-D images from a cache held for each context, so that repeated
 * requests of the same shape can skip the driver. A request goes to the context's manager, which
 * counts it, tries its free objects, and otherwise creates one, then records it as in use and
 * registers its owner. Give-back starts from the bare handle: the owner table names the manager,
 * which moves the record to a free table or destroys it, then purges free objects while over
 * budget. Byte counters must move with the records, since the budget works from them.
 */
#include "ResourceManager.h"

#include "ImageFormatMapping.h"
#include "StitcherException.h"
#include "StitcherLogging.h"

#include <QDebug>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// How far used and cached bytes together may exceed the peak of used bytes before enforceBudget
// starts to purge.
constexpr uint64_t kGrowthAllowance = 1700ull * 1024 * 1024;
constexpr uint64_t kReservedMiB = 4864;
constexpr uint64_t kReservedBytes = kReservedMiB * 1024 * 1024;

// The managers sit behind unique_ptr, so their addresses survive a rehash of the map. The raw
// pointers in OwnerTable and those managerOf returns depend on that, and on no entry being erased.
struct ManagerTable
{
    std::mutex mutex;
    std::unordered_map<cl_context, std::unique_ptr<ResourceManager>> managers;
};

// Lets releaseMemObject find the manager from the handle alone. An entry is added when an object
// is handed out and removed when it is given back, so a cached object has none.
struct OwnerTable
{
    std::mutex mutex;
    std::unordered_map<cl_mem, ResourceManager*> owners;
};

// Both live until the process ends, so that a context used again finds its old manager.
ManagerTable& managerTable()
{
    static ManagerTable table;
    return table;
}

OwnerTable& ownerTable()
{
    static OwnerTable table;
    return table;
}

// Takes the first cached object the caller's request matches out of `cache`. A caller that hands
// its own host memory gets none: the cached object does not hold that memory, so it is released.
template <typename Cache, typename Matches>
cl_mem takeCached(Cache& cache, uint64_t& cachedBytes, const void* hostPtr, Matches matches)
{
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (matches(*it)) {
            // The handle and size are read before erase, which destroys the entry. The caller adds
            // the bytes to usedBytes, so reuse moves them from one counter to the other and leaves
            // the total unchanged.
            cl_mem mem = it->mem;
            cachedBytes -= it->bytes;
            cache.erase(it);
            if (hostPtr == nullptr)
                return mem;
            clReleaseMemObject(mem);
            qCDebug(lcStitcher) << "WARNING: cl_mem with host_ptr cannot be cached at ResourceManager";
            return nullptr;
        }
    }
    return nullptr;
}

// Counts in units of 1024 x 1024, while formatBytes uses powers of 1000, so the two give different
// figures for one size: 16588800 bytes is about 15.82 here and 16.5888 MB there.
double mib(uint64_t bytes)
{
    return static_cast<double>(bytes) / 1024.0 / 1024.0;
}

} // namespace

// Packs the width into the high half and the height into the low half: 1920 x 1080 gives
// 0x07800438, which is then mixed with the format. Sizes above 65535 lose or overlap bits, which
// only causes collisions, because operator== compares the full values. Only fields that operator==
// also compares may enter the hash.
uint qHash(const ResourceManager::ImageKey& key, uint seed)
{
    const uint32_t width = static_cast<uint32_t>(key.width);
    const uint32_t height = static_cast<uint32_t>(key.height);
    const uint32_t format = (static_cast<uint32_t>(key.format.image_channel_data_type) << 16) |
                            static_cast<uint32_t>(key.format.image_channel_order);
    return (format ^ ((width << 16) | height)) ^ seed;
}

// The table lock ends on return, before the caller takes the manager's own mutex; the pointer
// stays usable because managers are not removed from the table. With create false, an unknown
// context gives null, so a mere query does not add a manager.
ResourceManager* ResourceManager::managerOf(cl_context context, bool create)
{
    ManagerTable& table = managerTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.managers.find(context);
    if (found != table.managers.end()) {
        return found->second.get();
    }
    if (!create) {
        return nullptr;
    }
    auto inserted = table.managers.emplace(context, std::make_unique<ResourceManager>(context));
    return inserted.first->second.get();
}

cl_mem ResourceManager::createBuffer(cl_context context, cl_mem_flags flags, size_t size, void* hostPtr,
                                     cl_int* errcodeRet, QString name)
{
    return managerOf(context, true)->createBufferLocal(flags, size, hostPtr, errcodeRet, name);
}

cl_mem ResourceManager::createImage2D(cl_context context, cl_mem_flags flags, const cl_image_format* format,
                                      size_t width, size_t height, size_t rowPitch, void* hostPtr, cl_int* errcodeRet,
                                      QString name)
{
    return managerOf(context, true)
        ->createImage2DLocal(flags, format, width, height, rowPitch, hostPtr, errcodeRet, name);
}

// Called with this manager's mutex held, so the owner-table lock nests inside it. Assignment
// replaces an existing entry, so the latest manager to hand out a handle value is the one
// recorded.
void ResourceManager::setOwner(cl_mem mem)
{
    OwnerTable& table = ownerTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.owners[mem] = this;
}

cl_mem ResourceManager::createBufferLocal(cl_mem_flags flags, size_t size, void* hostPtr, cl_int* errcodeRet,
                                          const QString& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Counted before the cache lookup, so hits, misses and failed creations all count.
    // enforceBudget divides by this number to favour sizes that are asked for often.
    bufferRequests[size] += 1;
    // Only an exact size matches: a free buffer of 1024 bytes does not serve a request for 1000.
    cl_mem mem = takeCached(freeBuffers, freeBufferBytes, hostPtr,
                            [size](const BufferResource& cached) { return cached.bytes == size; });
    // A cache hit makes no driver call, so this initial value is what the caller then receives as
    // its error code.
    cl_int status = CL_SUCCESS;
    if (mem == nullptr) {
        mem = clCreateBuffer(context, flags, size, hostPtr, &status);
    }
    // The driver's code is stored for the caller first, because the check below fails with the
    // fixed code 1 and not with that status.
    if (mem == nullptr) {
        if (errcodeRet != nullptr) {
            *errcodeRet = status;
        }
        checkStitcherError(1, QStringLiteral("ResourceManager::createBufferLocal"), QString());
    }
    usedBytes += size;
    inUseBuffers.insert(mem, BufferResource{mem, size, name, (flags & CL_MEM_USE_HOST_PTR) != 0});
    // The peak covers handed-out bytes only, not cached ones. It never falls, so the growth rule
    // in enforceBudget only loosens over time.
    if (peakUsedBytes < usedBytes) {
        peakUsedBytes = usedBytes;
    }
    // Registered after the in-use record exists and while the mutex is still held, so a give-back
    // that finds this owner also finds the record.
    setOwner(mem);
    if (errcodeRet != nullptr) {
        *errcodeRet = status;
    } else {
        checkStitcherError(status, name, QString());
    }
    return mem;
}

cl_mem ResourceManager::createImage2DLocal(cl_mem_flags flags, const cl_image_format* format, size_t width,
                                           size_t height, size_t rowPitch, void* hostPtr, cl_int* errcodeRet,
                                           const QString& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The format is mapped before the key and the size are built, so both describe the image
    // really made. A request for a format the device lacks and one for its substitute therefore
    // share cached images and one request count.
    const cl_image_format made = ImageFormatMapping::madeFormat(context, *format);
    const ImageKey key{width, height, made};
    const uint64_t bytes = imageBytes(width, height, &made);
    imageRequests[key] += 1;
    cl_mem mem = takeCached(freeImages, freeImageBytes, hostPtr,
                            [&key](const ImageResource& cached) { return cached.key == key; });
    cl_int status = CL_SUCCESS;
    bool hostMemory = (flags & CL_MEM_USE_HOST_PTR) != 0;
    if (mem == nullptr) {
        cl_image_desc desc{};
        desc.image_type = CL_MEM_OBJECT_IMAGE2D;
        desc.image_width = width;
        desc.image_height = height;
        desc.image_depth = 1;
        desc.image_row_pitch = rowPitch;
        // Declared outside the repacking branch because clCreateImage reads the pixels through a
        // pointer into it. The copy flag makes OpenCL take them during that call, so the vector
        // may go afterwards.
        std::vector<uint8_t> packed;
        void* pixels = hostPtr;
        cl_mem_flags madeFlags = flags;
        const bool mapped = made.image_channel_order != format->image_channel_order ||
                            made.image_channel_data_type != format->image_channel_data_type;
        if (mapped && hostPtr != nullptr) {
            // The caller's pixels are in the other layout: the image gets a repacked copy.
            packed = ImageFormatMapping::pack(*format, made, width, height, rowPitch, hostPtr);
            pixels = packed.data();
            // A pitch of 0 lets OpenCL work it out from the width and pixel size. The caller's
            // pitch describes the old layout and would be wrong for the repacked rows.
            desc.image_row_pitch = 0;
            // OpenCL rejects the use and copy host-pointer flags together, so the first is removed
            // before the second is added.
            madeFlags = (flags & ~cl_mem_flags(CL_MEM_USE_HOST_PTR)) | CL_MEM_COPY_HOST_PTR;
            // The image now holds its own copy of the pixels and no longer depends on the caller's
            // memory, so it may be cached on give-back.
            hostMemory = false;
        }
        mem = clCreateImage(context, madeFlags, &made, &desc, pixels, &status);
        // Stored before the check, so the caller's variable holds the driver's code even when the
        // check fails.
        if (errcodeRet != nullptr) {
            *errcodeRet = status;
        }
        checkStitcherError(status, QStringLiteral("clCreateImage2D"), QString());
    }
    if (mem == nullptr) {
        checkStitcherError(1, QStringLiteral("ResourceManager::createImage2DLocal"), QString());
    }
    usedBytes += bytes;
    // The record keeps the key of the made format, under which a later request finds the image
    // once it is free.
    inUseImages.insert(mem, ImageResource{mem, bytes, key, name, hostMemory});
    if (peakUsedBytes < usedBytes) {
        peakUsedBytes = usedBytes;
    }
    setOwner(mem);
    if (errcodeRet != nullptr) {
        *errcodeRet = status;
    }
    return mem;
}

cl_int ResourceManager::releaseMemObject(cl_mem mem)
{
    if (mem == nullptr) {
        return CL_SUCCESS;
    }
    // The owner lock covers only the lookup and is dropped before the manager's mutex is taken.
    // Creation takes the two in the opposite order, manager first, so holding both here could
    // deadlock.
    ResourceManager* owner = nullptr;
    {
        OwnerTable& table = ownerTable();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto found = table.owners.find(mem);
        if (found == table.owners.end()) {
            // An object this cache did not hand out, or one already given back, ends here without
            // reaching a manager.
            return CL_INVALID_MEM_OBJECT;
        }
        owner = found->second;
        // Erased inside the same lock as the lookup, so if two threads give back one handle, only
        // one goes on to the manager.
        table.owners.erase(found);
    }
    return owner->releaseMemObjectLocal(mem);
}

cl_int ResourceManager::releaseMemObjectLocal(cl_mem mem)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto image = inUseImages.find(mem);
    if (image != inUseImages.end()) {
        // A copy, because erase destroys the entry the iterator points to while the record is
        // still needed below.
        const ImageResource record = *image;
        inUseImages.erase(image);
        usedBytes -= record.bytes;
        if (record.hostMemory) {
            checkStitcherError(clReleaseMemObject(mem), QStringLiteral("Release image"), QString());
        } else {
            freeImages.insert(mem, record);
            freeImageBytes += record.bytes;
        }
    } else {
        auto buffer = inUseBuffers.find(mem);
        if (buffer == inUseBuffers.end()) {
            // The owner table named this manager, so a handle in neither in-use table means the
            // tables disagree, and that is an error rather than a normal miss.
            checkStitcherError(1, QStringLiteral("ResourceManager::releaseMemObjectLocal"), QString());
        }
        const BufferResource record = *buffer;
        inUseBuffers.erase(buffer);
        usedBytes -= record.bytes;
        if (record.hostMemory) {
            checkStitcherError(clReleaseMemObject(mem), QStringLiteral("Release buffer"), QString());
        } else {
            freeBuffers.insert(mem, record);
            freeBufferBytes += record.bytes;
        }
    }
    // Runs after the object has joined its free table, so the object just given back may itself be
    // purged. The mutex is still held, as enforceBudget needs, since it takes no lock itself.
    enforceBudget();
    return CL_SUCCESS;
}

// Releases one free object per pass, the one with the highest score over both free tables, until
// the total meets both limits or nothing useful is left. Objects in use count towards the total
// but are not touched, so it can end still over a limit. With a peak of 2000 MiB and 500 MiB in
// use, the growth rule lets up to 3200 MiB stay cached.
void ResourceManager::enforceBudget()
{
    const auto total = [this] { return usedBytes + freeImageBytes + freeBufferBytes; };
    while ((!freeImages.isEmpty() || !freeBuffers.isEmpty()) &&
           (total() > peakUsedBytes + kGrowthAllowance || total() > limit)) {
        double imageScore = 0.0;
        auto imageCandidate = freeImages.end();
        if (freeImageBytes != 0) {
            checkStitcherCondition(!freeImages.isEmpty(), QStringLiteral("No images to purge"));
            for (auto it = freeImages.begin(); it != freeImages.end(); ++it) {
                // Size divided by the number of requests, so large and rarely wanted objects go
                // first. An 8 MB image requested 4 times scores 2 MB and outlives a 3 MB image
                // requested once. The default of 1 keeps the divisor from being zero.
                const double score = static_cast<double>(it->bytes) / imageRequests.value(it->key, 1);
                if (imageCandidate == freeImages.end() || score > imageScore) {
                    imageScore = score;
                    imageCandidate = it;
                }
            }
        }
        double bufferScore = 0.0;
        auto bufferCandidate = freeBuffers.end();
        if (freeBufferBytes != 0) {
            checkStitcherCondition(!freeBuffers.isEmpty(), QStringLiteral("No buffers to purge"));
            for (auto it = freeBuffers.begin(); it != freeBuffers.end(); ++it) {
                const double score = static_cast<double>(it->bytes) / bufferRequests.value(it->bytes, 1);
                if (bufferCandidate == freeBuffers.end() || score > bufferScore) {
                    bufferScore = score;
                    bufferCandidate = it;
                }
            }
        }
        // An image wins only with a score above zero, which means the scan above set its
        // candidate. Ties go to the buffer branch, where the candidate may be unset and is tested.
        if (imageScore > bufferScore) {
            const ImageResource victim = *imageCandidate;
            checkStitcherError(clReleaseMemObject(victim.mem), QStringLiteral("Release image"), QString());
            freeImageBytes -= victim.bytes;
            checkStitcherCondition(freeImages.remove(victim.mem) == 1, QStringLiteral("Weird amount of matches"));
        } else {
            if (bufferCandidate == freeBuffers.end()) {
                // Only objects of zero bytes are left; none of them weighs on the budget.
                break;
            }
            // Copied because remove below destroys the table entry, while its handle and size are
            // still in use.
            const BufferResource victim = *bufferCandidate;
            checkStitcherError(clReleaseMemObject(victim.mem), QStringLiteral("Release buffer"), QString());
            freeBufferBytes -= victim.bytes;
            checkStitcherCondition(freeBuffers.remove(victim.mem) == 1, QStringLiteral("Weird amount of matches"));
        }
    }
}

// Holds the table lock across all managers and takes each manager's mutex inside it, which is the
// class's lock order. Code running under a manager's mutex must therefore not call this.
void ResourceManager::releaseFreeResources()
{
    qCDebug(lcStitcher) << "ResourceManager::releaseFreeResources()";
    ManagerTable& table = managerTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (auto& entry : table.managers) {
        entry.second->releaseFreeResourcesLocal();
    }
}

// Destroys cached objects only: those in use stay valid, and the request counts and the peak
// survive, so later purge choices still rest on the whole history.
void ResourceManager::releaseFreeResourcesLocal()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Each object leaves its table before its status is checked, so a failure leaves no handle
    // that a second flush would release again.
    while (!freeImages.isEmpty()) {
        const ImageResource record = freeImages.take(freeImages.begin().key());
        freeImageBytes -= record.bytes;
        checkStitcherError(clReleaseMemObject(record.mem), QStringLiteral("ResourceManager::releaseFreeResourcesLocal"),
                           QString());
    }
    freeImageBytes = 0;
    while (!freeBuffers.isEmpty()) {
        const BufferResource record = freeBuffers.take(freeBuffers.begin().key());
        freeBufferBytes -= record.bytes;
        checkStitcherError(clReleaseMemObject(record.mem), QStringLiteral("ResourceManager::releaseFreeResourcesLocal"),
                           QString());
    }
    freeBufferBytes = 0;
}

void ResourceManager::printAllResources()
{
    ManagerTable& table = managerTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (auto& entry : table.managers) {
        qCDebug(lcStitcher) << "ResourceManager for cl_context" << static_cast<const void*>(entry.first);
        entry.second->printResourcesLocal();
    }
}

void ResourceManager::printResourcesLocal()
{
    std::lock_guard<std::mutex> lock(mutex);
    // This total is the handed-out bytes; the free objects listed further down are not part of it.
    qCDebug(lcStitcher) << "Total resources: " << formatBytes(usedBytes);
    qCDebug(lcStitcher) << "RESOURCES CURRENTLY IN USE: ";
    for (const ImageResource& image : inUseImages) {
        qCDebug(lcStitcher) << "    Image resource: " << formatBytes(image.bytes) << " " << image.name;
    }
    for (const BufferResource& buffer : inUseBuffers) {
        qCDebug(lcStitcher) << "    Buffer resource: " << formatBytes(buffer.bytes) << " " << buffer.name;
    }
    qCDebug(lcStitcher) << "FREE RESOURCES AVAILABLE: ";
    for (const ImageResource& image : freeImages) {
        qCDebug(lcStitcher) << "    Free image resource: " << formatBytes(image.bytes) << " " << image.name;
    }
    for (const BufferResource& buffer : freeBuffers) {
        qCDebug(lcStitcher) << "    Free buffer resource: " << formatBytes(buffer.bytes) << " " << buffer.name;
    }
}

void ResourceManager::setMemoryLimit(cl_context context, cl_device_id device)
{
    cl_ulong globalMemory = 0;
    checkStitcherError(clGetDeviceInfo(device, CL_DEVICE_GLOBAL_MEM_SIZE, sizeof(globalMemory), &globalMemory, nullptr),
                       QStringLiteral("clGetDeviceInfo"), QString());
    // The size is passed on so that the limit rule exists once, in the overload that takes the
    // bytes as an argument.
    setMemoryLimit(context, device, globalMemory);
}

// Creates the manager if needed, so the limit can be set before the first allocation. A device
// with 8192 MiB gets 8192 - 4864 = 3328 MiB. A lower limit purges nothing at once; it takes effect
// at the next give-back.
void ResourceManager::setMemoryLimit(cl_context context, cl_device_id device, uint64_t globalMemory)
{
    ResourceManager* manager = managerOf(context, true);
    // Below the reserve the difference wraps to nearly 2^64: no limit, only the growth rule.
    const uint64_t newLimit = globalMemory - kReservedBytes;
    {
        std::lock_guard<std::mutex> lock(manager->mutex);
        manager->limit = newLimit;
    }
    qCDebug(lcStitcher) << "Device" << static_cast<const void*>(device) << "memory" << mib(globalMemory)
                        << "MB.  Setting ResourceManager limit at" << mib(newLimit)
                        << "MB.  Assuming rest of Kestrova reserves" << kReservedMiB << "MB.";
}

// Pixels times channels times bytes per channel: 1920 x 1080 in CL_RGBA and CL_HALF_FLOAT is 1920
// * 1080 * 4 * 2 = 16588800 bytes. Row padding added by a driver is not included, so this is a
// bookkeeping figure. An unknown order or type is logged and counted as 1, so the request still
// goes through.
size_t ResourceManager::imageBytes(size_t width, size_t height, const cl_image_format* format)
{
    uint64_t channels = 1;
    switch (format->image_channel_order) {
    case CL_R:
    case CL_A:
    case CL_INTENSITY:
        channels = 1;
        break;
    case CL_RG:
    case CL_RA:
        channels = 2;
        break;
    case CL_RGB:
        channels = 3;
        break;
    case CL_RGBA:
    case CL_BGRA:
    case CL_ARGB:
        channels = 4;
        break;
    default:
        qCDebug(lcStitcher) << "ERROR! Unknown image_channel_order: " << format->image_channel_order;
        channels = 1;
        break;
    }
    uint64_t bytes = 1;
    switch (format->image_channel_data_type) {
    case CL_FLOAT:
    case CL_SIGNED_INT32:
    case CL_UNSIGNED_INT32:
        bytes = 4;
        break;
    case CL_UNSIGNED_INT16:
    case CL_SIGNED_INT16:
    case CL_UNORM_INT16:
    case CL_SNORM_INT16:
    case CL_HALF_FLOAT:
        bytes = 2;
        break;
    case CL_UNSIGNED_INT8:
    case CL_SIGNED_INT8:
    case CL_UNORM_INT8:
    case CL_SNORM_INT8:
        bytes = 1;
        break;
    case CL_UNORM_INT_101010:
        // This type packs all channels of a pixel into one 32-bit word, so the channel count must
        // not be multiplied in.
        return static_cast<uint64_t>(width) * height * 4;
    default:
        qCDebug(lcStitcher) << "ERROR! Unknown image_channel_data_type: " << format->image_channel_data_type;
        bytes = 1;
        break;
    }
    // Widened before the first multiplication, so the product is computed in 64 bits even where
    // size_t is narrower.
    return static_cast<uint64_t>(width) * height * channels * bytes;
}

// Decimal units with up to six significant digits: 999 gives 999 B, 1500 gives 1.5 kB and 2500000
// gives 2.5 MB.
QString ResourceManager::formatBytes(uint64_t bytes)
{
    if (bytes < 1000) {
        return QStringLiteral("%1 B").arg(bytes);
    }
    if (bytes < 1000000) {
        return QString::number(static_cast<float>(bytes) / 1000.0f, 'g', 6) + QStringLiteral(" kB");
    }
    return QString::number(static_cast<float>(bytes) / 1000000.0f, 'g', 6) + QStringLiteral(" MB");
}

// Asks OpenCL rather than the manager's tables, so it takes no lock and also works for objects
// made elsewhere. It reports the format the image really has, which can differ from the one
// requested. A null handle fails at the first query.
void ResourceManager::printMemObjectInfo(cl_mem mem)
{
    qCDebug(lcStitcher) << "Mem object" << static_cast<const void*>(mem);
    cl_context context = nullptr;
    checkStitcherError(clGetMemObjectInfo(mem, CL_MEM_CONTEXT, sizeof(context), &context, nullptr),
                       QStringLiteral("clGetMemObjectInfo"), QString());
    qCDebug(lcStitcher) << "\tContext" << static_cast<const void*>(context);
    cl_mem_object_type type = 0;
    checkStitcherError(clGetMemObjectInfo(mem, CL_MEM_TYPE, sizeof(type), &type, nullptr),
                       QStringLiteral("clGetMemObjectInfo"), QString());
    if (type == CL_MEM_OBJECT_BUFFER) {
        qCDebug(lcStitcher) << "\tType" << QStringLiteral("BUFFER");
        size_t size = 0;
        checkStitcherError(clGetMemObjectInfo(mem, CL_MEM_SIZE, sizeof(size), &size, nullptr),
                           QStringLiteral("clGetMemObjectInfo"), QString());
        qCDebug(lcStitcher) << "\tSize" << size;
        return;
    }
    // The width, height and format queries below apply to images, so other object types stop after
    // their numeric type.
    if (type != CL_MEM_OBJECT_IMAGE2D) {
        qCDebug(lcStitcher) << "\tType" << type;
        return;
    }
    qCDebug(lcStitcher) << "\tType" << QStringLiteral("IMAGE2D");
    size_t width = 0;
    size_t height = 0;
    cl_image_format format{};
    checkStitcherError(clGetImageInfo(mem, CL_IMAGE_WIDTH, sizeof(width), &width, nullptr),
                       QStringLiteral("clGetImageInfo"), QString());
    checkStitcherError(clGetImageInfo(mem, CL_IMAGE_HEIGHT, sizeof(height), &height, nullptr),
                       QStringLiteral("clGetImageInfo"), QString());
    checkStitcherError(clGetImageInfo(mem, CL_IMAGE_FORMAT, sizeof(format), &format, nullptr),
                       QStringLiteral("clGetImageInfo"), QString());
    qCDebug(lcStitcher) << "\tDimensions" << width << height;
    switch (format.image_channel_order) {
    case CL_R:
        qCDebug(lcStitcher) << "\tComponents" << QStringLiteral("CL_R");
        break;
    case CL_RGB:
        qCDebug(lcStitcher) << "\tComponents" << QStringLiteral("CL_RGB");
        break;
    case CL_RGBA:
        qCDebug(lcStitcher) << "\tComponents" << QStringLiteral("CL_RGBA");
        break;
    // Orders without a name here are logged as their numeric OpenCL value; the data types below do
    // the same.
    default:
        qCDebug(lcStitcher) << "\tComponents" << format.image_channel_order;
        break;
    }
    switch (format.image_channel_data_type) {
    case CL_UNORM_INT_101010:
        qCDebug(lcStitcher) << "\tData type" << QStringLiteral("CL_UNORM_INT_101010");
        break;
    case CL_UNSIGNED_INT8:
        qCDebug(lcStitcher) << "\tData type" << QStringLiteral("CL_UNSIGNED_INT8");
        break;
    case CL_UNSIGNED_INT16:
        qCDebug(lcStitcher) << "\tData type" << QStringLiteral("CL_UNSIGNED_INT16");
        break;
    case CL_HALF_FLOAT:
        qCDebug(lcStitcher) << "\tData type" << QStringLiteral("CL_HALF_FLOAT");
        break;
    case CL_FLOAT:
        qCDebug(lcStitcher) << "\tData type" << QStringLiteral("CL_FLOAT");
        break;
    default:
        qCDebug(lcStitcher) << "\tData type" << format.image_channel_data_type;
        break;
    }
}

ResourceManager::Counters ResourceManager::counters(cl_context context)
{
    ResourceManager* manager = managerOf(context, false);
    // Returned as it is for a context without a manager, so limit reads 0 there, while a manager
    // whose limit was never set reports the largest 64-bit value.
    Counters result;
    if (manager == nullptr) {
        return result;
    }
    // One lock spans all the copies, so the byte totals and object counts belong to the same
    // moment.
    std::lock_guard<std::mutex> lock(manager->mutex);
    result.usedBytes = manager->usedBytes;
    result.peakUsedBytes = manager->peakUsedBytes;
    result.freeImageBytes = manager->freeImageBytes;
    result.freeBufferBytes = manager->freeBufferBytes;
    result.limit = manager->limit;
    result.inUseImages = manager->inUseImages.size();
    result.inUseBuffers = manager->inUseBuffers.size();
    result.freeImages = manager->freeImages.size();
    result.freeBuffers = manager->freeBuffers.size();
    return result;
}

int32_t ResourceManager::bufferRequestCount(cl_context context, uint64_t size)
{
    ResourceManager* manager = managerOf(context, false);
    if (manager == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(manager->mutex);
    // value does not insert, so asking about a size never requested leaves the table unchanged.
    return manager->bufferRequests.value(size, 0);
}

// The key must carry the format the image was made in, because createImage2DLocal counts under the
// mapped format. A key with a format that was replaced does not find those requests.
int32_t ResourceManager::imageRequestCount(cl_context context, const ImageKey& key)
{
    ResourceManager* manager = managerOf(context, false);
    if (manager == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(manager->mutex);
    return manager->imageRequests.value(key, 0);
}
