#pragma once

#include "Exception.h"
#include "ParamBase.h"
#include "SettingsPool.h"

#include <cstring>
#include <memory>
#include <type_traits>
#include <typeinfo>

namespace IxaIsp {

template <class T>
struct ParamTypeOf;
template <>
struct ParamTypeOf<bool>
{
    static constexpr int32_t value = ParamType::Bool;
};
template <>
struct ParamTypeOf<int>
{
    static constexpr int32_t value = ParamType::Int;
};
template <>
struct ParamTypeOf<float>
{
    static constexpr int32_t value = ParamType::Float;
};
template <>
struct ParamTypeOf<std::shared_ptr<Image>>
{
    static constexpr int32_t value = ParamType::Image2d;
};

// A value parameter with a default. Values cross the untyped setValue/getValue boundary as the
// bytes of a T; a shared pointer is assigned as an object there, never copied byte by byte, so its
// reference count stays right.
template <class T>
class ParamImpl : public ParamBase
{
public:
    ParamImpl()
        : ParamBase(ParamKind::Parameter)
    {
    }
    ParamImpl(const T& value, const T& defaultValue)
        : ParamBase(ParamKind::Parameter)
        , value(value)
        , defaultValue(defaultValue)
    {
    }
    ~ParamImpl() override = default;

    int32_t getType() const override { return ParamTypeOf<T>::value; }

    void setValue(const void* bytes, size_t count) override
    {
        if (count != sizeof(T) || bytes == nullptr) {
            throw Exceptions::InvalidArg();
        }
        if constexpr (std::is_trivially_copyable<T>::value) {
            std::memcpy(&value, bytes, sizeof(T));
        } else {
            value = *static_cast<const T*>(bytes);
        }
    }

    size_t getValue(const void*& bytes) const override
    {
        bytes = &value;
        return sizeof(T);
    }

    void setImage(const std::shared_ptr<Image>&) override { throw Exceptions::NotSupported(); }
    std::shared_ptr<Image> getImage() const override { throw Exceptions::NotSupported(); }

    void copyValueTo(ParamBase& other) const override
    {
        // The same class takes the value by assignment; any other goes through its setValue,
        // which checks the size.
        if (auto* same = dynamic_cast<ParamImpl<T>*>(&other); same != nullptr && typeid(*same) == typeid(*this)) {
            same->value = value;
            return;
        }
        other.setValue(&value, sizeof(T));
    }

    void loadFromSettings(const std::shared_ptr<SettingsPool>& pool) override
    {
        T loaded{};
        if (pool && pool->tryGet(getName(false), loaded)) {
            value = loaded;
        } else {
            value = defaultValue;
        }
    }

    void saveToSettings(const std::shared_ptr<SettingsPool>& pool) const override
    {
        if constexpr (std::is_same<T, std::shared_ptr<Image>>::value) {
            if (!value) {
                return;
            }
        }
        pool->set(getName(false), value);
    }

    void reset() override { value = defaultValue; }

    const T& get() const { return value; }
    void set(const T& newValue) { value = newValue; }
    const T& getDefault() const { return defaultValue; }
    void setDefault(const T& newDefault) { defaultValue = newDefault; }

protected:
    T value{};
    T defaultValue{};
};

} // namespace IxaIsp
