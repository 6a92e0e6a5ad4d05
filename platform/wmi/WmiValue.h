#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One property value of a management row, typed as the management service types it: 64-bit
// integers travel as text, as the service delivers them.
struct WmiValue
{
    enum Kind
    {
        Null,
        Text,
        Int32,
        UInt32,
        Boolean,
    };

    Kind kind = Null;
    std::string text;
    std::int64_t number = 0;

    static WmiValue null() { return {}; }
    static WmiValue ofText(std::string value) { return {Text, std::move(value), 0}; }
    static WmiValue ofInt32(std::int32_t value) { return {Int32, {}, value}; }
    static WmiValue ofUInt32(std::uint32_t value) { return {UInt32, {}, std::int64_t(value)}; }
    static WmiValue ofBoolean(bool value) { return {Boolean, {}, value ? 1 : 0}; }
};

// One row of a management class: its properties in order, names compared without case.
class WmiRow
{
public:
    void set(const std::string& name, WmiValue value);
    // The named property, or null when the row has none.
    const WmiValue* find(const std::string& name) const;
    const std::vector<std::pair<std::string, WmiValue>>& properties() const { return values; }

private:
    std::vector<std::pair<std::string, WmiValue>> values;
};

bool equalsIgnoringCase(const std::string& a, const std::string& b);
