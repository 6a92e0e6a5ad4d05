#include "CmptoLoaderThread.h"

#include "CmptoDecodeJob.h"
#include "CmptoEngine.h"
#include "CmptoPlaneCheck.h"
#include "ErrorMessage.h"
#include "FrameLayout.h"
#include "FrameUploader.h"
#include "J2KTicketSection.h"
#include "J2kDecoder.h"
#include "J2kLogging.h"
#include "Ticket.h"
#include "WritableFrame.h"

#include <QDebug>
#include <QMutexLocker>
#include <algorithm>
#include <cstring>

namespace {

// The job owns the code-stream bytes; the decoder only lets go of them.
void keepCodeStream(const void*, size_t) {}

// Destroys an image whose start failed, so that nothing of it stays in the decoder.
struct ImageGuard
{
    ~ImageGuard()
    {
        if (img) {
            cmpto_j2k_dec_img_destroy(img);
        }
    }
    cmpto_j2k_dec_img* img = nullptr;
};

} // namespace

CmptoLoaderThread::CmptoLoaderThread(CmptoEngine* engine)
    : engine(engine)
{
}

void CmptoLoaderThread::loadJob(std::unique_ptr<CmptoDecodeJob> owned)
{
    if (!owned) {
        return;
    }
    // From here on whoever counts the job's last part deletes it.
    CmptoDecodeJob* job = owned.release();
    const std::shared_ptr<WritableFrame> frame = job->frame;
    const size_t planeBytes = frame ? frame->planeByteSize() : 0;
    CmptoOutputMode mode = HostMemory;
    void* destination = nullptr;
    if (frame && frame->layout()->deviceMemory) {
        mode = HostThenUpload;
        destination = frame->deviceMemory();
    } else if (frame) {
        destination = frame->hostData();
    }
    const int count = job->section ? job->section->partCount : 0;
    if (count < 1 || count > 4) {
        // A count the section cannot hold would leave the frame waiting for parts that never come.
        job->fail(Ticket::DecodingFailed,
                  ErrorMessage(tr("Unexpected part count in J2K: %1")).arg(count).text.toStdString());
        job->partCount = 1;
        if (job->partDone()) {
            complete(job, mode, false);
        }
        return;
    }
    job->partCount = count;
    for (int part = 0; part < count; ++part) {
        // A started part may already be collected: the job is touched only when a start fails.
        if (!load(job, part, mode, destination, planeBytes) && job->partDone()) {
            complete(job, mode, false);
            return;
        }
    }
}

bool CmptoLoaderThread::load(CmptoDecodeJob* job, int part, CmptoOutputMode mode, void* destination, size_t planeBytes)
{
    const auto failStart = [job] {
        job->fail(Ticket::DecodingFailed, tr("Failed to start J2K decoding").toStdString());
        return false;
    };
    if (cmpto_j2k_dec_ctx_is_saturated(engine->context, 1, 0) != 0) {
        return failStart();
    }
    if (job->frame) {
        QMutexLocker lock(&job->mutex);
        job->frame->ticket().latencyCheckpoint("ch decode start");
    }
    const J2KTicketSection& section = *job->section;
    const std::shared_ptr<QByteArray>& bytes = section.parts[size_t(part)];
    const int64_t length = section.partSizes[size_t(part)];
    // The length comes with the ticket; it must lie inside the part's buffer, and the plane
    // inside the frame, before the decoder reads or the copy writes anything.
    if (!bytes || length < 0 || length > bytes->size()) {
        return failStart();
    }
    if (job->frame && mode != OpenClBuffer && (part + 1) * planeBytes > job->frame->byteSize()) {
        return failStart();
    }
    ImageGuard image;
    if (cmpto_j2k_dec_img_create(engine->context, &image.img) != 0) {
        image.img = nullptr;
        return failStart();
    }
    if (cmpto_j2k_dec_img_set_cstream(image.img, bytes->constData(), size_t(length), keepCodeStream) != 0) {
        return failStart();
    }
    void* block = nullptr;
    if (cmpto_j2k_dec_img_allocate_custom_data(image.img, sizeof(CmptoImageTag), &block) != 0 || !block) {
        return failStart();
    }
    CmptoImageTag tag;
    tag.job = job;
    tag.mode = mode;
    std::memcpy(block, &tag, sizeof(tag));
    cmpto_j2k_dec_img_info info{};
    if (cmpto_j2k_dec_cstream_get_img_info(bytes->constData(), size_t(length), &info) != 0) {
        return failStart();
    }
    if (info.component_count != 1) {
        job->fail(Ticket::DecodingFailed, ErrorMessage(tr("Unexpected component count in J2K: was %1, expected %2."))
                                              .arg(int(info.component_count))
                                              .arg(1)
                                              .text.toStdString());
        return false;
    }
    const bool half = planeBytes == halfPlaneBytes;
    if (!fitsThePlane(job, part, info, planeBytes, half ? 1 : 0)) {
        return false;
    }
    if (mode == OpenClBuffer) {
        if (cmpto_j2k_dec_img_set_samples_buffer_opencl(image.img, destination, planeBytes) != 0) {
            return failStart();
        }
    } else {
        tag.destination = destination;
        tag.offset = uint64_t(part) * planeBytes;
        tag.size = planeBytes;
        std::memcpy(block, &tag, sizeof(tag));
    }
    if (engine->verbosity >= 3) {
        qCDebug(lcJ2k) << "CmptoLoaderThread::load";
    }
    cmpto_j2k_dec_cfg* config = half ? halfConfig : fullConfig;
    if (cmpto_j2k_dec_img_decode(image.img, config) != 0) {
        return failStart();
    }
    // The image belongs to the decoder now, and the job to whoever finishes its last part.
    image.img = nullptr;
    return true;
}

bool CmptoLoaderThread::fitsThePlane(CmptoDecodeJob* job, int part, const cmpto_j2k_dec_img_info& info,
                                     size_t planeBytes, int level)
{
    // A job without a frame still decodes into the configuration's own plane.
    uint32_t width = CmptoPlaneCheck::fullSide >> level;
    uint32_t height = width;
    if (job->frame) {
        width = uint32_t(std::max(job->frame->width(), 0));
        height = uint32_t(std::max(job->frame->height(), 0));
    }
    // The stream a part belongs to, named only where a refusal is kept or ended: not for every part.
    const auto streamOf = [&] {
        std::string stream = std::to_string(part);
        if (job->frame) {
            QMutexLocker lock(&job->mutex);
            const Ticket& ticket = job->frame->ticket();
            stream = ticket.clipName + '/' + ticket.deviceId + '/' + std::to_string(ticket.sourceId) + '/' + stream;
        }
        return stream;
    };
    const uint32_t side = CmptoPlaneCheck::fullSide >> level;
    std::string mismatch;
    if (job->frame && planeBytes != size_t(width) * height * sizeof(uint16_t)) {
        mismatch = "the frame's planes are not " + std::to_string(width) + " x " + std::to_string(height) +
                   " samples of 16 bits";
    } else if (width > side || height > side) {
        mismatch = "the frame's planes of " + std::to_string(width) + " x " + std::to_string(height) +
                   " samples are larger than the decode's " + std::to_string(side) + " x " + std::to_string(side);
    } else {
        mismatch = CmptoPlaneCheck::mismatch(info, width, height, level);
    }
    if (mismatch.empty()) {
        if (!refusedStreams.empty()) {
            refusedStreams.erase(streamOf());
        }
        return true;
    }
    const std::string stream = streamOf();
    // A camera or a file that sends such parts sends them with every frame: said once per stream,
    // until the stream fits again.
    if (refusedStreams.size() >= maxRefusedStreams) {
        refusedStreams.clear();
    }
    if (refusedStreams.insert(stream).second) {
        qCWarning(lcJ2k).noquote() << "Refusing the J2K parts of" << QString::fromStdString(stream)
                                   << "until they fit again:" << QString::fromStdString(mismatch);
    }
    job->fail(Ticket::DecodingFailed, ErrorMessage(tr("J2K image does not fit its plane: %1"))
                                          .arg(QString::fromStdString(mismatch))
                                          .text.toStdString());
    return false;
}

void CmptoLoaderThread::complete(CmptoDecodeJob* job, CmptoOutputMode mode, bool decoded)
{
    std::unique_ptr<CmptoDecodeJob> owned(job);
    CmptoEngine* engine = job->engine;
    if (const std::shared_ptr<WritableFrame>& frame = job->frame) {
        // Device frames get their host copy only when a part reached it; otherwise the device
        // memory keeps what it held, as a host frame does.
        if (mode == HostThenUpload && job->copiedCount() > 0 &&
            !FrameUploader::writeToDevice(frame->hostData(), frame)) {
            job->fail(Ticket::DecodingFailed, tr("Failed to upload the decoded J2K frame").toStdString());
        }
        if (decoded) {
            QMutexLocker lock(&job->mutex);
            frame->ticket().latencyCheckpoint("decode ready     ");
        }
        frame->writeDone(true);
    }
    owned.reset();
    if (engine) {
        engine->jobReleased();
    }
}
