#pragma once

#include "ImagePool.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace IxaIsp {

class Handle;

// Byte-budgeted pool of the images of one handle. No lock: the pool, its wrappers and the release
// of the last reference to a pooled image all run under the caller's library serialisation.
class ImagePoolImpl : public ImagePool, public std::enable_shared_from_this<ImagePoolImpl>
{
public:
    explicit ImagePoolImpl(Handle* handle);
    ~ImagePoolImpl() override;

    std::shared_ptr<Image> acquire(const Format& format, uint32_t flags, const std::string& typeName) override;
    void setTargetSize(uint64_t bytes) override;
    void print(std::ostream& stream) override;
    uint64_t getUseCount() const override;
    uint64_t releaseIdle(uint64_t from, uint64_t to) override;
    uint64_t getTotalSize() const override;

    std::shared_ptr<Image> add(const std::shared_ptr<Image>& image);
    void returnImage(const std::shared_ptr<Image>& image);
    void remove(const std::shared_ptr<Image>& image);

private:
    struct PoolEntry
    {
        std::shared_ptr<Image> image;
        bool reserved = false;
        uint64_t stamp = 0;
        bool evict = false;
    };

    void trim();
    std::shared_ptr<Image> lend(PoolEntry& entry);

    Handle* handle;
    uint64_t targetSize = 0;
    uint64_t nextStamp = 0;
    std::vector<std::unique_ptr<PoolEntry>> entries;
    std::unordered_map<std::shared_ptr<Image>, PoolEntry*> index;
};

} // namespace IxaIsp
