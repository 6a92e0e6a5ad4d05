// One 2 x 2 Bayer cell per input pixel (four channels) becomes four pixels of a one-channel mosaic
// twice the size. offsetY swaps the cell's rows and offsetX its columns, which sets the phase. The
// work items cover the input exactly, so the cells are read without a sampler.
// The cell at (x, y) with its rows and columns swapped as the offsets ask.
static float4 separateComponentsCell(read_only image2d_t input, int x, int y, int offsetX, int offsetY)
{
    float4 cell = read_imagef(input, (int2)(x, y));
    if (offsetY != 0) {
        cell = cell.zwxy;
    }
    if (offsetX != 0) {
        cell = cell.yxwz;
    }
    return cell;
}

kernel void separateComponents(read_only image2d_t input, write_only image2d_t output, int offsetX, int offsetY)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const float4 cell = separateComponentsCell(input, x, y, offsetX, offsetY);
    const int2 at = (int2)(2 * x, 2 * y);
    write_imagef(output, at, (float4)(cell.x, 0.0f, 0.0f, 0.0f));
    write_imagef(output, at + (int2)(1, 0), (float4)(cell.y, 0.0f, 0.0f, 0.0f));
    write_imagef(output, at + (int2)(0, 1), (float4)(cell.z, 0.0f, 0.0f, 0.0f));
    write_imagef(output, at + (int2)(1, 1), (float4)(cell.w, 0.0f, 0.0f, 0.0f));
}

// The mosaic written straight into a packed 16-bit buffer, the way copy_image_to_R16_UNSIGNED
// writes it from separateComponents' image: the mosaic holds each sample in the cell image's own
// channel type, so the float it gives back is the one read here, and the bits are those of the two
// passes without the mosaic image (four times the cells' pixels) between them.
kernel void separateComponents_to_R16_UNSIGNED(read_only image2d_t input, global ushort* output, int offsetX,
                                               int offsetY, float maxValueOut)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const float4 cell = separateComponentsCell(input, x, y, offsetX, offsetY);
    const size_t width = 2 * (size_t)get_image_width(input);
    const size_t top = 2 * (size_t)y * width + 2 * (size_t)x;
    output[top] = convert_ushort_sat(cell.x * maxValueOut + 0.5f);
    output[top + 1] = convert_ushort_sat(cell.y * maxValueOut + 0.5f);
    output[top + width] = convert_ushort_sat(cell.z * maxValueOut + 0.5f);
    output[top + width + 1] = convert_ushort_sat(cell.w * maxValueOut + 0.5f);
}
