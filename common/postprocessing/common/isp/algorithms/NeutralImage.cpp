#include "NeutralImage.h"

#include "Context.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageParamImpl.h"

namespace IxaIsp {

bool isSupplied(const ImageParamImpl& param, const std::shared_ptr<Image>& own)
{
    // Compared by pointer, since the own image, once bound, also sits in the parameter.
    return param.isImageSupplied() && !(own && param.getImage() == own);
}

void bindNeutral(Handle& handle, ImageParamImpl& param, std::shared_ptr<Image>& own, const Format& format,
                 const float* values)
{
    // Later calls ignore format and values.
    if (!own) {
        own = handle.getContext("Cpu")->createImage(format, values, 0);
    }
    param.setImage(own);
}

} // namespace IxaIsp
