/*
 * Chooses a library pipe from the formats of the stage's two pools, creates it in the shared
 * wrapper and sends each frame through it. init has to succeed before the first frame, since
 * processFrame uses the wrapper and the pipe number it obtained. Settings changed from other
 * threads gather in a nested map, and each frame takes a copy of it when it starts.
 */
#include "FramePoolRendererIsp.h"

#include "DimensionsFactory.h"
#include "FramePool.h"
#include "InputKind.h"
#include "IspAdapter.h"
#include "IspWrapper.h"
#include "ReadableFrame.h"
#include "StitcherSection.h"
#include "Ticket.h"
#include "TraceScope.h"
#include "WritableFrame.h"

#include <CL/cl.h>
#include <atomic>
#include <iostream>
#include <vector>

const std::array<const char*, 12> IspPipeTypeNames = {
    "Unknown",    "RawToRgb",        "RawToRgbLowRes", "RawToRgbLowResHq", "RawToBayer",     "RgbToRgb",
    "SolidColor", "Yuv420Subsample", "PostStitch",     "DepthToYCbCr",     "DataConversion", "Remote",
};

namespace {

// Never reset, so that stage names stay unique for the process's life.
std::atomic<int> stageCounter{0};

// The values are indexes into IspPipeTypeNames, so both must change together. 8 and 11 have names
// in that table but are never chosen from the formats.
enum PipeType
{
    Unknown = 0,
    RawToRgb = 1,
    RawToRgbLowRes = 2,
    RawToRgbLowResHq = 3,
    RawToBayer = 4,
    RgbToRgb = 5,
    SolidColor = 6,
    Yuv420Subsample = 7,
    DepthToYCbCr = 9,
    DataConversion = 10,
};

} // namespace

FramePoolRendererIsp::FramePoolRendererIsp(std::shared_ptr<IspWrapper> wrapper,
                                           const DimensionsFactory* dimensionsFactory)
    : FramePoolRenderer(std::string())
    , wrapper(std::move(wrapper))
    , dimensionsFactory(dimensionsFactory)
{
    // fetch_add returns the old count, so the first stage ends in _0. The base class starts with
    // an empty name because the number is drawn only here.
    name = "FramePoolRendererIsp_" + std::to_string(stageCounter.fetch_add(1));
    setObjectName(QString::fromStdString(name));
}

FramePoolRendererIsp::~FramePoolRendererIsp() = default;

const char* FramePoolRendererIsp::pipeTypeName(int type)
{
    return type >= 0 && type < static_cast<int>(IspPipeTypeNames.size()) ? IspPipeTypeNames[static_cast<size_t>(type)]
                                                                         : "";
}

int FramePoolRendererIsp::choosePipeType() const
{
    if (dimensionsFactory == nullptr || !inputPool || !outputPool) {
        return Unknown;
    }
    // {layout kind, sample kind, bit depth, size class}, all zero for a format the factory never made.
    const std::array<int32_t, 4> in = dimensionsFactory->keyOf(inputPool->frameDimensions());
    const std::array<int32_t, 4> out = dimensionsFactory->keyOf(outputPool->frameDimensions());
    const int32_t outLayout = out[0];
    const int32_t outSize = out[3];
    switch (in[0]) {
    case DimensionsFactory::Placeholder:
        return SolidColor;
    case DimensionsFactory::BayerPhases:
        return outLayout == DimensionsFactory::RawPlane ? RawToBayer : RawToRgb;
    case DimensionsFactory::BayerRgb:
        // Only the size class of the output decides here: full or half size gives type 3, any
        // other size gives type 2.
        return outSize == DimensionsFactory::FullSize || outSize == DimensionsFactory::HalfSize ? RawToRgbLowResHq
                                                                                                : RawToRgbLowRes;
    case DimensionsFactory::MonoImage:
        return outLayout == DimensionsFactory::PlanarYuv    ? DepthToYCbCr
               : outLayout == DimensionsFactory::MonoBuffer ? DataConversion
                                                            : Unknown;
    // Each remaining input layout gets a pipe, so this branch never yields Unknown, unlike the
    // mono case above, where an unsuitable output makes init fail.
    default:
        return outLayout == DimensionsFactory::PlanarYuv420 ? Yuv420Subsample : RgbToRgb;
    }
}

bool FramePoolRendererIsp::init()
{
    if (!wrapper) {
        return false;
    }
    // A type set beforehand wins, and the pools' formats are then not looked at. Only the
    // automatic choice needs both pools and the factory.
    const int type = pipeType != Unknown ? pipeType : choosePipeType();
    if (type == Unknown) {
        return false;
    }
    const char* typeName = pipeTypeName(type);
    if (*typeName == '\0') {
        return false;
    }
    // A negative number means that no pipe was made. Image uses are recorded by pipe number, so
    // that can be asked for only after this call.
    pipeId = wrapper->createPipe(typeName);
    if (pipeId >= 0 && releasesImagesAfterUse) {
        wrapper->keepImageUses(pipeId);
    }
    return pipeId >= 0;
}

bool FramePoolRendererIsp::takesOutputFrame(const Ticket& ticket) const
{
    return !ticket.isHistoryFrame || carriesStitcherSection(ticket);
}

bool FramePoolRendererIsp::renderFrame(std::shared_ptr<ReadableFrame> input, std::shared_ptr<WritableFrame> output)
{
    // A run without an output frame is allowed; there is then no ticket to stamp.
    if (output) {
        output->ticket().latencyCheckpoint("postprocess start");
    }
    return processFrame(input, output);
}

bool FramePoolRendererIsp::processFrame(const std::shared_ptr<ReadableFrame>& input,
                                        const std::shared_ptr<WritableFrame>& output)
{
    const Ticket& ticket = input->ticket();
    TraceScope trace(QStringLiteral("FramePoolRendererIsp process %1, %2")
                         .arg(QString::fromLatin1(inputKindName(ticket.inputKind)))
                         .arg(ticket.frameNumber));
    // Taken once, so a setting changed while the frame is being processed cannot apply to half of
    // it.
    const QVariantMap frameOverrides = algorithmSettings();
    std::vector<cl_event> queued;
    // The list of events is passed only when the stage waits for each frame; otherwise it stays
    // empty and the wait below is skipped. Without an output pool the input format stands in for
    // the output format.
    const bool result = wrapper->process(input, inputPool->frameDimensions(), output,
                                         outputPool ? outputPool->frameDimensions() : inputPool->frameDimensions(),
                                         pipeId, frameOverrides, finishesEachFrame ? &queued : nullptr);
    // Outside the wrapper, so that the other stages go on meanwhile. A failed command ends the
    // wait as well; its frame has been failed by whoever saw it.
    if (!queued.empty()) {
        clWaitForEvents(static_cast<cl_uint>(queued.size()), queued.data());
        // The events handed over hold references that this stage must give back, whether or not
        // the wait succeeded.
        for (cl_event event : queued) {
            clReleaseEvent(event);
        }
    }
    return result;
}

void FramePoolRendererIsp::setAlgorithmSetting(const QString& instance, const QString& key, const QVariant& value)
{
    QMutexLocker lock(&overridesMutex);
    // value returns a copy, so the changed inner map has to be put back. Setting x and then y on
    // one instance keeps both, and one lock over the whole sequence stops two threads from losing
    // each other's key.
    QVariantMap inner = overrides.value(instance).toMap();
    inner.insert(key, value);
    overrides.insert(instance, inner);
}

void FramePoolRendererIsp::setAlgorithmEnabled(const QString& instance, bool enabled)
{
    // An ordinary key, so setAlgorithmSetting with "enabled" changes the same entry, and the later
    // call wins.
    setAlgorithmSetting(instance, QStringLiteral("enabled"), enabled);
}

void FramePoolRendererIsp::setGlobalSetting(const QString& key, const QVariant& value)
{
    setAlgorithmSetting(QString::fromLatin1(IspAdapter::GlobalInstance), key, value);
}

QVariantMap FramePoolRendererIsp::algorithmSettings() const
{
    QMutexLocker lock(&overridesMutex);
    return overrides;
}
