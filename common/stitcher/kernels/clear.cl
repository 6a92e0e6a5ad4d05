/* Fills and clears. */

/* Every 32-bit element of the buffer (one per channel and pixel) set to the value's bits. */
__kernel void clearBuffer(__global int* buffer, int value)
{
    buffer[get_global_id(0)] = value;
}

/* 8 x 8 squares of 0 and 1, for looking at geometry. */
__kernel void checkerFill(__write_only image2d_t image)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(p, get_image_width(image), get_image_height(image))) {
        return;
    }
    const float v = ((p.x / 8 + p.y / 8) & 1) != 0 ? 1.0f : 0.0f;
    write_imagef(image, p, (float4)(v, v, v, 1.0f));
}

/* Every channel of the pixels under the work size, moved by the offset, set to the value. */
__kernel void clearImage(__write_only image2d_t image, float value, int2 offset)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1)) + offset;
    if (ixaInside(p, get_image_width(image), get_image_height(image))) {
        write_imagef(image, p, (float4)(value));
    }
}

/* Layers firstLayer to firstLayer + layerCount - 1 of an image array, every channel of the pixels
 * under the work size, set to the value (layers outside the array are skipped). */
__kernel void clearImageArray(__write_only image2d_array_t array, int firstLayer, int layerCount, float value)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(p, get_image_width(array), get_image_height(array))) {
        return;
    }
    const int layers = (int)get_image_array_size(array);
    for (int layer = max(firstLayer, 0); layer < firstLayer + layerCount && layer < layers; ++layer) {
        write_imagef(array, (int4)(p.x, p.y, layer, 0), (float4)(value));
    }
}
