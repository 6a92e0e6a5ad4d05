#pragma once

#include "CapturedFrame.h"
#include "FrameMetadataReader.h"
#include "FrameSourceDevice.h"
#include "SdiMetadata.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class Runtime;
class SdiMetadataCodec;
class SdiProvider;

// Turns the back ends' raw live frames into tickets for the live pipe: decodes each frame's
// embedded metadata, numbers pts generations, derives the live state for the user interface and
// writes the frame's audio (or silence) into the provider's buffer.
//
// Threads: made on the GUI (or worker's) thread, moved to a decoder thread that runs startDecoding
// and everything it calls. enqueueFrame comes from the back ends' threads, the setters from the
// GUI and device threads. queueMutex guards the queue and is the frameAvailable condition's mutex;
// runMutex is held by the decoding loop while it runs; stopMutex serialises stop; ptsMutex guards
// the running pts and the pts generation, which stills on the GUI thread advance too; statusMutex
// makes a no-signal report and a decoded frame's status change one after the other, so that a frame
// taken from the queue before the report cannot show the signal back after it. The
// one-shot flags and the colour temperature override are atomics read at the next frame; the
// remaining decoding state is the decoder thread's alone.
class FrameDecoder : public QObject
{
    Q_OBJECT

public:
    // A frame of the live stream lasts 100 units of 1/3000 s; the queue keeps the newest three.
    static constexpr int QueueLength = 3;
    static constexpr int AudioSamplesPerChannel = 1600;

    // pipeFlags go to the provider's pipe; frameCap, when not 0, caps every pool of it (tests).
    explicit FrameDecoder(int pipeFlags = 6, int frameCap = 0);
    ~FrameDecoder() override;

    // Takes the frame; the oldest queued frames go when three are waiting.
    void enqueueFrame(std::unique_ptr<CapturedFrame> frame);
    void setColorTemperatureOverride(int kelvin);
    int colorTemperatureOverride() const { return temperatureOverride.load(); }
    void requestSaveImages();
    // GUI thread: re-submits the shown set at full resolution when a still is newly requested.
    void setStillImageRequested(bool requested);
    void setWifiSourceActive(bool active);
    bool wifiSourceActive() const { return wifiFrames.load(); }
    // MetadataUndecodable (no signal) also drops the frames still queued and fails the work
    // waiting in the pipe: they belong to a stream that is over.
    void setStreamingStatus(StreamingStatus status);
    void invalidateCacheForDevice(QString deviceId);
    SdiProvider* provider() const { return sdiProvider.get(); }
    // Ends the decoding loop (waiting for it) and shuts the provider's output down.
    void stop();

    // For tests, set before frames flow: sees each frame as it is queued (on the caller's thread),
    // and runs on the decoder thread after each frame taken from the queue has been handled.
    using FrameObserver = std::function<void(const CapturedFrame& frame)>;
    void setEnqueueObserver(FrameObserver observer) { enqueueObserver = std::move(observer); }
    void setHandledObserver(std::function<void()> observer) { handledObserver = std::move(observer); }
    // Runs on the decoder thread as each frame leaves the queue, before it is decoded.
    void setTakenObserver(FrameObserver observer) { takenObserver = std::move(observer); }

public slots:
    void startDecoding();
    void handleSelectedSourcesChanged();

signals:
    void badFrameCountChanged(int badFrameCount);
    void badFrameMetadataReceived();
    void errorCountChanged(int errorCount);
    void unrecognizableSdiFrame(qlonglong framenumber);
    void streamingStatusChanged(StreamingStatus status);
    void timestampChanged(uint64_t timestamp);
    void motionDataChanged(short roll, short pitch);

private:
    using CameraBlocks = FrameMetadataReader::CameraBlocks;

    void decodeFrame(CapturedFrame& frame);
    // The decoded record, kept alive by the codec the ticket's section holds; null when none.
    const SdiMetadata* decodeMetadata(CapturedFrame& frame, QSharedPointer<SdiMetadataCodec>& codec);
    const SdiMetadataBlock* readMetadataBlocks(const SdiMetadata& metadata, CameraBlocks& cameras);
    bool acceptDeviceBlock(CapturedFrame& frame, const SdiMetadataBlock& device, const CameraBlocks& cameras,
                           bool& identityChanged);
    void submitCameraTickets(CapturedFrame& frame, const CameraBlocks& cameras);
    void writeAudio(CapturedFrame& frame, const SdiMetadata* metadata);
    // The status the frame being decoded gives, with the one before it; false, and no change, when
    // its stream was declared over after the frame left the queue.
    bool takeFrameStatus(StreamingStatus status, StreamingStatus& previous);
    // Drops the queued frames and fails the work waiting in the pipe.
    void discardQueuedFrames();
    qint64 startPtsGeneration();

    // Standard locks, whose ordering the thread sanitizer follows (Qt's are out of its sight).
    std::mutex stopMutex;
    bool stopping = false;
    std::mutex runMutex;
    std::mutex statusMutex;
    std::atomic<qint32> streamingStatus{MetadataUndecodable};
    mutable std::mutex queueMutex;
    std::deque<std::unique_ptr<CapturedFrame>> queue;
    // Counts the streams declared over (written under queueMutex); takenEpoch is its value when the
    // frame being decoded left the queue.
    std::atomic<quint64> streamEpoch{0};
    quint64 takenEpoch = 0;
    std::condition_variable frameAvailable;
    std::atomic<int> temperatureOverride{-1};
    // The blocks of the last accepted frame that the next one is compared with.
    FrameMetadataReader metadataReader;
    std::atomic<bool> newGenerationRequested{true};
    std::mutex ptsMutex;
    qint64 runningPts = 0;
    qint64 ptsGeneration = 0;
    std::unique_ptr<Runtime> runtime;
    // Not a QObject child: the decoder moves to its thread, the provider (an item) stays on the
    // GUI thread and is deleted there.
    std::unique_ptr<SdiProvider, void (*)(SdiProvider*)> sdiProvider;
    bool unrecognizedReported = false;
    std::atomic<bool> saveRequested{false};
    std::atomic<bool> wifiFrames{false};
    FrameObserver enqueueObserver;
    std::function<void()> handledObserver;
    FrameObserver takenObserver;
};
