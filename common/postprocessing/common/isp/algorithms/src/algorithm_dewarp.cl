// One camera's fisheye image to a latitude-longitude view of its front half, with a roll about a
// pivot; bilinear sampling or a Lanczos filter of fixed size read from a small table.
#ifndef M_PI
#define M_PI 3.141592654
#endif

#define LANCZOS_A 3

float lanczosKernel(float x, float a)
{
    if (x == 0.0f) {
        return 1.0f;
    }
    if (fabs(x) >= a) {
        return 0.0f;
    }
    const float px = (float)M_PI * x;
    return a * sin(px) * sin(px / a) / (px * px);
}

kernel void calculateLanczosKernel(write_only image1d_t lut)
{
    const int i = get_global_id(0);
    const float distance = (float)i / (float)(get_image_width(lut) - 1) * (float)LANCZOS_A;
    write_imagef(lut, i, (float4)(lanczosKernel(distance, (float)LANCZOS_A), 0.0f, 0.0f, 0.0f));
}

// The normalised input position that output pixel (x, y) looks at. The lens is an equidistant
// fisheye whose image width spans 195 degrees; the view spans slightly more than 180 degrees of
// longitude.
static float2 calculateFisheyeCoord(int2 pixel, int2 outputSize, int2 inputSize, float centerX, float centerY,
                                    float roll)
{
    const float pi = (float)M_PI;
    const float fieldOfView = pi * 195.0f / 180.0f;
    const float zoom = 1.015f;
    const float phi = pi * ((float)pixel.y / (float)outputSize.y - 0.5f);
    const float theta = zoom * pi * ((float)pixel.x / (float)outputSize.x - 0.5f);
    const float dx = cos(phi) * sin(theta);
    const float dy = cos(phi) * cos(theta);
    const float dz = sin(phi);
    const float polar = atan2(dz, dx);
    const float fromAxis = atan2(hypot(dx, dz), dy);
    const float width = (float)inputSize.x;
    const float height = (float)inputSize.y;
    const float radius = width * fromAxis / fieldOfView;
    const float u = (0.5f * width + radius * cos(polar)) / width - centerX;
    const float v = (0.5f * height + radius * sin(polar)) / height - centerY;
    const float c = cos(roll);
    const float s = sin(roll);
    return (float2)(u * c + v * s + centerX, -u * s + v * c + centerY);
}

// "fov" is bound for the settings' sake; the projection keeps the lens's fixed field of view.
kernel void dewarpBilinear(read_only image2d_t input, write_only image2d_t output, float centerX, float centerY,
                           float roll, float fov)
{
    const sampler_t linear = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    const int2 pixel = (int2)(get_global_id(0), get_global_id(1));
    const float2 position =
        calculateFisheyeCoord(pixel, get_image_dim(output), get_image_dim(input), centerX, centerY, roll);
    write_imagef(output, pixel, read_imagef(input, linear, position));
}

kernel void dewarpLanczos(read_only image2d_t input, write_only image2d_t output, float centerX, float centerY,
                          float roll, float fov, read_only image1d_t lanczosLut, int lutSize)
{
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_FILTER_NEAREST | CLK_ADDRESS_CLAMP_TO_EDGE;
    const sampler_t table = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    const int2 pixel = (int2)(get_global_id(0), get_global_id(1));
    const int2 inputSize = get_image_dim(input);
    const float2 position =
        calculateFisheyeCoord(pixel, get_image_dim(output), inputSize, centerX, centerY, roll) *
            (float2)(inputSize.x, inputSize.y) -
        0.5f;
    const int2 base = convert_int2_rtz(position) - LANCZOS_A + 1;
    const float scale = (float)(lutSize - 1) / ((float)LANCZOS_A * (float)lutSize);
    const float offset = 0.5f / (float)lutSize;
    float columnWeights[2 * LANCZOS_A];
    float columnTotal = 0.0f;
    for (int i = 0; i < 2 * LANCZOS_A; ++i) {
        columnWeights[i] = read_imagef(lanczosLut, table, fabs(position.x - (float)(base.x + i)) * scale + offset).x;
        columnTotal += columnWeights[i];
    }
    float4 sum = (float4)(0.0f);
    float rowTotal = 0.0f;
    for (int j = 0; j < 2 * LANCZOS_A; ++j) {
        const int y = base.y + j;
        const float rowWeight = read_imagef(lanczosLut, table, fabs(position.y - (float)y) * scale + offset).x;
        float4 row = (float4)(0.0f);
        for (int i = 0; i < 2 * LANCZOS_A; ++i) {
            row += columnWeights[i] * read_imagef(input, nearest, (int2)(base.x + i, y));
        }
        sum += rowWeight * row;
        rowTotal += rowWeight;
    }
    write_imagef(output, pixel, clamp(sum / (columnTotal * rowTotal), 0.0f, 1.0f));
}
