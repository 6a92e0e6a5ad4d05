#pragma once

// The decode engine's road for one part, for the fuzzers: the decoder context the engine makes
// (one CPU thread here) with its full- and half-resolution configurations, and a part started,
// checked against its plane, decoded, collected and copied into the plane in the engine's order.
// What must hold on that road aborts the run: a part that passed the check decodes to exactly its
// plane, and a failed decode says why.
#include "CmptoPlaneCheck.h"
#include "J2kDecoder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

class J2kPartDecoding
{
public:
    enum Outcome
    {
        NotAStream, // the header could not be read, or it has more than one component
        Refused,    // not the image of the plane
        Failed,     // decoded with an error
        Decoded     // copied into the plane
    };

    static J2kPartDecoding& instance()
    {
        // Made once for the run, as the engine's context is made once for the process.
        static J2kPartDecoding* decoding = new J2kPartDecoding;
        return *decoding;
    }

    // planeWidth x planeHeight: the frame's plane, decoded level (0 full, 1 half) levels lower.
    // checked: the engine's plane check stands in front of the layer; without it the layer must
    // refuse by itself what it cannot hold.
    Outcome decode(const uint8_t* stream, size_t length, uint32_t planeWidth, uint32_t planeHeight, int level,
                   bool checked = true)
    {
        if (cmpto_j2k_dec_ctx_is_saturated(context, 1, 0) != 0) {
            std::abort();
        }
        Image image;
        void* tag = nullptr;
        if (cmpto_j2k_dec_img_create(context, &image.img) != 0 ||
            cmpto_j2k_dec_img_set_cstream(image.img, stream, length, keepCodeStream) != 0 ||
            cmpto_j2k_dec_img_allocate_custom_data(image.img, 40, &tag) != 0) {
            std::abort();
        }
        std::memset(tag, 0, 40);
        cmpto_j2k_dec_img_info info{};
        const bool read =
            length > 0 && cmpto_j2k_dec_cstream_get_img_info(stream, length, &info) == 0 && info.component_count == 1;
        const bool fits = read && CmptoPlaneCheck::mismatch(info, planeWidth, planeHeight, level).empty();
        if (checked && !fits) {
            return read ? Refused : NotAStream;
        }
        if (length == 0) {
            return NotAStream;
        }
        if (cmpto_j2k_dec_img_decode(image.img, configs[level & 1]) != 0) {
            std::abort();
        }
        cmpto_j2k_dec_img* done = nullptr;
        int status = -1;
        if (cmpto_j2k_dec_ctx_get_decoded_img(context, 1, &done, &status) != 0 || done != image.img) {
            std::abort();
        }
        const char* error = nullptr;
        if (cmpto_j2k_dec_img_get_error(done, &error) != 0 || !error || (status != 0 && !*error)) {
            std::abort();
        }
        if (status != 0) {
            return Failed;
        }
        const void* samples = nullptr;
        size_t bytes = 0;
        if (cmpto_j2k_dec_img_get_samples(done, &samples, &bytes) != 0 || !samples) {
            std::abort();
        }
        const size_t planeBytes = size_t(planeWidth) * planeHeight * sizeof(uint16_t);
        if (fits && bytes != planeBytes) {
            std::abort();
        }
        plane.resize(planeBytes / sizeof(uint16_t));
        std::memcpy(plane.data(), samples, std::min(bytes, planeBytes));
        return Decoded;
    }

private:
    J2kPartDecoding()
    {
        if (cmpto_j2k_dec_ctx_cfg_create(&contextConfig) != 0 ||
            cmpto_j2k_dec_ctx_cfg_add_cpu(contextConfig, 1, 0, 0) != 0 ||
            cmpto_j2k_dec_ctx_cfg_set_img_limit(contextConfig, 0) != 0 ||
            cmpto_j2k_dec_ctx_create(contextConfig, &context) != 0) {
            std::abort();
        }
        for (int level = 0; level < 2; ++level) {
            configs[level] = CmptoPlaneCheck::createDecodeConfig(context, level);
            if (configs[level] == nullptr) {
                std::abort();
            }
        }
    }

    // The engine owns the bytes; the layer only lets go of them.
    static void keepCodeStream(const void*, size_t) {}

    // An image that did not go into the decoder, or came back from it, is destroyed.
    struct Image
    {
        ~Image()
        {
            if (img) {
                cmpto_j2k_dec_img_destroy(img);
            }
        }
        cmpto_j2k_dec_img* img = nullptr;
    };

    cmpto_j2k_dec_ctx_cfg* contextConfig = nullptr;
    cmpto_j2k_dec_ctx* context = nullptr;
    cmpto_j2k_dec_cfg* configs[2] = {nullptr, nullptr};
    // The part's plane, reused from input to input as the pool's frames are.
    std::vector<uint16_t> plane;
};
