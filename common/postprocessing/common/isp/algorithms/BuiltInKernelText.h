#pragma once

#include "BuiltInChains.h"

#include <memory>
#include <string>
#include <vector>

namespace IxaIsp {

class Algorithm;
class Handle;
class KernelAlgorithm;

// One block of the built-in kernel source, in the order the source holds them: either a
// hand-written source file of the library's kernel folder, filed under the name its algorithm
// compiles it under (the kernel collection's or the function's qualified name, so that the block
// is filed once whichever compiles it first), or the generated kernel of a chain.
struct BuiltInBlock
{
    enum Kind
    {
        SourceFile,
        Chain
    };

    Kind kind;
    // The block's name for a source file; the chain's name for a chain.
    std::string name;
    // The file under the kernel folder; empty for a chain.
    std::string file{};
};

// The library's blocks, in the order the source holds them: a function's file before the first
// chain that calls it. Each algorithm with device code adds its line or lines.
const std::vector<BuiltInBlock>& builtInBlocks();

// Before initialize: gives the chain's algorithm the input form its kernel was generated with.
// NotSupported when the chain reads a planar input and the algorithm is no kernel algorithm.
void applyChainInputForm(Algorithm& algorithm, const BuiltInChain& chain);

// Creates and initialises the chain's algorithm the way a configurer does, which compiles its
// kernel (and its members' kernels) for the handle's contexts.
std::shared_ptr<Algorithm> createBuiltInChain(Handle& handle, const BuiltInChain& chain);

// Files every block with the handle's "OpenCl" context, in order, each once, without opening the
// context: the text to build is then the context's sources. Gives the chains' algorithms in block
// order. NotFound for a chain the table lacks or a missing source file; InvalidState when the
// context already has a precompiled source or a block does not end with a line feed (blocks stand
// apart by an empty line).
std::vector<std::shared_ptr<KernelAlgorithm>> collectBuiltInKernelText(Handle& handle,
                                                                       const std::vector<BuiltInBlock>& blocks,
                                                                       const std::vector<BuiltInChain>& chains);

} // namespace IxaIsp
