/*
 * Declares the shared base of named item factories: a derived class supplies registerItems, and
 * this class supplies storage, lookup and creation.
 */
#pragma once

#include "ItemFactory.h"

#include <map>

namespace IxaIsp {

// Forward declarations are enough here because the maps hold shared pointers; code that creates or
// calls these factories needs their full headers.
class AlgorithmFactory;
class ContextFactory;
class PipeConfigurerFactory;

// Three registries of per-item factories, keyed by exact, case-sensitive name. Filled once while
// the handle is made and only read afterwards, under the caller's library serialisation.
class ItemFactoryBase : public ItemFactory
{
public:
    explicit ItemFactoryBase(std::string name);
    ~ItemFactoryBase() override;

    std::string getName() const override;
    void initialize(Handle* handle) override;
    std::shared_ptr<Context> createContext(const std::string& name) override;
    std::shared_ptr<PipeConfigurer> createPipeConfigurer(const std::string& name) override;
    std::shared_ptr<Algorithm> createAlgorithm(const std::string& name) override;
    std::shared_ptr<NameList> getContextNames() override;
    std::shared_ptr<NameList> getPipeConfigurerNames() override;
    std::shared_ptr<NameList> getAlgorithmNames() override;

    // Called by initialize; an override fills the maps through the three register methods below.
    virtual void registerItems() = 0;
    // Like its two siblings, throws on an empty factory or on a name already present in its own
    // map.
    virtual void registerContextFactory(const std::string& name, const std::shared_ptr<ContextFactory>& factory);
    virtual void registerPipeConfigurerFactory(const std::string& name,
                                               const std::shared_ptr<PipeConfigurerFactory>& factory);
    virtual void registerAlgorithmFactory(const std::string& name, const std::shared_ptr<AlgorithmFactory>& factory);

protected:
    // Null until initialize has run, so a constructor of a derived class cannot rely on it.
    Handle* getHandle() const { return handle; }

private:
    // A plain pointer that this class does not delete; the handle must stay alive for as long as
    // items are created.
    Handle* handle = nullptr;
    const std::string name;
    std::map<std::string, std::shared_ptr<ContextFactory>> contextFactories;
    std::map<std::string, std::shared_ptr<PipeConfigurerFactory>> pipeConfigurerFactories;
    std::map<std::string, std::shared_ptr<AlgorithmFactory>> algorithmFactories;
};

} // namespace IxaIsp
