/* Median filters of flows. */

inline void ixaSortPair(float* a, float* b)
{
    const float low = fmin(*a, *b);
    *b = fmax(*a, *b);
    *a = low;
}

/* Median of nine by the 19-exchange network of Paeth (Graphics Gems, 1990). */
inline float ixaMedianOfNine(float* p)
{
    ixaSortPair(&p[1], &p[2]); ixaSortPair(&p[4], &p[5]); ixaSortPair(&p[7], &p[8]);
    ixaSortPair(&p[0], &p[1]); ixaSortPair(&p[3], &p[4]); ixaSortPair(&p[6], &p[7]);
    ixaSortPair(&p[1], &p[2]); ixaSortPair(&p[4], &p[5]); ixaSortPair(&p[7], &p[8]);
    ixaSortPair(&p[0], &p[3]); ixaSortPair(&p[5], &p[8]); ixaSortPair(&p[4], &p[7]);
    ixaSortPair(&p[3], &p[6]); ixaSortPair(&p[1], &p[4]); ixaSortPair(&p[2], &p[5]);
    ixaSortPair(&p[4], &p[7]); ixaSortPair(&p[4], &p[2]); ixaSortPair(&p[6], &p[4]);
    ixaSortPair(&p[4], &p[2]);
    return p[4];
}

/* 3 x 3 median of each flow component (edges clamped), from a buffer of half pairs into a flow
 * image: the median step between warps removes outliers of the linearisation (Sun, Roth, Black,
 * "Secrets of optical flow estimation and their principles", CVPR 2010). */
__kernel void medianBlur(__global const half* flow, __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(destination);
    const int h = get_image_height(destination);
    if (!ixaInside(g, w, h)) {
        return;
    }
    float u[9];
    float v[9];
    int n = 0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            const int x = clamp(g.x + i, 0, w - 1);
            const int y = clamp(g.y + j, 0, h - 1);
            const float2 f = vload_half2(y * w + x, flow);
            u[n] = f.x;
            v[n] = f.y;
            ++n;
        }
    }
    write_imagef(destination, g, (float4)(ixaMedianOfNine(u), ixaMedianOfNine(v), 0.0f, 1.0f));
}
