#pragma once

#include "FramePool.h"
#include "TextureFrame.h"

#include <QList>
#include <QMutex>
#include <QWaitCondition>
#include <memory>
#include <vector>

// A frame pool of texture frames, all made at set-up unless alwaysAllocate is cleared (then each
// is made when first wanted), whose GL objects are created and released on the GL thread; a frame
// made later gets them from a call posted to the GlCallQueue.
// Hand-out is the FramePool's (its own mutex); glMutex guards glReady, glFailed, glFrames,
// madeFrames, droppedFrames and aborting. The two locks are never held together, nor glMutex while posting.
class FramePoolGL : public FramePool
{
public:
    static std::shared_ptr<FramePoolGL> create(const char* name);
    // Drops its hold on the frames (no GL call: releaseGlResources comes first, on the GL thread).
    ~FramePoolGL() override;

    // Frames shared with OpenCL need cl_khr_gl_sharing on the context's device; without it the
    // pool keeps making host frames. Before setup.
    void setOpenClInterop(bool enabled);
    bool openClInteropEnabled() const { return openClInterop; }

    void prepare() override;
    std::shared_ptr<Frame> createFrame(const std::string& name) override;
    // The free frame; when a runner has asked the GlCallQueue to wake it, a frame still without
    // its GL objects (made on demand, or before the GL set-up ran) is handed out only once the GL
    // thread has made them, or after GlObjectsWaitMs, so that its producer does not write into a
    // frame without its pixel buffer.
    std::shared_ptr<WritableFrame> getFreeFrame(int requestIndex) override;
    // Also ends a wait for GL objects.
    void abort() override;
    static constexpr unsigned long GlObjectsWaitMs = 2000;

    // GL thread: creates the GL objects of every frame, in allocation order, stopping at the
    // first that fails. A second call after a complete run does nothing.
    void initializeGlFrames();
    // GL thread: creates the GL objects of the frames made after a complete set-up (a frame whose
    // device memory failed at set-up is made again on demand). Posted by createFrame.
    void initializeLateGlFrames();
    // GL thread: frees the GL objects of every frame that got them.
    void releaseGlResources();
    // GL thread: frees the GL objects of the frames let go since the last call (a pool that does
    // not keep its frames). Posted when a frame is let go.
    void releaseDroppedGlFrames();

    bool isGlReady() const;
    // Waits until the GL objects exist; false after timeoutMs.
    bool waitGlReady(unsigned long timeoutMs) const;

protected:
    explicit FramePoolGL(const std::string& name);
    // Its GL objects go on the GL thread, with the frame.
    void frameDropped(std::shared_ptr<Frame> frame) override;

private:
    // Under glMutex: creates the GL objects of every made frame that has none yet, appending each
    // to glFrames; false at the first that fails.
    bool createMissingGlResources();

    mutable QMutex glMutex;
    bool glReady = false;
    bool aborting = false;
    // A frame's GL objects could not be made; the pool is not retried.
    bool glFailed = false;
    mutable QWaitCondition glReadyCondition;
    QList<std::shared_ptr<TextureFrame>> glFrames;
    // Every texture frame made, in allocation order; frames whose device memory could not be
    // made are dropped by the pool and expire here.
    std::vector<std::weak_ptr<TextureFrame>> madeFrames;
    // Frames let go whose GL objects the GL thread has yet to free.
    QList<std::shared_ptr<TextureFrame>> droppedFrames;
    bool openClInterop = false;
};
