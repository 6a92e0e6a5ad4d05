#pragma once

#include "AlgorithmBase.h"

namespace IxaIsp {

// An algorithm that sees all its input tickets at once and keeps its own frame history.
class MultiFrameAlgorithm : public AlgorithmBase
{
public:
    MultiFrameAlgorithm();
    ~MultiFrameAlgorithm() override;

    void process(InputContainer& inputs, OutputContainer& outputs) override;
    virtual void processFrames(InputContainer& inputs, OutputContainer& outputs) = 0;
};

} // namespace IxaIsp
