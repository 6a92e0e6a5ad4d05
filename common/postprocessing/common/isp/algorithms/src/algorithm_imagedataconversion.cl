// Rescales normalised values from one effective bit depth to another; mul folds both ranges.
void imageDataConversion(float4 input, float4* output, float mul)
{
    *output = clamp(input * mul, 0.0f, 1.0f);
}
