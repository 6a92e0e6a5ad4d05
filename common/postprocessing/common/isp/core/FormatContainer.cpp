/*
 * Keeps one format per pin in separate input and output maps; a missing input pin throws, while a
 * missing output pin gives null for the caller to judge.
 */
#include "FormatContainer.h"

#include "Exception.h"

namespace IxaIsp {

FormatContainer::FormatContainer() = default;
FormatContainer::~FormatContainer() = default;

const Format& FormatContainer::getInputFormat(const std::string& pin) const
{
    auto found = inputFormats.find(pin);
    if (found == inputFormats.end()) {
        throw Exceptions::NotFound("Input format not found");
    }
    return found->second;
}

void FormatContainer::setInputFormat(const std::string& pin, const Format& format)
{
    // Overwrites in place, so a reference obtained earlier from getInputFormat then shows the new
    // format.
    inputFormats[pin] = format;
}

void FormatContainer::setOutputFormat(const std::string& pin, const Format& format)
{
    outputFormats[pin] = format;
}

const Format* FormatContainer::findOutputFormat(const std::string& pin) const
{
    auto found = outputFormats.find(pin);
    return found == outputFormats.end() ? nullptr : &found->second;
}

bool FormatContainer::isConfigured() const
{
    // One entry on each side is enough; pin names are not compared.
    return !inputFormats.empty() && !outputFormats.empty();
}

} // namespace IxaIsp
