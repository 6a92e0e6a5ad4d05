/*
 * Declares the family of exceptions the library throws, one class for each kind of failure on a
 * common std::exception base. Two macros generate the classes: one sort carries only its default
 * text, the other also accepts a printf-style format. Exception.cpp supplies the constructors and
 * destructors through a matching pair of macros, so a new kind needs an entry in both files.
 */
#pragma once

#include <cstdarg>
#include <exception>
#include <string>

#if defined(__GNUC__)
// For a member function the implicit object counts as argument 1, so (2, 3) names the format
// string and the first value after it.
#define IXAISP_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
// Other compilers get no format checking, but the declarations still compile.
#define IXAISP_PRINTF(fmtIndex, firstArg)
#endif

namespace IxaIsp {
namespace Exceptions {

// Base of every failure the library reports. Callers outside the library catch std::exception and
// show what(); the class tells the kind of failure, the text what happened.
class Exception : public std::exception
{
public:
    // Leaves both strings empty; the formatted constructors pass through it before formatMessage()
    // sets the text.
    Exception() = default;
    Exception(const Exception& other) = default;
    Exception& operator=(const Exception& other) = default;
    ~Exception() override;

    const char* what() const noexcept override;

protected:
    // defaultText must not be null, since a std::string is built from it.
    explicit Exception(const char* defaultText);
    // printf-style formatting into at most 255 characters.
    void formatMessage(const char* format, va_list args);

    std::string message;
    // Wins over message in what() when it is not empty.
    std::string overrideText;
};

#define IXAISP_DECLARE_EXCEPTION(Name)                                                                                 \
    class Name : public Exception                                                                                      \
    {                                                                                                                  \
    public:                                                                                                            \
        Name();                                                                                                        \
        Name(const Name& other) = default;                                                                             \
        Name& operator=(const Name& other) = default;                                                                  \
        ~Name() override;                                                                                              \
    };

// The explicit keyword keeps a plain string from turning into an exception by implicit conversion.
#define IXAISP_DECLARE_FORMATTED_EXCEPTION(Name)                                                                       \
    class Name : public Exception                                                                                      \
    {                                                                                                                  \
    public:                                                                                                            \
        Name();                                                                                                        \
        explicit Name(const char* format, ...) IXAISP_PRINTF(2, 3);                                                    \
        Name(const Name& other) = default;                                                                             \
        Name& operator=(const Name& other) = default;                                                                  \
        ~Name() override;                                                                                              \
    };

// The sort of macro chosen here must match the one in Exception.cpp; otherwise the format
// constructor lacks either its definition or its declaration.
IXAISP_DECLARE_FORMATTED_EXCEPTION(InternalError)
IXAISP_DECLARE_FORMATTED_EXCEPTION(InvalidArg)
IXAISP_DECLARE_EXCEPTION(InvalidCast)
IXAISP_DECLARE_FORMATTED_EXCEPTION(InvalidState)
IXAISP_DECLARE_FORMATTED_EXCEPTION(NotFound)
IXAISP_DECLARE_EXCEPTION(NotImplemented)
IXAISP_DECLARE_FORMATTED_EXCEPTION(NotSupported)
IXAISP_DECLARE_FORMATTED_EXCEPTION(OutOfMemory)
IXAISP_DECLARE_FORMATTED_EXCEPTION(OutOfRange)

#undef IXAISP_DECLARE_EXCEPTION
#undef IXAISP_DECLARE_FORMATTED_EXCEPTION

} // namespace Exceptions
} // namespace IxaIsp
