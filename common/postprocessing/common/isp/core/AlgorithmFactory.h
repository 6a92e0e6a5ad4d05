#pragma once

#include <memory>
#include <string>

namespace IxaIsp {

class Algorithm;
class Handle;

// Makes one kind of algorithm, labelled with its registration name; stateless.
class AlgorithmFactory
{
public:
    virtual ~AlgorithmFactory();
    virtual std::shared_ptr<Algorithm> create(Handle* handle) = 0;
};

// The factory of an AlgorithmBase class: type name first, then the handle.
template <class T>
class AlgorithmFactoryFor : public AlgorithmFactory
{
public:
    explicit AlgorithmFactoryFor(std::string name)
        : name(std::move(name))
    {
    }
    std::shared_ptr<Algorithm> create(Handle* handle) override
    {
        auto algorithm = std::make_shared<T>();
        algorithm->setTypeName(name);
        algorithm->setHandle(handle);
        return algorithm;
    }

private:
    const std::string name;
};

} // namespace IxaIsp
