#pragma once

#include <cstddef>
#include <cstdint>

// Our stand-in for the JPEG 2000 decoder library the decode engine calls by name: the same
// entry points and the records whose fields the engine reads, over OpenJPEG. Every call returns
// 0 on success and a negative status otherwise, unless its comment says otherwise.
//
// A context decodes on its own worker threads, one image per thread at a time; images go in with
// cmpto_j2k_dec_img_decode and come back, in the order they finish, from
// cmpto_j2k_dec_ctx_get_decoded_img. Every call may be made from any thread; the context's mutex
// guards its queues, and an image belongs to one side at a time (its owner until decode, the
// context while it is queued or decoding, the collector after it came back).

struct cmpto_j2k_dec_ctx_cfg;
struct cmpto_j2k_dec_ctx;
struct cmpto_j2k_dec_cfg;
struct cmpto_j2k_dec_img;

enum : int
{
    CMPTO_J2K_DEC_OK = 0,
    CMPTO_J2K_DEC_INVALID_ARGUMENT = -1,
    CMPTO_J2K_DEC_UNSUPPORTED = -2,
    CMPTO_J2K_DEC_BAD_CODESTREAM = -3,
    CMPTO_J2K_DEC_STOPPED = -4,
    CMPTO_J2K_DEC_WRONG_STATE = -5,
    CMPTO_J2K_DEC_NO_DEVICE = -6,
};

// Bit 0 of flags: decoding on the CPU is allowed.
struct cmpto_j2k_dec_version_info
{
    int32_t major;
    int32_t minor;
    int32_t patch;
    char name[40];
    uint32_t flags;
    uint8_t reserved[8];
};
static_assert(sizeof(cmpto_j2k_dec_version_info) == 64, "version record");
static_assert(offsetof(cmpto_j2k_dec_version_info, flags) == 52, "version flags");

struct cmpto_j2k_dec_opencl_platform_info
{
    char name[1024];
    int32_t vendor;
    int32_t device_count;
};
static_assert(offsetof(cmpto_j2k_dec_opencl_platform_info, device_count) == 1028, "platform device count");

struct cmpto_j2k_dec_opencl_device_info
{
    int32_t platform_index;
    int32_t device_index;
    void* device_id; // cl_device_id
    char name[1020];
    uint32_t usable;
    uint64_t global_memory;
    uint8_t reserved[8];
};
static_assert(sizeof(cmpto_j2k_dec_opencl_device_info) == 1056, "OpenCL device record");
static_assert(offsetof(cmpto_j2k_dec_opencl_device_info, device_id) == 8, "OpenCL device id");
static_assert(offsetof(cmpto_j2k_dec_opencl_device_info, usable) == 1036, "OpenCL device usable");

struct cmpto_j2k_dec_cuda_info
{
    int32_t driver_version;
    int32_t runtime_version;
    int32_t device_count;
    int32_t reserved;
};
static_assert(offsetof(cmpto_j2k_dec_cuda_info, device_count) == 8, "CUDA device count");

struct cmpto_j2k_dec_cuda_device_info
{
    int32_t device_number;
    char name[256];
    int32_t major;
    int32_t minor;
    uint32_t usable;
    uint64_t global_memory;
    uint8_t reserved[8];
};
static_assert(sizeof(cmpto_j2k_dec_cuda_device_info) == 288, "CUDA device record");
static_assert(offsetof(cmpto_j2k_dec_cuda_device_info, usable) == 268, "CUDA device usable");

// What the main header of a code-stream says. Read without decoding or allocating anything.
struct cmpto_j2k_dec_img_info
{
    uint32_t width;
    uint32_t height;
    uint32_t x0;
    uint32_t y0;
    uint32_t tile_width;
    uint32_t tile_height;
    uint32_t resolution_levels;
    uint32_t precision; // of component 0
    uint32_t component_count;
    uint32_t tile_count;
    uint32_t tile_x0; // origin of the tile grid
    uint32_t tile_y0;
    uint32_t is_signed;     // component 0
    uint32_t subsampling_x; // component 0
    uint32_t subsampling_y;
};
static_assert(offsetof(cmpto_j2k_dec_img_info, component_count) == 32, "component count");

// The output samples of a decode configuration: which component, as what, how many bits.
// Rows are packed at the decoded width. row_samples is the side of the square plane the caller
// decodes into: an image that decodes wider or taller than that, or whose header declares more
// tiles or components than this layer decodes, fails without being decoded.
struct cmpto_j2k_dec_comp_format
{
    int32_t component;
    int32_t sample_type; // CMPTO_J2K_DEC_SAMPLE_UINT16
    uint64_t first_sample;
    uint64_t sample_stride; // 1: packed
    uint64_t row_samples;
    uint64_t bit_depth; // samples are clamped to 0 .. 2^bit_depth - 1
    uint64_t shift;     // 0: the samples as the code-stream holds them
    int32_t subsampling_x;
    int32_t subsampling_y;
};
static_assert(sizeof(cmpto_j2k_dec_comp_format) == 56, "component format record");
enum : int32_t
{
    CMPTO_J2K_DEC_SAMPLE_UINT16 = 2
};

// Called when the image lets go of its code-stream; the caller owns the bytes.
using cmpto_j2k_dec_release_fn = void (*)(const void* data, size_t size);

const cmpto_j2k_dec_version_info* cmpto_j2k_dec_get_version();

int cmpto_j2k_dec_ctx_cfg_create(cmpto_j2k_dec_ctx_cfg** cfg);
int cmpto_j2k_dec_ctx_cfg_destroy(cmpto_j2k_dec_ctx_cfg* cfg);
int cmpto_j2k_dec_opencl_get_platform_count(int* count);
int cmpto_j2k_dec_opencl_get_platform_info(int platform, cmpto_j2k_dec_opencl_platform_info* info);
int cmpto_j2k_dec_opencl_get_device_info(int platform, int device, cmpto_j2k_dec_opencl_device_info* info);
int cmpto_j2k_dec_cuda_get_info(cmpto_j2k_dec_cuda_info* info);
int cmpto_j2k_dec_cuda_get_device_info(int device, cmpto_j2k_dec_cuda_device_info* info);
int cmpto_j2k_dec_ctx_cfg_add_opencl_device(cmpto_j2k_dec_ctx_cfg* cfg, void* platform, void* device,
                                            uint64_t memory_limit, int flags);
int cmpto_j2k_dec_ctx_cfg_add_cuda_device(cmpto_j2k_dec_ctx_cfg* cfg, int device_number, uint64_t memory_limit,
                                          int flags);
// threads: worker threads of the CPU device (1 or more), each decoding one image at a time.
int cmpto_j2k_dec_ctx_cfg_add_cpu(cmpto_j2k_dec_ctx_cfg* cfg, int threads, uint64_t memory_limit, int flags);
// limit: the images that may be in the context at once; 0 for the library's own bound.
int cmpto_j2k_dec_ctx_cfg_set_img_limit(cmpto_j2k_dec_ctx_cfg* cfg, int limit);

// Fails with CMPTO_J2K_DEC_NO_DEVICE when the configuration has no device.
int cmpto_j2k_dec_ctx_create(const cmpto_j2k_dec_ctx_cfg* cfg, cmpto_j2k_dec_ctx** ctx);
// Refuses further images and wakes every collector; images already in are dropped.
int cmpto_j2k_dec_ctx_stop(cmpto_j2k_dec_ctx* ctx);
// Stops the context, ends its workers and frees the images still in it.
int cmpto_j2k_dec_ctx_destroy(cmpto_j2k_dec_ctx* ctx);
// 1 when images more images would exceed the bound, 0 when there is room, negative on error.
int cmpto_j2k_dec_ctx_is_saturated(cmpto_j2k_dec_ctx* ctx, int images, int reserved);
// With wait set, blocks until an image is done or the context stops. status receives 0 for a
// decoded image. CMPTO_J2K_DEC_STOPPED, with a null image, once the context has stopped.
int cmpto_j2k_dec_ctx_get_decoded_img(cmpto_j2k_dec_ctx* ctx, int wait, cmpto_j2k_dec_img** img, int* status);

int cmpto_j2k_dec_cfg_create(cmpto_j2k_dec_ctx* ctx, cmpto_j2k_dec_cfg** cfg);
int cmpto_j2k_dec_cfg_destroy(cmpto_j2k_dec_cfg* cfg);
int cmpto_j2k_dec_cfg_set_samples_format(cmpto_j2k_dec_cfg* cfg, const cmpto_j2k_dec_comp_format* formats, int count);
// Only a lower resolution is supported: every other argument must be 0.
int cmpto_j2k_dec_cfg_set_restriction(cmpto_j2k_dec_cfg* cfg, int area_x, int area_y, int area_width, int area_height,
                                      int resolution_reduction, int first_layer, int layer_count, int first_component,
                                      int component_count);

int cmpto_j2k_dec_cstream_get_img_info(const void* data, size_t size, cmpto_j2k_dec_img_info* info);

int cmpto_j2k_dec_img_create(cmpto_j2k_dec_ctx* ctx, cmpto_j2k_dec_img** img);
// Fails for an image the context holds (decoding, or done and not yet collected).
int cmpto_j2k_dec_img_destroy(cmpto_j2k_dec_img* img);
// The bytes are read in place and must stay valid until the image is destroyed.
int cmpto_j2k_dec_img_set_cstream(cmpto_j2k_dec_img* img, const void* data, size_t size,
                                  cmpto_j2k_dec_release_fn release);
int cmpto_j2k_dec_img_allocate_custom_data(cmpto_j2k_dec_img* img, size_t size, void** data);
// size may be null.
int cmpto_j2k_dec_img_get_custom_data(cmpto_j2k_dec_img* img, void** data, size_t* size);
// Decoding into OpenCL memory: not available in this layer (CMPTO_J2K_DEC_UNSUPPORTED).
int cmpto_j2k_dec_img_set_samples_buffer_opencl(cmpto_j2k_dec_img* img, void* buffer, size_t size);
// Queues the image; a code-stream that does not fit the configuration, or whose tiles are not all
// there, comes back with a non-zero status and its reason (cmpto_j2k_dec_img_get_error).
int cmpto_j2k_dec_img_decode(cmpto_j2k_dec_img* img, cmpto_j2k_dec_cfg* cfg);
// The packed 16-bit samples of a decoded image, owned by the image.
int cmpto_j2k_dec_img_get_samples(cmpto_j2k_dec_img* img, const void** samples, size_t* size);
// The reason a decode failed; empty for a good image. Owned by the image.
int cmpto_j2k_dec_img_get_error(cmpto_j2k_dec_img* img, const char** text);
