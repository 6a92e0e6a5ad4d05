#include "SoundLibraryLog.h"

#include "AudioLogging.h"
#include "SharedLibrary.h"

#include <QDebug>
#include <alsa/asoundlib.h>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

// printf-style text of alsa-lib's message, whatever its length.
std::string formatted(const char* format, va_list arguments)
{
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length <= 0) {
        return std::string();
    }
    std::string text(size_t(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(size_t(length));
    return text;
}

// May be called on any thread that uses alsa-lib (PortAudio's stream thread among them); Qt's log
// functions are thread-safe. Worded like alsa-lib's own line, so that the log reads the same.
void alsaMessage(const char* file, int line, const char* function, int error, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatted(format, arguments);
    va_end(arguments);
    QString message = QStringLiteral("ALSA lib %1:%2:(%3) %4")
                          .arg(QString::fromLocal8Bit(file))
                          .arg(line)
                          .arg(QString::fromLocal8Bit(function), QString::fromLocal8Bit(text.c_str()));
    if (error != 0) {
        message += QStringLiteral(": ") + QString::fromLocal8Bit(snd_strerror(error));
    }
    qCWarning(lcAudio).noquote() << message;
}

void jackError(const char* text)
{
    qCWarning(lcAudio).noquote() << "JACK:" << QString::fromLocal8Bit(text);
}

void jackInfo(const char* text)
{
    qCInfo(lcAudio).noquote() << "JACK:" << QString::fromLocal8Bit(text);
}

// libjack's setters, as the client library declares them.
using JackMessageFunction = void (*)(const char*);
using JackSetMessageFunction = void (*)(JackMessageFunction);

// Kept open for the rest of the process: libjack keeps the functions set here only while it stays
// loaded, and PortAudio, which links it, may be the only other user.
SharedLibrary& jackLibrary()
{
    static SharedLibrary library;
    return library;
}

bool takeJackMessages()
{
    SharedLibrary& library = jackLibrary();
    if (!library.open({"libjack.so.0", "libjack.so"})) {
        return false;
    }
    const auto setError = library.resolve<JackSetMessageFunction>("jack_set_error_function");
    const auto setInfo = library.resolve<JackSetMessageFunction>("jack_set_info_function");
    if (setError == nullptr || setInfo == nullptr) {
        library.close();
        return false;
    }
    setError(&jackError);
    setInfo(&jackInfo);
    return true;
}

std::once_flag installed;
bool jackTaken = false;

} // namespace

void SoundLibraryLog::install()
{
    std::call_once(installed, [] {
        snd_lib_error_set_handler(&alsaMessage);
        jackTaken = takeJackMessages();
    });
}

bool SoundLibraryLog::jackMessagesTaken()
{
    return jackTaken;
}
