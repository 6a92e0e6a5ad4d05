#pragma once

// sin(x) for the scene's noise, in a form the compiler vectorises over the noise's waves: the
// argument is brought into [-pi/2, pi/2] by a multiple of pi (pi in three parts, so that the
// reduction stays exact for the phases of a few hundred radians the waves reach) and the odd
// Taylor series to x^13 follows, whose truncation (below 1e-9) sits under float rounding.
// Within a few float steps of std::sin: the camera images carry 16-bit samples, 2^-16 apart.
inline float waveSine(float x)
{
    constexpr float invPi = 0.318309886f;
    constexpr float piHigh = 3.140625f;
    constexpr float piMiddle = 9.67502594e-4f;
    constexpr float piLow = 1.50995799e-7f;
    // Round to nearest through the float mantissa's last place: no rounding call, which keeps the
    // loop vectorisable on plain SSE2.
    constexpr float roundingShift = 12582912.0f; // 1.5 * 2^23
    const float turns = (x * invPi + roundingShift) - roundingShift;
    const float r = ((x - turns * piHigh) - turns * piMiddle) - turns * piLow;
    const float r2 = r * r;
    const float series =
        r * (1.0f + r2 * (-1.0f / 6.0f +
                          r2 * (1.0f / 120.0f + r2 * (-1.0f / 5040.0f +
                                                      r2 * (1.0f / 362880.0f + r2 * (-1.0f / 39916800.0f +
                                                                                     r2 * (1.0f / 6227020800.0f)))))));
    // An odd number of half turns flips the sign.
    return (static_cast<int>(turns) & 1) ? -series : series;
}
