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
    // The use counter: every later use of a pooled image (its entry, a hand-out, its return)
    // takes a higher value, so that two readings bound the uses made in between.
    virtual uint64_t getUseCount() const = 0;
    // Lets go of every idle image whose last use took a value from `from` up to, not including,
    // `to`: images that only work done in that span needed. Returns the bytes let go.
    virtual uint64_t releaseIdle(uint64_t from, uint64_t to) = 0;
    // The bytes of every pooled image that has storage, reserved or idle.
    virtual uint64_t getTotalSize() const = 0;
};

} // namespace IxaIsp
