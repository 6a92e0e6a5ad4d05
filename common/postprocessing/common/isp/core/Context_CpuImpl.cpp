/*
 * Implements the host-memory context: it is ready from construction, forwards image creation to
 * the pooled-image and image-context code, and refuses asynchronous transfer, compiling and
 * precompiled sources by throwing NotSupported. Storage goes through one replaceable allocator,
 * which starts out as a realloc/free default private to this file.
 */
#include "Context_CpuImpl.h"

#include "Context_Cpu_Allocator.h"
#include "Exception.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_CpuImpl.h"
#include "PooledImage.h"

#include <cstdlib>

namespace IxaIsp {

namespace {

class DefaultCpuAllocator : public Context_Cpu_Allocator
{
public:
    virtual ~DefaultCpuAllocator() = default;

    void* allocate(void* oldStorage, const Format& format) override
    {
        // realloc keeps the old contents up to the smaller size; when it fails, the old block
        // stays allocated and still belongs to the caller.
        void* storage = std::realloc(oldStorage, format.byteSize());
        // For zero bytes realloc may return null without having failed, so null counts as an error
        // only for a nonzero size.
        if (storage == nullptr && format.byteSize() != 0) {
            throw Exceptions::OutOfMemory();
        }
        return storage;
    }

    void free(void*& storage) override
    {
        if (storage != nullptr) {
            std::free(storage);
            storage = nullptr;
        }
    }
};

} // namespace

Context_Cpu::~Context_Cpu() = default;

Context_CpuImpl::Context_CpuImpl(Handle* handle)
    : handle(handle)
    , allocator(std::make_shared<DefaultCpuAllocator>())
{
}

Context_CpuImpl::~Context_CpuImpl() = default;

void Context_CpuImpl::init() {}

bool Context_CpuImpl::isInitialized() const
{
    return true;
}

Handle* Context_CpuImpl::getHandle() const
{
    return handle;
}

std::string Context_CpuImpl::getTypeName() const
{
    return typeName();
}

std::shared_ptr<Image> Context_CpuImpl::createImage(const Format& format, const void* data, uint32_t flags)
{
    return createPooledImage(*this, format, data, flags);
}

std::shared_ptr<ImageContext> Context_CpuImpl::createImageContext(const Format& format, const void* data,
                                                                  uint32_t flags)
{
    auto context = std::make_shared<ImageContext_CpuImpl>();
    context->allocate(allocator, format, data, flags);
    return context;
}

std::shared_ptr<DataTransfer> Context_CpuImpl::getDataTransfer()
{
    throw Exceptions::NotSupported("Asynchronous data transfer not supported on CPU");
}

std::shared_ptr<Compiler> Context_CpuImpl::getCompiler()
{
    throw Exceptions::NotSupported();
}

void Context_CpuImpl::setPrecompiledSource(const char*, size_t)
{
    throw Exceptions::NotSupported();
}

bool Context_CpuImpl::isPrecompiled() const
{
    return false;
}

void Context_CpuImpl::setAllocator(const std::shared_ptr<Context_Cpu_Allocator>& newAllocator)
{
    // Null brings back the default, so the member is never null and createImageContext() can pass
    // it on unchecked.
    allocator = newAllocator ? newAllocator : std::make_shared<DefaultCpuAllocator>();
}

} // namespace IxaIsp
