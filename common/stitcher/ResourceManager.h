#pragma once

#include <CL/cl.h>
#include <QHash>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <mutex>

// The per-context cache through which every OpenCL buffer and 2-D image of the stitcher is
// made and given back. Any thread may call the class-level operations. Locks, always taken in
// this order: the manager-table lock (the table of managers), a manager's own mutex (all of its
// tables and counters), the owner-table lock (which manager holds each handed-out object).
class ResourceManager
{
public:
    struct BufferResource
    {
        cl_mem mem = nullptr;
        uint64_t bytes = 0;
        QString name;
        // Made over the caller's memory (CL_MEM_USE_HOST_PTR), which may be gone by the next
        // request, so it is destroyed on give-back instead of cached.
        bool hostMemory = false;
    };

    struct ImageKey
    {
        uint64_t width = 0;
        uint64_t height = 0;
        cl_image_format format{};
        bool operator==(const ImageKey& other) const
        {
            return width == other.width && height == other.height &&
                   format.image_channel_order == other.format.image_channel_order &&
                   format.image_channel_data_type == other.format.image_channel_data_type;
        }
    };

    struct ImageResource
    {
        cl_mem mem = nullptr;
        uint64_t bytes = 0;
        ImageKey key;
        QString name;
        bool hostMemory = false;
    };

    // A copy of one manager's counters.
    struct Counters
    {
        uint64_t usedBytes = 0;
        uint64_t peakUsedBytes = 0;
        uint64_t freeImageBytes = 0;
        uint64_t freeBufferBytes = 0;
        uint64_t limit = 0;
        int inUseImages = 0;
        int inUseBuffers = 0;
        int freeImages = 0;
        int freeBuffers = 0;
    };

    static cl_mem createBuffer(cl_context context, cl_mem_flags flags, size_t size, void* hostPtr, cl_int* errcodeRet,
                               QString name);
    // An image of a format the device lacks is made in the mapped format of ImageFormatMapping,
    // with host pixels repacked for it.
    static cl_mem createImage2D(cl_context context, cl_mem_flags flags, const cl_image_format* format, size_t width,
                                size_t height, size_t rowPitch, void* hostPtr, cl_int* errcodeRet, QString name);
    static cl_int releaseMemObject(cl_mem mem);
    static void releaseFreeResources();
    static void printAllResources();
    static void setMemoryLimit(cl_context context, cl_device_id device);
    // The limit rule for a device of globalMemory bytes, logged as for a real device.
    static void setMemoryLimit(cl_context context, cl_device_id device, uint64_t globalMemory);
    static size_t imageBytes(size_t width, size_t height, const cl_image_format* format);
    static void printMemObjectInfo(cl_mem mem);
    static QString formatBytes(uint64_t bytes);

    // Counters of the context's manager (zeros when it has none); requests of one size or key.
    static Counters counters(cl_context context);
    static int32_t bufferRequestCount(cl_context context, uint64_t size);
    static int32_t imageRequestCount(cl_context context, const ImageKey& key);

    cl_mem createBufferLocal(cl_mem_flags flags, size_t size, void* hostPtr, cl_int* errcodeRet, const QString& name);
    cl_mem createImage2DLocal(cl_mem_flags flags, const cl_image_format* format, size_t width, size_t height,
                              size_t rowPitch, void* hostPtr, cl_int* errcodeRet, const QString& name);
    cl_int releaseMemObjectLocal(cl_mem mem);
    void releaseFreeResourcesLocal();
    void printResourcesLocal();

    explicit ResourceManager(cl_context context)
        : context(context)
    {
    }
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

private:
    static ResourceManager* managerOf(cl_context context, bool create);
    void setOwner(cl_mem mem);
    void enforceBudget();

    QHash<cl_mem, ImageResource> inUseImages;
    QHash<cl_mem, BufferResource> inUseBuffers;
    QHash<cl_mem, ImageResource> freeImages;
    QHash<cl_mem, BufferResource> freeBuffers;
    QHash<uint64_t, int32_t> bufferRequests;
    QHash<ImageKey, int32_t> imageRequests;
    uint64_t freeImageBytes = 0;
    uint64_t freeBufferBytes = 0;
    uint64_t usedBytes = 0;
    uint64_t peakUsedBytes = 0;
    uint64_t limit = ~uint64_t(0);
    cl_context context;
    std::mutex mutex;
};

uint qHash(const ResourceManager::ImageKey& key, uint seed = 0);
