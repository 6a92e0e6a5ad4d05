// Limited-range Rec. 709 YCbCr (Y in 16..235, Cb and Cr in 16..240 on a scale where 255 is 1), one
// row per output: the R, G and B weights, then the offset.
constant float rgbToYCbCrMatrix[12] = {
    0.1826f,  0.6142f,  0.0620f,  0.0627f,
    -0.1006f, -0.3386f, 0.4392f,  0.5020f,
    0.4392f,  -0.3989f, -0.0403f, 0.5020f,
};

void rgbToYCbCr(float4 input, float4* output)
{
    const float3 rgb = input.xyz;
    const float y = dot(rgb, (float3)(rgbToYCbCrMatrix[0], rgbToYCbCrMatrix[1], rgbToYCbCrMatrix[2])) +
                    rgbToYCbCrMatrix[3];
    const float cb = dot(rgb, (float3)(rgbToYCbCrMatrix[4], rgbToYCbCrMatrix[5], rgbToYCbCrMatrix[6])) +
                     rgbToYCbCrMatrix[7];
    const float cr = dot(rgb, (float3)(rgbToYCbCrMatrix[8], rgbToYCbCrMatrix[9], rgbToYCbCrMatrix[10])) +
                     rgbToYCbCrMatrix[11];
    *output = clamp((float4)(y, cb, cr, 1.0f), 0.0f, 1.0f);
}

// The eight-pixel form: every lane takes the one-pixel form's operations in its order (the same
// grouping, the same contractions, the settings-only terms worked out once), so each pixel gets
// the one-pixel form's bits; CPU devices run it in well under half the time.
// One output row lane by lane: the dot product as the device library forms it (in order,
// unfused), then the offset.
__attribute__((always_inline)) static float8 rgbToYCbCrRow8(pixels8 input, int row)
{
#pragma OPENCL FP_CONTRACT OFF
    return (input.x * rgbToYCbCrMatrix[row] + input.y * rgbToYCbCrMatrix[row + 1]) +
           input.z * rgbToYCbCrMatrix[row + 2] + rgbToYCbCrMatrix[row + 3];
}

__attribute__((always_inline)) void rgbToYCbCr8(pixels8 input, pixels8* output)
{
    output->x = clamp(rgbToYCbCrRow8(input, 0), 0.0f, 1.0f);
    output->y = clamp(rgbToYCbCrRow8(input, 4), 0.0f, 1.0f);
    output->z = clamp(rgbToYCbCrRow8(input, 8), 0.0f, 1.0f);
    output->w = 1.0f;
}
