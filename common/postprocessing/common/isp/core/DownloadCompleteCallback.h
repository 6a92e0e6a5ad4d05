#pragma once

#include <memory>

namespace IxaIsp {

class Image;

// Told by a data transfer that a copy it was given, in either direction, has finished; called on a
// driver thread. Never deleted through this face, hence the protected destructor.
class DownloadCompleteCallback
{
public:
    virtual void onDownloadComplete(const std::shared_ptr<Image>& image, void* userData) = 0;

protected:
    ~DownloadCompleteCallback() = default;
};

} // namespace IxaIsp
