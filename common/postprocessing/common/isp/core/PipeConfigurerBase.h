/*
 * Gives a processing mode the tools to build its pipe: the subclass implements configure and calls
 * the add helpers there, which put an object into the pipe or a container and also record it under
 * its name. setName and setHandle come first, then createPipe, which calls configure; sources and
 * sinks can be added only from that point on. Tickets and the enable switches then rely on the
 * recorded algorithms and on the pipe.
 */
#pragma once

#include "PipeConfigurer.h"

#include <vector>

namespace IxaIsp {

class AlgorithmContainer;
class Handle;
class ImageSettings;

// Everything of a configurer except the wiring, which configure() provides. Used by one thread
// at a time under the caller's library serialisation; no lock.
class PipeConfigurerBase : public PipeConfigurer
{
public:
    PipeConfigurerBase();
    ~PipeConfigurerBase() override;

    void createPipe() override;
    std::string getName() const override;
    std::shared_ptr<Pipe> getPipe() override;
    std::shared_ptr<Ticket> createTicket(const std::shared_ptr<Image>& image) override;
    void adjustSettings(const std::shared_ptr<Ticket>& ticket) override;
    void setAdapter(const std::shared_ptr<Adapter>& adapter) override;
    std::shared_ptr<Adapter> getAdapter() override;
    std::shared_ptr<AlgorithmMap> getAlgorithms() override;
    std::shared_ptr<SourceMap> getSources() override;
    std::shared_ptr<SinkMap> getSinks() override;

    // Called from createPipe once the pipe exists; an exception thrown here passes through to
    // createPipe's caller.
    virtual void configure() = 0;
    virtual void setName(const std::string& name);
    virtual void setHandle(Handle* handle);
    virtual std::shared_ptr<Algorithm> createAlgorithm(const std::string& typeName, const std::string& instanceName);
    virtual std::shared_ptr<Algorithm> addAlgorithm(const std::shared_ptr<AlgorithmContainer>& container,
                                                    const std::shared_ptr<Algorithm>& algorithm);
    virtual std::shared_ptr<Algorithm> addAlgorithm(const std::shared_ptr<AlgorithmContainer>& container,
                                                    const std::string& typeName, const std::string& instanceName);
    virtual std::shared_ptr<Source> addSource(const std::string& name);
    virtual std::shared_ptr<Sink> addSink(const std::string& name);
    virtual void pushContainer(const std::shared_ptr<AlgorithmContainer>& container);
    // Hands back the container pushed last and removes it from the stack; throws InternalError
    // when the stack is empty.
    virtual std::shared_ptr<AlgorithmContainer> popContainer();
    virtual bool isAlgorithmEnabled(const std::shared_ptr<ImageSettings>& settings, const std::string& instanceName);
    virtual void setAlgorithmEnabled(const std::shared_ptr<ImageSettings>& settings, const std::string& instanceName,
                                     bool enabled);
    virtual void enableAlgorithm(const std::shared_ptr<ImageSettings>& settings, const std::string& instanceName);
    virtual void disableAlgorithm(const std::shared_ptr<ImageSettings>& settings, const std::string& instanceName);

private:
    Handle* requireHandle() const;
    // Throws NotFound instead of returning null for an unknown name.
    std::shared_ptr<Algorithm> findAlgorithm(const std::string& instanceName) const;

    // Not owned: this class never deletes it, so it must outlive the configurer's use of it.
    Handle* handle = nullptr;
    std::string name;
    // Empty until createPipe. createTicket copes with that, while addSource and addSink throw.
    std::shared_ptr<Pipe> pipe;
    std::shared_ptr<Adapter> adapter;
    // Only pushContainer and popContainer touch this stack, so keeping the two balanced is up to
    // the subclass.
    std::vector<std::shared_ptr<AlgorithmContainer>> containerStack;
    // The three maps are made in the constructor and the getters hand out these same objects, so a
    // change made by a caller is seen here too.
    std::shared_ptr<AlgorithmMap> algorithms;
    std::shared_ptr<SourceMap> sources;
    std::shared_ptr<SinkMap> sinks;
};

} // namespace IxaIsp
