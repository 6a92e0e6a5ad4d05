#pragma once

namespace vrprocessor {

// Automatic gain mode: 0 off, 1 limiter only, 2 intermediate automatic gain, 3 full automatic gain.
class IAgcControl
{
public:
    virtual void setMode(int mode) = 0;
    virtual int mode(int* out) = 0;
    virtual int setLevel(double level) = 0;
    virtual int level(double* out) = 0;
    virtual ~IAgcControl() = default;
};

} // namespace vrprocessor
