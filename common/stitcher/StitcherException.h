#pragma once

#include <QString>
#include <cstdint>
#include <exception>

// The stitcher's one error type. The code is what failed: an OpenCL status, the OR of several
// statuses of one launch, or one of the stitcher's own small positive codes.
class StitcherException : public std::exception
{
public:
    explicit StitcherException(int32_t code)
        : code(code)
    {
    }
    ~StitcherException() override = default;
    const char* what() const noexcept override;

    int32_t code;
};

// The name of an OpenCL status; "Unknown OpenCL error" outside the 1.2 range.
const char* openCLErrorName(int32_t code);

// Code 0 does nothing; any other code writes one critical "FATAL ERROR: " line and throws.
void checkStitcherError(int32_t code, QString where, QString what);

// A failed condition is code 1 with the text as where.
void checkStitcherCondition(bool ok, QString text);
