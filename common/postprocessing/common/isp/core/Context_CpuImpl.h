/*
 * Declares the concrete host context, which joins a borrowed handle with a shared allocator and
 * adds no further state.
 */
#pragma once

#include "Context_Cpu.h"

namespace IxaIsp {

// Host context of one handle; used under the caller's library serialisation, no lock.
class Context_CpuImpl : public Context_Cpu
{
public:
    explicit Context_CpuImpl(Handle* handle);
    ~Context_CpuImpl() override;

    void init() override;
    bool isInitialized() const override;
    Handle* getHandle() const override;
    std::string getTypeName() const override;
    std::shared_ptr<Image> createImage(const Format& format, const void* data, uint32_t flags) override;
    std::shared_ptr<ImageContext> createImageContext(const Format& format, const void* data, uint32_t flags) override;
    std::shared_ptr<DataTransfer> getDataTransfer() override;
    std::shared_ptr<Compiler> getCompiler() override;
    void setPrecompiledSource(const char* source, size_t size) override;
    bool isPrecompiled() const override;
    // Null selects the built-in allocator again.
    void setAllocator(const std::shared_ptr<Context_Cpu_Allocator>& allocator) override;

private:
    // Only stored and returned by getHandle(); this class does not delete it.
    Handle* handle;
    // Set in the constructor and replaced only by setAllocator(), which keeps it non-null.
    std::shared_ptr<Context_Cpu_Allocator> allocator;
};

} // namespace IxaIsp
