// Planar 8-bit YUV 4:4:4 to 4:2:0, one work item per 2 x 2 block: the block's Y bytes are copied,
// its U and V averaged (rounded half up) into the first quarter of their planes, row stride W / 2.
kernel void subsample420_8(global const uchar* input, global uchar* output)
{
    const size_t x = get_global_id(0);
    const size_t y = get_global_id(1);
    const size_t w = 2 * get_global_size(0);
    const size_t h = 2 * get_global_size(1);
    const size_t plane = w * h;
    const size_t top = 2 * y * w + 2 * x;
    const size_t bottom = top + w;
    output[top] = input[top];
    output[top + 1] = input[top + 1];
    output[bottom] = input[bottom];
    output[bottom + 1] = input[bottom + 1];
    const size_t at = y * (w / 2) + x;
    for (size_t p = 1; p <= 2; ++p) {
        const size_t base = p * plane;
        const uint sum = (uint)input[base + top] + input[base + top + 1] + input[base + bottom] + input[base + bottom + 1];
        output[base + at] = (uchar)((sum + 2) >> 2);
    }
}
