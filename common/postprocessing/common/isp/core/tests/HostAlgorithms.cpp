/*
 * Supplies the working parts that let pipes run on plain host memory. The algorithms read an image
 * into a float vector, compute, and write the result back. DevContext creates images whose pixels
 * sit in a separate buffer and reports copies from the host through a counter, while
 * ThreadedTransfer finishes downloads on threads that a test can hold and release. The configurers
 * wire algorithms into pipes by name, and TestFactory registers those names, so a name used in a
 * configurer has to match one registered at the end.
 */
#include "HostAlgorithms.h"

#include "HostRuntime.h"
#include "KernelAlgorithms.h"

#include "AlgorithmFactory.h"
#include "ContextFactory.h"
#include "DownloadCompleteCallback.h"
#include "Exception.h"
#include "Format.h"
#include "FormatContainer.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContainer.h"
#include "ImageContext.h"
#include "Pipe.h"
#include "PipeConfigurerFactory.h"
#include "Ticket.h"

#include <chrono>
#include <cstring>

using namespace IxaIsp;

namespace IxaIspTest {

namespace {

// Plain host pixels behind the "Dev" type name. Pixels arrive only from host memory, and every
// arrival counts as an upload, so tests see when pixels move.
class DevImageContext : public ImageContext
{
public:
    // The counter belongs to the DevContext that creates this object and is held by raw pointer,
    // so that context must still exist when pixels are copied in. The buffer starts zeroed and has
    // exactly the format's byte size.
    DevImageContext(const Format& format, uint32_t flags, int* uploads)
        : format(format)
        , flags(flags)
        , bytes(format.byteSize())
        , uploads(uploads)
    {
    }
    std::string getTypeName() const override { return "Dev"; }
    uint32_t getFlags() const override { return flags; }
    bool canCopyFrom(const ImageContext& other) const override { return other.getTypeName() == "Cpu"; }
    bool canCopyTo(const ImageContext&) const override { return false; }
    // The source fills the buffer through its own read(), so it must not deliver more than this
    // format's byte size. Only this path raises the counter; write() does not.
    void copyFrom(ImageContext& source) override
    {
        source.read(bytes.data());
        ++*uploads;
    }
    void copyTo(ImageContext&) override { throw Exceptions::NotSupported(); }
    void read(void* destination) override { std::memcpy(destination, bytes.data(), bytes.size()); }
    void write(const void* source) override { std::memcpy(bytes.data(), source, bytes.size()); }
    const Format& getFormat() const override { return format; }
    // The copy gets its own pixels but shares the counter, and cloning itself is not counted.
    std::shared_ptr<ImageContext> clone() override { return std::make_shared<DevImageContext>(*this); }
    void copyInto(const std::shared_ptr<ImageContext>& target) override { target->write(bytes.data()); }
    void clear() override { std::fill(bytes.begin(), bytes.end(), 0); }

private:
    Format format;
    uint32_t flags;
    std::vector<uint8_t> bytes;
    int* uploads;
};

} // namespace

void transformPixels(const std::shared_ptr<Image>& in, const std::shared_ptr<Image>& out,
                     const std::function<float(float)>& f)
{
    // The values pass through a temporary vector, so `in` and `out` may be the same image, as Gain
    // relies on.
    std::vector<float> values = pixels(in);
    for (float& v : values) {
        v = f(v);
    }
    out->write(values.data());
}

void feed(InputContainerImpl& inputs, const std::vector<std::pair<std::string, std::shared_ptr<Ticket>>>& pins)
{
    // The list must hold at least one pin, because the final select() reads its first entry.
    for (const auto& pin : pins) {
        inputs.addPin(pin.first);
        inputs.add(pin.second, pin.first);
    }
    inputs.select(pins.front().second->getId());
}

std::vector<float> pixels(const std::shared_ptr<Image>& image)
{
    // getSize() counts bytes, so an image of 12 bytes gives three values. The bytes are taken as
    // floats whatever the image's format says.
    std::vector<float> values(image->getSize() / sizeof(float));
    image->read(values.data());
    return values;
}

std::shared_ptr<Image> hostImage(Handle& handle, const std::vector<float>& values)
{
    // The values become a single row, so three floats make an image of 3 by 1.
    const Format format = Format::packed2d(static_cast<uint32_t>(values.size()), 1, DataType::R32_FLOAT);
    return handle.getContext("Cpu")->createImage(format, values.data(), 0);
}

Offset::Offset()
    : SingleFrameAlgorithm(0)
{
}

void Offset::initialize()
{
    // The base class is initialised before the parameter is added. The returned object is kept so
    // that processImage() can read the current value for each frame.
    SingleFrameAlgorithm::initialize();
    offset = addParam<float>("offset", 1.0f);
}

void Offset::processImage(const std::shared_ptr<Image>& in, const std::shared_ptr<Image>& out)
{
    // Read once per image, so all pixels of a frame get the same offset even if the parameter
    // changes meanwhile.
    const float value = offset->get();
    transformPixels(in, out, [value](float v) { return v + value; });
}

Gain::Gain()
    : SingleFrameAlgorithm(1)
{
}

void Gain::initialize()
{
    SingleFrameAlgorithm::initialize();
    gain = addParam<float>("gain", 2.0f);
}

void Gain::processImageInPlace(const std::shared_ptr<Image>& image)
{
    const float value = gain->get();
    transformPixels(image, image, [value](float v) { return v * value; });
}

Square::Square()
    : SingleFrameAlgorithm(0)
{
}

// Returning false refuses switching off, and the out parameter still has to be filled in.
bool Square::canBeDisabled(bool& enabledByDefault) const
{
    enabledByDefault = true;
    return false;
}

void Square::processImage(const std::shared_ptr<Image>& in, const std::shared_ptr<Image>& out)
{
    transformPixels(in, out, [](float v) { return v * v; });
}

Join::Join()
    : FrameAlgorithm(0)
{
}

void Join::initialize()
{
    addInputPin("A");
    addInputPin("B");
    addOutputPin("Sum");
}

void Join::configure(FormatContainer& formats)
{
    FrameAlgorithm::configure(formats);
    // The output pin is not named after an input, so its format has to be given here; without one,
    // processing fails with "Output format not found".
    formats.setOutputFormat("Sum", formats.getInputFormat("A"));
}

void Join::processImages(ImageContainer& inputs, ImageContainer& outputs)
{
    std::vector<float> a = pixels(inputs.getImage("A"));
    const std::vector<float> b = pixels(inputs.getImage("B"));
    // Only the common length is added; the rest of A passes through. With A = 1, 2, 3 and B = 10,
    // 20 the result is 11, 22, 3. Sum has A's format, so A's vector has the right size for
    // write().
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        a[i] += b[i];
    }
    outputs.getImage("Sum")->write(a.data());
    ++runs;
}

Flaky::Flaky()
    : SingleFrameAlgorithm(0)
{
}

void Flaky::processImage(const std::shared_ptr<Image>& in, const std::shared_ptr<Image>& out)
{
    // The counter drops before the throw, so a retry makes progress: with failures = 2, two calls
    // throw and the third copies the image.
    if (failures > 0) {
        --failures;
        throw Exceptions::InternalError("flaky failure");
    }
    transformPixels(in, out, [](float v) { return v; });
}

ThreadedTransfer::~ThreadedTransfer()
{
    // Held downloads must be let go first, or the joins below would wait forever for threads that
    // are still blocked.
    release();
    for (auto& thread : threads) {
        // A completion thread can hold the last reference to the context that owns this transfer,
        // so the destructor may run on one of its own threads; that one cannot join itself.
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else if (thread.joinable()) {
            thread.join();
        }
    }
}

void ThreadedTransfer::download(const std::shared_ptr<Image>& image,
                                const std::shared_ptr<DownloadCompleteCallback>& callback, void* userData)
{
    size_t index = 0;
    {
        // The slot is reserved before the thread starts, so positions follow the order of calls
        // and the thread finds its entries in both vectors. The new flags are added under the lock
        // because running threads read and write the same vectors.
        std::lock_guard<std::mutex> lock(mutex);
        ++inFlight;
        index = started++;
        released.push_back(false);
        done.push_back(false);
    }
    // The image and callback are captured as shared pointers and stay alive until the thread is
    // finished. `this` is captured raw, which is why the destructor joins.
    threads.emplace_back([this, image, callback, userData, index]() {
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this, index] { return !hold || released[index]; });
        }
        // Called without the mutex, so the callback may use this transfer again without
        // deadlocking. The counter and the done flag change only after it returns, so waiters know
        // that the callback is over, not merely started.
        callback->onDownloadComplete(image, userData);
        std::lock_guard<std::mutex> lock(mutex);
        --inFlight;
        done[index] = true;
        changed.notify_all();
    });
}

void ThreadedTransfer::waitDownloads()
{
    // Counted before blocking, so waitCalls() includes a wait that is still in progress or runs
    // into the time limit.
    ++waits;
    // Bounded, so that a caller that should not have waited shows up as a failed check, not a hang.
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(10), [this] { return inFlight == 0; });
}

bool ThreadedTransfer::releaseOne(size_t index)
{
    std::unique_lock<std::mutex> lock(mutex);
    // A position that no download has taken yet is refused at once, without waiting.
    if (index >= released.size()) {
        return false;
    }
    released[index] = true;
    changed.notify_all();
    // Waiting gives up the mutex, which the download thread needs to wake and to set its flag. A
    // download already finished returns true immediately.
    return changed.wait_for(lock, std::chrono::seconds(10), [this, index] { return bool(done[index]); });
}

void ThreadedTransfer::release()
{
    std::lock_guard<std::mutex> lock(mutex);
    // The hold stays off for later downloads too, until holdDownloads() is called again. All
    // waiters are woken because they share one condition variable but test different conditions.
    hold = false;
    changed.notify_all();
}

void ThreadedTransfer::completeForeign(const std::shared_ptr<DownloadCompleteCallback>& callback, void* userData)
{
    // The thread is joined at once, so the callback has returned by the time this call does. It
    // receives a null image.
    std::thread([callback, userData]() { callback->onDownloadComplete(nullptr, userData); }).join();
}

DevContext::DevContext(Handle* handle)
    : handle(handle)
{
}

std::shared_ptr<Image> DevContext::createImage(const Format& format, const void* data, uint32_t flags)
{
    std::shared_ptr<Image> image = handle->createImage(false);
    image->addContext(createImageContext(format, data, flags));
    image->getContext("Dev");
    return image;
}

std::shared_ptr<ImageContext> DevContext::createImageContext(const Format& format, const void* data, uint32_t flags)
{
    // Validity is checked before the buffer is sized from the format. Without data the image stays
    // zeroed; data given here goes through write() and does not count as an upload.
    if (!format.isValid()) {
        throw Exceptions::InvalidArg("Invalid image format");
    }
    auto context = std::make_shared<DevImageContext>(format, flags, &uploads);
    if (data != nullptr) {
        context->write(data);
    }
    return context;
}

std::shared_ptr<Compiler> DevContext::getCompiler()
{
    throw Exceptions::NotSupported();
}

void DevContext::setPrecompiledSource(const char* source, size_t size)
{
    // Built with an explicit size, so zero bytes inside the source are kept. A second call
    // replaces the earlier entry.
    program["precompiled"] = std::string(source, size);
    precompiled = true;
}

void KernelConfigurer::configure()
{
    std::shared_ptr<Pipe> pipe = getPipe();
    addSource("Input");
    addAlgorithm(pipe, "Shift", "S");
    // Connections use instance names, here "S", not the type name "Shift". Both ends are added
    // before they are connected.
    pipe->connect("Input", "S");
    addSink("Output");
    pipe->connect("S", "Output");
}

void ChainConfigurer::configure()
{
    std::shared_ptr<Pipe> pipe = getPipe();
    addSource("Input");
    // Order matters to the result: with default parameters an input of 3 becomes 3 + 1 = 4, then 4
    // * 2 = 8, then 8 * 8 = 64.
    addAlgorithm(pipe, "Offset", "First");
    pipe->connect("Input", "First");
    addAlgorithm(pipe, "Gain", "Second");
    pipe->connect("First", "Second");
    addAlgorithm(pipe, "Square", "Third");
    pipe->connect("Second", "Third");
    addSink("Output");
    pipe->connect("Third", "Output");
}

void NestedConfigurer::configure()
{
    std::shared_ptr<Pipe> pipe = getPipe();
    addSource("Input");
    // The outer algorithm is created on its own first, so that "Inner" can be added to it between
    // the push and the pop. It joins the pipe only afterwards, and the connections name just
    // "Outer".
    std::shared_ptr<Algorithm> outer = createAlgorithm("Flaky", "Outer");
    pushContainer(pipe);
    addAlgorithm(outer, "Offset", "Inner");
    popContainer();
    addAlgorithm(pipe, outer);
    pipe->connect("Input", "Outer");
    addSink("Output");
    pipe->connect("Outer", "Output");
}

void BrokenConfigurer::configure()
{
    addSource("Input");
    // TestFactory registers no algorithm called "Missing", so this request cannot be met.
    addAlgorithm(getPipe(), "Missing", "M");
}

TestFactory::TestFactory()
    : ItemFactoryBase("Test")
{
}

void TestFactory::registerItems()
{
    HostRuntime::registerBackEnd();
    registerContextFactory("Dev", std::make_shared<ContextFactoryFor<DevContext>>());
    // The first string is the type name that configurers pass to addAlgorithm() or
    // createAlgorithm(), such as "Shift" in KernelConfigurer; renaming one means changing both
    // places.
    registerAlgorithmFactory("Shift", std::make_shared<AlgorithmFactoryFor<Shift>>("Shift"));
    registerAlgorithmFactory("Loose", std::make_shared<AlgorithmFactoryFor<Loose>>("Loose"));
    registerAlgorithmFactory("Blend", std::make_shared<AlgorithmFactoryFor<Blend>>("Blend"));
    registerAlgorithmFactory("Unbuildable", std::make_shared<AlgorithmFactoryFor<Unbuildable>>("Unbuildable"));
    registerAlgorithmFactory("Offset", std::make_shared<AlgorithmFactoryFor<Offset>>("Offset"));
    registerAlgorithmFactory("Gain", std::make_shared<AlgorithmFactoryFor<Gain>>("Gain"));
    registerAlgorithmFactory("Square", std::make_shared<AlgorithmFactoryFor<Square>>("Square"));
    registerAlgorithmFactory("Join", std::make_shared<AlgorithmFactoryFor<Join>>("Join"));
    registerAlgorithmFactory("Flaky", std::make_shared<AlgorithmFactoryFor<Flaky>>("Flaky"));
    registerPipeConfigurerFactory("Kernels", std::make_shared<PipeConfigurerFactoryFor<KernelConfigurer>>("Kernels"));
    registerPipeConfigurerFactory("Chain", std::make_shared<PipeConfigurerFactoryFor<ChainConfigurer>>("Chain"));
    registerPipeConfigurerFactory("Nested", std::make_shared<PipeConfigurerFactoryFor<NestedConfigurer>>("Nested"));
    registerPipeConfigurerFactory("Broken", std::make_shared<PipeConfigurerFactoryFor<BrokenConfigurer>>("Broken"));
}

} // namespace IxaIspTest
