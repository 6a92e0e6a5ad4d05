/*
 * Wraps already coded passes in a JPEG 2000 code-stream, in one forward run over the destination.
 * encode writes the main header, has readRecords index the source into slot tables per code-block,
 * calls writePacket for resolutions 0 to 3, then goes back to fill in the tile-part length. Slots
 * hold offsets into the source, so the source must stay unchanged until encode returns. Slot
 * tables, tag trees and pass counters carry state from reading to writing, and reset has to clear
 * them before the next code-stream.
 */
#include "J2kCodestreamWriter.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr int imageSize = 1024;
constexpr int decompositionLevels = 3;
// Magnitude bit-planes of each resolution level: guard bits + step exponent - 1.
constexpr int magnitudePlanes[J2kCodestreamWriter::resolutionCount] = {14, 14, 12, 12};
// LL, then HL, LH, HH of levels 1 to 3; exponent x 2048 + mantissa of 2 / the sub-band's synthesis
// energy weight of the 9-7 transform.
constexpr uint16_t stepSizes[10] = {0x6F34, 0x6F4C, 0x6F4C, 0x6F62, 0x5803, 0x5803, 0x5845, 0x5FD2, 0x5FD2, 0x5F60};

// Code-block number -> (band index in bands, code-block in the band), numbers in packet order.
struct Place
{
    uint8_t band;
    uint8_t block;
};

// Follows the band sizes: 4 blocks in LL, then three bands each of 4, 16 and 64. Number 100 gives
// band 7 + 36 / 64 = 7 and block 36. The bounds must match the bands built in the writer's
// constructor, because readRecords finds a block's resolution through them.
struct PlaceTable
{
    Place places[J2kCodestreamWriter::codeBlockCount];
    constexpr PlaceTable()
        : places()
    {
        for (int n = 0; n < J2kCodestreamWriter::codeBlockCount; ++n) {
            if (n < 4) {
                places[n] = {0, uint8_t(n)};
            } else if (n < 16) {
                places[n] = {uint8_t(1 + (n - 4) / 4), uint8_t((n - 4) % 4)};
            } else if (n < 64) {
                places[n] = {uint8_t(4 + (n - 16) / 16), uint8_t((n - 16) % 16)};
            } else {
                places[n] = {uint8_t(7 + (n - 64) / 64), uint8_t((n - 64) % 64)};
            }
        }
    }
};
constexpr PlaceTable placeTable;

// Bits needed for v; 0 for 0.
int highestBit(std::size_t v)
{
    return v ? 64 - __builtin_clzll(uint64_t(v)) : 0;
}

} // namespace

// Bytes into the caller's buffer, never beyond its capacity.
class J2kCodestreamWriter::ByteSink
{
public:
    ByteSink(uint8_t* data, std::size_t capacity)
        : data(data)
        , capacity(capacity)
    {
    }
    bool put(uint8_t b)
    {
        if (pos >= capacity) {
            return false;
        }
        data[pos++] = b;
        return true;
    }
    bool put16(unsigned v) { return put(uint8_t(v >> 8)) && put(uint8_t(v)); }
    bool put32(uint32_t v) { return put16(v >> 16) && put16(v & 0xFFFF); }
    bool append(const uint8_t* bytes, std::size_t n)
    {
        // pos never exceeds capacity, so this subtraction cannot wrap, whereas pos + n could.
        if (n > capacity - pos) {
            overflow = true;
            return false;
        }
        if (n) {
            std::memcpy(data + pos, bytes, n);
        }
        pos += n;
        return true;
    }
    bool patch32(std::size_t at, uint32_t v)
    {
        // The four bytes must already be written; pos does not move, so later output continues
        // after them.
        if (at > pos || pos - at < 4) {
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            data[at + std::size_t(i)] = uint8_t(v >> (24 - 8 * i));
        }
        return true;
    }
    std::size_t position() const { return pos; }
    // A packet's header or bodies did not fit.
    bool overflowed() const { return overflow; }

private:
    uint8_t* data;
    std::size_t capacity;
    std::size_t pos = 0;
    bool overflow = false;
};

// Packet-header bits, most significant first; a byte that follows 0xFF carries only 7 bits, so that
// no marker can appear inside a header.
class J2kCodestreamWriter::BitWriter
{
public:
    explicit BitWriter(std::vector<uint8_t>& out)
        : out(out)
    {
        out.clear();
    }
    void bit(int b) { bits(uint32_t(b & 1), 1); }
    // The low n bits of v (n up to 24); whole bytes leave as soon as they are complete.
    void bits(uint32_t v, int n)
    {
        // Nine 1 bits leave as 0xFF with one bit waiting for a 7-bit byte, which align turns into
        // 0x40. Fewer than 8 bits wait between calls, so 24 more fit in acc; bits already sent are
        // masked off below.
        acc = (acc << n) | (v & ((1u << n) - 1));
        count += n;
        while (count >= room) {
            count -= room;
            const unsigned byte = unsigned(acc >> count) & ((1u << room) - 1);
            out.push_back(uint8_t(byte));
            room = byte == 0xFF ? 7 : 8;
        }
    }
    // Pads with 0 bits; a header never ends on 0xFF, so one stuffed byte follows such a byte.
    void align()
    {
        if (count) {
            out.push_back(uint8_t((acc << (room - count)) & ((1u << room) - 1)));
        } else if (room == 7) {
            out.push_back(0);
        }
        acc = 0;
        count = 0;
        room = 8;
    }

private:
    std::vector<uint8_t>& out;
    uint64_t acc = 0;
    int count = 0;
    int room = 8;
};

// A 1 x 4 grid gives levels of 4, 2 and 1 nodes: leaf 3 has parent 5, whose parent is the root, 6.
// The root keeps parent -1, which ends the upward walks. Nodes start with value 0, so the final
// reset is needed to raise them to INT_MAX for setValue.
J2kCodestreamWriter::TagTree::TagTree(int columns, int rows)
{
    // Level by level from the leaves up; each node's parent is the node of the next level that covers it.
    int w = columns;
    int h = rows;
    int levelStart = 0;
    std::vector<int> widths;
    for (;;) {
        for (int i = 0; i < w * h; ++i) {
            nodes.push_back(Node());
        }
        if (w == 1 && h == 1) {
            break;
        }
        const int pw = (w + 1) / 2;
        const int ph = (h + 1) / 2;
        const int parentStart = levelStart + w * h;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                nodes[std::size_t(levelStart + y * w + x)].parent = parentStart + (y / 2) * pw + x / 2;
            }
        }
        levelStart = parentStart;
        w = pw;
        h = ph;
    }
    path.reserve(16);
    reset();
}

void J2kCodestreamWriter::TagTree::reset()
{
    for (Node& node : nodes) {
        node.value = INT_MAX;
        node.low = 0;
        node.known = false;
    }
}

// Keeps a node at the minimum of the leaves below it. Once an ancestor is as small as value, those
// above it are too, so the walk can stop. Values only fall until reset; set the leaves before the
// first encode, or an ancestor could change after it was coded.
void J2kCodestreamWriter::TagTree::setValue(int leaf, int value)
{
    for (int n = leaf; n >= 0 && nodes[std::size_t(n)].value > value; n = nodes[std::size_t(n)].parent) {
        nodes[std::size_t(n)].value = value;
    }
}

// Walks from root to leaf, writing a 0 for each step that raises low and a 1 when a node's value
// is reached. low and known stay in the nodes, so later leaves do not repeat the bits of shared
// ancestors. A single node of value 6 with threshold 7 costs six 0 bits and a 1.
bool J2kCodestreamWriter::TagTree::encode(int leaf, int threshold, BitWriter& out)
{
    path.clear();
    for (int n = leaf; n >= 0; n = nodes[std::size_t(n)].parent) {
        path.push_back(n);
    }
    int low = 0;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        Node& node = nodes[std::size_t(*it)];
        // A child's value is never below its parent's, so the bound reached above carries down
        // without new bits.
        if (low > node.low) {
            node.low = low;
        } else {
            low = node.low;
        }
        while (low < threshold) {
            if (low >= node.value) {
                if (!node.known) {
                    out.bit(1);
                    node.known = true;
                }
                break;
            }
            out.bit(0);
            ++low;
        }
        node.low = low;
    }
    return nodes[std::size_t(leaf)].value < threshold;
}

std::unique_ptr<J2kCodestreamWriter> J2kCodestreamWriter::create(int option)
{
    return std::unique_ptr<J2kCodestreamWriter>(new J2kCodestreamWriter(option));
}

J2kCodestreamWriter::J2kCodestreamWriter(int option)
    : slotCount(option > 0 ? 34 : 31)
    , blocks(codeBlockCount)
{
    header.reserve(16384);
    bands.reserve(10);
    bands.push_back(Band{0, 0, 1, 4, TagTree(1, 4), TagTree(1, 4)});
    int first = 4;
    for (int r = 1; r <= decompositionLevels; ++r) {
        // Sides of 128, 256 and 512 give grids of 1 x 4, 2 x 8 and 4 x 16 code-blocks; with LL
        // that makes 4 + 12 + 48 + 192 = 256, the size of blocks.
        const int side = imageSize >> (decompositionLevels - r + 1);
        const int columns = side / 128;
        const int rows = side / 32;
        for (int b = 0; b < 3; ++b) {
            bands.push_back(Band{r, first, columns, rows, TagTree(columns, rows), TagTree(columns, rows)});
            first += columns * rows;
        }
    }
    reset();
}

J2kCodestreamWriter::~J2kCodestreamWriter() = default;

int J2kCodestreamWriter::reset()
{
    for (Band& band : bands) {
        band.inclusion.reset();
        band.zeroPlanes.reset();
    }
    for (CodeBlock& block : blocks) {
        // readRecords refuses slots from passes upward, so those are still empty and need no
        // clearing.
        for (int i = 0; i < block.passes && i < maxPassSlots; ++i) {
            block.slotTable[std::size_t(i)] = PassSlot();
        }
        block.passes = 0;
        block.writtenPasses = 0;
        block.nextPass = -1;
    }
    return 0;
}

// A record is a code-block number, a byte with the pass in its low 6 bits and the two top length
// bits above, the low length byte, then the pass bytes. Corrupt records give -1, possibly with
// some slots already filled; an end mark, filler or cut-off record ends the reading with 0.
int J2kCodestreamWriter::readRecords(const uint8_t* source, std::size_t sourceLength, int option)
{
    // A work buffer is 302,400 bytes; anything past 4 GiB is never read.
    const std::size_t length = std::min<std::size_t>(sourceLength, UINT32_MAX);
    std::size_t p = 0;
    while (p + 2 < length) {
        const uint8_t d = source[p];
        const uint8_t c1 = source[p + 1];
        const uint8_t c2 = source[p + 2];
        p += 3;
        if (d == 0 && c1 == 0 && c2 == 0) {
            break;
        }
        int pass = c1 & 0x3F;
        // Adds one bit-plane, that is three passes, to the LL code-blocks, numbers 0 to 3.
        if (option > 0 && d < 4) {
            pass += 3;
        }
        // c1 = 0x55 with c2 = 0x2C means pass 21 with 256 + 44 = 300 bytes.
        const std::size_t n = std::size_t(c1 & 0xC0) * 4 + c2;
        if (n == 0) {
            continue;
        }
        const std::size_t end = p + n;
        // The camera's filler (0xFF) or a record running past the data ends the records.
        if (end > length || (n >= 2 && source[end - 1] == 0xFF && source[end - 2] == 0xFF)) {
            break;
        }
        CodeBlock& block = blocks[d];
        if (block.passes == 0) {
            // The first record fixes the block's size. Pass numbers count down to 0, so pass 21
            // means h = 7, 8 coded planes and 22 slots; the top plane has a single pass, hence 3 *
            // h + 1 and the multiple of three.
            if (pass % 3 != 0) {
                std::printf("Data is corrupted: first pass index must be divisible by three\n");
                return -1;
            }
            const int h = pass / 3;
            // With at most 34 slots h stays within 11, which keeps slotTable in bounds and leaves
            // zeroPlanes at 0 or more even for 12 magnitude planes.
            if (3 * h + 1 > slotCount) {
                return -1;
            }
            block.codedPlanes = h + 1;
            block.passes = 3 * h + 1;
            block.zeroPlanes = magnitudePlanes[bands[placeTable.places[d].band].resolution] - (h + 1);
            block.lblock = 3;
            block.nextPass = 0;
        }
        // This is 3 * h - pass: for h = 7, pass 21 takes slot 0 and pass 0 slot 21. A pass above
        // the block's first gives a negative slot and fails; a repeated pass replaces the earlier
        // entry.
        const int slot = 3 * block.codedPlanes - pass - 3;
        if (slot < 0 || slot >= block.passes) {
            return -1;
        }
        PassSlot* table = block.slotTable.data();
        table[slot] = PassSlot{uint32_t(p), uint16_t(n), true, 0};
        // writePacket stops at the first unfilled slot, so a gap would cut off the passes behind
        // it; zero-length slots bridge it.
        if (slot > 0 && table[slot - 1].layer < 0) {
            // Passes the camera sent without bytes: at most two in a row.
            if (slot < 2 || table[slot - 2].layer < 0) {
                if (slot < 3 || table[slot - 3].layer < 0) {
                    std::printf("More than two zero-passes can not be!\n");
                    return -1;
                }
                table[slot - 2] = PassSlot{table[slot - 3].end(), 0, true, 0};
            }
            table[slot - 1] = PassSlot{table[slot - 2].end(), 0, true, 0};
        }
        p = end;
    }
    return 0;
}

// Codes the packet header while collecting ranges, then copies the pass bytes in the same order,
// since a decoder matches lengths to bytes by position. After false, the sink's overflowed tells a
// full destination from an unusable zero-plane count.
bool J2kCodestreamWriter::writePacket(int resolution, const uint8_t* source, ByteSink& sink)
{
    // New passes of each code-block of the packet: [first, end) of its slots.
    struct Range
    {
        int block;
        int first;
        int end;
    };
    // At most the 3 x 64 code-blocks of the last level.
    Range ranges[3 * 64];
    int rangeCount = 0;

    BitWriter bits(header);
    bits.bit(1);
    for (Band& band : bands) {
        if (band.resolution != resolution) {
            continue;
        }
        const int count = band.columns * band.rows;
        // Parents hold minimums over their leaves, so this loop must finish before the next one
        // codes any leaf. A block without a filled slot keeps its inclusion at INT_MAX and is
        // coded as absent.
        for (int i = 0; i < count; ++i) {
            const CodeBlock& block = blocks[std::size_t(band.firstBlock + i)];
            if (block.zeroPlanes < 0) {
                return false;
            }
            band.zeroPlanes.setValue(i, block.zeroPlanes);
            if (block.writtenPasses == 0 && block.nextPass >= 0 && block.nextPass < block.passes &&
                block.slotTable[std::size_t(block.nextPass)].layer >= 0) {
                band.inclusion.setValue(i, 0);
            }
        }
        for (int i = 0; i < count; ++i) {
            CodeBlock& block = blocks[std::size_t(band.firstBlock + i)];
            const bool included = block.nextPass >= 0 && block.nextPass < block.passes &&
                                  block.slotTable[std::size_t(block.nextPass)].layer >= 0;
            if (block.writtenPasses == 0) {
                band.inclusion.encode(i, 1, bits);
            } else {
                bits.bit(included);
            }
            if (!included) {
                continue;
            }
            if (block.writtenPasses == 0) {
                // The threshold one above the value makes the tree spell it out exactly.
                if (!band.zeroPlanes.encode(i, block.zeroPlanes + 1, bits)) {
                    return false;
                }
            }
            int end = block.nextPass;
            while (end < block.passes && block.slotTable[std::size_t(end)].layer >= 0) {
                ++end;
            }
            const int n = end - block.nextPass;
            // Prefix code for the pass count: 22 passes give 1111, then 22 - 6 = 16 in five bits.
            // In the two-bit form n - 3 is at most 2, so the bits 11 stay free to lead into the
            // longer forms.
            if (n == 1) {
                bits.bit(0);
            } else if (n == 2) {
                bits.bits(0x2, 2);
            } else if (n <= 5) {
                bits.bits(0x3, 2);
                bits.bits(uint32_t(n - 3), 2);
            } else if (n <= 36) {
                bits.bits(0xF, 4);
                bits.bits(uint32_t(n - 6), 5);
            } else {
                bits.bits(0x1FF, 9);
                bits.bits(uint32_t(n - 37), 7);
            }
            // The new lengths share one width. If the longest is 300 bytes it needs 9 bits, so
            // from lblock 3 six 1 bits and a 0 go out, then each length in 9 bits.
            int increase = 0;
            for (int k = block.nextPass; k < end; ++k) {
                const PassSlot& s = block.slotTable[std::size_t(k)];
                const int t = highestBit(s.length) - block.lblock;
                if (t > increase) {
                    increase = t;
                }
            }
            for (int k = 0; k < increase; ++k) {
                bits.bit(1);
            }
            bits.bit(0);
            block.lblock += increase;
            for (int k = block.nextPass; k < end; ++k) {
                const PassSlot& s = block.slotTable[std::size_t(k)];
                bits.bits(s.length, block.lblock);
            }
            ranges[rangeCount++] = Range{band.firstBlock + i, block.nextPass, end};
        }
    }
    bits.align();
    if (!sink.append(header.data(), header.size())) {
        return false;
    }
    for (int r = 0; r < rangeCount; ++r) {
        CodeBlock& block = blocks[std::size_t(ranges[r].block)];
        for (int k = ranges[r].first; k < ranges[r].end; ++k) {
            const PassSlot& s = block.slotTable[std::size_t(k)];
            if (!sink.append(source + s.start, s.length)) {
                return false;
            }
        }
        block.writtenPasses += ranges[r].end - ranges[r].first;
        block.nextPass = ranges[r].end < block.passes ? ranges[r].end : -1;
    }
    return true;
}

int J2kCodestreamWriter::encode(const uint8_t* source, std::size_t sourceLength, uint8_t* destination,
                                std::size_t capacity, int option)
{
    // Cleared first, so that codestreamLength gives 0 after any failure below.
    written = 0;
    ByteSink out(destination, capacity);
    // A destination too small for the main header fails this code-stream only.
    if (!out.put16(0xFF4F)) {
        std::fprintf(stderr, "cannot write SOC marker\n");
        return -1;
    }
    if (!(out.put16(0xFF51) && out.put16(41) && out.put16(0) && out.put32(imageSize) && out.put32(imageSize) &&
          out.put32(0) && out.put32(0) && out.put32(imageSize) && out.put32(imageSize) && out.put32(0) &&
          out.put32(0) && out.put16(1) && out.put(0x09) && out.put(1) && out.put(1))) {
        std::fprintf(stderr, "cannot write SIZ marker\n");
        return -1;
    }
    // Scod 0, LRCP, 1 layer, no component transform, 3 levels, 128 x 32 code-blocks, style 0x0E, 9-7.
    if (!(out.put16(0xFF52) && out.put16(12) && out.put(0) && out.put(0) && out.put16(1) && out.put(0) &&
          out.put(decompositionLevels) && out.put(5) && out.put(3) && out.put(0x0E) && out.put(0))) {
        std::fprintf(stderr, "cannot write COD marker\n");
        return -1;
    }
    // 23 counts the length field, the style byte and ten 2-byte steps. 0x42 carries 2 guard bits;
    // with exponent 13 in the first step that gives the 14 planes of magnitudePlanes.
    bool qcd = out.put16(0xFF5C) && out.put16(23) && out.put(0x42);
    for (uint16_t step : stepSizes) {
        qcd = qcd && out.put16(step);
    }
    if (!qcd) {
        return -1;
    }
    const std::size_t sot = out.position();
    if (!(out.put16(0xFF90) && out.put16(10) && out.put16(0) && out.put32(0) && out.put(0) && out.put(1))) {
        std::fprintf(stderr, "cannot write SOT marker\n");
        return -1;
    }
    if (!out.put16(0xFF93)) {
        std::fprintf(stderr, "cannot write SOD marker\n");
        return -1;
    }
    if (readRecords(source, sourceLength, option) != 0) {
        return -1;
    }
    for (int r = 0; r < resolutionCount; ++r) {
        if (!writePacket(r, source, out)) {
            // A code-stream that does not fit is abandoned like one without room after its end.
            if (out.overflowed()) {
                std::fprintf(stderr, "destination buffer overflow\n");
            }
            return -1;
        }
    }
    // The length field lies 6 bytes into the segment, after marker, segment length and tile index.
    // It spans from that marker to the last packet byte, so it is taken before the end marker is
    // written.
    if (!out.patch32(sot + 6, uint32_t(out.position() - sot))) {
        return -1;
    }
    if (!out.put16(0xFFD9)) {
        std::fprintf(stderr, "cannot write EOI marker\n");
        return -1;
    }
    // An exact fit still fails: with capacity 1000, the longest accepted code-stream is 998 bytes.
    if (capacity < out.position() + 2) {
        std::fprintf(stderr, "destination buffer overflow\n");
        return -1;
    }
    written = out.position();
    return 0;
}
