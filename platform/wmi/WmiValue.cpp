/*
 * Keeps a row's properties in a vector searched from the front, which preserves their order and
 * lets names match in any case.
 */
#include "WmiValue.h"

#include <algorithm>
#include <cctype>

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

void WmiRow::set(const std::string& name, WmiValue value)
{
    for (auto& entry : values) {
        if (equalsIgnoringCase(entry.first, name)) {
            // Keeps the property's place and first spelling.
            entry.second = std::move(value);
            return;
        }
    }
    values.emplace_back(name, std::move(value));
}

const WmiValue* WmiRow::find(const std::string& name) const
{
    for (const auto& entry : values) {
        if (equalsIgnoringCase(entry.first, name)) {
            return &entry.second;
        }
    }
    return nullptr;
}
