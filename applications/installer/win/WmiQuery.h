#pragma once

#include <cstdint>
#include <memory>
#include <string>

// One management query with its result rows, walked with next() and read property by property.
// Created, walked and destroyed on one thread; several may be open at once.
class WmiQuery
{
public:
    // Runs the query; std::runtime_error "Failed to connect to WMI service" when the system
    // cannot be read, "Failed to execute WMI query" for a query that cannot run (bad form,
    // unknown class or property).
    explicit WmiQuery(const std::string& query);
    ~WmiQuery();
    WmiQuery(const WmiQuery&) = delete;
    WmiQuery& operator=(const WmiQuery&) = delete;

    // Steps to the next row; true while a row is current.
    bool next();

    // Of the current row: the text of a text property, else "" (null, other types, no row).
    std::string stringValue(const std::string& name) const;
    // 32-bit integers sign- or zero-extended by their type, texts read as decimal 64-bit
    // integers (0 when they are not one), everything else 0.
    std::int64_t integerValue(const std::string& name) const;
    std::int64_t longLongValue(const std::string& name) const { return integerValue(name); }
    // The low 32 bits of integerValue.
    std::int32_t intValue(const std::string& name) const { return std::int32_t(std::uint32_t(integerValue(name))); }
    std::uint32_t uintValue(const std::string& name) const { return std::uint32_t(integerValue(name)); }

private:
    struct Result;
    std::unique_ptr<Result> result;
};
