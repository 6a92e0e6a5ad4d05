/*
 * Builds a pipe through the handle and keeps name-indexed maps of what was added, so that later
 * calls can find an algorithm by its instance name. The name and the handle must be set before
 * createPipe, which makes the pipe and then runs the subclass's configure to fill it. For a frame,
 * createTicket collects the settings that the pipe's algorithms export, attaches them to a new
 * ticket with the image, and lets the adapter and then adjustSettings change them. The enable and
 * disable calls work on such a settings object, not on the algorithm itself.
 */
#include "PipeConfigurerBase.h"

#include "Adapter.h"
#include "Algorithm.h"
#include "Exception.h"
#include "Handle.h"
#include "ImageSettings.h"
#include "Pipe.h"
#include "SettingsPool.h"
#include "Ticket.h"

namespace IxaIsp {

namespace {
const char* const EnabledKey = "enabled";
}

Adapter::~Adapter() = default;
PipeConfigurer::~PipeConfigurer() = default;

PipeConfigurerBase::PipeConfigurerBase()
    : algorithms(std::make_shared<AlgorithmMap>())
    , sources(std::make_shared<SourceMap>())
    , sinks(std::make_shared<SinkMap>())
{
}

PipeConfigurerBase::~PipeConfigurerBase() = default;

// Turns a handle that was never set into InvalidState, so callers can use the result without a
// null check.
Handle* PipeConfigurerBase::requireHandle() const
{
    if (handle == nullptr) {
        throw Exceptions::InvalidState("Handle not set");
    }
    return handle;
}

void PipeConfigurerBase::createPipe()
{
    // The pipe member has to be set before configure runs, because addSource and addSink throw
    // while it is empty.
    pipe = requireHandle()->createPipe(name);
    configure();
}

std::string PipeConfigurerBase::getName() const
{
    return name;
}

std::shared_ptr<Pipe> PipeConfigurerBase::getPipe()
{
    return pipe;
}

std::shared_ptr<Ticket> PipeConfigurerBase::createTicket(const std::shared_ptr<Image>& image)
{
    Handle* h = requireHandle();
    std::shared_ptr<ImageSettings> settings = h->createImageSettings();
    std::shared_ptr<Ticket> ticket = h->createTicket();
    // Before createPipe there is no pipe to ask; the ticket then still gets a settings object, but
    // without any algorithm's exported values.
    if (pipe) {
        // This is a copy of the list, so the loop's iterators stay valid even if the pipe's own
        // list changes during an export.
        const AlgorithmList list = *pipe->getAlgorithms();
        for (const auto& entry : list) {
            entry.first->exportSettings(*settings);
        }
    }
    ticket->setImage(image);
    ticket->setSettings(settings);
    ticket->assignNewId();
    // The adapter is given only this configurer and the ticket, so image, settings and id must be
    // attached by now. adjustSettings runs after it and can therefore override both the exported
    // values and what the adapter set.
    if (adapter) {
        adapter->apply(this, ticket.get());
    }
    adjustSettings(ticket);
    return ticket;
}

// Does nothing by default; a mode overrides it when its frames need settings that differ from the
// exported ones.
void PipeConfigurerBase::adjustSettings(const std::shared_ptr<Ticket>&) {}

void PipeConfigurerBase::setAdapter(const std::shared_ptr<Adapter>& newAdapter)
{
    adapter = newAdapter;
}

std::shared_ptr<Adapter> PipeConfigurerBase::getAdapter()
{
    return adapter;
}

std::shared_ptr<AlgorithmMap> PipeConfigurerBase::getAlgorithms()
{
    return algorithms;
}

std::shared_ptr<SourceMap> PipeConfigurerBase::getSources()
{
    return sources;
}

std::shared_ptr<SinkMap> PipeConfigurerBase::getSinks()
{
    return sinks;
}

void PipeConfigurerBase::setName(const std::string& newName)
{
    name = newName;
}

void PipeConfigurerBase::setHandle(Handle* newHandle)
{
    handle = newHandle;
}

std::shared_ptr<Algorithm> PipeConfigurerBase::createAlgorithm(const std::string& typeName,
                                                               const std::string& instanceName)
{
    std::shared_ptr<Algorithm> algorithm = requireHandle()->createAlgorithm(typeName);
    // The name has to be set before addAlgorithm, which reads it back as the key for both the
    // container and the map.
    algorithm->setInstanceName(instanceName);
    return algorithm;
}

std::shared_ptr<Algorithm> PipeConfigurerBase::addAlgorithm(const std::shared_ptr<AlgorithmContainer>& container,
                                                            const std::shared_ptr<Algorithm>& algorithm)
{
    if (!container || !algorithm) {
        throw Exceptions::InvalidArg("Empty container or algorithm");
    }
    const std::string instanceName = algorithm->getInstanceName();
    // The container comes first: if it rejects the name, as PipeImpl does for one already taken,
    // the exception leaves the map untouched. Names should be unique across all containers, since
    // emplace keeps an existing entry and lookups would go on returning the earlier algorithm.
    container->addAlgorithm(algorithm, instanceName);
    algorithms->emplace(instanceName, algorithm);
    return algorithm;
}

std::shared_ptr<Algorithm> PipeConfigurerBase::addAlgorithm(const std::shared_ptr<AlgorithmContainer>& container,
                                                            const std::string& typeName,
                                                            const std::string& instanceName)
{
    // createAlgorithm is virtual and an override need not ask for the handle, so the check here
    // keeps the InvalidState error the same for every subclass.
    requireHandle();
    return addAlgorithm(container, createAlgorithm(typeName, instanceName));
}

std::shared_ptr<Source> PipeConfigurerBase::addSource(const std::string& sourceName)
{
    if (!pipe) {
        throw Exceptions::InvalidState("Pipe not created");
    }
    std::shared_ptr<Source> source = pipe->addSource(sourceName);
    sources->emplace(sourceName, source);
    return source;
}

std::shared_ptr<Sink> PipeConfigurerBase::addSink(const std::string& sinkName)
{
    if (!pipe) {
        throw Exceptions::InvalidState("Pipe not created");
    }
    std::shared_ptr<Sink> sink = pipe->addSink(sinkName);
    sinks->emplace(sinkName, sink);
    return sink;
}

void PipeConfigurerBase::pushContainer(const std::shared_ptr<AlgorithmContainer>& container)
{
    containerStack.push_back(container);
}

std::shared_ptr<AlgorithmContainer> PipeConfigurerBase::popContainer()
{
    // A pop without a matching push is reported as InternalError, because back() on an empty
    // vector is undefined.
    if (containerStack.empty()) {
        throw Exceptions::InternalError();
    }
    std::shared_ptr<AlgorithmContainer> top = containerStack.back();
    containerStack.pop_back();
    return top;
}

std::shared_ptr<Algorithm> PipeConfigurerBase::findAlgorithm(const std::string& instanceName) const
{
    auto found = algorithms->find(instanceName);
    if (found == algorithms->end()) {
        throw Exceptions::NotFound("Algorithm %s not found from pipe", instanceName.c_str());
    }
    return found->second;
}

bool PipeConfigurerBase::isAlgorithmEnabled(const std::shared_ptr<ImageSettings>& settings,
                                            const std::string& instanceName)
{
    std::shared_ptr<Algorithm> algorithm = findAlgorithm(instanceName);
    bool value = true;
    // The call also writes the algorithm's default into value. That default is the answer when
    // settings is null or has no entry for the instance: a default of false then returns false. An
    // algorithm that cannot be disabled counts as enabled whatever the settings hold.
    if (!algorithm->canBeDisabled(value)) {
        return true;
    }
    if (settings && settings->hasAlgorithmSettings(instanceName)) {
        settings->getAlgorithmSettings(instanceName)->tryGet(EnabledKey, value);
    }
    return value;
}

void PipeConfigurerBase::setAlgorithmEnabled(const std::shared_ptr<ImageSettings>& settings,
                                             const std::string& instanceName, bool enabled)
{
    std::shared_ptr<Algorithm> algorithm = findAlgorithm(instanceName);
    bool defaultEnabled = true;
    // Stricter than the query above: null settings or a missing entry for the instance end in the
    // same NotSupported as an algorithm that cannot be disabled, because there is nowhere to store
    // the flag. This holds for enabling as well as disabling.
    if (algorithm->canBeDisabled(defaultEnabled) && settings && settings->hasAlgorithmSettings(instanceName)) {
        settings->getAlgorithmSettings(instanceName)->set(EnabledKey, enabled);
        return;
    }
    throw Exceptions::NotSupported("Algorithm %s cannot be disabled", instanceName.c_str());
}

void PipeConfigurerBase::enableAlgorithm(const std::shared_ptr<ImageSettings>& settings,
                                         const std::string& instanceName)
{
    setAlgorithmEnabled(settings, instanceName, true);
}

void PipeConfigurerBase::disableAlgorithm(const std::shared_ptr<ImageSettings>& settings,
                                          const std::string& instanceName)
{
    setAlgorithmEnabled(settings, instanceName, false);
}

} // namespace IxaIsp
