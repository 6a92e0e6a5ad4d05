#pragma once

#include <memory>
#include <vector>

namespace IxaIsp {

class Handle;
class Image;

// A lookup table (a 1-, 2- or 3-D image of one or four 32-bit float channels, packed or planar)
// as the float buffer its kernel filters by hand: a head of four floats (width, height, depth,
// channels), then the texels row after row with their channels side by side. On CPU devices a
// buffer load costs a fraction of a sampled image read. The buffer is a host image with buffer
// storage, so it goes up with the first kernel that binds it, and it is made again only when
// the table's texels change. Owned by one algorithm, which the library's caller serialises.
class TableBuffer
{
public:
    // Floats before the first texel.
    static constexpr size_t HeadSize = 4;

    TableBuffer();
    ~TableBuffer();

    // The buffer form of table; NotSupported for a table of another data type or channel count.
    std::shared_ptr<Image> bufferOf(Handle& handle, const std::shared_ptr<Image>& table);

    // The head and texels of table as the buffer holds them.
    static std::vector<float> contentOf(const std::shared_ptr<Image>& table);

private:
    std::vector<float> content;
    std::shared_ptr<Image> buffer;
};

} // namespace IxaIsp
