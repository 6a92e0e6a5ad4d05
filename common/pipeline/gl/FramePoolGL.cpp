#include "FramePoolGL.h"

#include "FreedMemory.h"
#include "GlCallQueue.h"
#include "OpenCLContext.h"
#include "PipelineGlLogging.h"
#include "TextureFrameHost.h"
#include "TextureFrameOpenCL.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <algorithm>

std::shared_ptr<FramePoolGL> FramePoolGL::create(const char* name)
{
    return std::shared_ptr<FramePoolGL>(new FramePoolGL(name ? std::string(name) : std::string()));
}

FramePoolGL::FramePoolGL(const std::string& name)
    : FramePool(name)
{
    alwaysAllocate = true;
}

FramePoolGL::~FramePoolGL()
{
    GlCallQueue::instance().forget(this);
    glFrames.clear();
}

void FramePoolGL::setOpenClInterop(bool enabled)
{
    if (enabled) {
        ClContextRecord* record = nullptr;
        try {
            record = OpenCLContext::instance()->context();
        } catch (const std::exception&) {
        }
        if (!TextureFrameOpenCL::isSupported(record)) {
            qCWarning(lcPipelineGl) << "FramePoolGL" << name().c_str()
                                    << ": no OpenCL-OpenGL sharing, using pixel buffers";
            enabled = false;
        }
    }
    openClInterop = enabled;
}

void FramePoolGL::prepare()
{
    GlCallQueue::instance().post([](FramePoolGL* pool) { pool->initializeGlFrames(); }, this);
}

std::shared_ptr<Frame> FramePoolGL::createFrame(const std::string& frameName)
{
    std::shared_ptr<TextureFrame> frame;
    auto self = std::static_pointer_cast<FramePool>(shared_from_this());
    if (openClInterop) {
        frame = std::make_shared<TextureFrameOpenCL>(self, frameDimensions(), frameName, persistentFrame);
    } else {
        frame = std::make_shared<TextureFrameHost>(self, frameDimensions(), frameName, persistentFrame);
    }
    bool late = false;
    {
        QMutexLocker locker(&glMutex);
        // Frames whose device memory failed are dropped by the pool; a retried one would pile up.
        madeFrames.erase(std::remove_if(madeFrames.begin(), madeFrames.end(),
                                        [](const std::weak_ptr<TextureFrame>& made) { return made.expired(); }),
                         madeFrames.end());
        madeFrames.push_back(frame);
        late = glReady;
    }
    // The set-up run is over, so nothing else would give this frame its pixel buffer; until the
    // posted call runs, its downloads are refused (no host memory while unmapped). Posted without
    // glMutex: the queue runs its entries under its own mutex and they take glMutex.
    if (late) {
        GlCallQueue::instance().post([](FramePoolGL* pool) { pool->initializeLateGlFrames(); }, this);
    }
    return frame;
}

void FramePoolGL::initializeGlFrames()
{
    QMutexLocker locker(&glMutex);
    if (glReady || glFailed) {
        return;
    }
    if (!createMissingGlResources()) {
        glFailed = true;
        glReadyCondition.wakeAll();
        return;
    }
    glReady = true;
    glReadyCondition.wakeAll();
}

void FramePoolGL::initializeLateGlFrames()
{
    QMutexLocker locker(&glMutex);
    // Before the set-up run, that run takes the frame; after a failed one the pool is not retried.
    if (!glReady) {
        return;
    }
    createMissingGlResources();
    glReadyCondition.wakeAll();
}

std::shared_ptr<WritableFrame> FramePoolGL::getFreeFrame(int requestIndex)
{
    std::shared_ptr<WritableFrame> frame = FramePool::getFreeFrame(requestIndex);
    const auto* texture = dynamic_cast<const TextureFrame*>(frame.get());
    // Without a runner to wake nothing may come; the frame's download is refused instead.
    if (!texture || !GlCallQueue::instance().hasWakeup()) {
        return frame;
    }
    const auto hasGlObjects = [&] {
        return std::any_of(glFrames.begin(), glFrames.end(),
                           [&](const std::shared_ptr<TextureFrame>& made) { return made.get() == texture; });
    };
    QMutexLocker locker(&glMutex);
    QDeadlineTimer deadline(GlObjectsWaitMs);
    while (!glFailed && !aborting && !hasGlObjects()) {
        if (!glReadyCondition.wait(&glMutex, deadline)) {
            break;
        }
    }
    return frame;
}

void FramePoolGL::abort()
{
    FramePool::abort();
    QMutexLocker locker(&glMutex);
    aborting = true;
    glReadyCondition.wakeAll();
}

bool FramePoolGL::createMissingGlResources()
{
    for (const auto& made : madeFrames) {
        std::shared_ptr<TextureFrame> frame = made.lock();
        if (!frame || glFrames.contains(frame)) {
            continue;
        }
        // Kept even when it fails, so that whatever it did create is released with the others.
        glFrames.append(frame);
        if (!frame->createGlResources()) {
            return false;
        }
    }
    return true;
}

void FramePoolGL::releaseGlResources()
{
    for (const auto& frame : qAsConst(glFrames)) {
        frame->releaseGlResources();
    }
    releaseDroppedGlFrames();
}

void FramePoolGL::frameDropped(std::shared_ptr<Frame> frame)
{
    auto texture = std::dynamic_pointer_cast<TextureFrame>(frame);
    if (!texture) {
        return;
    }
    bool withGlObjects = false;
    {
        QMutexLocker locker(&glMutex);
        madeFrames.erase(std::remove_if(madeFrames.begin(), madeFrames.end(),
                                        [&](const std::weak_ptr<TextureFrame>& made) {
                                            return made.expired() || made.lock() == texture;
                                        }),
                         madeFrames.end());
        withGlObjects = glFrames.removeOne(texture);
        if (withGlObjects) {
            droppedFrames.append(texture);
        }
    }
    // Posted without glMutex, as createFrame posts.
    if (withGlObjects) {
        GlCallQueue::instance().post([](FramePoolGL* pool) { pool->releaseDroppedGlFrames(); }, this);
    }
}

void FramePoolGL::releaseDroppedGlFrames()
{
    QList<std::shared_ptr<TextureFrame>> dropped;
    {
        QMutexLocker locker(&glMutex);
        dropped.swap(droppedFrames);
    }
    for (const auto& frame : qAsConst(dropped)) {
        frame->releaseGlResources();
    }
    // A pixel buffer is a frame's whole picture: what the driver freed goes back to the system.
    if (!dropped.isEmpty()) {
        FreedMemory::returnSoon();
    }
}

bool FramePoolGL::isGlReady() const
{
    QMutexLocker locker(&glMutex);
    return glReady;
}

bool FramePoolGL::waitGlReady(unsigned long timeoutMs) const
{
    QMutexLocker locker(&glMutex);
    while (!glReady) {
        if (!glReadyCondition.wait(&glMutex, timeoutMs)) {
            return glReady;
        }
    }
    return true;
}
