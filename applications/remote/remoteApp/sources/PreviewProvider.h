#pragma once

#include "SdiMetadata.h"
#include "SorvantaProvider.h"
#include "TextureCache.h"
#include "TextureFrameDispatcherTicketSection.h"
#include "Ticket.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PreviewPipe;

// The provider that owns a preview pipe: keeps the finished frame sets of the pipe by presentation
// time and, on each render tick, shows the newest due set as textures with the geometry of its
// cameras. deliver runs on dispatcher threads, prepareFrame on the render thread (GL context
// current), ticketFailed on any stage thread, selectedSourceIds on the frame decoder's thread.
// selectionMutex guards the selected sources; frameMutex guards every frame-set member, the stored
// metadata blocks, the missing marks and layouts, resync, error seen, the metadata request and
// the texture cache. The provider mutex of the base is taken inside frameMutex, never around it.
// The pipe pointer is atomic, so the decoder may read it without a lock.
class PreviewProvider : public SorvantaProvider,
                        public TextureFrameDispatcherTicketSection::Target,
                        public Ticket::ErrorHandler
{
    Q_OBJECT

public:
    using FrameSet = TextureFrameDispatcherTicketSection::FrameSet;

    PreviewProvider(int pipeFlags, int qualityLevel, QQuickItem* parent = nullptr);
    ~PreviewProvider() override;

    bool prepareFrame() override;
    void deliver(FrameSet& set) override;
    // Always true: a failed ticket goes on down the pipe and its set is not shown.
    bool ticketFailed(Ticket& ticket, int code, std::string message) override;

    QList<int> selectedSourceIds() const;
    // Copies of the shown set's tickets, in source-id order.
    std::unique_ptr<std::vector<Ticket>> activeTickets() const;
    PreviewPipe* pipe() const { return previewPipe.load(); }
    void releasePipe();
    double bufferingReadyThreshold() const;

    // For tests, before the first prepareFrame: at most cap frames in every pool of the pipe.
    void setPipeFrameCap(int cap) { pipeFrameCap = cap; }
    // For tests, before the first prepareFrame: runs on the new pipe after its flags, quality and
    // cap are set; false leaves the pipe unbuilt (pushes then reach only its push observer).
    using PipeSetup = std::function<bool(PreviewPipe& pipe)>;
    void setPipeSetup(PipeSetup setup) { pipeSetup = std::move(setup); }
    // Buffering ends once the waiting sets span this many seconds, or earlier when the sets the
    // provider holds leave their output pool too few frames for another set.
    // For tests, before the first prepareFrame: seconds in place of the display device's value.
    void setBufferingReadyThreshold(double seconds) { thresholdOverride = seconds; }
    // For tests, before frames flow: sees every set the pipe delivers, on the dispatcher's thread,
    // before the provider examines it.
    using DeliveryObserver = std::function<void(const FrameSet& set)>;
    void setDeliveryObserver(DeliveryObserver observer) { deliveryObserver = std::move(observer); }

public slots:
    void setSelectedSources(SelectedSources selectedSources) override;
    void requestMetadataUpdate();

signals:
    void selectedSourcesChanged();
    void deviceModelChanged();
    void deviceSerialNumberChanged();
    void error(QString errorMessage);
    void shutdownComplete();

protected:
    virtual bool configurePipe(PreviewPipe* pipe);
    virtual bool requiresResync(const FrameSet& set);
    // True consumes the set without showing it.
    virtual bool processFrameSet(const FrameSet& set);
    // Called while a shown set's metadata is examined; the block is null for panoramas and errors.
    virtual void updateMetadata(const Ticket& ticket, const SdiDeviceBlock* deviceBlock);
    // Asked before a set is shown; false drops it.
    virtual bool confirmActiveFrameSet(const FrameSet& set);

    // The blocks of the latest shown camera frames; null before. Under frameMutex (the hooks above
    // run with it held).
    const SdiDeviceBlock* storedDeviceBlock() const { return deviceBlock.get(); }
    const SdiCameraBlock* storedCameraBlock() const { return cameraBlock.get(); }
    // The stored device block's model and serial, read under frameMutex; false when none is held.
    bool storedDeviceIdentity(uint32_t& model, uint32_t& serial) const;

    const int pipeFlags;
    const int qualityLevel;
    int pipeFrameCap = 0;
    PipeSetup pipeSetup;
    DeliveryObserver deliveryObserver;
    double thresholdOverride = -1;

private:
    struct FrameSetEntry
    {
        FrameSet set;
        quint64 end = 0;
    };

    static quint64 timeOf(const Ticket& ticket, bool end);
    // The GlCallQueue's wake-up: any thread, with the queue's lock held.
    static void glCallPosted(void* provider);
    void retireFrameSet(const FrameSet& set);
    void dropAllFrameSets();
    void dropSetsBefore(qint64 now);
    bool outputExhausted(const FrameSet& newest) const;
    bool showNextFrameSet();
    bool checkFrameSetMetadata(const FrameSet& set);
    void releasePendingFrames(bool force);
    void unmapDeliveredFrames();
    static void returnFrames(const FrameSet& set);
    // prepareFrame's work under frameMutex.
    bool showDueFrameSet();

    mutable QMutex selectionMutex;
    SelectedSources selected;
    mutable QMutex frameMutex;
    FrameSet activeFrameSet;
    qint64 lastGeneration = -1;
    qint64 currentGeneration = -1;
    QMap<qint64, FrameSetEntry> frameSets;
    QList<std::shared_ptr<ReadableTextureFrame>> pendingRelease;
    QSet<ReadableTextureFrame*> framesToUnmap;
    std::unique_ptr<SdiDeviceBlock> deviceBlock;
    std::unique_ptr<SdiCameraBlock> cameraBlock;
    QMap<quint8, bool> missingMarks;
    QList<int> sphericalLayouts;
    bool resyncPending = true;
    std::atomic<PreviewPipe*> previewPipe{nullptr};
    bool errorSeen = false;
    std::atomic<double> readyThreshold{0.5};
    TextureCache textureCache;
    bool metadataUpdateRequested = false;
    // Render thread only: textures of another size were deleted on this tick.
    bool texturesLetGo = false;
};
