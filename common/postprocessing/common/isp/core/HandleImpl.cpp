/*
 * Builds and shares the objects of one library instance. Contexts and pipe configurers are looked
 * up by name and made through the factory on first request; later requests get the same object.
 * The create methods do not consult those maps. The constructor sets up the factory first, then
 * the default context, the image pool and the feature object.
 */
#include "HandleImpl.h"

#include "AlgorithmContainerImpl.h"
#include "Context_CpuImpl.h"
#include "Exception.h"
#include "ImageImpl.h"
#include "ImagePoolImpl.h"
#include "ImageSettingsImpl.h"
#include "ItemFactory.h"
#include "PipeConfigurer.h"
#include "PipeImpl.h"
#include "RndFeaturesImpl.h"
#include "SettingsPoolImpl.h"
#include "TicketImpl.h"

namespace IxaIsp {

std::shared_ptr<Handle> createHandle(const std::shared_ptr<ItemFactory>& factory)
{
    return std::make_shared<HandleImpl>(factory);
}

HandleImpl::HandleImpl(const std::shared_ptr<ItemFactory>& factory)
    : factory(factory)
{
    if (!factory) {
        throw Exceptions::InvalidArg("Empty item factory");
    }
    // Runs while the members below are still empty: a factory that called getImagePool here would
    // get null.
    factory->initialize(this);
    defaultContext = std::make_shared<Context_CpuImpl>(this);
    // Filed under its own type name, so a request for that type is answered from the map and does
    // not reach the factory.
    contexts.emplace(defaultContext->getTypeName(), defaultContext);
    imagePool = std::make_shared<ImagePoolImpl>(this);
    rndFeatures = std::make_shared<RndFeaturesImpl>();
}

HandleImpl::~HandleImpl() = default;

std::shared_ptr<Context> HandleImpl::getContext(const std::string& typeName)
{
    auto found = contexts.find(typeName);
    if (found != contexts.end()) {
        return found->second;
    }
    // A throw from the factory leaves nothing in the map, so the next request tries again.
    std::shared_ptr<Context> context = factory->createContext(typeName);
    contexts.emplace(typeName, context);
    return context;
}

std::shared_ptr<PipeConfigurer> HandleImpl::getPipeConfigurer(const std::string& name)
{
    auto found = pipeConfigurers.find(name);
    if (found != pipeConfigurers.end()) {
        return found->second;
    }
    std::shared_ptr<PipeConfigurer> configurer = createPipeConfigurer(name);
    pipeConfigurers.emplace(name, configurer);
    return configurer;
}

std::shared_ptr<ImagePool> HandleImpl::getImagePool()
{
    return imagePool;
}

std::shared_ptr<RndFeatures> HandleImpl::getRndFeatures()
{
    return rndFeatures;
}

std::shared_ptr<Algorithm> HandleImpl::createAlgorithm(const std::string& typeName)
{
    return factory->createAlgorithm(typeName);
}

std::shared_ptr<Pipe> HandleImpl::createPipe(const std::string& typeName)
{
    return std::make_shared<PipeImpl>(this, typeName);
}

std::shared_ptr<PipeConfigurer> HandleImpl::createPipeConfigurer(const std::string& name)
{
    // Both steps finish before getPipeConfigurer stores the result, so a configurer whose
    // createPipe throws is not kept. A direct call to this method does not store its result in the
    // map.
    std::shared_ptr<PipeConfigurer> configurer = factory->createPipeConfigurer(name);
    configurer->createPipe();
    return configurer;
}

std::shared_ptr<Image> HandleImpl::createImage(bool pooled)
{
    auto image = std::make_shared<ImageImpl>(this);
    if (!pooled) {
        return image;
    }
    return imagePool->add(image);
}

std::shared_ptr<SettingsPool> HandleImpl::createSettingsPool()
{
    return std::make_shared<SettingsPoolImpl>(this);
}

std::shared_ptr<ImageSettings> HandleImpl::createImageSettings()
{
    return std::make_shared<ImageSettingsImpl>(this);
}

std::shared_ptr<Ticket> HandleImpl::createTicket()
{
    return std::make_shared<TicketImpl>();
}

std::shared_ptr<AlgorithmContainer> HandleImpl::createAlgorithmContainer()
{
    return std::make_shared<AlgorithmContainerImpl>();
}

} // namespace IxaIsp
