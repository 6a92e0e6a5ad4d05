/*
 * Fills an OpenCL context's source list by working through an ordered table of blocks. A
 * source-file block goes through a short-lived kernel collection, while a chain block builds and
 * initialises the chain's algorithm, whose kernel text lands in the same list as a side effect.
 * The context's list is the state both paths share and is the real result, so the order of the
 * table decides the order of the text. After each block the texts it added are checked before the
 * next block runs.
 */
#include "BuiltInKernelText.h"

#include "Algorithm.h"
#include "Context_OpenCl.h"
#include "Exception.h"
#include "Handle.h"
#include "KernelAlgorithm.h"
#include "KernelCollectionImpl.h"

namespace IxaIsp {

namespace {

// The one algorithm type whose chains may have members; createBuiltInChain compares a chain's type
// name with it.
const char* const CombinedTypeName = "CombinedAlgorithm";

} // namespace

// Made on the first call and kept for the life of the program, so the reference stays valid. The
// trailing numbers are not vector indices, because some neighbouring lines share one:
// InvEncodingFpn is entry 15 of the vector but carries 14, like FixedPatternNoise before it, and
// separateComponents at entry 16 carries 15. A line that adds a block to the source therefore
// shifts the numbers of the lines after it.
const std::vector<BuiltInBlock>& builtInBlocks()
{
    // One block a line with its number in the built-in source's block table.
    // clang-format off
    static const std::vector<BuiltInBlock> blocks = {
        {BuiltInBlock::SourceFile, "pixels8", "pixels8.cl"},                                         // 0
        {BuiltInBlock::SourceFile, "DataConversion", "algorithm_dataconversion.cl"},                 // 1
        {BuiltInBlock::SourceFile, "depthToYCbCr", "algorithm_depthtoycbcr.cl"},                     // 2
        {BuiltInBlock::Chain, "DepthToYCbCr"},                                                       // 3
        {BuiltInBlock::SourceFile, "rgbToHsv", "algorithm_rgbtohsv.cl"},                             // 4
        {BuiltInBlock::Chain, "RgbToHsv"},                                                           // 5
        {BuiltInBlock::SourceFile, "sharpen", "algorithm_sharpen.cl"},                               // 6
        {BuiltInBlock::SourceFile, "hsvToRgb", "algorithm_hsvtorgb.cl"},                             // 7
        {BuiltInBlock::Chain, "HsvToRgb"},                                                           // 8
        {BuiltInBlock::SourceFile, "deadPixelRemoval", "algorithm_deadpixelremoval.cl"},             // 9
        {BuiltInBlock::SourceFile, "temporalNoiseFilter", "algorithm_temporalnoisefilter.cl"},       // 10
        {BuiltInBlock::SourceFile, "inverseEncodingMapping", "algorithm_inverseencodingmapping.cl"}, // 11
        {BuiltInBlock::Chain, "InverseEncodingMapping"},                                             // 12
        {BuiltInBlock::SourceFile, "fixedPatternNoise", "algorithm_fixedpatternnoise.cl"},           // 13
        {BuiltInBlock::Chain, "FixedPatternNoise"},                                                  // 14
        {BuiltInBlock::Chain, "InvEncodingFpn"},                                                     // 14
        {BuiltInBlock::SourceFile, "separateComponents", "algorithm_separatecomponents.cl"},         // 15
        {BuiltInBlock::SourceFile, "EndiannessConversion", "algorithm_endiannessconversion.cl"},     // 16
        {BuiltInBlock::SourceFile, "levels", "algorithm_levels.cl"},                                 // 17
        {BuiltInBlock::Chain, "Levels"},                                                             // 18
        {BuiltInBlock::Chain, "InvEncodingFpnLevels"},                                               // 18
        {BuiltInBlock::SourceFile, "SpatialNoiseFilter", "algorithm_spatialnoisefilter.cl"},         // 19
        {BuiltInBlock::SourceFile, "gainMap", "algorithm_gainmap.cl"},                               // 20
        {BuiltInBlock::Chain, "GainMap"},                                                            // 21
        {BuiltInBlock::SourceFile, "cfai", "algorithm_cfai.cl"},                                     // 22
        {BuiltInBlock::SourceFile, "colorMatrix", "algorithm_colormatrix.cl"},                       // 23
        {BuiltInBlock::Chain, "ColorMatrix"},                                                        // 24
        {BuiltInBlock::SourceFile, "gamma", "algorithm_gamma.cl"},                                   // 25
        {BuiltInBlock::Chain, "Gamma"},                                                              // 26
        {BuiltInBlock::SourceFile, "rgbToYuv", "algorithm_rgbtoyuv.cl"},                             // 27
        {BuiltInBlock::Chain, "RgbToYuv"},                                                           // 28
        {BuiltInBlock::Chain, "CcmGammaRgbToYuv"},                                                   // 28
        {BuiltInBlock::SourceFile, "chromaSubsample", "algorithm_chromasubsample.cl"},               // 29
        {BuiltInBlock::SourceFile, "ChromaNoiseFilter", "algorithm_chromanoisefilter.cl"},           // 30
        {BuiltInBlock::SourceFile, "yuvToRgbSubsampled", "algorithm_yuvtorgb.cl"},                   // 31
        {BuiltInBlock::Chain, "YuvToRgb"},                                                           // 32
        {BuiltInBlock::SourceFile, "hueSaturationValue", "algorithm_huesaturationvalue.cl"},         // 33
        {BuiltInBlock::Chain, "HueSaturationValue"},                                                 // 34
        {BuiltInBlock::Chain, "YuvToRgbHsv"},                                                        // 34
        {BuiltInBlock::SourceFile, "mask", "algorithm_mask.cl"},                                     // 35
        {BuiltInBlock::Chain, "Mask"},                                                               // 36
        {BuiltInBlock::SourceFile, "rgbToYCbCr", "algorithm_rgbtoycbcr.cl"},                         // 37
        {BuiltInBlock::Chain, "RgbToYCbCr"},                                                         // 38
        {BuiltInBlock::SourceFile, "imageDataConversion", "algorithm_imagedataconversion.cl"},       // 39
        {BuiltInBlock::Chain, "ConvertImageOutput"},                                                 // 40
        {BuiltInBlock::Chain, "HsvToRgbMask"},                                                       // 40
        {BuiltInBlock::SourceFile, "dewarp", "algorithm_dewarp.cl"},                                 // 41
        {BuiltInBlock::SourceFile, "scaler", "algorithm_scaler.cl"},                                 // 42
        {BuiltInBlock::Chain, "PreviewPipe"},                                                        // 43
        {BuiltInBlock::Chain, "HqPreviewPipe"},                                                      // 43
        {BuiltInBlock::Chain, "PreviewPipePlanar"},                                                  // 43
        {BuiltInBlock::Chain, "RemotePipe"},                                                         // 43
        {BuiltInBlock::Chain, "InverseGamma"},                                                       // 43
        {BuiltInBlock::Chain, "GammaRgbToYuv"},                                                      // 43
        {BuiltInBlock::Chain, "YuvToRgbHsvRgb"},                                                     // 43
        {BuiltInBlock::Chain, "HsvToRgbRgb"},                                                        // 43
        {BuiltInBlock::SourceFile, "solidColor", "algorithm_solidcolor.cl"},                         // 44
        {BuiltInBlock::SourceFile, "subsample", "algorithm_subsample.cl"},                           // 45
    };
    // clang-format on
    return blocks;
}

// Sets both flags together or leaves the algorithm untouched. It must run before the algorithm is
// initialised, since the form has to be known when the kernel is generated.
void applyChainInputForm(Algorithm& algorithm, const BuiltInChain& chain)
{
    // With neither flag set there is nothing to apply, so an algorithm that is not a kernel
    // algorithm passes here without an error.
    if (!chain.planarInput && !chain.planarTwin) {
        return;
    }
    // The setters belong to KernelAlgorithm, so the type is tested at run time. A null result
    // means that the planar form cannot be honoured, and the chain is refused rather than built
    // with another input form.
    auto* kernel = dynamic_cast<KernelAlgorithm*>(&algorithm);
    if (kernel == nullptr) {
        throw Exceptions::NotSupported("Chain %s cannot read a planar input", chain.name.c_str());
    }
    // Both values are written even when only one is true: a chain with just planarTwin set also
    // sets planarInput to false explicitly.
    kernel->setPlanarInput(chain.planarInput);
    kernel->setPlanarTwin(chain.planarTwin);
}

// Works in a fixed order: create, name, set the input form, add and connect members, and
// initialise last.
std::shared_ptr<Algorithm> createBuiltInChain(Handle& handle, const BuiltInChain& chain)
{
    std::shared_ptr<Algorithm> algorithm = handle.createAlgorithm(chain.typeName);
    algorithm->setInstanceName(chain.name);
    applyChainInputForm(*algorithm, chain);
    // Members are wired as one straight line in table order: members A, B and C give the
    // connections A to B and B to C. A single member gets no connection.
    if (chain.typeName == CombinedTypeName) {
        for (size_t i = 0; i < chain.members.size(); ++i) {
            const BuiltInChainMember& member = chain.members[i];
            std::shared_ptr<Algorithm> made = handle.createAlgorithm(member.typeName);
            made->setInstanceName(member.instanceName);
            // Registered under its instance name, which is the name connect uses below, so both
            // ends of a connection have been added before it is made. Instance names therefore
            // need to differ within a chain.
            algorithm->addAlgorithm(made, member.instanceName);
            // The first member has no predecessor; without this test i - 1 would wrap around to a
            // huge index.
            if (i > 0) {
                algorithm->connect(chain.members[i - 1].instanceName, member.instanceName);
            }
        }
    } else if (!chain.members.empty()) {
        // Members on any other type would otherwise be dropped silently, and the kernel would lack
        // the steps that the chain table lists.
        throw Exceptions::InvalidArg("Chain %s of type %s cannot have members", chain.name.c_str(),
                                     chain.typeName.c_str());
    }
    // Called once on the outer algorithm, after the input form and all connections are in place,
    // because this is the step that compiles the kernel from them.
    algorithm->initialize();
    return algorithm;
}

// Goes through the blocks strictly in order and stops at the first failure. Texts filed before a
// throw stay in the context, so a failed collection leaves a partly filled source list behind.
std::vector<std::shared_ptr<KernelAlgorithm>> collectBuiltInKernelText(Handle& handle,
                                                                       const std::vector<BuiltInBlock>& blocks,
                                                                       const std::vector<BuiltInChain>& chains)
{
    std::shared_ptr<Context_OpenCl> context = handle.getContext<Context_OpenCl>();
    // Tested before the first block so that a refused context is left as it was.
    if (context->isPrecompiled()) {
        throw Exceptions::InvalidState("Context already has a precompiled source");
    }
    std::vector<std::shared_ptr<KernelAlgorithm>> made;
    for (const BuiltInBlock& block : blocks) {
        // The list only needs checking from this length on. A block whose text was already filed
        // adds nothing, and the check below then has an empty range.
        const size_t before = context->getSources().size();
        if (block.kind == BuiltInBlock::SourceFile) {
            // Lives for this one block only; the context's source list keeps the text. The block's
            // name is set before compiling because the text is filed under it.
            KernelCollectionImpl collection;
            collection.setName(block.name);
            collection.addSourceFile(Context_OpenCl::typeName(), block.file);
            collection.compile(context);
        } else {
            const BuiltInChain* chain = nullptr;
            // The first chain with the block's name wins, so a later duplicate in the table would
            // never be reached.
            for (const BuiltInChain& candidate : chains) {
                if (candidate.name == block.name) {
                    chain = &candidate;
                    break;
                }
            }
            if (chain == nullptr) {
                throw Exceptions::NotFound("Chain %s not found", block.name.c_str());
            }
            // The chain is already initialised when the cast is made, so its kernel text has been
            // filed even if the next test rejects it.
            auto algorithm = std::dynamic_pointer_cast<KernelAlgorithm>(createBuiltInChain(handle, *chain));
            if (!algorithm) {
                throw Exceptions::NotSupported("Chain %s is not a kernel algorithm", block.name.c_str());
            }
            // Only chain blocks add an entry, so positions here do not match positions in the
            // block list: a source file, a chain, a source file and a chain give two entries.
            made.push_back(algorithm);
        }
        const std::vector<std::string>& sources = context->getSources();
        // Covers every text the block added, which can be more than one when a chain's members
        // bring their own kernels.
        for (size_t i = before; i < sources.size(); ++i) {
            // The empty test comes first because back() on an empty string is undefined; an empty
            // text is refused as well.
            if (sources[i].empty() || sources[i].back() != '\n') {
                throw Exceptions::InvalidState("Block %s does not end with a line feed", block.name.c_str());
            }
        }
    }
    return made;
}

} // namespace IxaIsp
