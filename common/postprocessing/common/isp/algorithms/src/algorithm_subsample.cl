// Planar 8-bit YUV 4:4:4 to 4:2:0, one work item per 2 x 2 block: the block's Y bytes are copied,
// its U and V averaged (rounded half up) into the first quarter of their planes, row stride W / 2.
// A block's two bytes of a row are one 16-bit word (W is even, so every block starts on a word;
// the sum of a word's two bytes does not depend on their order), and positions are ints: in that
// form a CPU device runs a row of work items as vectors.
kernel void subsample420_8(global const uchar* input, global uchar* output)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const int blocks = get_global_size(0);
    const int plane = 4 * blocks * (int)get_global_size(1);
    global const ushort* inputPairs = (global const ushort*)input;
    global ushort* outputPairs = (global ushort*)output;
    // Word indices of the block's two rows in the Y plane.
    const int top = 2 * y * blocks + x;
    const int bottom = top + blocks;
    outputPairs[top] = inputPairs[top];
    outputPairs[bottom] = inputPairs[bottom];
    const int at = y * blocks + x;
    const uint u0 = inputPairs[plane / 2 + top];
    const uint u1 = inputPairs[plane / 2 + bottom];
    output[plane + at] = (uchar)(((u0 & 0xffu) + (u0 >> 8) + (u1 & 0xffu) + (u1 >> 8) + 2) >> 2);
    const uint v0 = inputPairs[plane + top];
    const uint v1 = inputPairs[plane + bottom];
    output[2 * plane + at] = (uchar)(((v0 & 0xffu) + (v0 >> 8) + (v1 & 0xffu) + (v1 >> 8) + 2) >> 2);
}
