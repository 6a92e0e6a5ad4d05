#pragma once

namespace IxaIsp {

class Format;

// Host storage for image contexts. Owned through shared pointers of the concrete allocator, so it
// is never deleted through this interface.
class Context_Cpu_Allocator
{
public:
    // Gives up the old storage (or null) for storage of at least format.byteSize() bytes.
    virtual void* allocate(void* oldStorage, const Format& format) = 0;
    // Releases non-null storage and sets the pointer to null.
    virtual void free(void*& storage) = 0;

protected:
    ~Context_Cpu_Allocator() = default;
};

} // namespace IxaIsp
