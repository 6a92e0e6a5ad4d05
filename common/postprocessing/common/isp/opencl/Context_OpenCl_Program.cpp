// The program face of Context_OpenCl: its sources, the one program built from them, the kernels
// created from that program, and the export of sources or binary.
#include "Context_OpenCl.h"

#include "Exception.h"

#include <cstdio>
#include <fstream>
#include <iostream>

namespace IxaIsp {

namespace {

const char* const PrecompiledSourceName = "precompiled";
constexpr size_t HeaderBytesPerLine = 20;

std::ofstream openOutput(const std::string& path, std::ios::openmode mode)
{
    std::ofstream file(path, mode | std::ios::out | std::ios::trunc);
    if (!file.is_open()) {
        throw Exceptions::InternalError("Unable to open output file");
    }
    return file;
}

// Checks the stream once everything is written, so a full disk is not reported as a written file.
void finishOutput(std::ofstream& file)
{
    file.close();
    if (file.fail()) {
        throw Exceptions::InternalError("Unable to write output file");
    }
}

} // namespace

void Context_OpenCl::setPrecompiledSource(const char* source, size_t size)
{
    if (!sources.empty()) {
        throw Exceptions::InvalidState("Sources already set");
    }
    if (source == nullptr && size != 0) {
        throw Exceptions::InvalidArg();
    }
    addSource(PrecompiledSourceName, std::string(source == nullptr ? "" : source, size));
    precompiled = true;
}

bool Context_OpenCl::isPrecompiled() const
{
    return precompiled;
}

void Context_OpenCl::addSource(const std::string& name, const std::string& source)
{
    if (precompiled || sourceNames.count(name) != 0) {
        return;
    }
    sources.push_back(source);
    sourceNames.insert(name);
    if (program) {
        program.reset();
        kernels.clear();
    }
}

std::string Context_OpenCl::build()
{
    program.reset();
    kernels.clear();
    try {
        init();
        cl::Program::Sources programSources;
        for (const std::string& source : sources) {
            programSources.emplace_back(source.data(), source.size());
        }
        program = std::make_shared<cl::Program>(clContext, programSources);
        kernels.clear();
        program->build();
    } catch (const cl::Error& error) {
        std::cerr << "Kernel compilation failed at " << error.what() << "\n\n";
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
        build();
    }
    auto found = kernels.find(name);
    if (found != kernels.end()) {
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

std::string Context_OpenCl::sourceText() const
{
    std::string text;
    for (const std::string& source : sources) {
        text += source;
        text += '\n';
    }
    return text;
}

int Context_OpenCl::compile(uint32_t format, const std::string& outputPath, const std::string& name)
{
    if (outputPath.empty()) {
        throw Exceptions::InvalidArg();
    }
    int written = 0;
    switch (format) {
    case Source: {
        const std::string text = sourceText();
        std::ofstream file = openOutput(outputPath, std::ios::openmode());
        file << text;
        finishOutput(file);
        written = static_cast<int>(text.size());
        break;
    }
    case Binary: {
        if (!program) {
            build();
        }
        const std::vector<size_t> sizes = program->getInfo<CL_PROGRAM_BINARY_SIZES>();
        const cl::Program::Binaries binaries = program->getInfo<CL_PROGRAM_BINARIES>();
        if (sizes.empty() || sizes[0] == 0 || binaries.empty() || binaries[0].empty()) {
            throw Exceptions::InternalError("Unable to fetch compiled binaries");
        }
        std::ofstream file = openOutput(outputPath, std::ios::binary);
        file.write(reinterpret_cast<const char*>(binaries[0].data()), static_cast<std::streamsize>(sizes[0]));
        finishOutput(file);
        written = static_cast<int>(sizes[0]);
        break;
    }
    case Header: {
        if (name.empty()) {
            throw Exceptions::InvalidArg();
        }
        const std::string text = sourceText();
        std::string header = "#pragma once\n\nstatic const char " + name + "[] = {\n";
        header.reserve(header.size() + text.size() * 5 + text.size() / HeaderBytesPerLine + 8);
        char entry[6];
        for (size_t i = 0; i < text.size(); ++i) {
            std::snprintf(entry, sizeof(entry), "0x%02x,", static_cast<unsigned char>(text[i]));
            header += entry;
            if ((i + 1) % HeaderBytesPerLine == 0) {
                header += '\n';
            }
        }
        header += "0x00};\n";
        std::ofstream file = openOutput(outputPath, std::ios::openmode());
        file << header;
        finishOutput(file);
        written = static_cast<int>(header.size());
        break;
    }
    default:
        throw Exceptions::NotSupported("Unsupported compilation format");
    }
    if (!program) {
        build();
    }
    return written;
}

} // namespace IxaIsp
