/* acos, asin and atan2 in plain arithmetic, giving the bits of the CPU device's own built-ins.
 *
 * The device's built-ins are out-of-line calls that its work-group vectoriser cannot widen: a
 * projection loop calling one runs one work item at a time. These are the same algorithms,
 * operation for operation (a polynomial in the reduced argument, carried as a float pair where
 * the built-ins carry one), written so that every step inlines: selects instead of branches, the
 * float pair as two scalars (vector types keep a loop scalar). Contraction is off so that each
 * product and sum rounds on its own as in the built-ins. The projections' tests check them
 * against the built-ins bit for bit, including the edges (+-0, +-1, subnormals, infinities, NaN).
 *
 * This file heads the kernel program, before the lens model that uses it; the rest of the program
 * keeps the compiler's own contraction. */
#pragma float_control(push)
#pragma clang fp contract(off)

/* Forced inline: a call left in a work-group loop keeps the whole loop scalar. */
#define IXA_INLINE inline __attribute__((always_inline))

/* A value as an unevaluated sum hi + lo, |lo| below half an ulp of hi. */
typedef struct IxaFloatPair
{
    float hi;
    float lo;
} IxaFloatPair;

IXA_INLINE IxaFloatPair ixaPair(float hi, float lo)
{
    IxaFloatPair r;
    r.hi = hi;
    r.lo = lo;
    return r;
}

/* The upper 12 bits of the mantissa: products of two such halves are exact. */
IXA_INLINE float ixaUpperHalf(float d)
{
    return as_float(as_int(d) & (int)0xfffff000);
}

/* x with the sign of x times the sign of y. */
IXA_INLINE float ixaMulSign(float x, float y)
{
    return as_float(as_int(x) ^ (as_int(y) & (int)0x80000000));
}

/* A choice between two pairs made part by part: a choice of whole structures is a value the
 * vectoriser cannot widen. */
IXA_INLINE IxaFloatPair ixaPairSelect(int first, IxaFloatPair a, IxaFloatPair b)
{
    return ixaPair(first ? a.hi : b.hi, first ? a.lo : b.lo);
}

IXA_INLINE IxaFloatPair ixaPairAddFF(float x, float y)
{
    const float hi = x + y;
    return ixaPair(hi, x - hi + y);
}

IXA_INLINE IxaFloatPair ixaPairAddPF(IxaFloatPair x, float y)
{
    const float hi = x.hi + y;
    return ixaPair(hi, x.hi - hi + y + x.lo);
}

IXA_INLINE IxaFloatPair ixaPairAddFP(float x, IxaFloatPair y)
{
    const float hi = x + y.hi;
    return ixaPair(hi, x - hi + y.hi + y.lo);
}

/* Sums whose larger part may be either: the error term is worked out from both sides. */
IXA_INLINE IxaFloatPair ixaPairAdd2FP(float x, IxaFloatPair y)
{
    const float hi = x + y.hi;
    const float v = hi - x;
    return ixaPair(hi, (x - (hi - v)) + (y.hi - v) + y.lo);
}

IXA_INLINE IxaFloatPair ixaPairAdd2PP(IxaFloatPair x, IxaFloatPair y)
{
    const float hi = x.hi + y.hi;
    const float v = hi - x.hi;
    float lo = (x.hi - (hi - v)) + (y.hi - v);
    lo += x.lo + y.lo;
    return ixaPair(hi, lo);
}

IXA_INLINE IxaFloatPair ixaPairSubPP(IxaFloatPair x, IxaFloatPair y)
{
    const float hi = x.hi - y.hi;
    return ixaPair(hi, x.hi - hi - y.hi + x.lo - y.lo);
}

IXA_INLINE IxaFloatPair ixaPairNormalize(IxaFloatPair t)
{
    const float hi = t.hi + t.lo;
    return ixaPair(hi, t.hi - hi + t.lo);
}

IXA_INLINE IxaFloatPair ixaPairScale(IxaFloatPair d, float s)
{
    return ixaPair(d.hi * s, d.lo * s);
}

IXA_INLINE IxaFloatPair ixaPairMulFF(float x, float y)
{
    const float xh = ixaUpperHalf(x);
    const float xl = x - xh;
    const float yh = ixaUpperHalf(y);
    const float yl = y - yh;
    const float hi = x * y;
    return ixaPair(hi, xh * yh - hi + xl * yh + xh * yl + xl * yl);
}

IXA_INLINE IxaFloatPair ixaPairMulPF(IxaFloatPair x, float y)
{
    const float xh = ixaUpperHalf(x.hi);
    const float xl = x.hi - xh;
    const float yh = ixaUpperHalf(y);
    const float yl = y - yh;
    const float hi = x.hi * y;
    return ixaPair(hi, xh * yh - hi + xl * yh + xh * yl + xl * yl + x.lo * y);
}

IXA_INLINE IxaFloatPair ixaPairMulPP(IxaFloatPair x, IxaFloatPair y)
{
    const float xh = ixaUpperHalf(x.hi);
    const float xl = x.hi - xh;
    const float yh = ixaUpperHalf(y.hi);
    const float yl = y.hi - yh;
    const float hi = x.hi * y.hi;
    return ixaPair(hi, xh * yh - hi + xl * yh + xh * yl + xl * yl + x.hi * y.lo + x.lo * y.hi);
}

IXA_INLINE IxaFloatPair ixaPairSquare(IxaFloatPair x)
{
    const float xh = ixaUpperHalf(x.hi);
    const float xl = x.hi - xh;
    const float hi = x.hi * x.hi;
    return ixaPair(hi, xh * xh - hi + (xh + xh) * xl + xl * xl + x.hi * (x.lo + x.lo));
}

IXA_INLINE IxaFloatPair ixaPairReciprocal(float d)
{
    const float t = 1.0f / d;
    const float dh = ixaUpperHalf(d);
    const float dl = d - dh;
    const float th = ixaUpperHalf(t);
    const float tl = t - th;
    return ixaPair(t, t * (1.0f - dh * th - dh * tl - dl * th - dl * tl));
}

IXA_INLINE IxaFloatPair ixaPairDivide(IxaFloatPair n, IxaFloatPair d)
{
    const float t = 1.0f / d.hi;
    const float dh = ixaUpperHalf(d.hi);
    const float dl = d.hi - dh;
    const float th = ixaUpperHalf(t);
    const float tl = t - th;
    const float nh = ixaUpperHalf(n.hi);
    const float nl = n.hi - nh;
    const float hi = n.hi * t;
    const float u = -hi + nh * th + nh * tl + nl * th + nl * tl + hi * (1.0f - dh * th - dh * tl - dl * th - dl * tl);
    return ixaPair(hi, t * (n.lo - hi * d.lo) + u);
}

IXA_INLINE IxaFloatPair ixaPairSqrt(float d)
{
    const float t = sqrt(d);
    return ixaPairScale(ixaPairMulPP(ixaPairAdd2FP(d, ixaPairMulFF(t, t)), ixaPairReciprocal(t)), 0.5f);
}

/* The shared series of acos and asin: for |d| below one half the series in d itself, above it
 * the series in sqrt((1 - |d|) / 2), the half angle from the nearer end. */
IXA_INLINE float ixaArcSeries(float x2)
{
    float u = 0x1.57db02p-5f;
    u = u * x2 + 0x1.8d27dcp-6f;
    u = u * x2 + 0x1.748664p-5f;
    u = u * x2 + 0x1.32ff14p-4f;
    u = u * x2 + 0x1.5555e4p-3f;
    return u;
}

/* (1 - |d|) / 2 or d^2, and the square root of the former as a float pair (0 at |d| = 1). */
IXA_INLINE IxaFloatPair ixaArcArgument(float d, int near, float x2)
{
    const float a = fabs(d);
    const IxaFloatPair x = ixaPairSelect(near, ixaPair(a, 0.0f), ixaPairSqrt(x2));
    return ixaPairSelect(a == 1.0f, ixaPair(0.0f, 0.0f), x);
}

IXA_INLINE float ixaAcos(float d)
{
    const int near = fabs(d) < 0.5f;
    const float x2 = near ? d * d : (1.0f - fabs(d)) * 0.5f;
    IxaFloatPair x = ixaArcArgument(d, near, x2);
    const float u = ixaArcSeries(x2) * x.hi * x2;
    /* u takes the sign of d by a product, x.hi by its sign bit: two like operations side by side
     * are packed into a two-lane vector, and a vector value keeps the loop around them scalar. */
    const float sign = as_int(d) < 0 ? -1.0f : 1.0f;
    IxaFloatPair y =
        ixaPairSubPP(ixaPair(0x1.921fb6p+0f, -0x1.777a5cp-25f), ixaPairAddFF(ixaMulSign(x.hi, d), u * sign));
    x = ixaPairAddPF(x, u);
    y = ixaPairSelect(near, y, ixaPairScale(x, 2.0f));
    y = ixaPairSelect(!near && d < 0.0f, ixaPairSubPP(ixaPair(0x1.921fb6p+1f, -0x1.777a5cp-24f), y), y);
    return y.hi + y.lo;
}

IXA_INLINE float ixaAsin(float d)
{
    const int near = fabs(d) < 0.5f;
    const float x2 = near ? d * d : (1.0f - fabs(d)) * 0.5f;
    const IxaFloatPair x = ixaArcArgument(d, near, x2);
    const float u = ixaArcSeries(x2) * (x2 * x.hi);
    const IxaFloatPair y = ixaPairAddPF(ixaPairSubPP(ixaPair(0x1.921fb6p-1f, -0x1.777a5cp-26f), x), -u);
    const float r = near ? x.hi + u : (y.hi + y.lo) * 2.0f;
    return ixaMulSign(r, d);
}

/* atan2 of y >= 0 as a float pair: the argument turned into the first octant (q counts the
 * quarter turns taken off), the series in (y / x)^2. */
IXA_INLINE IxaFloatPair ixaAtan2Pair(IxaFloatPair y, IxaFloatPair x)
{
    int q = 0;
    const int negative = x.hi < 0.0f;
    x = ixaPairSelect(negative, ixaPair(-x.hi, -x.lo), x);
    q = negative ? -2 : 0;
    const int steep = y.hi > x.hi;
    const IxaFloatPair across = x;
    x = ixaPairSelect(steep, y, x);
    y = ixaPairSelect(steep, ixaPair(-across.hi, -across.lo), y);
    q = steep ? q + 1 : q;

    const IxaFloatPair s = ixaPairDivide(y, x);
    IxaFloatPair t = ixaPairNormalize(ixaPairSquare(s));
    float u = -0x1.ce6aa2p-10f;
    u = u * t.hi + 0x1.6191d6p-7f;
    u = u * t.hi + -0x1.fb30cep-6f;
    u = u * t.hi + 0x1.d8fa3cp-5f;
    u = u * t.hi + -0x1.57a25cp-4f;
    u = u * t.hi + 0x1.c05cdcp-4f;
    u = u * t.hi + -0x1.241988p-3f;
    u = u * t.hi + 0x1.9990cap-3f;
    t = ixaPairMulPP(t, ixaPairAddFF(-0x1.555536p-2f, u * t.hi));
    t = ixaPairMulPP(s, ixaPairAddFP(1.0f, t));
    return ixaPairAdd2PP(ixaPairMulPF(ixaPair(0x1.921fb6p+0f, -0x1.777a5cp-25f), (float)q), t);
}

IXA_INLINE float ixaAtan2(float y, float x)
{
    /* Tiny x would make y / x overflow; both scaled alike keep the quotient. */
    const int tiny = fabs(x) < 0x1.000008p-128f;
    const float sy = tiny ? y * 16777216.0f : y;
    const float sx = tiny ? x * 16777216.0f : x;
    const IxaFloatPair d = ixaAtan2Pair(ixaPair(fabs(sy), 0.0f), ixaPair(sx, 0.0f));
    float r = ixaMulSign(d.hi + d.lo, sx);
    const int xInfinite = isinf(sx);
    const float xSign = ixaMulSign(1.0f, sx);
    r = xInfinite || sx == 0.0f ? 0x1.921fb6p+0f - (xInfinite ? xSign * 0x1.921fb6p+0f : 0.0f) : r;
    r = isinf(sy) ? 0x1.921fb6p+0f - (xInfinite ? xSign * 0x1.921fb6p-1f : 0.0f) : r;
    r = sy == 0.0f ? (xSign == -1.0f ? 0x1.921fb6p+1f : 0.0f) : r;
    return isnan(sx) || isnan(sy) ? NAN : ixaMulSign(r, sy);
}

#pragma float_control(pop)
