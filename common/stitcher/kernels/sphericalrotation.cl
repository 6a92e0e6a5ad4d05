/* Projections of fisheye cameras into equirectangular (or Lambert equal-area) panoramas, and
 * rotation of panoramas. Each work item is one panorama position: its direction is turned into
 * the camera's frame by the inverse of the camera's rotation, run through the lens model and
 * sampled bilinearly; directions the lens does not see write 0. */

/* The largest work-group side the panorama tables below take. */
#define IXA_TRIG_SIDE 256

/* The sines and cosines of the yaws of a work group's panorama columns and of the pitches of its
 * rows, each worked out by one work item into the group's tables: every pixel of a column shares
 * its yaw and every pixel of a row its pitch, and the four trigonometric calls per pixel were the
 * larger part of a projection's cost on a CPU device. The work item (x, y) stands for panorama
 * position (x, y) + offset. Entry i of a table lies at [i * stride] (2 where sine and cosine
 * share a float2). Every work item of the group calls this (it holds a barrier); it returns 0,
 * tables untouched, when the group is too large for them. */
inline int ixaFillPanoramaTables(__local float* sinYaw, __local float* cosYaw, __local float* sinPitch,
                                 __local float* cosPitch, int stride, float2 offset, float2 panorama, int lambert)
{
    const int lx = (int)get_local_size(0);
    const int ly = (int)get_local_size(1);
    if (lx > IXA_TRIG_SIDE || ly > IXA_TRIG_SIDE) {
        return 0;
    }
    const int i = (int)get_local_id(1) * lx + (int)get_local_id(0);
    float s = 0.0f;
    float c = 0.0f;
    if (i < lx) {
        panoramaYawSinCos((float)((int)get_group_id(0) * lx + i) + offset.x, panorama.x, &s, &c);
        sinYaw[i * stride] = s;
        cosYaw[i * stride] = c;
    }
    if (i < ly) {
        panoramaPitchSinCos((float)((int)get_group_id(1) * ly + i) + offset.y, panorama.y, lambert, &s, &c);
        sinPitch[i * stride] = s;
        cosPitch[i * stride] = c;
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    return 1;
}

/* The work items of a group whose lens positions fit the group's position table. */
#define IXA_POSITION_ITEMS 256

/* A projection group's local tables: the sines and cosines of its columns' yaws and rows'
 * pitches, and each work item's lens position. Every entry is a scalar: the position pass widens
 * on a CPU device only where no value in its loop is a vector, and a float2 entry kept it scalar. */
typedef struct IxaProjectionTables
{
    float sinYaw[IXA_TRIG_SIDE];
    float cosYaw[IXA_TRIG_SIDE];
    float sinPitch[IXA_TRIG_SIDE];
    float cosPitch[IXA_TRIG_SIDE];
    float x[IXA_POSITION_ITEMS];
    float y[IXA_POSITION_ITEMS];
    int seen[IXA_POSITION_ITEMS];
} IxaProjectionTables;

/* The camera image position (x, y) along panorama direction d (returned 0 where the lens does not
 * see it): the arithmetic half of a projection, free of image calls and of vector values. */
IXA_INLINE int ixaLensPosition(const LensDescriptor* lens, const float* d, RotationQuaternion rotation, float* x,
                               float* y)
{
    float v[3];
    rotateByInverse(rotation, d[0], d[1], d[2], v);
    float px = 0.0f;
    float py = 0.0f;
    const int seen = lensProjectInline(lens, v[0], v[1], v[2], &px, &py);
    *x = px + 0.5f;
    *y = py + 0.5f;
    return seen;
}

/* The sampling half: the camera's colour at image position at, or 0 where it is not seen. Both
 * reads give the linear sampler's bits; on a CPU device the sampler's one call is the faster for
 * float images, where it only loads, and four sampler-less reads the faster for half floats. */
inline void ixaSampleAt(__read_only image2d_t source, __write_only image2d_t destination, int seen, float2 at,
                        const PixelRange* range, int2 target)
{
    float4 colour = (float4)(0.0f);
    if (seen != 0) {
        const float4 sample = get_image_channel_data_type(source) == CLK_FLOAT ? read_imagef(source, ixaLinear, at)
                                                                               : ixaSamplerLinearRead(source, at);
        colour = ixaClampToRange(sample, *range);
    }
    write_imagef(destination, target, colour);
}

/* The work item (x, y) is panorama position (x, y) + offset, written at (x, y) + destinationOffset
 * when that lies in the destination and (x, y) inside W x H. With the tables, the group works in
 * two passes split by a barrier: first every work item's lens position into local memory, then
 * the reads and writes. On a CPU device the first pass, free of image calls, compiles into one
 * loop over the group's work items that runs several items side by side; mixed with the image
 * calls it was a call per work item and took twice as long. */
inline void ixaProjectTiled(__read_only image2d_t source, __write_only image2d_t destination, LensDescriptor lens,
                            float2 offset, float2 panorama, int lambert, RotationQuaternion rotation, PixelRange range,
                            int2 destinationOffset, int W, int H, __local IxaProjectionTables* t)
{
    const int tables =
        ixaFillPanoramaTables(t->sinYaw, t->cosYaw, t->sinPitch, t->cosPitch, 1, offset, panorama, lambert);
    const int staged = tables != 0 && (int)(get_local_size(0) * get_local_size(1)) <= IXA_POSITION_ITEMS;
    if (staged) {
        const size_t lx = get_local_id(0);
        const size_t ly = get_local_id(1);
        const size_t i = ly * get_local_size(0) + lx;
        float d[3];
        panoramaDirectionOf(t->sinYaw[lx], t->cosYaw[lx], t->sinPitch[ly], t->cosPitch[ly], d);
        float x = 0.0f;
        float y = 0.0f;
        t->seen[i] = ixaLensPosition(&lens, d, rotation, &x, &y);
        t->x[i] = x;
        t->y[i] = y;
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const int2 target = (int2)(x, y) + destinationOffset;
    if (x >= W || y >= H || !ixaInside(target, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    if (staged) {
        const int i = (int)get_local_id(1) * (int)get_local_size(0) + (int)get_local_id(0);
        ixaSampleAt(source, destination, t->seen[i], (float2)(t->x[i], t->y[i]), &range, target);
        return;
    }
    float d[3];
    if (tables != 0) {
        const size_t lx = get_local_id(0);
        const size_t ly = get_local_id(1);
        panoramaDirectionOf(t->sinYaw[lx], t->cosYaw[lx], t->sinPitch[ly], t->cosPitch[ly], d);
    } else {
        panoramaDirection((float)x + offset.x, (float)y + offset.y, panorama.x, panorama.y, lambert, d);
    }
    float ax = 0.0f;
    float ay = 0.0f;
    const int visible = ixaLensPosition(&lens, d, rotation, &ax, &ay);
    ixaSampleAt(source, destination, visible, (float2)(ax, ay), &range, target);
}

/* The local tables every projection kernel hands to ixaProjectTiled. */
#define IXA_PROJECTION_TABLES __local IxaProjectionTables tables

/* The panorama is the destination image; the work item (x, y) is panorama position
 * (x, y) + projectionOffset, written at (x, y) + destinationOffset. */
__kernel void rotatedSphericalImage(__read_only image2d_t source, __write_only image2d_t destination,
                                    LensDescriptor lens, float2 projectionOffset, float2 destinationOffset,
                                    RotationQuaternion rotation, PixelRange range, int W, int H)
{
    IXA_PROJECTION_TABLES;
    const float2 panorama = (float2)(get_image_width(destination), get_image_height(destination));
    ixaProjectTiled(source, destination, lens, projectionOffset, panorama, 0, rotation, range,
                    convert_int2(destinationOffset), W, H, &tables);
}

__kernel void rotatedSphericalLambertImage(__read_only image2d_t source, __write_only image2d_t destination,
                                           LensDescriptor lens, float2 projectionOffset, float2 destinationOffset,
                                           RotationQuaternion rotation, PixelRange range, int W, int H)
{
    IXA_PROJECTION_TABLES;
    const float2 panorama = (float2)(get_image_width(destination), get_image_height(destination));
    ixaProjectTiled(source, destination, lens, projectionOffset, panorama, 1, rotation, range,
                    convert_int2(destinationOffset), W, H, &tables);
}

/* A band of a panorama of panoramaSize whose top-left panorama pixel is bandOrigin, written
 * from (0, 0) of the destination. */
__kernel void rotatedSphericalImageCrop(__read_only image2d_t source, __write_only image2d_t destination,
                                        LensDescriptor lens, float2 panoramaSize, float2 bandOrigin, PixelRange range,
                                        RotationQuaternion rotation)
{
    IXA_PROJECTION_TABLES;
    ixaProjectTiled(source, destination, lens, bandOrigin, panoramaSize, 0, rotation, range, (int2)(0), INT_MAX,
                    INT_MAX, &tables);
}

__kernel void rotatedSphericalLambertImageCrop(__read_only image2d_t source, __write_only image2d_t destination,
                                               LensDescriptor lens, float2 panoramaSize, float2 bandOrigin,
                                               PixelRange range, RotationQuaternion rotation)
{
    IXA_PROJECTION_TABLES;
    ixaProjectTiled(source, destination, lens, bandOrigin, panoramaSize, 1, rotation, range, (int2)(0), INT_MAX,
                    INT_MAX, &tables);
}

/* A synthesised view: an ideal equidistant fisheye centred in the source image, whose circle of
 * the image's width reaches fov off its axis; zoom scales its focal length (r = zoom * theta *
 * (width / 2) / fov). As with the lens projection, the work item (x, y) stands for panorama
 * position (x, y), turned by the rotation, and is written at (x, y) + destinationOffset. */
inline void ixaNoDistortion(__read_only image2d_t source, __write_only image2d_t destination, float2 destinationOffset,
                            RotationQuaternion rotation, float fov, float zoom, PixelRange range, int W, int H,
                            int lambert, __local IxaProjectionTables* t)
{
    if (!(fov > 0.0f)) {
        return;
    }
    const float width = get_image_width(source);
    LensDescriptor lens;
    lens.circleOffsetX = 0.0f;
    lens.circleOffsetY = ((float)get_image_height(source) - width) / (2.0f * width);
    lens.circleScaleX = 1.0f;
    lens.circleScaleY = 1.0f;
    lens.k0 = 0.0f;
    lens.k1 = 0.0f;
    lens.k2 = 0.0f;
    lens.k3 = 0.0f;
    lens.halfFov = fov;
    lens.meanFocal = zoom * 0.5f * width / fov;
    lens.imageWidth = width;
    lens.flowFov = fov;
    lens.maxLensFov = fov;
    const float2 panorama = (float2)(get_image_width(destination), get_image_height(destination));
    ixaProjectTiled(source, destination, lens, (float2)(0.0f), panorama, lambert, rotation, range,
                    convert_int2(destinationOffset), W, H, t);
}

__kernel void rotatedSphericalImageNoDistortion(__read_only image2d_t source, __write_only image2d_t destination,
                                                float2 destinationOffset, RotationQuaternion rotation, float fov,
                                                float zoom, PixelRange range, int W, int H)
{
    IXA_PROJECTION_TABLES;
    ixaNoDistortion(source, destination, destinationOffset, rotation, fov, zoom, range, W, H, 0, &tables);
}

__kernel void rotatedSphericalLambertImageNoDistortion(__read_only image2d_t source, __write_only image2d_t destination,
                                                       float2 destinationOffset, RotationQuaternion rotation, float fov,
                                                       float zoom, PixelRange range, int W, int H)
{
    IXA_PROJECTION_TABLES;
    ixaNoDistortion(source, destination, destinationOffset, rotation, fov, zoom, range, W, H, 1, &tables);
}

/* The four pixels and weights of a bilinear read of an equirectangular image at (column, row),
 * pixel centres at whole numbers: columns wrap across the back seam, rows stop at the poles. A
 * repeating sampler would also wrap the rows and blend the top row with the bottom one, the north
 * pole with the south. */
typedef struct IxaPanoramaCorners
{
    int x0;
    int x1;
    int y0;
    int y1;
    float a;
    float b;
} IxaPanoramaCorners;

/* The column x wrapped into [0, width) as by the remainder, for columns less than a turn off
 * (the columns of a direction lie in [-1, width]): without the integer division, which a widened
 * loop works out one lane at a time. */
IXA_INLINE int ixaWrapNear(int x, int width)
{
    const int up = x < 0 ? x + width : x;
    return up >= width ? up - width : up;
}

/* near: the column is known to lie less than a turn off [0, width) (a constant after inlining). */
IXA_INLINE IxaPanoramaCorners ixaPanoramaCornersAt(float column, float row, int width, int height, int near)
{
    IxaPanoramaCorners c;
    const float x = floor(column);
    const float y = floor(row);
    c.a = column - x;
    c.b = row - y;
    const int x0 = near ? ixaWrapNear((int)x, width) : (int)x % width;
    c.x0 = x0 < 0 ? x0 + width : x0;
    c.x1 = c.x0 + 1 < width ? c.x0 + 1 : 0;
    c.y0 = clamp((int)y, 0, height - 1);
    c.y1 = clamp((int)y + 1, 0, height - 1);
    return c;
}

IXA_INLINE float4 ixaBilinear(float4 p00, float4 p10, float4 p01, float4 p11, float a, float b)
{
    const float4 top = (1.0f - a) * p00 + a * p10;
    const float4 bottom = (1.0f - a) * p01 + a * p11;
    return (1.0f - b) * top + b * bottom;
}

inline float4 ixaReadPanorama(__read_only image2d_t image, float column, float row)
{
    const IxaPanoramaCorners c = ixaPanoramaCornersAt(column, row, get_image_width(image), get_image_height(image), 0);
    return ixaBilinear(read_imagef(image, (int2)(c.x0, c.y0)), read_imagef(image, (int2)(c.x1, c.y0)),
                       read_imagef(image, (int2)(c.x0, c.y1)), read_imagef(image, (int2)(c.x1, c.y1)), c.a, c.b);
}

/* The source position of destination direction d turned by the rotation. */
IXA_INLINE void ixaRotatedPosition(const float* d, RotationQuaternion rotation, float width, float height,
                                   float* column, float* row)
{
    float v[3];
    rotateByQuaternion(rotation, d[0], d[1], d[2], v);
    panoramaPosition(v, width, height, 0, column, row);
}

/* The source pixels a rotation's group can hold in local memory (16 KB). */
#define IXA_ROTATION_TILE 1024

/* The position pass's local tables: as the projections' tables, but every entry a scalar. The
 * pass (inversetrig.cl's atan2 and asin, inlined) widens on a CPU device only where no value in
 * its loop is itself a vector, so a float2 entry would keep it scalar. */
typedef struct IxaRotationTables
{
    float sinYaw[IXA_TRIG_SIDE];
    float cosYaw[IXA_TRIG_SIDE];
    float sinPitch[IXA_TRIG_SIDE];
    float cosPitch[IXA_TRIG_SIDE];
    /* each staged item's pixel columns and rows (right INT_MAX where the item's read wraps
     * across the back seam or its position is not finite) */
    int left[IXA_POSITION_ITEMS];
    int right[IXA_POSITION_ITEMS];
    int top[IXA_POSITION_ITEMS];
    int bottom[IXA_POSITION_ITEMS];
} IxaRotationTables;

/* The pixels a staged position reads, into the item's entries of the tables. */
IXA_INLINE void ixaRotationCorners(__local IxaRotationTables* t, int i, float column, float row, int width, int height)
{
    /* A finite position of a direction lies within [-1, width] (the others are not used). */
    const IxaPanoramaCorners c = ixaPanoramaCornersAt(column, row, width, height, 1);
    const int finite = isfinite(column) && isfinite(row);
    t->left[i] = finite ? c.x0 : 0;
    t->right[i] = finite && c.x1 > c.x0 ? c.x1 : INT_MAX;
    t->top[i] = finite ? c.y0 : 0;
    t->bottom[i] = finite ? c.y1 : 0;
}

/* The box of source pixels the group's staged positions read: left, top, width, and the height
 * when a tile holds the box, else 0 (when a read wraps across the back seam, when a position is
 * not finite, or when the box is larger than the tile). The loop holds no branch, so that it
 * widens. */
inline int4 ixaRotationBox(__local IxaRotationTables* t, int items)
{
    int left = INT_MAX;
    int right = INT_MIN;
    int top = INT_MAX;
    int bottom = INT_MIN;
    for (int j = 0; j < items; ++j) {
        left = min(left, t->left[j]);
        right = max(right, t->right[j]);
        top = min(top, t->top[j]);
        bottom = max(bottom, t->bottom[j]);
    }
    const long area = ((long)right - (long)left + 1) * ((long)bottom - (long)top + 1);
    return (int4)(left, top, right - left + 1, area <= IXA_ROTATION_TILE ? bottom - top + 1 : 0);
}

/* The first half of a panorama's rotation, which depends only on the sizes, the rotation and
 * the work-group shape, so that a rotation kept from frame to frame works it out once: the
 * source position (columns, rows) each destination pixel of a width x height panorama reads
 * along its rotated direction, and each group's box of source pixels (boxes, one a group, the
 * height 0 where the group reads the image itself). With the tables the group works in passes,
 * as the projections do: the positions into local memory, then the box by one work item. */
__kernel void rotatedSphericalPositions(__global float* columns, __global float* rows, __global int4* boxes, int width,
                                        int height, int sourceWidth, int sourceHeight, RotationQuaternion rotation)
{
    __local IxaRotationTables t;
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const float2 panorama = (float2)((float)width, (float)height);
    const int tables =
        ixaFillPanoramaTables(t.sinYaw, t.cosYaw, t.sinPitch, t.cosPitch, 1, (float2)(0.0f), panorama, 0);
    const int items = (int)(get_local_size(0) * get_local_size(1));
    const int staged = tables != 0 && items <= IXA_POSITION_ITEMS;
    const int i = (int)get_local_id(1) * (int)get_local_size(0) + (int)get_local_id(0);
    float d[3];
    float column = 0.0f;
    float row = 0.0f;
    if (staged) {
        const size_t x = get_local_id(0);
        const size_t y = get_local_id(1);
        panoramaDirectionOf(t.sinYaw[x], t.cosYaw[x], t.sinPitch[y], t.cosPitch[y], d);
        ixaRotatedPosition(d, rotation, (float)sourceWidth, (float)sourceHeight, &column, &row);
        ixaRotationCorners(&t, i, column, row, sourceWidth, sourceHeight);
    } else {
        panoramaDirection((float)g.x, (float)g.y, panorama.x, panorama.y, 0, d);
        ixaRotatedPosition(d, rotation, (float)sourceWidth, (float)sourceHeight, &column, &row);
    }
    if (ixaInside(g, width, height)) {
        columns[g.y * width + g.x] = column;
        rows[g.y * width + g.x] = row;
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (i == 0) {
        const int group = (int)get_group_id(1) * (int)get_num_groups(0) + (int)get_group_id(0);
        boxes[group] = staged ? ixaRotationBox(&t, items) : (int4)(0);
    }
}

/* The second half: each destination pixel read bilinearly at its position. A group whose box
 * fits reads the box into local memory first, each source pixel once, row by row (no division
 * per pixel): neighbouring work items read mostly the same pixels, and four image reads per item
 * were a third of the rotation's time. The launch has the work-group shape the positions were
 * worked out with. */
__kernel void rotatedSphericalToSphericalImage(__read_only image2d_t source, __write_only image2d_t destination,
                                               __global const float* columns, __global const float* rows,
                                               __global const int4* boxes, PixelRange range)
{
    __local float4 tile[IXA_ROTATION_TILE];
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_image_width(destination);
    const int height = get_image_height(destination);
    const int4 box = boxes[(int)get_group_id(1) * (int)get_num_groups(0) + (int)get_group_id(0)];
    const int tiled = box.w > 0;
    if (tiled) {
        const int lx = (int)get_local_size(0);
        const int ly = (int)get_local_size(1);
        for (int r = (int)get_local_id(1); r < box.w; r += ly) {
            for (int c = (int)get_local_id(0); c < box.z; c += lx) {
                tile[r * box.z + c] = read_imagef(source, (int2)(box.x + c, box.y + r));
            }
        }
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (!ixaInside(g, width, height)) {
        return;
    }
    const float column = columns[g.y * width + g.x];
    const float row = rows[g.y * width + g.x];
    float4 colour;
    if (tiled) {
        /* No read of a tiled group wraps, so x1 is the second column; the weights as
         * ixaPanoramaCornersAt gives them. */
        const IxaPanoramaCorners c =
            ixaPanoramaCornersAt(column, row, get_image_width(source), get_image_height(source), 1);
        const int top = (c.y0 - box.y) * box.z - box.x;
        const int bottom = (c.y1 - box.y) * box.z - box.x;
        colour = ixaBilinear(tile[top + c.x0], tile[top + c.x1], tile[bottom + c.x0], tile[bottom + c.x1], c.a, c.b);
    } else {
        colour = ixaReadPanorama(source, column, row);
    }
    write_imagef(destination, g, ixaClampToRange(colour, range));
}

/* A window of a panoramaWidth x panoramaHeight panorama, from panoramaOrigin, written from
 * (0, 0) of the destination. */
inline void ixaPartialSpherical(__read_only image2d_t source, __write_only image2d_t destination, LensDescriptor lens,
                                float2 panoramaOrigin, RotationQuaternion rotation, int panoramaWidth,
                                int panoramaHeight, int lambert, __local IxaProjectionTables* t)
{
    PixelRange open;
    for (int c = 0; c < 4; ++c) {
        open.minimum[c] = -MAXFLOAT;
        open.maximum[c] = MAXFLOAT;
    }
    open.channels = 4;
    ixaProjectTiled(source, destination, lens, panoramaOrigin, (float2)(panoramaWidth, panoramaHeight), lambert,
                    rotation, open, (int2)(0), INT_MAX, INT_MAX, t);
}

__kernel void rotatedPartialSphericalImage(__read_only image2d_t source, __write_only image2d_t destination,
                                           LensDescriptor lens, float2 panoramaOrigin, RotationQuaternion rotation,
                                           int panoramaWidth, int panoramaHeight)
{
    IXA_PROJECTION_TABLES;
    ixaPartialSpherical(source, destination, lens, panoramaOrigin, rotation, panoramaWidth, panoramaHeight, 0, &tables);
}

__kernel void rotatedPartialSphericalLambertImage(__read_only image2d_t source, __write_only image2d_t destination,
                                                  LensDescriptor lens, float2 panoramaOrigin,
                                                  RotationQuaternion rotation, int panoramaWidth, int panoramaHeight)
{
    IXA_PROJECTION_TABLES;
    ixaPartialSpherical(source, destination, lens, panoramaOrigin, rotation, panoramaWidth, panoramaHeight, 1, &tables);
}

/* The second half from a copy of a half-float RGBA source in a buffer (sourceWidth pixels a row):
 * on a CPU device an image read is a call that works out the pixel's address with divisions,
 * where a buffer read is one load. Each destination pixel reads its four pixels itself. */
__kernel void rotatedSphericalToSphericalBuffer(__global const half* source, int sourceWidth, int sourceHeight,
                                                __write_only image2d_t destination, __global const float* columns,
                                                __global const float* rows, PixelRange range)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_image_width(destination);
    if (!ixaInside(g, width, get_image_height(destination))) {
        return;
    }
    const int at = g.y * width + g.x;
    const IxaPanoramaCorners c = ixaPanoramaCornersAt(columns[at], rows[at], sourceWidth, sourceHeight, 0);
    const int top = c.y0 * sourceWidth;
    const int bottom = c.y1 * sourceWidth;
    const float4 colour = ixaBilinear(vload_half4(top + c.x0, source), vload_half4(top + c.x1, source),
                                      vload_half4(bottom + c.x0, source), vload_half4(bottom + c.x1, source), c.a, c.b);
    write_imagef(destination, g, ixaClampToRange(colour, range));
}
