#include "IspWrapper.h"
#include "IspFrameTestSupport.h"
#include "IspWrapperTestPipes.h"

#include "ClContextRecord.h"
#include "DimensionsFactory.h"
#include "FrameEvents.h"
#include "FramePool.h"
#include "OpenClTestSupport.h"
#include "StageTestSupport.h"
#include "Ticket.h"

#include "Context.h"
#include "Format.h"
#include "Handle.h"
#include "ImageSettings.h"
#include "ItemFactory.h"
// The library's ticket; the bare Ticket.h above is the frame pipeline's.
#include "TicketImpl.h"

#include <CL/opencl.hpp>
#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <vector>

using namespace IspWrapperTest;

namespace {

// Answers every failure as the test says and keeps what it saw.
class RecordingHandler : public Ticket::ErrorHandler
{
public:
    explicit RecordingHandler(bool goOn)
        : goOn(goOn)
    {
    }
    bool ticketFailed(Ticket&, int code, std::string message) override
    {
        codes.push_back(code);
        messages.push_back(std::move(message));
        return goOn;
    }
    bool goOn;
    std::vector<int> codes;
    std::vector<std::string> messages;
};

// A wrapper whose callback registration fails the way a driver out of memory would.
class FailingCallbackWrapper : public IspWrapper
{
public:
    FailingCallbackWrapper()
        : IspWrapper(std::make_shared<TestFactory>(), IspWrapperTest::kernelSource)
    {
    }
    using IspWrapper::init;

protected:
    cl_int setEventCallback(cl_event, void(CL_CALLBACK*)(cl_event, cl_int, void*), void*) override
    {
        return CL_OUT_OF_HOST_MEMORY;
    }
};

class IspWrapperTest : public ::testing::Test
{
protected:
    static constexpr int PoolSize = 3;

    static void SetUpTestSuite()
    {
        record = sharedRecord();
        if (record == nullptr) {
            return;
        }
        wrapper = sharedWrapper();
        if (wrapper) {
            invertPipe = wrapper->createPipe("InvertPipe");
            faultyPipe = wrapper->createPipe("FaultyPipe");
            passthroughPipe = wrapper->createPipe("PassthroughPipe");
            noResultPipe = wrapper->createPipe("NoResultPipe");
        }
    }

    void SetUp() override
    {
        if (record == nullptr) {
            GTEST_SKIP() << "no OpenCL device on this machine";
        }
        ASSERT_TRUE(wrapper) << "the wrapper could not be set up";
        ASSERT_GE(noResultPipe, 0);
        inputPool = pool("IspInput", rgba);
        outputPool = pool("IspOutput", rgba);
    }

    std::shared_ptr<FramePool> pool(const char* name, const Dimensions& d, int frames = PoolSize)
    {
        auto made = FramePool::create(name);
        made->setDimensions(d);
        made->setup(frames, 0, true, false);
        return made;
    }

    // A frame of the pool written with bytes, ready after waitFor (when given), as its consumer gets it.
    std::shared_ptr<ReadableFrame> produce(FramePool& from, int frameNumber, const Pixels& bytes,
                                           cl_event waitFor = nullptr)
    {
        std::shared_ptr<WritableFrame> frame = from.getFreeFrame(frameNumber);
        EXPECT_TRUE(frame);
        if (!frame) {
            return nullptr;
        }
        const std::array<size_t, 3> origin{0, 0, 0};
        const std::array<size_t, 3> region = regionOf(*frame);
        EXPECT_EQ(clEnqueueWriteImage(record->transferQueue(), frame->deviceMemory(), CL_TRUE, origin.data(),
                                      region.data(), 0, 0, bytes.data(), 0, nullptr, nullptr),
                  CL_SUCCESS);
        if (waitFor != nullptr) {
            clRetainEvent(waitFor);
            *frame->events()->newEventSlot() = waitFor;
            frame->events()->swapEvents();
        }
        // A pooled frame keeps its last ticket, and with it an error handler of an earlier case.
        frame->ticket() = Ticket();
        frame->ticket().frameNumber = frameNumber;
        frame->writeDone(true);
        return from.getReadyFrame();
    }

    // An output frame carrying the input's ticket, as the renderer stage hands it over.
    std::shared_ptr<WritableFrame> outputFor(const std::shared_ptr<ReadableFrame>& input, FramePool& to)
    {
        std::shared_ptr<WritableFrame> frame = to.getFreeFrame(input->ticket().frameNumber);
        EXPECT_TRUE(frame);
        if (frame) {
            frame->ticket() = input->ticket();
        }
        return frame;
    }

    bool process(const std::shared_ptr<ReadableFrame>& input, const std::shared_ptr<WritableFrame>& output, int pipeId,
                 const QVariantMap& overrides = {})
    {
        return wrapper->process(input, inputPool->frameDimensions(), output,
                                output ? outputPool->frameDimensions() : rgba, pipeId, overrides);
    }

    static ClContextRecord* record;
    static std::shared_ptr<IspWrapper> wrapper;
    static int invertPipe;
    static int faultyPipe;
    static int passthroughPipe;
    static int noResultPipe;

    DimensionsFactory factory{64, 32, 12};
    // A 16 x 8 RGBA8 image frame.
    const Dimensions rgba = factory.get(5, 3, 0, 8);
    std::shared_ptr<FramePool> inputPool;
    std::shared_ptr<FramePool> outputPool;
};

ClContextRecord* IspWrapperTest::record = nullptr;
std::shared_ptr<IspWrapper> IspWrapperTest::wrapper;
int IspWrapperTest::invertPipe = -1;
int IspWrapperTest::faultyPipe = -1;
int IspWrapperTest::passthroughPipe = -1;
int IspWrapperTest::noResultPipe = -1;

TEST_F(IspWrapperTest, InputGoesBackAfterItsWaitEventAndTheKernelWhileTheOutputIsHandedOnAtOnce)
{
    cl_int status = CL_SUCCESS;
    cl_event written = clCreateUserEvent(record->context, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    const Pixels bytes = pattern(rgba, 1);
    auto input = produce(*inputPool, 0, bytes, written);
    auto output = outputFor(input, *outputPool);
    const cl_mem inputMemory = input->deviceMemory();

    ASSERT_TRUE(process(input, output, invertPipe));
    // The kernel waits for the writer's event, so nothing has run and the input is still lent out.
    EXPECT_EQ(inputPool->occupancy().freeCount, size_t(PoolSize - 1));
    auto ready = outputPool->getReadyFrame();
    ASSERT_EQ(ready, std::dynamic_pointer_cast<ReadableFrame>(output)) << "handed on before the GPU is done";
    ASSERT_EQ(ready->events()->waitListSize(), 1u);
    const cl_event result = *ready->events()->waitList();
    EXPECT_FALSE(eventComplete(result));
    EXPECT_NE(ready->deviceMemory(), inputMemory);

    ASSERT_EQ(clSetUserEventStatus(written, CL_COMPLETE), CL_SUCCESS);
    ASSERT_TRUE(awaitFree(*inputPool, PoolSize));
    // The release came from the completion of the last command on the input: the kernel.
    EXPECT_TRUE(eventComplete(result));
    EXPECT_EQ(readBack(*record, *ready), inverted(bytes));
    EXPECT_TRUE(ready->ticket().errorText.empty());
    ready->readDone();
    clReleaseEvent(written);
}

TEST_F(IspWrapperTest, ManyFramesCirculateThroughBothPoolsAndComeOutRight)
{
    // More frames than either pool holds: every frame must come back for the next to be had.
    for (int i = 0; i < 4 * PoolSize; ++i) {
        SCOPED_TRACE(i);
        const Pixels bytes = pattern(rgba, i);
        auto input = produce(*inputPool, i, bytes);
        auto output = outputFor(input, *outputPool);
        ASSERT_TRUE(process(input, output, invertPipe));
        input.reset();
        output.reset();
        auto ready = outputPool->getReadyFrame();
        ASSERT_TRUE(ready);
        EXPECT_EQ(ready->ticket().frameNumber, i);
        EXPECT_EQ(readBack(*record, *ready), inverted(bytes));
        ready->readDone();
        ASSERT_TRUE(awaitFree(*inputPool, PoolSize));
    }
}

TEST_F(IspWrapperTest, FailuresInThePipeReachTheTicketAndTheInputStillGoesBackAfterItsEvent)
{
    struct Case
    {
        const char* what;
        int fault;
        bool withOutput;
        bool goOn;
        const char* error;
    };
    const char* const launch = "OpenCL error: clEnqueueNDRangeKernel, error code: -5 (CL_OUT_OF_RESOURCES)";
    const char* const plain = "Error: the algorithm broke";
    const Case cases[] = {
        {"failed launch, road goes on", 1, true, true, launch},
        {"failed launch, road stops", 1, true, false, launch},
        {"standard exception", 2, true, true, plain},
        {"failed launch without output", 1, false, true, launch},
        {"standard exception without output, road stops", 2, false, false, plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingHandler handler(c.goOn);
        cl_int status = CL_SUCCESS;
        cl_event written = clCreateUserEvent(record->context, &status);
        ASSERT_EQ(status, CL_SUCCESS);
        auto input = produce(*inputPool, 0, pattern(rgba, 2), written);
        input->ticket().errorHandler = &handler;
        auto output = c.withOutput ? outputFor(input, *outputPool) : nullptr;

        EXPECT_EQ(process(input, output, faultyPipe, {{"Fault", QVariantMap{{"fault", c.fault}}}}), c.goOn);
        ASSERT_EQ(handler.messages.size(), 1u);
        EXPECT_EQ(handler.messages[0], c.error);
        EXPECT_EQ(handler.codes[0], Ticket::ProcessingFailed);
        // The error goes to the output's ticket, or to a copy of the input's: never into the input.
        EXPECT_TRUE(input->ticket().errorText.empty());
        if (c.withOutput) {
            // Handed on with its failed ticket even when the road stops, so that the pool cannot run dry.
            auto ready = outputPool->getReadyFrame();
            ASSERT_TRUE(ready);
            EXPECT_EQ(ready->ticket().errorText, c.error);
            ready->readDone();
        }
        // The Invert kernel before the fault still waits for the writer: so does the release.
        EXPECT_EQ(inputPool->occupancy().freeCount, size_t(PoolSize - 1));
        ASSERT_EQ(clSetUserEventStatus(written, CL_COMPLETE), CL_SUCCESS);
        ASSERT_TRUE(awaitFree(*inputPool, PoolSize));
        clReleaseEvent(written);
        input.reset();
        output.reset();
        inputPool->reset();
        outputPool->reset();
    }

    // A later frame through the same pipe is untouched by the earlier failures.
    const Pixels bytes = pattern(rgba, 3);
    auto input = produce(*inputPool, 0, bytes);
    auto output = outputFor(input, *outputPool);
    ASSERT_TRUE(process(input, output, faultyPipe));
    auto ready = outputPool->getReadyFrame();
    EXPECT_TRUE(ready->ticket().errorText.empty());
    EXPECT_EQ(readBack(*record, *ready), inverted(bytes));
    ready->readDone();
    ASSERT_TRUE(awaitFree(*inputPool, PoolSize));
}

TEST_F(IspWrapperTest, InvalidPipeIdTouchesNothing)
{
    auto input = produce(*inputPool, 0, pattern(rgba, 4));
    auto output = outputFor(input, *outputPool);
    RecordingHandler handler(true);
    input->ticket().errorHandler = &handler;
    output->ticket().errorHandler = &handler;
    for (const int id : {-1, wrapper->pipeCount(), 1000}) {
        EXPECT_FALSE(process(input, output, id)) << id;
    }
    EXPECT_TRUE(handler.messages.empty());
    EXPECT_TRUE(output->ticket().errorText.empty());
    const FramePool::Occupancy in = inputPool->occupancy();
    const FramePool::Occupancy out = outputPool->occupancy();
    EXPECT_EQ(in.readingCount, 1);
    EXPECT_EQ(out.writingCount, 1);
    EXPECT_EQ(out.readyCount, 0u);
    input->readDone();
    output->writeDone(true);
}

TEST_F(IspWrapperTest, WithoutOutputFrameThePipeRunsAndTheInputStillGoesBack)
{
    cl_int status = CL_SUCCESS;
    cl_event written = clCreateUserEvent(record->context, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    auto input = produce(*inputPool, 0, pattern(rgba, 5), written);
    ASSERT_TRUE(process(input, nullptr, invertPipe));
    EXPECT_EQ(inputPool->occupancy().freeCount, size_t(PoolSize - 1));
    ASSERT_EQ(clSetUserEventStatus(written, CL_COMPLETE), CL_SUCCESS);
    ASSERT_TRUE(awaitFree(*inputPool, PoolSize));
    EXPECT_EQ(outputPool->occupancy().readyCount, 0u);
    clReleaseEvent(written);
}

TEST_F(IspWrapperTest, PipeWithoutResultHandsTheOutputOnAsAHistoryFrame)
{
    auto input = produce(*inputPool, 0, pattern(rgba, 6));
    auto output = outputFor(input, *outputPool);
    const cl_mem outputMemory = output->deviceMemory();
    ASSERT_TRUE(process(input, output, noResultPipe));
    auto ready = outputPool->getReadyFrame();
    ASSERT_TRUE(ready);
    // Writers drop history frames, so the frame returns without being shown.
    EXPECT_TRUE(ready->ticket().isHistoryFrame);
    EXPECT_TRUE(ready->ticket().errorText.empty());
    EXPECT_EQ(ready->deviceMemory(), outputMemory);
    ready->readDone();
    ASSERT_TRUE(awaitFree(*inputPool, PoolSize));
}

TEST_F(IspWrapperTest, ResultOverTheInputsMemoryIsCopiedAndTheInputWaitsForTheCopy)
{
    cl_int status = CL_SUCCESS;
    cl_event written = clCreateUserEvent(record->context, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    const Pixels bytes = pattern(rgba, 7);
    auto input = produce(*inputPool, 0, bytes, written);
    auto output = outputFor(input, *outputPool);
    const cl_mem inputMemory = input->deviceMemory();
    const cl_mem outputMemory = output->deviceMemory();
    ASSERT_TRUE(process(input, output, passthroughPipe));
    auto ready = outputPool->getReadyFrame();
    ASSERT_TRUE(ready);
    // Each frame keeps its own memory: a swap would give the output the input's.
    EXPECT_EQ(ready->deviceMemory(), outputMemory);
    EXPECT_EQ(input->deviceMemory(), inputMemory);
    EXPECT_EQ(inputPool->occupancy().freeCount, size_t(PoolSize - 1)) << "the copy still waits for the writer";
    ASSERT_EQ(clSetUserEventStatus(written, CL_COMPLETE), CL_SUCCESS);
    input.reset();
    ASSERT_TRUE(awaitFree(*inputPool, PoolSize));

    // The input's memory is written anew by its next producer; the output keeps the copy.
    auto next = produce(*inputPool, 1, pattern(rgba, 8));
    EXPECT_EQ(readBack(*record, *ready), bytes);
    ready->readDone();
    next->readDone();
    clReleaseEvent(written);
}

TEST_F(IspWrapperTest, SizeOrKindMismatchSwapsNothingAndFailsTheTicket)
{
    Dimensions buffer = rgba;
    buffer.image = 0;
    struct Case
    {
        const char* what;
        Dimensions output;
        const char* error;
    };
    const Case cases[] = {
        {"larger output", factory.get(5, 1, 0, 8),
         "Mismatch between dimensions, image: 16 8 512 0, output: 64 32 8192 0"},
        {"buffer output", buffer, "Mismatch between dimensions, image: 16 8 512 0, output: 16 8 512 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        outputPool = pool("IspMismatch", c.output);
        RecordingHandler handler(true);
        auto input = produce(*inputPool, 0, pattern(rgba, 9));
        input->ticket().errorHandler = &handler;
        auto output = outputFor(input, *outputPool);
        const cl_mem outputMemory = output->deviceMemory();
        EXPECT_TRUE(wrapper->process(input, rgba, output, c.output, invertPipe, {}));
        ASSERT_EQ(handler.messages.size(), 1u);
        EXPECT_EQ(handler.messages[0], c.error);
        auto ready = outputPool->getReadyFrame();
        ASSERT_TRUE(ready);
        EXPECT_EQ(ready->ticket().errorText, c.error);
        EXPECT_EQ(ready->deviceMemory(), outputMemory);
        ready->readDone();
        input.reset();
        ASSERT_TRUE(awaitFree(*inputPool, PoolSize));
        inputPool->reset();
    }
}

TEST_F(IspWrapperTest, InputThatDoesNotMatchItsDimensionsFailsTheTicketAndStillGoesBack)
{
    Dimensions buffer = rgba;
    buffer.image = 0;
    const Dimensions wrongs[] = {factory.get(5, 1, 0, 8), buffer};
    for (const Dimensions& wrong : wrongs) {
        RecordingHandler handler(true);
        auto input = produce(*inputPool, 0, pattern(rgba, 12));
        input->ticket().errorHandler = &handler;
        auto output = outputFor(input, *outputPool);
        const cl_mem outputMemory = output->deviceMemory();
        EXPECT_TRUE(wrapper->process(input, wrong, output, rgba, invertPipe, {}));
        ASSERT_EQ(handler.messages.size(), 1u);
        EXPECT_EQ(handler.messages[0], "Error: Input frame does not match its dimensions");
        auto ready = outputPool->getReadyFrame();
        ASSERT_TRUE(ready);
        EXPECT_EQ(ready->deviceMemory(), outputMemory);
        ready->readDone();
        input.reset();
        ASSERT_TRUE(awaitFree(*inputPool, PoolSize));
    }
}

TEST_F(IspWrapperTest, PipeIdsStayDenseWhenACreationFails)
{
    const int next = wrapper->pipeCount();
    EXPECT_EQ(wrapper->createPipe("NoSuchMode"), -1);
    EXPECT_EQ(wrapper->createPipe("InvertPipe"), next);
    EXPECT_EQ(wrapper->createPipe("BrokenPipe"), -1);
    EXPECT_EQ(wrapper->createPipe("InvertPipe"), next + 1);
    EXPECT_EQ(wrapper->pipeCount(), next + 2);
}

TEST_F(IspWrapperTest, FailedCallbackRegistrationReleasesTheInputAfterAHostWait)
{
    FailingCallbackWrapper failing;
    ASSERT_TRUE(failing.init());
    const int id = failing.createPipe("InvertPipe");
    ASSERT_GE(id, 0);
    RecordingHandler handler(true);
    const Pixels bytes = pattern(rgba, 10);
    auto input = produce(*inputPool, 0, bytes);
    input->ticket().errorHandler = &handler;
    auto output = outputFor(input, *outputPool);
    EXPECT_TRUE(failing.process(input, rgba, output, rgba, id, {}));
    // Back already: the wrapper waited for the kernel instead of a callback.
    EXPECT_EQ(inputPool->occupancy().freeCount, size_t(PoolSize));
    ASSERT_EQ(handler.messages.size(), 1u);
    EXPECT_EQ(handler.messages[0], "OpenCL error: clSetEventCallback, error code: -6 (CL_OUT_OF_HOST_MEMORY)");
    auto ready = outputPool->getReadyFrame();
    ASSERT_TRUE(ready);
    EXPECT_EQ(readBack(*record, *ready), inverted(bytes));
    ready->readDone();
}

// Collects the debug output while it lives.
class DebugLines
{
public:
    DebugLines()
    {
        collected().clear();
        previous = qInstallMessageHandler(&DebugLines::collect);
    }
    ~DebugLines() { qInstallMessageHandler(previous); }
    static std::vector<QString>& collected()
    {
        static std::vector<QString> lines;
        return lines;
    }

private:
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtDebugMsg) {
            collected().push_back(text);
        }
    }
    QtMessageHandler previous;
};

TEST_F(IspWrapperTest, ImagePoolReportListsThePipesImagesLineByLine)
{
    auto input = produce(*inputPool, 0, pattern(rgba, 3));
    ASSERT_TRUE(process(input, outputFor(input, *outputPool), invertPipe));
    input.reset();
    auto ready = outputPool->getReadyFrame();
    ASSERT_TRUE(ready);
    ready->readDone();
    ASSERT_TRUE(awaitFree(*inputPool, PoolSize));

    DebugLines debug;
    wrapper->printImagePoolReport();
    const std::vector<QString>& lines = DebugLines::collected();
    ASSERT_GE(lines.size(), 4u);
    // One debug line per report line, none empty: the report's own line ends are not passed on.
    EXPECT_TRUE(lines.front().startsWith("Number of frames in pool: ")) << lines.front().toStdString();
    EXPECT_GE(lines.front().mid(26).toInt(), 1);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString& line) { return line.contains(QStringLiteral(": 16x8 (4ch)")); }));
    EXPECT_TRUE(lines.back().startsWith("Total size: OpenCl: ")) << lines.back().toStdString();
    for (const QString& line : lines) {
        EXPECT_FALSE(line.isEmpty());
        EXPECT_FALSE(line.contains('\n'));
    }
}

TEST(IspWrapperSetUp, FailsWithoutFactoryOrWithAKernelSourceThatDoesNotBuild)
{
    if (sharedRecord() == nullptr) {
        GTEST_SKIP() << "no OpenCL device on this machine";
    }
    EXPECT_EQ(IspWrapper::create(nullptr, kernelSource), nullptr);
    EXPECT_EQ(IspWrapper::create(std::make_shared<TestFactory>(), "kernel void broken( {"), nullptr);
}

} // namespace

namespace {

TEST_F(IspWrapperTest, DumpWritesTheImageAndSettingsOnlyUnderAPlainFileName)
{
    const std::shared_ptr<IxaIsp::Handle> library = IxaIsp::createHandle(IxaIsp::createDefaultFactory());
    const Pixels bytes = pattern(rgba, 11);
    const auto ticket = library->createTicket();
    ticket->setImage(library->getContext("Cpu")->createImage(
        IxaIsp::Format::packed2d(16, 8, IxaIsp::DataType::RGBA8_UNORM), bytes.data(), 0));
    ticket->setSettings(library->createImageSettings());
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "ispstage-dump-test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "inner");
    const std::string directory = folder.string() + "/";

    for (const char* name : {"../escape", "inner/frame", "..", "", "a\\b"}) {
        EXPECT_FALSE(wrapper->dump(ticket, name, directory)) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder / "inner"));
    ASSERT_TRUE(wrapper->dump(ticket, "first", directory));
    ASSERT_TRUE(wrapper->dump(ticket, "second", directory));

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 5u);
    // dump_<n>_first and dump_<n + 1>_second, the counter advancing once per dump.
    const int first = std::stoi(names[0].substr(5));
    EXPECT_EQ(names[0], "dump_" + std::to_string(first) + "_first.bin");
    EXPECT_EQ(names[1], "dump_" + std::to_string(first) + "_first.json");
    EXPECT_EQ(names[2], "dump_" + std::to_string(first + 1) + "_second.bin");
    EXPECT_EQ(names[3], "dump_" + std::to_string(first + 1) + "_second.json");
    std::ifstream raw(folder / names[0], std::ios::binary);
    const Pixels written((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, bytes);
    EXPECT_GT(std::filesystem::file_size(folder / names[1]), 0u);
    std::filesystem::remove_all(folder);
}

} // namespace

TEST(IspWrapperBuiltIn, OpensOnTheDefaultFactoryWithTheLibrarysOwnKernelSource)
{
    if (sharedRecord() == nullptr) {
        GTEST_SKIP() << "no OpenCL device on this machine";
    }
    std::shared_ptr<IspWrapper> wrapper = IspWrapper::create();
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->pipeCount(), 0);
    // A mode no configurer serves gives no pipe and leaves the ids dense.
    EXPECT_EQ(wrapper->createPipe("NoSuchMode"), -1);
    EXPECT_EQ(wrapper->pipeCount(), 0);
}
