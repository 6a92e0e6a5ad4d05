/*
 * Receives the DeckLink driver's input callbacks and turns each SDI video frame, with its sound,
 * into a CapturedFrame for the FrameDecoder. Picture and sound are copied, then stream time,
 * timecode and the discontinuity mark are added before the frame is queued. restart() only sets a
 * flag, which the next usable frame takes up. The reference count controls the lifetime: the last
 * Release() deletes the object, so it must be created with new.
 */
#include "BMCapture.h"

#include "CapturedFrame.h"
#include "FrameDecoder.h"
#include "SourcesLogging.h"

#include <QDebug>
#include <memory>
#include <mutex>

BMCapture::BMCapture(FrameDecoder* frameDecoder)
    : decoder(frameDecoder)
{
}

// No interface is handed out, whichever id is asked for. The output is set to null, as COM expects
// on failure.
HRESULT BMCapture::QueryInterface(REFIID /*iid*/, void** object)
{
    if (object) {
        *object = nullptr;
    }
    return E_NOINTERFACE;
}

ULONG BMCapture::AddRef()
{
    std::lock_guard<std::mutex> locker(refMutex);
    return ULONG(++refCount);
}

ULONG BMCapture::Release()
{
    int count;
    {
        std::lock_guard<std::mutex> locker(refMutex);
        // The count is copied while the lock is held, and the lock is released before the delete
        // below, which destroys the mutex as well.
        count = --refCount;
    }
    if (count == 0) {
        delete this;
    }
    return ULONG(count);
}

HRESULT BMCapture::VideoInputFormatChanged(BMDVideoInputFormatChangedEvents, IDeckLinkDisplayMode*,
                                           BMDDetectedVideoInputFormatFlags)
{
    // The camera sends one mode only; the input stays in it.
    qCDebug(lcSources) << "Video input format changed";
    return S_OK;
}

void BMCapture::restart()
{
    firstFrame = true;
}

qint64 BMCapture::elapsedFrames() const
{
    // Counts in nominal frames at 30 per second, rounded down: 1050 ms gives 31. It is used for
    // log messages only.
    return clock.elapsed() * 30 / 1000;
}

HRESULT BMCapture::VideoInputFrameArrived(IDeckLinkVideoInputFrame* videoFrame, IDeckLinkAudioInputPacket* audioPacket)
{
    // The clock starts with the first callback, even one without video.
    if (!clock.isValid()) {
        clock.start();
    }
    if (!videoFrame) {
        if (audioPacket) {
            BMDTimeValue packetTime = 0;
            audioPacket->GetPacketTime(&packetTime, TimeScale);
            qCDebug(lcSources) << "No video frame in sdi frame @" << elapsedFrames()
                               << "Audio duration:" << double(audioPacket->GetSampleFrameCount()) / SampleFramesPerFrame
                               << "Audio time (in video frames):" << packetTime * 30 / TimeScale;
        } else {
            qCDebug(lcSources) << "No video or audio frame in sdi frame @" << elapsedFrames() << "!";
        }
        return S_OK;
    }

    auto frame = std::make_unique<CapturedFrame>();
    const long rowBytes = videoFrame->GetRowBytes();
    const long height = videoFrame->GetHeight();
    void* pictureBytes = nullptr;
    if (rowBytes <= 0 || height <= 0 || videoFrame->GetBytes(&pictureBytes) != S_OK || !pictureBytes) {
        qCWarning(lcSources) << "SDI frame without picture bytes dropped";
        return S_OK;
    }
    // This QByteArray constructor copies the bytes, so the frame no longer depends on the driver's
    // buffer. The product is formed in 64 bits because long has only 32 on some platforms.
    frame->video = QByteArray(static_cast<const char*>(pictureBytes), int(qint64(rowBytes) * height));

    BMDTimeValue time = 0;
    BMDTimeValue duration = 0;
    if (videoFrame->GetStreamTime(&time, &duration, TimeScale) == S_OK) {
        frame->ticket.pts = time;
        frame->ticket.duration = duration;
    } else {
        // Unplaceable otherwise: the nominal frame after the previous one.
        frame->ticket.pts = lastPts + NominalDuration;
        frame->ticket.duration = NominalDuration;
    }
    frame->ticket.timeScale = TimeScale;
    // Kept for both branches, so several frames in a row without a stream time each move on by one
    // nominal duration.
    lastPts = frame->ticket.pts;
    // Reads and clears the flag in one step, so a restart() that comes in between is not lost.
    // Dropped frames return earlier and leave it set.
    frame->discontinuity = firstFrame.exchange(false);

    IDeckLinkTimecode* timecode = nullptr;
    if (videoFrame->GetTimecode(bmdTimecodeRP188VITC1, &timecode) == S_OK && timecode) {
        std::uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
        if (timecode->GetComponents(&hours, &minutes, &seconds, &frames) == S_OK) {
            frame->ticket.timecode = {{hours, minutes, seconds, frames}};
        }
        // A successful GetTimecode passes on a reference, which has to be given back even if the
        // components could not be read.
        timecode->Release();
    }

    if (audioPacket) {
        void* samples = nullptr;
        // AudioBytes is a fixed size, so only a packet of exactly the expected length is copied; a
        // shorter one would be read past its end. Otherwise the frame goes on without sound.
        if (audioPacket->GetSampleFrameCount() == SampleFramesPerFrame && audioPacket->GetBytes(&samples) == S_OK &&
            samples) {
            frame->audio = QByteArray(static_cast<const char*>(samples), AudioBytes);
        }
    } else {
        qCDebug(lcSources) << "No audio frames in sdi frame @" << elapsedFrames() << "video time"
                           << frame->ticket.pts * 30 / TimeScale << "duration"
                           << frame->ticket.duration * 30 / TimeScale;
    }

    decoder->enqueueFrame(std::move(frame));
    return S_OK;
}
