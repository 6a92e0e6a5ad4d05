/* Warp maps between panoramas and fisheye cameras. */

/* For each pixel of an equirectangular warp image (RGBA float): the camera image position
 * (x, y) the lens model gives for its direction, 1 in z where the lens sees it (0 and no
 * position otherwise). */
__kernel void buildRotatedFisheyeWarp(__write_only image2d_t warp, LensDescriptor lens, RotationQuaternion rotation)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_image_width(warp);
    const int height = get_image_height(warp);
    if (!ixaInside(g, width, height)) {
        return;
    }
    float d[3];
    float v[3];
    panoramaDirection((float)g.x, (float)g.y, (float)width, (float)height, 0, d);
    rotateByInverse(rotation, d[0], d[1], d[2], v);
    float px = 0.0f;
    float py = 0.0f;
    const int seen = lensProject(&lens, v[0], v[1], v[2], &px, &py);
    write_imagef(warp, g, seen != 0 ? (float4)(px, py, 1.0f, 0.0f) : (float4)(0.0f));
}

/* A camera's fisheye image re-rendered as the fisheye view of the same lens turned by the
 * rotation (inverse mapping, bilinear): each pixel of the S x S destination, centred on the
 * square, is unprojected through the lens, turned into the camera's frame and projected into
 * the source. Pixels the camera does not see are 0 with alpha 0. */
__kernel void rotatedFisheyeImage(__read_only image2d_t source, __write_only image2d_t destination,
                                  LensDescriptor lens, RotationQuaternion rotation)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int size = get_image_width(destination);
    if (!ixaInside(g, size, get_image_height(destination))) {
        return;
    }
    const float centre = 0.5f * (float)size;
    float d[3];
    float v[3];
    float4 colour = (float4)(0.0f);
    if (lensUnprojectAbout(&lens, centre, centre, (float)g.x, (float)g.y, d) != 0) {
        rotateByInverse(rotation, d[0], d[1], d[2], v);
        float px = 0.0f;
        float py = 0.0f;
        if (lensProject(&lens, v[0], v[1], v[2], &px, &py) != 0) {
            colour = read_imagef(source, ixaLinear, (float2)(px + 0.5f, py + 0.5f));
            colour.w = 1.0f;
        }
    }
    write_imagef(destination, g, colour);
}
