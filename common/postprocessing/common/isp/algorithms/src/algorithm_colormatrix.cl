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
