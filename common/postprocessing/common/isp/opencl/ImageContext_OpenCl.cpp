/*
 * Keeps one image's pixels in OpenCL memory, either as a plain buffer or as a 1D, 2D or 3D image
 * object, and moves them between host and device. `allocate` comes first: it sets the format, the
 * flags and the handles that the other methods rely on. Commands then follow one pattern: wait on
 * the readiness list, put the new event in the pending slot, and let `commitEvent` make it the
 * readiness event. That event chain orders work across queues, including the asynchronous copies
 * that enqueue directly on this storage. Host reads and writes block, while clears and
 * device-to-device copies return with the work still in flight.
 */
#include "ImageContext_OpenCl.h"

#include "Cast.h"
#include "Context_OpenCl.h"
#include "Exception.h"
#include "ImageContext_Cpu.h"

#include <array>
#include <cstdio>
#include <string>

namespace IxaIsp {

namespace {

// Checked before anything is created, so that a storage too large for the device fails with a
// clear reason instead of a driver status (or a wrapped size).
void checkDeviceLimits(const cl::Device& device, const Format& format, size_t bytes, bool isImage)
{
    const cl_ulong maxAlloc = device.getInfo<CL_DEVICE_MAX_MEM_ALLOC_SIZE>();
    // For an image the caller passes the staging size, so a widened image is measured by its
    // widened bytes rather than by the smaller host size. A size equal to the limit still passes.
    if (bytes > maxAlloc) {
        char text[160];
        std::snprintf(text, sizeof(text),
                      "Image of %llu bytes exceeds the OpenCL device's largest allocation of %llu bytes",
                      static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(maxAlloc));
        throw Exceptions::OutOfMemory("%s", text);
    }
    if (!isImage) {
        return;
    }
    // The limits of 1 match the height and depth of 1 used below for missing dimensions. A 1D
    // image of width 5000 is thus judged by its width alone, against the 2D width limit, because 1
    // > 1 is false for the other two.
    size_t maxWidth = 0;
    size_t maxHeight = 1;
    size_t maxDepth = 1;
    if (format.dimensions() == 3) {
        maxWidth = device.getInfo<CL_DEVICE_IMAGE3D_MAX_WIDTH>();
        maxHeight = device.getInfo<CL_DEVICE_IMAGE3D_MAX_HEIGHT>();
        maxDepth = device.getInfo<CL_DEVICE_IMAGE3D_MAX_DEPTH>();
    } else {
        maxWidth = device.getInfo<CL_DEVICE_IMAGE2D_MAX_WIDTH>();
        if (format.dimensions() == 2) {
            maxHeight = device.getInfo<CL_DEVICE_IMAGE2D_MAX_HEIGHT>();
        }
    }
    const uint32_t height = format.dimensions() >= 2 ? format.height() : 1;
    const uint32_t depth = format.dimensions() == 3 ? format.depth() : 1;
    if (format.width() > maxWidth || height > maxHeight || depth > maxDepth) {
        char text[160];
        std::snprintf(text, sizeof(text),
                      "Image of %u x %u x %u pixels exceeds the OpenCL device's image size limit of %zu x %zu x %zu",
                      format.width(), height, depth, maxWidth, maxHeight, maxDepth);
        throw Exceptions::OutOfMemory("%s", text);
    }
}

// OpenCL wants 1 in the entries beyond the image's own dimensions, so the format has to report a
// height or depth of 1 there.
std::array<size_t, 3> regionOf(const Format& format)
{
    return {format.width(), format.height(), format.depth()};
}

constexpr std::array<size_t, 3> origin = {0, 0, 0};

// A row pitch of 0 lets OpenCL work out a tightly packed row itself, which is all a 1D image
// needs.
size_t hostRowPitch(const Format& format)
{
    return format.dimensions() >= 2 ? format.rowStride() : 0;
}

// OpenCL requires a slice pitch of 0 for 1D and 2D images.
size_t hostSlicePitch(const Format& format)
{
    return format.dimensions() == 3 ? format.sliceStride() : 0;
}

// The staging block's pitches as the copy calls take them: none below the dimension that has one.
size_t stagingRowPitch(const OpenClImageFormat& device, const Format& format)
{
    return format.dimensions() >= 2 ? device.stagingRowPitch(format) : 0;
}

size_t stagingSlicePitch(const OpenClImageFormat& device, const Format& format)
{
    return format.dimensions() == 3 ? device.stagingSlicePitch(format) : 0;
}

} // namespace

ImageContext_OpenCl::ImageContext_OpenCl(Context_OpenCl& context)
    : context(context)
{
}

ImageContext_OpenCl::~ImageContext_OpenCl()
{
    // Assigning empty wrappers gives up this object's references. `memory` refers to the same
    // object as one of the typed handles, so both must go. No wait is needed: OpenCL keeps a
    // memory object until the commands queued on it have finished.
    pending = cl::Event();
    readiness.clear();
    memory = cl::Memory();
    buffer = cl::Buffer();
    image1d = cl::Image1D();
    image2d = cl::Image2D();
    image3d = cl::Image3D();
}

std::string ImageContext_OpenCl::getTypeName() const
{
    return typeName();
}

uint32_t ImageContext_OpenCl::getFlags() const
{
    return flags;
}

bool ImageContext_OpenCl::canCopyFrom(const ImageContext& other) const
{
    return other.getTypeName() == ImageContext_Cpu::typeName();
}

// Pixels leave for the host through `read`; `copyTo` throws to match this answer.
bool ImageContext_OpenCl::canCopyTo(const ImageContext&) const
{
    return false;
}

void ImageContext_OpenCl::copyFrom(ImageContext& source)
{
    ImageContext_Cpu* host =
        source.getTypeName() == ImageContext_Cpu::typeName() ? dynamic_cast<ImageContext_Cpu*>(&source) : nullptr;
    if (host == nullptr) {
        throw Exceptions::NotSupported();
    }
    // The sizes are compared, not the formats, so a planar host image of the right size gets
    // through and is repacked below.
    if (host->getFormat().byteSize() != format.byteSize()) {
        throw Exceptions::NotSupported("Formats do not match");
    }
    // An OpenCL image interleaves the channels within each element, so planar host pixels are
    // rearranged first. This alters the source itself, which stays packed afterwards. A buffer
    // takes the bytes in whatever layout they have.
    if (!isBuffer() && host->getFormat().dataLayout() == DataLayout::Planar) {
        host->setDataLayout(DataLayout::Packed, true);
    }
    write(host->getData());
}

void ImageContext_OpenCl::copyTo(ImageContext&)
{
    throw Exceptions::NotSupported();
}

// Asynchronous transfers use the context's upload and download queues, so the order between them
// and commands sent here rests on the events, not on the queue.
cl::CommandQueue ImageContext_OpenCl::queue() const
{
    return context.getQueue(-1);
}

// Blocks until the pixels are in `destination`, which must have room for the whole format
// including its row and slice strides. The read's event is committed as well, so a later write to
// this storage waits for it.
void ImageContext_OpenCl::read(void* destination)
{
    const cl::CommandQueue commands = queue();
    if (isBuffer()) {
        commands.enqueueReadBuffer(buffer, CL_TRUE, 0, format.byteSize(), destination, waitList(), pendingEventSlot());
        commitEvent();
        return;
    }
    if (deviceFormat.isWidened()) {
        // A local block is enough because the read blocks; with a non-blocking call it would have
        // to outlive this method. Narrowing must come after the read, once the block is filled.
        std::vector<uint8_t> staging(deviceFormat.stagingSize(format));
        commands.enqueueReadImage(getImage(), CL_TRUE, origin, regionOf(format), stagingRowPitch(deviceFormat, format),
                                  stagingSlicePitch(deviceFormat, format), staging.data(), waitList(),
                                  pendingEventSlot());
        commitEvent();
        deviceFormat.narrow(format, staging.data(), static_cast<uint8_t*>(destination));
        return;
    }
    commands.enqueueReadImage(getImage(), CL_TRUE, origin, regionOf(format), hostRowPitch(format),
                              hostSlicePitch(format), destination, waitList(), pendingEventSlot());
    commitEvent();
}

// Mirror of `read`: widening happens before the copy is enqueued, and because the call blocks,
// neither `source` nor the staging block is needed after the return.
void ImageContext_OpenCl::write(const void* source)
{
    const cl::CommandQueue commands = queue();
    if (isBuffer()) {
        commands.enqueueWriteBuffer(buffer, CL_TRUE, 0, format.byteSize(), source, waitList(), pendingEventSlot());
        commitEvent();
        return;
    }
    if (deviceFormat.isWidened()) {
        std::vector<uint8_t> staging(deviceFormat.stagingSize(format));
        deviceFormat.widen(format, static_cast<const uint8_t*>(source), staging.data());
        commands.enqueueWriteImage(getImage(), CL_TRUE, origin, regionOf(format), stagingRowPitch(deviceFormat, format),
                                   stagingSlicePitch(deviceFormat, format), staging.data(), waitList(),
                                   pendingEventSlot());
        commitEvent();
        return;
    }
    commands.enqueueWriteImage(getImage(), CL_TRUE, origin, regionOf(format), hostRowPitch(format),
                               hostSlicePitch(format), source, waitList(), pendingEventSlot());
    commitEvent();
}

const Format& ImageContext_OpenCl::getFormat() const
{
    return format;
}

// The clone gets memory of its own even when this storage adopted the caller's. Passing the same
// flags and format satisfies the checks in `copyInto`. The copy may still be running on return;
// the clone's readiness event covers it.
std::shared_ptr<ImageContext> ImageContext_OpenCl::clone()
{
    auto copy = std::make_shared<ImageContext_OpenCl>(context);
    copy->allocate(format, nullptr, nullptr, flags);
    copyInto(copy);
    return copy;
}

// Called on the target of a copy. If event A last wrote the source and event B last read the
// target, the list is {A, B} and the copy starts after both.
std::vector<cl::Event> ImageContext_OpenCl::waitListWith(const ImageContext_OpenCl& source) const
{
    std::vector<cl::Event> events = source.readiness;
    events.insert(events.end(), readiness.begin(), readiness.end());
    return events;
}

void ImageContext_OpenCl::copyInto(const std::shared_ptr<ImageContext>& target)
{
    std::shared_ptr<ImageContext_OpenCl> other = castTo<ImageContext_OpenCl>(target);
    // The copy calls below go from buffer to buffer or from image to image, so both storages must
    // be of the same kind.
    if (other->isBuffer() != isBuffer()) {
        throw Exceptions::NotSupported("Incompatible flags");
    }
    if (other->format.byteSize() != format.byteSize()) {
        throw Exceptions::NotSupported("Incompatible formats");
    }
    // The copy overwrites the target, so it also waits for whatever last used the target (a
    // download still reading it on the download queue, say).
    const std::vector<cl::Event> events = other->waitListWith(*this);
    const std::vector<cl::Event>* wait = events.empty() ? nullptr : &events;
    if (isBuffer()) {
        queue().enqueueCopyBuffer(buffer, other->buffer, 0, 0, format.byteSize(), wait, other->pendingEventSlot());
    } else {
        queue().enqueueCopyImage(getImage(), other->getImage(), origin, origin, regionOf(format), wait,
                                 other->pendingEventSlot());
    }
    other->commitEvent();
}

void ImageContext_OpenCl::clear()
{
    const cl::CommandQueue commands = queue();
    if (isBuffer()) {
        // The widest zero pattern that divides the size, so that any byte size can be cleared.
        const size_t size = format.byteSize();
        // OpenCL requires the fill size to be a multiple of the pattern size. For 10 bytes, 10 % 4
        // is 2 but 10 % 2 is 0, so the two-byte pattern is used five times; 7 bytes fall through
        // to single bytes.
        if (size % 4 == 0) {
            commands.enqueueFillBuffer(buffer, cl_uint(0), 0, size, waitList(), pendingEventSlot());
        } else if (size % 2 == 0) {
            commands.enqueueFillBuffer(buffer, cl_ushort(0), 0, size, waitList(), pendingEventSlot());
        } else {
            commands.enqueueFillBuffer(buffer, cl_uchar(0), 0, size, waitList(), pendingEventSlot());
        }
        commitEvent();
        return;
    }
    // A widened image reads its fourth channel as 1, as the two-channel order would.
    const int fourth = deviceFormat.isWidened() ? 1 : 0;
    // The fill colour must have the type that matches the channels: signed, unsigned, or float for
    // the float and normalized types left to the default case. It has four components whatever the
    // channel count.
    switch (deviceFormat.clFormat().image_channel_data_type) {
    case CL_SIGNED_INT8:
    case CL_SIGNED_INT16:
    case CL_SIGNED_INT32:
        commands.enqueueFillImage(getImage(), cl_int4{{0, 0, 0, fourth}}, origin, regionOf(format), waitList(),
                                  pendingEventSlot());
        break;
    case CL_UNSIGNED_INT8:
    case CL_UNSIGNED_INT16:
    case CL_UNSIGNED_INT32:
        commands.enqueueFillImage(getImage(), cl_uint4{{0, 0, 0, static_cast<cl_uint>(fourth)}}, origin,
                                  regionOf(format), waitList(), pendingEventSlot());
        break;
    default:
        commands.enqueueFillImage(getImage(), cl_float4{{0, 0, 0, static_cast<cl_float>(fourth)}}, origin,
                                  regionOf(format), waitList(), pendingEventSlot());
        break;
    }
    commitEvent();
}

// Creates the storage, or adopts `given` when it is not null; `data` is then not copied into it.
// With neither, the new memory's content is undefined until something writes or clears it.
cl::Memory ImageContext_OpenCl::allocate(const Format& newFormat, const void* data, cl_mem given, uint32_t newFlags)
{
    if (!newFormat.isValid()) {
        throw Exceptions::InvalidArg("Invalid image format");
    }
    // OpenCL rejects the copy flag without a host pointer. With it, the pixels are copied during
    // creation, so `data` need not outlive this call.
    const cl_mem_flags memFlags = CL_MEM_READ_WRITE | (data != nullptr ? CL_MEM_COPY_HOST_PTR : 0);
    // Our own reference on the caller's object; the caller keeps theirs.
    const cl::Memory adopted = given != nullptr ? cl::Memory(given, true) : cl::Memory();
    // The OpenCL call takes a non-const pointer but, with the copy flag, just reads from it.
    void* hostData = const_cast<void*>(data);

    // Everything is worked out in locals and stored only once created, so a failure changes nothing.
    Format stored = newFormat;
    if ((newFlags & BufferFlag) != 0) {
        cl::Buffer newBuffer;
        if (adopted()) {
            newBuffer = cl::Buffer(adopted(), true);
        } else {
            checkDeviceLimits(context.getClDevice(-1), stored, stored.byteSize(), false);
            newBuffer = cl::Buffer(context.getClContext(), memFlags, stored.byteSize(), hostData);
        }
        format = stored;
        flags = newFlags;
        buffer = newBuffer;
        memory = newBuffer;
        deviceFormat = OpenClImageFormat();
        return memory;
    }

    // Empty new storage can simply be relabelled as packed. Existing pixels would have to be
    // rearranged, so planar data or an adopted object is refused.
    if (stored.dataLayout() != DataLayout::Packed) {
        if (data != nullptr || adopted()) {
            throw Exceptions::NotSupported("Planar formats with data are not supported");
        }
        stored.setDataLayout(DataLayout::Packed);
    }
    OpenClImageFormat::toClImageFormat(stored.dataType());
    const uint32_t dims = stored.dimensions();
    if (dims < 1 || dims > 3) {
        throw Exceptions::InternalError("Unsupported dimensions");
    }

    OpenClImageFormat chosen;
    // Declared out here because `hostData` may point into it until the image constructor below has
    // copied from it.
    std::vector<uint8_t> staging;
    // OpenCL demands pitches of 0 when an image is created without host data.
    size_t rowPitch = data != nullptr ? hostRowPitch(stored) : 0;
    size_t slicePitch = data != nullptr ? hostSlicePitch(stored) : 0;
    // An adopted image already has a device format, which is taken from the object itself once it
    // is wrapped below.
    if (!adopted()) {
        chosen = OpenClImageFormat::forDevice(context.getClContext(), stored.dataType(), dims);
        checkDeviceLimits(context.getClDevice(-1), stored, chosen.stagingSize(stored), true);
        if (data != nullptr && chosen.isWidened()) {
            staging.resize(chosen.stagingSize(stored));
            chosen.widen(stored, static_cast<const uint8_t*>(data), staging.data());
            hostData = staging.data();
            rowPitch = stagingRowPitch(chosen, stored);
            slicePitch = stagingSlicePitch(chosen, stored);
        }
    }

    const cl::Context clContext = adopted() ? cl::Context() : context.getClContext();
    const cl::ImageFormat clFormat(chosen.clFormat().image_channel_order, chosen.clFormat().image_channel_data_type);
    cl::Image1D new1d;
    cl::Image2D new2d;
    cl::Image3D new3d;
    cl::Memory newMemory;
    switch (dims) {
    case 1:
        new1d = adopted() ? cl::Image1D(adopted(), true)
                          : cl::Image1D(clContext, memFlags, clFormat, stored.width(), hostData);
        newMemory = new1d;
        if (adopted()) {
            chosen = OpenClImageFormat::ofImage(new1d, stored.dataType());
        }
        break;
    case 2:
        new2d = adopted()
                    ? cl::Image2D(adopted(), true)
                    : cl::Image2D(clContext, memFlags, clFormat, stored.width(), stored.height(), rowPitch, hostData);
        newMemory = new2d;
        if (adopted()) {
            chosen = OpenClImageFormat::ofImage(new2d, stored.dataType());
        }
        break;
    default:
        new3d = adopted() ? cl::Image3D(adopted(), true)
                          : cl::Image3D(clContext, memFlags, clFormat, stored.width(), stored.height(), stored.depth(),
                                        rowPitch, slicePitch, hostData);
        newMemory = new3d;
        if (adopted()) {
            chosen = OpenClImageFormat::ofImage(new3d, stored.dataType());
        }
        break;
    }
    format = stored;
    flags = newFlags;
    buffer = cl::Buffer();
    // At most one of the three is set, so assigning them all also drops a handle left from an
    // earlier allocation with other dimensions.
    image1d = new1d;
    image2d = new2d;
    image3d = new3d;
    memory = newMemory;
    deviceFormat = chosen;
    return memory;
}

cl::Memory ImageContext_OpenCl::getMemory() const
{
    return memory;
}

cl::Event ImageContext_OpenCl::getEvent() const
{
    return readiness.empty() ? cl::Event() : readiness.front();
}

// Replaces the whole wait history, so the given event must itself come after any work still
// running on this memory. An empty event means that the next command waits for nothing.
void ImageContext_OpenCl::setEvent(const cl::Event& event)
{
    readiness.clear();
    if (event() != nullptr) {
        readiness.push_back(event);
    }
    pending = cl::Event();
}

// Has to be read before `commitEvent`, which empties the slot; `upload` and `download` take their
// copy's event this way.
cl::Event ImageContext_OpenCl::getPendingEvent() const
{
    return pending;
}

// The pointer refers to the member itself, so the enqueue call must use it before `commitEvent`
// changes the list. Null means there is nothing to wait for.
const std::vector<cl::Event>* ImageContext_OpenCl::waitList() const
{
    return readiness.empty() ? nullptr : &readiness;
}

// Follow the enqueue call with `commitEvent` before the next command, or that command overwrites
// the event and its place in the order is lost.
cl::Event* ImageContext_OpenCl::pendingEventSlot()
{
    return &pending;
}

void ImageContext_OpenCl::commitEvent()
{
    // Nothing pending (no command was enqueued): the last readiness event still orders the data.
    if (pending() == nullptr) {
        return;
    }
    // One event is enough because the new command waited for the previous list: with readiness {A}
    // and pending B, B runs after A, so waiting for B covers both.
    readiness.assign(1, pending);
    pending = cl::Event();
}

// On return `replacement` holds the former memory. Format, flags, device format and readiness stay
// as they are, so the new object must match the old one in kind, size and channel format.
void ImageContext_OpenCl::swapMemory(cl::Memory& replacement)
{
    if (replacement() == nullptr) {
        throw Exceptions::InvalidArg("Cannot swap null memory");
    }
    const cl::Memory previous = memory;
    if (isBuffer()) {
        buffer = cl::Buffer(replacement(), true);
    } else {
        // The typed handle takes its own reference, so it and `memory` stay on the same object. An
        // unsupported dimension count throws before any member has changed.
        switch (format.dimensions()) {
        case 1:
            image1d = cl::Image1D(replacement(), true);
            break;
        case 2:
            image2d = cl::Image2D(replacement(), true);
            break;
        case 3:
            image3d = cl::Image3D(replacement(), true);
            break;
        default:
            throw Exceptions::InternalError("Unsupported dimensions");
        }
    }
    memory = replacement;
    replacement = previous;
}

const cl::Buffer& ImageContext_OpenCl::getBuffer() const
{
    if (!isBuffer()) {
        throw Exceptions::InternalError("Image is not buffer");
    }
    return buffer;
}

// The format's dimension count tells which handle `allocate` filled. The reference is to the
// member, so a later `swapMemory` or `allocate` changes what it refers to.
const cl::Image& ImageContext_OpenCl::getImage() const
{
    if (isBuffer()) {
        throw Exceptions::InternalError("Image is buffer");
    }
    switch (format.dimensions()) {
    case 1:
        return image1d;
    case 2:
        return image2d;
    case 3:
        return image3d;
    default:
        throw Exceptions::InternalError();
    }
}

} // namespace IxaIsp
