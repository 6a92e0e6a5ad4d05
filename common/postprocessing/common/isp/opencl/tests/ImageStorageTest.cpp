/*
 * Runs OpenCL image and buffer storage against a real device: which format an image is held in,
 * how host pixels travel in and out, and how storages copy, swap, clear and adopt memory. The
 * Storage fixture shares one open context across its tests and makes storages through it. Many
 * checks follow the same path: make a storage, write a byte pattern, run an operation, read back
 * and compare. Commands are tied together by each storage's readiness event, so code that enqueues
 * its own work must wait on that event and then store the new one. Images may be held with four
 * channels where the caller asked for one or two, yet host data keeps the requested layout.
 */
#include "Context_OpenCl.h"
#include "Exception.h"
#include "Format.h"
#include "ImageContext_Cpu.h"
#include "ImageContext_OpenCl.h"
#include "OpenClImageFormat.h"
#include "OpenClTestHandle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace IxaIsp;
using IxaIspTest::OpenClTestHandle;

namespace {

// Copies a two-channel image through a kernel and reports the third and fourth channel it read at
// every pixel, which a two-channel order delivers as 0 and 1.
const char* const storageKernels = R"CL(
kernel void copy_pixels(read_only image2d_t input, write_only image2d_t output, global float* rest)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    const float4 value = read_imagef(input, p);
    write_imagef(output, p, value);
    const int i = p.y * get_global_size(0) + p.x;
    rest[2 * i] = value.z;
    rest[2 * i + 1] = value.w;
}
)CL";

// Turns a throw into text that can be compared with EXPECT_EQ. The sentinel returned when nothing
// is thrown matches none of the expected messages, so a missing exception fails the comparison and
// shows up by name in the report.
template <class Call>
std::string failureText(Call call)
{
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no exception)";
}

// Bytes wrap modulo 256. Since 7 * 256 is a multiple of 256, the i >> 8 term is what keeps one
// 256-byte block from repeating the last: with seed 5, byte 0 is 5 and byte 256 is 6. Two seeds
// differ at each position, so stale data cannot pass for new data.
std::vector<uint8_t> pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + 7 * i + (i >> 8));
    }
    return bytes;
}

// Finite half floats (no denormals, infinities or NaNs), distinct from pixel to pixel, so that a
// device round trip through float leaves every bit as it was.
std::vector<uint16_t> halfPattern(size_t count)
{
    std::vector<uint16_t> values(count);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t sign = (i % 3 == 0) ? 0x8000 : 0;
        // The exponent field runs from 1 to 29, which avoids 0 (zero and denormals) and 31
        // (infinity and NaN). For example, i = 0 gives 0x8400 and i = 1 gives 0x0825, so no value
        // is zero either.
        const uint16_t exponent = static_cast<uint16_t>((1 + i % 29) << 10);
        values[i] = static_cast<uint16_t>(sign | exponent | ((i * 37) & 0x3ff));
    }
    return values;
}

// Takes the raw handle so that asking adds no reference of its own. The count stays 0 if the query
// fails.
cl_uint referenceCount(cl_mem memory)
{
    cl_uint count = 0;
    clGetMemObjectInfo(memory, CL_MEM_REFERENCE_COUNT, sizeof(count), &count, nullptr);
    return count;
}

// The event is passed by reference because a copied wrapper would retain it and raise the number
// being measured.
cl_uint referenceCount(const cl::Event& event)
{
    return event.getInfo<CL_EVENT_REFERENCE_COUNT>();
}

// One open context for the whole suite, so its program is built once per run.
class Storage : public testing::Test
{
protected:
    static void SetUpTestSuite() { shared = IxaIspTest::openSuiteHandle("storage_test", storageKernels); }
    static void TearDownTestSuite() { shared.reset(); }

    void SetUp() override
    {
        // This has to come before shared is dereferenced on the next line.
        IXAISP_REQUIRE_OPENCL();
        context = shared->context;
    }

    // Goes through the context as a caller would, so that exceptions thrown during creation reach
    // failureText in the tests. Null data leaves the storage without initial pixels.
    std::shared_ptr<ImageContext_OpenCl> make(const Format& format, uint32_t flags, const void* data = nullptr)
    {
        return castTo<ImageContext_OpenCl>(context->createImageContext(format, data, flags));
    }

    std::shared_ptr<ImageContext_Cpu> makeHost(const Format& format, const void* data)
    {
        return castTo<ImageContext_Cpu>(shared->handle->getContext("Cpu")->createImageContext(format, data, 0));
    }

    // Owned by the suite and released in TearDownTestSuite, so the OpenCL objects go before static
    // destructors run at process exit.
    static std::unique_ptr<OpenClTestHandle> shared;
    std::shared_ptr<Context_OpenCl> context;
};

std::unique_ptr<OpenClTestHandle> Storage::shared;

// One expected mapping. A null error means the type is supported and order and type hold the
// answer; otherwise they are unused zeros and error is the exact message.
struct TypeCase
{
    uint32_t dataType;
    cl_channel_order order;
    cl_channel_type type;
    const char* error;
};

constexpr const char* components = "Unsupported OpenCL component count";
constexpr const char* noType = "Unsupported OpenCL data type";

// Unknown fails on its component count, while the plain RGB types get past that check and fail on
// the data type. The 565, 555 and 101010 types succeed with three channels because each has a
// packed OpenCL channel type.
const TypeCase typeCases[] = {
    {DataType::Unknown, 0, 0, components},
    {DataType::R8_UNORM, CL_R, CL_UNORM_INT8, nullptr},
    {DataType::R8_SIGNED, CL_R, CL_SIGNED_INT8, nullptr},
    {DataType::R8_UNSIGNED, CL_R, CL_UNSIGNED_INT8, nullptr},
    {DataType::R8_SNORM, CL_R, CL_SNORM_INT8, nullptr},
    {DataType::R16_UNORM, CL_R, CL_UNORM_INT16, nullptr},
    {DataType::R16_SIGNED, CL_R, CL_SIGNED_INT16, nullptr},
    {DataType::R16_UNSIGNED, CL_R, CL_UNSIGNED_INT16, nullptr},
    {DataType::R16_FLOAT, CL_R, CL_HALF_FLOAT, nullptr},
    {DataType::R16_SNORM, CL_R, CL_SNORM_INT16, nullptr},
    {DataType::R32_SIGNED, CL_R, CL_SIGNED_INT32, nullptr},
    {DataType::R32_UNSIGNED, CL_R, CL_UNSIGNED_INT32, nullptr},
    {DataType::R32_FLOAT, CL_R, CL_FLOAT, nullptr},
    {DataType::RG8_UNORM, CL_RG, CL_UNORM_INT8, nullptr},
    {DataType::RG8_SIGNED, CL_RG, CL_SIGNED_INT8, nullptr},
    {DataType::RG8_UNSIGNED, CL_RG, CL_UNSIGNED_INT8, nullptr},
    {DataType::RG8_SNORM, CL_RG, CL_SNORM_INT8, nullptr},
    {DataType::RG16_UNORM, CL_RG, CL_UNORM_INT16, nullptr},
    {DataType::RG16_SIGNED, CL_RG, CL_SIGNED_INT16, nullptr},
    {DataType::RG16_UNSIGNED, CL_RG, CL_UNSIGNED_INT16, nullptr},
    {DataType::RG16_FLOAT, CL_RG, CL_HALF_FLOAT, nullptr},
    {DataType::RG16_SNORM, CL_RG, CL_SNORM_INT16, nullptr},
    {DataType::RG32_SIGNED, CL_RG, CL_SIGNED_INT32, nullptr},
    {DataType::RG32_UNSIGNED, CL_RG, CL_UNSIGNED_INT32, nullptr},
    {DataType::RG32_FLOAT, CL_RG, CL_FLOAT, nullptr},
    {DataType::RGB8_UNORM, 0, 0, noType},
    {DataType::RGB8_SIGNED, 0, 0, noType},
    {DataType::RGB8_UNSIGNED, 0, 0, noType},
    {DataType::RGB8_SNORM, 0, 0, noType},
    {DataType::RGB16_UNORM, 0, 0, noType},
    {DataType::RGB16_SIGNED, 0, 0, noType},
    {DataType::RGB16_UNSIGNED, 0, 0, noType},
    {DataType::RGB16_FLOAT, 0, 0, noType},
    {DataType::RGB16_SNORM, 0, 0, noType},
    {DataType::RGB32_SIGNED, 0, 0, noType},
    {DataType::RGB32_UNSIGNED, 0, 0, noType},
    {DataType::RGB32_FLOAT, 0, 0, noType},
    {DataType::RGBA8_UNORM, CL_RGBA, CL_UNORM_INT8, nullptr},
    {DataType::RGBA8_SIGNED, CL_RGBA, CL_SIGNED_INT8, nullptr},
    {DataType::RGBA8_UNSIGNED, CL_RGBA, CL_UNSIGNED_INT8, nullptr},
    {DataType::RGBA8_SNORM, CL_RGBA, CL_SNORM_INT8, nullptr},
    {DataType::RGBA16_UNORM, CL_RGBA, CL_UNORM_INT16, nullptr},
    {DataType::RGBA16_SIGNED, CL_RGBA, CL_SIGNED_INT16, nullptr},
    {DataType::RGBA16_UNSIGNED, CL_RGBA, CL_UNSIGNED_INT16, nullptr},
    {DataType::RGBA16_FLOAT, CL_RGBA, CL_HALF_FLOAT, nullptr},
    {DataType::RGBA16_SNORM, CL_RGBA, CL_SNORM_INT16, nullptr},
    {DataType::RGBA32_SIGNED, CL_RGBA, CL_SIGNED_INT32, nullptr},
    {DataType::RGBA32_UNSIGNED, CL_RGBA, CL_UNSIGNED_INT32, nullptr},
    {DataType::RGBA32_FLOAT, CL_RGBA, CL_FLOAT, nullptr},
    {DataType::RGB565_UNORM, CL_RGB, CL_UNORM_SHORT_565, nullptr},
    {DataType::RGB555_UNORM, CL_RGB, CL_UNORM_SHORT_555, nullptr},
    {DataType::RGB101010_UNORM, CL_RGB, CL_UNORM_INT_101010, nullptr},
};
// Adding a library data type stops the build until it has a row here. Only the number of rows is
// checked, so the new row must be for the new type and not a repeat.
static_assert(sizeof(typeCases) / sizeof(typeCases[0]) == DataType::Count, "one case per library data type");

TEST(OpenClImageFormat, MapsEveryLibraryDataTypeCheckingTheComponentCountFirst)
{
    for (const TypeCase& c : typeCases) {
        SCOPED_TRACE(dataTypeName(c.dataType));
        if (c.error != nullptr) {
            EXPECT_EQ(failureText([&] { OpenClImageFormat::toClImageFormat(c.dataType); }), c.error);
            continue;
        }
        const cl_image_format format = OpenClImageFormat::toClImageFormat(c.dataType);
        EXPECT_EQ(format.image_channel_order, c.order);
        EXPECT_EQ(format.image_channel_data_type, c.type);
    }
}

TEST_F(Storage, ImageStorageTakesTheDevicesFormatOrFourChannelsForAMissingTwoChannelOrder)
{
    std::vector<cl::ImageFormat> supported;
    // The expectations below are worked out from what this device reports, so the test can run on
    // devices with and without two-channel formats.
    context->getClContext().getSupportedImageFormats(CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, &supported);
    auto deviceHas = [&supported](cl_channel_order order, cl_channel_type type) {
        for (const cl::ImageFormat& entry : supported) {
            if (entry.image_channel_order == order && entry.image_channel_data_type == type) {
                return true;
            }
        }
        return false;
    };
    // Counts the types that should be held with more channels than requested, for the total
    // checked after the loop.
    int widened = 0;
    for (const TypeCase& c : typeCases) {
        SCOPED_TRACE(dataTypeName(c.dataType));
        const Format format = Format::packed2d(8, 4, c.dataType);
        if (c.error != nullptr) {
            // An Unknown type is no valid format at all.
            const char* expected = c.dataType == DataType::Unknown ? "Invalid image format" : c.error;
            EXPECT_EQ(failureText([&] { make(format, 0); }), expected);
            continue;
        }
        cl_channel_order order = c.order;
        bool wider = false;
        // One-channel half floats are expected as four channels even when the device lists CL_R
        // for them, so this test comes before the lookup in the supported list.
        if (c.order == CL_R && c.type == CL_HALF_FLOAT) {
            order = CL_RGBA;
            wider = true;
            ++widened;
        } else if (!deviceHas(c.order, c.type)) {
            // Only a missing two-channel order may be replaced, and only if the device has four
            // channels of the same channel type. Any other missing format has to be refused.
            if (c.order != CL_RG || !deviceHas(CL_RGBA, c.type)) {
                EXPECT_EQ(failureText([&] { make(format, 0); }), "Unsupported OpenCL image format");
                continue;
            }
            order = CL_RGBA;
            wider = true;
            ++widened;
        }
        std::shared_ptr<ImageContext_OpenCl> storage = make(format, 0);
        // The storage goes on reporting the format that was asked for, even when the image behind
        // it has four channels; isWidened is how a caller can tell the two apart.
        EXPECT_EQ(storage->getFormat(), format);
        EXPECT_EQ(storage->isWidened(), wider);
        const cl_image_format held = storage->getImage().getImageInfo<CL_IMAGE_FORMAT>();
        EXPECT_EQ(held.image_channel_order, order);
        EXPECT_EQ(held.image_channel_data_type, c.type);
        EXPECT_EQ(storage->getImage().getImageInfo<CL_IMAGE_WIDTH>(), 8u);
        EXPECT_EQ(storage->getImage().getImageInfo<CL_IMAGE_HEIGHT>(), 4u);
    }
    // On a device without two-channel half floats the total is fixed: the table's 12 two-channel
    // types plus R16_FLOAT make 13. This guards against the loop passing because it took some
    // other branch.
    if (!deviceHas(CL_RG, CL_HALF_FLOAT)) {
        EXPECT_EQ(widened, 13) << "every two-channel type and the one-channel half type are held as four channels";
    }
}

TEST_F(Storage, PlanarImageWithoutDataBecomesPackedWithRescaledStrides)
{
    // Each plane row uses 8 bytes and is padded to 16. Packing four channels together multiplies
    // both strides by four, so the pixel stride goes from 1 to 4 and the row stride from 16 to 64,
    // with the padding kept in proportion.
    Format planar = Format::planar2d(8, 4, DataType::RGBA8_UNORM);
    planar.setStride(1, 16);
    ASSERT_EQ(planar.dataLayout(), DataLayout::Planar);
    std::shared_ptr<ImageContext_OpenCl> storage = make(planar, 0);
    EXPECT_EQ(storage->getFormat().dataLayout(), DataLayout::Packed);
    EXPECT_EQ(storage->getFormat().rowStride(), 64u);
    EXPECT_EQ(storage->getFormat().pixelStride(), 4u);
    EXPECT_EQ(storage->getImage().getImageInfo<CL_IMAGE_WIDTH>(), 8u);

    // The same format is refused once pixels come with it, because an image cannot take separate
    // planes without repacking them.
    const std::vector<uint8_t> pixels(planar.byteSize(), 1);
    EXPECT_EQ(failureText([&] { make(planar, 0, pixels.data()); }), "Planar formats with data are not supported");
    // A buffer keeps the layout it was given.
    EXPECT_EQ(make(planar, ImageContext_OpenCl::BufferFlag)->getFormat().dataLayout(), DataLayout::Planar);
}

TEST_F(Storage, OneRowFormatIsAOneDimensionalImage)
{
    Format row = Format::packed2d(16, 1, DataType::RGBA16_UNORM);
    // Zero makes the 16 by 1 format count as one-dimensional, which the assertion confirms.
    // Without that precondition the image type check below would prove nothing about 1D images.
    row.setDimensions(0);
    ASSERT_EQ(row.dimensions(), 1u);
    const std::vector<uint8_t> pixels = pattern(row.byteSize(), 5);
    std::shared_ptr<ImageContext_OpenCl> storage = make(row, 0, pixels.data());
    EXPECT_EQ(storage->getMemory().getInfo<CL_MEM_TYPE>(), static_cast<cl_mem_object_type>(CL_MEM_OBJECT_IMAGE1D));
    std::vector<uint8_t> back(row.byteSize());
    storage->read(back.data());
    EXPECT_EQ(back, pixels);
}

TEST_F(Storage, TwoChannelHostCopiesRoundTripInEveryDimensionCount)
{
    Format row = Format::packed2d(16, 1, DataType::RG16_UNORM);
    row.setDimensions(0);
    // Five two-byte pixels use 10 of the 12 bytes in a row, leaving two bytes of padding for the
    // transfers to step over.
    Format padded = Format::packed2d(5, 3, DataType::RG8_UNORM);
    padded.setStride(1, 12);
    const Format formats[] = {row, padded, Format::packed3d(4, 3, 2, DataType::RG32_SIGNED)};
    for (const Format& format : formats) {
        SCOPED_TRACE(format.dimensions());
        const std::vector<uint8_t> pixels = pattern(format.byteSize(), 21);
        // Made from the pixels, then written again and read back.
        std::shared_ptr<ImageContext_OpenCl> storage = make(format, 0, pixels.data());
        std::vector<uint8_t> back(format.byteSize());
        storage->read(back.data());
        // Rows of all slices are walked as one sequence, 3 * 2 = 6 for the 3D format. Only the
        // used bytes are compared, since padding need not survive: in the padded format row 1
        // covers bytes 12 to 21.
        for (uint32_t y = 0; y < format.height() * format.depth(); ++y) {
            const size_t start = y * format.rowStride();
            const size_t used = format.width() * format.pixelStride();
            ASSERT_TRUE(std::equal(pixels.begin() + start, pixels.begin() + start + used, back.begin() + start))
                << "row " << y;
        }
        // A second seed makes each byte differ from the first pattern, so a write that did nothing
        // would be noticed.
        const std::vector<uint8_t> other = pattern(format.byteSize(), 77);
        storage->write(other.data());
        storage->read(back.data());
        for (uint32_t y = 0; y < format.height() * format.depth(); ++y) {
            const size_t start = y * format.rowStride();
            const size_t used = format.width() * format.pixelStride();
            ASSERT_TRUE(std::equal(other.begin() + start, other.begin() + start + used, back.begin() + start))
                << "row " << y;
        }
    }
}

TEST_F(Storage, ThreeChannelBytesNeedABufferWhichHoldsEveryByte)
{
    const Format rgb = Format::packed2d(5, 3, DataType::RGB8_UNORM);
    EXPECT_EQ(failureText([&] { make(rgb, 0); }), "Unsupported OpenCL data type");
    std::shared_ptr<ImageContext_OpenCl> storage = make(rgb, ImageContext_OpenCl::BufferFlag);
    EXPECT_TRUE(storage->isBuffer());
    // A buffer has no channel order to satisfy, so the three-byte pixels are stored as they are: 5
    // * 3 * 3 = 45 bytes without widening.
    EXPECT_EQ(storage->getBuffer().getInfo<CL_MEM_SIZE>(), 5u * 3u * 3u);
    EXPECT_EQ(failureText([&] { storage->getImage(); }), "Image is buffer");
    EXPECT_EQ(failureText([&] { make(Format::packed2d(2, 2, DataType::R8_UNORM), 0)->getBuffer(); }),
              "Image is not buffer");

    const std::vector<uint8_t> pixels = pattern(rgb.byteSize(), 9);
    storage->write(pixels.data());
    std::vector<uint8_t> back(rgb.byteSize());
    storage->read(back.data());
    EXPECT_EQ(back, pixels);
}

TEST_F(Storage, StorageTooLargeForTheDeviceIsOutOfMemoryBeforeAnythingIsMade)
{
    const cl::Device device = context->getClDevice(-1);
    // One past the device's own limit, so the size is refused on any device without the test
    // needing a fixed number.
    const uint32_t tooWide = static_cast<uint32_t>(device.getInfo<CL_DEVICE_IMAGE2D_MAX_WIDTH>()) + 1;
    try {
        make(Format::packed2d(tooWide, 2, DataType::R8_UNORM), 0);
        // ADD_FAILURE does not return, so the depth and zero-width checks below still run.
        ADD_FAILURE() << "an image wider than the device allows was made";
    } catch (const Exceptions::OutOfMemory& error) {
        EXPECT_NE(std::string(error.what()).find("image size limit"), std::string::npos) << error.what();
    }
    const uint32_t tooDeep = static_cast<uint32_t>(device.getInfo<CL_DEVICE_IMAGE3D_MAX_DEPTH>()) + 1;
    EXPECT_THROW(make(Format::packed3d(2, 2, tooDeep, DataType::R8_UNORM), 0), Exceptions::OutOfMemory);
    // A zero width is a malformed format rather than a lack of memory, and so gets a different
    // error.
    EXPECT_EQ(failureText([&] { make(Format::packed2d(0, 2, DataType::R8_UNORM), 0); }), "Invalid image format");
}

// One-channel half images are held as four channels (PoCL's kernels write wrong values into its
// one-channel half-float images); two-channel ones wherever the device lacks the order.
TEST_F(Storage, KernelCopiesHalfImagesOfOneAndTwoChannelsThatReadBackEqual)
{
    for (const auto& type : {std::make_pair(DataType::RG16_FLOAT, 2u), std::make_pair(DataType::R16_FLOAT, 1u)}) {
        SCOPED_TRACE(dataTypeName(type.first));
        const Format format = Format::packed2d(16, 8, type.first);
        // One half per channel: 256 values for the two-channel type and 128 for the one-channel
        // type.
        const std::vector<uint16_t> halves = halfPattern(16 * 8 * type.second);
        std::shared_ptr<ImageContext_OpenCl> input = make(format, 0);
        std::shared_ptr<ImageContext_OpenCl> output = make(format, 0);
        input->write(halves.data());

        cl::Kernel kernel = context->getKernel("copy_pixels");
        // Two floats per pixel, 1024 bytes in all. Pixel (3, 2) has index 2 * 16 + 3 = 35 and
        // fills rest[70] and rest[71].
        cl::Buffer rest(context->getClContext(), CL_MEM_READ_WRITE, 16 * 8 * 2 * sizeof(float));
        kernel.setArg(0, input->getImage());
        kernel.setArg(1, output->getImage());
        kernel.setArg(2, rest);
        // This queue is separate from the one behind write, so queue order alone does not put the
        // kernel after the upload; the input's wait list does that.
        cl::CommandQueue queue(context->getClContext(), context->getClDevice(-1));
        cl::Event done;
        queue.enqueueNDRangeKernel(kernel, cl::NullRange, cl::NDRange(16, 8), cl::NullRange, input->waitList(), &done);
        // Both storages take the kernel's event: the output so that its read waits for the result,
        // the input so that a later write does not overtake the kernel still reading it.
        input->setEvent(done);
        output->setEvent(done);

        std::vector<uint16_t> back(halves.size());
        output->read(back.data());
        EXPECT_EQ(back, halves);
        std::vector<float> channels(16 * 8 * 2);
        // No wait list is needed, as this queue runs in order and the kernel was enqueued on it
        // earlier. The blocking read means channels is filled when the call returns.
        queue.enqueueReadBuffer(rest, CL_TRUE, 0, channels.size() * sizeof(float), channels.data());
        // The third channel must read as 0 and the fourth as 1, as a real two-channel image would
        // deliver them. Widened storage therefore has to fill the extra channels with those values
        // and not leave them undefined.
        for (size_t i = 0; i < channels.size(); i += 2) {
            ASSERT_EQ(channels[i], 0.0f) << "pixel " << i / 2;
            ASSERT_EQ(channels[i + 1], 1.0f) << "pixel " << i / 2;
        }
    }
}

TEST_F(Storage, CopyIntoRefusesOtherFlagsOtherSizesAndOtherStorage)
{
    const Format format = Format::packed2d(4, 4, DataType::RGBA8_UNORM);
    std::shared_ptr<ImageContext_OpenCl> image = make(format, 0);
    EXPECT_EQ(failureText([&] { image->copyInto(make(format, ImageContext_OpenCl::BufferFlag)); }),
              "Incompatible flags");
    EXPECT_EQ(failureText([&] { image->copyInto(make(Format::packed2d(4, 2, DataType::RGBA8_UNORM), 0)); }),
              "Incompatible formats");
    const std::vector<uint8_t> pixels(format.byteSize());
    EXPECT_THROW(image->copyInto(makeHost(format, pixels.data())), Exceptions::InvalidCast);
    // The image was made without data and so had no event; still having none shows that the
    // refused copies enqueued nothing on its behalf.
    EXPECT_EQ(image->getEvent()(), nullptr);
}

TEST_F(Storage, CopyIntoGivesTheTargetTheCopysEventAndLeavesTheSourcesAlone)
{
    for (uint32_t flags : {0u, ImageContext_OpenCl::BufferFlag}) {
        SCOPED_TRACE(flags);
        const Format format = Format::packed2d(8, 8, DataType::RG16_FLOAT);
        const std::vector<uint16_t> halves = halfPattern(8 * 8 * 2);
        std::shared_ptr<ImageContext_OpenCl> source = make(format, flags);
        std::shared_ptr<ImageContext_OpenCl> target = make(format, flags);
        source->write(halves.data());
        // Holding a copy of the event keeps its handle alive, so comparing handles later cannot be
        // fooled by a new event that reuses the address.
        const cl::Event sourceEvent = source->getEvent();
        ASSERT_NE(sourceEvent(), nullptr);
        // Gives the target an event of its own first, so the test can tell that the copy replaced
        // it.
        target->clear();
        const cl::Event targetBefore = target->getEvent();

        source->copyInto(target);
        EXPECT_EQ(source->getEvent()(), sourceEvent());
        ASSERT_NE(target->getEvent()(), nullptr);
        EXPECT_NE(target->getEvent()(), targetBefore());
        // The command type shows that the target holds the event of the copy command itself and
        // that buffers and images each use their own kind of copy.
        EXPECT_EQ(target->getEvent().getInfo<CL_EVENT_COMMAND_TYPE>(),
                  static_cast<cl_command_type>(flags != 0 ? CL_COMMAND_COPY_BUFFER : CL_COMMAND_COPY_IMAGE));
        EXPECT_EQ(target->getPendingEvent()(), nullptr);
        std::vector<uint16_t> back(halves.size());
        target->read(back.data());
        EXPECT_EQ(back, halves);

        std::shared_ptr<ImageContext> copy = source->clone();
        EXPECT_EQ(copy->getFormat(), format);
        EXPECT_EQ(copy->getFlags(), flags);
        // Wipes the earlier result. The pattern contains no zero value, so the clone's read has to
        // refill the whole vector to pass.
        std::fill(back.begin(), back.end(), 0);
        copy->read(back.data());
        EXPECT_EQ(back, halves);
    }
}

TEST_F(Storage, CopyIntoWaitsForWhatLastUsedTheTarget)
{
    // The target's last user (a download still reading it, say) is stood in for by a user event;
    // failing it fails every command that waited for it.
    const Format format = Format::packed2d(4, 4, DataType::R32_FLOAT);
    std::shared_ptr<ImageContext_OpenCl> source = make(format, ImageContext_OpenCl::BufferFlag);
    std::shared_ptr<ImageContext_OpenCl> target = make(format, ImageContext_OpenCl::BufferFlag);
    cl::UserEvent lastUse(context->getClContext());
    target->setEvent(lastUse);
    // This must return without waiting for the target's last use, because lastUse is not settled
    // until two steps later.
    source->copyInto(target);
    const cl::Event copy = target->getEvent();
    // A negative status marks the user event as failed, and OpenCL passes the failure on to
    // commands waiting for it. Had the copy ignored the target's event, wait would return normally
    // and the next check would fail.
    lastUse.setStatus(-1);
    EXPECT_THROW(copy.wait(), cl::Error);
    EXPECT_LT(copy.getInfo<CL_EVENT_COMMAND_EXECUTION_STATUS>(), 0);
}

TEST_F(Storage, BufferReadWaitsForAnUploadHeldByAUserEvent)
{
    const Format format = Format::packed2d(16, 4, DataType::R16_UNSIGNED);
    // A constant fill makes a read that ran ahead of the upload easy to tell from one that waited.
    const std::vector<uint8_t> before(format.byteSize(), 0x11);
    const std::vector<uint8_t> uploaded = pattern(format.byteSize(), 3);
    std::shared_ptr<ImageContext_OpenCl> storage = make(format, ImageContext_OpenCl::BufferFlag, before.data());

    // An upload on the upload queue that cannot start before the user event completes.
    cl::UserEvent hold(context->getClContext());
    storage->setEvent(hold);
    // The upload waits on hold through waitList and puts its own event into the pending slot;
    // commitEvent then makes that the readiness event. Because the write is non-blocking, uploaded
    // has to stay alive until the upload has finished.
    const cl::CommandQueue uploads = context->getUploadQueue(-1);
    uploads.enqueueWriteBuffer(storage->getBuffer(), CL_FALSE, 0, format.byteSize(), uploaded.data(),
                               storage->waitList(), storage->pendingEventSlot());
    storage->commitEvent();
    // Another queue is about to wait on this upload's event, and OpenCL requires the queue that
    // owns the event to be flushed for that.
    uploads.flush();
    const cl_mem memory = storage->getBuffer()();
    // Taken after the upload was enqueued, so any reference held by that command is already part
    // of the baseline and only the read can raise the count.
    const cl_uint memoryReferences = referenceCount(memory);

    std::vector<uint8_t> back(format.byteSize());
    // The read blocks until the upload is done, and the upload cannot start until this thread
    // completes hold. Calling read here directly would therefore never return.
    std::thread reader([&] { storage->read(back.data()); });
    // A command holds a reference on the memory it reads: once the read holds one, it is enqueued
    // behind the upload, which may go.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (referenceCount(memory) <= memoryReferences && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    // This is an EXPECT on purpose: returning early would leave hold incomplete and destroy a
    // thread that is still joinable, which ends the process.
    EXPECT_GT(referenceCount(memory), memoryReferences) << "no read was enqueued";
    hold.setStatus(CL_COMPLETE);
    reader.join();
    EXPECT_EQ(back, uploaded);
}

TEST_F(Storage, SwapMemoryHandsBackThePreviousObjectAndKeepsFormatAndEvents)
{
    for (uint32_t flags : {0u, ImageContext_OpenCl::BufferFlag}) {
        SCOPED_TRACE(flags);
        const Format format = Format::packed2d(4, 4, DataType::RGBA8_UNORM);
        std::shared_ptr<ImageContext_OpenCl> storage = make(format, flags);
        std::shared_ptr<ImageContext_OpenCl> other = make(format, flags);
        const cl_mem first = storage->getMemory()();
        const cl_mem second = other->getMemory()();
        storage->clear();
        const cl::Event event = storage->getEvent();

        // The handle shares the second object with other. After the swap it carries the storage's
        // first object, so the caller ends up owning what was replaced.
        cl::Memory handle = other->getMemory();
        storage->swapMemory(handle);
        EXPECT_EQ(handle(), first);
        EXPECT_EQ(storage->getMemory()(), second);
        EXPECT_EQ(flags != 0 ? storage->getBuffer()() : storage->getImage()(), second);
        EXPECT_EQ(storage->getFormat(), format);
        EXPECT_EQ(storage->getEvent()(), event());

        storage->swapMemory(handle);
        EXPECT_EQ(handle(), second);
        EXPECT_EQ(storage->getMemory()(), first);

        // A null handle is refused before anything changes, so the storage still has its first
        // object afterwards.
        cl::Memory none;
        EXPECT_EQ(failureText([&] { storage->swapMemory(none); }), "Cannot swap null memory");
        EXPECT_EQ(storage->getMemory()(), first);
    }
}

TEST_F(Storage, ClearZeroesBuffersOfAnyByteSizeAndImages)
{
    struct Case
    {
        Format format;
        uint32_t flags;
    };
    // The first two buffers hold 9 and 6 bytes, which are not multiples of four, so a clear that
    // fills in four-byte units would miss bytes or overrun. The last two images may be held with
    // four channels.
    const Case cases[] = {
        {Format::packed2d(3, 3, DataType::R8_UNORM), ImageContext_OpenCl::BufferFlag},
        {Format::packed2d(3, 1, DataType::R16_UNORM), ImageContext_OpenCl::BufferFlag},
        {Format::packed2d(4, 4, DataType::RGBA32_FLOAT), ImageContext_OpenCl::BufferFlag},
        {Format::packed2d(4, 4, DataType::RGBA8_UNORM), 0},
        {Format::packed2d(4, 4, DataType::R32_SIGNED), 0},
        {Format::packed2d(4, 4, DataType::RG16_UNSIGNED), 0},
        {Format::packed2d(4, 4, DataType::RG16_FLOAT), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(dataTypeName(c.format.dataType()) + (c.flags != 0 ? " buffer" : " image"));
        // The storage starts as 0xA5 and the result vector as 0xFF, so neither a skipped clear nor
        // a skipped read can look like zeros.
        const std::vector<uint8_t> pixels(c.format.byteSize(), 0xA5);
        std::shared_ptr<ImageContext_OpenCl> storage = make(c.format, c.flags, pixels.data());
        const cl::Event written = storage->getEvent();
        storage->clear();
        EXPECT_NE(storage->getEvent()(), written());
        std::vector<uint8_t> back(c.format.byteSize(), 0xFF);
        storage->read(back.data());
        EXPECT_EQ(back, std::vector<uint8_t>(c.format.byteSize(), 0));
    }
}

TEST_F(Storage, HostCopiesComeOnlyFromHostStorage)
{
    const Format planar = Format::planar2d(4, 2, DataType::RGBA8_UNORM);
    std::vector<uint8_t> planes(planar.byteSize());
    for (size_t channel = 0; channel < 4; ++channel) {
        for (size_t pixel = 0; pixel < 8; ++pixel) {
            // The value encodes its position: channel 2 of pixel 3 is byte 19 of the planes with
            // value 35, and after packing the same value must be at byte 3 * 4 + 2 = 14.
            planes[channel * 8 + pixel] = static_cast<uint8_t>(16 * channel + pixel);
        }
    }
    std::shared_ptr<ImageContext_Cpu> host = makeHost(planar, planes.data());
    std::shared_ptr<ImageContext_OpenCl> image = make(planar, 0);
    std::shared_ptr<ImageContext_OpenCl> buffer = make(planar, ImageContext_OpenCl::BufferFlag);
    EXPECT_TRUE(image->canCopyFrom(*host));
    EXPECT_FALSE(image->canCopyFrom(*buffer));
    EXPECT_FALSE(image->canCopyTo(*host));

    // A buffer takes the planes as they are; an image needs the host to pack them first.
    buffer->copyFrom(*host);
    std::vector<uint8_t> back(planar.byteSize());
    buffer->read(back.data());
    EXPECT_EQ(back, planes);
    // Packing changes the host storage itself, as the next check shows. The buffer copy therefore
    // has to come first, while the host still holds planes.
    image->copyFrom(*host);
    EXPECT_EQ(host->getFormat().dataLayout(), DataLayout::Packed);
    image->read(back.data());
    for (size_t pixel = 0; pixel < 8; ++pixel) {
        for (size_t channel = 0; channel < 4; ++channel) {
            ASSERT_EQ(back[pixel * 4 + channel], 16 * channel + pixel) << pixel << " " << channel;
        }
    }

    EXPECT_THROW(image->copyFrom(*buffer), Exceptions::NotSupported);
    EXPECT_THROW(image->copyTo(*host), Exceptions::NotSupported);
    // Sixteen bytes are exactly the 2 by 2 RGBA8 image, so this host copy is valid in itself and
    // is refused because its size differs from the target's.
    const std::vector<uint8_t> small(16);
    EXPECT_THROW(image->copyFrom(*makeHost(Format::packed2d(2, 2, DataType::RGBA8_UNORM), small.data())),
                 Exceptions::NotSupported);
}

TEST_F(Storage, ReadinessEventIsSetCommittedAndHandedOutAsAOneElementWaitList)
{
    std::shared_ptr<ImageContext_OpenCl> storage = make(Format::packed2d(4, 4, DataType::R8_UNORM), 0);
    // With no event the wait list is a null pointer, which OpenCL enqueue calls take to mean that
    // there is nothing to wait for.
    EXPECT_EQ(storage->waitList(), nullptr);
    EXPECT_EQ(storage->getEvent()(), nullptr);

    cl::UserEvent ready(context->getClContext());
    ready.setStatus(CL_COMPLETE);
    storage->setEvent(ready);
    ASSERT_NE(storage->waitList(), nullptr);
    ASSERT_EQ(storage->waitList()->size(), 1u);
    EXPECT_EQ(storage->waitList()->front()(), ready());
    EXPECT_EQ(storage->getEvent()(), ready());

    // The slot is separate from the readiness event so that one enqueue call can wait on the old
    // event while writing the new one. Until commitEvent the old event stays in force; the commit
    // moves the new one over and empties the slot.
    cl::UserEvent next(context->getClContext());
    next.setStatus(CL_COMPLETE);
    *storage->pendingEventSlot() = next;
    EXPECT_EQ(storage->getPendingEvent()(), next());
    EXPECT_EQ(storage->getEvent()(), ready());
    storage->commitEvent();
    EXPECT_EQ(storage->getEvent()(), next());
    EXPECT_EQ(storage->getPendingEvent()(), nullptr);

    // Nothing pending leaves the readiness event in place; setting none clears it.
    storage->commitEvent();
    EXPECT_EQ(storage->getEvent()(), next());
    storage->setEvent(cl::Event());
    EXPECT_EQ(storage->waitList(), nullptr);
}

TEST_F(Storage, AdoptedMemoryIsSharedAndDroppedWithTheEventWhenTheStorageGoes)
{
    const Format format = Format::packed2d(8, 8, DataType::RG8_UNORM);
    cl::Image2D frame(context->getClContext(), CL_MEM_READ_WRITE, cl::ImageFormat(CL_RGBA, CL_UNORM_INT8), 8, 8);
    cl::UserEvent ready(context->getClContext());
    ready.setStatus(CL_COMPLETE);
    // Both baselines are taken before the storage exists, so the counts inside the block show what
    // it holds and the counts after it show that it let go.
    const cl_uint memoryReferences = referenceCount(frame());
    const cl_uint eventReferences = referenceCount(ready);
    {
        std::shared_ptr<ImageContext_OpenCl> storage =
            castTo<ImageContext_OpenCl>(context->createImageContextFromMemory(format, frame(), 0));
        storage->setEvent(ready);
        EXPECT_EQ(storage->getMemory()(), frame());
        // The exact number of memory references is left open, but the storage must add at least
        // one; for the event, exactly one more is expected.
        EXPECT_GT(referenceCount(frame()), memoryReferences);
        EXPECT_EQ(referenceCount(ready), eventReferences + 1);
    }
    EXPECT_EQ(referenceCount(frame()), memoryReferences);
    EXPECT_EQ(referenceCount(ready), eventReferences);

    // The frame holds four channels, so the storage repacks the two-channel host pixels.
    std::shared_ptr<ImageContext_OpenCl> storage =
        castTo<ImageContext_OpenCl>(context->createImageContextFromMemory(format, frame(), 0));
    EXPECT_TRUE(storage->isWidened());
    const std::vector<uint8_t> pixels = pattern(format.byteSize(), 1);
    storage->write(pixels.data());
    std::vector<uint8_t> back(format.byteSize());
    storage->read(back.data());
    EXPECT_EQ(back, pixels);
    // Reads the frame directly, bypassing the storage, to see its real four-channel content. Seed
    // 1 gives host bytes 1, 8, 15, so the frame must begin 1, 8, 0, 255, 15: each two-byte pixel
    // is followed by a zero and a full alpha.
    std::vector<uint8_t> four(8 * 8 * 4);
    cl::CommandQueue queue(context->getClContext(), context->getClDevice(-1));
    queue.enqueueReadImage(frame, CL_TRUE, {0, 0, 0}, {8, 8, 1}, 0, 0, four.data(), storage->waitList());
    EXPECT_EQ(four[0], pixels[0]);
    EXPECT_EQ(four[1], pixels[1]);
    EXPECT_EQ(four[2], 0);
    EXPECT_EQ(four[3], 0xff);
    EXPECT_EQ(four[4], pixels[2]);

    // Adopted memory counts as data that is already there, so a planar format is refused with the
    // same message as a planar image made from pixels.
    EXPECT_EQ(failureText([&] {
                  context->createImageContextFromMemory(Format::planar2d(8, 8, DataType::RGBA8_UNORM), frame(), 0);
              }),
              "Planar formats with data are not supported");
}

} // namespace
