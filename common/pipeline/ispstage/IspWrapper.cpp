#include "IspWrapper.h"

#include "ClContextRecord.h"
#include "Dimensions.h"
#include "FrameEvents.h"
#include "IspAdapter.h"
#include "IspAdapterContext.h"
#include "OpenCLContext.h"
#include "ReadableFrame.h"
#include "Ticket.h"
#include "WritableFrame.h"

#include "BuiltInKernelSource.h"
#include "Cast.h"
#include "Context_OpenCl.h"
#include "Exception.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_Cpu.h"
#include "ImageContext_OpenCl.h"
#include "ImagePool.h"
#include "ImageSettings.h"
#include "ItemFactory.h"
#include "ItemFactory_Default.h"
#include "OpenClErrorName.h"
#include "Pipe.h"
#include "PipeConfigurer.h"
#include "RndFeatures.h"
#include "Rnd_AlgoTimer.h"
#include "Rnd_Logger.h"
#include "Rnd_LoggerInterface.h"
#include "Sink.h"
#include "Source.h"
// The frame pipeline and the library both have a Ticket.h; the bare name is the pipeline's (it is
// linked first) and the library's comes in through its implementation header beside it.
#include "IspStageLogging.h"
#include "TicketImpl.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStringList>
#include <atomic>
#include <fstream>
#include <sstream>
#include <utility>

namespace {

constexpr uint64_t ImagePoolTargetSize = 905969664; // 864 MiB
constexpr uint32_t MaxPendingUploads = 8;
constexpr int LogLevelWarn = 3;
constexpr int LogLevelError = 4;

// The application's sink of the library logger: the library's warnings and errors are not wanted
// in the application's log, everything else goes to the debug output.
class LoggerInterface : public IxaIsp::Rnd_LoggerInterface
{
public:
    void write(int level, const char* text) override
    {
        if (level == LogLevelWarn || level == LogLevelError) {
            return;
        }
        qCDebug(lcIspStage).noquote() << text;
    }
};

// What the input-release callback owns: a reference to the frame and one to the event.
struct PendingRelease
{
    std::shared_ptr<ReadableFrame> frame;
    cl_event event = nullptr;
};

// On an OpenCL driver thread: must neither throw nor touch the wrapper.
void CL_CALLBACK releaseInput(cl_event, cl_int, void* data)
{
    std::unique_ptr<PendingRelease> pending(static_cast<PendingRelease*>(data));
    try {
        pending->frame->readDone();
    } catch (...) {
        qCWarning(lcIspStage) << "Releasing an ISP input frame failed";
    }
    pending->frame.reset();
    clReleaseEvent(pending->event);
}

std::shared_ptr<IxaIsp::ImageContext_OpenCl> openClStorage(const std::shared_ptr<IxaIsp::Image>& image)
{
    return IxaIsp::castTo<IxaIsp::ImageContext_OpenCl>(image->getContext(IxaIsp::ImageContext_OpenCl::typeName()));
}

// The frame's pending wait event with a reference of the caller's own, or none.
cl::Event waitEventOf(const BaseFrameInterface& frame)
{
    FrameEvents* events = frame.events();
    if (events == nullptr || events->waitListSize() == 0) {
        return cl::Event();
    }
    const cl_event* wait = events->waitList();
    return wait != nullptr ? cl::Event(*wait, true) : cl::Event();
}

// The channel order and type of an image object, or zeros when memory is none.
std::pair<cl_channel_order, cl_channel_type> imageFormatOf(cl_mem memory)
{
    cl_image_format format{};
    if (memory == nullptr || clGetImageInfo(memory, CL_IMAGE_FORMAT, sizeof(format), &format, nullptr) != CL_SUCCESS) {
        return {0, 0};
    }
    return {format.image_channel_order, format.image_channel_data_type};
}

QString translated(const char* text)
{
    return QCoreApplication::translate("IspWrapper", text);
}

} // namespace

std::shared_ptr<IspWrapper> IspWrapper::create()
{
    const IxaIsp::KernelSourceText builtIn = IxaIsp::builtInKernelSource();
    // The wrapper hands its text over with the terminating zero, which the built-in size counts.
    return create(IxaIsp::createDefaultFactory(), std::string(builtIn.text, builtIn.size - 1));
}

std::shared_ptr<IspWrapper> IspWrapper::create(const std::shared_ptr<IxaIsp::ItemFactory>& factory,
                                               const std::string& kernelSource)
{
    std::shared_ptr<IspWrapper> wrapper(new IspWrapper(factory, kernelSource));
    if (!wrapper->init()) {
        qCCritical(lcIspStage) << "Failed to initialize ISP";
        return nullptr;
    }
    return wrapper;
}

IspWrapper::IspWrapper(std::shared_ptr<IxaIsp::ItemFactory> factory, std::string kernelSource)
    : factory(std::move(factory))
    , kernelSource(std::move(kernelSource))
    , adapter(std::make_shared<IspAdapter>())
{
}

IspWrapper::~IspWrapper()
{
    // The handle must outlive every configurer it made.
    pipes.clear();
    handle.reset();
}

bool IspWrapper::init()
{
    QMutexLocker lock(&mutex);
    try {
        if (!factory) {
            throw IxaIsp::Exceptions::InvalidArg("No item factory");
        }
        handle = IxaIsp::createHandle(factory);
        handle->getImagePool()->setTargetSize(ImagePoolTargetSize);
        IxaIsp::Rnd_Logger* logger = handle->getRndFeatures()->getLogger();
        logger->setSink(std::make_shared<LoggerInterface>());
        logger->setTimestamps(true);
        logger->setMinLevel(LogLevelWarn);

        ClContextRecord* application = OpenCLContext::instance()->context();
        if (application == nullptr) {
            throw IxaIsp::Exceptions::InvalidState("No application OpenCL context");
        }
        const std::shared_ptr<IxaIsp::Context_OpenCl> context = handle->getContext<IxaIsp::Context_OpenCl>();
        context->setUseOpenClHostAllocator(true);
        context->setClContext(application->context);
        context->setClDevice(application->device);
        context->setMaxPendingUploads(MaxPendingUploads);
        context->init();
        // The length counts the terminating zero, as the built-in source is handed over whole.
        context->setPrecompiledSource(kernelSource.c_str(), kernelSource.size() + 1);
        context->build();
        return true;
    } catch (const std::exception&) {
        // cl::Error derives from std::exception too; the caller logs the failure.
        pipes.clear();
        handle.reset();
        return false;
    }
}

int IspWrapper::createPipe(const std::string& name)
{
    QMutexLocker lock(&mutex);
    if (!handle) {
        return -1;
    }
    try {
        std::shared_ptr<IxaIsp::PipeConfigurer> configurer = handle->createPipeConfigurer(name);
        if (!configurer || !configurer->getPipe()) {
            return -1;
        }
        configurer->setAdapter(adapter);
        pipes.push_back(configurer);
        pipeUses.emplace_back();
        return static_cast<int>(pipes.size()) - 1;
    } catch (const std::exception&) {
        return -1;
    }
}

int IspWrapper::pipeCount() const
{
    QMutexLocker lock(&mutex);
    return static_cast<int>(pipes.size());
}

std::shared_ptr<IxaIsp::Image> IspWrapper::createImage(ReadableFrame& frame, const Dimensions& dimensions)
{
    const IxaIsp::Format format = formatOf(dimensions);
    // Kernels trust the format: memory smaller than it, or of the other kind, would be read past
    // its end; and without memory the library would make an empty image of its own.
    if (frame.deviceMemory() == nullptr) {
        throw IxaIsp::Exceptions::InvalidArg("Input frame without device memory");
    }
    if (format.byteSize() > frame.byteSize() || (dimensions.image != 0) != (frame.dimensions().image != 0)) {
        throw IxaIsp::Exceptions::InvalidArg("Input frame does not match its dimensions");
    }
    const uint32_t flags = dimensions.image ? 0 : IxaIsp::ImageContext_OpenCl::BufferFlag;
    std::shared_ptr<IxaIsp::Image> image =
        handle->getContext<IxaIsp::Context_OpenCl>()->createImageFromMemory(format, frame.deviceMemory(), flags);
    // The first kernel on the image waits for whoever wrote the frame.
    const cl::Event written = waitEventOf(frame);
    if (written() != nullptr) {
        openClStorage(image)->setEvent(written);
    }
    return image;
}

void IspWrapper::releaseInputWhenDone(const std::shared_ptr<ReadableFrame>& input, cl_event event)
{
    if (event == nullptr) {
        input->readDone();
        return;
    }
    const cl_int retained = clRetainEvent(event);
    if (retained != CL_SUCCESS) {
        input->readDone();
        throw cl::Error(retained, "clRetainEvent");
    }
    auto pending = std::make_unique<PendingRelease>();
    pending->frame = input;
    pending->event = event;
    const cl_int status = setEventCallback(event, &releaseInput, pending.get());
    if (status != CL_SUCCESS) {
        // Without the callback the frame can only go back once the device is done with it.
        pending.reset();
        clWaitForEvents(1, &event);
        input->readDone();
        clReleaseEvent(event);
        throw cl::Error(status, "clSetEventCallback");
    }
    // The callback owns it now.
    static_cast<void>(pending.release());
}

cl_int IspWrapper::setEventCallback(cl_event event, void(CL_CALLBACK* callback)(cl_event, cl_int, void*),
                                    void* userData)
{
    return clSetEventCallback(event, CL_COMPLETE, callback, userData);
}

QString IspWrapper::handOverResult(const std::shared_ptr<IxaIsp::Image>& result,
                                   const std::shared_ptr<IxaIsp::Image>& input, WritableFrame& output,
                                   const Dimensions& outputDimensions)
{
    if (!result) {
        return translated("Error: %1").arg(QStringLiteral("Pipe result without an image"));
    }
    const std::shared_ptr<IxaIsp::ImageContext_OpenCl> storage = openClStorage(result);
    const bool resultIsBuffer = (storage->getFlags() & IxaIsp::ImageContext_OpenCl::BufferFlag) != 0;
    const bool outputIsBuffer = outputDimensions.image == 0;
    if (static_cast<int>(result->getWidth()) != output.width() ||
        static_cast<int>(result->getHeight()) != output.height() || result->getSize() != output.byteSize() ||
        resultIsBuffer != outputIsBuffer) {
        // Exchanging would leave the frame with memory of the wrong size or kind.
        const QString line = QStringLiteral("Mismatch between dimensions, image: %1 %2 %3 %4, output: %5 %6 %7 %8")
                                 .arg(result->getWidth())
                                 .arg(result->getHeight())
                                 .arg(result->getSize())
                                 .arg(resultIsBuffer ? 1 : 0)
                                 .arg(output.width())
                                 .arg(output.height())
                                 .arg(output.byteSize())
                                 .arg(outputIsBuffer ? 1 : 0);
        qCDebug(lcIspStage).noquote() << line;
        return line;
    }

    if (!resultIsBuffer) {
        // A result the device holds in another format than the frame's (a wider one, or another
        // channel type) would leave the frame with memory its readers misread.
        const auto held = imageFormatOf(storage->getMemory()());
        const auto wanted = imageFormatOf(output.deviceMemory());
        if (held != wanted || held.first == 0) {
            const QString line = QStringLiteral("Mismatch between image formats, image: 0x%1 0x%2, output: 0x%3 0x%4")
                                     .arg(held.first, 0, 16)
                                     .arg(held.second, 0, 16)
                                     .arg(wanted.first, 0, 16)
                                     .arg(wanted.second, 0, 16);
            qCDebug(lcIspStage).noquote() << line;
            return line;
        }
    }

    const bool overInput = input && storage->getMemory()() == openClStorage(input)->getMemory()();
    if (overInput) {
        // A pipe that handed its input on: its memory belongs to the input frame, which goes back
        // to its pool, so the output gets a copy. The input is released on the copy's event.
        const std::shared_ptr<IxaIsp::ImageContext_OpenCl> target = IxaIsp::castTo<IxaIsp::ImageContext_OpenCl>(
            handle->getContext<IxaIsp::Context_OpenCl>()->createImageContextFromMemory(
                storage->getFormat(), output.deviceMemory(),
                storage->getFlags() & IxaIsp::ImageContext_OpenCl::BufferFlag));
        const cl::Event previous = waitEventOf(output);
        if (previous() != nullptr) {
            target->setEvent(previous);
        }
        storage->copyInto(target);
        storage->setEvent(target->getEvent());
    } else {
        cl::Memory memory(output.deviceMemory(), true);
        storage->swapMemory(memory);
        // The frame takes a reference of its own on the result memory and gives up the one on
        // its former memory, which the library image now holds.
        cl_mem exchanged = memory();
        clRetainMemObject(exchanged);
        output.swapDeviceMemory(exchanged);
        clReleaseMemObject(exchanged);
    }

    const cl::Event done = storage->getEvent();
    if (done() != nullptr) {
        FrameEvents* events = output.events();
        if (events == nullptr) {
            clWaitForEvents(1, &done());
            return QString();
        }
        clRetainEvent(done());
        cl_event* slot = events->newEventSlot();
        if (*slot != nullptr) {
            clReleaseEvent(*slot);
        }
        *slot = done();
        events->swapEvents();
    }
    return QString();
}

bool IspWrapper::process(const std::shared_ptr<ReadableFrame>& input, const Dimensions& inputDimensions,
                         const std::shared_ptr<WritableFrame>& output, const Dimensions& outputDimensions, int pipeId,
                         const QVariantMap& overrides, std::vector<cl_event>* queued)
{
    QMutexLocker lock(&mutex);
    if (!input) {
        return false;
    }
    Ticket ticket = input->ticket();
    if (pipeId < 0 || pipeId >= static_cast<int>(pipes.size())) {
        return false;
    }
    // Declared before every image and ticket of the frame, so that it reads the counter once they
    // have all gone back to the pool.
    const std::shared_ptr<IxaIsp::ImagePool> imagePool = handle->getImagePool();
    // Only for a pipe whose images are let go after use: another pipe's list would grow a span a
    // frame for good.
    struct UseSpan
    {
        IxaIsp::ImagePool& pool;
        std::vector<std::pair<uint64_t, uint64_t>>* uses;
        const uint64_t from = pool.getUseCount();
        ~UseSpan()
        {
            if (uses) {
                uses->emplace_back(from, pool.getUseCount());
            }
        }
    };
    auto& keptUses = pipeUses[static_cast<size_t>(pipeId)];
    const UseSpan span{*imagePool, keptUses ? &*keptUses : nullptr};

    QString errorText;
    bool result = true;
    bool released = false;
    bool handedOn = false;
    bool interrupted = false;
    bool pushed = false;
    std::shared_ptr<IxaIsp::Image> image;
    const std::shared_ptr<IxaIsp::PipeConfigurer> configurer = pipes[static_cast<size_t>(pipeId)];
    const auto keepQueued = [queued](cl_event event) {
        if (queued && event && clRetainEvent(event) == CL_SUCCESS) {
            queued->push_back(event);
        }
    };
    const auto report = [&errorText](const std::exception& error) {
        if (const auto* cl = dynamic_cast<const cl::Error*>(&error)) {
            const char* call = cl->what();
            errorText = translated("OpenCL error: %1, error code: %2 (%3)")
                            .arg(QString::fromUtf8(call != nullptr && *call != '\0' ? call : "empty"))
                            .arg(cl->err())
                            .arg(QString::fromLatin1(IxaIsp::openClErrorName(cl->err())));
        } else {
            errorText = translated("Error: %1").arg(QString::fromUtf8(error.what()));
        }
    };

    try {
        image = createImage(*input, inputDimensions);
        adapter->setContext(ticket, inputDimensions, outputDimensions, overrides);
        const std::shared_ptr<IxaIsp::Ticket> frameTicket = configurer->createTicket(image);
        const std::shared_ptr<IxaIsp::Pipe> pipe = configurer->getPipe();
        pushed = true;
        pipe->getSource(0)->push(frameTicket);
        pipe->run();
        const std::shared_ptr<IxaIsp::TicketList> tickets = pipe->getSink(0)->takeTickets();
        const bool hasResult = tickets && !tickets->empty();
        if (output) {
            if (hasResult) {
                // Before the input is released: a result over the input's memory is copied, and the
                // input must wait for that copy.
                errorText = handOverResult(tickets->front()->getImage(), image, *output, outputDimensions);
                handedOn = errorText.isEmpty();
            } else {
                // Nothing to show, but the frame must travel on so that its pool cannot run dry.
                output->ticket().isHistoryFrame = true;
                handedOn = true;
            }
        }
        released = true;
        const cl_event inputDone = openClStorage(image)->getEvent()();
        keepQueued(inputDone);
        if (output && handedOn && output->events() && output->events()->waitListSize() > 0) {
            keepQueued(*output->events()->waitList());
        }
        releaseInputWhenDone(input, inputDone);
    } catch (const std::exception& error) {
        report(error);
        handedOn = false;
        interrupted = true;
    }

    if (interrupted && pushed) {
        // A stage keeps a ticket that failed and retries it with the next frame; that ticket's
        // image is over the frame released here, so the pipe is built anew under the same id.
        rebuildPipe(pipeId);
    }
    if (!released) {
        try {
            const cl::Event last = image ? openClStorage(image)->getEvent() : waitEventOf(*input);
            keepQueued(last());
            releaseInputWhenDone(input, last());
        } catch (const std::exception& error) {
            if (errorText.isEmpty()) {
                report(error);
            }
        }
    }

    if (!errorText.isEmpty()) {
        qCWarning(lcIspStage).noquote() << errorText;
        Ticket& target = output ? output->ticket() : ticket;
        if (!target.fail(Ticket::ProcessingFailed, errorText.toStdString())) {
            result = false;
        }
        // Also when the road stops: a frame kept in writing would block its consumers for good.
        if (output) {
            output->writeDone(false);
        }
    } else if (output && handedOn) {
        output->writeDone(true);
    }
    return result;
}

void IspWrapper::keepImageUses(int pipeId)
{
    QMutexLocker lock(&mutex);
    if (pipeId >= 0 && pipeId < static_cast<int>(pipeUses.size()) && !pipeUses[static_cast<size_t>(pipeId)]) {
        pipeUses[static_cast<size_t>(pipeId)].emplace();
    }
}

uint64_t IspWrapper::releaseImagesOfPipe(int pipeId)
{
    QMutexLocker lock(&mutex);
    if (!handle || pipeId < 0 || pipeId >= static_cast<int>(pipeUses.size()) ||
        !pipeUses[static_cast<size_t>(pipeId)]) {
        return 0;
    }
    const std::shared_ptr<IxaIsp::ImagePool> imagePool = handle->getImagePool();
    auto& uses = *pipeUses[static_cast<size_t>(pipeId)];
    uint64_t released = 0;
    for (const auto& use : uses) {
        released += imagePool->releaseIdle(use.first, use.second);
    }
    uses.clear();
    return released;
}

uint64_t IspWrapper::pooledImageBytes() const
{
    QMutexLocker lock(&mutex);
    return handle ? handle->getImagePool()->getTotalSize() : 0;
}

void IspWrapper::rebuildPipe(int pipeId)
{
    std::shared_ptr<IxaIsp::PipeConfigurer>& slot = pipes[static_cast<size_t>(pipeId)];
    try {
        std::shared_ptr<IxaIsp::PipeConfigurer> fresh = handle->createPipeConfigurer(slot->getName());
        if (fresh && fresh->getPipe()) {
            fresh->setAdapter(adapter);
            slot = fresh;
            return;
        }
    } catch (const std::exception& error) {
        qCWarning(lcIspStage) << "Rebuilding ISP pipe" << pipeId << "failed:" << error.what();
    }
}

bool IspWrapper::dump(const std::shared_ptr<IxaIsp::Ticket>& ticket, const std::string& name,
                      const std::string& directory)
{
    // Only a plain file name: the files must stay inside directory.
    if (!ticket || name.empty() || name.find_first_of("/\\") != std::string::npos ||
        name.find("..") != std::string::npos) {
        return false;
    }
    static std::atomic<int> counter{0};
    try {
        const std::shared_ptr<IxaIsp::Image> image = ticket->getImage();
        const std::shared_ptr<IxaIsp::ImageSettings> settings = ticket->getSettings();
        if (!image || !settings) {
            return false;
        }
        const std::string stem = directory + "dump_" + std::to_string(counter.load()) + "_" + name;
        const auto host = IxaIsp::castTo<IxaIsp::ImageContext_Cpu>(image->getContext("Cpu"));
        {
            std::ofstream raw(stem + ".bin", std::ios::binary | std::ios::trunc);
            if (raw) {
                raw.write(reinterpret_cast<const char*>(host->getData()),
                          static_cast<std::streamsize>(image->getSize()));
            }
        }
        std::ofstream json(stem + ".json", std::ios::trunc);
        if (!json) {
            return false;
        }
        ++counter;
        settings->exportJson(image->getFormat(), image->getFlags(), json);
        return true;
    } catch (const std::exception& error) {
        qCWarning(lcIspStage) << "Dump failed:" << error.what();
        return false;
    }
}

void IspWrapper::printTimingReport()
{
    if (!handle) {
        return;
    }
    IxaIsp::Rnd_AlgoTimer* timer = handle->getRndFeatures()->getAlgoTimer();
    IxaIsp::Context_OpenCl_Profiler& profiler = handle->getContext<IxaIsp::Context_OpenCl>()->getProfiler();
    profiler.flush();
    std::ostringstream report;
    timer->report(report, 1);
    for (const QString& line : QString::fromStdString(report.str()).split('\n', Qt::SkipEmptyParts)) {
        qCDebug(lcIspStage).noquote() << line;
    }
    profiler.clear();
    timer->clear();
}

void IspWrapper::printImagePoolReport()
{
    if (!handle) {
        return;
    }
    std::ostringstream report;
    handle->getImagePool()->print(report);
    for (const QString& line : QString::fromStdString(report.str()).split('\n', Qt::SkipEmptyParts)) {
        qCDebug(lcIspStage).noquote() << line;
    }
}
