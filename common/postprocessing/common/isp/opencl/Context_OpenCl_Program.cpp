// The program face of Context_OpenCl: its sources, the one program built from them, the kernels
// created from that program, and the export of sources or binary.
#include "Context_OpenCl.h"

#include "Exception.h"
#include "ProgramSourceFile.h"

#include <iostream>

namespace IxaIsp {

namespace {

const char* const PrecompiledSourceName = "precompiled";

} // namespace

void Context_OpenCl::setPrecompiledSource(const char* source, size_t size)
{
    // The precompiled text has to be the only source, so it must come before any addSource. A
    // second call is refused too, because even an empty text is stored as a source.
    if (!sources.empty()) {
        throw Exceptions::InvalidState("Sources already set");
    }
    if (source == nullptr && size != 0) {
        throw Exceptions::InvalidArg();
    }
    // The size decides the length, so the text needs no terminating zero; null with size 0 gives
    // an empty text.
    addSource(PrecompiledSourceName, std::string(source == nullptr ? "" : source, size));
    // Set only after addSource, which ignores everything once this flag is on.
    precompiled = true;
}

bool Context_OpenCl::isPrecompiled() const
{
    return precompiled;
}

void Context_OpenCl::addSource(const std::string& name, const std::string& source)
{
    // The first text under a name wins: a later one is ignored even if it differs, and so is any
    // source added after a precompiled one.
    if (precompiled || sourceNames.count(name) != 0) {
        return;
    }
    sources.push_back(source);
    sourceNames.insert(name);
    // A program built without the new source is stale. Dropping it together with its kernels makes
    // the next getKernel build again.
    if (program) {
        program.reset();
        kernels.clear();
    }
}

std::string Context_OpenCl::build()
{
    // Each call builds from scratch; the cached kernels belong to the old program and must go with
    // it.
    program.reset();
    kernels.clear();
    try {
        // Inside the try block, so that OpenCL errors during set-up are reported on stderr as
        // well.
        init();
        cl::Program::Sources programSources;
        for (const std::string& source : sources) {
            programSources.emplace_back(source.data(), source.size());
        }
        // Stored before it is built, so that the handler below can read the build log from it.
        program = std::make_shared<cl::Program>(clContext, programSources);
        kernels.clear();
        program->build();
    } catch (const cl::Error& error) {
        std::cerr << "Kernel compilation failed at " << error.what() << "\n\n";
        // Still null when init or the creation of the program failed, in which case there is no
        // log. Otherwise the log is that of the default device.
        if (program) {
            std::string log;
            try {
                log = program->getBuildInfo<CL_PROGRAM_BUILD_LOG>(getClDevice(-1));
            } catch (const std::exception&) {
                // No log to show; the build failure itself still goes to the caller.
            }
            std::cerr << "Build log: \n" << log << "\n";
        }
        std::cerr << std::flush;
        throw;
    }
    // Failures leave as exceptions, so the returned text is empty.
    return std::string();
}

cl::Program Context_OpenCl::getClProgram() const
{
    return program ? *program : cl::Program();
}

cl::Kernel Context_OpenCl::getKernel(const std::string& name)
{
    if (sources.empty()) {
        throw Exceptions::NotFound();
    }
    if (!program) {
        // The first request for a kernel builds the program, and through build also opens the
        // context if needed.
        build();
    }
    auto found = kernels.find(name);
    if (found != kernels.end()) {
        // Callers asking for the same name share one kernel object, so arguments set through one
        // copy are seen by the others.
        return found->second;
    }
    try {
        cl::Kernel kernel(*program, name.c_str());
        kernels.emplace(name, kernel);
        return kernel;
    } catch (const std::exception& error) {
        std::cerr << "Failed to create kernel " << name << ", error: " << error.what() << std::endl;
        throw;
    }
}

const std::vector<std::string>& Context_OpenCl::getSources() const
{
    return sources;
}

int Context_OpenCl::compile(uint32_t format, const std::string& outputPath, const std::string& name)
{
    if (outputPath.empty()) {
        throw Exceptions::InvalidArg();
    }
    int written = 0;
    switch (format) {
    case Source: {
        const std::string text = programSourceText(sources);
        writeProgramFile(outputPath, text, false);
        written = static_cast<int>(text.size());
        break;
    }
    case Binary: {
        if (!program) {
            build();
        }
        const std::vector<size_t> sizes = program->getInfo<CL_PROGRAM_BINARY_SIZES>();
        const cl::Program::Binaries binaries = program->getInfo<CL_PROGRAM_BINARIES>();
        // Only the first device's binary is exported, so only its entry is checked.
        if (sizes.empty() || sizes[0] == 0 || binaries.empty() || binaries[0].empty()) {
            throw Exceptions::InternalError("Unable to fetch compiled binaries");
        }
        const auto* bytes = reinterpret_cast<const char*>(binaries[0].data());
        writeProgramFile(outputPath, std::string(bytes, sizes[0]), true);
        written = static_cast<int>(sizes[0]);
        break;
    }
    case Header: {
        const std::string header = programSourceHeader(sources, name);
        writeProgramFile(outputPath, header, false);
        written = static_cast<int>(header.size());
        break;
    }
    default:
        throw Exceptions::NotSupported("Unsupported compilation format");
    }
    // Source and Header files are already written by now, so they exist even if this build throws.
    // A Binary export has its program and skips this.
    if (!program) {
        build();
    }
    return written;
}

} // namespace IxaIsp
