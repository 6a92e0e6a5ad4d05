#pragma once

#include "CountingSemaphore.h"
#include "DataTransfer.h"

#include <CL/opencl.hpp>

#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace IxaIsp {

class Handle;

// Moves images between their host storage and their OpenCL storage on the context's upload and
// download queues without blocking the caller on the copy; at most a bounded number of copies per
// direction are in flight.
// Threads: library callers (serialised by the application) call upload, download, the bounds and the
// waits; completion handlers run on OpenCL driver threads, several at once. `listMutex` guards the
// two lists and the recorded failure; each semaphore's own mutex guards its count. No thread holds
// both at once. A transfer's slot is given back exactly once, by whoever takes its item off the list
// (or by upload/download itself when it fails before listing). Handlers first check, under a shared
// process-wide lock, that their transfer still exists: a wait may have collected a failed copy whose
// handler comes late.
class DataTransfer_OpenCl : public DataTransfer
{
public:
    explicit DataTransfer_OpenCl(Handle* handle);
    ~DataTransfer_OpenCl() override;

    void setMaxPendingUploads(uint32_t count) override;
    void setMaxPendingDownloads(uint32_t count) override;
    void upload(const std::shared_ptr<Image>& image, const std::shared_ptr<DownloadCompleteCallback>& callback,
                void* userData) override;
    void download(const std::shared_ptr<Image>& image, const std::shared_ptr<DownloadCompleteCallback>& callback,
                  void* userData) override;
    // Both also throw InternalError once for a copy that failed since the last wait of either
    // direction (the completion handler cannot throw on the driver's thread).
    void waitUploads() override;
    void waitDownloads() override;

    // The free slots of each direction, for diagnostics and tests.
    CountingSemaphore& getUploadSlots() { return uploadSlots; }
    CountingSemaphore& getDownloadSlots() { return downloadSlots; }

private:
    struct TransferItem;
    using ItemList = std::list<std::shared_ptr<TransferItem>>;
    enum class Direction
    {
        Upload,
        Download
    };

    // The driver hands back this object; the item is found by its copy's event.
    static void CL_CALLBACK onUploadComplete(cl_event event, cl_int status, void* owner);
    static void CL_CALLBACK onDownloadComplete(cl_event event, cl_int status, void* owner);
    static void onComplete(Direction direction, cl_event event, cl_int status, void* owner) noexcept;
    // Slot waits that also collect copies the driver failed without calling their handler.
    void takeSlot(Direction direction);
    void waitIdle(Direction direction);
    void collectFailed(Direction direction) noexcept;
    // Lists the item, registers the completion handler and flushes the queue; the slot is the
    // item's from the listing on.
    void track(Direction direction, const std::shared_ptr<TransferItem>& item, const cl::CommandQueue& queue);
    std::shared_ptr<TransferItem> unlist(Direction direction, cl_event event);
    // Callback (or the failure) of an item taken off its list, then its slot back.
    void finish(Direction direction, std::shared_ptr<TransferItem> item, cl_int status) noexcept;
    void recordFailure(const char* text) noexcept;
    void throwRecordedFailure();
    ItemList& listOf(Direction direction) { return direction == Direction::Upload ? uploads : downloads; }
    CountingSemaphore& slotsOf(Direction direction)
    {
        return direction == Direction::Upload ? uploadSlots : downloadSlots;
    }

    Handle* handle;
    ItemList uploads;
    ItemList downloads;
    std::mutex listMutex;
    std::string failure;
    CountingSemaphore uploadSlots{8};
    CountingSemaphore downloadSlots{4};
};

} // namespace IxaIsp
