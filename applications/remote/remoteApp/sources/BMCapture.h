#pragma once

#include "DeckLinkAPI.h"

#include <QElapsedTimer>
#include <atomic>
#include <mutex>

class FrameDecoder;

// The capture card's input callback: copies each frame's picture and audio into a CapturedFrame,
// stamps it with the card's stream time and timecode and queues it on the frame decoder.
//
// Threads: VideoInputFrameArrived runs on the driver's frame thread and touches only the clock, the
// last pts and the decoder's queue (which has its own lock); restart comes from the frame-source
// device thread, hence the atomic flag. refMutex guards the reference count, which the driver takes
// and drops from its threads.
class BMCapture : public IDeckLinkInputCallback
{
public:
    static constexpr int AudioChannels = 8;
    static constexpr long SampleFramesPerFrame = 1600;
    static constexpr int AudioBytes = int(SampleFramesPerFrame) * AudioChannels * 4;
    static constexpr BMDTimeScale TimeScale = 3000;
    static constexpr BMDTimeValue NominalDuration = 100;

    explicit BMCapture(FrameDecoder* decoder);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    // Deletes the capture at 0.
    ULONG Release() override;
    HRESULT VideoInputFormatChanged(BMDVideoInputFormatChangedEvents events, IDeckLinkDisplayMode* mode,
                                    BMDDetectedVideoInputFormatFlags flags) override;
    HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame* videoFrame,
                                   IDeckLinkAudioInputPacket* audioPacket) override;

    // The next frame starts a new stream.
    void restart();

private:
    ~BMCapture() override = default;

    // Elapsed time since the first callback, in frames of 1/30 s (messages only).
    qint64 elapsedFrames() const;

    FrameDecoder* decoder;
    std::mutex refMutex;
    int refCount = 0;
    std::atomic<bool> firstFrame{true};
    QElapsedTimer clock;
    // A frame the card could not stamp follows the previous one by the nominal duration.
    BMDTimeValue lastPts = -NominalDuration;
};
