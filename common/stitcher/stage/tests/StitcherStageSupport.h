#pragma once

#include "ClContextRecord.h"
#include "FlowFilter.h"
#include "FlowFilterBackground.h"
#include "FrameEvents.h"
#include "FramePool.h"
#include "FramePoolStitcher.h"
#include "OpenClTestSupport.h"
#include "ReadableFrame.h"
#include "ResourceManager.h"
#include "RotateAssetTicketSection.h"
#include "SdiMetadata.h"
#include "SdiMetadataTicketSection.h"
#include "SphericalStereoPanorama.h"
#include "StageTestSupport.h"
#include "StitcherParameters.h"
#include "StitcherRig.h"
#include "Ticket.h"
#include "Tracing.h"
#include "WritableFrame.h"
#include "Writer.h"

#include <CL/cl.h>
#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSharedPointer>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// What the stage's tests share: frame metadata as the SDI decoder attaches it, a producer of
// camera sets from the synthetic rig, a collecting consumer and a stage whose eyes are known.
namespace stitcherstage {

// Flow options small enough for a test on this device: flows of 99 x 99 pixels, one warp of few
// iterations.
constexpr const char* reducedFlows = "-fs 0.05 -iterations 1 2 2 -upscaleflows 1 -bfpyramidlevel 1";

// The orientation and accelerations of a motion block, in the block's order of the stage's check:
// heading, pitch, roll, acceleration x, y, z.
using MotionValues = std::array<int16_t, 6>;

// A frame record holding one motion block, and the section pointing into it, as the decoder
// leaves a section parsed from a frame.
inline std::shared_ptr<SdiMetadataTicketSection> motionSection(const MotionValues& values)
{
    SdiMotionBlock block;
    block.setHeader(13, SdiMetadataBlock::TypeMotion, 1);
    const int offsets[6] = {SdiMotionBlock::headingOffset,       SdiMotionBlock::pitchOffset,
                            SdiMotionBlock::rollOffset,          SdiMotionBlock::accelerationXOffset,
                            SdiMotionBlock::accelerationYOffset, SdiMotionBlock::accelerationZOffset};
    for (int i = 0; i < 6; ++i) {
        block.setI16(offsets[i], values[static_cast<size_t>(i)]);
    }
    auto section = std::make_shared<SdiMetadataTicketSection>();
    section->ownedRecord = QSharedPointer<SdiMetadata>::create();
    section->ownedRecord->clear();
    section->ownedRecord->appendBlock(block);
    section->motionBlock = static_cast<const SdiMotionBlock*>(section->ownedRecord->block(0));
    return section;
}

// A camera block carrying one lens and pose record.
inline QSharedPointer<SdiCameraBlock> cameraBlock(const CaptureLensRecord& r)
{
    auto block = QSharedPointer<SdiCameraBlock>::create(SdiCameraBlock::create(r.camera, 1));
    const std::pair<int, float> fields[] = {{32, r.yaw},       {36, r.pitch},     {40, r.roll},    {44, r.positionX},
                                            {48, r.positionY}, {52, r.positionZ}, {56, r.centreX}, {60, r.centreY},
                                            {64, r.focalX},    {68, r.focalY},    {72, r.k0},      {76, r.k1},
                                            {80, r.k2},        {84, r.k3},        {456, r.fov}};
    for (const auto& field : fields) {
        block->setF32(field.first, field.second);
    }
    return block;
}

inline void addCameraBlock(SdiMetadataTicketSection& section, const CaptureLensRecord& record)
{
    section.liftedCameraBlock = cameraBlock(record);
    section.cameraBlock = section.liftedCameraBlock.data();
}

// Records every ticket failure; lets the failing stage go on.
class FailureLog : public Ticket::ErrorHandler
{
public:
    bool ticketFailed(Ticket&, int code, std::string message) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        failures.emplace_back(code, message);
        return true;
    }
    std::vector<std::pair<int, std::string>> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return failures;
    }

private:
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> failures;
};

// How one set of the producer differs from a plain one.
struct SetSpec
{
    bool flip = false;
    std::set<int> missingCameras;
};

// The value every channel of camera k's input frame holds (16-bit samples).
inline uint16_t cameraSample(int camera)
{
    return static_cast<uint16_t>(8000 * (camera + 1));
}

// Writes sets of eight camera frames (2048 x 2048 packed 16-bit RGB, each a flat colour of its
// own unless a frame source gives the pictures) into its output pool in order, each ticket with the rig camera's
// metadata section, then tells the pool that it is done.
class RigProducer : public ThreadBase
{
public:
    explicit RigProducer(std::vector<SetSpec> sets)
        : ThreadBase("RigProducer")
        , sets(std::move(sets))
    {
    }
    ~RigProducer() override { wait(); }

    void onStart() override { outputPool->addWriter(this); }

    std::shared_ptr<FramePool> outputPool;
    FailureLog* failureLog = nullptr;
    // When not 0, every camera's frame holds this value instead of its own.
    uint16_t uniformSample = 0;
    // When set, the packed R, G, B samples of camera k's frame in set s (a whole frame); it
    // takes the place of the flat colours.
    std::function<const uint16_t*(size_t set, int camera)> frameSource;
    const StitcherRig rig{StitcherRig::fullSize};

protected:
    void run() override
    {
        const auto records = rig.metadataRecords();
        int index = 0;
        for (size_t s = 0; s < sets.size(); ++s) {
            for (int camera = 0; camera < 8; ++camera, ++index) {
                std::shared_ptr<WritableFrame> frame = outputPool->getFreeFrame(index);
                if (!frame) {
                    outputPool->writesCompleted(this);
                    return;
                }
                auto* samples = static_cast<uint16_t*>(frame->hostData());
                const size_t count = frame->byteSize() / sizeof(uint16_t);
                if (frameSource) {
                    const uint16_t* source = frameSource(s, camera);
                    std::copy(source, source + count, samples);
                } else {
                    std::fill(samples, samples + count, uniformSample != 0 ? uniformSample : cameraSample(camera));
                }
                frame->copyToDevice();
                Ticket& ticket = frame->ticket();
                ticket = Ticket();
                // An ordered pool hands frames out by this number.
                ticket.poolSequenceNumber = index;
                ticket.frameNumber = static_cast<int32_t>(100 + s);
                ticket.sourceId = camera;
                ticket.deviceId = "PC00000123";
                ticket.clipName = "rig";
                ticket.frameMissing = sets[s].missingCameras.count(camera) != 0;
                ticket.errorHandler = failureLog;
                auto section = std::make_shared<SdiMetadataTicketSection>();
                addCameraBlock(*section, records[static_cast<size_t>(camera)]);
                ticket.addSection(section);
                if (camera == 0 && sets[s].flip) {
                    auto rotated = std::make_shared<RotateAssetTicketSection>();
                    rotated->flip = true;
                    ticket.addSection(rotated);
                }
                frame->writeDone(true);
            }
        }
        outputPool->writesCompleted(this);
    }

private:
    std::vector<SetSpec> sets;
};

// One delivered frame: its ticket and its bytes as read back from the device.
struct Delivery
{
    Ticket ticket;
    std::vector<uint8_t> bytes;
};

class CollectingConsumer : public Writer
{
public:
    CollectingConsumer()
        : Writer("CollectingConsumer")
    {
    }
    ~CollectingConsumer() override { wait(); }

    void process(const std::shared_ptr<ReadableFrame>& frame) override
    {
        Delivery delivery{frame->ticket(), std::vector<uint8_t>(frame->byteSize())};
        ClContextRecord* record = sharedRecord();
        cl_mem memory = frame->deviceMemory();
        cl_mem_object_type type = CL_MEM_OBJECT_BUFFER;
        clGetMemObjectInfo(memory, CL_MEM_TYPE, sizeof(type), &type, nullptr);
        if (type == CL_MEM_OBJECT_IMAGE2D) {
            // Float output frames are images (four half floats a pixel), read whole.
            const size_t origin[3] = {0, 0, 0};
            const size_t region[3] = {static_cast<size_t>(frame->width()), static_cast<size_t>(frame->height()), 1};
            clEnqueueReadImage(record->transferQueue(), memory, CL_TRUE, origin, region, 0, 0, delivery.bytes.data(), 0,
                               nullptr, nullptr);
        } else {
            clEnqueueReadBuffer(record->transferQueue(), memory, CL_TRUE, 0, delivery.bytes.size(),
                                delivery.bytes.data(), 0, nullptr, nullptr);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            deliveries.push_back(std::move(delivery));
        }
        frame->readDone();
    }
    std::vector<Delivery> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return deliveries;
    }

private:
    std::mutex mutex;
    std::vector<Delivery> deliveries;
};

// A stage whose eyes hold known flat values before its first pass (its render mode renders
// nothing), so that what each output frame receives can be told apart.
class KnownEyesStitcher : public FramePoolStitcher
{
public:
    static constexpr float leftValue = 0.25f;
    static constexpr float rightValue = 0.75f;

    bool init() override
    {
        FramePoolStitcher::init();
        if (failed) {
            return true;
        }
        Kernels* main = gpus.kernels.first();
        const cl_image_format format{CL_RGBA, CL_HALF_FLOAT};
        const size_t width = parameters->panoramaOutputWidth;
        const size_t height = parameters->panoramaOutputHeight;
        const size_t size[2] = {width, height};
        for (auto eye :
             {std::make_pair(&panorama->leftEye, leftValue), std::make_pair(&panorama->rightEye, rightValue)}) {
            *eye.first = ResourceManager::createImage2D(main->context, CL_MEM_READ_WRITE, &format, width, height, 0,
                                                        nullptr, nullptr, "KnownEyesStitcher::init");
            main->clearImage(size, *eye.first, eye.second, 0, 0, 0);
        }
        main->finish();
        return true;
    }
};

// The byte a flat value becomes in an 8-bit output frame.
inline uint8_t outputByte(float value)
{
    return static_cast<uint8_t>(std::lround(value * 255.0f));
}

inline bool allBytes(const std::vector<uint8_t>& bytes, uint8_t value)
{
    for (uint8_t b : bytes) {
        if (b != value) {
            return false;
        }
    }
    return !bytes.empty();
}

// The pools of a stage as the preview makes them: ordered input frames on the device, 8-bit RGBA
// output buffers of the stage's output size; a producer, the stage and a collecting consumer.
struct StagePipe
{
    StagePipe(FramePoolStitcher& stage, std::vector<SetSpec> sets, int inputFrames = 16, int outputFrames = 10)
        : stage(stage)
        , producer(std::move(sets))
    {
        inputPool = FramePool::create("PreviewStitcherInputPool");
        inputPool->ordered = true;
        inputPool->setDimensions(stage.inputDimensions());
        inputPool->setup(inputFrames, 0, false, false);
        outputPool = FramePool::create("Stitcher");
        outputPool->setDimensions(stage.outputDimensions());
        outputPool->setup(outputFrames, 0, false, false);
        producer.outputPool = inputPool;
        producer.failureLog = &failures;
        stage.inputPool = inputPool;
        stage.outputPool = outputPool;
        consumer.inputPool = outputPool;
    }

    // Runs the pipe until the consumer has seen the end of the stage's output; false when any
    // stage did not end within the bound (the pools are then aborted).
    bool run(bool startProducer = true)
    {
        if (startProducer) {
            producer.start();
        }
        consumer.start();
        stage.start();
        const unsigned long limit = 120000;
        const bool ended = stage.wait(limit) && consumer.wait(limit) && (!startProducer || producer.wait(limit));
        if (!ended) {
            // Aborted pools release every thread blocked in them; the threads must have ended
            // before the pipe's members go.
            inputPool->abort();
            outputPool->abort();
            stage.wait();
            consumer.wait();
            if (startProducer) {
                producer.wait();
            }
        }
        return ended;
    }

    FramePoolStitcher& stage;
    std::shared_ptr<FramePool> inputPool;
    std::shared_ptr<FramePool> outputPool;
    FailureLog failures;
    RigProducer producer;
    CollectingConsumer consumer;
};

// One event of the process's trace file: the phase ("B", "E" for ranges, "b", "e" for
// asynchronous ones), the range's name, its id (asynchronous events only) and the trace's number
// of the thread that wrote it.
struct RecordedTraceEvent
{
    std::string phase;
    std::string name;
    int id = -1;
    int thread = 0;
};

// The events traced so far in this process, oldest first; empty when tracing is off (the tests'
// main switches it on). The trace file is completed only at exit, so the lines written so far
// are read one by one.
inline std::vector<RecordedTraceEvent> recordedTraceEvents()
{
    std::vector<RecordedTraceEvent> events;
    if (!Tracing::instance()->isEnabled()) {
        return events;
    }
    // The trace writes through stdio: what it buffered reaches the file first.
    std::fflush(nullptr);
    const char* value = std::getenv("TARNIK_TRACING");
    const QString path = value == nullptr || std::string(value) == "1" ? QString::fromStdString(Tracing::defaultPath())
                                                                       : QString::fromLocal8Bit(value);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return events;
    }
    for (QByteArray line : file.readAll().split('\n')) {
        line = line.trimmed();
        if (!line.startsWith("{\"name\"")) {
            continue;
        }
        if (line.endsWith(',')) {
            line.chop(1);
        }
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        RecordedTraceEvent event;
        event.phase = object.value(QStringLiteral("ph")).toString().toStdString();
        event.name = object.value(QStringLiteral("name")).toString().toStdString();
        event.id = object.value(QStringLiteral("id")).toInt(-1);
        event.thread = object.value(QStringLiteral("tid")).toInt();
        events.push_back(event);
    }
    return events;
}

// The range a pass opens for the set whose lead frame has the trace id.
inline std::string loopRange(int traceId)
{
    return "FramePoolStitcher::loop - " + std::to_string(traceId);
}

// The names of the duration ranges the same thread opened inside the range of the given name,
// in order, each opened and closed there.
inline std::vector<std::string> rangesInside(const std::vector<RecordedTraceEvent>& events, const std::string& outer)
{
    std::vector<std::string> names;
    const auto begin = std::find_if(events.begin(), events.end(),
                                    [&](const RecordedTraceEvent& e) { return e.phase == "B" && e.name == outer; });
    if (begin == events.end()) {
        return {"<no range " + outer + ">"};
    }
    std::vector<std::string> open;
    for (auto it = begin + 1; it != events.end(); ++it) {
        if (it->thread != begin->thread) {
            continue;
        }
        if (it->phase == "E" && it->name == outer) {
            if (!open.empty()) {
                names.push_back("<left open: " + open.back() + ">");
            }
            return names;
        }
        if (it->phase == "B") {
            names.push_back(it->name);
            open.push_back(it->name);
        } else if (it->phase == "E") {
            if (open.empty() || open.back() != it->name) {
                names.push_back("<closed out of order: " + it->name + ">");
            } else {
                open.pop_back();
            }
        }
    }
    return {"<" + outer + " not closed>"};
}

} // namespace stitcherstage
