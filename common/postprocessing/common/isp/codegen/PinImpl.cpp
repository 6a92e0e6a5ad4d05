/*
 * Implements a pin that carries an image rather than bytes: its pin type decides the kind and type
 * it reports, while the byte-value and settings calls all throw NotSupported.
 */
#include "PinImpl.h"

#include "Exception.h"

namespace IxaIsp {

PinImpl<float4>::PinImpl()
    : ParamBase(ParamKind::Unset)
{
}

PinImpl<float4>::~PinImpl() = default;

int32_t PinImpl<float4>::getKind() const
{
    // A coordinate pin reports its own kind whatever was set; the other pin types report the
    // stored one.
    return pinType == Coordinate ? static_cast<int32_t>(ParamKind::CoordinatePin) : kind;
}

int32_t PinImpl<float4>::getType() const
{
    switch (pinType) {
    case Value:
    case Reference:
        return ParamType::Float4;
    case Image2d:
        return ParamType::Image2d;
    case Coordinate:
        return ParamType::Int2;
    default:
        // setPinType takes any integer unchecked, so a value outside the enum first fails here.
        throw Exceptions::NotSupported("Unsupported pin type");
    }
}

bool PinImpl<float4>::isByReference() const
{
    return pinType == Reference;
}

void PinImpl<float4>::setValue(const void*, size_t)
{
    throw Exceptions::NotSupported();
}

size_t PinImpl<float4>::getValue(const void*&) const
{
    throw Exceptions::NotSupported();
}

void PinImpl<float4>::setImage(const std::shared_ptr<Image>& newImage)
{
    image = newImage;
}

std::shared_ptr<Image> PinImpl<float4>::getImage() const
{
    if (!image) {
        throw Exceptions::InvalidState("Image not set");
    }
    return image;
}

void PinImpl<float4>::copyValueTo(ParamBase& other) const
{
    // Passes the field directly, not through getImage(), so an unset image is handed on as null
    // instead of throwing.
    other.setImage(image);
}

void PinImpl<float4>::loadFromSettings(const std::shared_ptr<SettingsPool>&)
{
    throw Exceptions::NotSupported();
}

void PinImpl<float4>::saveToSettings(const std::shared_ptr<SettingsPool>&) const
{
    throw Exceptions::NotSupported();
}

void PinImpl<float4>::reset()
{
    image.reset();
}

} // namespace IxaIsp
