/*
 * Decodes JPEG 2000 code-streams with OpenJPEG behind an asynchronous C interface. A context owns
 * worker threads and a queue: cmpto_j2k_dec_img_decode puts an image in, a worker runs decodeImage
 * on it and moves it to the finished list, and cmpto_j2k_dec_ctx_get_decoded_img hands it back. An
 * image is held either by its creator or by the context, and its state says which. Stopping a
 * context wakes whoever waits on it, and destroying it joins the workers before anything is freed.
 * The device lists, the default limit and the hold on decoding are process-wide state set through
 * the j2kdecodertest functions.
 */
#include "J2kDecoder.h"
#include "J2kDecoderTestSeam.h"
#include "J2kMainHeader.h"

#include <openjpeg.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>

namespace {

constexpr int defaultImageBound = 128;

// The seams' state; guarded by seamMutex, the hold flag also by holdMutex for its waiters.
std::mutex seamMutex;
bool devicesSet = false;
j2kdecodertest::DeviceList devices;
// The image bound for contexts whose configuration sets none; 0 falls back to defaultImageBound.
// It is read when a context is created, so a later change leaves existing contexts as they are.
int defaultLimit = 0;

std::mutex holdMutex;
std::condition_variable holdChanged;
// While true, a worker that has taken an image waits before decoding it, so the image stays in
// flight and unfinished.
bool held = false;

// Returns a copy, so that a query works on one consistent list after the lock is gone, even if
// setDevices runs meanwhile.
j2kdecodertest::DeviceList currentDevices()
{
    std::lock_guard<std::mutex> lock(seamMutex);
    return devicesSet ? devices : j2kdecodertest::DeviceList();
}

// A code-stream read in place by OpenJPEG.
struct MemoryStream
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Stays within 0 .. size: reads and skips are cut to what is left and seeks beyond the end are
    // refused, so size - position cannot wrap around.
    size_t position = 0;
};

OPJ_SIZE_T readStream(void* buffer, OPJ_SIZE_T bytes, void* user)
{
    auto* stream = static_cast<MemoryStream*>(user);
    const size_t left = stream->size - stream->position;
    if (left == 0) {
        // OpenJPEG takes -1, not 0, as the end of the stream.
        return static_cast<OPJ_SIZE_T>(-1);
    }
    const size_t count = std::min<size_t>(left, bytes);
    std::memcpy(buffer, stream->data + stream->position, count);
    stream->position += count;
    return count;
}

// Moves as far as the stream allows and returns the signed distance moved. With 10 bytes and the
// position at 8, a skip of 5 moves to 10 and returns 2, while a skip of -20 moves to 0 and returns
// -8.
OPJ_OFF_T skipStream(OPJ_OFF_T bytes, void* user)
{
    auto* stream = static_cast<MemoryStream*>(user);
    if (bytes < 0) {
        const size_t back = std::min<size_t>(stream->position, size_t(-bytes));
        stream->position -= back;
        return -OPJ_OFF_T(back);
    }
    const size_t forward = std::min<size_t>(stream->size - stream->position, size_t(bytes));
    stream->position += forward;
    return OPJ_OFF_T(forward);
}

OPJ_BOOL seekStream(OPJ_OFF_T offset, void* user)
{
    auto* stream = static_cast<MemoryStream*>(user);
    // An offset equal to the size is accepted; the next read then reports the end.
    if (offset < 0 || size_t(offset) > stream->size) {
        return OPJ_FALSE;
    }
    stream->position = size_t(offset);
    return OPJ_TRUE;
}

opj_stream_t* openStream(MemoryStream& memory)
{
    // A buffer no larger than the code-stream: OpenJPEG would otherwise allocate a megabyte.
    const size_t buffer = std::clamp<size_t>(memory.size, 1, OPJ_J2K_STREAM_CHUNK_SIZE);
    opj_stream_t* stream = opj_stream_create(buffer, OPJ_TRUE);
    if (!stream) {
        return nullptr;
    }
    // The null free function leaves the memory with its owner. The stream keeps this address, so
    // the MemoryStream must outlive it and must not move.
    opj_stream_set_user_data(stream, &memory, nullptr);
    // OpenJPEG works out the bytes left in the stream from this length.
    opj_stream_set_user_data_length(stream, memory.size);
    opj_stream_set_read_function(stream, readStream);
    opj_stream_set_skip_function(stream, skipStream);
    opj_stream_set_seek_function(stream, seekStream);
    return stream;
}

// Collects OpenJPEG's error messages one after the other. The size is tested before the append, so
// the last message may carry the text past 4096 characters, after which it grows no more.
void keepMessage(const char* text, void* user)
{
    auto* error = static_cast<std::string*>(user);
    if (error->size() < 4096) {
        error->append(text);
    }
}

void dropMessage(const char*, void*) {}

// A decoder and the stream it reads, released together.
struct Decoder
{
    // On the calling thread alone: OpenJPEG's own threads for one code-stream of the camera's
    // planes cost an eighth more CPU for a tenth less time, and a set has images enough to keep
    // every core busy one image each.
    explicit Decoder(const uint8_t* data, size_t size, std::string* error)
    {
        memory.data = data;
        memory.size = size;
        codec = opj_create_decompress(OPJ_CODEC_J2K);
        if (!codec) {
            // Giving up here or further down leaves codec or stream null, and readHeader tests
            // both, so a failed set-up shows up as a header that cannot be read.
            return;
        }
        opj_set_error_handler(codec, error ? keepMessage : dropMessage, error);
        opj_set_warning_handler(codec, dropMessage, nullptr);
        opj_set_info_handler(codec, dropMessage, nullptr);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        // In strict mode OpenJPEG fails on a truncated code-stream instead of returning what it
        // could decode.
        if (!opj_setup_decoder(codec, &parameters) || !opj_decoder_set_strict_mode(codec, OPJ_TRUE)) {
            return;
        }
        stream = openStream(memory);
    }
    ~Decoder()
    {
        if (image) {
            opj_image_destroy(image);
        }
        if (stream) {
            opj_stream_destroy(stream);
        }
        if (codec) {
            opj_destroy_codec(codec);
        }
    }
    // The stream points at this object's memory member and the destructor frees three raw handles,
    // so a copy would read through the original and free them twice.
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // The test of image guards against a header call that succeeds without producing one.
    bool readHeader() { return codec && stream && opj_read_header(stream, codec, &image) && image; }

    MemoryStream memory;
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
};

} // namespace

struct cmpto_j2k_dec_ctx_cfg
{
    // cmpto_j2k_dec_ctx_create only counts these for its threads; addedDevices shows them as they
    // were added.
    std::vector<j2kdecodertest::AddedDevice> devices;
    // 0 leaves the choice to the default in force when the context is created.
    int imageLimit = 0;
};

struct cmpto_j2k_dec_cfg
{
    // cmpto_j2k_dec_img_decode refuses a configuration whose context is not the image's own.
    cmpto_j2k_dec_ctx* ctx = nullptr;
    cmpto_j2k_dec_comp_format format{0, CMPTO_J2K_DEC_SAMPLE_UINT16, 0, 1, 0, 16, 0, 1, 1};
    int reduction = 0;
};

struct cmpto_j2k_dec_img
{
    // Changed under the context's mutex: cmpto_j2k_dec_img_decode sets InContext and
    // cmpto_j2k_dec_ctx_get_decoded_img sets Owned again. In between, a worker may be writing
    // samples, error and status without a lock.
    enum State
    {
        Owned, // by its creator: may be set up, decoded or destroyed
        InContext
    };
    cmpto_j2k_dec_ctx* ctx = nullptr;
    // Borrowed, not copied: the bytes must stay valid and unchanged until the decode is over.
    const uint8_t* data = nullptr;
    size_t size = 0;
    cmpto_j2k_dec_release_fn release = nullptr;
    // The caller's own bytes, which travel with the image and which the decode does not touch.
    std::vector<uint8_t> custom;
    // What the decode was asked for, copied so that the configuration may go meanwhile.
    cmpto_j2k_dec_comp_format format{};
    int reduction = 0;
    // Not value-initialised: every sample is written by the decode.
    std::unique_ptr<uint16_t[]> samples;
    size_t sampleCount = 0;
    std::string error;
    // 0 after a successful decode, but also before the first one, which is why
    // cmpto_j2k_dec_img_get_samples tests sampleCount too.
    int status = 0;
    State state = Owned;
};

// Guarded by mutex: the queues, the image set, the counts and the stop flag's changes.
struct cmpto_j2k_dec_ctx
{
    std::mutex mutex;
    // Wakes workers for a queued image or a stop; done wakes callers waiting for a finished image
    // or a stop.
    std::condition_variable work;
    std::condition_variable done;
    std::deque<cmpto_j2k_dec_img*> queue;
    std::deque<cmpto_j2k_dec_img*> finished;
    // The images created on this context and not yet destroyed, whoever holds them at the moment.
    // Destroying the context frees those that remain.
    std::set<cmpto_j2k_dec_img*> images;
    // Atomic because waitWhileHeld reads it under holdMutex rather than under mutex.
    std::atomic<bool> stopped{false};
    // Counts an image from its accepted decode until it is handed back, so finished images nobody
    // has fetched still take up places under the limit.
    int inFlight = 0;
    int limit = defaultImageBound;
    std::vector<std::thread> workers;
    // Workers that have set themselves up; the context is handed out once all have.
    int readyWorkers = 0;
    std::condition_variable workerReady;
};

namespace {

// Also returns when the context stops; otherwise cmpto_j2k_dec_ctx_destroy would wait for ever to
// join a worker that is held here.
void waitWhileHeld(const cmpto_j2k_dec_ctx* ctx)
{
    std::unique_lock<std::mutex> lock(holdMutex);
    holdChanged.wait(lock, [ctx] { return !held || ctx->stopped.load(); });
}

// What this layer decodes at most: OpenJPEG keeps some ten kilobytes of records for every tile
// and component from the header on, and decodes every component of a tile at once.
constexpr uint64_t maxTileComponents = 1024;
constexpr std::size_t maxComponents = J2kMainHeader::keptComponents;
constexpr uint32_t maxPrecision = 16;

// The format may use up to four conversions, each of them %llu, since the numbers are passed as
// unsigned long long. Arguments without a conversion are ignored, and a longer line is cut at 255
// characters.
std::string text(const char* format, uint64_t a, uint64_t b = 0, uint64_t c = 0, uint64_t d = 0)
{
    char line[256];
    std::snprintf(line, sizeof(line), format, static_cast<unsigned long long>(a), static_cast<unsigned long long>(b),
                  static_cast<unsigned long long>(c), static_cast<unsigned long long>(d));
    return line;
}

// Empty when the declared image decodes into the configured plane; else why not.
std::string misfit(const J2kMainHeader& header, const cmpto_j2k_dec_comp_format& format, uint32_t reduction)
{
    // A negative component counts as 0, as it does in decodeImage, so that both look at the same
    // one.
    const std::size_t component = std::size_t(std::max(format.component, 0));
    if (component >= header.componentCount) {
        return text("the code-stream has no component %llu", component);
    }
    // The loop below indexes header.components by this count, so it has to be bounded first.
    if (header.componentCount > maxComponents) {
        return text("the code-stream has %llu components, more than %llu", header.componentCount, maxComponents);
    }
    // With 6 resolutions, reductions of 0 to 5 pass and 6 is refused. A header that gives 0
    // resolutions skips this test.
    if (header.resolutionLevels > 0 && reduction >= header.resolutionLevels) {
        return text("the code-stream has %llu resolutions, %llu are to be dropped", header.resolutionLevels, reduction);
    }
    // Every component is checked, not just the wanted one, because OpenJPEG decodes them all.
    for (std::size_t c = 0; c < header.componentCount; ++c) {
        const uint64_t width = header.imageRegion(c, reduction).width();
        const uint64_t height = header.imageRegion(c, reduction).height();
        if (header.components[c].precision > maxPrecision) {
            return text("component %llu has %llu bits, more than %llu", c, header.components[c].precision,
                        maxPrecision);
        }
        // The format gives no separate number of rows, so row_samples bounds both sides: an image
        // of 3000 x 4000 needs a row_samples of at least 4000.
        if (width == 0 || height == 0 || width > format.row_samples || height > format.row_samples) {
            return text("the code-stream decodes to %llu x %llu samples, the plane holds %llu x %llu", width, height,
                        format.row_samples, format.row_samples);
        }
    }
    if (header.tileCount() * header.componentCount > maxTileComponents) {
        return text("the code-stream declares %llu tiles of %llu components, more than %llu", header.tileCount(),
                    header.componentCount, maxTileComponents);
    }
    return std::string();
}

// OpenJPEG hands a tile's samples over in the narrowest of one or two bytes that holds them (four
// above sixteen bits, which this layer refuses).
std::size_t sampleBytes(uint32_t precision)
{
    return precision <= 8 ? 1 : 2;
}

// target = source clamped to 0 .. top, row by row into rows of targetStride samples.
template <class Sample>
void clampRows(const uint8_t* bytes, uint64_t width, uint64_t height, OPJ_INT32 top, uint16_t* target,
               uint64_t targetStride)
{
    const auto* source = reinterpret_cast<const Sample*>(bytes);
    for (uint64_t row = 0; row < height; ++row) {
        // Source rows follow each other at the tile's width, while target rows lie a whole plane's
        // width apart, so a tile fills just its own rectangle.
        const Sample* in = source + row * width;
        uint16_t* out = target + row * targetStride;
        for (uint64_t i = 0; i < width; ++i) {
            // Widened to 32 bits before comparing, so that negative samples and values up to 65535
            // both keep their sign. With a top of 4095, -3 becomes 0 and 5000 becomes 4095.
            const OPJ_INT32 v = in[i];
            out[i] = uint16_t(v < 0 ? 0 : (v > top ? top : v));
        }
    }
}

// Decodes the image's code-stream into packed, clamped 16-bit samples; sets status and error. The
// header is read first, so that an image the configured plane cannot hold is refused before
// OpenJPEG allocates anything for it; then the tiles are decoded one by one into the samples, so
// that a stream which ends early but well-formed is found out by the tiles it lacks.
void decodeImage(cmpto_j2k_dec_img* img)
{
    // Drops the results of an earlier decode of the same image. The status starts out as a
    // failure, so that each early return below reports one; 0 is set at the very end.
    img->samples.reset();
    img->sampleCount = 0;
    img->error.clear();
    img->status = CMPTO_J2K_DEC_BAD_CODESTREAM;
    const uint32_t reduction = uint32_t(img->reduction);
    J2kMainHeader header;
    if (!J2kMainHeader::read(img->data, img->size, header, &img->error)) {
        return;
    }
    img->error = misfit(header, img->format, reduction);
    if (!img->error.empty()) {
        return;
    }
    // From here OpenJPEG's own messages gather in img->error, and the fallback texts below are
    // used only where it gave none.
    Decoder decoder(img->data, img->size, &img->error);
    // The resolution factor can be set only once the header has been read, and must be set before
    // the first tile.
    if (!decoder.readHeader() || (reduction > 0 && !opj_set_decoded_resolution_factor(decoder.codec, reduction))) {
        if (img->error.empty()) {
            img->error = "the code-stream's header could not be read";
        }
        return;
    }
    const std::size_t component = std::size_t(std::max(img->format.component, 0));
    const J2kMainHeader::Component& wanted = header.components[component];
    // The plane is given in the coordinates of the reduced component, whose origin need not be 0;
    // the target offset below subtracts it.
    const J2kMainHeader::Region plane = header.imageRegion(component, reduction);
    const size_t count = size_t(plane.width() * plane.height());
    // A bit depth of 12 gives a top of 4095 and one of 16 gives 65535; the shift by 16 still fits
    // in 32 bits.
    const int bits = int(std::clamp<uint64_t>(img->format.bit_depth, 1, 16));
    const OPJ_INT32 top = (OPJ_INT32(1) << bits) - 1;
    // Every sample is written: the tiles cover the plane, and a stream that lacks one fails.
    std::unique_ptr<uint16_t[]> samples(new uint16_t[std::max<size_t>(count, 1)]);
    std::vector<uint8_t> tileData;
    // Marks the tiles met so far. As a repeated tile is refused, decodedTiles counts different
    // tiles, and comparing it with tileCount after the loop is enough to find one missing.
    std::vector<bool> seen(size_t(header.tileCount()), false);
    uint64_t decodedTiles = 0;
    for (;;) {
        OPJ_UINT32 tile = 0;
        OPJ_UINT32 dataSize = 0;
        OPJ_INT32 tx0 = 0, ty0 = 0, tx1 = 0, ty1 = 0;
        OPJ_UINT32 components = 0;
        OPJ_BOOL more = OPJ_FALSE;
        if (!opj_read_tile_header(decoder.codec, decoder.stream, &tile, &dataSize, &tx0, &ty0, &tx1, &ty1, &components,
                                  &more)) {
            if (img->error.empty()) {
                img->error = "a tile header could not be read";
            }
            return;
        }
        // OpenJPEG reports the end of the tiles through this flag, with the call itself
        // succeeding.
        if (!more) {
            break;
        }
        // Tested before the tile number is used for seen or tileRegion, which rely on it being in
        // range.
        if (tile >= seen.size() || seen[tile] || components != header.componentCount) {
            img->error = text("tile %llu is not one the header declares", tile);
            return;
        }
        // The tile's samples, component after component, as this layer places them.
        std::vector<J2kMainHeader::Region> regions;
        uint64_t expected = 0;
        for (std::size_t c = 0; c < header.componentCount; ++c) {
            regions.push_back(header.tileRegion(c, tile, reduction));
            // A region of 512 x 256 samples takes 131072 bytes at 8 bits and 262144 at 12 bits.
            expected += regions.back().width() * regions.back().height() * sampleBytes(header.components[c].precision);
        }
        // The offsets worked out below depend on this layout, so a tile of another size is refused
        // rather than read at the wrong places.
        if (expected != dataSize) {
            img->error = text("tile %llu holds %llu bytes of samples, not %llu", tile, dataSize, expected);
            return;
        }
        tileData.resize(dataSize);
        if (!opj_decode_tile_data(decoder.codec, tile, tileData.data(), dataSize, decoder.stream)) {
            if (img->error.empty()) {
                img->error = text("tile %llu could not be decoded", tile);
            }
            return;
        }
        const uint8_t* bytes = tileData.data();
        // Steps over the samples of the components that come before the wanted one.
        for (std::size_t c = 0; c < component; ++c) {
            bytes += regions[c].width() * regions[c].height() * sampleBytes(header.components[c].precision);
        }
        const J2kMainHeader::Region& region = regions[component];
        // For a plane 1000 samples wide starting at 0, 0, a tile region starting at x 512, y 256
        // begins at sample 256 * 1000 + 512 = 256512.
        uint16_t* target = samples.get() + (region.y0 - plane.y0) * plane.width() + (region.x0 - plane.x0);
        // The sample type has to match both the width and the sign OpenJPEG wrote, or negative
        // samples would be read as large positive ones and clamped to top instead of 0.
        if (sampleBytes(wanted.precision) == 1) {
            wanted.isSigned ? clampRows<int8_t>(bytes, region.width(), region.height(), top, target, plane.width())
                            : clampRows<uint8_t>(bytes, region.width(), region.height(), top, target, plane.width());
        } else {
            wanted.isSigned ? clampRows<int16_t>(bytes, region.width(), region.height(), top, target, plane.width())
                            : clampRows<uint16_t>(bytes, region.width(), region.height(), top, target, plane.width());
        }
        seen[tile] = true;
        ++decodedTiles;
    }
    if (decodedTiles != header.tileCount()) {
        img->error = text("the code-stream holds %llu of its %llu tiles", decodedTiles, header.tileCount());
        return;
    }
    // Reads what follows the last tile, so a stream with a damaged end fails although all its
    // tiles were decoded.
    if (!opj_end_decompress(decoder.codec, decoder.stream)) {
        if (img->error.empty()) {
            img->error = "the code-stream does not end as it should";
        }
        return;
    }
    // The samples reach the image only here, so a failed decode leaves it with none rather than
    // with a partly filled plane.
    img->samples = std::move(samples);
    img->sampleCount = count;
    img->status = 0;
}

// Decoding runs ahead of the frames' development, which needs every core while its kernels run
// and leaves cores idle between them: at a lower priority the workers take those idle cores
// rather than stretching the kernels, and still get their share when the machine is full. On
// Linux the priority is the calling thread's own.
void runBehindTheCaller()
{
    pthread_setname_np(pthread_self(), j2kdecodertest::workerThreadName);
    // -1 is a valid nice value as well as getpriority's error result; only an errno cleared
    // beforehand tells them apart.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    if (errno == 0) {
        // 19 is the lowest priority there is. The result is not checked: if the call fails, the
        // worker runs on at the priority it has.
        setpriority(PRIO_PROCESS, 0, std::min(nice + j2kdecodertest::workerNiceStep, 19));
    }
}

void workerLoop(cmpto_j2k_dec_ctx* ctx)
{
    runBehindTheCaller();
    {
        std::lock_guard<std::mutex> lock(ctx->mutex);
        // Counted under the mutex, so that cmpto_j2k_dec_ctx_create cannot miss the change between
        // its test and its wait.
        ++ctx->readyWorkers;
    }
    ctx->workerReady.notify_all();
    for (;;) {
        cmpto_j2k_dec_img* img = nullptr;
        {
            std::unique_lock<std::mutex> lock(ctx->mutex);
            ctx->work.wait(lock, [ctx] { return ctx->stopped.load() || !ctx->queue.empty(); });
            // Tested before the queue is used, so images still queued when the context stops are
            // not decoded.
            if (ctx->stopped) {
                return;
            }
            img = ctx->queue.front();
            ctx->queue.pop_front();
        }
        waitWhileHeld(ctx);
        // Runs without the mutex, so other workers and callers go on meanwhile. The image has left
        // the queue, so no other worker can take it.
        decodeImage(img);
        {
            std::lock_guard<std::mutex> lock(ctx->mutex);
            // Images are listed in the order they finish, which with several workers may differ
            // from the order they were queued in.
            ctx->finished.push_back(img);
        }
        ctx->done.notify_one();
    }
}

// May be called twice, as when a stop is followed by a destroy. It only signals and does not wait
// for the workers; nothing sets stopped back.
void stopContext(cmpto_j2k_dec_ctx* ctx)
{
    {
        std::lock_guard<std::mutex> lock(ctx->mutex);
        ctx->stopped = true;
    }
    ctx->work.notify_all();
    ctx->done.notify_all();
    {
        // Passing through holdMutex keeps the wake-up from being lost: without it a worker in
        // waitWhileHeld could read stopped as false, miss the notification and then sleep.
        std::lock_guard<std::mutex> lock(holdMutex);
    }
    holdChanged.notify_all();
}

cmpto_j2k_dec_version_info makeVersion()
{
    cmpto_j2k_dec_version_info version{};
    version.major = 2;
    version.minor = 5;
    version.patch = 0;
    // The record was zeroed above, so leaving out the last byte keeps the name terminated.
    std::strncpy(version.name, "OpenJPEG decoder layer", sizeof(version.name) - 1);
    return version;
}

} // namespace

const cmpto_j2k_dec_version_info* cmpto_j2k_dec_get_version()
{
    // One record per thread, so that a reader never sees another caller's update half done.
    thread_local cmpto_j2k_dec_version_info version = makeVersion();
    // Refreshed on each call, because setDevices may have changed the list since. The record
    // belongs to the calling thread and must not be used after that thread ends.
    version.flags = currentDevices().cpuAllowed ? 1u : 0u;
    return &version;
}

int cmpto_j2k_dec_ctx_cfg_create(cmpto_j2k_dec_ctx_cfg** cfg)
{
    if (!cfg) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    *cfg = new cmpto_j2k_dec_ctx_cfg;
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_ctx_cfg_destroy(cmpto_j2k_dec_ctx_cfg* cfg)
{
    if (!cfg) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    // A context copies what it needs from its configuration, so this may be called as soon as the
    // context exists.
    delete cfg;
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_opencl_get_platform_count(int* count)
{
    if (!count) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    *count = int(currentDevices().openClPlatforms.size());
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_opencl_get_platform_info(int platform, cmpto_j2k_dec_opencl_platform_info* info)
{
    const j2kdecodertest::DeviceList list = currentDevices();
    if (!info || platform < 0 || size_t(platform) >= list.openClPlatforms.size() ||
        platform == list.failingPlatformQuery) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    std::memset(info, 0, sizeof(*info));
    std::snprintf(info->name, sizeof(info->name), "platform %d", platform);
    info->device_count = int32_t(list.openClPlatforms[size_t(platform)].size());
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_opencl_get_device_info(int platform, int device, cmpto_j2k_dec_opencl_device_info* info)
{
    const j2kdecodertest::DeviceList list = currentDevices();
    if (!info || platform < 0 || size_t(platform) >= list.openClPlatforms.size() || device < 0 ||
        size_t(device) >= list.openClPlatforms[size_t(platform)].size()) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    // failingDeviceQuery counts devices across all platforms in order: with two devices on
    // platform 0, device 1 of platform 1 has index 3.
    int index = device;
    for (int p = 0; p < platform; ++p) {
        index += int(list.openClPlatforms[size_t(p)].size());
    }
    if (index == list.failingDeviceQuery) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    const j2kdecodertest::OpenClDevice& entry = list.openClPlatforms[size_t(platform)][size_t(device)];
    std::memset(info, 0, sizeof(*info));
    info->platform_index = platform;
    info->device_index = device;
    info->device_id = entry.deviceId;
    info->usable = entry.usable ? 1u : 0u;
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_cuda_get_info(cmpto_j2k_dec_cuda_info* info)
{
    const j2kdecodertest::DeviceList list = currentDevices();
    if (!info || list.cudaInfoFails) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    std::memset(info, 0, sizeof(*info));
    info->device_count = int32_t(list.cudaDevices.size());
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_cuda_get_device_info(int device, cmpto_j2k_dec_cuda_device_info* info)
{
    const j2kdecodertest::DeviceList list = currentDevices();
    if (!info || device < 0 || size_t(device) >= list.cudaDevices.size()) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    std::memset(info, 0, sizeof(*info));
    // The number comes from the list entry and need not equal the position that was asked for.
    info->device_number = list.cudaDevices[size_t(device)].number;
    info->usable = list.cudaDevices[size_t(device)].usable ? 1u : 0u;
    return CMPTO_J2K_DEC_OK;
}

// Records the handles without using them; for cmpto_j2k_dec_ctx_create the entry means one more
// worker thread. The platform may be null, the device may not.
int cmpto_j2k_dec_ctx_cfg_add_opencl_device(cmpto_j2k_dec_ctx_cfg* cfg, void* platform, void* device,
                                            uint64_t memory_limit, int)
{
    if (!cfg || !device) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    j2kdecodertest::AddedDevice added;
    added.kind = j2kdecodertest::AddedDevice::OpenCl;
    added.platform = platform;
    added.device = device;
    added.memoryLimit = memory_limit;
    cfg->devices.push_back(added);
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_ctx_cfg_add_cuda_device(cmpto_j2k_dec_ctx_cfg* cfg, int device_number, uint64_t memory_limit, int)
{
    if (!cfg || device_number < 0) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    j2kdecodertest::AddedDevice added;
    added.kind = j2kdecodertest::AddedDevice::Cuda;
    // The number is recorded as given and is not looked up in the device list.
    added.cudaNumber = device_number;
    added.memoryLimit = memory_limit;
    cfg->devices.push_back(added);
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_ctx_cfg_add_cpu(cmpto_j2k_dec_ctx_cfg* cfg, int threads, uint64_t memory_limit, int)
{
    // The bound of 256 threads holds for one call; several CPU entries add up.
    if (!cfg || threads < 1 || threads > 256 || !currentDevices().cpuAllowed) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    j2kdecodertest::AddedDevice added;
    added.kind = j2kdecodertest::AddedDevice::Cpu;
    added.threads = threads;
    added.memoryLimit = memory_limit;
    cfg->devices.push_back(added);
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_ctx_cfg_set_img_limit(cmpto_j2k_dec_ctx_cfg* cfg, int limit)
{
    if (!cfg || limit < 0) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    cfg->imageLimit = limit;
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_ctx_create(const cmpto_j2k_dec_ctx_cfg* cfg, cmpto_j2k_dec_ctx** ctx)
{
    if (!cfg || !ctx) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    // This layer decodes on host threads whatever the device: the CPU's threads, one per GPU. It
    // starts the threads it is given, as the library it stands in for does, so that the caller's
    // count is the one that runs.
    int threads = 0;
    // A CPU entry of 8 threads and two GPU entries make 10 workers.
    for (const auto& device : cfg->devices) {
        threads += device.kind == j2kdecodertest::AddedDevice::Cpu ? device.threads : 1;
    }
    if (threads == 0) {
        return CMPTO_J2K_DEC_NO_DEVICE;
    }
    auto* context = new cmpto_j2k_dec_ctx;
    // A limit in the configuration wins over the one set through setDefaultImageLimit, which in
    // turn wins over defaultImageBound.
    if (cfg->imageLimit > 0) {
        context->limit = cfg->imageLimit;
    } else {
        std::lock_guard<std::mutex> lock(seamMutex);
        context->limit = defaultLimit > 0 ? defaultLimit : defaultImageBound;
    }
    for (int i = 0; i < threads; ++i) {
        context->workers.emplace_back(workerLoop, context);
    }
    {
        std::unique_lock<std::mutex> lock(context->mutex);
        // Each worker counts itself after runBehindTheCaller, so names and priorities are settled
        // before the caller gets the context.
        context->workerReady.wait(lock, [context, threads] { return context->readyWorkers == threads; });
    }
    *ctx = context;
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_ctx_stop(cmpto_j2k_dec_ctx* ctx)
{
    if (!ctx) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    // Returns without waiting: a decode under way runs to its end, but its image is no longer
    // handed out.
    stopContext(ctx);
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_ctx_destroy(cmpto_j2k_dec_ctx* ctx)
{
    if (!ctx) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    stopContext(ctx);
    // The workers must be gone before the images are freed, since one may still be writing into
    // its image.
    for (auto& worker : ctx->workers) {
        worker.join();
    }
    // This includes images the caller holds, so pointers to them and to their samples end with the
    // context.
    for (cmpto_j2k_dec_img* img : ctx->images) {
        delete img;
    }
    delete ctx;
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_ctx_is_saturated(cmpto_j2k_dec_ctx* ctx, int images, int)
{
    if (!ctx || images < 0) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    std::lock_guard<std::mutex> lock(ctx->mutex);
    // With a limit of 128 and 126 in flight, asking for 2 more gives 0 and for 3 more gives 1. The
    // answer may be out of date once the lock is released.
    return ctx->stopped || ctx->inFlight + images > ctx->limit ? 1 : 0;
}

int cmpto_j2k_dec_ctx_get_decoded_img(cmpto_j2k_dec_ctx* ctx, int wait, cmpto_j2k_dec_img** img, int* status)
{
    if (!ctx || !img || !status) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    *img = nullptr;
    std::unique_lock<std::mutex> lock(ctx->mutex);
    if (wait) {
        // With nothing in flight this blocks until another thread queues an image that finishes,
        // or stops the context.
        ctx->done.wait(lock, [ctx] { return ctx->stopped.load() || !ctx->finished.empty(); });
    }
    // A stop takes precedence over finished images, which then stay with the context until it is
    // destroyed.
    if (ctx->stopped) {
        return CMPTO_J2K_DEC_STOPPED;
    }
    if (ctx->finished.empty()) {
        // Nothing has finished yet: the call succeeds and leaves the image null, so callers must
        // test it.
        return CMPTO_J2K_DEC_OK;
    }
    cmpto_j2k_dec_img* next = ctx->finished.front();
    ctx->finished.pop_front();
    // The place under the limit becomes free here, not when the decode ends. The return value
    // speaks of this call, the status of the decode itself.
    --ctx->inFlight;
    next->state = cmpto_j2k_dec_img::Owned;
    *img = next;
    *status = next->status;
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_cfg_create(cmpto_j2k_dec_ctx* ctx, cmpto_j2k_dec_cfg** cfg)
{
    if (!ctx || !cfg) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    *cfg = new cmpto_j2k_dec_cfg;
    (*cfg)->ctx = ctx;
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_cfg_destroy(cmpto_j2k_dec_cfg* cfg)
{
    if (!cfg) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    delete cfg;
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_cfg_set_samples_format(cmpto_j2k_dec_cfg* cfg, const cmpto_j2k_dec_comp_format* formats, int count)
{
    // One component as packed unsigned 16-bit samples is what this layer writes.
    if (!cfg || !formats || count != 1 || formats->sample_type != CMPTO_J2K_DEC_SAMPLE_UINT16 ||
        formats->component < 0 || formats->sample_stride != 1 || formats->shift != 0 || formats->bit_depth < 1 ||
        formats->bit_depth > 16) {
        return CMPTO_J2K_DEC_UNSUPPORTED;
    }
    // Copied, so the caller's array may go. Whether the image fits row_samples is found out only
    // by misfit, in the worker.
    cfg->format = *formats;
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_cfg_set_restriction(cmpto_j2k_dec_cfg* cfg, int area_x, int area_y, int area_width, int area_height,
                                      int resolution_reduction, int first_layer, int layer_count, int first_component,
                                      int component_count)
{
    // Whether a stream has that many resolutions to drop is not known here; misfit decides it when
    // the image is decoded.
    if (!cfg || resolution_reduction < 0 || resolution_reduction > 32) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    // Zero means no restriction. Other values are refused rather than ignored, so that nobody gets
    // more of the image than was asked for without noticing.
    if (area_x || area_y || area_width || area_height || first_layer || layer_count || first_component ||
        component_count) {
        return CMPTO_J2K_DEC_UNSUPPORTED;
    }
    cfg->reduction = resolution_reduction;
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_cstream_get_img_info(const void* data, size_t size, cmpto_j2k_dec_img_info* info)
{
    if (!data || size == 0 || !info) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    J2kMainHeader header;
    // Only the main header is parsed, so this needs no context and decodes nothing.
    if (!J2kMainHeader::read(static_cast<const uint8_t*>(data), size, header)) {
        return CMPTO_J2K_DEC_BAD_CODESTREAM;
    }
    // Precision, sign and subsampling are reported for the first component only; the others may
    // differ.
    const J2kMainHeader::Component& first = header.components.front();
    std::memset(info, 0, sizeof(*info));
    info->width = header.width();
    info->height = header.height();
    info->x0 = header.x0;
    info->y0 = header.y0;
    info->tile_width = header.tileWidth;
    info->tile_height = header.tileHeight;
    info->resolution_levels = header.resolutionLevels;
    info->precision = first.precision;
    info->component_count = header.componentCount;
    // The count is 64 bits wide and the field 32, so larger counts are reported as 4294967295
    // instead of wrapping round.
    info->tile_count = uint32_t(std::min<uint64_t>(header.tileCount(), UINT32_MAX));
    info->tile_x0 = header.tileX0;
    info->tile_y0 = header.tileY0;
    info->is_signed = first.isSigned ? 1u : 0u;
    info->subsampling_x = first.dx;
    info->subsampling_y = first.dy;
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_img_create(cmpto_j2k_dec_ctx* ctx, cmpto_j2k_dec_img** img)
{
    if (!ctx || !img) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    auto* image = new cmpto_j2k_dec_img;
    image->ctx = ctx;
    {
        std::lock_guard<std::mutex> lock(ctx->mutex);
        // Registered so that destroying the context also frees images their creator left behind.
        // Creating one takes no place under the limit.
        ctx->images.insert(image);
    }
    *img = image;
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_img_destroy(cmpto_j2k_dec_img* img)
{
    if (!img) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    {
        std::lock_guard<std::mutex> lock(img->ctx->mutex);
        // The queue, a worker or the finished list still holds the pointer, so the image has to be
        // fetched back first.
        if (img->state != cmpto_j2k_dec_img::Owned) {
            return CMPTO_J2K_DEC_WRONG_STATE;
        }
        // Taken out of the set before the delete below, or cmpto_j2k_dec_ctx_destroy would free it
        // a second time.
        img->ctx->images.erase(img);
    }
    // Called after the mutex is released, so a callback that uses the same context does not
    // deadlock.
    if (img->release && img->data) {
        img->release(img->data, img->size);
    }
    delete img;
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_img_set_cstream(cmpto_j2k_dec_img* img, const void* data, size_t size,
                                  cmpto_j2k_dec_release_fn release)
{
    // A null pointer of size 0 is accepted and leaves the image without a stream, which
    // cmpto_j2k_dec_img_decode then refuses.
    if (!img || (!data && size > 0) || img->state != cmpto_j2k_dec_img::Owned) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    img->data = static_cast<const uint8_t*>(data);
    img->size = size;
    img->release = release;
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_img_allocate_custom_data(cmpto_j2k_dec_img* img, size_t size, void** data)
{
    if (!img || !data || size == 0 || size > 65536 || img->state != cmpto_j2k_dec_img::Owned) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    // The bytes start as zero. A second call replaces the contents, and the pointer returned
    // earlier must not be used any more.
    img->custom.assign(size, 0);
    *data = img->custom.data();
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_img_get_custom_data(cmpto_j2k_dec_img* img, void** data, size_t* size)
{
    // The state is not tested: the decode leaves these bytes alone, so they can be reached while
    // the image is in the context.
    if (!img || !data || img->custom.empty()) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    *data = img->custom.data();
    if (size) {
        *size = img->custom.size();
    }
    return CMPTO_J2K_DEC_OK;
}

int cmpto_j2k_dec_img_set_samples_buffer_opencl(cmpto_j2k_dec_img* img, void*, size_t)
{
    // Samples are written to host memory only and fetched through cmpto_j2k_dec_img_get_samples.
    return img ? CMPTO_J2K_DEC_UNSUPPORTED : CMPTO_J2K_DEC_INVALID_ARGUMENT;
}

int cmpto_j2k_dec_img_decode(cmpto_j2k_dec_img* img, cmpto_j2k_dec_cfg* cfg)
{
    if (!img || !cfg || cfg->ctx != img->ctx || !img->data || img->size == 0) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    cmpto_j2k_dec_ctx* ctx = img->ctx;
    {
        std::lock_guard<std::mutex> lock(ctx->mutex);
        if (ctx->stopped) {
            return CMPTO_J2K_DEC_STOPPED;
        }
        // A busy image and a full context give the same answer; cmpto_j2k_dec_ctx_is_saturated can
        // be asked about the latter beforehand.
        if (img->state != cmpto_j2k_dec_img::Owned || ctx->inFlight >= ctx->limit) {
            return CMPTO_J2K_DEC_WRONG_STATE;
        }
        // The request is copied before the image is queued, all under one lock, so a worker cannot
        // see an image whose format is not yet set.
        img->format = cfg->format;
        img->reduction = cfg->reduction;
        img->state = cmpto_j2k_dec_img::InContext;
        ++ctx->inFlight;
        ctx->queue.push_back(img);
    }
    ctx->work.notify_one();
    return CMPTO_J2K_DEC_OK;
}

// The samples are packed at the decoded width, not at row_samples, and the size is in bytes: 1000
// samples give 2000. The pointer holds until the image is decoded again or destroyed.
int cmpto_j2k_dec_img_get_samples(cmpto_j2k_dec_img* img, const void** samples, size_t* size)
{
    if (!img || !samples || !size || img->state != cmpto_j2k_dec_img::Owned || img->status != 0 ||
        img->sampleCount == 0) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    *samples = img->samples.get();
    *size = img->sampleCount * sizeof(uint16_t);
    return CMPTO_J2K_DEC_OK;
}

// The text is never null but may be empty. It points into the image, and the next decode clears
// it, so it should be read while the caller holds the image.
int cmpto_j2k_dec_img_get_error(cmpto_j2k_dec_img* img, const char** text)
{
    if (!img || !text) {
        return CMPTO_J2K_DEC_INVALID_ARGUMENT;
    }
    *text = img->error.c_str();
    return CMPTO_J2K_DEC_OK;
}

namespace j2kdecodertest {

void setDevices(const DeviceList* list)
{
    std::lock_guard<std::mutex> lock(seamMutex);
    // Null goes back to the default list; otherwise the list is copied and the caller may discard
    // it.
    devicesSet = list != nullptr;
    devices = list ? *list : DeviceList();
}

std::vector<AddedDevice> addedDevices(const cmpto_j2k_dec_ctx_cfg* cfg)
{
    return cfg ? cfg->devices : std::vector<AddedDevice>();
}

void setDefaultImageLimit(int limit)
{
    std::lock_guard<std::mutex> lock(seamMutex);
    defaultLimit = std::max(limit, 0);
}

// Affects the workers of all contexts. A decode already running is not interrupted; the hold takes
// effect before the next one starts.
void holdDecoding(bool hold)
{
    {
        std::lock_guard<std::mutex> lock(holdMutex);
        held = hold;
    }
    holdChanged.notify_all();
}

} // namespace j2kdecodertest
