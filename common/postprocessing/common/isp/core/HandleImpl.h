#pragma once

#include "Handle.h"

#include <map>

namespace IxaIsp {

class ImagePoolImpl;

// One library instance. Takes no lock and is not thread-safe: every caller serialises its calls
// (the application holds one mutex around all library use); driver callback threads never call it.
class HandleImpl : public Handle
{
public:
    explicit HandleImpl(const std::shared_ptr<ItemFactory>& factory);
    ~HandleImpl() override;
    HandleImpl(const HandleImpl&) = delete;
    HandleImpl& operator=(const HandleImpl&) = delete;

    using Handle::getContext;
    std::shared_ptr<Context> getContext(const std::string& typeName) override;
    std::shared_ptr<PipeConfigurer> getPipeConfigurer(const std::string& name) override;
    std::shared_ptr<ImagePool> getImagePool() override;
    std::shared_ptr<RndFeatures> getRndFeatures() override;
    std::shared_ptr<Algorithm> createAlgorithm(const std::string& typeName) override;
    std::shared_ptr<Pipe> createPipe(const std::string& typeName) override;
    std::shared_ptr<PipeConfigurer> createPipeConfigurer(const std::string& name) override;
    std::shared_ptr<Image> createImage(bool pooled) override;
    std::shared_ptr<SettingsPool> createSettingsPool() override;
    std::shared_ptr<ImageSettings> createImageSettings() override;
    std::shared_ptr<Ticket> createTicket() override;
    std::shared_ptr<AlgorithmContainer> createAlgorithmContainer() override;

    const std::shared_ptr<ItemFactory>& getFactory() const { return factory; }

private:
    // Declared in reverse order of release: the R&D facilities go first, the factory last.
    std::shared_ptr<ItemFactory> factory;
    std::shared_ptr<Context> defaultContext;
    std::map<std::string, std::shared_ptr<Context>> contexts;
    std::map<std::string, std::shared_ptr<PipeConfigurer>> pipeConfigurers;
    std::shared_ptr<ImagePoolImpl> imagePool;
    std::shared_ptr<RndFeatures> rndFeatures;
};

} // namespace IxaIsp
