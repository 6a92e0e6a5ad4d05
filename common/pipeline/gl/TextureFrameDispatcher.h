#pragma once

#include "FrameDownloader.h"
#include "PendingFrameSets.h"
#include "TextureFrameDispatcherTicketSection.h"

#include <QMutex>
#include <atomic>

// The last stage of a preview pipe: downloads each finished texture frame into its mapped pixel
// buffer and groups the frames of one picture into a set for the target. dispatch runs on the
// downloader's threads (worker for downloaded frames, stage thread for the rest); pendingMutex
// serialises it and guards pending. target is set before the stage starts.
class TextureFrameDispatcher : public FrameDownloader
{
    Q_OBJECT

public:
    TextureFrameDispatcher();
    // Stops the stage first: the downloader's worker calls dispatch.
    ~TextureFrameDispatcher() override;

    // After the worker has handed on its last frame, frames of incomplete sets go back.
    QString stop() override;
    void dispatch(const std::shared_ptr<ReadableFrame>& frame) override;

    // While the pipe is being taken down every further frame goes straight back to its pool, so
    // that no set reaches a receiver that is going away. Any thread.
    void setStopping(bool stopping);
    bool isStopping() const { return stopping.load(); }

    // Receiver of every complete set; null leaves each set to its section's defaultTarget. Not owned.
    TextureFrameDispatcherTicketSection::Target* target = nullptr;

protected:
    // Frames shared with OpenCL have no host memory: their picture reaches the texture by an
    // OpenCL copy at upload, so they go on without a download.
    bool needsDownload(const std::shared_ptr<ReadableFrame>& frame) const override;

private:
    QMutex pendingMutex;
    PendingFrameSets pending;
    std::atomic<bool> stopping{false};
};
