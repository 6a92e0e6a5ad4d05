#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Turns one Bayer plane in the camera's J2I coding (the terminated MQ passes of its code-blocks,
// as pass records) into a complete JPEG 2000 code-stream with fixed coding parameters: 1024 x 1024,
// one 10-bit component, 9-7 irreversible, 3 decomposition levels, 128 x 32 code-blocks, one layer,
// one precinct per sub-band. Nothing is transformed or coded here: the writer adds the headers and
// the packet headers and copies the pass bytes.
//
// Threads: a writer is used by one thread at a time (its conversion job); writers share nothing.
class J2kCodestreamWriter
{
public:
    static constexpr int codeBlockCount = 256;
    static constexpr int resolutionCount = 4;
    static constexpr int maxPassSlots = 34;

    // A writer whose code-blocks have 31 pass slots, or 34 when option is above 0.
    static std::unique_ptr<J2kCodestreamWriter> create(int option);

    // Writes the code-stream of the records into destination: 0 when it is complete, with at least
    // 2 bytes to spare; -1 otherwise (corrupt records, or the destination is too small). Never writes
    // beyond capacity. reset must be called before the next encode.
    int encode(const uint8_t* source, std::size_t sourceLength, uint8_t* destination, std::size_t capacity, int option);
    // Empties the pass slots and tag trees for the next code-stream; 0. A code-block's zero
    // bit-planes stay those of the last code-stream that had records for it, and enter its
    // precinct's tag tree even when it has none: the code-stream of a source that leaves
    // code-blocks out depends on what the writer wrote before (it decodes the same either way).
    int reset();

    // Length of the last code-stream (end marker included) when it was complete, else 0.
    std::size_t codestreamLength() const { return written; }
    int passSlots() const { return slotCount; }

    J2kCodestreamWriter(const J2kCodestreamWriter&) = delete;
    J2kCodestreamWriter& operator=(const J2kCodestreamWriter&) = delete;
    ~J2kCodestreamWriter();

private:
    // A pass's bytes in the source, whose reading stays below 4 GiB; passes are at most 1023 bytes.
    struct PassSlot
    {
        uint32_t start = 0;
        uint16_t length = 0;
        bool terminated = true;
        int8_t layer = -1; // 0 when filled
        uint32_t end() const { return start + length; }
    };

    struct CodeBlock
    {
        int passes = 0;
        int writtenPasses = 0;
        int nextPass = -1; // slot index, -1 when none
        int codedPlanes = 0;
        int zeroPlanes = 0; // kept from the last code-stream that had records for it
        int lblock = 3;
        std::array<PassSlot, maxPassSlots> slotTable;
    };

    class BitWriter;
    class ByteSink;

    // A tag tree over a precinct's code-block grid.
    class TagTree
    {
    public:
        TagTree(int columns, int rows);
        void reset();
        void setValue(int leaf, int value);
        // Codes the leaf up to threshold; true when its value is below it (known).
        bool encode(int leaf, int threshold, BitWriter& out);

    private:
        struct Node
        {
            int parent = -1;
            int value = 0;
            int low = 0;
            bool known = false;
        };
        std::vector<Node> nodes; // leaves first, root last
        std::vector<int> path;
    };

    explicit J2kCodestreamWriter(int option);

    struct Band
    {
        int resolution = 0;
        int firstBlock = 0;
        int columns = 0;
        int rows = 0;
        TagTree inclusion;
        TagTree zeroPlanes;
    };

    int readRecords(const uint8_t* source, std::size_t length, int option);
    bool writePacket(int resolution, const uint8_t* source, ByteSink& sink);

    int slotCount;
    std::vector<CodeBlock> blocks;
    std::vector<Band> bands;     // LL, then HL, LH, HH of each further level
    std::vector<uint8_t> header; // the packet header being coded
    std::size_t written = 0;
};
