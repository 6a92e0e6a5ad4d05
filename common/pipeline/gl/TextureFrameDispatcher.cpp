#include "TextureFrameDispatcher.h"

#include "Ticket.h"

// A writer like any other: its stage (and trace thread) name stays "Writer".
TextureFrameDispatcher::TextureFrameDispatcher()
    : FrameDownloader()
{
    moveToThread(this);
}

TextureFrameDispatcher::~TextureFrameDispatcher()
{
    stop();
}

QString TextureFrameDispatcher::stop()
{
    const QString result = FrameDownloader::stop();
    QMutexLocker locker(&pendingMutex);
    pending.releaseAll();
    return result;
}

void TextureFrameDispatcher::setStopping(bool value)
{
    stopping = value;
    if (value) {
        // Sets already begun can no longer be delivered either.
        QMutexLocker locker(&pendingMutex);
        pending.releaseAll();
    }
}

void TextureFrameDispatcher::dispatch(const std::shared_ptr<ReadableFrame>& frame)
{
    if (stopping) {
        frame->readDone();
        return;
    }
    auto section = frame->ticket().get<TextureFrameDispatcherTicketSection>();
    auto textureFrame = std::dynamic_pointer_cast<ReadableTextureFrame>(frame);
    if (!section || !textureFrame) {
        // Not part of any picture's set (or not a texture frame at all): straight back.
        frame->readDone();
        return;
    }
    QMutexLocker locker(&pendingMutex);
    pending.add(section, textureFrame, target);
}

bool TextureFrameDispatcher::needsDownload(const std::shared_ptr<ReadableFrame>& frame) const
{
    auto textureFrame = std::dynamic_pointer_cast<ReadableTextureFrame>(frame);
    if (textureFrame && textureFrame->copiesWithOpenCl()) {
        return false;
    }
    return FrameDownloader::needsDownload(frame);
}
