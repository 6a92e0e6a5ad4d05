#pragma once

#include "CountingSemaphore.h"
#include "DataTransfer.h"

#include <CL/opencl.hpp>

#include <list>
#include <memory>
#include <mutex>

namespace IxaIsp {

class Handle;

// Moves images between their host storage and their OpenCL storage on the context's upload and
// download queues without blocking the caller on the copy; at most a bounded number of copies per
// direction are in flight.
// Threads: library callers (serialised by the application) call upload, download, the bounds and the
// waits; completion handlers run on OpenCL driver threads, several at once. `listMutex` guards the
// two lists; each semaphore's own mutex guards its count. No thread holds both at once.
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
    void waitUploads() override;
    void waitDownloads() override;

private:
    Handle* handle;
    std::mutex listMutex;
    CountingSemaphore uploadSlots{8};
    CountingSemaphore downloadSlots{4};
};

} // namespace IxaIsp
