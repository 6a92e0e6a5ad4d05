// One pass of the stage: take a set, stitch it, deliver the eye frames.
#include "FramePoolStitcher.h"

#include "CalibrationDatabase.h"
#include "Datastorage.h"
#include "FlowFilter.h"
#include "FlowFilterBackground.h"
#include "FlowFrame.h"
#include "FrameEvents.h"
#include "FramePool.h"
#include "PanoramaWriter.h"
#include "ReadableFrame.h"
#include "ResourceManager.h"
#include "RotateAssetTicketSection.h"
#include "SdiMetadataTicketSection.h"
#include "SeamConvergence.h"
#include "SphericalPanoramaTicketSection.h"
#include "SphericalStereoPanorama.h"
#include "StitcherException.h"
#include "StitcherParameters.h"
#include "StitcherStageLogging.h"
#include "Ticket.h"
#include "TraceScope.h"
#include "Tracing.h"
#include "TracingAsyncRange.h"
#include "WritableFrame.h"

#include <QDebug>
#include <QElapsedTimer>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

constexpr cl_image_format rgbaHalf{CL_RGBA, CL_HALF_FLOAT};
const QString loopLabel = QStringLiteral("FramePoolStitcher::loop");
constexpr long acquiringKey = 1;

// Images of one pass, given back however the pass ends.
class PassImages
{
public:
    // The images go back to the cache here, so the code using them finishes the queue before this
    // object leaves scope at the normal end of its work.
    ~PassImages()
    {
        for (cl_mem image : images) {
            ResourceManager::releaseMemObject(image);
        }
    }
    cl_mem make(cl_context context, size_t width, size_t height, const QString& label)
    {
        cl_int status = CL_SUCCESS;
        cl_mem image = ResourceManager::createImage2D(context, CL_MEM_READ_WRITE, &rgbaHalf, width, height, 0, nullptr,
                                                      &status, label);
        // The image is recorded before the status is checked, so one that arrives together with an
        // error status is still given back when the check throws.
        if (image != nullptr) {
            images.append(image);
        }
        checkStitcherError(status, label, QString());
        return image;
    }

private:
    QVector<cl_mem> images;
};

// A copy of the motion block that holds only the block's own words: the section's pointer may
// point into a frame record, where whatever lies behind the block belongs to other blocks or
// beyond the record.
std::unique_ptr<SdiMotionBlock> copyMotion(const SdiMotionBlock& block)
{
    auto copy = std::make_unique<SdiMotionBlock>();
    // One word more than length() reports is copied, and never more than the array holds. A length
    // of 6 gives 7 words, or 28 bytes.
    const int words = std::min(block.length() + 1, SdiMetadataBlock::maxWords);
    std::memcpy(copy->words, block.words, static_cast<size_t>(words) * sizeof(uint32_t));
    return copy;
}

// The grey views of the later window positions, lent by the current one for change detection
// while they hold none, and taken back afterwards.
class BorrowedGreyViews
{
public:
    BorrowedGreyViews(FlowFilter& filter)
        : filter(filter)
    {
        // The reference stays valid throughout the loop, because the loop starts one position
        // later and does not replace the current frame's own list.
        const QVector<cl_mem>& current = filter.window[FlowFilter::currentIndex]->grayImages;
        // Only the lists of handles change places and no pixels are copied. Until the destructor
        // runs, several frames name the same images, so no frame may be added to or dropped from
        // the window during the loan.
        for (int f = FlowFilter::currentIndex + 1; f < FlowFilter::windowSize; ++f) {
            kept[f] = filter.window[f]->grayImages;
            filter.window[f]->grayImages = current;
        }
    }
    // Restoring in the destructor also covers an exception from the change detection, which would
    // otherwise leave the later frames listing images that belong to the current one.
    ~BorrowedGreyViews()
    {
        for (int f = FlowFilter::currentIndex + 1; f < FlowFilter::windowSize; ++f) {
            filter.window[f]->grayImages = kept[f];
        }
    }
    BorrowedGreyViews(const BorrowedGreyViews&) = delete;
    BorrowedGreyViews& operator=(const BorrowedGreyViews&) = delete;

private:
    FlowFilter& filter;
    QVector<cl_mem> kept[FlowFilter::windowSize];
};

} // namespace

// A single null image makes the whole frame count as not ready, as do an empty list and a null
// frame.
bool FramePoolStitcher::holdsGreyViews(const FlowFrame* frame)
{
    if (frame == nullptr || frame->grayImages.isEmpty()) {
        return false;
    }
    for (cl_mem image : frame->grayImages) {
        if (image == nullptr) {
            return false;
        }
    }
    return true;
}

// Returns the number of complete sets appended, which is less than count when the pool stops
// delivering. Sets completed before that point stay buffered and can still be stitched.
int FramePoolStitcher::fillInputBuffer(int count)
{
    for (int taken = 0; taken < count; ++taken) {
        InputSet set;
        // The pool hands out frames one by one in camera order, so all eight are taken even when
        // only four are used. Taking four would make the next set start at camera 4 and shift
        // every later set.
        for (int camera = 0; camera < 8; ++camera) {
            // A missing pool is treated like an aborted one.
            std::shared_ptr<ReadableFrame> frame = inputPool ? inputPool->getReadyFrame() : nullptr;
            if (!frame) {
                // The pool was aborted within the set: the part taken goes back.
                for (auto& held : set) {
                    // Only the frames kept in this set need handing back; those of unused cameras
                    // were returned as they arrived.
                    if (held) {
                        held->readDone();
                    }
                }
                return taken;
            }
            if (camera < cameraCount) {
                // The producer's commands on the frame are finished before the stage reads it.
                if (FrameEvents* events = frame->events()) {
                    events->waitAndSwap();
                }
                set[static_cast<size_t>(camera)] = std::move(frame);
            } else {
                // An unused camera's frame returns to the pool at once, and its place in the set
                // stays empty.
                frame->readDone();
            }
        }
        bufferedSets.push_back(std::move(set));
    }
    return count;
}

// Returns how many sets were really dropped, which is fewer than asked when the buffer runs empty.
// The pool gets a frame back through readDone(), so a copy of the set held elsewhere does not
// delay that.
int FramePoolStitcher::dropOldestSets(int count)
{
    int dropped = 0;
    while (dropped < count && !bufferedSets.empty()) {
        for (auto& frame : bufferedSets.front()) {
            if (frame) {
                frame->readDone();
            }
        }
        bufferedSets.pop_front();
        ++dropped;
    }
    return dropped;
}

// Compares the motion values of camera 0 with those of the last pass that had any, and disables
// the background frame when the camera seems to move. The flow filter must exist before this is
// called.
void FramePoolStitcher::checkMotionMetadata(const std::shared_ptr<ReadableFrame>& leadFrame)
{
    const auto section = leadFrame->ticket().get<SdiMetadataTicketSection>();
    const SdiMotionBlock* motion = section ? section->motionBlock : nullptr;
    if (motion == nullptr) {
        qCDebug(lcStitcherStage) << "No motion metadata found!";
        // Missing motion data counts as possible movement from frame number 3 on. Before that the
        // background is left as it is.
        if (frameNumber >= 3) {
            flowFilter->background->disableBackgroundFrame();
        } else {
            qCDebug(lcStitcherStage)
                << "    FIXME: First frames may not sometimes contain motion data even if the clip has it ?";
        }
        return;
    }
    // The first block has nothing to be compared with, so it is only remembered.
    if (!previousMotion) {
        previousMotion = copyMotion(*motion);
        return;
    }
    const auto delta = [](int16_t previous, int16_t current) {
        // The subtraction wraps at 16 bits, so a value crossing the end of its range gives a small
        // step. From 32767 to -32768 the delta is -1, not 65535.
        return static_cast<int16_t>(static_cast<uint16_t>(previous) - static_cast<uint16_t>(current));
    };
    const int16_t heading = delta(previousMotion->heading(), motion->heading());
    const int16_t pitchDelta = delta(previousMotion->pitch(), motion->pitch());
    const int16_t rollDelta = delta(previousMotion->roll(), motion->roll());
    const int16_t x = delta(previousMotion->accelerationX(), motion->accelerationX());
    const int16_t y = delta(previousMotion->accelerationY(), motion->accelerationY());
    const int16_t z = delta(previousMotion->accelerationZ(), motion->accelerationZ());
    // The value is widened first because -32768 has no positive counterpart in 16 bits; as an int
    // its magnitude is 32768.
    const auto magnitude = [](int16_t value) { return std::abs(static_cast<int>(value)); };
    // The limits themselves still count as standing still: an acceleration delta of 20 passes and
    // 21 does not, and for the angles the same holds for 8 and 9.
    bool moving = magnitude(x) > 20 || magnitude(y) > 20 || magnitude(z) > 20 || magnitude(heading) > 8 ||
                  magnitude(pitchDelta) > 8 || magnitude(rollDelta) > 8;
    // A sensor that lost its orientation repeats heading 0, pitch 0, roll -32768: no telling that
    // the camera stands still.
    const bool unchanged = heading == 0 && pitchDelta == 0 && rollDelta == 0 && x == 0 && y == 0 && z == 0;
    if (unchanged && motion->heading() == 0 && motion->pitch() == 0 && motion->roll() == -32768) {
        moving = true;
    }
    if (moving) {
        qCDebug(lcStitcherStage) << "Motion metadata indicating camera movement found!";
        qCDebug(lcStitcherStage) << "    motionMetadata->euler_heading: " << motion->heading();
        qCDebug(lcStitcherStage) << "    motionMetadata->euler_pitch: " << motion->pitch();
        qCDebug(lcStitcherStage) << "    motionMetadata->euler_roll: " << motion->roll();
        qCDebug(lcStitcherStage) << "    motionMetadata->linear_acceleration_data_x" << motion->accelerationX();
        qCDebug(lcStitcherStage) << "    motionMetadata->linear_acceleration_data_y" << motion->accelerationY();
        qCDebug(lcStitcherStage) << "    motionMetadata->linear_acceleration_data_z" << motion->accelerationZ();
        qCDebug(lcStitcherStage) << "    euler_heading delta: " << heading;
        qCDebug(lcStitcherStage) << "    euler_pitch delta:" << pitchDelta;
        qCDebug(lcStitcherStage) << "    euler_roll delta: " << rollDelta;
        qCDebug(lcStitcherStage) << "    linear_acceleration_data_x delta: " << x;
        qCDebug(lcStitcherStage) << "    linear_acceleration_data_y delta: " << y;
        qCDebug(lcStitcherStage) << "    linear_acceleration_data_z delta: " << z;
        flowFilter->background->disableBackgroundFrame();
    }
    // The reference moves on with each block, so what is measured is the step since the last one
    // and not the total drift. A pass without motion data leaves it alone, and the next comparison
    // then spans the gap.
    previousMotion = copyMotion(*motion);
}

// Writes one camera's lens, direction and position values into the data store. It runs for each
// camera in use on every pass, because the values are looked up through the ticket of the frame
// being stitched.
void FramePoolStitcher::updateCameraParameters(const std::shared_ptr<ReadableFrame>& frame, int camera)
{
    const Ticket& ticket = frame->ticket();
    const auto section = ticket.get<SdiMetadataTicketSection>();
    const SdiCameraBlock* block = section ? section->cameraBlock : nullptr;
    // Without a calibration database the values of the frame's metadata stand.
    CalibrationDatabase* database = calibrationDatabase;
    // The database is given the metadata value along with the key, and its answer is used in place
    // of that value.
    const auto value = [&](CalibrationKey key, float metadata) {
        return database != nullptr ? database->getSensorParameter(ticket, key, metadata) : metadata;
    };
    // Takes the getter as a member pointer, so that one null check serves all the fields. Without
    // a camera block each field reads as 0.
    const auto field = [block](float (SdiCameraBlock::*read)() const) { return block ? (block->*read)() : 0.0f; };
    const float centreX = value(CalibrationKey::cx, field(&SdiCameraBlock::opticalCenterX));
    const float centreY = value(CalibrationKey::cy, field(&SdiCameraBlock::opticalCenterY));
    const float cameraYaw = value(CalibrationKey::yaw, field(&SdiCameraBlock::yaw));
    const float cameraPitch = value(CalibrationKey::pitch, field(&SdiCameraBlock::pitch));
    const float cameraRoll = value(CalibrationKey::roll, field(&SdiCameraBlock::roll));
    const float positionX = value(CalibrationKey::extrinsic_x, field(&SdiCameraBlock::positionX));
    const float positionY = value(CalibrationKey::extrinsic_y, field(&SdiCameraBlock::positionY));
    const float positionZ = value(CalibrationKey::extrinsic_z, field(&SdiCameraBlock::positionZ));
    const float fov = value(CalibrationKey::fieldofview, field(&SdiCameraBlock::fieldOfView));
    const float focalX = value(CalibrationKey::fx, field(&SdiCameraBlock::focalLengthX));
    const float focalY = value(CalibrationKey::fy, field(&SdiCameraBlock::focalLengthY));
    float k[4];
    const CalibrationKey distortionKeys[4] = {CalibrationKey::K1, CalibrationKey::K2, CalibrationKey::K3,
                                              CalibrationKey::K4};
    for (int i = 0; i < 4; ++i) {
        k[i] = value(distortionKeys[i], block ? block->distortion(i) : 0.0f);
    }
    // The store's yaw and roll turn the other way round than the camera's.
    dataStorage->setCameraParameters(camera, -static_cast<double>(cameraYaw), cameraPitch,
                                     -static_cast<double>(cameraRoll), centreX, centreY, positionX, positionY,
                                     positionZ, fov, focalX, focalY, k[0], k[1], k[2], k[3]);
}

// The frame must be inputSize pixels wide and high, as inputDimensions() announces. Callers finish
// the queue themselves before they depend on the result.
void FramePoolStitcher::convertFrame(cl_kernel kernel, const std::shared_ptr<ReadableFrame>& frame, cl_mem image)
{
    const size_t size[2] = {inputSize, inputSize};
    gpus.kernels.first()->convertImage(kernel, size, frame->deviceMemory(), image, 0);
}

// Computes the flows of the sets that have just arrived, which may be several frames ahead of the
// one being stitched. It uses inputImages as working space and leaves the newest set there, so the
// caller must convert its own set afterwards.
void FramePoolStitcher::computeFlowsAhead(int newSets, cl_kernel inputKernel, unsigned int traceId)
{
    const StitcherParameters& p = *parameters;
    // New sets sit at the back of the buffer. With five buffered and five new the first is at
    // index 0; with five buffered and one new it is at index 4.
    const int firstNew = static_cast<int>(bufferedSets.size()) - newSets;
    if (newSets > 1) {
        Tracing* tracing = Tracing::instance();
        const int outer = tracing->begin("FramePoolStitcher::Buffering frames");
        // Set k belongs to window position currentIndex + k and has the frame number frameNumber +
        // k. All sets share the same input images, so the flows of one are computed before the
        // next is converted.
        for (int k = 0; k < newSets; ++k) {
            const int range =
                tracing->begin(QStringLiteral("FramePoolStitcher::Buffering frame: %1").arg(k).toStdString());
            qCDebug(lcStitcherStage) << "Buffering frames..." << k + 1 << "/" << newSets;
            const InputSet& set = bufferedSets[static_cast<size_t>(firstNew + k)];
            for (int camera = 0; camera < cameraCount; ++camera) {
                convertFrame(inputKernel, set[static_cast<size_t>(camera)], inputImages[camera]);
            }
            gpus.finish();
            flowFilter->window[static_cast<size_t>(k + FlowFilter::currentIndex)]->calculateFlows(
                inputImages.constData(), cameraCount, frameNumber + k, false);
            tracing->end(range);
        }
        tracing->end(outer);
        return;
    }
    // No set arrived, which happens while the remaining buffer is used up after the pool has
    // stopped. There is nothing new to compute.
    if (newSets != 1) {
        return;
    }
    TraceScope scope(QStringLiteral("FramePoolStitcher::Calculating frame - %1").arg(traceId));
    qCDebug(lcStitcherStage) << "Calculating frame...";
    const InputSet& newest = bufferedSets.back();
    for (int camera = 0; camera < cameraCount; ++camera) {
        convertFrame(inputKernel, newest[static_cast<size_t>(camera)], inputImages[camera]);
    }
    gpus.finish();
    // The newest set goes to the first position from the current one on that has no valid flows.
    // After a start with several sets that lies behind those already computed; with one set per
    // pass it can be the current position itself.
    int target = -1;
    for (int position = FlowFilter::currentIndex; position < FlowFilter::windowSize; ++position) {
        if (!flowFilter->window[static_cast<size_t>(position)]->flowsValid) {
            target = position;
            break;
        }
    }
    // If every position already has flows, a fresh frame is added to the window and used at its
    // last position.
    if (target < 0) {
        flowFilter->addFrame(new FlowFrame(gpus, dataStorage.get(), parameters.get()));
        target = FlowFilter::windowSize - 1;
    }
    FlowFrame* frame = flowFilter->window[static_cast<size_t>(target)].get();
    frame->initialize(inputImages.constData(), true);
    // Change detection looks at earlier frames too, so it waits until frame number 5.
    if (frameNumber > 4) {
        if (!singleSetBuffering) {
            flowFilter->detectChanges(p.noiselevel);
            if (p.changeAreaBasedLogic) {
                flowFilter->changeAreaBasedLogic(flowFilter->window[7].get(), frame);
            }
        } else {
            // One set per pass: the later positions never receive grey views, and the frame before
            // the current one sits at position 3. Both run once the earlier positions hold grey
            // views and flows.
            bool ready = holdsGreyViews(flowFilter->window[FlowFilter::currentIndex].get());
            // The walk ends at the first earlier position that lacks grey views or flows, and both
            // steps are then skipped for this pass.
            for (int position = 0; ready && position < FlowFilter::currentIndex; ++position) {
                const FlowFrame* earlier = flowFilter->window[static_cast<size_t>(position)].get();
                ready = holdsGreyViews(earlier) && earlier->flowsValid;
            }
            if (ready) {
                {
                    // The inner block ends the loan before changeAreaBasedLogic(), which therefore
                    // sees the later frames with their own lists again.
                    BorrowedGreyViews lent(*flowFilter);
                    flowFilter->detectChanges(p.noiselevel);
                }
                if (p.changeAreaBasedLogic) {
                    flowFilter->changeAreaBasedLogic(flowFilter->window[FlowFilter::currentIndex - 1].get(), frame);
                }
            }
        }
    }
    // The number follows from the distance to the current position. If currentIndex is 4, frame
    // number 10 with target 8 gives 10 - 4 + 8 = 14, in line with the numbering used for several
    // sets.
    frame->calculateFlows(inputImages.constData(), cameraCount, frameNumber - FlowFilter::currentIndex + target, false);
}

void FramePoolStitcher::convertCameraImages(const InputSet& set, cl_kernel inputKernel)
{
    Kernels* main = gpus.kernels.first();
    const size_t size[2] = {inputSize, inputSize};
    for (int camera = 0; camera < cameraCount; ++camera) {
        const auto& frame = set[static_cast<size_t>(camera)];
        // The input images are reused from pass to pass, so a missing frame is cleared to zero;
        // otherwise the picture converted earlier would be stitched in its place.
        if (frame->ticket().frameMissing) {
            main->clearImage(size, inputImages[camera], 0.0f, 0, 0, 0);
        } else {
            convertFrame(inputKernel, frame, inputImages[camera]);
        }
    }
}

// Writes each camera's view as a spherical picture into the last cameraCount outputs, behind the
// eye frames.
void FramePoolStitcher::writeCameraImages(const std::vector<std::shared_ptr<WritableFrame>>& outputs,
                                          cl_kernel outputKernel, int width, int height)
{
    gpus.finish();
    Kernels* main = gpus.kernels.first();
    PassImages images;
    cl_mem spherical = images.make(main->context, width, height, loopLabel);
    cl_mem corrected = inverseGamma ? images.make(main->context, width, height, loopLabel) : nullptr;
    PanoramaWriter writer(dataStorage.get(), main, parameters.get());
    const size_t size[2] = {static_cast<size_t>(width), static_cast<size_t>(height)};
    const int n = static_cast<int>(outputs.size());
    for (int camera = 0; camera < cameraCount; ++camera) {
        // One image serves all cameras in turn, so it is cleared first; pixels the next camera
        // does not cover would otherwise keep the picture of the one before.
        main->clearImage(size, spherical, 0.0f, 0, 0, 0);
        writer.convertToSpherical(camera, width, height, inputImages[camera], spherical, 0);
        cl_mem source = spherical;
        if (inverseGamma) {
            main->inverseGammaCorrection(size, spherical, corrected, 0);
            source = corrected;
        }
        // The camera frames are counted from the end of the outputs. With two eyes and eight
        // cameras n is 10, so camera 0 goes to output 2 and camera 7 to output 9.
        main->convertImage(outputKernel, size, source,
                           outputs[static_cast<size_t>(n - cameraCount + camera)]->deviceMemory(), 0);
    }
    // The images go back to the cache only when the queued work that reads them is done.
    gpus.finish();
}

// Adjusts the converted camera images in place before the panorama is rendered. The automatic
// modes take precedence over a fixed convergence, and a fixed value of 1.0 or less changes
// nothing.
void FramePoolStitcher::convergeSeams()
{
    const StitcherParameters& p = *parameters;
    if (p.autoseam || p.autobackseam) {
        seams->update(inputImages.data(), cameraCount);
    } else if (p.backseamConvergence > 1.0f) {
        // The distortion for a fixed value is set up on the first pass only, but applied on every
        // pass because the input images are converted afresh each time.
        if (!seams->isBackseamInitialized()) {
            seams->initializeBackseamDistortion(p.backseamConvergence);
            seams->setBackseamInitialized(true);
        }
        seams->applyBackseamDistortion(inputImages.data(), 0, 3);
    }
}

void FramePoolStitcher::copyResults(cl_kernel kernel, cl_mem firstEye, cl_mem secondEye, cl_mem out0, cl_mem out1,
                                    int width, int height)
{
    const StitcherParameters& p = *parameters;
    Kernels* main = gpus.kernels.first();
    const size_t size[2] = {static_cast<size_t>(width), static_cast<size_t>(height)};
    // Unknown types leave before an image is made, and nothing is written to the outputs.
    if (p.frametype != 0 && p.frametype != 3 && p.frametype != 4) {
        qCDebug(lcStitcherStage) << "ERROR: dont know how to handle panorama frame type: " << p.frametype;
        return;
    }
    PassImages images;
    cl_mem corrected = nullptr;
    // The gamma step is limited to renderMode 0, so depth values from renderMode 1 reach the
    // output without it.
    if (inverseGamma && renderMode == 0) {
        corrected = images.make(main->context, p.panoramaOutputWidth, p.panoramaOutputHeight,
                                QStringLiteral("FramePoolStitcher::copyResults"));
    }
    // Both eyes go through the same corrected image, so an eye's conversion has to be queued
    // before the next eye overwrites it. Keep the two calls in this order inside the helper.
    const auto convert = [&](cl_mem eye, cl_mem out) {
        if (corrected != nullptr) {
            main->inverseGammaCorrection(size, eye, corrected, 0);
            main->convertImage(kernel, size, corrected, out, 0);
        } else {
            main->convertImage(kernel, size, eye, out, 0);
        }
    };
    // The second output is touched only for type 0, where loop() has taken at least two frames.
    // For types 3 and 4 it may be null or belong to a camera picture.
    switch (p.frametype) {
    case 0:
        convert(firstEye, out0);
        convert(secondEye, out1);
        break;
    case 3:
        convert(firstEye, out0);
        break;
    default:
        convert(secondEye, out0);
        break;
    }
    if (corrected != nullptr) {
        // The temporary image goes back to the cache only once the conversions have read it.
        main->finish();
    }
}

// Runs one set through the engine and writes the eye frames. The set must be the oldest one
// buffered, and newSets tells how many were added at the back in this pass. Errors leave as
// exceptions, which loop() catches.
void FramePoolStitcher::stitch(const InputSet& set, const std::vector<std::shared_ptr<WritableFrame>>& outputs,
                               int newSets, unsigned int traceId, qint64 started)
{
    QElapsedTimer clock;
    clock.start();
    // The clock starts with this function, so the time already spent in loop() is added to make
    // the logged values count from the start of the pass.
    const auto elapsed = [&] { return started + clock.elapsed(); };
    StitcherParameters& p = *parameters;
    Kernels* main = gpus.kernels.first();
    const std::shared_ptr<ReadableFrame>& lead = set[0];

    checkMotionMetadata(lead);

    // The camera values must be in the data store before the flows and the panorama are computed,
    // since both work from that store.
    for (int camera = 0; camera < cameraCount; ++camera) {
        updateCameraParameters(set[static_cast<size_t>(camera)], camera);
    }
    dataStorage->checkIntrinsics();
    dataStorage->updateSliceLayout(p.extraFlows, 90.0f, -90.0f, 6);

    cl_kernel outputKernel = outputConversionKernel();
    cl_kernel inputKernel = inputConversionKernel();

    // This has to come before the conversion below, because it fills inputImages with the newest
    // set. In the other order the panorama would be rendered from a frame that is still ahead.
    if (p.smoothseams) {
        computeFlowsAhead(newSets, inputKernel, traceId);
    }

    convertCameraImages(set, inputKernel);
    if (p.smoothseams) {
        gpus.finish();
    }
    qCDebug(lcStitcherStage).noquote().nospace() << "\n    Input converted at " << elapsed() << " ms";

    const int width = outputs[0]->width();
    const int height = outputs[0]->height();

    // The camera pictures are written before the seams are converged, so they show the cameras
    // without the seam distortion.
    if (outputCameraImages) {
        writeCameraImages(outputs, outputKernel, width, height);
    }

    convergeSeams();

    renderPanorama(dataStorage.get(), inputImages);
    qCDebug(lcStitcherStage).noquote().nospace() << "\n    Panorama rendered at " << elapsed() << " ms";

    // Angles within 0.00001 of zero on all three axes count as no rotation, and the extra step is
    // left out.
    if (std::fabs(p.yaw) > 0.00001f || std::fabs(p.pitch) > 0.00001f || std::fabs(p.roll) > 0.00001f) {
        qCDebug(lcStitcherStage) << "============> rotateSphericalPanorama(yaw, pitch, roll):" << p.yaw << p.pitch
                                 << p.roll;
        panorama->rotateSphericalPanorama();
    }

    // These are only handles, and the panorama keeps the images. Replacing or swapping them below
    // does not change which eye the panorama holds.
    cl_mem firstEye = panorama->leftEye;
    cl_mem secondEye = panorama->rightEye;
    // Declared outside the block below because copyResults() still reads the copies; they are
    // given back when this function ends, after the last finish.
    PassImages depthCopies;
    if (renderMode == 1) {
        // One depth value per pixel, scaled for the output. Held with four channels: this device
        // stores wrong values when a kernel writes a one-channel half image.
        const size_t size[2] = {static_cast<size_t>(width), static_cast<size_t>(height)};
        for (cl_mem* eye : {&firstEye, &secondEye}) {
            // An eye without an image stays null and needs no copy.
            if (*eye == nullptr) {
                continue;
            }
            cl_mem copy = depthCopies.make(main->context, p.panoramaOutputWidth, p.panoramaOutputHeight, loopLabel);
            main->copyImage(main->copyImageNearestKernel, size, *eye, copy, 100.0f, 0, 0, 0, 0, 0);
            *eye = copy;
        }
    }

    const auto rotated = lead->ticket().get<RotateAssetTicketSection>();
    // The swap comes after the depth copies, so it covers both render modes. For a single-eye
    // frame type it means that the other eye is delivered.
    if (rotated && rotated->flip) {
        qCDebug(lcStitcherStage) << "rotated asset: flipping streams";
        std::swap(firstEye, secondEye);
    }

    copyResults(outputKernel, firstEye, secondEye, outputs[0]->deviceMemory(),
                outputs.size() > 1 ? outputs[1]->deviceMemory() : nullptr, width, height);
    qCDebug(lcStitcherStage).noquote().nospace() << "\n    Output converted at " << elapsed() << " ms";

    // The window moves on by one frame, so the set stitched on the next pass finds its flows at
    // the current position. The count rises with it, and neither happens when an exception ended
    // the pass earlier.
    flowFilter->addFrame(new FlowFrame(gpus, dataStorage.get(), parameters.get()));
    ++frameNumber;

    // The queued work must be done before loop() reports the outputs as written and hands the
    // input frames back to their pool.
    gpus.finish();
    qCDebug(lcStitcherStage).noquote().nospace() << "\n    Last finish at " << elapsed() << " ms";
}

// Takes input, gets output frames, stitches, and then completes the tickets and hands everything
// over. It returns false when no set is buffered or an output frame cannot be had, and true
// otherwise, even for a failed picture.
bool FramePoolStitcher::loop()
{
    QElapsedTimer timer;
    timer.start();
    // An empty buffer asks for five sets and later passes for one, so that one comes in for each
    // one dropped. With singleSetBuffering it is one from the start.
    const int newSets = fillInputBuffer(!bufferedSets.empty() || singleSetBuffering ? 1 : setsAtStart);
    // The test is on the buffer and not on newSets: when the pool stops, the sets still held are
    // stitched one per pass until none is left.
    if (bufferedSets.empty()) {
        return false;
    }
    // A copy: the set stays buffered (and its frames taken) until it is dropped below.
    const InputSet set = bufferedSets.front();
    const std::shared_ptr<ReadableFrame>& lead = set[0];
    const unsigned int traceId = lead->ticket().traceId();
    Tracing* tracing = Tracing::instance();
    const int range = tracing->begin(QStringLiteral("FramePoolStitcher::loop - %1").arg(traceId).toStdString());
    TracingAsyncRange::instance().begin(acquiringKey, "FramePoolStitcher::acquiring buffers", traceId);

    // The parameters come first because an option may have changed the frame type since the
    // setting was made.
    const int type = parameters ? parameters->frametype : frameType;
    // Type 0 with camera pictures needs 2 + 8 = 10 frames; a single-eye type without them needs 1.
    const int n = (type == 0 ? 2 : 1) + (outputCameraImages ? 8 : 0);
    std::vector<std::shared_ptr<WritableFrame>> outputs;
    for (int j = 0; j < n; ++j) {
        std::shared_ptr<WritableFrame> frame = outputPool ? outputPool->getFreeFrame(-1) : nullptr;
        // The set has not been dropped yet, so it stays in the buffer, and both tracing ranges are
        // closed here because the normal end is not reached.
        if (!frame) {
            outputs.clear();
            TracingAsyncRange::instance().end(acquiringKey);
            tracing->end(range);
            return false;
        }
        outputs.push_back(std::move(frame));
    }
    qCDebug(lcStitcherStage).noquote().nospace() << "\n    Input acquired in " << timer.elapsed() << " ms";
    TracingAsyncRange::instance().end(acquiringKey);

    // After an earlier failure no more stitching is tried, but the frames are still taken and
    // delivered so that the pools keep moving.
    if (!failed) {
        try {
            stitch(set, outputs, newSets, traceId, timer.elapsed());
        } catch (const StitcherException& e) {
            reportFailure(e.what(), e.code, true);
            // The unused images in the cache are freed after an error instead of being kept for
            // the next pass.
            ResourceManager::releaseFreeResources();
        } catch (const std::exception& e) {
            reportFailure(e.what(), 0, false);
            ResourceManager::releaseFreeResources();
        }
    }

    // One section for every eye of the picture: layout one eye per frame, and the render mode.
    auto section = std::make_shared<SphericalPanoramaTicketSection>();
    section->values[0] = SphericalPanoramaTicketSection::FramePerEye;
    section->values[1] = renderMode;
    for (int j = 0; j < n; ++j) {
        Ticket& ticket = outputs[static_cast<size_t>(j)]->ticket();
        // The assignment replaces the whole ticket, so it must come before the source number, the
        // section and the failure mark, which would be lost otherwise.
        ticket = lead->ticket();
        // The source number is the position among the outputs: for type 0 the eyes are 0 and 1,
        // and camera pictures follow from 2.
        ticket.sourceId = j;
        ticket.addSection(section);
        // The flag is read after the stitching, so an error in this very pass already marks its
        // frames.
        if (failed) {
            ticket.fail(-1, "Stitcher error");
        }
        // The frame is handed over last, when its ticket is complete, because a reader may take it
        // from here on.
        outputs[static_cast<size_t>(j)]->writeDone(true);
    }
    // The oldest set is given back only now, since the ticket of its first frame was still being
    // copied above.
    dropOldestSets(1);
    qCDebug(lcStitcherStage).noquote().nospace()
        << "\nFrame " << frameNumber << " stitching done in " << timer.elapsed() << " ms";
    outputs.clear();
    tracing->end(range);
    return true;
}
