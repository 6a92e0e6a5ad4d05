#pragma once

#include <CL/cl.h>
#include <QMutex>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class Dimensions;
class IspAdapter;
class ReadableFrame;
class WritableFrame;

namespace IxaIsp {
class Handle;
class Image;
class ItemFactory;
class PipeConfigurer;
class Ticket;
} // namespace IxaIsp

// The application's one door into the image-processing library: owns the library handle on the
// application's OpenCL context, the ISP adapter and every pipe configurer it created, and runs one
// frame at a time through a chosen pipe without copying and without waiting for the GPU.
// Shared by the renderer threads of one group; mutex is held for the whole of init, createPipe and
// process and so guards the handle, the pipes and the adapter (the library takes no lock of its
// own). The input-release callback runs on an OpenCL driver thread and touches only the frame.
// The diagnostic operations take no lock: they are for a moment when no frame is in flight.
class IspWrapper
{
public:
    // The application passes IxaIsp::createDefaultFactory() and the library's built-in kernel
    // source; the source is built once as the context's precompiled program. Empty when the
    // set-up fails ("Failed to initialize ISP" is logged).
    static std::shared_ptr<IspWrapper> create(const std::shared_ptr<IxaIsp::ItemFactory>& factory,
                                              const std::string& kernelSource);
    // The library's default factory and its built-in kernel source.
    static std::shared_ptr<IspWrapper> create();

    virtual ~IspWrapper();
    IspWrapper(const IspWrapper&) = delete;
    IspWrapper& operator=(const IspWrapper&) = delete;

    // The pipe of the registered processing mode name; its id, or -1 when it cannot be made.
    int createPipe(const std::string& name);

    // Develops input into output (which may be empty) through pipe pipeId. false for an invalid
    // pipe id or when the ticket's error handler stopped the road after a failure. queued, when
    // given, receives the events whose completion ends the frame's work on the device, each
    // retained for the caller, who waits for them (outside this wrapper) and releases them.
    bool process(const std::shared_ptr<ReadableFrame>& input, const Dimensions& inputDimensions,
                 const std::shared_ptr<WritableFrame>& output, const Dimensions& outputDimensions, int pipeId,
                 const QVariantMap& overrides, std::vector<cl_event>* queued = nullptr);

    // Developer diagnostics; the frame road never calls them. dump writes directory + "dump_N_" +
    // name with ".bin" and ".json"; name must be a plain file name.
    bool dump(const std::shared_ptr<IxaIsp::Ticket>& ticket, const std::string& name, const std::string& directory);
    void printTimingReport();
    void printImagePoolReport();

    // The number of pipes made so far; pipe ids run from 0 below it.
    int pipeCount() const;

    // Has the frames of pipe pipeId note which of the library's images they use, for
    // releaseImagesOfPipe; any thread.
    void keepImageUses(int pipeId);
    // Lets go of the library's idle images that the frames of pipe pipeId used since the last
    // such call and that no later frame of another pipe has used since: for a pipe run once in a
    // while, whose working images would otherwise stay pooled for good. Returns the bytes let go.
    uint64_t releaseImagesOfPipe(int pipeId);
    // The bytes of the images the library's pool holds, in use or idle.
    uint64_t pooledImageBytes() const;

protected:
    IspWrapper(std::shared_ptr<IxaIsp::ItemFactory> factory, std::string kernelSource);

    // The library set-up on the application's OpenCL context; false leaves no handle.
    bool init();
    // Registers the input-release callback; clSetEventCallback, replaceable to provoke its failure.
    virtual cl_int setEventCallback(cl_event event, void(CL_CALLBACK* callback)(cl_event, cl_int, void*),
                                    void* userData);
    // The library handle, for diagnostics of derived wrappers; null before init.
    IxaIsp::Handle* libraryHandle() const { return handle.get(); }

private:
    std::shared_ptr<IxaIsp::Image> createImage(ReadableFrame& frame, const Dimensions& dimensions);
    // Hands the input back to its pool once event (may be null: at once) has completed.
    void releaseInputWhenDone(const std::shared_ptr<ReadableFrame>& input, cl_event event);
    // Empty on success, else the reason the result could not be handed over.
    QString handOverResult(const std::shared_ptr<IxaIsp::Image>& result, const std::shared_ptr<IxaIsp::Image>& input,
                           WritableFrame& output, const Dimensions& outputDimensions);

    // Replaces the configurer of pipeId by a new one of the same mode, dropping every ticket its
    // stages still hold; the old one stays when that fails.
    void rebuildPipe(int pipeId);

    std::shared_ptr<IxaIsp::ItemFactory> factory;
    const std::string kernelSource;
    // Declared so that destruction releases the pipes, then the handle, then the adapter.
    mutable QMutex mutex;
    std::shared_ptr<IspAdapter> adapter;
    std::shared_ptr<IxaIsp::Handle> handle;
    std::vector<std::shared_ptr<IxaIsp::PipeConfigurer>> pipes;
    // Per pipe, the spans of the image pool's use counter that its frames took since the last
    // releaseImagesOfPipe, one per frame; none for a pipe that keepImageUses did not name.
    std::vector<std::optional<std::vector<std::pair<uint64_t, uint64_t>>>> pipeUses;
};
