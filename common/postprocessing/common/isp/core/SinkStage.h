#pragma once

#include "DownloadCompleteCallback.h"
#include "PipeStage.h"
#include "Sink.h"

#include <mutex>
#include <set>

namespace IxaIsp {

class DataTransfer;
class Handle;

// Collects finished tickets, optionally after downloading their images to the host.
// Threads: the pipe's thread calls receive, takeTickets, setAsync and waitPending; compute-driver
// threads call onDownloadComplete, any number at once. `mutex` guards pendingDownloads, finished,
// callbackErrors, the writing of async and the changes of transfers; only the pipe's thread writes
// async and transfers, so it reads them without the mutex.
class SinkStage : public PipeStage,
                  public Sink,
                  public std::enable_shared_from_this<SinkStage>,
                  public DownloadCompleteCallback
{
public:
    SinkStage(Handle* handle, const std::string& name);
    ~SinkStage() override;

    std::string getName() const override;
    std::shared_ptr<TicketList> takeTickets() override;
    void setAsync(bool async) override;
    void waitPending() override;

    void receive(const std::shared_ptr<Ticket>& ticket, const std::string& pin) override;
    void takeOutputs(StageOutputList& list) override;
    uint32_t getInputPinCount() const override;
    std::string getInputPinName(uint32_t index) const override;
    uint32_t getOutputPinCount() const override;
    std::string getOutputPinName(uint32_t index) const override;
    bool isDumpEnabled() const override;

    // Never throws: an exception must not unwind into the driver's callback thread, where it would
    // end the process or leave the transfer's download slot taken.
    void onDownloadComplete(const std::shared_ptr<Image>& image, void* userData) override;

private:
    void completeDownload(void* userData);
    // Hands errors raised on callback threads to the logger from the pipe's thread, since the
    // logger takes no lock.
    void logCallbackErrors();

    Handle* handle;
    std::vector<std::shared_ptr<Ticket>> pendingDownloads;
    std::vector<std::shared_ptr<Ticket>> finished;
    bool async = false;
    std::set<std::shared_ptr<DataTransfer>> transfers;
    std::vector<std::string> callbackErrors;
    std::mutex mutex;
};

} // namespace IxaIsp
