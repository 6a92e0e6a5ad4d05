// Out-of-line destructors of the interfaces, so that each has one home for its vtable.
#include "Algorithm.h"
#include "AlgorithmContainer.h"
#include "Compiler.h"
#include "Context.h"
#include "DataTransfer.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext.h"
#include "ImagePool.h"
#include "InputContainer.h"
#include "OutputContainer.h"
#include "PinContainer.h"

namespace IxaIsp {

Handle::~Handle() = default;
Context::~Context() = default;
Compiler::~Compiler() = default;
DataTransfer::~DataTransfer() = default;
ImageContext::~ImageContext() = default;
Image::~Image() = default;
ImagePool::~ImagePool() = default;
AlgorithmContainer::~AlgorithmContainer() = default;
Algorithm::~Algorithm() = default;
PinContainer::~PinContainer() = default;
InputContainer::~InputContainer() = default;
OutputContainer::~OutputContainer() = default;

} // namespace IxaIsp
