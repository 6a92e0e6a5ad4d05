/*
 * Implements a factory that looks up smaller factories by name and lets them build the requested
 * item. A derived class fills the three maps in registerItems, which initialize calls after
 * storing the handle; each create method then finds its entry and passes that handle on. An
 * unknown name ends in NotFound carrying the name, so a lookup does not return an empty pointer
 * for it.
 */
#include "ItemFactoryBase.h"

#include "AlgorithmFactory.h"
#include "ContextFactory.h"
#include "Exception.h"
#include "PipeConfigurerFactory.h"

namespace IxaIsp {

namespace {

// Rejecting an empty factory here is what lets the create methods call through a found entry
// without testing it.
template <class Factory>
void insertOnce(std::map<std::string, std::shared_ptr<Factory>>& registry, const std::string& name,
                const std::shared_ptr<Factory>& factory)
{
    if (!factory) {
        throw Exceptions::InvalidArg("Empty factory for %s", name.c_str());
    }
    // emplace leaves an existing entry untouched, so on a duplicate name the first factory stays
    // registered and the caller gets the exception.
    if (!registry.emplace(name, factory).second) {
        throw Exceptions::InternalError();
    }
}

// The list is a fresh copy in the map's byte order, not in registration order, and the caller may
// change it without touching the registry.
template <class Factory>
std::shared_ptr<NameList> namesOf(const std::map<std::string, std::shared_ptr<Factory>>& registry)
{
    auto names = std::make_shared<NameList>();
    names->reserve(registry.size());
    for (const auto& entry : registry) {
        names->push_back(entry.first);
    }
    return names;
}

} // namespace

ItemFactory::~ItemFactory() = default;
ContextFactory::~ContextFactory() = default;
AlgorithmFactory::~AlgorithmFactory() = default;
PipeConfigurerFactory::~PipeConfigurerFactory() = default;

// Inside the initialiser name means the parameter, which hides the member, so the move empties the
// local copy.
ItemFactoryBase::ItemFactoryBase(std::string name)
    : name(std::move(name))
{
}

ItemFactoryBase::~ItemFactoryBase() = default;

std::string ItemFactoryBase::getName() const
{
    return name;
}

void ItemFactoryBase::initialize(Handle* newHandle)
{
    // The handle is stored before registerItems runs so that an override can already use
    // getHandle. A second call would register the same names again and fail in insertOnce.
    handle = newHandle;
    registerItems();
}

std::shared_ptr<Context> ItemFactoryBase::createContext(const std::string& contextName)
{
    auto found = contextFactories.find(contextName);
    if (found == contextFactories.end()) {
        throw Exceptions::NotFound("Context %s not found", contextName.c_str());
    }
    // The handle is passed at creation time, not kept from registration, so the item gets
    // whichever handle initialize stored last.
    return found->second->create(handle);
}

std::shared_ptr<PipeConfigurer> ItemFactoryBase::createPipeConfigurer(const std::string& configurerName)
{
    auto found = pipeConfigurerFactories.find(configurerName);
    if (found == pipeConfigurerFactories.end()) {
        throw Exceptions::NotFound("Pipe configurer %s not found", configurerName.c_str());
    }
    return found->second->create(handle);
}

std::shared_ptr<Algorithm> ItemFactoryBase::createAlgorithm(const std::string& algorithmName)
{
    auto found = algorithmFactories.find(algorithmName);
    if (found == algorithmFactories.end()) {
        throw Exceptions::NotFound("Algorithm %s not found", algorithmName.c_str());
    }
    return found->second->create(handle);
}

std::shared_ptr<NameList> ItemFactoryBase::getContextNames()
{
    return namesOf(contextFactories);
}

std::shared_ptr<NameList> ItemFactoryBase::getPipeConfigurerNames()
{
    return namesOf(pipeConfigurerFactories);
}

std::shared_ptr<NameList> ItemFactoryBase::getAlgorithmNames()
{
    return namesOf(algorithmFactories);
}

void ItemFactoryBase::registerContextFactory(const std::string& contextName,
                                             const std::shared_ptr<ContextFactory>& factory)
{
    insertOnce(contextFactories, contextName, factory);
}

void ItemFactoryBase::registerPipeConfigurerFactory(const std::string& configurerName,
                                                    const std::shared_ptr<PipeConfigurerFactory>& factory)
{
    insertOnce(pipeConfigurerFactories, configurerName, factory);
}

void ItemFactoryBase::registerAlgorithmFactory(const std::string& algorithmName,
                                               const std::shared_ptr<AlgorithmFactory>& factory)
{
    insertOnce(algorithmFactories, algorithmName, factory);
}

} // namespace IxaIsp
