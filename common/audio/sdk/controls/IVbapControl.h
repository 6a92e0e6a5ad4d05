#pragma once

namespace vrprocessor {

// Smoothing of the VBAP gains, 0 to 1.
class IVbapControl
{
public:
    virtual int setSmoothing(double smoothing) = 0;
    virtual int smoothing(double* out) = 0;
    virtual ~IVbapControl() = default;
};

} // namespace vrprocessor
