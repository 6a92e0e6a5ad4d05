/*
 * Abstract interface through which callers make images and image contexts, start transfers and
 * export programs without knowing the compute backend; it holds no state of its own.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace IxaIsp {

class Handle;
class Format;
class Image;
class ImageContext;
class DataTransfer;
class Compiler;

// One place where the library keeps image data and runs work ("Cpu", "OpenCl").
class Context
{
public:
    virtual ~Context();
    virtual void init() = 0;
    virtual bool isInitialized() const = 0;
    virtual Handle* getHandle() const = 0;
    virtual std::string getTypeName() const = 0;
    virtual std::shared_ptr<Image> createImage(const Format& format, const void* data, uint32_t flags) = 0;
    virtual std::shared_ptr<ImageContext> createImageContext(const Format& format, const void* data,
                                                             uint32_t flags) = 0;
    // The CPU context throws NotSupported from this call and the next two; isPrecompiled() answers
    // false there instead of throwing.
    virtual std::shared_ptr<DataTransfer> getDataTransfer() = 0;
    virtual std::shared_ptr<Compiler> getCompiler() = 0;
    virtual void setPrecompiledSource(const char* source, size_t size) = 0;
    virtual bool isPrecompiled() const = 0;
};

} // namespace IxaIsp
