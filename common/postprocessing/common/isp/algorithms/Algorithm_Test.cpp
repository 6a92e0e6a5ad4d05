/*
 * Leaves both the image and its format as they came, through empty overrides.
 */
#include "Algorithm_Test.h"

namespace IxaIsp {

Algorithm_Test::Algorithm_Test()
    : SingleFrameAlgorithm(1)
{
}

Algorithm_Test::~Algorithm_Test() = default;

void Algorithm_Test::setup() {}

void Algorithm_Test::processImageInPlace(const std::shared_ptr<Image>&) {}

} // namespace IxaIsp
