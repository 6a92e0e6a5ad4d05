#pragma once

#include <memory>

namespace IxaIsp {

class Image;
class DownloadCompleteCallback;

// Asynchronous copies between a compute device and the host, one per context. download() returns
// at once; the callback runs on a driver thread when the copy is done. The implementation guards
// its own list of pending downloads.
class DataTransfer
{
public:
    virtual ~DataTransfer();
    virtual void download(const std::shared_ptr<Image>& image,
                          const std::shared_ptr<DownloadCompleteCallback>& callback, void* userData) = 0;
    // Returns once every started download has completed and its callback has returned.
    virtual void waitDownloads() = 0;
};

} // namespace IxaIsp
