// Swaps the two bytes of each 16-bit sample in place; one work item per sample, rows of the
// work size's width.
kernel void convertEndianness_16(global ushort* data)
{
    const size_t index = get_global_id(1) * get_global_size(0) + get_global_id(0);
    const ushort sample = data[index];
    data[index] = (ushort)((sample << 8) | (sample >> 8));
}
