/*
 * Common interface for parameters of different types: values cross it as raw bytes with a count or
 * as an image, while each concrete type supplies its own type code, storage and settings access,
 * and the base keeps just the kind and an optional link.
 */
#pragma once

#include "ItemBase.h"
#include "ParamTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace IxaIsp {

class Image;
class SettingsPool;

// A typed value that an algorithm declares: a setting, a pin or a kernel argument.
class ParamBase : public ItemBase
{
public:
    explicit ParamBase(int32_t kind);
    ~ParamBase() override;

    virtual int32_t getKind() const;
    virtual int32_t getType() const = 0;
    virtual bool isByReference() const;
    virtual void setValue(const void* bytes, size_t count) = 0;
    virtual size_t getValue(const void*& bytes) const = 0;
    virtual void setImage(const std::shared_ptr<Image>& image) = 0;
    virtual std::shared_ptr<Image> getImage() const = 0;
    virtual void copyValueTo(ParamBase& other) const = 0;
    virtual void loadFromSettings(const std::shared_ptr<SettingsPool>& pool) = 0;
    virtual void saveToSettings(const std::shared_ptr<SettingsPool>& pool) const = 0;
    virtual void reset() = 0;
    virtual void setLinkedParam(const std::shared_ptr<ParamBase>& param);
    virtual std::shared_ptr<ParamBase> getLinkedParam() const;
    virtual bool hasLinkedParam() const;
    // Decided from getType alone, and true for Buffer and Planar16 as well as for the three image
    // types.
    virtual bool isImage() const;
    virtual void setKind(int32_t kind);

protected:
    int32_t kind;

private:
    // The link shares ownership of its target, so parameters linked in a ring would keep each
    // other alive.
    std::shared_ptr<ParamBase> linkedParam;
};

} // namespace IxaIsp
