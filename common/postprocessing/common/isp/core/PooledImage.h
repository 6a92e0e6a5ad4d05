#pragma once

#include <cstdint>
#include <memory>

namespace IxaIsp {

class Context;
class Format;
class Image;

// An image whose current storage is on `context`: a free pooled image of that format, flag word and
// context type when the pool has one, else a new pooled image with new storage. A reused image gets
// the caller's data in place of the pixels of its last use.
std::shared_ptr<Image> createPooledImage(Context& context, const Format& format, const void* data, uint32_t flags);

} // namespace IxaIsp
