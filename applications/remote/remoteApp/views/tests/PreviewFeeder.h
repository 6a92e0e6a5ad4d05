#pragma once

// Feeds a real preview provider frame sets as its pipe's dispatcher would: pictures written into
// the frames of a GL frame pool, each with the ticket sections a camera or a stitched eye carries.
#include "FramePoolGL.h"
#include "GlCallQueue.h"
#include "PreviewProvider.h"
#include "ReadableTextureFrame.h"
#include "ViewsGlTestSupport.h"

#include <QImage>
#include <QMutex>
#include <QQuickWindow>
#include <cstring>
#include <memory>
#include <thread>

namespace ViewsTest {

// The preview provider without a pipe, recording the cameras the views ask it for.
class PipelessPreviewProvider : public PreviewProvider
{
public:
    PipelessPreviewProvider()
        : PreviewProvider(0, 1)
    {
    }

    void setSelectedSources(SelectedSources selectedSources) override
    {
        {
            QMutexLocker locker(&selectionsMutex);
            selections.append(selectedSources);
        }
        PreviewProvider::setSelectedSources(selectedSources);
    }

    QList<SelectedSources> receivedSelections() const
    {
        QMutexLocker locker(&selectionsMutex);
        return selections;
    }

protected:
    bool configurePipe(PreviewPipe*) override { return false; }

private:
    mutable QMutex selectionsMutex;
    QList<SelectedSources> selections;
};

inline Dimensions rgba(int width, int height)
{
    Dimensions d;
    d.width = width;
    d.height = height;
    d.channels = 4;
    d.layout = Dimensions::Packed;
    d.containerBits = 8;
    d.bitDepth = 8;
    d.sampleType = Dimensions::UInt;
    d.image = 1;
    return d;
}

// A GL frame pool of RGBA pictures of one size; its GL objects are made and released on the
// window's render thread, where the provider runs the GL call queue.
class PreviewFeeder
{
public:
    // Waits for the render thread to make the pool's buffers.
    bool start(QQuickWindow* target, int frames, QSize size)
    {
        window = target;
        pool = FramePoolGL::create("MovMedPreview");
        pool->setOpenClInterop(false);
        pool->setDimensions(rgba(size.width(), size.height()));
        pool->setup(frames, 0, false, true);
        pool->prepare();
        return waitFor([&] {
            window->update();
            return pool->isGlReady();
        });
    }

    // One frame of the set: the picture (top row first) under the source id, with its section.
    std::shared_ptr<ReadableTextureFrame> frame(quint8 sourceId, const QImage& picture,
                                                const std::shared_ptr<TicketSectionBase>& section)
    {
        std::shared_ptr<WritableFrame> writable = pool->getFreeFrame(0);
        if (!writable) {
            return nullptr;
        }
        const QImage image = picture.convertToFormat(QImage::Format_RGBA8888);
        auto* pixels = static_cast<uint8_t*>(writable->hostData());
        for (int y = 0; y < image.height(); ++y) {
            std::memcpy(pixels + size_t(y) * image.width() * 4, image.constScanLine(y), size_t(image.width()) * 4);
        }
        Ticket& ticket = writable->ticket();
        ticket = Ticket();
        ticket.sourceId = sourceId;
        ticket.pts = 0;
        ticket.duration = 1000;
        ticket.timeScale = 1000;
        ticket.ptsGeneration = 1;
        ticket.inputKind = InputKind::MovPreview;
        ticket.sequenceNumber = 0;
        ticket.addSection(section);
        writable->writeDone(true);
        return std::dynamic_pointer_cast<ReadableTextureFrame>(pool->getReadyFrame());
    }

    // Hands the set over from a dispatcher thread of its own.
    static void deliver(PreviewProvider& provider, PreviewProvider::FrameSet set)
    {
        std::thread dispatcher([&] { provider.deliver(set); });
        dispatcher.join();
    }

    // The pool's buffers go on the render thread, before the window takes its context away.
    bool stop()
    {
        if (!pool) {
            return true;
        }
        GlCallQueue::instance().post([](FramePoolGL* p) { p->releaseGlResources(); }, pool.get());
        const bool released = waitFor([&] {
            window->update();
            return GlCallQueue::instance().size() == 0;
        });
        return released;
    }

    void abort()
    {
        if (pool) {
            pool->abort();
        }
    }

private:
    QQuickWindow* window = nullptr;
    std::shared_ptr<FramePoolGL> pool;
};

} // namespace ViewsTest
