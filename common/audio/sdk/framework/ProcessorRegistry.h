#pragma once

#include "IProcessor.h"

#include <map>
#include <new>

// The process-wide map from processor type number to the factory that makes a processor of that type.
// Built once, on first use from any thread (a function-local static), and never changed afterwards,
// so that creations on several threads (inner processors included) only ever read a complete map.
class ProcessorRegistry
{
public:
    using Factory = vrprocessor::IProcessor* (*)();

    static const ProcessorRegistry& instance();

    // Null for a type number without a processor, or when the processor cannot be made.
    vrprocessor::IProcessor* create(int type) const;
    bool holds(int type) const { return factories.count(type) != 0; }

private:
    ProcessorRegistry();

    std::map<int, Factory> factories;
};

// A processor in 32-byte aligned memory, or null when that memory, or any the constructor needs,
// cannot be had (nothing is left allocated then).
template <class Processor>
vrprocessor::IProcessor* createProcessor()
{
    try {
        return new (std::nothrow) Processor();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
