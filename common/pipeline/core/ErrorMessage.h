#pragma once

#include <QString>
#include <string>

// An error value of the application layers: a failing function builds one, returns the
// result of warning() and its caller tests the text for emptiness (empty means success).
class ErrorMessage
{
public:
    ErrorMessage() = default;
    explicit ErrorMessage(const QString& text)
        : text(text)
    {
    }
    ErrorMessage(const char* file, int line, const char* function, const QString& text)
        : file(file)
        , line(line)
        , function(function)
        , text(text)
    {
    }

    ErrorMessage& arg(const QString& value);
    ErrorMessage& arg(int value);
    ErrorMessage& arg(const char* value);
    ErrorMessage& arg(bool value);

    // Logs the text once at warning level under "ixa.errors" with this record's log context and returns it.
    QString warning() const;

    const char* file = nullptr;
    int line = 0;
    const char* function = nullptr;
    QString text;
};

// Creates the folder an output file needs. With isPattern the path is a printf-style pattern
// of numbered files ("frame%06d.png") holding one integer conversion; a pattern with any other
// conversion is cut before its first "%". Returns an empty text on success, else the logged reason.
QString ensureFolder(const QString& path, bool isPattern);
QString ensureFolder(const std::string& path, bool isPattern);
QString ensureFolder(const char* path, bool isPattern);

// Turns a failed write below path into a reason the user can act on; fallback when none is found.
QString describeWriteError(const QString& path, const QString& fallback);
