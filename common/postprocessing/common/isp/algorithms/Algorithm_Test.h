#pragma once

#include "SingleFrameAlgorithm.h"

namespace IxaIsp {

// The smallest complete algorithm: hands the frame on its "Input" pin on unchanged on its "Output"
// pin, for trying out pipes, connections, settings and enabling. Works in place and has no kernel.
class Algorithm_Test : public SingleFrameAlgorithm
{
public:
    Algorithm_Test();
    ~Algorithm_Test() override;

    // The output format stays the input's.
    void setup() override;
    void processImageInPlace(const std::shared_ptr<Image>& image) override;
};

} // namespace IxaIsp
