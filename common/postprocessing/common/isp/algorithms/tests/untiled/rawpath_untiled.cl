// The raw path's kernels as they read whole pixels through a sampler, kept to check the current
// sampler-free reads against; the per-pixel functions run in kernels of their own here.

static float4 oldDataConversionRead(read_only image2d_t image, int2 coord)
{
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_FILTER_NEAREST | CLK_ADDRESS_NONE;
    switch (get_image_channel_data_type(image)) {
    case CLK_UNSIGNED_INT8:
        return convert_float4(read_imageui(image, nearest, coord)) / 255.0f;
    case CLK_UNSIGNED_INT16:
        return convert_float4(read_imageui(image, nearest, coord)) / 65535.0f;
    case CLK_UNSIGNED_INT32:
        return convert_float4(read_imageui(image, nearest, coord)) / 4294967295.0f;
    case CLK_SIGNED_INT8:
        return convert_float4(read_imagei(image, nearest, coord)) / 127.0f;
    case CLK_SIGNED_INT16:
        return convert_float4(read_imagei(image, nearest, coord)) / 32767.0f;
    case CLK_SIGNED_INT32:
        return convert_float4(read_imagei(image, nearest, coord)) / 2147483647.0f;
    default:
        return read_imagef(image, nearest, coord);
    }
}

kernel void oldCopy_image_to_R32_FLOAT(read_only image2d_t source, global float* destination, float maxValueInInv,
                                    float maxValueOut)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    destination[(size_t)y * get_image_width(source) + x] = oldDataConversionRead(source, (int2)(x, y)).x;
}

kernel void oldSeparateComponents(read_only image2d_t input, write_only image2d_t output, int offsetX, int offsetY)
{
    const sampler_t cells = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    float4 cell = read_imagef(input, cells, (int2)(x, y));
    if (offsetY != 0) {
        cell = cell.zwxy;
    }
    if (offsetX != 0) {
        cell = cell.yxwz;
    }
    const int2 at = (int2)(2 * x, 2 * y);
    write_imagef(output, at, (float4)(cell.x, 0.0f, 0.0f, 0.0f));
    write_imagef(output, at + (int2)(1, 0), (float4)(cell.y, 0.0f, 0.0f, 0.0f));
    write_imagef(output, at + (int2)(0, 1), (float4)(cell.z, 0.0f, 0.0f, 0.0f));
    write_imagef(output, at + (int2)(1, 1), (float4)(cell.w, 0.0f, 0.0f, 0.0f));
}

void oldFixedPatternNoise(float4 input, float4* output, read_only image2d_t data, float invReferenceMax)
{
    const sampler_t rows = CLK_NORMALIZED_COORDS_FALSE | CLK_FILTER_NEAREST | CLK_ADDRESS_CLAMP_TO_EDGE;
    const int x = (int)get_global_id(0);
    const float4 gainLow = read_imagef(data, rows, (int2)(x, 0));
    const float4 offsetLow = read_imagef(data, rows, (int2)(x, 1));
    const float4 border = read_imagef(data, rows, (int2)(x, 2)) * invReferenceMax;
    const float4 gainHigh = read_imagef(data, rows, (int2)(x, 3));
    const float4 offsetHigh = read_imagef(data, rows, (int2)(x, 4));
    const float4 low = input * gainLow + offsetLow * invReferenceMax;
    const float4 high = input * gainHigh + offsetHigh * invReferenceMax;
    // A value on the border belongs to the low segment.
    *output = clamp(select(low, high, isgreater(input, border)), 0.0f, 1.0f);
}



void oldInverseEncodingMapping(float4 input, float4* output, read_only image1d_t lookup, int lutSize)
{
    const sampler_t table = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    const float size = (float)lutSize;
    const float4 t = (input * (size - 1.0f) + 0.5f) / size;
    const float4 linear = (float4)(read_imagef(lookup, table, t.x).x, read_imagef(lookup, table, t.y).x,
                                   read_imagef(lookup, table, t.z).x, read_imagef(lookup, table, t.w).x);
    *output = clamp(linear, 0.0f, 1.0f);
}

// A kernel that runs one per-pixel function over an image, its table or data argument of the given
// type, for each form.
#define RAWPATH_RUN(kernelName, function, tableType, valueType)                                                        \
    kernel void kernelName(read_only image2d_t input, write_only image2d_t output, tableType table,                    \
                           valueType value)                                                                            \
    {                                                                                                                  \
        const int2 at = (int2)(get_global_id(0), get_global_id(1));                                                    \
        float4 result;                                                                                                 \
        function(read_imagef(input, at), &result, table, value);                                                       \
        write_imagef(output, at, result);                                                                              \
    }

RAWPATH_RUN(oldFixedPatternNoiseRun, oldFixedPatternNoise, read_only image2d_t, float)
RAWPATH_RUN(fixedPatternNoiseRun, fixedPatternNoise, read_only image2d_t, float)
RAWPATH_RUN(oldInverseEncodingMappingRun, oldInverseEncodingMapping, read_only image1d_t, int)
RAWPATH_RUN(inverseEncodingMappingRun, inverseEncodingMapping, global const float* restrict, int)

#undef RAWPATH_RUN

// The 16-bit output copy as it scaled and converted in the pass of its read, kept to check the
// passes split by a barrier against.
kernel void onePassCopy_image_to_R16_UNSIGNED(read_only image2d_t source, global ushort* destination,
                                              float maxValueInInv, float maxValueOut)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const float value = dataConversionRead(source, (int2)(x, y)).x * maxValueOut + 0.5f;
    destination[(size_t)y * get_image_width(source) + x] = convert_ushort_sat(value);
}
