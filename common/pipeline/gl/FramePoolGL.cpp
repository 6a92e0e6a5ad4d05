#include "FramePoolGL.h"

#include "GlCallQueue.h"
#include "OpenCLContext.h"
#include "TextureFrameHost.h"
#include "TextureFrameOpenCL.h"

#include <QDebug>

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
            qWarning() << "FramePoolGL" << name().c_str() << ": no OpenCL-OpenGL sharing, using pixel buffers";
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
    QMutexLocker locker(&glMutex);
    madeFrames.push_back(frame);
    return frame;
}

void FramePoolGL::initializeGlFrames()
{
    QMutexLocker locker(&glMutex);
    if (glReady || glFailed) {
        return;
    }
    for (const auto& made : madeFrames) {
        std::shared_ptr<TextureFrame> frame = made.lock();
        if (!frame || glFrames.contains(frame)) {
            continue;
        }
        if (!frame->createGlResources()) {
            // Kept so that whatever it did create is released with the others.
            glFrames.append(frame);
            glFailed = true;
            return;
        }
        glFrames.append(frame);
    }
    glReady = true;
    glReadyCondition.wakeAll();
}

void FramePoolGL::releaseGlResources()
{
    for (const auto& frame : qAsConst(glFrames)) {
        frame->releaseGlResources();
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
