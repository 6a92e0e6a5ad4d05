/*
 * Simulates a DeckLink capture card in memory, with a notification thread for arrivals and
 * removals and a frame thread for a streaming input. Client code gets a discovery object from the
 * driver, installs a callback, receives devices through it, queries a device for its input, and
 * then enables and starts that input. Test calls that add or remove inputs are queued to the
 * notification thread, while settings such as the picture or audio mode are stored in the shared
 * core and read when the next frame is made. Objects hold shared ownership of that core, and its
 * mutex must be released before client notification or frame callbacks are called.
 */
#include "FakeDeckLinkDriver.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

// 100/3000 s is one thirtieth of a second, so frame 30 is stamped 3000 units, exactly one second.
constexpr std::int64_t FrameDuration = 100; // in 1/3000 s
constexpr std::int64_t TimeScale = 3000;
// Paces the frame thread in real time. It is rounded down from 33333.3, so 30 intervals last
// 999990 microseconds, while the stamps, computed from the frame index, advance by a full second.
constexpr std::chrono::microseconds FrameInterval(33333);

} // namespace

class FakeDevice;

// State shared by the driver and every object it made; objects may outlive the driver.
struct FakeDeckLinkDriver::Core
{
    // Not recursive: fails(), post(), makeFrame() and makePacket() lock it themselves and must be
    // called without it.
    mutable std::mutex mutex;
    // Shared by the notifier, the frame threads and the test's waiting calls, each with its own
    // condition. It therefore needs notify_all; waking a single thread could pick one whose
    // condition is still false.
    std::condition_variable changed;
    std::set<std::string> failing;
    std::shared_ptr<const std::vector<std::uint8_t>> frame =
        std::make_shared<const std::vector<std::uint8_t>>(FakeDeckLinkDriver::FrameBytes, 0);
    AudioMode audioMode = AudioMode::Exact1600;
    bool streamTime = true;
    std::map<int, FakeDevice*> inputs; // one driver reference each; changed on the notifier only
    int nextHandle = 0;

    // Raised by AddRef and lowered by Release. The reference an object is born with is dropped
    // through dropOwn and does not show up here.
    std::atomic<int> outstanding{0};
    std::atomic<int> callbackRefs{0};

    // Held while a notification is delivered, so that uninstalling waits for it.
    std::mutex callbackMutex;
    // Guarded by callbackMutex, not by mutex. Holds one counted reference while set.
    IDeckLinkDeviceNotificationCallback* notify = nullptr;

    std::deque<std::function<void()>> queue;
    // True while a task that has already left the queue is still running. Without it an empty
    // queue would look like finished work.
    bool busy = false;
    bool quit = false;
    std::thread notifier;

    // Takes the mutex, so callers check for an injected failure before they lock it for their own
    // work.
    bool fails(const char* name) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return failing.count(name) != 0;
    }

    void post(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(std::move(task));
        }
        changed.notify_all();
    }

    void runNotifications()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // Quit ends the loop only once the queue is empty, so tasks posted before the driver's
            // destruction still run.
            changed.wait(lock, [this] { return quit || !queue.empty(); });
            if (queue.empty()) {
                return;
            }
            auto task = std::move(queue.front());
            queue.pop_front();
            busy = true;
            // Tasks lock the mutex themselves and call into client code, so it must be free while
            // they run.
            lock.unlock();
            task();
            lock.lock();
            busy = false;
            // Wakes waitForNotifications, which needs to see both the empty queue and the cleared
            // busy flag.
            changed.notify_all();
        }
    }

    // Keeps callbackMutex for the whole call, so the client must not install or uninstall
    // notifications from inside the callback: both lock the same non-recursive mutex.
    void callback(const std::function<void(IDeckLinkDeviceNotificationCallback*)>& call)
    {
        std::lock_guard<std::mutex> lock(callbackMutex);
        if (notify) {
            call(notify);
        }
    }
};

namespace {

using Core = FakeDeckLinkDriver::Core;
using AudioMode = FakeDeckLinkDriver::AudioMode;

// A COM-style object of the driver. It starts with the driver's own reference; the references the
// caller takes (AddRef, or an object handed out) are counted in the core.
template <class Interface>
class FakeObject : public Interface
{
public:
    explicit FakeObject(std::shared_ptr<Core> c)
        : core(std::move(c))
    {
    }

    // Default for objects with no further interface: clears the result and refuses. FakeDevice
    // overrides it.
    HRESULT QueryInterface(REFIID /*iid*/, void** object) override
    {
        if (object) {
            *object = nullptr;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override
    {
        ++core->outstanding;
        return ULONG(++refs);
    }
    ULONG Release() override
    {
        // Must come before drop(), which may delete this object and with it the pointer to the
        // core.
        --core->outstanding;
        return drop();
    }

    // Adds the counted reference that the receiver has to release. A new object goes from 1 to 2
    // here and back to 1 with dropOwn, so the receiver's last Release deletes it.
    Interface* handOut()
    {
        AddRef();
        return this;
    }
    ULONG dropOwn() { return drop(); }

protected:
    ULONG drop()
    {
        // The result is kept in a local because the member is gone once the object has deleted
        // itself.
        const int n = --refs;
        if (n == 0) {
            delete this;
        }
        return ULONG(n);
    }

    // Shared ownership lets a client release objects after the driver itself has been destroyed.
    std::shared_ptr<Core> core;

private:
    std::atomic<int> refs{1};
};

class FakeDisplayMode : public FakeObject<IDeckLinkDisplayMode>
{
public:
    FakeDisplayMode(std::shared_ptr<Core> c, BMDDisplayMode m)
        : FakeObject(std::move(c))
        , mode(m)
    {
    }
    BMDDisplayMode GetDisplayMode() override { return mode; }

private:
    BMDDisplayMode mode;
};

class FakeModeIterator : public FakeObject<IDeckLinkDisplayModeIterator>
{
public:
    FakeModeIterator(std::shared_ptr<Core> c, std::vector<BMDDisplayMode> m)
        : FakeObject(std::move(c))
        , modes(std::move(m))
    {
    }
    // Hands out the modes in the order of the input's spec, then answers S_FALSE with a null mode.
    // The position belongs to this iterator, so a new iterator starts again at the first mode.
    HRESULT Next(IDeckLinkDisplayMode** mode) override
    {
        if (!mode) {
            return E_POINTER;
        }
        *mode = nullptr;
        if (next >= modes.size()) {
            return S_FALSE;
        }
        auto* m = new FakeDisplayMode(core, modes[next++]);
        *mode = m->handOut();
        m->dropOwn();
        return S_OK;
    }

private:
    std::vector<BMDDisplayMode> modes;
    std::size_t next = 0;
};

class FakeTimecode : public FakeObject<IDeckLinkTimecode>
{
public:
    FakeTimecode(std::shared_ptr<Core> c, std::int64_t index)
        : FakeObject(std::move(c))
        , frameIndex(index)
    {
    }
    // Counts 30 frames to the second without dropping numbers. Index 109845 is 3661 seconds and 15
    // frames, giving 01:01:01:15. Hours wrap to 0 after 2592000 frames, and null outputs are
    // skipped.
    HRESULT GetComponents(std::uint8_t* hours, std::uint8_t* minutes, std::uint8_t* seconds,
                          std::uint8_t* frames) override
    {
        const std::int64_t totalSeconds = frameIndex / 30;
        if (hours) {
            *hours = std::uint8_t((totalSeconds / 3600) % 24);
        }
        if (minutes) {
            *minutes = std::uint8_t((totalSeconds / 60) % 60);
        }
        if (seconds) {
            *seconds = std::uint8_t(totalSeconds % 60);
        }
        if (frames) {
            *frames = std::uint8_t(frameIndex % 30);
        }
        return S_OK;
    }

private:
    std::int64_t frameIndex;
};

class FakeVideoFrame : public FakeObject<IDeckLinkVideoInputFrame>
{
public:
    // Shares the picture instead of copying it, so a later setFrame leaves frames that already
    // exist unchanged.
    FakeVideoFrame(std::shared_ptr<Core> c, std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::int64_t index,
                   bool hasTime)
        : FakeObject(std::move(c))
        , picture(std::move(bytes))
        , frameIndex(index)
        , streamTime(hasTime)
    {
    }
    long GetRowBytes() override { return FakeDeckLinkDriver::RowBytes; }
    long GetHeight() override { return FakeDeckLinkDriver::Height; }
    // The interface asks for a writable pointer, but the bytes are shared with the core and other
    // frames: treat them as read only, and hold a reference to the frame while using them.
    HRESULT GetBytes(void** buffer) override
    {
        if (!buffer) {
            return E_POINTER;
        }
        *buffer = const_cast<std::uint8_t*>(picture->data());
        return S_OK;
    }
    // Converts the index to the caller's time scale, multiplying before dividing to keep
    // precision. Index 45 at scale 30000 gives 45 * 100 * 30000 / 3000 = 45000, or 1.5 s.
    // Fractions are cut off: at scale 1000 the duration is 33.
    HRESULT GetStreamTime(BMDTimeValue* frameTime, BMDTimeValue* frameDuration, BMDTimeScale timeScale) override
    {
        if (!streamTime || timeScale <= 0) {
            return E_FAIL;
        }
        if (frameTime) {
            *frameTime = frameIndex * FrameDuration * timeScale / TimeScale;
        }
        if (frameDuration) {
            *frameDuration = FrameDuration * timeScale / TimeScale;
        }
        return S_OK;
    }
    HRESULT GetTimecode(BMDTimecodeFormat format, IDeckLinkTimecode** timecode) override
    {
        if (!timecode) {
            return E_POINTER;
        }
        *timecode = nullptr;
        // Other formats fail with a null timecode, as for a signal that does not carry them.
        if (format != bmdTimecodeRP188VITC1) {
            return E_FAIL;
        }
        auto* t = new FakeTimecode(core, frameIndex);
        *timecode = t->handOut();
        t->dropOwn();
        return S_OK;
    }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> picture;
    std::int64_t frameIndex;
    bool streamTime;
};

class FakeAudioPacket : public FakeObject<IDeckLinkAudioInputPacket>
{
public:
    FakeAudioPacket(std::shared_ptr<Core> c, std::int64_t index, int sampleFrames)
        : FakeObject(std::move(c))
        , frameIndex(index)
        , samples(std::size_t(sampleFrames) * FakeDeckLinkDriver::AudioChannels)
    {
        // Each sample tells its frame, sample frame and channel apart.
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // The low 20 bits hold sample frame * 8 + channel, which stays below 12808 even with
            // 1601 sample frames. Frame 2, sample frame 10, channel 3 gives 2097152 + 83 =
            // 2097235. The value fits 32 bits up to index 2047, about 68 seconds of streaming.
            samples[i] = std::int32_t((index << 20) + std::int64_t(i));
        }
    }
    // A sample frame is one sample for each of the 8 channels, so 12800 stored values count as
    // 1600.
    long GetSampleFrameCount() override { return long(samples.size() / FakeDeckLinkDriver::AudioChannels); }
    HRESULT GetBytes(void** buffer) override
    {
        if (!buffer) {
            return E_POINTER;
        }
        *buffer = samples.data();
        return S_OK;
    }
    // Uses the same formula as the video stream time, so picture and packet of one index have
    // equal stamps. Switching stream time off does not affect it.
    HRESULT GetPacketTime(BMDTimeValue* packetTime, BMDTimeScale timeScale) override
    {
        if (!packetTime || timeScale <= 0) {
            return E_FAIL;
        }
        *packetTime = frameIndex * FrameDuration * timeScale / TimeScale;
        return S_OK;
    }

private:
    std::int64_t frameIndex;
    std::vector<std::int32_t> samples;
};

// Returns a packet with one counted reference for the caller, or null in Missing mode. The mode is
// copied first so that the samples are filled without the mutex held.
IDeckLinkAudioInputPacket* makePacket(const std::shared_ptr<Core>& core, std::int64_t index)
{
    AudioMode mode;
    {
        std::lock_guard<std::mutex> lock(core->mutex);
        mode = core->audioMode;
    }
    if (mode == AudioMode::Missing) {
        return nullptr;
    }
    // At 48 kHz a thirtieth of a second is exactly 1600 sample frames. The other mode adds one,
    // while the packet's stamp still follows the frame index.
    const int count =
        mode == AudioMode::Exact1600 ? FakeDeckLinkDriver::SampleFrames : FakeDeckLinkDriver::SampleFrames + 1;
    auto* packet = new FakeAudioPacket(core, index, count);
    IDeckLinkAudioInputPacket* out = packet->handOut();
    packet->dropOwn();
    return out;
}

// Returns a frame with one counted reference for the caller. Picture and time setting are read
// under one lock; only a pointer is copied, not the 5529600 bytes.
IDeckLinkVideoInputFrame* makeFrame(const std::shared_ptr<Core>& core, std::int64_t index)
{
    std::shared_ptr<const std::vector<std::uint8_t>> picture;
    bool hasTime;
    {
        std::lock_guard<std::mutex> lock(core->mutex);
        picture = core->frame;
        hasTime = core->streamTime;
    }
    auto* frame = new FakeVideoFrame(core, std::move(picture), index, hasTime);
    IDeckLinkVideoInputFrame* out = frame->handOut();
    frame->dropOwn();
    return out;
}

} // namespace

// The capture interface of one input, with the frame thread while it streams.
class FakeInput : public FakeObject<IDeckLinkInput>
{
public:
    FakeInput(std::shared_ptr<Core> c, std::vector<BMDDisplayMode> m)
        : FakeObject(std::move(c))
        , modes(std::move(m))
    {
    }
    ~FakeInput() override
    {
        // Must run before the lock below, since it takes the same mutex and may wait for a frame
        // thread that needs it too.
        stopFrames();
        std::lock_guard<std::mutex> lock(core->mutex);
        setCallbackLocked(nullptr);
    }

    HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) override
    {
        if (!iterator) {
            return E_POINTER;
        }
        *iterator = nullptr;
        if (core->fails("GetDisplayModeIterator")) {
            return E_FAIL;
        }
        auto* it = new FakeModeIterator(core, modes);
        *iterator = it->handOut();
        it->dropOwn();
        return S_OK;
    }
    // Replaces the current callback; null clears it. A frame already on its way may still reach
    // the old one.
    HRESULT SetCallback(IDeckLinkInputCallback* callback) override
    {
        if (core->fails("SetCallback")) {
            return E_FAIL;
        }
        std::lock_guard<std::mutex> lock(core->mutex);
        setCallbackLocked(callback);
        return S_OK;
    }
    HRESULT EnableVideoInput(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoInputFlags flags) override
    {
        // Accepts just the modes listed in the input's spec. Format and flags are recorded for the
        // test to inspect and do not change the frames.
        if (core->fails("EnableVideoInput") || std::find(modes.begin(), modes.end(), mode) == modes.end()) {
            return E_FAIL;
        }
        std::lock_guard<std::mutex> lock(core->mutex);
        state.mode = mode;
        state.format = format;
        state.flags = flags;
        return S_OK;
    }
    // The type and channel count are recorded but do not shape the packets, which carry 8
    // interleaved channels of 32-bit samples whatever was asked for.
    HRESULT EnableAudioInput(BMDAudioSampleRate rate, BMDAudioSampleType type, std::uint32_t channels) override
    {
        if (core->fails("EnableAudioInput") || rate != bmdAudioSampleRate48kHz || channels == 0) {
            return E_FAIL;
        }
        std::lock_guard<std::mutex> lock(core->mutex);
        state.sampleRate = rate;
        state.sampleType = type;
        state.channels = channels;
        return S_OK;
    }
    HRESULT FlushStreams() override { return core->fails("FlushStreams") ? E_FAIL : S_OK; }
    HRESULT StartStreams() override
    {
        if (core->fails("StartStreams")) {
            return E_FAIL;
        }
        std::lock_guard<std::mutex> lock(core->mutex);
        // Mode 0 means that video was not enabled. Audio is not required. The streaming check also
        // keeps a running thread from being overwritten below, as assigning to a joinable
        // std::thread terminates the program.
        if (state.mode == 0 || state.streaming || gone) {
            return E_FAIL;
        }
        state.streaming = true;
        ++state.starts;
        // Left true by the previous stop; if it stayed so, the new thread would return at its
        // first wait.
        stopping = false;
        frames = std::thread([this] { deliverFrames(); });
        return S_OK;
    }
    HRESULT StopStreams() override
    {
        stopFrames();
        return S_OK;
    }

    // The input has left: no more frames, no more starts.
    void unplug()
    {
        {
            std::lock_guard<std::mutex> lock(core->mutex);
            // Set before the thread is stopped, so that a StartStreams arriving in between fails
            // instead of starting a new one.
            gone = true;
        }
        stopFrames();
    }

    FakeDeckLinkDriver::InputState snapshot() const
    {
        // Under core->mutex, by the caller.
        return state;
    }

private:
    // Needs core->mutex held by the caller. The client's AddRef and Release run under it and must
    // not call back into the driver.
    void setCallbackLocked(IDeckLinkInputCallback* callback)
    {
        // The new reference is taken before the old one is released, so setting the same callback
        // again cannot drop its count to zero in between.
        if (callback) {
            callback->AddRef();
            ++core->callbackRefs;
        }
        if (inputCallback) {
            inputCallback->Release();
            --core->callbackRefs;
        }
        inputCallback = callback;
        state.callbackSet = callback != nullptr;
    }

    // Does nothing harmful to an input that is not streaming, so StopStreams, unplug and the
    // destructor can call it in turn.
    void stopFrames()
    {
        std::thread ending;
        {
            std::lock_guard<std::mutex> lock(core->mutex);
            stopping = true;
            state.streaming = false;
            // Moved out under the lock, so that of two simultaneous callers just one gets the
            // thread to join.
            ending = std::move(frames);
        }
        core->changed.notify_all();
        // Joined without the mutex, because deliverFrames has to lock it again before it can see
        // stopping.
        if (ending.joinable()) {
            // True when the client stops the input from within its frame callback. A thread cannot
            // join itself, so it is detached and returns when deliverFrames next sees stopping.
            if (ending.get_id() == std::this_thread::get_id()) {
                ending.detach();
            } else {
                ending.join();
            }
        }
    }

    void deliverFrames()
    {
        // The first frame is due at once, without waiting for an interval.
        auto due = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(core->mutex);
        for (;;) {
            // Returns true when stopping is set and false when the frame is due. Wake-ups meant
            // for other waiters just check the condition again.
            if (core->changed.wait_until(lock, due, [this] { return stopping; })) {
                return;
            }
            IDeckLinkInputCallback* callback = inputCallback;
            if (callback) {
                // Keeps the callback alive while the lock is released, in case SetCallback
                // replaces it meanwhile. This short reference is not included in
                // heldCallbackReferences.
                callback->AddRef();
            }
            const std::int64_t index = nextIndex++;
            lock.unlock();
            if (callback) {
                IDeckLinkVideoInputFrame* frame = makeFrame(core, index);
                IDeckLinkAudioInputPacket* packet = makePacket(core, index);
                // The driver's references, counted here as the caller's would be released by it.
                callback->VideoInputFrameArrived(frame, packet);
                // Release rather than dropOwn, since makeFrame returned a counted reference. If
                // the client took its own, the frame lives on and still counts as outstanding.
                frame->Release();
                if (packet) {
                    packet->Release();
                }
                callback->Release();
            }
            lock.lock();
            // Counts frame periods even when no callback is set, so waitForFrames can succeed
            // without a client receiving anything.
            ++state.framesDelivered;
            core->changed.notify_all();
            // Advances from the previous due time, not from now. After a slow callback the late
            // frames follow without a pause until the schedule is met again.
            due += FrameInterval;
        }
    }

    std::vector<BMDDisplayMode> modes;
    // Under core->mutex.
    FakeDeckLinkDriver::InputState state;
    IDeckLinkInputCallback* inputCallback = nullptr;
    bool stopping = false;
    bool gone = false;
    // Not reset by a restart, so stamps and timecodes continue where the last stream ended.
    std::int64_t nextIndex = 0;
    std::thread frames;
};

class FakeDevice : public FakeObject<IDeckLink>
{
public:
    // The base copies c and the input is initialised last, which is why c can be moved there.
    FakeDevice(std::shared_ptr<Core> c, const FakeDeckLinkDriver::InputSpec& s)
        : FakeObject(c)
        , spec(s)
        , input(new FakeInput(std::move(c), s.modes))
    {
    }
    // Gives up the driver's reference to the input. A client that still holds the input keeps it
    // alive beyond its device.
    ~FakeDevice() override { input->dropOwn(); }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object) {
            return E_POINTER;
        }
        *object = nullptr;
        // The input is a separate object with its own count, so the device can be released while
        // it is in use. An injected failure answers E_NOINTERFACE here, not E_FAIL.
        if (iid != IID_IDeckLinkInput || core->fails("QueryInterface")) {
            return E_NOINTERFACE;
        }
        *object = input->handOut();
        return S_OK;
    }
    HRESULT GetDisplayName(DeckLinkString* name) override
    {
        if (!name) {
            return E_POINTER;
        }
        *name = spec.displayName;
        return S_OK;
    }
    HRESULT GetModelName(DeckLinkString* name) override
    {
        if (!name) {
            return E_POINTER;
        }
        *name = spec.modelName;
        return S_OK;
    }

    // Adds no reference; the pointer is good for as long as the device lives.
    FakeInput* captureInput() const { return input; }

private:
    FakeDeckLinkDriver::InputSpec spec;
    FakeInput* input;
};

namespace {

class FakeDiscovery : public FakeObject<IDeckLinkDiscovery>
{
public:
    using FakeObject::FakeObject;
    // Releasing the last reference to the discovery also lets go of the client's callback.
    ~FakeDiscovery() override { UninstallDeviceNotifications(); }

    HRESULT InstallDeviceNotifications(IDeckLinkDeviceNotificationCallback* callback) override
    {
        if (!callback || core->fails("InstallDeviceNotifications")) {
            return E_FAIL;
        }
        {
            std::lock_guard<std::mutex> lock(core->callbackMutex);
            // The core has room for one callback, so a second install fails until the first is
            // uninstalled, even from another discovery object.
            if (core->notify) {
                return E_FAIL;
            }
            callback->AddRef();
            ++core->callbackRefs;
            core->notify = callback;
            installed = true;
        }
        // The inputs present now are announced like later ones, from the notification thread.
        Core* c = core.get();
        core->post([c] {
            std::vector<IDeckLink*> present;
            {
                // The list is copied under the lock and announced without it. The devices stay
                // valid meanwhile, because inputs are removed by tasks on this same thread.
                std::lock_guard<std::mutex> lock(c->mutex);
                for (const auto& entry : c->inputs) {
                    present.push_back(entry.second);
                }
            }
            c->callback([&present](IDeckLinkDeviceNotificationCallback* cb) {
                for (IDeckLink* device : present) {
                    cb->DeckLinkDeviceArrived(device);
                }
            });
        });
        return S_OK;
    }
    HRESULT UninstallDeviceNotifications() override
    {
        // Waits for a notification in progress, so once this returns the callback is not called
        // again.
        std::lock_guard<std::mutex> lock(core->callbackMutex);
        // The flag belongs to this object, so a discovery that installed nothing cannot remove the
        // callback of another.
        if (!installed || !core->notify) {
            return S_FALSE;
        }
        IDeckLinkDeviceNotificationCallback* callback = core->notify;
        core->notify = nullptr;
        installed = false;
        callback->Release();
        --core->callbackRefs;
        return S_OK;
    }

private:
    bool installed = false;
};

} // namespace

FakeDeckLinkDriver::FakeDeckLinkDriver()
    : core(std::make_shared<Core>())
{
    Core* c = core.get();
    // A raw pointer is enough, because the destructor joins this thread before the driver gives up
    // its core.
    core->notifier = std::thread([c] { c->runNotifications(); });
}

FakeDeckLinkDriver::~FakeDeckLinkDriver()
{
    {
        std::lock_guard<std::mutex> lock(core->mutex);
        core->quit = true;
    }
    core->changed.notify_all();
    // Lets queued tasks finish first, so a pending addInput still lands in the map and is cleaned
    // up below.
    core->notifier.join();
    std::map<int, FakeDevice*> remaining;
    {
        std::lock_guard<std::mutex> lock(core->mutex);
        // Emptied into a local because unplug locks the mutex itself.
        remaining.swap(core->inputs);
    }
    for (auto& entry : remaining) {
        // Dropping the reference alone would not do: a client still holding the input would keep
        // its frames running. No removal is announced here.
        entry.second->captureInput()->unplug();
        entry.second->dropOwn();
    }
}

// The handle is valid at once, but the input exists only after the notification thread has run the
// task. Until then inputState returns defaults. Handles count up from 0 and are not reused.
int FakeDeckLinkDriver::addInput(const InputSpec& spec)
{
    int handle;
    {
        std::lock_guard<std::mutex> lock(core->mutex);
        handle = core->nextHandle++;
    }
    std::shared_ptr<Core> c = core;
    core->post([c, handle, spec] {
        auto* device = new FakeDevice(c, spec);
        {
            std::lock_guard<std::mutex> lock(c->mutex);
            // Stored before the announcement, so the test can already look up the handle from
            // inside the callback.
            c->inputs[handle] = device;
        }
        c->callback([device](IDeckLinkDeviceNotificationCallback* cb) { cb->DeckLinkDeviceArrived(device); });
    });
    return handle;
}

// Uses the same queue as addInput, so removing an input right after adding it works in order. An
// unknown or already removed handle is ignored.
void FakeDeckLinkDriver::removeInput(int handle)
{
    Core* c = core.get();
    core->post([c, handle] {
        FakeDevice* device = nullptr;
        {
            std::lock_guard<std::mutex> lock(c->mutex);
            auto it = c->inputs.find(handle);
            if (it == c->inputs.end()) {
                return;
            }
            device = it->second;
            c->inputs.erase(it);
        }
        // Stops the frame thread before the removal is announced.
        device->captureInput()->unplug();
        c->callback([device](IDeckLinkDeviceNotificationCallback* cb) { cb->DeckLinkDeviceRemoved(device); });
        // Comes last so that the device is still valid during the callback; a client that took a
        // reference keeps it longer.
        device->dropOwn();
    });
}

// Not for use inside a notification: busy stays true there, so the wait would run into its
// timeout.
bool FakeDeckLinkDriver::waitForNotifications(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(core->mutex);
    return core->changed.wait_for(lock, timeout, [this] { return core->queue.empty() && !core->busy; });
}

// Names are compared exactly, and one without a matching check has no effect. Setting a failure
// twice is still undone by one call with false.
void FakeDeckLinkDriver::failCall(const std::string& name, bool fail)
{
    std::lock_guard<std::mutex> lock(core->mutex);
    if (fail) {
        core->failing.insert(name);
    } else {
        core->failing.erase(name);
    }
}

void FakeDeckLinkDriver::setFrame(std::vector<std::uint8_t> bytes)
{
    // Pads with zeros or cuts to FrameBytes, so that row bytes times height stays within the
    // buffer.
    bytes.resize(FrameBytes);
    auto picture = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    std::lock_guard<std::mutex> lock(core->mutex);
    core->frame = std::move(picture);
}

void FakeDeckLinkDriver::setAudioMode(AudioMode mode)
{
    std::lock_guard<std::mutex> lock(core->mutex);
    core->audioMode = mode;
}

void FakeDeckLinkDriver::setStreamTimeAvailable(bool available)
{
    std::lock_guard<std::mutex> lock(core->mutex);
    core->streamTime = available;
}

// Returns a copy taken under the lock, or a default state for a handle that is unknown or removed.
FakeDeckLinkDriver::InputState FakeDeckLinkDriver::inputState(int handle) const
{
    std::lock_guard<std::mutex> lock(core->mutex);
    auto it = core->inputs.find(handle);
    return it == core->inputs.end() ? InputState() : it->second->captureInput()->snapshot();
}

// The count runs on across restarts. If the input is missing or removed, the wait lasts until the
// timeout unless it appears in time.
bool FakeDeckLinkDriver::waitForFrames(int handle, int count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(core->mutex);
    return core->changed.wait_for(lock, timeout, [&] {
        auto it = core->inputs.find(handle);
        return it != core->inputs.end() && it->second->captureInput()->snapshot().framesDelivered >= count;
    });
}

// Includes the references held during a frame callback, so compare it with zero after the input
// has stopped.
int FakeDeckLinkDriver::outstandingReferences() const
{
    return core->outstanding.load();
}

// Covers the installed notification callback and the callback set on an input.
int FakeDeckLinkDriver::heldCallbackReferences() const
{
    return core->callbackRefs.load();
}

IDeckLinkVideoInputFrame* FakeDeckLinkDriver::makeVideoFrame(std::int64_t index)
{
    return makeFrame(core, index);
}

// Null while the audio mode is Missing, so check before releasing.
IDeckLinkAudioInputPacket* FakeDeckLinkDriver::makeAudioPacket(std::int64_t index)
{
    return makePacket(core, index);
}

IDeckLinkDiscovery* FakeDeckLinkDriver::createDiscovery()
{
    if (core->fails("createDiscovery")) {
        return nullptr;
    }
    auto* discovery = new FakeDiscovery(core);
    IDeckLinkDiscovery* out = discovery->handOut();
    discovery->dropOwn();
    return out;
}
