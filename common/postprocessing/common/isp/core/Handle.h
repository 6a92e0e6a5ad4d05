#pragma once

#include "Cast.h"

#include <memory>
#include <string>

namespace IxaIsp {

class Context;
class PipeConfigurer;
class ImagePool;
class RndFeatures;
class Algorithm;
class Pipe;
class Image;
class SettingsPool;
class ImageSettings;
class Ticket;
class AlgorithmContainer;
class ItemFactory;

// Root object of one library instance. Objects it makes keep a plain pointer back to it, so the
// handle outlives them.
class Handle
{
public:
    virtual ~Handle();
    virtual std::shared_ptr<Context> getContext(const std::string& typeName) = 0;
    virtual std::shared_ptr<PipeConfigurer> getPipeConfigurer(const std::string& name) = 0;
    virtual std::shared_ptr<ImagePool> getImagePool() = 0;
    virtual std::shared_ptr<RndFeatures> getRndFeatures() = 0;
    virtual std::shared_ptr<Algorithm> createAlgorithm(const std::string& typeName) = 0;
    virtual std::shared_ptr<Pipe> createPipe(const std::string& typeName) = 0;
    virtual std::shared_ptr<PipeConfigurer> createPipeConfigurer(const std::string& name) = 0;
    virtual std::shared_ptr<Image> createImage(bool pooled) = 0;
    virtual std::shared_ptr<SettingsPool> createSettingsPool() = 0;
    virtual std::shared_ptr<ImageSettings> createImageSettings() = 0;
    virtual std::shared_ptr<Ticket> createTicket() = 0;
    virtual std::shared_ptr<AlgorithmContainer> createAlgorithmContainer() = 0;

    template <class T>
    std::shared_ptr<T> getContext()
    {
        return castTo<T>(getContext(T::typeName()));
    }
};

// Makes one library instance over the factory; the factory serves only this handle.
std::shared_ptr<Handle> createHandle(const std::shared_ptr<ItemFactory>& factory);

} // namespace IxaIsp
