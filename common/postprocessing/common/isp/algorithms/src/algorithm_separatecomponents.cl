// One 2 x 2 Bayer cell per input pixel (four channels) becomes four pixels of a one-channel mosaic
// twice the size. offsetY swaps the cell's rows and offsetX its columns, which sets the phase. The
// work items cover the input exactly, so the cells are read without a sampler.
kernel void separateComponents(read_only image2d_t input, write_only image2d_t output, int offsetX, int offsetY)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    float4 cell = read_imagef(input, (int2)(x, y));
    if (offsetY != 0) {
        cell = cell.zwxy;
    }
    if (offsetX != 0) {
        cell = cell.yxwz;
    }
    const int2 at = (int2)(2 * x, 2 * y);
    write_imagef(output, at, (float4)(cell.x, 0.0f, 0.0f, 0.0f));
    write_imagef(output, at + (int2)(1, 0), (float4)(cell.y, 0.0f, 0.0f, 0.0f));
    write_imagef(output, at + (int2)(0, 1), (float4)(cell.z, 0.0f, 0.0f, 0.0f));
    write_imagef(output, at + (int2)(1, 1), (float4)(cell.w, 0.0f, 0.0f, 0.0f));
}
