/* Blending where two sources meet in an eye panorama: gradient ramps, two-band blends and the
 * Laplacian pyramid of the multi-band blend. Every blend takes weights w and 1 - w of its two
 * sources, so where the sources agree the result is that source. Destination columns wrap around
 * the panorama (a band across yaw +-180 goes on at the other side); rows outside are skipped, and
 * so is every work item past the images it reads. */

inline int ixaWrapColumn(int x, int width)
{
    return ((x % width) + width) % width;
}

/* Weight of the second source at the fraction v of the panorama height under a strip ramp:
 * (start fraction, weight at start, end fraction, weight at end, unused x 4), linear between the
 * two fractions and held at the nearer end's weight outside them. */
inline float ixaRampWeight(float8 ramp, float v)
{
    const float span = ramp.s2 - ramp.s0;
    const float t = span != 0.0f ? clamp((v - ramp.s0) / span, 0.0f, 1.0f) : (v < ramp.s0 ? 0.0f : 1.0f);
    return mix(ramp.s1, ramp.s3, t);
}

/* Bilinear read of image at the position of the work item g of a work size fitted onto it, pixel
 * centres mapped onto pixel centres: a 2 x 2 box mean when halving, linear interpolation when
 * doubling. */
inline float4 ixaFittedRead(image2d_t image, int2 g, float2 workSize)
{
    const float2 scale = (float2)(get_image_width(image), get_image_height(image)) / workSize;
    return read_imagef(image, ixaLinear, ((float2)(g.x, g.y) + 0.5f) * scale);
}

/* Linear cross-fade across the width of the work: a at the first column, b at the last; written
 * into the destination at the band position. */
__kernel void gradientBlendHorizontal(__read_only image2d_t a, __read_only image2d_t b,
                                      __write_only image2d_t destination, float2 position)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(a), get_image_height(a)) ||
        !ixaInside(g, get_image_width(b), get_image_height(b))) {
        return;
    }
    int2 d = g + convert_int2(floor(position));
    if (d.y < 0 || d.y >= get_image_height(destination)) {
        return;
    }
    d.x = ixaWrapColumn(d.x, get_image_width(destination));
    const float t = ((float)g.x + 0.5f) / (float)get_global_size(0);
    const float4 va = read_imagef(a, ixaNearest, g);
    const float4 vb = read_imagef(b, ixaNearest, g);
    write_imagef(destination, d, (1.0f - t) * va + t * vb);
}

/* Whole-panorama cross-fade by rows: the ramp gives b's weight at each row's centre as a fraction
 * of the work height (the panorama height), a keeps the rest. */
__kernel void gradientBlend(__read_only image2d_t a, __read_only image2d_t b, float8 ramp,
                            __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination)) ||
        !ixaInside(g, get_image_width(a), get_image_height(a)) ||
        !ixaInside(g, get_image_width(b), get_image_height(b))) {
        return;
    }
    const float w = ixaRampWeight(ramp, ((float)g.y + 0.5f) / (float)get_global_size(1));
    const float4 va = read_imagef(a, ixaNearest, g);
    const float4 vb = read_imagef(b, ixaNearest, g);
    write_imagef(destination, g, (1.0f - w) * va + w * vb);
}

/* Two-band blend: the low-pass images cross-fade linearly over the whole extent, the details
 * (source minus its low pass) switch from a to b at the middle, so fine structure stays sharp
 * while brightness changes slowly. Offsets move the reads of a (with its low pass) and of b;
 * columns at or past the work width are skipped. */
__kernel void twoBandBlending(__read_only image2d_t a, __read_only image2d_t b, __read_only image2d_t lowA,
                              __read_only image2d_t lowB, __write_only image2d_t destination, int2 offsetA,
                              int2 offsetB, int2 position, int columns, int middle, int extent, int vertical)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int2 sa = g + offsetA;
    const int2 sb = g + offsetB;
    if (g.x >= columns || !ixaInside(sa, get_image_width(a), get_image_height(a)) ||
        !ixaInside(sa, get_image_width(lowA), get_image_height(lowA)) ||
        !ixaInside(sb, get_image_width(b), get_image_height(b)) ||
        !ixaInside(sb, get_image_width(lowB), get_image_height(lowB))) {
        return;
    }
    int2 d = g + position;
    if (d.y < 0 || d.y >= get_image_height(destination)) {
        return;
    }
    d.x = ixaWrapColumn(d.x, get_image_width(destination));
    const int along = vertical != 0 ? g.y : g.x;
    const float t = clamp(((float)along + 0.5f) / (float)max(extent, 1), 0.0f, 1.0f);
    const float detail = along >= middle ? 1.0f : 0.0f;
    const float4 la = read_imagef(lowA, ixaNearest, sa);
    const float4 lb = read_imagef(lowB, ixaNearest, sb);
    const float4 da = read_imagef(a, ixaNearest, sa) - la;
    const float4 db = read_imagef(b, ixaNearest, sb) - lb;
    write_imagef(destination, d, (1.0f - t) * la + t * lb + (1.0f - detail) * da + detail * db);
}

/* Two-band blend of a horizontal strip towards a pole: the low-pass images cross-fade by the
 * strip ramp at each row's panorama position; the details switch at the middle row from the
 * source the ramp favours at the strip's first row to the one it favours at its last. */
__kernel void twoBandsTopBottom(__read_only image2d_t a, __read_only image2d_t b, __read_only image2d_t lowA,
                                __read_only image2d_t lowB, __write_only image2d_t destination, int2 offsetA,
                                int2 offsetB, int2 position, int width, int middle, int height, float8 ramp,
                                int panoramaHeight)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int2 sa = g + offsetA;
    const int2 sb = g + offsetB;
    if (g.x >= width || g.y >= height || !ixaInside(sa, get_image_width(a), get_image_height(a)) ||
        !ixaInside(sa, get_image_width(lowA), get_image_height(lowA)) ||
        !ixaInside(sb, get_image_width(b), get_image_height(b)) ||
        !ixaInside(sb, get_image_width(lowB), get_image_height(lowB))) {
        return;
    }
    int2 d = g + position;
    if (d.y < 0 || d.y >= get_image_height(destination)) {
        return;
    }
    d.x = ixaWrapColumn(d.x, get_image_width(destination));
    const float rows = (float)max(panoramaHeight, 1);
    const float t = ixaRampWeight(ramp, ((float)d.y + 0.5f) / rows);
    const float first = ixaRampWeight(ramp, ((float)position.y + 0.5f) / rows);
    const float last = ixaRampWeight(ramp, ((float)(position.y + height) - 0.5f) / rows);
    const float detail = (g.y < middle ? first : last) >= 0.5f ? 1.0f : 0.0f;
    const float4 la = read_imagef(lowA, ixaNearest, sa);
    const float4 lb = read_imagef(lowB, ixaNearest, sb);
    const float4 da = read_imagef(a, ixaNearest, sa) - la;
    const float4 db = read_imagef(b, ixaNearest, sb) - lb;
    write_imagef(destination, d, (1.0f - t) * la + t * lb + (1.0f - detail) * da + detail * db);
}

/* Pyramid reduce step: the source fitted onto the destination (the work size) by bilinear
 * reads, which for a halving is the mean of each 2 x 2 block; the caller blurs afterwards. */
__kernel void reSize(__read_only image2d_t source, __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float2 work = (float2)(get_global_size(0), get_global_size(1));
    write_imagef(destination, g, ixaFittedRead(source, g, work));
}

/* The coarsest mask of the pyramid as a straight ramp across the level (along y when direction is
 * 1, else along x), from near 1 at the start to near 0 at the end, centred on the level's middle
 * and step per pixel. Written into scratch; the wrapper copies it back into the mask. */
__kernel void interpolateMask(__read_only image2d_t mask, __write_only image2d_t scratch, float step, int direction)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(scratch), get_image_height(scratch)) ||
        !ixaInside(g, get_image_width(mask), get_image_height(mask))) {
        return;
    }
    const float along = direction != 0 ? (float)g.y : (float)g.x;
    const float extent = direction != 0 ? (float)get_global_size(1) : (float)get_global_size(0);
    const float v = clamp(0.5f - (along + 0.5f - 0.5f * extent) * step, 0.0f, 1.0f);
    write_imagef(scratch, g, (float4)(v));
}

/* Laplacian pyramid detail: the finer level minus the coarser one expanded onto it by bilinear
 * reads. Into scratch; the wrapper copies it over the finer level. */
__kernel void laplacian(__read_only image2d_t coarse, __read_only image2d_t fine, __write_only image2d_t scratch)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(fine), get_image_height(fine)) ||
        !ixaInside(g, get_image_width(scratch), get_image_height(scratch))) {
        return;
    }
    const float2 work = (float2)(get_global_size(0), get_global_size(1));
    write_imagef(scratch, g, read_imagef(fine, ixaNearest, g) - ixaFittedRead(coarse, g, work));
}

/* Inverse of laplacian: the detail level plus the coarser level expanded onto it the same way,
 * which rebuilds the finer level exactly. */
__kernel void laplacianSum(__read_only image2d_t coarse, __read_only image2d_t fine, __write_only image2d_t scratch)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(fine), get_image_height(fine)) ||
        !ixaInside(g, get_image_width(scratch), get_image_height(scratch))) {
        return;
    }
    const float2 work = (float2)(get_global_size(0), get_global_size(1));
    write_imagef(scratch, g, read_imagef(fine, ixaNearest, g) + ixaFittedRead(coarse, g, work));
}

/* One pyramid level of the multi-band blend: m a + (1 - m) b with the mask's first channel m. Into
 * scratch; the wrapper copies it over a. */
__kernel void multiBandBlend(__read_only image2d_t a, __read_only image2d_t b, __read_only image2d_t mask,
                             __write_only image2d_t scratch)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(scratch), get_image_height(scratch)) ||
        !ixaInside(g, get_image_width(a), get_image_height(a)) ||
        !ixaInside(g, get_image_width(b), get_image_height(b)) ||
        !ixaInside(g, get_image_width(mask), get_image_height(mask))) {
        return;
    }
    const float m = read_imagef(mask, ixaNearest, g).x;
    write_imagef(scratch, g, m * read_imagef(a, ixaNearest, g) + (1.0f - m) * read_imagef(b, ixaNearest, g));
}
