// Wavelet shrinkage: a periodic Daubechies-4 transform over several levels, the detail bands of
// each level shrunk by the NeighShrink rule, and the image rebuilt. Every channel is filtered on
// its own.

#define spatialNoiseFilter_kernelSize 3

// The Daubechies-4 scaling taps, the high-pass taps made from them, and the synthesis taps.
#define SNF_H0 0.482962913144534f
#define SNF_H1 0.836516303737808f
#define SNF_H2 0.224143868042013f
#define SNF_H3 -0.129409522551260f
#define SNF_G0 SNF_H3
#define SNF_G1 (-SNF_H2)
#define SNF_G2 SNF_H1
#define SNF_G3 (-SNF_H0)
#define SNF_IH0 SNF_H2
#define SNF_IH1 SNF_G2
#define SNF_IH2 SNF_H0
#define SNF_IH3 SNF_G0
#define SNF_IG0 SNF_H3
#define SNF_IG1 SNF_G3
#define SNF_IG2 SNF_H1
#define SNF_IG3 SNF_G1

// Periodic extension: a coordinate one period outside the image comes back in.
int snf_wrap(int value, int size)
{
    return value < 0 ? value + size : (value >= size ? value - size : value);
}

float4 snf_read(read_only image2d_t image, int x, int y)
{
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
    return read_imagef(image, nearest,
                       (int2)(snf_wrap(x, get_image_width(image)), snf_wrap(y, get_image_height(image))));
}

kernel void spatialNoiseFilter_forwardD4(read_only image2d_t source, write_only image2d_t ll, write_only image2d_t hl,
                                         write_only image2d_t lh, write_only image2d_t hh)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    float4 c[4];
    float4 f[4];
    for (int r = 0; r < 4; ++r) {
        const float4 v0 = snf_read(source, 2 * x, 2 * y + r);
        const float4 v1 = snf_read(source, 2 * x + 1, 2 * y + r);
        const float4 v2 = snf_read(source, 2 * x + 2, 2 * y + r);
        const float4 v3 = snf_read(source, 2 * x + 3, 2 * y + r);
        c[r] = SNF_H0 * v0 + SNF_H1 * v1 + SNF_H2 * v2 + SNF_H3 * v3;
        f[r] = SNF_G0 * v0 + SNF_G1 * v1 + SNF_G2 * v2 + SNF_G3 * v3;
    }
    const int2 at = (int2)(x, y);
    write_imagef(ll, at, SNF_H0 * c[0] + SNF_H1 * c[1] + SNF_H2 * c[2] + SNF_H3 * c[3]);
    write_imagef(hl, at, SNF_G0 * c[0] + SNF_G1 * c[1] + SNF_G2 * c[2] + SNF_G3 * c[3]);
    write_imagef(lh, at, SNF_H0 * f[0] + SNF_H1 * f[1] + SNF_H2 * f[2] + SNF_H3 * f[3]);
    write_imagef(hh, at, SNF_G0 * f[0] + SNF_G1 * f[1] + SNF_G2 * f[2] + SNF_G3 * f[3]);
}

// NeighShrink: each coefficient scaled by 1 - T^2 / S, S the energy of its 3 x 3 neighbourhood,
// never below 0.
kernel void spatialNoiseFilter_threshold(read_only image2d_t input, write_only image2d_t output, float threshold)
{
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const int reach = spatialNoiseFilter_kernelSize / 2;
    float4 energy = (float4)(0.0f);
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            const float4 v = read_imagef(input, nearest, (int2)(x + dx, y + dy));
            energy += v * v;
        }
    }
    const float4 shrunk = 1.0f - threshold * threshold / energy;
    const float4 factor = select(max(shrunk, 0.0f), (float4)(1.0f), energy == 0.0f);
    write_imagef(output, (int2)(x, y), read_imagef(input, nearest, (int2)(x, y)) * factor);
}

kernel void spatialNoiseFilter_inverseD4(read_only image2d_t ll, read_only image2d_t hl, read_only image2d_t lh,
                                         read_only image2d_t hh, write_only image2d_t output, int doClamp)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    // Every band is read over the low band's size, which a coarser level may have made smaller.
    const int w = get_image_width(ll);
    const int h = get_image_height(ll);
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
    const int x0 = snf_wrap(x - 1, w);
    const int y0 = snf_wrap(y - 1, h);
#define SNF_AT(image, px, py) read_imagef(image, nearest, (int2)(px, py))
    // Vertical synthesis of the low (from LL, HL) and high (from LH, HH) horizontal bands in
    // columns x - 1 and x: c for output row 2y, f for row 2y + 1.
    const float4 c0 = SNF_IH0 * SNF_AT(ll, x0, y0) + SNF_IH1 * SNF_AT(hl, x0, y0) + SNF_IH2 * SNF_AT(ll, x0, y) +
                      SNF_IH3 * SNF_AT(hl, x0, y);
    const float4 f0 = SNF_IG0 * SNF_AT(ll, x0, y0) + SNF_IG1 * SNF_AT(hl, x0, y0) + SNF_IG2 * SNF_AT(ll, x0, y) +
                      SNF_IG3 * SNF_AT(hl, x0, y);
    const float4 c1 = SNF_IH0 * SNF_AT(ll, x, y0) + SNF_IH1 * SNF_AT(hl, x, y0) + SNF_IH2 * SNF_AT(ll, x, y) +
                      SNF_IH3 * SNF_AT(hl, x, y);
    const float4 f1 = SNF_IG0 * SNF_AT(ll, x, y0) + SNF_IG1 * SNF_AT(hl, x, y0) + SNF_IG2 * SNF_AT(ll, x, y) +
                      SNF_IG3 * SNF_AT(hl, x, y);
    const float4 c2 = SNF_IH0 * SNF_AT(lh, x0, y0) + SNF_IH1 * SNF_AT(hh, x0, y0) + SNF_IH2 * SNF_AT(lh, x0, y) +
                      SNF_IH3 * SNF_AT(hh, x0, y);
    const float4 f2 = SNF_IG0 * SNF_AT(lh, x0, y0) + SNF_IG1 * SNF_AT(hh, x0, y0) + SNF_IG2 * SNF_AT(lh, x0, y) +
                      SNF_IG3 * SNF_AT(hh, x0, y);
    const float4 c3 = SNF_IH0 * SNF_AT(lh, x, y0) + SNF_IH1 * SNF_AT(hh, x, y0) + SNF_IH2 * SNF_AT(lh, x, y) +
                      SNF_IH3 * SNF_AT(hh, x, y);
    const float4 f3 = SNF_IG0 * SNF_AT(lh, x, y0) + SNF_IG1 * SNF_AT(hh, x, y0) + SNF_IG2 * SNF_AT(lh, x, y) +
                      SNF_IG3 * SNF_AT(hh, x, y);
#undef SNF_AT
    float4 topLeft = SNF_IH0 * c0 + SNF_IH1 * c2 + SNF_IH2 * c1 + SNF_IH3 * c3;
    float4 topRight = SNF_IG0 * c0 + SNF_IG1 * c2 + SNF_IG2 * c1 + SNF_IG3 * c3;
    float4 bottomLeft = SNF_IH0 * f0 + SNF_IH1 * f2 + SNF_IH2 * f1 + SNF_IH3 * f3;
    float4 bottomRight = SNF_IG0 * f0 + SNF_IG1 * f2 + SNF_IG2 * f1 + SNF_IG3 * f3;
    if (doClamp != 0) {
        topLeft = clamp(topLeft, 0.0f, 1.0f);
        topRight = clamp(topRight, 0.0f, 1.0f);
        bottomLeft = clamp(bottomLeft, 0.0f, 1.0f);
        bottomRight = clamp(bottomRight, 0.0f, 1.0f);
    }
    write_imagef(output, (int2)(2 * x, 2 * y), topLeft);
    write_imagef(output, (int2)(2 * x + 1, 2 * y), topRight);
    write_imagef(output, (int2)(2 * x, 2 * y + 1), bottomLeft);
    write_imagef(output, (int2)(2 * x + 1, 2 * y + 1), bottomRight);
}

// The columns and rows beyond what the levels cover (a size not divisible by 2^levels) keep the
// input's values.
kernel void spatialNoiseFilter_copyUncovered(read_only image2d_t input, write_only image2d_t output, int coveredWidth,
                                             int coveredHeight)
{
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= coveredWidth || y >= coveredHeight) {
        write_imagef(output, (int2)(x, y), read_imagef(input, nearest, (int2)(x, y)));
    }
}
