/*
 * Builds the text that a library failure carries and defines the concrete classes through two
 * macros. A default constructor stores a fixed text; a formatted constructor starts from an empty
 * base and has formatMessage() fill it printf-style. what() then picks between the two strings of
 * the base.
 */
#include "Exception.h"

#include <cstdio>

namespace IxaIsp {
namespace Exceptions {

namespace {
constexpr int MessageCapacity = 256;
}

Exception::Exception(const char* defaultText)
    : message(defaultText)
{
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept
{
    // The pointer belongs to this object and holds only while it lives unchanged; a non-empty
    // overrideText hides message.
    return overrideText.empty() ? message.c_str() : overrideText.c_str();
}

void Exception::formatMessage(const char* format, va_list args)
{
    // The string must already hold 256 characters, because vsnprintf writes into its storage
    // through &message[0].
    message.assign(MessageCapacity, ' ');
    const int length = std::vsnprintf(&message[0], MessageCapacity, format, args);
    if (length > 0) {
        // vsnprintf returns the untruncated length: 20 keeps 20 characters, while 300 keeps the
        // 255 that fit before the terminating zero.
        message.resize(length < MessageCapacity ? static_cast<size_t>(length) : MessageCapacity - 1);
    } else {
        // Reached for empty output and for a formatting error; both leave an empty text.
        message.clear();
    }
    message.shrink_to_fit();
}

#define IXAISP_DEFINE_EXCEPTION(Name, text)                                                                            \
    Name::Name()                                                                                                       \
        : Exception(text)                                                                                              \
    {                                                                                                                  \
    }                                                                                                                  \
    Name::~Name() = default;

// A single string argument also takes the formatted constructor, so a literal percent sign in it
// must be doubled.
#define IXAISP_DEFINE_FORMATTED_EXCEPTION(Name, text)                                                                  \
    IXAISP_DEFINE_EXCEPTION(Name, text)                                                                                \
    Name::Name(const char* format, ...)                                                                                \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        formatMessage(format, args);                                                                                   \
        va_end(args);                                                                                                  \
    }

IXAISP_DEFINE_FORMATTED_EXCEPTION(InternalError, "Internal error")
IXAISP_DEFINE_FORMATTED_EXCEPTION(InvalidArg, "Invalid argument")
IXAISP_DEFINE_EXCEPTION(InvalidCast, "Invalid cast")
IXAISP_DEFINE_FORMATTED_EXCEPTION(InvalidState, "Invalid state")
IXAISP_DEFINE_FORMATTED_EXCEPTION(NotFound, "Not found")
IXAISP_DEFINE_EXCEPTION(NotImplemented, "Not implemented")
IXAISP_DEFINE_FORMATTED_EXCEPTION(NotSupported, "Not supported")
IXAISP_DEFINE_FORMATTED_EXCEPTION(OutOfMemory, "Out of memory")
IXAISP_DEFINE_FORMATTED_EXCEPTION(OutOfRange, "Out of range")

} // namespace Exceptions
} // namespace IxaIsp
