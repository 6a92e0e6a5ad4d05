#pragma once

#include <memory>
#include <string>

namespace IxaIsp {

class Handle;
class PipeConfigurer;

// Makes one kind of pipe configurer, named with its registration name; the pipe is not built
// here. Stateless.
class PipeConfigurerFactory
{
public:
    virtual ~PipeConfigurerFactory();
    virtual std::shared_ptr<PipeConfigurer> create(Handle* handle) = 0;
};

// The factory of a PipeConfigurerBase class: name first, then the handle.
template <class T>
class PipeConfigurerFactoryFor : public PipeConfigurerFactory
{
public:
    explicit PipeConfigurerFactoryFor(std::string name)
        : name(std::move(name))
    {
    }
    std::shared_ptr<PipeConfigurer> create(Handle* handle) override
    {
        auto configurer = std::make_shared<T>();
        configurer->setName(name);
        configurer->setHandle(handle);
        return configurer;
    }

private:
    const std::string name;
};

} // namespace IxaIsp
