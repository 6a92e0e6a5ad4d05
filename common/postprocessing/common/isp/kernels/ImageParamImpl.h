#pragma once

#include "Format.h"
#include "ParamImpl.h"

namespace IxaIsp {

// An image parameter with the format it was declared with and the format of the image it holds.
// Holding an image and having been given one are told apart: a settings pool that holds only a
// format yields a fresh host image of that format, which is held but was not supplied.
class ImageParamImpl : public ParamImpl<std::shared_ptr<Image>>
{
public:
    ImageParamImpl();
    explicit ImageParamImpl(const Format& format);
    ~ImageParamImpl() override;

    int32_t getType() const override;
    void setValue(const void* bytes, size_t count) override;
    size_t getValue(const void*& bytes) const override;
    void setImage(const std::shared_ptr<Image>& image) override;
    std::shared_ptr<Image> getImage() const override;
    void copyValueTo(ParamBase& other) const override;
    void loadFromSettings(const std::shared_ptr<SettingsPool>& pool) override;
    void saveToSettings(const std::shared_ptr<SettingsPool>& pool) const override;
    void reset() override;

    void setDimensions(int32_t dimensions);
    int32_t getDimensions() const { return dimensions; }
    bool hasImage() const { return image != nullptr; }
    bool isImageSupplied() const { return image != nullptr && supplied; }
    const Format& getDeclaredFormat() const { return declaredFormat; }
    const Format& getCurrentFormat() const { return currentFormat; }

private:
    Format declaredFormat;
    Format currentFormat;
    std::shared_ptr<Image> image;
    int32_t dimensions = 0;
    bool supplied = false;
};

} // namespace IxaIsp
