/*
 * Runs a query in the constructor, keeps its rows in memory and lets the caller step over them and
 * read values by name. The constructor connects before it executes and throws if either fails, so
 * an object that exists already holds its rows. next() must be called before the first read; until
 * then, and after the last row, value() finds nothing and the readers give "" or 0.
 */
#include "WmiQuery.h"

#include "WmiService.h"
#include "WmiValue.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

struct WmiQuery::Result
{
    std::vector<WmiRow> rows;
    // Index of the current row; rows.size() before the first step's answer and after the last.
    size_t current = 0;
    bool started = false;
    bool atEnd = false;

    const WmiValue* value(const std::string& name) const
    {
        return started && current < rows.size() ? rows[current].find(name) : nullptr;
    }
};

WmiQuery::WmiQuery(const std::string& query)
    : result(std::make_unique<Result>())
{
    if (!WmiService::connect()) {
        throw std::runtime_error("Failed to connect to WMI service");
    }
    std::string error;
    if (!WmiService::execute(query, result->rows, error)) {
        throw std::runtime_error("Failed to execute WMI query");
    }
}

// Defined here because unique_ptr needs the complete Result to delete it.
WmiQuery::~WmiQuery() = default;

bool WmiQuery::next()
{
    if (result->atEnd) {
        return false;
    }
    // The first call stays on row 0; later ones move on.
    if (result->started) {
        ++result->current;
    }
    result->started = true;
    result->atEnd = result->current >= result->rows.size();
    return !result->atEnd;
}

std::string WmiQuery::stringValue(const std::string& name) const
{
    const WmiValue* value = result->value(name);
    return value != nullptr && value->kind == WmiValue::Text ? value->text : std::string();
}

std::int64_t WmiQuery::integerValue(const std::string& name) const
{
    const WmiValue* value = result->value(name);
    if (value == nullptr) {
        return 0;
    }
    switch (value->kind) {
    case WmiValue::Int32:
    case WmiValue::UInt32:
        return value->number;
    case WmiValue::Text: {
        const std::string& text = value->text;
        if (text.empty()) {
            return 0;
        }
        // strtoll sets errno only on failure, so an old value must be cleared or a good number
        // would read as 0.
        errno = 0;
        char* end = nullptr;
        const long long parsed = std::strtoll(text.c_str(), &end, 10);
        // A 64-bit capacity above INT64_MAX cannot be a signed value: 0, as for any non-number.
        return errno == 0 && end != nullptr && *end == '\0' ? std::int64_t(parsed) : 0;
    }
    case WmiValue::Null:
    case WmiValue::Boolean:
        return 0;
    }
    return 0;
}
