// Sensor-to-sensor matrix, white balance, colour matrix without false colour from clipped
// channels, and highlight recovery.
// The functions here are inlined where they are called: CPU devices otherwise make a call per
// work item, and nothing that depends only on the arguments can move out of the work-item loop.

// min(max(x, lo), hi) where a NaN becomes lo.
__attribute__((always_inline)) static float4 colorMatrixClamp(float4 x, float lo, float hi)
{
    return fmin(fmax(x, (float4)(lo)), (float4)(hi));
}

__attribute__((always_inline)) static float colorMatrixClamp1(float x, float lo, float hi)
{
    return fmin(fmax(x, lo), hi);
}

__attribute__((always_inline)) static float4 apply3x3(float4 v, float m00, float m01, float m02, float m10, float m11,
                                                      float m12, float m20, float m21, float m22)
{
    return (float4)(m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z,
                    m20 * v.x + m21 * v.y + m22 * v.z, 0.0f);
}

__attribute__((always_inline)) static float apply3x1(float4 v, float m0, float m1, float m2)
{
    return m0 * v.x + m1 * v.y + m2 * v.z;
}

// Each output channel sees its own gained value unclipped and the other two clipped, so a channel
// pushed above 1 by its gain leaks no false colour into the others.
__attribute__((always_inline)) static float4 falseColorRecovery(float4 v, float wbGainR, float wbGainG, float wbGainB,
                                                                float m00, float m01, float m02, float m10, float m11,
                                                                float m12, float m20, float m21, float m22)
{
    const float4 w = (float4)(wbGainR * v.x, wbGainG * v.y, wbGainB * v.z, 0.0f);
    const float4 wc = colorMatrixClamp(w, 0.0f, 1.0f);
    const float r = apply3x1((float4)(w.x, wc.y, wc.z, 0.0f), m00, m01, m02);
    const float g = apply3x1((float4)(wc.x, w.y, wc.z, 0.0f), m10, m11, m12);
    const float b = apply3x1((float4)(wc.x, wc.y, w.z, 0.0f), m20, m21, m22);
    return (float4)(r, g, b, 0.0f);
}

__attribute__((always_inline)) void colorMatrix(float4 input, float4* output, float matrix00, float matrix01,
                                                float matrix02, float matrix10, float matrix11, float matrix12,
                                                float matrix20, float matrix21, float matrix22, float s2sMatrix00,
                                                float s2sMatrix01, float s2sMatrix02, float s2sMatrix10,
                                                float s2sMatrix11, float s2sMatrix12, float s2sMatrix20,
                                                float s2sMatrix21, float s2sMatrix22, float wbGainR, float wbGainG,
                                                float wbGainB, float recoveryGain)
{
    const float fullDesaturationStart = 0.75f;
    const float fullDesaturationGain = 0.85f;
    const float minSlope0 = 1.0f;
    const float minSlope100 = 0.8f;
    const float lowestMinSlope = 0.75f;
    const float sShape0 = 1.0f;
    const float sShape100 = 1.10f;
    const float4 lumaWeights = (float4)(1.0f - 0.7151522f - 0.114f, 0.7151522f, 0.114f, 0.0f);
    const float4 gainingWeights = (float4)(0.333333f, 1.0f - 0.333333f - 0.333333f, 0.333333f, 0.0f);
    const float s = recoveryGain;

    const float4 rgb = colorMatrixClamp(apply3x3(input, s2sMatrix00, s2sMatrix01, s2sMatrix02, s2sMatrix10, s2sMatrix11,
                                                 s2sMatrix12, s2sMatrix20, s2sMatrix21, s2sMatrix22),
                                        0.0f, 1.0f);
    const float4 n = falseColorRecovery(rgb, wbGainR, wbGainG, wbGainB, matrix00, matrix01, matrix02, matrix10,
                                        matrix11, matrix12, matrix20, matrix21, matrix22);
    const float4 nMax =
        falseColorRecovery((float4)(1.0f, 1.0f, 1.0f, 0.0f), wbGainR, wbGainG, wbGainB, matrix00, matrix01, matrix02,
                           matrix10, matrix11, matrix12, matrix20, matrix21, matrix22);

    const float lumaNc = dot(lumaWeights, n);
    const float4 nc = colorMatrixClamp(n, 0.0f, 1.0f);
    const float lumaClipped = dot(lumaWeights, nc);
    const float lumaGaining = dot(gainingWeights, nc);
    const float maxLuma = dot(lumaWeights, nMax);

    const float k = s / maxLuma + (1.0f - s);
    const float e = colorMatrixClamp1(1.0f - (k - fullDesaturationGain) / (1.0f - fullDesaturationGain), 0.0f, 1.0f);
    const float d = fullDesaturationStart * e + 1.0f * (1.0f - e);
    const float t = colorMatrixClamp1((lumaGaining - d) / (1.0f - d), 0.0f, 1.0f);

    const float4 cr = k * n;
    const float ly = fmin(1.0f, k * lumaNc);
    const float target = fmin(lumaClipped, ly);
    const float4 q = t * target + (1.0f - t) * cr;

    const float ms = fmax(minSlope0 + (minSlope100 - minSlope0) * s, lowestMinSlope);
    const float ls = fmax(1.0f, 1.0f / (k * maxLuma)) * fmax(1.0f, sShape0 + (sShape100 - sShape0) * s);
    const float m = 1.0f / (2.0f - ms);
    float beta;
    if (k < m) {
        const float b0 = (2.0f - 1.0f / k - ms) / (1.0f - 1.0f / k);
        beta = b0 + ls * ly * (1.0f - b0);
    } else if (k < 1.0f) {
        const float s0 = (2.0f - ms - 1.0f / k) / (1.0f - ms);
        beta = (ls * ly - s0) / (1.0f - s0);
    } else {
        beta = 1.0f;
    }
    beta = fmax(0.0f, beta);

    const float4 out = colorMatrixClamp(beta * q + (1.0f - beta) * q / k, 0.0f, 1.0f);
    *output = (float4)(out.x, out.y, out.z, 1.0f);
}

// The eight-pixel form: every lane takes the one-pixel form's operations in its order (the same
// grouping, the same contractions, the settings-only terms worked out once), so each pixel gets
// the one-pixel form's bits; CPU devices run it in well under half the time.
__attribute__((always_inline)) static float8 colorMatrixClamp8(float8 x, float lo, float hi)
{
    return fmin(fmax(x, (float8)(lo)), (float8)(hi));
}

__attribute__((always_inline)) static float8 apply3x1_8(float8 x, float8 y, float8 z, float m0, float m1, float m2)
{
    return m0 * x + m1 * y + m2 * z;
}

// dot(w, (x, y, z, 0)) lane by lane as the device library forms it: the two pairs summed apart,
// unfused.
__attribute__((always_inline)) static float8 colorMatrixDot8(float8 x, float8 y, float8 z, float4 w)
{
#pragma OPENCL FP_CONTRACT OFF
    return (w.x * x + w.y * y) + (w.z * z + w.w * 0.0f);
}

__attribute__((always_inline)) void colorMatrix8(pixels8 input, pixels8* output, float matrix00, float matrix01,
                                                 float matrix02, float matrix10, float matrix11, float matrix12,
                                                 float matrix20, float matrix21, float matrix22, float s2sMatrix00,
                                                 float s2sMatrix01, float s2sMatrix02, float s2sMatrix10,
                                                 float s2sMatrix11, float s2sMatrix12, float s2sMatrix20,
                                                 float s2sMatrix21, float s2sMatrix22, float wbGainR, float wbGainG,
                                                 float wbGainB, float recoveryGain)
{
    const float fullDesaturationStart = 0.75f;
    const float fullDesaturationGain = 0.85f;
    const float minSlope0 = 1.0f;
    const float minSlope100 = 0.8f;
    const float lowestMinSlope = 0.75f;
    const float sShape0 = 1.0f;
    const float sShape100 = 1.10f;
    const float4 lumaWeights = (float4)(1.0f - 0.7151522f - 0.114f, 0.7151522f, 0.114f, 0.0f);
    const float4 gainingWeights = (float4)(0.333333f, 1.0f - 0.333333f - 0.333333f, 0.333333f, 0.0f);
    const float s = recoveryGain;

    // Everything that depends on the settings alone, once per work item.
    const float4 nMax =
        falseColorRecovery((float4)(1.0f, 1.0f, 1.0f, 0.0f), wbGainR, wbGainG, wbGainB, matrix00, matrix01, matrix02,
                           matrix10, matrix11, matrix12, matrix20, matrix21, matrix22);
    const float maxLuma = dot(lumaWeights, nMax);
    const float k = s / maxLuma + (1.0f - s);
    const float e = colorMatrixClamp1(1.0f - (k - fullDesaturationGain) / (1.0f - fullDesaturationGain), 0.0f, 1.0f);
    const float d = fullDesaturationStart * e + 1.0f * (1.0f - e);
    const float ms = fmax(minSlope0 + (minSlope100 - minSlope0) * s, lowestMinSlope);
    const float ls = fmax(1.0f, 1.0f / (k * maxLuma)) * fmax(1.0f, sShape0 + (sShape100 - sShape0) * s);
    const float m = 1.0f / (2.0f - ms);

    const float8 rgbX = colorMatrixClamp8(apply3x1_8(input.x, input.y, input.z, s2sMatrix00, s2sMatrix01, s2sMatrix02), 0.0f, 1.0f);
    const float8 rgbY = colorMatrixClamp8(apply3x1_8(input.x, input.y, input.z, s2sMatrix10, s2sMatrix11, s2sMatrix12), 0.0f, 1.0f);
    const float8 rgbZ = colorMatrixClamp8(apply3x1_8(input.x, input.y, input.z, s2sMatrix20, s2sMatrix21, s2sMatrix22), 0.0f, 1.0f);
    const float8 wX = wbGainR * rgbX;
    const float8 wY = wbGainG * rgbY;
    const float8 wZ = wbGainB * rgbZ;
    const float8 wcX = colorMatrixClamp8(wX, 0.0f, 1.0f);
    const float8 wcY = colorMatrixClamp8(wY, 0.0f, 1.0f);
    const float8 wcZ = colorMatrixClamp8(wZ, 0.0f, 1.0f);
    const float8 nX = apply3x1_8(wX, wcY, wcZ, matrix00, matrix01, matrix02);
    const float8 nY = apply3x1_8(wcX, wY, wcZ, matrix10, matrix11, matrix12);
    const float8 nZ = apply3x1_8(wcX, wcY, wZ, matrix20, matrix21, matrix22);

    const float8 lumaNc = colorMatrixDot8(nX, nY, nZ, lumaWeights);
    const float8 ncX = colorMatrixClamp8(nX, 0.0f, 1.0f);
    const float8 ncY = colorMatrixClamp8(nY, 0.0f, 1.0f);
    const float8 ncZ = colorMatrixClamp8(nZ, 0.0f, 1.0f);
    const float8 lumaClipped = colorMatrixDot8(ncX, ncY, ncZ, lumaWeights);
    const float8 lumaGaining = colorMatrixDot8(ncX, ncY, ncZ, gainingWeights);
    const float8 t = colorMatrixClamp8((lumaGaining - d) / (1.0f - d), 0.0f, 1.0f);

    const float8 ly = fmin(1.0f, k * lumaNc);
    const float8 target = fmin(lumaClipped, ly);
    // Rounded on its own, as the one-pixel form's scalar product is before it joins the vector sum.
    const float8 tTarget = t * target;
    const float8 qX = tTarget + (1.0f - t) * (k * nX);
    const float8 qY = tTarget + (1.0f - t) * (k * nY);
    const float8 qZ = tTarget + (1.0f - t) * (k * nZ);

    float8 beta;
    if (k < m) {
        const float b0 = (2.0f - 1.0f / k - ms) / (1.0f - 1.0f / k);
        beta = b0 + ls * ly * (1.0f - b0);
    } else if (k < 1.0f) {
        const float s0 = (2.0f - ms - 1.0f / k) / (1.0f - ms);
        beta = (ls * ly - s0) / (1.0f - s0);
    } else {
        beta = 1.0f;
    }
    beta = fmax(0.0f, beta);

    output->x = colorMatrixClamp8(beta * qX + (1.0f - beta) * qX / k, 0.0f, 1.0f);
    output->y = colorMatrixClamp8(beta * qY + (1.0f - beta) * qY / k, 0.0f, 1.0f);
    output->z = colorMatrixClamp8(beta * qZ + (1.0f - beta) * qZ / k, 0.0f, 1.0f);
    output->w = 1.0f;
}
