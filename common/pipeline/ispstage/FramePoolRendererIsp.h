#pragma once

#include "FramePoolRenderer.h"

#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <array>
#include <atomic>
#include <memory>

class DimensionsFactory;
class IspWrapper;

// The processing modes by pipe type; index 0 means "choose from the frame formats".
extern const std::array<const char*, 12> IspPipeTypeNames;

// The frame-pipeline stage that develops each ready frame of its input pool into a free frame of
// its output pool through one library pipe of the shared ISP wrapper. init, loop, renderFrame and processFrame
// run on the stage's own thread; the stages of a group meet only in the wrapper (its mutex) and in
// the pools. overridesMutex guards overrides, which any thread may change while the stage runs:
// each frame works on a copy taken under it.
class FramePoolRendererIsp : public FramePoolRenderer
{
public:
    // The wrapper may be empty (its set-up failed): the stage's init then fails. The factory of
    // frame formats is not owned and must outlive the stage.
    FramePoolRendererIsp(std::shared_ptr<IspWrapper> wrapper, const DimensionsFactory* dimensionsFactory);
    ~FramePoolRendererIsp() override;

    // The name of a pipe type, or the empty text outside 0 to 11.
    static const char* pipeTypeName(int pipeType);

    // Creates the stage's own pipe: of pipeType, or of the type the pool formats call for when it is 0.
    bool init() override;
    // A history frame only feeds the pipe's temporal filters and has no place in the output pool
    // (it has no sequence number there), unless it is a stitched frame.
    bool takesOutputFrame(const Ticket& ticket) const override;
    bool renderFrame(std::shared_ptr<ReadableFrame> input, std::shared_ptr<WritableFrame> output) override;
    virtual bool processFrame(const std::shared_ptr<ReadableFrame>& input,
                              const std::shared_ptr<WritableFrame>& output);

    // The pipe type the formats of the two pools call for; 0 when there is none.
    int choosePipeType() const;

    // overrides[instance][key] = value; the instance "GLOBAL" is the frame's global settings pool.
    // Takes effect with the next frame.
    void setAlgorithmSetting(const QString& instance, const QString& key, const QVariant& value);
    // Switches an algorithm instance on or off for the coming frames.
    void setAlgorithmEnabled(const QString& instance, bool enabled);
    // Sets a key of the frame's global settings pool.
    void setGlobalSetting(const QString& key, const QVariant& value);
    QVariantMap algorithmSettings() const;

    // -1 until init has made the stage's pipe; any thread.
    int getPipeId() const { return pipeId.load(); }

    // Set by IspRendererGroup::take before the stage starts.
    int pipeType = 0;
    // Set before the stage starts for a stage run once in a while, whose owner lets go of its
    // working images after each use (IspWrapper::releaseImagesOfPipe).
    bool releasesImagesAfterUse = false;
    // Set before the stage starts: the stage takes its next frame only once the device has done
    // the work of the last one. The device runs what it is given to the end, so without this a
    // stage far ahead of a slow device leaves there the work of every frame it has taken, which
    // nothing can call off any more, and the working images all of them hold at once.
    bool finishesEachFrame = false;

private:
    std::shared_ptr<IspWrapper> wrapper;
    const DimensionsFactory* dimensionsFactory;
    std::atomic<int> pipeId{-1};
    mutable QMutex overridesMutex;
    QVariantMap overrides;
};
