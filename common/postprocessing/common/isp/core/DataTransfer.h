#pragma once

#include <cstdint>
#include <memory>

namespace IxaIsp {

class Image;
class DownloadCompleteCallback;

// Asynchronous copies between a compute device and the host, one per context. upload() and
// download() return at once; the callback runs on a driver thread when the copy is done. The
// number of copies in flight is bounded per direction; a caller that would exceed the bound waits.
// The implementation guards its own lists of pending copies.
class DataTransfer
{
public:
    virtual ~DataTransfer();
    // Bounds of copies in flight; 0 is InvalidArg, and a bound changes only while its direction is idle.
    virtual void setMaxPendingUploads(uint32_t count) = 0;
    virtual void setMaxPendingDownloads(uint32_t count) = 0;
    virtual void upload(const std::shared_ptr<Image>& image, const std::shared_ptr<DownloadCompleteCallback>& callback,
                        void* userData) = 0;
    virtual void download(const std::shared_ptr<Image>& image,
                          const std::shared_ptr<DownloadCompleteCallback>& callback, void* userData) = 0;
    // Return once every started copy of that direction has completed and its callback has returned.
    virtual void waitUploads() = 0;
    virtual void waitDownloads() = 0;
};

} // namespace IxaIsp
