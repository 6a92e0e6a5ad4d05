// Copies between device images and tightly packed buffers, one work item per pixel. Buffer
// samples are scaled by maxValueInInv on the way in and by maxValueOut on the way out, rounded at
// one half and saturated, so that no value outside the range wraps around.

// Images of an integer channel type hold the normalised value scaled to the type's range, the way
// a normalised channel type stores it; reading and writing them as floats would be undefined.
// Whole pixels inside the image are read without a sampler, which costs less on CPU devices.
static float4 dataConversionRead(read_only image2d_t image, int2 coord)
{
    switch (get_image_channel_data_type(image)) {
    case CLK_UNSIGNED_INT8:
        return convert_float4(read_imageui(image, coord)) / 255.0f;
    case CLK_UNSIGNED_INT16:
        return convert_float4(read_imageui(image, coord)) / 65535.0f;
    case CLK_UNSIGNED_INT32:
        return convert_float4(read_imageui(image, coord)) / 4294967295.0f;
    case CLK_SIGNED_INT8:
        return convert_float4(read_imagei(image, coord)) / 127.0f;
    case CLK_SIGNED_INT16:
        return convert_float4(read_imagei(image, coord)) / 32767.0f;
    case CLK_SIGNED_INT32:
        return convert_float4(read_imagei(image, coord)) / 2147483647.0f;
    default:
        return read_imagef(image, coord);
    }
}

static void dataConversionWrite(write_only image2d_t image, int2 coord, float4 value)
{
    switch (get_image_channel_data_type(image)) {
    case CLK_UNSIGNED_INT8:
        write_imageui(image, coord, convert_uint4_sat_rte(value * 255.0f));
        break;
    case CLK_UNSIGNED_INT16:
        write_imageui(image, coord, convert_uint4_sat_rte(value * 65535.0f));
        break;
    case CLK_UNSIGNED_INT32:
        write_imageui(image, coord, convert_uint4_sat_rte(value * 4294967295.0f));
        break;
    case CLK_SIGNED_INT8:
        write_imagei(image, coord, convert_int4_sat_rte(value * 127.0f));
        break;
    case CLK_SIGNED_INT16:
        write_imagei(image, coord, convert_int4_sat_rte(value * 32767.0f));
        break;
    case CLK_SIGNED_INT32:
        write_imagei(image, coord, convert_int4_sat_rte(value * 2147483647.0f));
        break;
    default:
        write_imagef(image, coord, value);
        break;
    }
}

kernel void copy_image_to_image(read_only image2d_t source, write_only image2d_t destination, float maxValueInInv,
                                float maxValueOut)
{
    const int2 coord = (int2)(get_global_id(0), get_global_id(1));
    dataConversionWrite(destination, coord, dataConversionRead(source, coord));
}

kernel void copy_RGB32_FLOAT_to_image(global const float* source, write_only image2d_t destination, float maxValueInInv,
                                      float maxValueOut)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const size_t i = 3 * ((size_t)y * get_image_width(destination) + x);
    const float4 value = (float4)(source[i], source[i + 1], source[i + 2], 0.0f) * maxValueInInv;
    dataConversionWrite(destination, (int2)(x, y), value);
}

kernel void copy_RGB16_UNSIGNED_to_image(global const ushort* source, write_only image2d_t destination,
                                         float maxValueInInv, float maxValueOut)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const size_t i = 3 * ((size_t)y * get_image_width(destination) + x);
    const float4 value = (float4)(source[i], source[i + 1], source[i + 2], 0.0f) * maxValueInInv;
    dataConversionWrite(destination, (int2)(x, y), value);
}

kernel void copy_RGB8_UNSIGNED_planar_to_image(global const uchar* source, write_only image2d_t destination,
                                               float maxValueInInv, float maxValueOut)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const size_t plane = (size_t)get_image_width(destination) * get_image_height(destination);
    const size_t i = (size_t)y * get_image_width(destination) + x;
    const float4 value = (float4)(source[i], source[plane + i], source[2 * plane + i], 0.0f) * maxValueInInv;
    dataConversionWrite(destination, (int2)(x, y), value);
}

kernel void copy_RGB16_UNSIGNED_planar_to_image(global const ushort* source, write_only image2d_t destination,
                                                float maxValueInInv, float maxValueOut)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const size_t plane = (size_t)get_image_width(destination) * get_image_height(destination);
    const size_t i = (size_t)y * get_image_width(destination) + x;
    const float4 value = (float4)(source[i], source[plane + i], source[2 * plane + i], 0.0f) * maxValueInInv;
    dataConversionWrite(destination, (int2)(x, y), value);
}

kernel void copy_RGBA16_UNSIGNED_to_image(global const ushort* source, write_only image2d_t destination,
                                          float maxValueInInv, float maxValueOut)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const size_t i = 4 * ((size_t)y * get_image_width(destination) + x);
    const float4 value = convert_float4(vload4(0, source + i)) * maxValueInInv;
    dataConversionWrite(destination, (int2)(x, y), value);
}

kernel void copy_RGBA16_UNSIGNED_planar_to_image(global const ushort* source, write_only image2d_t destination,
                                                 float maxValueInInv, float maxValueOut)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const size_t plane = (size_t)get_image_width(destination) * get_image_height(destination);
    const size_t i = (size_t)y * get_image_width(destination) + x;
    const float4 value =
        (float4)(source[i], source[plane + i], source[2 * plane + i], source[3 * plane + i]) * maxValueInInv;
    dataConversionWrite(destination, (int2)(x, y), value);
}

kernel void copy_image_to_RGB16_UNSIGNED(read_only image2d_t source, global ushort* destination, float maxValueInInv,
                                         float maxValueOut)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const size_t i = 3 * ((size_t)y * get_image_width(source) + x);
    const float4 value = dataConversionRead(source, (int2)(x, y)) * maxValueOut + 0.5f;
    destination[i] = convert_ushort_sat(value.x);
    destination[i + 1] = convert_ushort_sat(value.y);
    destination[i + 2] = convert_ushort_sat(value.z);
}

kernel void copy_image_to_RGB8_UNSIGNED(read_only image2d_t source, global uchar* destination, float maxValueInInv,
                                        float maxValueOut)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const size_t i = 3 * ((size_t)y * get_image_width(source) + x);
    const float4 value = dataConversionRead(source, (int2)(x, y)) * maxValueOut + 0.5f;
    destination[i] = convert_uchar_sat(value.x);
    destination[i + 1] = convert_uchar_sat(value.y);
    destination[i + 2] = convert_uchar_sat(value.z);
}

kernel void copy_image_to_RGB8_UNSIGNED_planar(read_only image2d_t source, global uchar* destination,
                                               float maxValueInInv, float maxValueOut)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const size_t plane = (size_t)get_image_width(source) * get_image_height(source);
    const size_t i = (size_t)y * get_image_width(source) + x;
    const float4 value = dataConversionRead(source, (int2)(x, y)) * maxValueOut + 0.5f;
    destination[i] = convert_uchar_sat(value.x);
    destination[plane + i] = convert_uchar_sat(value.y);
    destination[2 * plane + i] = convert_uchar_sat(value.z);
}

kernel void copy_image_to_RGBA8_UNSIGNED(read_only image2d_t source, global uchar* destination, float maxValueInInv,
                                         float maxValueOut)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const size_t i = 4 * ((size_t)y * get_image_width(source) + x);
    const float4 value = dataConversionRead(source, (int2)(x, y)) * maxValueOut + 0.5f;
    destination[i] = convert_uchar_sat(value.x);
    destination[i + 1] = convert_uchar_sat(value.y);
    destination[i + 2] = convert_uchar_sat(value.z);
    destination[i + 3] = convert_uchar_sat(maxValueOut);
}

kernel void copy_image_to_RGB32_FLOAT(read_only image2d_t source, global float* destination, float maxValueInInv,
                                      float maxValueOut)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const size_t i = 3 * ((size_t)y * get_image_width(source) + x);
    const float4 value = dataConversionRead(source, (int2)(x, y));
    destination[i] = value.x;
    destination[i + 1] = value.y;
    destination[i + 2] = value.z;
}

kernel void copy_image_to_R32_FLOAT(read_only image2d_t source, global float* destination, float maxValueInInv,
                                    float maxValueOut)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    destination[(size_t)y * get_image_width(source) + x] = dataConversionRead(source, (int2)(x, y)).x;
}

kernel void copy_image_to_R16_UNSIGNED(read_only image2d_t source, global ushort* destination, float maxValueInInv,
                                       float maxValueOut)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const float sample = dataConversionRead(source, (int2)(x, y)).x;
    // The read is a call and a switch on a CPU device: behind a barrier, the scaling and the
    // saturating conversion of a row run as vectors.
    barrier(CLK_LOCAL_MEM_FENCE);
    destination[(size_t)y * get_image_width(source) + x] = convert_ushort_sat(sample * maxValueOut + 0.5f);
}
