#pragma once

#include "DeckLinkAPI.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A capture driver for tests: inputs are added and removed by the test and announced on the
// driver's notification thread; a started input delivers 30 frames per second of the given picture
// on a frame thread of its own, stamped in 1/3000 s with an RP188 timecode and an audio packet of
// 1600 (or 1601, or no) sample frames. Any call can be made to fail by its name. The driver counts
// the references the caller holds on its objects and those it holds on the caller's callbacks, so
// that a test can see that everything was released.
//
// Threads: the test's calls come from any thread; the state is guarded by one mutex inside, and the
// callbacks run on the notification and frame threads without it held.
class FakeDeckLinkDriver : public DeckLinkDriver
{
public:
    enum class AudioMode
    {
        Exact1600,
        Count1601,
        Missing,
    };

    struct InputSpec
    {
        std::string displayName = "DeckLink Test Input";
        std::string modelName = "DeckLink Test Card";
        std::vector<BMDDisplayMode> modes{bmdModeHD1080p30};
    };

    // What the caller has enabled on an input.
    struct InputState
    {
        BMDDisplayMode mode = 0;
        BMDPixelFormat format = 0;
        BMDVideoInputFlags flags = 0;
        BMDAudioSampleRate sampleRate = 0;
        BMDAudioSampleType sampleType = 0;
        std::uint32_t channels = 0;
        bool callbackSet = false;
        bool streaming = false;
        int starts = 0;
        int framesDelivered = 0;
    };

    static constexpr long RowBytes = 5120;
    static constexpr long Height = 1080;
    static constexpr int FrameBytes = int(RowBytes * Height);
    static constexpr int AudioChannels = 8;
    static constexpr int SampleFrames = 1600;

    FakeDeckLinkDriver();
    ~FakeDeckLinkDriver() override;

    FakeDeckLinkDriver(const FakeDeckLinkDriver&) = delete;
    FakeDeckLinkDriver& operator=(const FakeDeckLinkDriver&) = delete;

    // Announced on the notification thread; the handle names the input in later calls.
    int addInput(const InputSpec& spec);
    void removeInput(int handle);
    // Waits until the notification thread has run everything queued so far; false on timeout.
    bool waitForNotifications(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

    // A call of that name ("QueryInterface", "GetDisplayModeIterator", "SetCallback",
    // "EnableVideoInput", "EnableAudioInput", "FlushStreams", "StartStreams", "createDiscovery")
    // fails with E_FAIL (or null) from now on.
    void failCall(const std::string& name, bool fail = true);

    // The picture every frame carries (FrameBytes bytes; zeros until set).
    void setFrame(std::vector<std::uint8_t> bytes);
    void setAudioMode(AudioMode mode);
    void setStreamTimeAvailable(bool available);

    InputState inputState(int handle) const;
    // Waits until the input has delivered at least count frames since it was added; false on timeout.
    bool waitForFrames(int handle, int count, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

    // References the caller holds on the driver's objects, and the driver on the caller's callbacks.
    int outstandingReferences() const;
    int heldCallbackReferences() const;

    // Frame objects as the frame thread makes them, one reference for the caller (benchmarks).
    IDeckLinkVideoInputFrame* makeVideoFrame(std::int64_t index);
    IDeckLinkAudioInputPacket* makeAudioPacket(std::int64_t index);

    IDeckLinkDiscovery* createDiscovery() override;

    struct Core;

private:
    std::shared_ptr<Core> core;
};
