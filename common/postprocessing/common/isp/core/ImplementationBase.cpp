/*
 * Common base for kernels and functions: it keeps their source code by context type and their
 * arguments by index. Sources are registered as a file name or as text and are looked up by
 * compile, which passes them to the runtime of the context's type. Arguments set through the
 * setArg forms stay in place between runs, and run hands the whole object to the runtime. For a
 * kernel, compile also gathers the sources of the functions it uses.
 */
#include "ImplementationBase.h"

#include "Context.h"
#include "Exception.h"
#include "FuncImpl.h"
#include "ImageParamImpl.h"
#include "KernelImpl.h"
#include "ParamImpl.h"
#include "Runtime.h"

#include <algorithm>
#include <fstream>
#include <utility>

#ifndef IXAISP_KERNEL_SOURCE_PATH
#error "IXAISP_KERNEL_SOURCE_PATH must name a path inside the kernel source folder"
#endif

namespace IxaIsp {

namespace {

const char* const EightPixelTypeBlock = "pixels8";
const char* const EightPixelTypeFile = "pixels8.cl";

} // namespace

ImplementationBase::ImplementationBase() = default;
ImplementationBase::~ImplementationBase() = default;

// Cuts after the last slash of either kind and keeps that slash, so a file name can be appended
// directly: "a/b/c.cl" gives "a/b/". A path without a slash throws.
std::string ImplementationBase::directoryOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        throw Exceptions::InternalError("Unable to parse directory name from path");
    }
    return path.substr(0, slash + 1);
}

std::string ImplementationBase::kernelSourceDirectory()
{
    return directoryOf(IXAISP_KERNEL_SOURCE_PATH);
}

void ImplementationBase::addSourceFile(const std::string& contextType, const std::string& fileName)
{
    // Only the path is stored; the file is opened when getSource is called, so a missing file
    // shows up there. A second registration for the same type replaces the first.
    sources[contextType] = SourceEntry{false, kernelSourceDirectory() + fileName};
}

void ImplementationBase::addSource(const std::string& contextType, const std::string& text)
{
    sources[contextType] = SourceEntry{true, text};
}

bool ImplementationBase::hasImplementation(const std::string& contextType) const
{
    return sources.count(contextType) != 0;
}

// Appends to the caller's list without clearing it.
void ImplementationBase::getImplementationTypes(std::vector<std::string>& types) const
{
    for (const auto& entry : sources) {
        types.push_back(entry.first);
    }
}

std::string ImplementationBase::getSource(const std::string& contextType) const
{
    auto found = sources.find(contextType);
    if (found == sources.end()) {
        throw Exceptions::NotFound("Implementation not found");
    }
    if (found->second.isInline) {
        return found->second.text;
    }
    std::ifstream file(found->second.text);
    if (!file.is_open()) {
        throw Exceptions::NotFound("File not found: %s", found->second.text.c_str());
    }
    std::string text;
    std::string line;
    while (std::getline(file, line)) {
        text += line;
        // getline strips the line end, so it is put back. A last line without one gains it, which
        // keeps code blocks from running together.
        text += '\n';
    }
    return text;
}

// Counts the arguments that are set, which is not the highest index: with only 0 and 2 set it
// returns 2, and getArg(1) throws.
uint32_t ImplementationBase::argCount() const
{
    return static_cast<uint32_t>(args.size());
}

std::shared_ptr<ParamBase> ImplementationBase::getArg(uint32_t index) const
{
    auto found = args.find(index);
    if (found == args.end()) {
        throw Exceptions::InternalError("Trying to run %s, but parameter at index %d is not defined",
                                        getName(true).c_str(), static_cast<int>(index));
    }
    return found->second;
}

// Stores a parameter, or only its value. If the index already holds a different object with the
// same name, kind and type, the value is copied into that object, so everyone who shares it sees
// the change. In other cases the new parameter takes over the index.
void ImplementationBase::setArg(uint32_t index, const std::shared_ptr<ParamBase>& param)
{
    if (!param) {
        throw Exceptions::InvalidArg("Empty argument at index %d", static_cast<int>(index));
    }
    auto found = args.find(index);
    if (found != args.end() && found->second != param && found->second->getName(false) == param->getName(false) &&
        found->second->getKind() == param->getKind() && found->second->getType() == param->getType()) {
        param->copyValueTo(*found->second);
        return;
    }
    args[index] = param;
}

template <>
void ImplementationBase::setArg<int>(uint32_t index, int value)
{
    auto param = std::make_shared<ParamImpl<int>>(value, value);
    // The name depends only on the index, so setting index 3 again yields "param_3" once more and
    // setArg can update the parameter already held.
    param->setName("param_" + std::to_string(index));
    setArg(index, std::static_pointer_cast<ParamBase>(param));
}

template <>
void ImplementationBase::setArg<float>(uint32_t index, float value)
{
    auto param = std::make_shared<ParamImpl<float>>(value, value);
    param->setName("param_" + std::to_string(index));
    setArg(index, std::static_pointer_cast<ParamBase>(param));
}

void ImplementationBase::setImageArg(uint32_t index, const std::shared_ptr<Image>& image, int32_t dimensions)
{
    auto param = std::make_shared<ImageParamImpl>();
    param->setName("param_" + std::to_string(index));
    // Image and dimensions are filled in before the hand-over, because setArg may copy the value
    // at once and drop this object.
    param->setImage(image);
    param->setDimensions(dimensions);
    setArg(index, std::static_pointer_cast<ParamBase>(param));
}

void ImplementationBase::resetArgs()
{
    for (auto& entry : args) {
        entry.second->reset();
    }
}

void ImplementationBase::compile(const std::shared_ptr<Context>& context)
{
    // A precompiled context needs no source, so this returns before checking whether one is
    // registered.
    if (context->isPrecompiled()) {
        return;
    }
    const std::string type = context->getTypeName();
    if (!hasImplementation(type)) {
        throw Exceptions::NotSupported();
    }
    std::shared_ptr<Runtime> runtime = Runtime::create(type, context->getHandle());
    // Every source is read before the first block is handed over, so a missing one leaves the
    // context's program as it was. Functions come first: the kernel's code calls them.
    std::vector<std::pair<std::string, std::string>> blocks;
    // Only a kernel brings functions along; for other objects the cast gives null and just their
    // own source is added.
    if (auto* kernel = dynamic_cast<KernelImpl*>(this)) {
        const std::vector<Func>& functions = *kernel->getFunctions();
        // The eight-pixel forms share one declaration of their pin type, which goes in ahead of
        // the first of them and, filed under one name, only once.
        if (std::any_of(functions.begin(), functions.end(),
                        [&type](const Func& function) { return function.impl->hasEightPixelForm(type); })) {
            // A temporary object, used only to find and read the shared file through the usual
            // source lookup.
            FuncImpl shared;
            shared.addSourceFile(type, EightPixelTypeFile);
            blocks.emplace_back(EightPixelTypeBlock, shared.getSource(type));
        }
        for (const Func& function : functions) {
            blocks.emplace_back(function.impl->getName(true), function.impl->getSource(type));
        }
    }
    // The object's own code goes last, after the functions it may call.
    blocks.emplace_back(getName(true), getSource(type));
    for (const auto& block : blocks) {
        runtime->addCode(block.first, block.second);
    }
}

void ImplementationBase::run(const std::shared_ptr<Context>& context, bool resetAfterRun)
{
    std::shared_ptr<Runtime> runtime = Runtime::create(context->getTypeName(), context->getHandle());
    runtime->run(*this);
    // Reached only if the run did not throw; after a failed run the arguments keep their values.
    if (resetAfterRun) {
        resetArgs();
    }
}

} // namespace IxaIsp
