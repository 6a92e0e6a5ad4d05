/*
 * Supplies byte buffers for tests and decodes code-streams held in memory. The fixture reader and
 * the record builder produce plain byte vectors, and the work-buffer helper pads such a vector to
 * a fixed size. Decoding gives OpenJPEG three callbacks that share one cursor over the caller's
 * bytes, so nothing is copied or written to disk beforehand. The library's error text gathers in
 * the caller's string, and samples are handed over only when the whole decode succeeded.
 */
#include "J2kTestSupport.h"

#include <gtest/gtest.h>
#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace j2ktest {

std::vector<uint8_t> referenceFile(const std::string& name)
{
    const std::string path = std::string(J2K_REFERENCE_DIR) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << "no fixture " << path << " (made by the j2k_reference_fixtures test)";
    return bytes;
}

// Records longer than the buffer are cut at its end, so the result has the same size for any
// input.
std::vector<uint8_t> workBuffer(const std::vector<uint8_t>& records)
{
    std::vector<uint8_t> buffer(workBufferSize, 0xFF);
    std::copy_n(records.begin(), std::min(records.size(), buffer.size()), buffer.begin());
    return buffer;
}

std::vector<uint8_t> records(const std::vector<Record>& list, bool terminated)
{
    std::vector<uint8_t> out;
    for (const Record& r : list) {
        out.push_back(uint8_t(r.block));
        // The length is split over two bytes: its bits from 8 up go above the six bits of the pass
        // number, the low eight follow. Length 300 with pass 5 gives 69, then 44. A pass must stay
        // below 64 and a length below 1024 to fit.
        out.push_back(uint8_t(((r.length >> 8) << 6) | r.pass));
        out.push_back(uint8_t(r.length & 0xFF));
        for (int i = 0; i < r.length; ++i) {
            // The mask keeps pattern bytes at 127 or less, so no data byte can be 0xFF.
            out.push_back(uint8_t((r.block * 31 + r.length * 7 + i * 13) & 0x7F));
        }
    }
    if (terminated) {
        // Three zero bytes, the size of a record header, close the list; without them the output
        // ends at the last data byte.
        out.insert(out.end(), {0, 0, 0});
    }
    return out;
}

namespace {

// The bytes stay the caller's; pos is kept between 0 and size by the callbacks.
struct MemoryStream
{
    const uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

OPJ_SIZE_T readBytes(void* buffer, OPJ_SIZE_T n, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    if (s->pos >= s->size) {
        // OpenJPEG takes -1 as the end of the stream. A short read is allowed before that: with 10
        // bytes left, a request for 64 returns 10, and the next call returns -1.
        return OPJ_SIZE_T(-1);
    }
    const std::size_t count = std::min<std::size_t>(n, s->size - s->pos);
    std::memcpy(buffer, s->data + s->pos, count);
    s->pos += count;
    return count;
}

OPJ_OFF_T skipBytes(OPJ_OFF_T n, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    const OPJ_OFF_T room = OPJ_OFF_T(s->size - s->pos);
    // The step is held inside the buffer in both directions. At position 90 of 100, a skip of 20
    // moves 10 and a skip of -95 moves -90.
    const OPJ_OFF_T step = std::max<OPJ_OFF_T>(std::min(n, room), -OPJ_OFF_T(s->pos));
    s->pos = std::size_t(OPJ_OFF_T(s->pos) + step);
    return step;
}

OPJ_BOOL seekBytes(OPJ_OFF_T n, void* user)
{
    auto* s = static_cast<MemoryStream*>(user);
    // Seeking to exactly the size is accepted; a refused seek leaves the position as it was.
    if (n < 0 || std::size_t(n) > s->size) {
        return OPJ_FALSE;
    }
    s->pos = std::size_t(n);
    return OPJ_TRUE;
}

void keepMessage(const char* message, void* user)
{
    *static_cast<std::string*>(user) += message;
}

} // namespace

bool decode(const uint8_t* data, std::size_t size, std::vector<uint16_t>& samples, int& width, int& height,
            std::string& error)
{
    MemoryStream memory{data, size, 0};
    opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_TRUE);
    // No free function is given because the cursor lives on this function's stack, so the stream
    // must be destroyed before returning.
    opj_stream_set_user_data(stream, &memory, nullptr);
    opj_stream_set_user_data_length(stream, size);
    opj_stream_set_read_function(stream, readBytes);
    opj_stream_set_skip_function(stream, skipBytes);
    opj_stream_set_seek_function(stream, seekBytes);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_set_error_handler(codec, keepMessage, &error);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t* image = nullptr;
    // The chain stops at the first failing step, and the order is the one OpenJPEG needs: setup,
    // header, data, end.
    bool ok = opj_setup_decoder(codec, &parameters) && opj_decoder_set_strict_mode(codec, OPJ_TRUE) &&
              opj_read_header(stream, codec, &image) && opj_decode(codec, stream, image) &&
              opj_end_decompress(codec, stream);
    if (ok && image->numcomps != 1) {
        error += "not one component";
        ok = false;
    }
    if (ok) {
        const opj_image_comp_t& c = image->comps[0];
        width = int(c.w);
        height = int(c.h);
        samples.resize(std::size_t(c.w) * c.h);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = uint16_t(c.data[i]);
        }
    }
    // Outside the success branch, because a header can have created the image before a later step
    // failed.
    if (image) {
        opj_image_destroy(image);
    }
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return ok;
}

} // namespace j2ktest
