#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace IxaIsp {

class Format;
class Image;

// Keeps images after their users let go of them and lends idle ones out again.
class ImagePool
{
public:
    virtual ~ImagePool();
    virtual std::shared_ptr<Image> acquire(const Format& format, uint32_t flags, const std::string& typeName) = 0;
    virtual void setTargetSize(uint64_t bytes) = 0;
    virtual void print(std::ostream& stream) = 0;
};

} // namespace IxaIsp
