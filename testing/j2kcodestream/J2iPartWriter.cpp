/*
 * Turns a 1024 x 1024 plane into records, one per coding pass, ended by three zero bytes. write()
 * has the plane encoded as a JPEG 2000 code-stream, readCodeBlocks() finds the passes in it with
 * BitReader and TagTree, and write() then drops the least significant ones until the rest fit
 * maxBytes. The passes point into the code-stream's bytes, so the stream must outlive the blocks.
 * A failure returns an empty array and sets lastError, while a success holds at least the end
 * mark.
 */
#include "J2iPartWriter.h"

#include "J2kTestCodestream.h"

#include <algorithm>
#include <array>
#include <climits>

namespace {

constexpr int Resolutions = 4;
// Per resolution level: sub-bands, code-block grid of each (columns x rows), first code-block number.
constexpr std::array<int, Resolutions> BandsOf = {1, 3, 3, 3};
constexpr std::array<int, Resolutions> ColumnsOf = {1, 1, 2, 4};
constexpr std::array<int, Resolutions> RowsOf = {4, 4, 8, 16};
// Each entry counts the blocks before its level: 4, then 4 + 3 x 4 = 16, then 16 + 3 x 16 = 64.
// The last level adds 3 x 64, which makes 256 in all, so a block number fits one byte.
constexpr std::array<int, Resolutions> FirstNumberOf = {0, 4, 16, 64};
// Magnitude bit-planes per resolution level of the code-stream the rebuilder writes.
constexpr std::array<int, Resolutions> CameraBitPlanes = {14, 14, 12, 12};

// The packet header's bit stream: a byte after 0xFF carries 7 bits.
struct BitReader
{
    const uint8_t* p;
    const uint8_t* end;
    uint32_t buffer = 0;
    int count = 0;
    bool overrun = false;

    // The low byte of buffer is the byte being read, and the one before it moves up to show
    // whether a stuffed bit must be skipped. Past the end, zero bits are supplied and overrun is
    // set, so callers can finish a step and check afterwards.
    void byteIn()
    {
        buffer = (buffer << 8) & 0xFFFF;
        count = buffer == 0xFF00 ? 7 : 8;
        if (p < end) {
            buffer |= *p++;
        } else {
            overrun = true;
        }
    }
    int bit()
    {
        if (count == 0) {
            byteIn();
        }
        --count;
        return int((buffer >> count) & 1);
    }
    int bits(int n)
    {
        int value = 0;
        while (n-- > 0) {
            value = (value << 1) | bit();
        }
        return value;
    }
    // Ends the header on a byte boundary. If the last byte was 0xFF, the stuffed byte after it
    // still belongs to the header and is consumed too; otherwise the packet body would start one
    // byte early.
    void align()
    {
        if ((buffer & 0xFF) == 0xFF) {
            byteIn();
        }
        count = 0;
    }
};

// A tag tree over a code-block grid, read as a decoder reads it.
class TagTree
{
public:
    TagTree(int columns, int rows)
    {
        // Each level halves the grid, rounding up, until one root is left. A 4 x 16 grid gives
        // levels of 64, 16, 4, 2 and 1 nodes, stored leaves first at offsets 0, 64, 80, 84 and 86.
        // The leaf at column 3, row 5 is node 23, and its parent is 64 + 2 x 2 + 1 = 69.
        std::vector<std::pair<int, int>> levels{{columns, rows}};
        while (levels.back().first > 1 || levels.back().second > 1) {
            levels.push_back({(levels.back().first + 1) / 2, (levels.back().second + 1) / 2});
        }
        int offset = 0;
        std::vector<int> offsets;
        for (const auto& level : levels) {
            offsets.push_back(offset);
            offset += level.first * level.second;
        }
        nodes.resize(size_t(offset));
        for (size_t l = 0; l + 1 < levels.size(); ++l) {
            const int width = levels[l].first;
            for (int y = 0; y < levels[l].second; ++y) {
                for (int x = 0; x < width; ++x) {
                    nodes[size_t(offsets[l] + y * width + x)].parent =
                        offsets[l + 1] + (y / 2) * levels[l + 1].first + x / 2;
                }
            }
        }
    }
    // Whether the leaf's value is below threshold, reading bits as needed.
    bool decode(BitReader& reader, int leaf, int threshold)
    {
        std::vector<int> path;
        for (int i = leaf; i >= 0; i = nodes[size_t(i)].parent) {
            path.push_back(i);
        }
        // Walks from the root down, since a parent's value is a lower bound for its children. A 1
        // bit fixes the node's value at low, a 0 bit raises low. Both are kept in the node, so
        // later calls read only bits not yet seen; leaves must therefore be asked in the order the
        // encoder wrote them.
        int low = 0;
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            Node& node = nodes[size_t(*it)];
            if (low > node.low) {
                node.low = low;
            } else {
                low = node.low;
            }
            while (low < threshold && low < node.value && !reader.overrun) {
                if (reader.bit()) {
                    node.value = low;
                } else {
                    ++low;
                }
            }
            node.low = low;
        }
        return nodes[size_t(leaf)].value < threshold;
    }
    // Meaningful only once decode() has returned true for the leaf; until then it is INT_MAX.
    int value(int leaf) const { return nodes[size_t(leaf)].value; }

private:
    struct Node
    {
        int parent = -1;
        int value = INT_MAX;
        int low = 0;
    };
    std::vector<Node> nodes;
};

// Reads the variable-length pass count: 0 is 1, 10 is 2, and 11 is followed by two bits for 3 to
// 5, then five bits for 6 to 36, then seven bits for 37 upwards. An all-ones field means the next,
// longer one follows. For example, 1101 gives 3 + 1 = 4.
int passCount(BitReader& reader)
{
    if (!reader.bit()) {
        return 1;
    }
    if (!reader.bit()) {
        return 2;
    }
    int n = reader.bits(2);
    if (n != 3) {
        return 3 + n;
    }
    n = reader.bits(5);
    if (n != 31) {
        return 6 + n;
    }
    return 37 + reader.bits(7);
}

// One code-block as the code-stream carries it.
struct CodeBlock
{
    int resolution = 0;
    int codedBitPlanes = 0;
    std::vector<std::pair<const uint8_t*, int>> passes; // bytes and length, in coding order
};

int be16(const uint8_t* p)
{
    return (p[0] << 8) | p[1];
}

// The code-blocks of OpenJPEG's code-stream (one tile, one layer, one component, one precinct
// per sub-band, each pass terminated), numbered as the camera numbers them.
bool readCodeBlocks(const QByteArray& stream, std::vector<CodeBlock>& blocks, QString& error)
{
    const auto* begin = reinterpret_cast<const uint8_t*>(stream.constData());
    const uint8_t* end = begin + stream.size();
    // Steps over the two-byte start marker. The loop then goes from segment to segment up to the
    // start-of-data marker, 0xFF93.
    const uint8_t* p = begin + 2;
    std::array<int, 10> bitPlanes{};
    bool haveSteps = false;
    while (p + 4 <= end && be16(p) != 0xFF93) {
        const int marker = be16(p);
        if (marker == 0xFF90) {
            p += 12; // SOT and its segment; the tile-part's own markers follow
            continue;
        }
        const int length = be16(p + 2);
        if (marker == 0xFF5C && p + 2 + length <= end) {
            const int guard = p[4] >> 5;
            // A length of 23 is 2 bytes for itself, 1 for the style and 2 for each of ten
            // sub-bands.
            if ((p[4] & 0x1F) != 2 || length != 23) {
                error = QStringLiteral("the code-stream's quantisation is not expounded for ten sub-bands");
                return false;
            }
            for (int b = 0; b < 10; ++b) {
                // The exponent is the top five bits of the step. With 2 guard bits and an exponent
                // of 13, the sub-band has 2 + 13 - 1 = 14 magnitude bit-planes.
                bitPlanes[size_t(b)] = guard + (be16(p + 5 + 2 * b) >> 11) - 1;
            }
            haveSteps = true;
        }
        p += 2 + length;
    }
    if (p + 4 > end || !haveSteps) {
        error = QStringLiteral("the code-stream has no tile data or no quantisation");
        return false;
    }
    p += 2;
    blocks.assign(256, CodeBlock());
    for (int r = 0; r < Resolutions; ++r) {
        // With one layer, component and precinct there is one packet per resolution, so each turn
        // starts where the last packet's body ended.
        BitReader reader{p, end};
        const int columns = ColumnsOf[size_t(r)];
        const int rows = RowsOf[size_t(r)];
        struct Included
        {
            int number;
            std::vector<int> lengths;
        };
        std::vector<Included> included;
        if (reader.bit()) {
            for (int band = 0; band < BandsOf[size_t(r)]; ++band) {
                TagTree inclusion(columns, rows);
                TagTree zeroPlanes(columns, rows);
                const int bandIndex = r == 0 ? 0 : 1 + 3 * (r - 1) + band;
                for (int i = 0; i < columns * rows; ++i) {
                    // There is a single layer, numbered 0, so a value below 1 means the block is
                    // included. An excluded block keeps no passes and write() skips it.
                    if (!inclusion.decode(reader, i, 1)) {
                        continue;
                    }
                    // Raising the threshold one at a time finds the exact number of empty top
                    // bit-planes, which is then taken off the sub-band's total.
                    int threshold = 1;
                    while (!zeroPlanes.decode(reader, i, threshold) && !reader.overrun) {
                        ++threshold;
                    }
                    const int number = FirstNumberOf[size_t(r)] + band * columns * rows + i;
                    CodeBlock& block = blocks[size_t(number)];
                    block.resolution = r;
                    block.codedBitPlanes = bitPlanes[size_t(bandIndex)] - zeroPlanes.value(i);
                    const int n = passCount(reader);
                    // Length fields start at 3 bits and grow by one for each 1 bit. Since every
                    // pass is terminated, each has a length field of its own, with no extra bits
                    // for the pass count.
                    int lblock = 3;
                    while (reader.bit() && !reader.overrun) {
                        ++lblock;
                    }
                    Included entry{number, {}};
                    for (int k = 0; k < n; ++k) {
                        entry.lengths.push_back(reader.bits(lblock));
                    }
                    included.push_back(entry);
                }
            }
        }
        reader.align();
        if (reader.overrun) {
            error = QStringLiteral("a packet header runs past the code-stream");
            return false;
        }
        p = reader.p;
        // Bodies follow the whole header, in the order in which the header named their blocks, so
        // the lengths had to be collected first.
        for (const Included& entry : included) {
            for (const int length : entry.lengths) {
                if (p + length > end) {
                    error = QStringLiteral("a packet body runs past the code-stream");
                    return false;
                }
                blocks[size_t(entry.number)].passes.push_back({p, length});
                p += length;
            }
        }
    }
    return true;
}

} // namespace

J2iPartWriter::J2iPartWriter(int codingMode)
    : codingMode(codingMode)
{
}

QByteArray J2iPartWriter::write(const std::vector<uint16_t>& samples, int maxBytes)
{
    lastError.clear();
    if (samples.size() != size_t(PlaneSide) * PlaneSide || maxBytes < 3) {
        lastError = QStringLiteral("a plane is 1024 x 1024 samples and needs room for the end mark");
        return QByteArray();
    }
    // The encoder gets a narrowed copy: inputs of 0, 511 and 1023 become 256, 512 and 768, and
    // larger ones are clipped to 1023 first.
    j2ktest::Plane plane;
    plane.width = PlaneSide;
    plane.height = PlaneSide;
    plane.samples.resize(samples.size());
    // Half the amplitude about mid-grey (see the class comment).
    std::transform(samples.begin(), samples.end(), plane.samples.begin(),
                   [](uint16_t x) { return uint16_t((std::min<int>(x, 1023) + 513) >> 1); });
    j2ktest::EncodeOptions options;
    const double raw = double(PlaneSide) * PlaneSide * Precision / 8;
    // Aims at 92% of maxBytes: if maxBytes is half the raw size, the ratio is 2 / 0.92, about
    // 2.17. The trimming below enforces the actual limit.
    options.rate = raw > maxBytes ? float(raw / (0.92 * maxBytes)) : 0.0f;
    const QByteArray stream = j2ktest::encode(plane, options);
    std::vector<CodeBlock> blocks;
    if (stream.isEmpty()) {
        lastError = QStringLiteral("OpenJPEG refused the plane");
        return QByteArray();
    }
    if (!readCodeBlocks(stream, blocks, lastError)) {
        return QByteArray();
    }

    // The passes the records can carry, per code-block, with their pass numbers.
    struct Pass
    {
        int block;
        int index;
        int number;
        int resolution;
        int length;
    };
    const bool lifted = codingMode >= 6;
    std::vector<Pass> passes;
    for (int d = 0; d < int(blocks.size()); ++d) {
        const CodeBlock& block = blocks[size_t(d)];
        if (block.passes.empty()) {
            continue;
        }
        const int h = block.codedBitPlanes - 1;
        // A block whose top plane is h has up to 3h + 1 passes: one for the top plane and three
        // for each lower one. The limits allow h up to 10, or 11 for a lifted block, whose numbers
        // are stored 3 lower. Either way the highest stored number is 30, which fits the record's
        // six bits.
        const int slots = lifted && d < 4 ? 34 : 31;
        if (h < 0 || block.codedBitPlanes > CameraBitPlanes[size_t(block.resolution)] || 3 * h + 1 > slots) {
            lastError = QStringLiteral("code-block %1 has %2 bit-planes, more than the camera codes")
                            .arg(d)
                            .arg(block.codedBitPlanes);
            return QByteArray();
        }
        int zeroRun = 0;
        for (int k = 0; k < int(block.passes.size()); ++k) {
            const auto& pass = block.passes[size_t(k)];
            // Numbers fall as coding goes on: with h = 10 the first pass is 30 and the last is 0.
            // In a lifted block the three passes of plane 0 come out negative and are left out.
            const int number = 3 * h - k - (lifted && d < 4 ? 3 : 0);
            const bool endsInFillers =
                pass.second >= 2 && pass.first[pass.second - 1] == 0xFF && pass.first[pass.second - 2] == 0xFF;
            zeroRun = pass.second == 0 ? zeroRun + 1 : 0;
            // What the records cannot say ends the code-block: a long pass, a first pass without
            // bytes, three empty passes in a row, bytes that read as filler, a pass below plane 0.
            if (pass.second > MaxPassBytes || (k == 0 && pass.second == 0) || zeroRun > 2 || endsInFillers ||
                number < 0) {
                // Later passes can't be decoded without the earlier ones, so the block stops here
                // instead of skipping one pass. With lengths 5, 0, 0, 0 the first three are
                // stored.
                break;
            }
            // Keeps the unlifted number, so that the sort below compares true bit-planes across
            // all blocks.
            passes.push_back({d, k, 3 * h - k, block.resolution, pass.second});
        }
    }

    // Leave out the least significant passes, the finest resolution first, until the records fit.
    int64_t total = 3;
    for (const Pass& pass : passes) {
        total += 3 + pass.length;
    }
    std::vector<size_t> order(passes.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Within a block a later pass has a smaller number and so is dropped sooner. Whatever is
    // removed, each block keeps an unbroken run from its first pass.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (passes[a].number != passes[b].number) {
            return passes[a].number < passes[b].number;
        }
        return passes[a].resolution > passes[b].resolution;
    });
    std::vector<bool> kept(passes.size(), true);
    for (size_t i = 0; i < order.size() && total > maxBytes; ++i) {
        kept[order[i]] = false;
        total -= 3 + passes[order[i]].length;
    }

    QByteArray records;
    records.reserve(int(total));
    for (size_t i = 0; i < passes.size(); ++i) {
        if (!kept[i]) {
            continue;
        }
        const Pass& pass = passes[i];
        const auto& bytes = blocks[size_t(pass.block)].passes[size_t(pass.index)];
        const int number = pass.number - (lifted && pass.block < 4 ? 3 : 0);
        records.append(char(pass.block));
        // The length takes ten bits, two of them above the pass number. Length 700 (0x2BC) with
        // number 12 gives the bytes 0x8C and 0xBC.
        records.append(char(((pass.length >> 8) & 0x3) << 6 | (number & 0x3F)));
        records.append(char(pass.length & 0xFF));
        records.append(reinterpret_cast<const char*>(bytes.first), bytes.second);
    }
    records.append(3, '\0');
    return records;
}
