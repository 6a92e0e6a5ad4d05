/*
 * Wraps one pin and hands out reference, image and dimension forms of it, each made on first
 * request and then kept by pin type in a map that copies of the handle share.
 */
#include "PinHandle.h"

#include "Exception.h"

namespace IxaIsp {

PinHandle::PinHandle()
    : variants(std::make_shared<std::map<int32_t, std::shared_ptr<Pin>>>())
{
}

PinHandle::PinHandle(const std::shared_ptr<Pin>& pin)
    : pin(pin)
    , variants(std::make_shared<std::map<int32_t, std::shared_ptr<Pin>>>())
{
}

std::shared_ptr<ParamBase> PinHandle::getPin() const
{
    return pin;
}

PinHandle PinHandle::getRefVariant() const
{
    return variant(Pin::Reference, "ref_");
}

PinHandle PinHandle::getImageVariant() const
{
    return variant(Pin::Image2d, "image_");
}

PinHandle PinHandle::getDimVariant() const
{
    return variant(Pin::Coordinate, "dim_");
}

PinHandle PinHandle::variant(int32_t pinType, const char* prefix) const
{
    if (!pin) {
        throw Exceptions::InvalidState("Pin not set");
    }
    auto found = variants->find(pinType);
    if (found == variants->end()) {
        auto made = std::make_shared<Pin>();
        // Name and prefixes are copied once, so later changes to the pin don't reach a variant
        // already made.
        made->setName(pin->getName(false));
        made->setPrefixes(pin->getPrefixes());
        // The qualified call skips Pin's override, which would report CoordinatePin for a
        // coordinate pin instead of the stored kind.
        made->setKind(pin->ParamBase::getKind());
        made->setPinType(pinType);
        made->setLinkedParam(pin);
        made->addPrefix(prefix);
        found = variants->emplace(pinType, made).first;
    }
    return PinHandle(found->second);
}

} // namespace IxaIsp
