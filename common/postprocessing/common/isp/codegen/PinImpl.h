#pragma once

#include "ParamBase.h"

namespace IxaIsp {

template <class T>
class PinImpl;

// An algorithm pin as kernel code sees it: a float4 value (by value or by reference), a 2-D image
// or an int2 coordinate.
template <>
class PinImpl<float4> : public ParamBase
{
public:
    enum PinType : int32_t
    {
        Value = 0,
        Reference = 1,
        Image2d = 2,
        Coordinate = 3
    };

    PinImpl();
    ~PinImpl() override;

    int32_t getKind() const override;
    int32_t getType() const override;
    bool isByReference() const override;
    void setValue(const void* bytes, size_t count) override;
    size_t getValue(const void*& bytes) const override;
    void setImage(const std::shared_ptr<Image>& image) override;
    std::shared_ptr<Image> getImage() const override;
    void copyValueTo(ParamBase& other) const override;
    void loadFromSettings(const std::shared_ptr<SettingsPool>& pool) override;
    void saveToSettings(const std::shared_ptr<SettingsPool>& pool) const override;
    void reset() override;

    void setPinType(int32_t type) { pinType = type; }
    int32_t getPinType() const { return pinType; }

private:
    int32_t pinType = Value;
    std::shared_ptr<Image> image;
};

using Pin = PinImpl<float4>;

} // namespace IxaIsp
