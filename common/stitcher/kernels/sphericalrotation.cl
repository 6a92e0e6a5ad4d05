/* Projections of fisheye cameras into equirectangular (or Lambert equal-area) panoramas, and
 * rotation of panoramas. Each work item is one panorama position: its direction is turned into
 * the camera's frame by the inverse of the camera's rotation, run through the lens model and
 * sampled bilinearly; directions the lens does not see write 0. */

inline void ixaProjectCamera(__read_only image2d_t source, __write_only image2d_t destination, LensDescriptor lens,
                             float2 position, float2 panorama, int lambert, RotationQuaternion rotation,
                             PixelRange range, int2 target)
{
    if (!ixaInside(target, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    float d[3];
    float v[3];
    panoramaDirection(position.x, position.y, panorama.x, panorama.y, lambert, d);
    rotateByInverse(rotation, d[0], d[1], d[2], v);
    float px = 0.0f;
    float py = 0.0f;
    float4 colour = (float4)(0.0f);
    if (lensProject(&lens, v[0], v[1], v[2], &px, &py) != 0) {
        colour = ixaClampToRange(read_imagef(source, ixaLinear, (float2)(px + 0.5f, py + 0.5f)), range);
    }
    write_imagef(destination, target, colour);
}

/* The panorama is the destination image; the work item (x, y) is panorama position
 * (x, y) + projectionOffset, written at (x, y) + destinationOffset. */
inline void ixaRotatedSpherical(__read_only image2d_t source, __write_only image2d_t destination, LensDescriptor lens,
                                float2 projectionOffset, float2 destinationOffset, RotationQuaternion rotation,
                                PixelRange range, int W, int H, int lambert)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= W || y >= H) {
        return;
    }
    const float2 panorama = (float2)(get_image_width(destination), get_image_height(destination));
    const int2 target = (int2)(x + (int)destinationOffset.x, y + (int)destinationOffset.y);
    ixaProjectCamera(source, destination, lens, (float2)(x, y) + projectionOffset, panorama, lambert, rotation, range,
                     target);
}

__kernel void rotatedSphericalImage(__read_only image2d_t source, __write_only image2d_t destination,
                                    LensDescriptor lens, float2 projectionOffset, float2 destinationOffset,
                                    RotationQuaternion rotation, PixelRange range, int W, int H)
{
    ixaRotatedSpherical(source, destination, lens, projectionOffset, destinationOffset, rotation, range, W, H, 0);
}

__kernel void rotatedSphericalLambertImage(__read_only image2d_t source, __write_only image2d_t destination,
                                           LensDescriptor lens, float2 projectionOffset, float2 destinationOffset,
                                           RotationQuaternion rotation, PixelRange range, int W, int H)
{
    ixaRotatedSpherical(source, destination, lens, projectionOffset, destinationOffset, rotation, range, W, H, 1);
}

/* A band of a panorama of panoramaSize whose top-left panorama pixel is bandOrigin, written
 * from (0, 0) of the destination. */
__kernel void rotatedSphericalImageCrop(__read_only image2d_t source, __write_only image2d_t destination,
                                        LensDescriptor lens, float2 panoramaSize, float2 bandOrigin, PixelRange range,
                                        RotationQuaternion rotation)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    ixaProjectCamera(source, destination, lens, (float2)(g.x, g.y) + bandOrigin, panoramaSize, 0, rotation, range, g);
}

__kernel void rotatedSphericalLambertImageCrop(__read_only image2d_t source, __write_only image2d_t destination,
                                               LensDescriptor lens, float2 panoramaSize, float2 bandOrigin,
                                               PixelRange range, RotationQuaternion rotation)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    ixaProjectCamera(source, destination, lens, (float2)(g.x, g.y) + bandOrigin, panoramaSize, 1, rotation, range, g);
}

/* A synthesised view: an ideal equidistant fisheye centred in the source image, whose circle of
 * the image's width reaches fov off its axis; zoom scales its focal length (r = zoom * theta *
 * (width / 2) / fov). As with the lens projection, the work item (x, y) stands for panorama
 * position (x, y), turned by the rotation, and is written at (x, y) + destinationOffset. */
inline void ixaNoDistortion(__read_only image2d_t source, __write_only image2d_t destination,
                            float2 destinationOffset, RotationQuaternion rotation, float fov, float zoom,
                            PixelRange range, int W, int H, int lambert)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= W || y >= H || !(fov > 0.0f)) {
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
    const int2 target = (int2)(x + (int)destinationOffset.x, y + (int)destinationOffset.y);
    ixaProjectCamera(source, destination, lens, (float2)(x, y), panorama, lambert, rotation, range, target);
}

__kernel void rotatedSphericalImageNoDistortion(__read_only image2d_t source, __write_only image2d_t destination,
                                                float2 destinationOffset, RotationQuaternion rotation, float fov,
                                                float zoom, PixelRange range, int W, int H)
{
    ixaNoDistortion(source, destination, destinationOffset, rotation, fov, zoom, range, W, H, 0);
}

__kernel void rotatedSphericalLambertImageNoDistortion(__read_only image2d_t source,
                                                       __write_only image2d_t destination, float2 destinationOffset,
                                                       RotationQuaternion rotation, float fov, float zoom,
                                                       PixelRange range, int W, int H)
{
    ixaNoDistortion(source, destination, destinationOffset, rotation, fov, zoom, range, W, H, 1);
}

/* Bilinear read of an equirectangular image at (column, row), pixel centres at whole numbers:
 * columns wrap across the back seam, rows stop at the poles. A repeating sampler would also wrap
 * the rows and blend the top row with the bottom one, the north pole with the south. */
inline float4 ixaReadPanorama(__read_only image2d_t image, float column, float row)
{
    const int width = get_image_width(image);
    const int height = get_image_height(image);
    const float x = floor(column);
    const float y = floor(row);
    const float a = column - x;
    const float b = row - y;
    int x0 = (int)x % width;
    x0 = x0 < 0 ? x0 + width : x0;
    const int x1 = x0 + 1 < width ? x0 + 1 : 0;
    const int y0 = clamp((int)y, 0, height - 1);
    const int y1 = clamp((int)y + 1, 0, height - 1);
    const float4 top = (1.0f - a) * read_imagef(image, (int2)(x0, y0)) + a * read_imagef(image, (int2)(x1, y0));
    const float4 bottom = (1.0f - a) * read_imagef(image, (int2)(x0, y1)) + a * read_imagef(image, (int2)(x1, y1));
    return (1.0f - b) * top + b * bottom;
}

/* A whole panorama turned by the rotation: each destination direction reads the source along
 * the rotated direction. */
__kernel void rotatedSphericalToSphericalImage(__read_only image2d_t source, __write_only image2d_t destination,
                                               RotationQuaternion rotation, PixelRange range)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_image_width(destination);
    const int height = get_image_height(destination);
    if (!ixaInside(g, width, height)) {
        return;
    }
    float d[3];
    float v[3];
    panoramaDirection((float)g.x, (float)g.y, (float)width, (float)height, 0, d);
    rotateByQuaternion(rotation, d[0], d[1], d[2], v);
    float column = 0.0f;
    float row = 0.0f;
    panoramaPosition(v, (float)get_image_width(source), (float)get_image_height(source), 0, &column, &row);
    write_imagef(destination, g, ixaClampToRange(ixaReadPanorama(source, column, row), range));
}

/* A window of a panoramaWidth x panoramaHeight panorama, from panoramaOrigin, written from
 * (0, 0) of the destination. */
__kernel void rotatedPartialSphericalImage(__read_only image2d_t source, __write_only image2d_t destination,
                                           LensDescriptor lens, float2 panoramaOrigin, RotationQuaternion rotation,
                                           int panoramaWidth, int panoramaHeight)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    PixelRange open;
    for (int c = 0; c < 4; ++c) {
        open.minimum[c] = -MAXFLOAT;
        open.maximum[c] = MAXFLOAT;
    }
    open.channels = 4;
    ixaProjectCamera(source, destination, lens, (float2)(g.x, g.y) + panoramaOrigin,
                     (float2)(panoramaWidth, panoramaHeight), 0, rotation, open, g);
}

__kernel void rotatedPartialSphericalLambertImage(__read_only image2d_t source, __write_only image2d_t destination,
                                                  LensDescriptor lens, float2 panoramaOrigin,
                                                  RotationQuaternion rotation, int panoramaWidth, int panoramaHeight)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    PixelRange open;
    for (int c = 0; c < 4; ++c) {
        open.minimum[c] = -MAXFLOAT;
        open.maximum[c] = MAXFLOAT;
    }
    open.channels = 4;
    ixaProjectCamera(source, destination, lens, (float2)(g.x, g.y) + panoramaOrigin,
                     (float2)(panoramaWidth, panoramaHeight), 1, rotation, open, g);
}
