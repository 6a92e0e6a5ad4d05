/*
 * Ends a pipe by collecting its tickets until a caller takes them. In synchronous mode, or when
 * the image is already on the host, a ticket is finished on arrival. Otherwise it waits in a
 * pending list while its image downloads, and the completion callback moves it to the finished
 * list. A caller that needs the outstanding asynchronous tickets calls waitPending before
 * takeTickets.
 */
#include "SinkStage.h"

#include "Context.h"
#include "Context_Cpu.h"
#include "DataTransfer.h"
#include "Exception.h"
#include "Handle.h"
#include "Image.h"
#include "RndFeatures.h"
#include "Rnd_Logger.h"
#include "Ticket.h"

#include <algorithm>

namespace IxaIsp {

namespace {
constexpr int ErrorLevel = 4;
}

SinkStage::SinkStage(Handle* handle, const std::string& name)
    : PipeStage(name)
    , handle(handle)
{
}

SinkStage::~SinkStage() = default;

std::string SinkStage::getName() const
{
    return PipeStage::getName();
}

std::shared_ptr<TicketList> SinkStage::takeTickets()
{
    auto result = std::make_shared<TicketList>();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Swapping empties the member in constant time, so each ticket is handed out once and a
        // second call returns an empty list, not null.
        result->swap(finished);
    }
    // Must follow the release of the lock above: logCallbackErrors takes the same non-recursive
    // mutex.
    logCallbackErrors();
    return result;
}

void SinkStage::setAsync(bool value)
{
    std::lock_guard<std::mutex> lock(mutex);
    async = value;
}

void SinkStage::waitPending()
{
    if (!async) {
        return;
    }
    // Waiting without the mutex lets the completing callbacks take it.
    for (const auto& transfer : transfers) {
        transfer->waitDownloads();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        transfers.clear();
    }
    logCallbackErrors();
}

void SinkStage::receive(const std::shared_ptr<Ticket>& ticket, const std::string& pin)
{
    if (pin != InputPinName) {
        throw Exceptions::NotFound();
    }
    std::shared_ptr<Image> image;
    std::string contextType;
    if (async && ticket) {
        image = ticket->getImage();
        if (image) {
            contextType = image->getCurrentContextType();
        }
    }
    if (!async || contextType == Context_Cpu::typeName()) {
        std::lock_guard<std::mutex> lock(mutex);
        finished.push_back(ticket);
        return;
    }
    // The image is empty here for a null ticket as well as for a ticket without one.
    if (!image) {
        throw Exceptions::InvalidArg("Ticket without image cannot be downloaded");
    }
    std::shared_ptr<DataTransfer> transfer = handle->getContext(contextType)->getDataTransfer();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The ticket is registered before the download starts, because the callback may run before
        // download returns and must find it. The list also keeps the ticket alive while its bare
        // address travels as user data.
        pendingDownloads.push_back(ticket);
        transfers.insert(transfer);
    }
    // The transfer holds the callback, and so this stage, until the download has completed.
    std::shared_ptr<DownloadCompleteCallback> callback = shared_from_this();
    transfer->download(image, callback, ticket.get());
}

void SinkStage::onDownloadComplete(const std::shared_ptr<Image>&, void* userData)
{
    try {
        completeDownload(userData);
    } catch (const std::exception& error) {
        try {
            // Unwinding has already released completeDownload's lock, so locking again does not
            // deadlock.
            std::lock_guard<std::mutex> lock(mutex);
            callbackErrors.emplace_back(error.what());
        } catch (...) {
            // Out of memory while recording the error: dropping the record is all that is left.
        }
    } catch (...) {
        try {
            std::lock_guard<std::mutex> lock(mutex);
            callbackErrors.emplace_back("Unknown error in download completion");
        } catch (...) {
        }
    }
}

void SinkStage::completeDownload(void* userData)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto found = std::find_if(pendingDownloads.begin(), pendingDownloads.end(),
                              [userData](const std::shared_ptr<Ticket>& ticket) { return ticket.get() == userData; });
    if (found == pendingDownloads.end()) {
        throw Exceptions::NotFound("Completed frame not found from pool");
    }
    // Tickets finish in the order their downloads complete: if A and B are pending and B is done
    // first, the list reads B, A. Adding before erasing keeps the ticket pending should push_back
    // throw.
    finished.push_back(*found);
    pendingDownloads.erase(found);
}

void SinkStage::logCallbackErrors()
{
    std::vector<std::string> errors;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Taking the errors out under the lock lets the logger run without it, and each error is
        // logged once.
        errors.swap(callbackErrors);
    }
    if (errors.empty()) {
        return;
    }
    Rnd_Logger* logger = handle->getRndFeatures()->getLogger();
    for (const auto& error : errors) {
        logger->log(ErrorLevel, "Sink " + getName() + ": " + error);
    }
}

void SinkStage::takeOutputs(StageOutputList&) {}

uint32_t SinkStage::getInputPinCount() const
{
    return 1;
}

std::string SinkStage::getInputPinName(uint32_t index) const
{
    if (index != 0) {
        throw Exceptions::OutOfRange();
    }
    return InputPinName;
}

uint32_t SinkStage::getOutputPinCount() const
{
    return 0;
}

std::string SinkStage::getOutputPinName(uint32_t) const
{
    throw Exceptions::OutOfRange();
}

bool SinkStage::isDumpEnabled() const
{
    return true;
}

} // namespace IxaIsp
