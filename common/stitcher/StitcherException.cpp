/*
 * Turns a non-zero status into one critical log line and a thrown StitcherException that carries
 * the code.
 */
#include "StitcherException.h"

#include "OpenCLException.h"
#include "StitcherLogging.h"

#include <QDebug>

const char* StitcherException::what() const noexcept
{
    // The text is the same for every code, so a catcher reads the code field to tell failures
    // apart.
    return "Stitcher exception happened";
}

const char* StitcherException::openCLErrorName(int32_t code)
{
    if (code == 0) {
        return "CL_SUCCESS";
    }
    // This code lies below -68, so the range test further down would call it unknown.
    if (code == -1001) {
        return "CL_PLATFORM_NOT_FOUND_KHR";
    }
    if (code > 0 || code < -68) {
        return "Unknown OpenCL error";
    }
    // Within the 1.2 range only -20 to -29 have no name: OpenCL leaves them unassigned.
    const char* name = openCLStatusName(code);
    return name != nullptr ? name : "";
}

void checkStitcherError(int32_t code, QString where, QString what)
{
    if (code == 0) {
        return;
    }
    qCCritical(lcStitcher) << "FATAL ERROR: " << code << " (" << StitcherException::openCLErrorName(code) << ") "
                           << where << what;
    throw StitcherException(code);
}

void checkStitcherCondition(bool ok, QString text)
{
    if (!ok) {
        checkStitcherError(1, std::move(text), QString());
    }
}
