#pragma once

namespace vrprocessor {

// Mode of the gain estimation and the gain it last estimated.
class IGainEstimationControl
{
public:
    virtual void setMode(int mode) = 0;
    virtual void mode(int* out) = 0;
    virtual void gain(double* out) = 0;
    virtual ~IGainEstimationControl() = default;
};

} // namespace vrprocessor
