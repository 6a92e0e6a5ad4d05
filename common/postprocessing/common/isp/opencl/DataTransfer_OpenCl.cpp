#include "DataTransfer_OpenCl.h"

#include "Context_OpenCl.h"
#include "DownloadCompleteCallback.h"
#include "Exception.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_Cpu.h"
#include "ImageContext_OpenCl.h"

#include <array>
#include <chrono>
#include <exception>
#include <set>
#include <shared_mutex>
#include <vector>

namespace IxaIsp {

// One copy in flight, known by its copy's event.
struct DataTransfer_OpenCl::TransferItem
{
    cl::Event event;
    std::shared_ptr<Image> image;
    std::shared_ptr<DownloadCompleteCallback> callback;
    void* userData = nullptr;
    // Widened images copy through this block; the driver uses it until the copy is done.
    std::vector<uint8_t> staging;
    // A widened download unpacks the block into these host pixels on completion.
    uint8_t* narrowInto = nullptr;
    Format format;
    OpenClImageFormat deviceFormat;
};

namespace {

constexpr std::array<size_t, 3> origin = {0, 0, 0};

std::array<size_t, 3> regionOf(const Format& format)
{
    return {format.width(), format.height(), format.depth()};
}

size_t rowPitchOf(const Format& format)
{
    return format.dimensions() >= 2 ? format.rowStride() : 0;
}

size_t slicePitchOf(const Format& format)
{
    return format.dimensions() == 3 ? format.sliceStride() : 0;
}

// The host block must hold every byte the driver copies, whatever made the two storages differ.
void requireHostBytes(const ImageContext_Cpu& host, const Format& device)
{
    if (host.getFormat().byteSize() < device.byteSize()) {
        throw Exceptions::NotSupported("Formats do not match");
    }
}

// Gives a taken slot back unless the transfer got as far as listing its item.
class SlotGuard
{
public:
    explicit SlotGuard(CountingSemaphore& slots)
        : slots(slots)
    {
    }
    ~SlotGuard()
    {
        if (held) {
            slots.release();
        }
    }
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;
    void handOver() { held = false; }

private:
    CountingSemaphore& slots;
    bool held = true;
};

// Waits until the driver is done with a copy's memory; its failure is reported elsewhere.
void waitQuietly(const cl::Event& event) noexcept
{
    try {
        event.wait();
    } catch (...) {
    }
}

// Some drivers (PoCL among them) never call the handler of a copy that failed because an event it
// waited for failed; the slot waits look for such copies this often.
constexpr std::chrono::milliseconds failedCopyCheck{20};

// The transfers alive now. A handler may still come for a copy that a wait already collected as
// failed, after its transfer is gone: it runs only while its transfer is registered here, and a
// transfer leaves only once no handler runs (shared: handlers; exclusive: constructor, destructor).
// Never destroyed, so that a transfer still alive at exit (its handle held in static storage)
// can still leave it whatever the order in which statics go.
struct OwnerRegistry
{
    std::shared_mutex mutex;
    std::set<const void*> owners;
};

OwnerRegistry& ownerRegistry()
{
    static OwnerRegistry* const registry = new OwnerRegistry();
    return *registry;
}

std::shared_mutex& ownersMutex()
{
    return ownerRegistry().mutex;
}

std::set<const void*>& liveOwners()
{
    return ownerRegistry().owners;
}

} // namespace

DataTransfer_OpenCl::DataTransfer_OpenCl(Handle* handle)
    : handle(handle)
{
    std::unique_lock<std::shared_mutex> lock(ownersMutex());
    liveOwners().insert(this);
}

DataTransfer_OpenCl::~DataTransfer_OpenCl()
{
    // The driver still writes into the items' images and calls back into this object.
    waitIdle(Direction::Upload);
    waitIdle(Direction::Download);
    std::unique_lock<std::shared_mutex> lock(ownersMutex());
    liveOwners().erase(this);
}

void DataTransfer_OpenCl::setMaxPendingUploads(uint32_t count)
{
    if (count == 0) {
        throw Exceptions::InvalidArg();
    }
    if (!uploadSlots.setCountIfIdle(count)) {
        throw Exceptions::InvalidState("Uploading already started");
    }
}

void DataTransfer_OpenCl::setMaxPendingDownloads(uint32_t count)
{
    if (count == 0) {
        throw Exceptions::InvalidArg();
    }
    if (!downloadSlots.setCountIfIdle(count)) {
        throw Exceptions::InvalidState();
    }
}

void DataTransfer_OpenCl::upload(const std::shared_ptr<Image>& image,
                                 const std::shared_ptr<DownloadCompleteCallback>& callback, void* userData)
{
    takeSlot(Direction::Upload);
    SlotGuard slot(uploadSlots);
    std::shared_ptr<Context_OpenCl> context = handle->getContext<Context_OpenCl>();
    auto item = std::make_shared<TransferItem>();
    item->image = image;
    item->callback = callback;
    item->userData = userData;

    std::shared_ptr<ImageContext_Cpu> host = image->getContext<ImageContext_Cpu>();
    image->discardContent();
    std::shared_ptr<ImageContext_OpenCl> storage = image->getContext<ImageContext_OpenCl>();
    const cl::CommandQueue queue = context->getUploadQueue(-1);
    const Format& format = storage->getFormat();
    try {
        if (storage->isBuffer()) {
            requireHostBytes(*host, format);
            queue.enqueueWriteBuffer(storage->getBuffer(), CL_FALSE, 0, format.byteSize(), host->getData(),
                                     storage->waitList(), storage->pendingEventSlot());
        } else {
            if (host->getFormat().dataLayout() == DataLayout::Planar) {
                host->setDataLayout(DataLayout::Packed, true);
            }
            requireHostBytes(*host, format);
            const OpenClImageFormat& deviceFormat = storage->getDeviceFormat();
            if (deviceFormat.isWidened()) {
                item->staging.resize(deviceFormat.stagingSize(format));
                deviceFormat.widen(format, host->getData(), item->staging.data());
                queue.enqueueWriteImage(storage->getImage(), CL_FALSE, origin, regionOf(format),
                                        format.dimensions() >= 2 ? deviceFormat.stagingRowPitch(format) : 0,
                                        format.dimensions() == 3 ? deviceFormat.stagingSlicePitch(format) : 0,
                                        item->staging.data(), storage->waitList(), storage->pendingEventSlot());
            } else {
                queue.enqueueWriteImage(storage->getImage(), CL_FALSE, origin, regionOf(format), rowPitchOf(format),
                                        slicePitchOf(format), host->getData(), storage->waitList(),
                                        storage->pendingEventSlot());
            }
        }
    } catch (...) {
        // Nothing was enqueued, so the pixels are still only on the host: it becomes current again.
        image->discardContent();
        image->getContext<ImageContext_Cpu>();
        throw;
    }
    item->event = storage->getPendingEvent();
    storage->commitEvent();
    slot.handOver();
    track(Direction::Upload, item, queue);
}

void DataTransfer_OpenCl::download(const std::shared_ptr<Image>& image,
                                   const std::shared_ptr<DownloadCompleteCallback>& callback, void* userData)
{
    takeSlot(Direction::Download);
    SlotGuard slot(downloadSlots);
    std::shared_ptr<Context_OpenCl> context = handle->getContext<Context_OpenCl>();
    auto item = std::make_shared<TransferItem>();
    item->image = image;
    item->callback = callback;
    item->userData = userData;

    std::shared_ptr<ImageContext_OpenCl> storage = image->getContext<ImageContext_OpenCl>();
    image->discardContent();
    std::shared_ptr<ImageContext_Cpu> host = image->getContext<ImageContext_Cpu>();
    const cl::CommandQueue queue = context->getDownloadQueue(-1);
    const Format& format = storage->getFormat();
    try {
        if (storage->isBuffer()) {
            requireHostBytes(*host, format);
            queue.enqueueReadBuffer(storage->getBuffer(), CL_FALSE, 0, format.byteSize(), host->getData(),
                                    storage->waitList(), storage->pendingEventSlot());
        } else {
            // The host bytes are about to be overwritten, so only the layout changes.
            if (host->getFormat().dataLayout() == DataLayout::Planar) {
                host->setDataLayout(DataLayout::Packed, false);
            }
            requireHostBytes(*host, format);
            const OpenClImageFormat& deviceFormat = storage->getDeviceFormat();
            if (deviceFormat.isWidened()) {
                item->staging.resize(deviceFormat.stagingSize(format));
                item->narrowInto = host->getData();
                item->format = format;
                item->deviceFormat = deviceFormat;
                queue.enqueueReadImage(storage->getImage(), CL_FALSE, origin, regionOf(format),
                                       format.dimensions() >= 2 ? deviceFormat.stagingRowPitch(format) : 0,
                                       format.dimensions() == 3 ? deviceFormat.stagingSlicePitch(format) : 0,
                                       item->staging.data(), storage->waitList(), storage->pendingEventSlot());
            } else {
                queue.enqueueReadImage(storage->getImage(), CL_FALSE, origin, regionOf(format), rowPitchOf(format),
                                       slicePitchOf(format), host->getData(), storage->waitList(),
                                       storage->pendingEventSlot());
            }
        }
    } catch (...) {
        // Nothing was enqueued: the device still holds the pixels and becomes current again.
        image->discardContent();
        image->getContext<ImageContext_OpenCl>();
        throw;
    }
    item->event = storage->getPendingEvent();
    storage->commitEvent();
    slot.handOver();
    track(Direction::Download, item, queue);
}

void DataTransfer_OpenCl::track(Direction direction, const std::shared_ptr<TransferItem>& item,
                                const cl::CommandQueue& queue)
{
    {
        std::lock_guard<std::mutex> lock(listMutex);
        listOf(direction).push_back(item);
    }
    cl::Event event = item->event;
    try {
        event.setCallback(CL_COMPLETE, direction == Direction::Upload ? &onUploadComplete : &onDownloadComplete, this);
    } catch (...) {
        // No handler will come for this copy: once the driver is done with its memory, the item
        // leaves the list here and gives its slot back.
        waitQuietly(event);
        if (unlist(direction, event())) {
            slotsOf(direction).release();
        }
        throw;
    }
    try {
        queue.flush();
    } catch (...) {
        // The handler is registered and takes the item off the list once the copy is over; the
        // caller hears of the failure only after that copy has ended.
        waitQuietly(event);
        throw;
    }
}

void CL_CALLBACK DataTransfer_OpenCl::onUploadComplete(cl_event event, cl_int status, void* owner)
{
    onComplete(Direction::Upload, event, status, owner);
}

void CL_CALLBACK DataTransfer_OpenCl::onDownloadComplete(cl_event event, cl_int status, void* owner)
{
    onComplete(Direction::Download, event, status, owner);
}

void DataTransfer_OpenCl::onComplete(Direction direction, cl_event event, cl_int status, void* owner) noexcept
{
    auto* transfer = static_cast<DataTransfer_OpenCl*>(owner);
    std::shared_ptr<TransferItem> held;
    {
        std::shared_lock<std::shared_mutex> lock(ownersMutex());
        if (liveOwners().count(owner) == 0) {
            return;
        }
        held = transfer->unlist(direction, event);
    }
    // Once the item is ours its slot is still taken, so the transfer stays alive until finish.
    if (!held) {
        // A failed copy may already have been collected by a wait; anything else is a stray call.
        if (status >= 0) {
            transfer->recordFailure(direction == Direction::Upload ? "Upload item not found"
                                                                   : "Download item not found");
        }
        return;
    }
    transfer->finish(direction, std::move(held), status);
}

std::shared_ptr<DataTransfer_OpenCl::TransferItem> DataTransfer_OpenCl::unlist(Direction direction, cl_event event)
{
    std::lock_guard<std::mutex> lock(listMutex);
    ItemList& list = listOf(direction);
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->event() == event) {
            std::shared_ptr<TransferItem> found = *it;
            list.erase(it);
            return found;
        }
    }
    return nullptr;
}

void DataTransfer_OpenCl::finish(Direction direction, std::shared_ptr<TransferItem> item, cl_int status) noexcept
{
    const bool isUpload = direction == Direction::Upload;
    if (status != CL_COMPLETE) {
        // The pixels never arrived: no callback, which would hand on an image without them.
        recordFailure(isUpload ? "OpenCL upload failed" : "OpenCL download failed");
    } else {
        try {
            if (item->narrowInto != nullptr) {
                item->deviceFormat.narrow(item->format, item->staging.data(), item->narrowInto);
            }
            if (item->callback) {
                item->callback->onDownloadComplete(item->image, item->userData);
            }
        } catch (const std::exception& error) {
            recordFailure(error.what());
        } catch (...) {
            recordFailure(isUpload ? "OpenCL upload failed" : "OpenCL download failed");
        }
    }
    // The image goes before the slot, so a finished wait leaves no image held by this object.
    CountingSemaphore& slots = slotsOf(direction);
    item.reset();
    slots.release();
}

void DataTransfer_OpenCl::collectFailed(Direction direction) noexcept
{
    std::vector<std::pair<std::shared_ptr<TransferItem>, cl_int>> failed;
    try {
        std::lock_guard<std::mutex> lock(listMutex);
        ItemList& list = listOf(direction);
        for (auto it = list.begin(); it != list.end();) {
            cl_int status = CL_COMPLETE;
            if (clGetEventInfo((*it)->event(), CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof(status), &status, nullptr) ==
                    CL_SUCCESS &&
                status < 0) {
                failed.emplace_back(*it, status);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    } catch (...) {
        // Out of memory while collecting: the next check tries again.
    }
    for (auto& entry : failed) {
        finish(direction, std::move(entry.first), entry.second);
    }
}

void DataTransfer_OpenCl::takeSlot(Direction direction)
{
    CountingSemaphore& slots = slotsOf(direction);
    while (!slots.tryAcquireFor(failedCopyCheck)) {
        collectFailed(direction);
    }
}

void DataTransfer_OpenCl::waitIdle(Direction direction)
{
    CountingSemaphore& slots = slotsOf(direction);
    while (!slots.waitIdleFor(failedCopyCheck)) {
        collectFailed(direction);
    }
}

void DataTransfer_OpenCl::recordFailure(const char* text) noexcept
{
    try {
        std::lock_guard<std::mutex> lock(listMutex);
        if (failure.empty()) {
            failure = text;
        }
    } catch (...) {
    }
}

void DataTransfer_OpenCl::throwRecordedFailure()
{
    std::string text;
    {
        std::lock_guard<std::mutex> lock(listMutex);
        text.swap(failure);
    }
    if (!text.empty()) {
        throw Exceptions::InternalError("%s", text.c_str());
    }
}

void DataTransfer_OpenCl::waitUploads()
{
    waitIdle(Direction::Upload);
    throwRecordedFailure();
}

void DataTransfer_OpenCl::waitDownloads()
{
    waitIdle(Direction::Download);
    throwRecordedFailure();
}

} // namespace IxaIsp
