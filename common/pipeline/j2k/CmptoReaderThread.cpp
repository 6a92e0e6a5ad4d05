/*
 * Takes finished images from the decoder context one after another and uses the tag in each to
 * find its job and the place for its samples. A part is copied or failed first and counted
 * afterwards, and whoever counts the last one completes the frame and deletes the job. A failed
 * image ends only its own part, while a failing decoder call ends the loop.
 */
#include "CmptoReaderThread.h"

#include "CmptoDecodeJob.h"
#include "CmptoEngine.h"
#include "CmptoImageTag.h"
#include "CmptoLoaderThread.h"
#include "ErrorMessage.h"
#include "J2kDecoder.h"
#include "J2kLogging.h"
#include "Ticket.h"
#include "WritableFrame.h"

#include <QDebug>
#include <algorithm>
#include <cstring>

// The verbosity is read once here, so changing it later does not affect the statistic.
CmptoReaderThread::CmptoReaderThread(CmptoEngine* engine)
    : engine(engine)
    , throughput("Cmpto subframe decode", engine->verbosity > 1 ? 2500 : -1, engine->verbosity > 1)
{
}

void CmptoReaderThread::run()
{
    cmpto_j2k_dec_ctx* context = engine->context;
    for (;;) {
        cmpto_j2k_dec_img* img = nullptr;
        int status = 0;
        if (cmpto_j2k_dec_ctx_get_decoded_img(context, 1, &img, &status) != 0 || !img) {
            break;
        }
        void* block = nullptr;
        // Without a tag there is no job to fail or to count, so the loop ends.
        if (cmpto_j2k_dec_img_get_custom_data(img, &block, nullptr) != 0 || !block) {
            cmpto_j2k_dec_img_destroy(img);
            break;
        }
        CmptoImageTag tag;
        std::memcpy(&tag, block, sizeof(tag));
        CmptoDecodeJob* job = tag.job;
        if (status != 0) {
            // The part is over and its ticket says why; the other jobs' images are still to come.
            const char* error = nullptr;
            cmpto_j2k_dec_img_get_error(img, &error);
            job->fail(Ticket::DecodingFailed,
                      ErrorMessage(tr("J2K decoding failed: %1")).arg(error ? error : "").text.toStdString());
            // Counting is the last use of the job: after it, another thread may complete and
            // delete it.
            if (job->partDone()) {
                CmptoLoaderThread::complete(job, tag.mode, true);
            }
            if (cmpto_j2k_dec_img_destroy(img) != 0) {
                break;
            }
            continue;
        }
        if (engine->verbosity >= 3) {
            qCDebug(lcJ2k) << "CmptoReaderThread got image.";
        }
        throughput.end(0);
        throughput.begin(0);
        // The destination stays null for OpenClBuffer images and for jobs without a frame; those
        // parts count as done with nothing copied.
        if (tag.destination && !copySamples(img, tag)) {
            job->fail(Ticket::DecodingFailed, tr("Failed to copy the decoded J2K samples").toStdString());
        }
        if (job->partDone()) {
            CmptoLoaderThread::complete(job, tag.mode, true);
        }
        if (cmpto_j2k_dec_img_destroy(img) != 0) {
            break;
        }
    }
    loopEnded = true;
}

bool CmptoReaderThread::copySamples(cmpto_j2k_dec_img* img, const CmptoImageTag& tag)
{
    if (tag.mode != HostMemory && tag.mode != HostThenUpload) {
        return true;
    }
    const void* samples = nullptr;
    size_t size = 0;
    if (cmpto_j2k_dec_img_get_samples(img, &samples, &size) != 0 || !samples) {
        return false;
    }
    // HostThenUpload keeps the device memory in the tag; the samples go to the host copy.
    auto* base = static_cast<uint8_t*>(tag.mode == HostMemory ? tag.destination : tag.job->frame->hostData());
    if (!base) {
        return false;
    }
    // Bounded by both sizes, so a longer image cannot run into the next plane; part 2 of
    // 524288-byte planes starts at 1048576.
    std::memcpy(base + tag.offset, samples, std::min<size_t>(size, tag.size));
    // Counted only after the copy, because completion uploads the host copy only if this count is
    // above zero.
    tag.job->partCopied();
    return true;
}
