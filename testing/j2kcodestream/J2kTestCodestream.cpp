/*
 * Makes deterministic sample planes, codes them in memory with OpenJPEG, and decodes code-streams
 * again with the same library. A Plane from testPlane goes into encode, whose bytes
 * referenceDecode can read back. OpenJPEG reaches the memory through stream callbacks: WriteTarget
 * backs the writing ones and ReadSource the reading ones, each holding its own position. There is
 * no global state, so calls do not affect each other. Library messages are discarded, and a
 * failure shows only as an empty result.
 */
#include "J2kTestCodestream.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace j2ktest {

namespace {

struct WriteTarget
{
    QByteArray bytes;
    qint64 position = 0;
};

// Bytes go in at the current position, not at the end, so a write after a seek back replaces what
// is there and leaves the length alone. With 100 bytes held and the position at 10, a write of 4
// replaces bytes 10 to 13; at position 98 it grows the buffer to 102.
OPJ_SIZE_T writeBytes(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* target = static_cast<WriteTarget*>(user);
    const qint64 end = target->position + qint64(count);
    if (end > target->bytes.size()) {
        target->bytes.resize(int(end));
    }
    std::memcpy(target->bytes.data() + target->position, buffer, count);
    target->position = end;
    return count;
}

// Moving past the end grows the buffer at once, so the position stays within the bytes and the
// next write's copy has its start in place.
OPJ_OFF_T skipBytes(OPJ_OFF_T count, void* user)
{
    auto* target = static_cast<WriteTarget*>(user);
    target->position += count;
    if (target->position > target->bytes.size()) {
        target->bytes.resize(int(target->position));
    }
    return count;
}

OPJ_BOOL seekBytes(OPJ_OFF_T offset, void* user)
{
    auto* target = static_cast<WriteTarget*>(user);
    target->position = offset;
    if (target->position > target->bytes.size()) {
        target->bytes.resize(int(target->position));
    }
    return OPJ_TRUE;
}

struct ReadSource
{
    const QByteArray* bytes;
    qint64 position = 0;
};

// A request for more than is left gets a short read: with 10 bytes left, asking for 64 returns 10.
// Only the call after that returns -1, which is OpenJPEG's mark for the end of the stream, so 0
// must not be returned in its place.
OPJ_SIZE_T readBytes(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* source = static_cast<ReadSource*>(user);
    const qint64 left = source->bytes->size() - source->position;
    if (left <= 0) {
        return static_cast<OPJ_SIZE_T>(-1);
    }
    const qint64 n = std::min<qint64>(left, qint64(count));
    std::memcpy(buffer, source->bytes->constData() + source->position, size_t(n));
    source->position += n;
    return OPJ_SIZE_T(n);
}

// Reports the distance really moved, which the clamp can shorten: at position 8 of 10 bytes, a
// skip of 5 moves 2.
OPJ_OFF_T skipRead(OPJ_OFF_T count, void* user)
{
    auto* source = static_cast<ReadSource*>(user);
    const qint64 target = std::clamp<qint64>(source->position + count, 0, source->bytes->size());
    const qint64 moved = target - source->position;
    source->position = target;
    return moved;
}

// An offset equal to the size is accepted, since it is the end position; the next read then
// reports the end.
OPJ_BOOL seekRead(OPJ_OFF_T offset, void* user)
{
    auto* source = static_cast<ReadSource*>(user);
    if (offset < 0 || offset > source->bytes->size()) {
        return OPJ_FALSE;
    }
    source->position = offset;
    return OPJ_TRUE;
}

void quiet(const char*, void*) {}

} // namespace

// The same arguments give the same samples. The noise state runs on through rows and components,
// so changing the loop order or adding a draw changes every later sample. The seed moves the wave
// and the ramp as well as the noise; precision can be at most 16, the width of a sample.
Plane testPlane(int width, int height, int seed, int precision, int components)
{
    Plane plane;
    plane.width = width;
    plane.height = height;
    plane.components = components;
    plane.samples.resize(size_t(width) * size_t(height) * size_t(components));
    const int top = (1 << precision) - 1;
    uint32_t noise = 2463534242u + uint32_t(seed) * 977u;
    size_t i = 0;
    for (int c = 0; c < components; ++c) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // One xorshift step. It would stay at zero for ever if it started there, which is
                // why the start value is a large constant even for seed 0.
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const double wave = std::sin((x + seed * 7) * 0.11) * std::cos((y - seed * 3) * 0.07);
                const double ramp = double(x + y + seed * 13 + c * 50) / double(width + height);
                // With a seed of 0 or more, the gradients stay between 0.15 and 0.95 of top, and
                // the noise adds -20 to 20. At 10 bits that is about 133 to 991, inside the range;
                // at 8 bits the upper end reaches about 262, so the clamp below is needed.
                const double value = top * (0.45 + 0.3 * wave + 0.2 * std::fmod(ramp, 1.0)) + int(noise % 41) - 20;
                plane.samples[i++] = uint16_t(std::clamp(int(value), 0, top));
            }
        }
    }
    return plane;
}

// The samples must fill components x width x height, and options.precision must be the precision
// they were made with: neither is checked here, and a Plane does not record its precision.
QByteArray encode(const Plane& plane, const EncodeOptions& options)
{
    std::vector<opj_image_cmptparm_t> parameters(size_t(plane.components));
    for (auto& p : parameters) {
        std::memset(&p, 0, sizeof(p));
        p.dx = 1;
        p.dy = 1;
        p.w = OPJ_UINT32(plane.width);
        p.h = OPJ_UINT32(plane.height);
        p.prec = OPJ_UINT32(options.precision);
        p.sgnd = 0;
    }
    opj_image_t* image = opj_image_create(OPJ_UINT32(plane.components), parameters.data(),
                                          plane.components == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    if (!image) {
        return QByteArray();
    }
    // The component sizes do not set the area of the image itself; its origin stays at 0, so the
    // far corner equals the plane's size.
    image->x1 = OPJ_UINT32(plane.width);
    image->y1 = OPJ_UINT32(plane.height);
    const size_t count = size_t(plane.width) * size_t(plane.height);
    for (int c = 0; c < plane.components; ++c) {
        for (size_t i = 0; i < count; ++i) {
            image->comps[c].data[i] = plane.samples[size_t(c) * count + i];
        }
    }

    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    cp.numresolution = options.resolutions;
    // 128 x 32 is 4096 samples, the largest code-block area JPEG 2000 allows, so neither side can
    // be doubled without halving the other.
    cp.cblockw_init = 128;
    cp.cblockh_init = 32;
    // 14 is 2 + 4 + 8, one bit for each of the three switches.
    cp.mode = 14;
    cp.irreversible = options.reversible ? 0 : 1;
    cp.prog_order = OPJ_LRCP;
    cp.tcp_numlayers = 1;
    // The rate divides the raw size: 10 on a 1024 x 1024 plane of 10 bits (1,310,720 bytes) aims
    // at about 131,072 bytes. It takes effect through the allocation by rate switched on in the
    // next line.
    cp.tcp_rates[0] = options.rate;
    cp.cp_disto_alloc = 1;
    // No colour transform, even with three components, so component 0 of the code-stream holds the
    // plane's own first component, which is the one referenceDecode returns.
    cp.tcp_mct = 0;
    if (options.tileSize > 0) {
        cp.tile_size_on = OPJ_TRUE;
        cp.cp_tdx = options.tileSize;
        cp.cp_tdy = options.tileSize;
    }

    QByteArray result;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_set_error_handler(codec, quiet, nullptr);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_set_info_handler(codec, quiet, nullptr);
    WriteTarget target;
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    // The target lives on this stack frame and no free function is given, so OpenJPEG does not own
    // it; the stream has to be destroyed before the function returns.
    opj_stream_set_user_data(stream, &target, nullptr);
    opj_stream_set_write_function(stream, writeBytes);
    opj_stream_set_skip_function(stream, skipBytes);
    opj_stream_set_seek_function(stream, seekBytes);
    // The order is fixed by OpenJPEG, and ending the compression flushes what the stream still
    // buffers. The bytes are therefore taken only after all four calls succeed, and a partly
    // written code-stream is not returned.
    if (opj_setup_encoder(codec, &cp, image) && opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
        opj_end_compress(codec, stream)) {
        result = target.bytes;
    }
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return result;
}

// reduce has to be below the number of resolutions: a stream with the default four takes 0 to 3,
// and more makes the decode fail. precision only sets the upper clamp, so it should match the
// coded one; 12-bit samples read with 10 would be cut at 1023.
std::vector<uint16_t> referenceDecode(const QByteArray& codeStream, int reduce, int precision)
{
    std::vector<uint16_t> samples;
    ReadSource source{&codeStream};
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    opj_stream_set_user_data(stream, &source, nullptr);
    // OpenJPEG cannot ask the callbacks how long the data is, so it is told here.
    opj_stream_set_user_data_length(stream, OPJ_UINT64(codeStream.size()));
    opj_stream_set_read_function(stream, readBytes);
    opj_stream_set_skip_function(stream, skipRead);
    opj_stream_set_seek_function(stream, seekRead);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_set_error_handler(codec, quiet, nullptr);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_set_info_handler(codec, quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    parameters.cp_reduce = OPJ_UINT32(reduce);
    opj_image_t* image = nullptr;
    if (opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image) &&
        opj_decode(codec, stream, image) && opj_end_decompress(codec, stream) && image->comps[0].data) {
        const int top = (1 << precision) - 1;
        // The decoded size comes from the component, not from the caller, because dropped levels
        // shrink it: a side of 1024 with reduce 2 becomes 256.
        const size_t count = size_t(image->comps[0].w) * size_t(image->comps[0].h);
        samples.resize(count);
        for (size_t i = 0; i < count; ++i) {
            // Lossy coding can overshoot at both ends, and a negative value would wrap to a large
            // one in 16 bits.
            samples[i] = uint16_t(std::clamp(image->comps[0].data[i], 0, top));
        }
    }
    // The image may exist although a later step failed, once the header was read, so it is
    // released apart from the success path.
    if (image) {
        opj_image_destroy(image);
    }
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return samples;
}

} // namespace j2ktest
