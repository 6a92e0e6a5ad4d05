// Hides listed dead pixels of a planar 16-bit raw buffer in place: each becomes the mean of the two
// middle values of its four direct neighbours in the same plane. List entry i holds the pixel's
// column and row in the full-resolution Bayer mosaic at 2i and 2i + 1.

static ushort deadPixelRemovalMedian(global const ushort* plane, int x, int y, int width)
{
    const uint above = plane[(size_t)(y - 1) * width + x];
    const uint left = plane[(size_t)y * width + x - 1];
    const uint right = plane[(size_t)y * width + x + 1];
    const uint below = plane[(size_t)(y + 1) * width + x];
    const uint lowest = min(min(above, left), min(right, below));
    const uint highest = max(max(above, left), max(right, below));
    return (ushort)((above + left + right + below - lowest - highest) >> 1);
}

// The position in the plane of list entry `entry`, false when it lies on or outside the plane's
// outer rows and columns (or the scale is unusable).
static bool deadPixelRemovalPosition(global const ushort* list, size_t entry, int bayerScale, int planeWidth,
                                     int planeHeight, int offsetX, int offsetY, int* x, int* y, int* phase)
{
    if (bayerScale <= 0) {
        return false;
    }
    const int bayerX = list[2 * entry];
    const int bayerY = list[2 * entry + 1];
    *x = (bayerX >> 1) / bayerScale + offsetX;
    *y = (bayerY >> 1) / bayerScale + offsetY;
    *phase = 2 * (bayerY & 1) + (bayerX & 1);
    return *x >= 1 && *x <= planeWidth - 2 && *y >= 1 && *y <= planeHeight - 2;
}

kernel void deadPixelRemovalRaw(global ushort* image, global const ushort* list, int bayerScale, int planeWidth,
                                int planeHeight, int offsetX, int offsetY)
{
    int x;
    int y;
    int phase;
    if (!deadPixelRemovalPosition(list, get_global_id(0), bayerScale, planeWidth, planeHeight, offsetX, offsetY, &x, &y,
                                  &phase)) {
        return;
    }
    global ushort* plane = image + (size_t)phase * planeWidth * planeHeight;
    plane[(size_t)y * planeWidth + x] = deadPixelRemovalMedian(plane, x, y, planeWidth);
}

kernel void deadPixelRemovalRgb(global ushort* image, global const ushort* list, int bayerScale, int planeWidth,
                                int planeHeight, int offsetX, int offsetY)
{
    int x;
    int y;
    int phase;
    if (!deadPixelRemovalPosition(list, get_global_id(0), bayerScale, planeWidth, planeHeight, offsetX, offsetY, &x, &y,
                                  &phase)) {
        return;
    }
    for (int p = 0; p < 3; ++p) {
        global ushort* plane = image + (size_t)p * planeWidth * planeHeight;
        plane[(size_t)y * planeWidth + x] = deadPixelRemovalMedian(plane, x, y, planeWidth);
    }
}
