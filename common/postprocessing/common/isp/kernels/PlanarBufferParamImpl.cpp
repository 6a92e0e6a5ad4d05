/*
 * Accepts only tightly packed planar 16-bit buffers and derives the companion arguments from their
 * format. Every check in setImage runs before width, height and plane stride are written, so a
 * refused image leaves the earlier binding whole. The scale depends on setBitDepth alone and
 * survives a change of image.
 */
#include "PlanarBufferParamImpl.h"

#include "Format.h"
#include "Image.h"
#include "ImageContext_OpenCl.h"

#include <limits>

namespace IxaIsp {

namespace {

constexpr uint32_t Planes = 3;
constexpr int SampleBits = 16;

} // namespace

PlanarBufferParamImpl::PlanarBufferParamImpl()
    : width(std::make_shared<ParamImpl<int>>(0, 0))
    , height(std::make_shared<ParamImpl<int>>(0, 0))
    , plane(std::make_shared<ParamImpl<int>>(0, 0))
    , scale(std::make_shared<ParamImpl<float>>(0.0f, 0.0f))
{
    // Replaces the zero scale given above with the one for full 16-bit samples, 1 / 65535.
    setBitDepth(0);
}

PlanarBufferParamImpl::~PlanarBufferParamImpl() = default;

int32_t PlanarBufferParamImpl::getType() const
{
    return ParamType::Planar16;
}

void PlanarBufferParamImpl::setImage(const std::shared_ptr<Image>& image)
{
    if (image) {
        // The kernel indexes the buffer from these figures alone, so anything else would be read
        // out of its bounds.
        const Format& format = image->getFormat();
        const bool buffer = (image->getFlags() & ImageContext_OpenCl::BufferFlag) != 0;
        if (!buffer || format.dataType() != DataType::RGB16_UNSIGNED || format.dataLayout() != DataLayout::Planar ||
            format.dimensions() != 2 || format.planeCount() != Planes) {
            throw Exceptions::InvalidArg("Input %s is not a planar 16-bit buffer of three planes",
                                         getName(false).c_str());
        }
        // Widened to 64 bits so the product cannot wrap before the int limit is checked. A 1920 x
        // 1080 frame has 2073600 samples a plane and 6220800 in all, and needs planes of 4147200
        // bytes with rows of 3840.
        const uint64_t samples = uint64_t(format.width()) * format.height();
        if (format.width() == 0 || format.height() == 0 ||
            samples * Planes > uint64_t(std::numeric_limits<int>::max()) ||
            format.planeSize() != samples * sizeof(uint16_t) || format.rowStride() != format.width() * 2) {
            throw Exceptions::InvalidArg("Input %s has no tightly packed planes", getName(false).c_str());
        }
        width->set(int(format.width()));
        height->set(int(format.height()));
        plane->set(int(samples));
    }
    // A null image skips the checks and clears the binding, but the companions keep the last
    // image's figures.
    ImageParamImpl::setImage(image);
}

void PlanarBufferParamImpl::setBitDepth(int bits)
{
    if (bits < 0 || bits > SampleBits) {
        throw Exceptions::InvalidArg("Unsupported input bit depth: %d", bits);
    }
    const int significant = bits == 0 ? SampleBits : bits;
    // The same figure the copy into an image scales by.
    scale->set(static_cast<float>(1.0 / static_cast<double>((uint64_t(1) << significant) - 1)));
}

const std::vector<std::shared_ptr<ParamBase>>& PlanarBufferParamImpl::getCompanions()
{
    // Names are rebuilt on each call, so a rename of this parameter reaches its companions the
    // next time they are fetched.
    const std::string& base = getName(true);
    width->setName(base + widthSuffix());
    height->setName(base + heightSuffix());
    plane->setName(base + planeSuffix());
    scale->setName(base + scaleSuffix());
    companions = {width, height, plane, scale};
    return companions;
}

} // namespace IxaIsp
