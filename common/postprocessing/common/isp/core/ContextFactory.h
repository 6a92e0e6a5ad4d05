#pragma once

#include <memory>

namespace IxaIsp {

class Context;
class Handle;

// Makes one kind of compute context; stateless.
class ContextFactory
{
public:
    virtual ~ContextFactory();
    virtual std::shared_ptr<Context> create(Handle* handle) = 0;
};

// The factory of a context class constructed with the handle.
template <class T>
class ContextFactoryFor : public ContextFactory
{
public:
    std::shared_ptr<Context> create(Handle* handle) override { return std::make_shared<T>(handle); }
};

} // namespace IxaIsp
