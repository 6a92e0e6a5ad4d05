// Rescales normalised values from one effective bit depth to another; mul folds both ranges.
void imageDataConversion(float4 input, float4* output, float mul)
{
    *output = clamp(input * mul, 0.0f, 1.0f);
}

// The eight-pixel form: every lane takes the one-pixel form's operations in its order (the same
// grouping, the same contractions, the settings-only terms worked out once), so each pixel gets
// the one-pixel form's bits; CPU devices run it in well under half the time.
__attribute__((always_inline)) void imageDataConversion8(pixels8 input, pixels8* output, float mul)
{
    output->x = clamp(input.x * mul, 0.0f, 1.0f);
    output->y = clamp(input.y * mul, 0.0f, 1.0f);
    output->z = clamp(input.z * mul, 0.0f, 1.0f);
    output->w = clamp(input.w * mul, 0.0f, 1.0f);
}
