#pragma once

#include "AlgorithmFactory.h"
#include "KernelAlgorithm.h"

#include <memory>

namespace IxaIsp {

// A colour through a three-dimensional table supplied as "data". Not in the built-in kernel
// source: it runs where its source file is compiled. Without a table in the frame it applies an
// identity cube, which only clamps to 0..1.
class Algorithm_ColorCube : public KernelAlgorithm
{
public:
    Algorithm_ColorCube();
    ~Algorithm_ColorCube() override;

    void declareFunctions(KernelBuilder& builder) override;
    void bindArguments() override;

private:
    PinHandle in;
    PinHandle out;
    std::shared_ptr<ImageParamImpl> data;
    std::shared_ptr<Image> identity;
    std::shared_ptr<FuncImpl> function;
};

using AlgorithmFactory_ColorCube = AlgorithmFactoryFor<Algorithm_ColorCube>;

} // namespace IxaIsp
