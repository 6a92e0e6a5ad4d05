/* Catmull-Rom bicubic resampling copy, 4 x 4 taps. */

inline float4 ixaCubic(float4 p0, float4 p1, float4 p2, float4 p3, float t)
{
    return p1 + 0.5f * t * (p2 - p0 + t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + t * (3.0f * (p1 - p2) + p3 - p0)));
}

/* Source pixels of one work group's taps. */
#define IXA_BICUBIC_TILE 2048
/* Horizontal passes of one work group: a column of the group by a row of its taps. */
#define IXA_BICUBIC_ACROSS 1024

/* The base tap (the pixel below and left of the read position) of work item g. */
inline int2 ixaBicubicBase(image2d_t source, int2 g, int sourceX, int sourceY, float2* t)
{
    const float2 at = ixaResamplePosition(source, g, sourceX, sourceY) - 0.5f;
    const float2 base = floor(at);
    *t = at - base;
    return convert_int2(base);
}

/* The taps of the whole work group, read once into a local tile, edges clamped: neighbouring
 * pixels of an enlargement share most of their sixteen taps, and the image reads were most of
 * the copy's cost on a CPU device. The read position grows with the work item, so the group's
 * first and last items bound its taps. Every work item calls this (it holds a barrier); it
 * returns the tile's width, or 0 (tile untouched) where the group's taps do not fit, and sets the
 * source pixel at the tile's origin and the tile's height. */
inline int ixaBicubicTile(__read_only image2d_t source, __local float4* tile, int sourceX, int sourceY,
                          int2* origin, int* height)
{
    const int2 first = (int2)((int)(get_group_id(0) * get_local_size(0)), (int)(get_group_id(1) * get_local_size(1)));
    const int2 final = first + (int2)((int)get_local_size(0) - 1, (int)get_local_size(1) - 1);
    float2 t;
    const int2 low = ixaBicubicBase(source, first, sourceX, sourceY, &t) - 1;
    const int2 high = ixaBicubicBase(source, final, sourceX, sourceY, &t) + 2;
    const int2 extent = high - low + 1;
    /* Far outside the source or shrinking strongly, the taps spread beyond any tile. */
    if (!(extent.x > 0 && extent.y > 0 && extent.x <= IXA_BICUBIC_TILE && extent.y <= IXA_BICUBIC_TILE &&
          extent.x * extent.y <= IXA_BICUBIC_TILE)) {
        return 0;
    }
    const int2 last = (int2)(get_image_width(source) - 1, get_image_height(source) - 1);
    const int items = (int)(get_local_size(0) * get_local_size(1));
    for (int i = (int)(get_local_id(1) * get_local_size(0) + get_local_id(0)); i < extent.x * extent.y; i += items) {
        const int2 q = low + (int2)(i % extent.x, i / extent.x);
        tile[i] = read_imagef(source, clamp(q, (int2)(0), last));
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    *origin = low;
    *height = extent.y;
    return extent.x;
}

__kernel void copyImageBicubic(__read_only image2d_t source, __write_only image2d_t destination, float factor,
                               int sourceX, int sourceY, int destinationX, int destinationY)
{
    __local float4 tile[IXA_BICUBIC_TILE];
    __local float4 across[IXA_BICUBIC_ACROSS];
    int2 origin = (int2)(0);
    int tileHeight = 0;
    const int tileWidth = ixaBicubicTile(source, tile, sourceX, sourceY, &origin, &tileHeight);
    /* The pixels of a group's column share their horizontal taps and weights, and an enlargement's
     * neighbouring rows share their tap rows: each column's horizontal pass over each tile row is
     * worked out once for the group, where every pixel did its four. */
    const int columns = (int)get_local_size(0);
    const bool shared = tileWidth != 0 && columns * tileHeight <= IXA_BICUBIC_ACROSS;
    if (shared) {
        const int firstX = (int)(get_group_id(0) * get_local_size(0));
        const int firstY = (int)(get_group_id(1) * get_local_size(1));
        const int items = (int)(get_local_size(0) * get_local_size(1));
        for (int e = (int)(get_local_id(1) * get_local_size(0) + get_local_id(0)); e < columns * tileHeight;
             e += items) {
            const int column = e % columns;
            float2 t;
            const int2 b = ixaBicubicBase(source, (int2)(firstX + column, firstY), sourceX, sourceY, &t);
            __local const float4* row = tile + (e / columns) * tileWidth + (b.x - 1 - origin.x);
            across[e] = ixaCubic(row[0], row[1], row[2], row[3], t.x);
        }
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int2 d = g + (int2)(destinationX, destinationY);
    if (!ixaInside(d, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    float2 t;
    const int2 b = ixaBicubicBase(source, g, sourceX, sourceY, &t);
    float4 rows[4];
    if (shared) {
        __local const float4* column = across + (b.y - 1 - origin.y) * columns + (int)get_local_id(0);
        for (int j = 0; j < 4; ++j) {
            rows[j] = column[j * columns];
        }
        write_imagef(destination, d, factor * ixaCubic(rows[0], rows[1], rows[2], rows[3], t.y));
        return;
    }
    if (tileWidth != 0) {
        const int2 at = b - 1 - origin;
        for (int j = 0; j < 4; ++j) {
            __local const float4* row = tile + (at.y + j) * tileWidth + at.x;
            rows[j] = ixaCubic(row[0], row[1], row[2], row[3], t.x);
        }
        write_imagef(destination, d, factor * ixaCubic(rows[0], rows[1], rows[2], rows[3], t.y));
        return;
    }
    // The taps clamped to the edges here, as the nearest sampler would clamp them, and read
    // without a sampler: its address handling on all sixteen reads is most of the copy's cost.
    const int2 last = (int2)(get_image_width(source) - 1, get_image_height(source) - 1);
    const int x0 = clamp(b.x - 1, 0, last.x);
    const int x1 = clamp(b.x, 0, last.x);
    const int x2 = clamp(b.x + 1, 0, last.x);
    const int x3 = clamp(b.x + 2, 0, last.x);
    for (int j = 0; j < 4; ++j) {
        const int y = clamp(b.y + j - 1, 0, last.y);
        rows[j] = ixaCubic(read_imagef(source, (int2)(x0, y)), read_imagef(source, (int2)(x1, y)),
                           read_imagef(source, (int2)(x2, y)), read_imagef(source, (int2)(x3, y)), t.x);
    }
    write_imagef(destination, d, factor * ixaCubic(rows[0], rows[1], rows[2], rows[3], t.y));
}
