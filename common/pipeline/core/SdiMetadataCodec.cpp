/*
 * Turns a 1920 x 1080 frame of 10-bit symbols into metadata and camera code-streams, and builds
 * such frames. openFrame moves the payload of rows 0-19 together inside the caller's buffer, so a
 * chunk can be addressed as one run from payloadStart, and fills checkSymbols and record from it.
 * readSubFrame then decodes data chunks on demand, using the check values that openFrame
 * recovered, so a successful full open has to come first. Reading passes through decodeChunk,
 * which repairs symbols by Hamming syndromes and judges the repair by two modular sums.
 * encodeFrame runs the opposite way with the same tables, packing rules and layout constants.
 */
#include "SdiMetadataCodec.h"

#include <QMutexLocker>
#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t weightBase = 8053;
constexpr int groups = 8;
// Seven parity bits address Hamming positions 1 to 127. The 7 powers of two among them are parity
// positions, which leaves 120 for data, and 8 groups of 120 make up the 960 symbols of a chunk.
constexpr int parityBits = 7;
constexpr int groupSymbols = 120;
constexpr int headerPayloadWords = SdiMetadataCodec::rowWords - SdiMetadataCodec::headerWordsPerRow; // 1264
constexpr int compactedPayloadWords = SdiMetadataCodec::headerRows * headerPayloadWords;             // 25,280
constexpr int metadataBytesPerChunk = SdiMetadataCodec::chunkSymbols * 9 / 8;                        // 1080
constexpr uint32_t signatureWords[3] = {0x6C337551, 0x2F43506D, 0x30302E31};                         // "Qu3lmPC/1.00"

// Tables shared by every codec: the check-value weights and the Hamming positions.
struct CodecTables
{
    uint32_t weight0[1024];                        // A^(1023 j) mod p
    uint32_t weight1[1024];                        // A^(1024 j) mod p
    uint8_t position[groupSymbols];                // Hamming position of data index d
    int8_t dataIndex[128];                         // data index of a Hamming position, -1 for parity positions
    uint16_t parityMask[groupSymbols][parityBits]; // 0xFFFF where position d has bit i set
    uint8_t streamBits[1024];                      // bits a symbol carries in a code-stream: 9 or 10

    CodecTables()
    {
        constexpr uint64_t p = SdiMetadataCodec::modulus;
        auto power = [](uint64_t base, uint64_t exponent) {
            uint64_t result = 1;
            base %= p;
            while (exponent) {
                if (exponent & 1)
                    result = result * base % p;
                base = base * base % p;
                exponent >>= 1;
            }
            return result;
        };
        // The modulus is prime and the base is no multiple of it, so no weight is ever 0. Hence
        // one flipped bit in a symbol always changes both check values.
        const uint64_t step0 = power(weightBase, 1023);
        const uint64_t step1 = power(weightBase, 1024);
        uint64_t w0 = 1;
        uint64_t w1 = 1;
        for (int j = 0; j < 1024; ++j) {
            weight0[j] = uint32_t(w0);
            weight1[j] = uint32_t(w1);
            w0 = w0 * step0 % p;
            w1 = w1 * step1 % p;
        }
        std::fill(std::begin(dataIndex), std::end(dataIndex), int8_t(-1));
        int d = 0;
        // Data indices skip the powers of two: position 3 is index 0, then 5, 6, 7 and 9 are
        // indices 1 to 4. The loop ends with d at 120, which fills position exactly.
        for (int pos = 3; pos < 128; ++pos) {
            if ((pos & (pos - 1)) == 0)
                continue;
            position[d] = uint8_t(pos);
            dataIndex[pos] = int8_t(d);
            for (int i = 0; i < parityBits; ++i)
                parityMask[d][i] = (pos >> i) & 1 ? 0xFFFF : 0;
            ++d;
        }
        // A symbol whose bits 2-8 are all 0 or all 1 could be one of the codes SDI reserves
        // (0x000-0x003, 0x3FC-0x3FF). Its bit 9 is therefore no data but the complement of bit 8,
        // and it carries 9 bits. This must match the test in StreamSymbols::next, or reading loses
        // step with writing.
        for (int s = 0; s < 1024; ++s) {
            const int middle = (s >> 2) & 0x7F;
            streamBits[s] = (middle == 0 || middle == 0x7F) ? 9 : 10;
        }
    }
};

const CodecTables& tables()
{
    // Built on first use; C++ makes this initialisation thread-safe, and the tables are constant
    // afterwards, so parallel readSubFrame calls can share them.
    static const CodecTables t;
    return t;
}

// Partial reduction modulo 2^17 - 1: 2^17 is congruent to 1, so the high part can be added to the
// low part. 131072 gives 1, but 131071 stays 131071, so a final subtraction is still needed.
inline uint32_t fold(uint32_t v)
{
    return (v & 0x1FFFF) + (v >> 17);
}

// Keeps nine data bits and sets bit 9 to the complement of bit 8, so the result lies in
// 0x100-0x2FF, clear of the codes SDI reserves for timing. 0x000 becomes 0x200, and 0x1FF stays
// 0x1FF.
inline uint16_t legalise(uint32_t nineBits)
{
    nineBits &= 0x1FF;
    return uint16_t(nineBits | ((~nineBits >> 8) & 1) << 9);
}

inline uint32_t field(uint32_t word, int f)
{
    return (word >> (10 * f)) & 0x3FF;
}

inline bool isPowerOfTwo(int v)
{
    return (v & (v - 1)) == 0;
}

void unpackSymbols(const uint32_t* chunk, uint16_t* symbols)
{
    for (int w = 0; w < SdiMetadataCodec::chunkDataWords; ++w) {
        const uint32_t word = chunk[w];
        symbols[3 * w] = uint16_t(word & 0x3FF);
        symbols[3 * w + 1] = uint16_t((word >> 10) & 0x3FF);
        symbols[3 * w + 2] = uint16_t((word >> 20) & 0x3FF);
    }
}

// parity[i][g]: XOR of group g's symbols whose Hamming position has bit i set, all bit planes at once.
void computeParity(const uint16_t* symbols, uint16_t parity[parityBits][groups])
{
    const CodecTables& t = tables();
    std::memset(parity, 0, sizeof(uint16_t) * parityBits * groups);
    for (int d = 0; d < groupSymbols; ++d) {
        // Symbol 8d + g belongs to group g, so neighbouring symbols fall into different groups and
        // a burst over 8 adjacent symbols costs each group one symbol. Each of the 10 bit planes
        // of a group is a separate code word, 80 per chunk.
        const uint16_t* s = symbols + groups * d;
        for (int i = 0; i < parityBits; ++i) {
            const uint16_t mask = t.parityMask[d][i];
            for (int g = 0; g < groups; ++g)
                parity[i][g] ^= s[g] & mask;
        }
    }
}

// The stored parity stream: 63 nine-bit fields, most significant bit first, 56 values of 10 bits.
void readParity(const uint32_t* chunk, uint16_t parity[parityBits][groups])
{
    uint64_t acc = 0;
    int bits = 0;
    int value = 0;
    // 63 fields of 9 bits give 567 bits, of which the 56 values use 560; the last 7 are ignored.
    // Bit 9 of a field is masked off because legalise derived it.
    for (int f = 0; f < 63 && value < parityBits * groups; ++f) {
        acc = (acc << 9) | (field(chunk[SdiMetadataCodec::chunkDataWords + f / 3], f % 3) & 0x1FF);
        bits += 9;
        if (bits >= 10) {
            parity[value / groups][value % groups] = uint16_t((acc >> (bits - 10)) & 0x3FF);
            bits -= 10;
            ++value;
        }
    }
}

void writeParity(const uint16_t parity[parityBits][groups], uint32_t* chunk)
{
    uint64_t acc = 0;
    int bits = 0;
    int f = 0;
    auto put = [&](uint32_t nine) {
        uint32_t& word = chunk[SdiMetadataCodec::chunkDataWords + f / 3];
        // The target words may be uninitialised, so each is cleared when its first field arrives;
        // the later fields are ORed in.
        if (f % 3 == 0)
            word = 0;
        word |= uint32_t(legalise(nine)) << (10 * (f % 3));
        ++f;
    };
    for (int v = 0; v < parityBits * groups; ++v) {
        acc = (acc << 10) | (parity[v / groups][v % groups] & 0x3FF);
        bits += 10;
        while (bits >= 9) {
            put(uint32_t(acc >> (bits - 9)));
            bits -= 9;
        }
    }
    // the last field carries the stream's final bits left-aligned
    put(uint32_t(acc << (9 - bits)));
}

// Modular sums of 960 symbols, folded after every 32 products (products stay below 2^27).
SdiMetadataCodec::CheckPair sums(const uint16_t* x)
{
    const CodecTables& t = tables();
    uint32_t s0 = 0;
    uint32_t s1 = 0;
    for (int base = 0; base < SdiMetadataCodec::chunkSymbols; base += 32) {
        uint32_t a0 = 0;
        uint32_t a1 = 0;
        for (int k = 0; k < 32; ++k) {
            a0 += uint32_t(x[base + k]) * t.weight0[base + k];
            a1 += uint32_t(x[base + k]) * t.weight1[base + k];
        }
        // 32 products below 2^27 sum to less than 2^32, so a0 cannot overflow; a longer run
        // between folds could. Folding twice keeps the running sum near 17 bits.
        s0 = fold(fold(a0) + s0);
        s1 = fold(fold(a1) + s1);
    }
    s0 = fold(s0);
    s1 = fold(s1);
    // Folding can leave the modulus itself, which stands for 0. Values must end in 0 to 131070,
    // because decodeChunk compares them for equality.
    if (s0 >= SdiMetadataCodec::modulus)
        s0 -= SdiMetadataCodec::modulus;
    if (s1 >= SdiMetadataCodec::modulus)
        s1 -= SdiMetadataCodec::modulus;
    return {s0, s1};
}

// Flips bit l of symbol j and keeps the check values current.
void flipBit(uint16_t* symbols, int j, int l, SdiMetadataCodec::CheckPair& s)
{
    const CodecTables& t = tables();
    const uint64_t p = SdiMetadataCodec::modulus;
    const bool wasSet = (symbols[j] >> l) & 1;
    symbols[j] = uint16_t(symbols[j] ^ (1u << l));
    // Flipping bit l changes the symbol by 2^l, so each sum moves by 2^l times the symbol's
    // weight. That saves summing 960 symbols again after each repair. Adding p before subtracting
    // keeps the unsigned value from wrapping.
    const uint64_t d0 = (uint64_t(1u << l) * t.weight0[j]) % p;
    const uint64_t d1 = (uint64_t(1u << l) * t.weight1[j]) % p;
    s.s0 = uint32_t(wasSet ? (s.s0 + p - d0) % p : (s.s0 + d0) % p);
    s.s1 = uint32_t(wasSet ? (s.s1 + p - d1) % p : (s.s1 + d1) % p);
}

// Flips bit l at a Hamming position of group g; parity positions hold no data symbol.
void flipPosition(uint16_t* symbols, int g, int positionValue, int l, SdiMetadataCodec::CheckPair& s)
{
    if (isPowerOfTwo(positionValue))
        return;
    flipBit(symbols, g + groups * tables().dataIndex[positionValue], l, s);
}

// Frame word of payload word k before rows 0-19 are compacted.
inline int uncompactedPayloadWord(int k)
{
    // For example k = 1264 is the first payload word of row 1, frame word 1280 + 16 = 1296. From k
    // = 25280 on, all 20 header runs lie behind, so the offset is a constant 320.
    if (k < compactedPayloadWords)
        return (k / headerPayloadWords) * SdiMetadataCodec::rowWords + SdiMetadataCodec::headerWordsPerRow +
               k % headerPayloadWords;
    return SdiMetadataCodec::headerWords + k;
}

// Code-stream bytes to symbols, least significant bit first; bits beyond the data are 1s.
class StreamSymbols
{
public:
    StreamSymbols(const uint8_t* data, std::size_t size)
        : data(data)
        , totalBits(uint64_t(size) * 8)
    {
    }

    bool atEnd() const { return bitPos >= totalBits; }

    uint16_t next()
    {
        uint32_t v = 0;
        const uint64_t byte = bitPos >> 3;
        // The test guarantees that byte + 2 is inside the data. Near the end the slower loop below
        // takes over, reading bit by bit and supplying 1s past the last bit.
        if (bitPos + 24 <= totalBits) {
            // Ten bits from the three bytes that hold them; every bit lies inside the data.
            const uint32_t window =
                uint32_t(data[byte]) | uint32_t(data[byte + 1]) << 8 | uint32_t(data[byte + 2]) << 16;
            v = (window >> (bitPos & 7)) & 0x3FF;
        } else {
            for (int b = 0; b < 10; ++b) {
                const uint64_t at = bitPos + uint64_t(b);
                const uint32_t bit = at < totalBits ? (data[at >> 3] >> (at & 7)) & 1 : 1;
                v |= bit << b;
            }
        }
        const int middle = (v >> 2) & 0x7F;
        // Only nine bits are consumed here, although ten were looked at; the tenth is read again
        // as the first bit of the next symbol.
        if (middle == 0 || middle == 0x7F) {
            bitPos += 9;
            return legalise(v);
        }
        bitPos += 10;
        return uint16_t(v);
    }

private:
    const uint8_t* data;
    uint64_t totalBits;
    uint64_t bitPos = 0;
};

constexpr uint16_t fillerSymbol = 0x1FF; // nine 1 bits, as a code-stream's padding reads
constexpr uint32_t fillerWord = 0x1FFu | (0x1FFu << 10) | (0x1FFu << 20);

} // namespace

SdiMetadataCodec::SdiMetadataCodec()
{
    // The placeholder 0x200 has zeros in all the bits that checkPairFromSymbols keeps, so an
    // unfilled entry reads as the pair {0, 0}, which decodeChunk treats as unknown.
    std::fill(std::begin(checkSymbols), std::end(checkSymbols), placeholderSymbol);
    record.clear();
}

SdiMetadataCodec::~SdiMetadataCodec()
{
    state = Idle;
}

bool SdiMetadataCodec::signatureMismatch(const uint32_t* frame)
{
    int differing = 0;
    for (int i = 0; i < 3; ++i)
        differing += __builtin_popcount(frame[signatureIndex + i] ^ signatureWords[i]);
    return differing > 30;
}

bool SdiMetadataCodec::signatureMismatch(const void* frame, std::size_t byteCount)
{
    if (!frame || byteCount != frameBytes)
        return true;
    uint32_t words[3];
    // Copied out rather than dereferenced, since a void pointer promises no alignment for 32-bit
    // reads.
    std::memcpy(words, static_cast<const uint8_t*>(frame) + std::size_t(signatureIndex) * 4, sizeof(words));
    int differing = 0;
    for (int i = 0; i < 3; ++i)
        differing += __builtin_popcount(words[i] ^ signatureWords[i]);
    return differing > 30;
}

int SdiMetadataCodec::decodeChunk(const uint32_t* chunk, CheckPair check, uint16_t* symbols, int& detectedErrors)
{
    detectedErrors = 0;
    unpackSymbols(chunk, symbols);
    CheckPair s = sums(symbols);
    // The parity is not looked at when the sums already match, so errors confined to the parity
    // words are neither counted nor reported here.
    if (s == check)
        return Ok;

    uint16_t computed[parityBits][groups];
    uint16_t stored[parityBits][groups];
    computeParity(symbols, computed);
    readParity(chunk, stored);

    struct Syndrome
    {
        uint8_t group;
        uint8_t plane;
        uint8_t value;
    };
    // One entry at most per group and bit plane, hence 8 x 10.
    Syndrome found[groups * 10];
    int foundCount = 0;
    int histogram[128] = {};
    for (int g = 0; g < groups; ++g) {
        uint16_t differs[parityBits];
        uint16_t any = 0;
        for (int i = 0; i < parityBits; ++i) {
            differs[i] = uint16_t(computed[i][g] ^ stored[i][g]);
            any = uint16_t(any | differs[i]);
        }
        if (!any)
            continue;
        for (int l = 0; l < 10; ++l) {
            // Bit i of the syndrome says whether parity i disagrees. With a single wrong bit the
            // syndrome is the Hamming position of that bit; 0 means the plane agrees.
            int syndrome = 0;
            for (int i = 0; i < parityBits; ++i)
                syndrome |= ((differs[i] >> l) & 1) << i;
            if (!syndrome)
                continue;
            found[foundCount++] = {uint8_t(g), uint8_t(l), uint8_t(syndrome)};
            ++histogram[syndrome];
            // Applied at once, as if each plane had a single error. A syndrome that is a power of
            // two blames a stored parity bit, so it counts as an error but leaves the symbols
            // alone.
            flipPosition(symbols, g, syndrome, l, s);
        }
    }
    detectedErrors = foundCount;

    // Without check values nothing can confirm the repair, so the Hamming result is taken as it
    // stands. An unknown pair therefore never yields Uncorrectable, which openFrame relies on in
    // its first check region run and in metadata-only mode.
    if (s == check || check.unknown())
        return foundCount ? Corrected : Ok;

    // Several groups or planes agreeing on one syndrome point at a double error elsewhere:
    // take the most frequent syndrome as one error of each outlier pair.
    int mostFrequent = 1;
    // On a tie the lowest syndrome wins, because only a strictly larger count replaces it.
    for (int v = 1; v < 128; ++v)
        if (histogram[v] > histogram[mostFrequent])
            mostFrequent = v;
    const int d = mostFrequent;
    for (int k = 0; k < foundCount; ++k) {
        const int g = found[k].group;
        const int l = found[k].plane;
        const int syndrome = found[k].value;
        // Syndromes within 10 of the most frequent one keep their first repair.
        if (syndrome >= d - 10 && syndrome <= d + 10)
            continue;
        // A second flip at the same position undoes the first pass. If the pair test below fails,
        // this plane is back to its received state.
        flipPosition(symbols, g, syndrome, l, s);
        // Two errors in one plane give the XOR of their positions. With d = 31 and errors at 31
        // and 33 the syndrome is 62, and 62 ^ 31 = 33 recovers the partner. The pair is accepted
        // only when the two positions are at most 2 apart.
        const int h = syndrome ^ d;
        if (d - 3 < h && h < d + 3) {
            flipPosition(symbols, g, d, l, s);
            flipPosition(symbols, g, h, l, s);
        }
    }
    return s == check ? Corrected : Uncorrectable;
}

SdiMetadataCodec::CheckPair SdiMetadataCodec::checkValues(const uint16_t* symbols)
{
    return sums(symbols);
}

void SdiMetadataCodec::encodeChunk(const uint16_t* symbols, uint32_t* chunk)
{
    // Symbols are stored as given, without legalising, so callers must pass legal ones. The top
    // two bits of each word stay 0, as v210 has them.
    for (int w = 0; w < chunkDataWords; ++w)
        chunk[w] = uint32_t(symbols[3 * w] & 0x3FF) | uint32_t(symbols[3 * w + 1] & 0x3FF) << 10 |
                   uint32_t(symbols[3 * w + 2] & 0x3FF) << 20;
    uint16_t parity[parityBits][groups];
    computeParity(symbols, parity);
    writeParity(parity, chunk);
}

void SdiMetadataCodec::checkPairSymbols(CheckPair pair, uint16_t* fourSymbols)
{
    // A check value has 17 bits: 9 low and 8 high. 131070 (0x1FFFE) is stored as 0x1FE and 0x2FF.
    fourSymbols[0] = legalise(pair.s0);
    fourSymbols[1] = uint16_t(0x200 | ((pair.s0 >> 9) & 0xFF));
    fourSymbols[2] = legalise(pair.s1);
    fourSymbols[3] = uint16_t(0x200 | ((pair.s1 >> 9) & 0xFF));
}

SdiMetadataCodec::CheckPair SdiMetadataCodec::checkPairFromSymbols(const uint16_t* fourSymbols)
{
    return {uint32_t(fourSymbols[0] & 0x1FF) | uint32_t(fourSymbols[1] & 0xFF) << 9,
            uint32_t(fourSymbols[2] & 0x1FF) | uint32_t(fourSymbols[3] & 0xFF) << 9};
}

SdiMetadataCodec::CheckPair SdiMetadataCodec::storedCheckPair(int chunk) const
{
    return checkPairFromSymbols(checkSymbols + 4 * chunk);
}

void SdiMetadataCodec::storeCheckPair(int chunk, CheckPair pair)
{
    checkPairSymbols(pair, checkSymbols + 4 * chunk);
}

void SdiMetadataCodec::addCorrected(uint32_t count)
{
    if (!count)
        return;
    // Reads of different parts may finish on several threads at once. The total is not reset by
    // openFrame, so it runs on across frames.
    QMutexLocker lock(&mutex);
    corrected += count;
}

uint32_t SdiMetadataCodec::correctedErrorCount() const
{
    QMutexLocker lock(&mutex);
    return corrected;
}

SdiMetadataCodec::CheckPair SdiMetadataCodec::decodeCheckWords(const uint32_t* w)
{
    auto value = [](uint32_t high, uint32_t low) { return (high & 0xFF) << 9 | (low & 0x1FF); };
    const uint32_t a0 = value(field(w[1], 2), field(w[1], 1));
    const uint32_t b0 = value(field(w[3], 0), field(w[2], 2));
    const uint32_t c0 = value(field(w[0], 1), field(w[0], 0));
    const uint32_t a1 = value(field(w[2], 1), field(w[2], 0));
    const uint32_t b1 = value(field(w[3], 2), field(w[3], 1));
    const uint32_t c1 = value(field(w[1], 0), field(w[0], 2));
    // The first copy of each value needs one agreeing copy. Otherwise {0, 0} is returned, and
    // chunk 4052 is then decoded by Hamming correction alone.
    if ((a0 == b0 || a0 == c0) && (a1 == b1 || a1 == c1))
        return {a0, a1};
    return {0, 0};
}

void SdiMetadataCodec::encodeCheckWords(CheckPair pair, uint32_t* w)
{
    const uint32_t s0Low = legalise(pair.s0);
    // The high part occurs with either marker, 0x100 or 0x200, both legal symbols.
    // decodeCheckWords masks with 0xFF, so the copies still compare equal.
    const uint32_t s0High8 = 0x100 | ((pair.s0 >> 9) & 0xFF);
    const uint32_t s0High9 = 0x200 | ((pair.s0 >> 9) & 0xFF);
    const uint32_t s1Low = legalise(pair.s1);
    const uint32_t s1High8 = 0x100 | ((pair.s1 >> 9) & 0xFF);
    const uint32_t s1High9 = 0x200 | ((pair.s1 >> 9) & 0xFF);
    w[0] = s0Low | s0High8 << 10 | s1Low << 20;
    w[1] = s1High9 | s0Low << 10 | s0High9 << 20;
    w[2] = s1Low | s1High8 << 10 | s0Low << 20;
    w[3] = s0High9 | s1Low << 10 | s1High9 << 20;
}

int SdiMetadataCodec::decodeCheckRegionRun(uint32_t& errors)
{
    errors = 0;
    for (int k = 0; k < chunkCount - checkRegionChunk; ++k) {
        const int c = checkRegionChunk + k;
        // Taken by value before decoding, because chunk 4052 writes over its own entry. The pairs
        // of chunks 4036-4051 start at entry 16144, inside the area that chunk 4052 fills from
        // 15360 on, and so stay intact until the last pass of the loop.
        const CheckPair pair = storedCheckPair(c);
        int detected = 0;
        const int result =
            decodeChunk(payloadStart + std::size_t(chunkWords) * c, pair, checkSymbols + chunkSymbols * k, detected);
        if (result == Uncorrectable)
            return Uncorrectable;
        errors += uint32_t(detected);
    }
    return Ok;
}

int SdiMetadataCodec::decodeMetadataChunks(const uint32_t* firstChunk, bool withCheckValues, uint32_t& errors)
{
    errors = 0;
    uint16_t symbols[chunkSymbols];
    uint8_t bytes[metadataBytesPerChunk];
    // The loop writes 4 x 1080 = 4320 bytes here, so the record's area must be at least that
    // large. If a chunk fails, the chunks before it have already been copied.
    uint8_t* area = reinterpret_cast<uint8_t*>(record.area());
    for (int c = 0; c < metadataChunkCount; ++c) {
        int detected = 0;
        const CheckPair pair = withCheckValues ? storedCheckPair(c) : CheckPair{};
        if (decodeChunk(firstChunk + chunkWords * c, pair, symbols, detected) == Uncorrectable)
            return Uncorrectable;
        errors += uint32_t(detected);
        // 9 data bits per symbol, most significant first: 8 symbols make 9 bytes
        uint32_t acc = 0;
        int bits = 0;
        int b = 0;
        for (int s = 0; s < chunkSymbols; ++s) {
            acc = (acc << 9) | (symbols[s] & 0x1FF);
            bits += 9;
            while (bits >= 8) {
                bytes[b++] = uint8_t(acc >> (bits - 8));
                bits -= 8;
            }
            // Drops the bits already written; fewer than 8 remain, so the next 9-bit shift cannot
            // overflow.
            acc &= (1u << bits) - 1;
        }
        // the record's words are little-endian, as the stream's bytes are
        std::memcpy(area + metadataBytesPerChunk * c, bytes, metadataBytesPerChunk);
    }
    return Ok;
}

int SdiMetadataCodec::decodeFrame(uint32_t* frame, int width, int height)
{
    return openFrame(frame, width, height, false);
}

int SdiMetadataCodec::decodeFrame(uint32_t* frame, std::size_t byteCount, int width, int height)
{
    if (byteCount != frameBytes) {
        // A refused buffer also closes a frame opened earlier, so readSubFrame will not go on
        // serving the old one.
        state = Idle;
        return InvalidArgument;
    }
    return openFrame(frame, width, height, false);
}

int SdiMetadataCodec::openMetadataOnly(uint32_t* frame, int width, int height)
{
    return openFrame(frame, width, height, true);
}

int SdiMetadataCodec::openMetadataOnly(uint32_t* frame, std::size_t byteCount, int width, int height)
{
    if (byteCount != frameBytes) {
        state = Idle;
        return InvalidArgument;
    }
    return openFrame(frame, width, height, true);
}

int SdiMetadataCodec::decodeHead(uint32_t* frame, std::size_t byteCount, int width, int height)
{
    if (byteCount < headBytes) {
        state = Idle;
        return InvalidArgument;
    }
    return openFrame(frame, width, height, true);
}

int SdiMetadataCodec::openFrame(uint32_t* frame, int width, int height, bool metadataOnly)
{
    // The layout below exists only for this geometry; anything else is not a data frame.
    if (!frame || width != frameWidth || height != frameHeight) {
        state = Idle;
        return InvalidArgument;
    }
    this->frame = frame;
    this->width = width;
    this->height = height;
    // A codec can be opened repeatedly; check values left from an earlier frame would otherwise be
    // applied to the first check region run.
    std::fill(std::begin(checkSymbols), std::end(checkSymbols), placeholderSymbol);
    record.clear();
    uint32_t errors = 0;

    if (metadataOnly) {
        payloadStart = frame;
        // chunks 0-3 are the 1264 payload words of row 0 and the first 100 of row 1
        std::memmove(frame, frame + headerWordsPerRow, headerPayloadWords * 4);
        // Must follow the first move: its target, words 1264-1363, covers the last 16 payload
        // words of row 0. It reads up to word 1395, which is where headBytes ends.
        std::memmove(frame + headerPayloadWords, frame + rowWords + headerWordsPerRow,
                     (metadataChunkCount * chunkWords - headerPayloadWords) * 4);
        int result = decodeMetadataChunks(frame, false, errors);
        if (result == Ok) {
            addCorrected(errors);
            if (record.parseDirectory() != 0)
                result = InvalidDirectory;
        }
        // Set even if the directory is invalid. readSubFrame refuses this state, since no check
        // values were recovered and only the head was compacted.
        state = OpenMetadataOnly;
        return result;
    }

    // Holds for the check region even before compaction, because chunks from 4036 on lie far
    // behind row 19, where no word moves. The 4053 chunks end at word 320 + 1,382,073 = 1,382,393,
    // which is checkWordsIndex.
    payloadStart = frame + headerWords;
    state = OpenForReading;
    if (signatureMismatch(frame))
        return SignatureMismatch;

    const CheckPair lastPair = decodeCheckWords(frame + checkWordsIndex);
    storeCheckPair(chunkCount - 1, lastPair);
    // The first run recovers the check values of chunks 4036-4051, which chunk 4052 carries; only
    // the second run's result and corrections count, so that no error is counted twice.
    decodeCheckRegionRun(errors);
    // The first run decoded chunk 4052 over its own entry, which the writer leaves as a
    // placeholder, so its pair has to be put back before the second run.
    storeCheckPair(chunkCount - 1, lastPair);
    const int checkResult = decodeCheckRegionRun(errors);
    if (checkResult == Ok)
        addCorrected(errors);

    // Compact rows 0-19: header words to words 0-319, payload behind them. Payload rows move up,
    // so they go last row first; the header words are saved before row 0's payload covers them.
    uint32_t header[headerWords];
    for (int r = 0; r < headerRows; ++r)
        std::memcpy(header + headerWordsPerRow * r, frame + rowWords * r, headerWordsPerRow * 4);
    // Row r moves up by 304 - 16r words, from 304 for row 0 to none for row 19. Source and target
    // overlap, hence memmove. The buffer is no longer in its transmitted layout afterwards and
    // cannot be opened again.
    for (int r = headerRows - 1; r >= 0; --r)
        std::memmove(frame + headerWords + headerPayloadWords * r, frame + rowWords * r + headerWordsPerRow,
                     headerPayloadWords * 4);
    std::memcpy(frame, header, sizeof(header));

    int metadataResult = decodeMetadataChunks(payloadStart, true, errors);
    if (metadataResult == Ok) {
        addCorrected(errors);
        if (record.parseDirectory() != 0)
            metadataResult = InvalidDirectory;
    }
    // A check region failure takes precedence, but the metadata has been decoded by then and the
    // codec stays open.
    return checkResult != Ok ? checkResult : metadataResult;
}

int SdiMetadataCodec::readSubFrame(uint16_t* out, int byteCount, int firstChunk, int count)
{
    const int words = byteCount > 0 ? byteCount / 2 : 0;
    if (words && !out)
        return InvalidArgument;
    // Part locations come from the frame itself: a run outside the data chunks is refused whole.
    if (state != OpenForReading || byteCount < 0 || firstChunk < 0 || count < 0 ||
        firstChunk > dataChunkCount - count) {
        // The caller gets defined padding even when refused. The range test above subtracts count
        // instead of adding it, so large arguments cannot overflow.
        std::fill(out, out + words, uint16_t(0xFFFF));
        return InvalidArgument;
    }
    const CodecTables& t = tables();
    uint16_t symbols[chunkSymbols];
    uint32_t errors = 0;
    bool uncorrectable = false;
    int written = 0;
    // acc and bits live outside the chunk loop because the code-stream runs on across chunk
    // boundaries without alignment.
    uint64_t acc = 0;
    int bits = 0;
    for (int c = firstChunk; c < firstChunk + count; ++c) {
        int detected = 0;
        // An uncorrectable chunk does not stop the read: its symbols are still written out, so
        // later data keeps coming, and the failure is reported at the end.
        if (decodeChunk(payloadStart + std::size_t(chunkWords) * c, storedCheckPair(c), symbols, detected) ==
            Uncorrectable)
            uncorrectable = true;
        errors += uint32_t(detected);
        if (written >= words)
            continue; // still decoded, for the error count
        // Branch-free bit writer, one word's three symbols per step: fewer than 16 bits wait and
        // a step adds at most 30, so at most two 16-bit words complete per step.
        uint16_t staged[chunkSymbols * 10 / 16 + 4];
        int w = 0;
        for (int s = 0; s < chunkSymbols; s += 3) {
            const uint32_t n0 = t.streamBits[symbols[s]];
            const uint32_t n1 = t.streamBits[symbols[s + 1]];
            const uint32_t n2 = t.streamBits[symbols[s + 2]];
            // The masks drop bit 9 of nine-bit symbols, the one legalise added. Three fillers of
            // 0x1FF, for example, add 27 one-bits: one full word, with 11 bits waiting.
            const uint64_t v = uint64_t(symbols[s] & ((1u << n0) - 1)) |
                               uint64_t(symbols[s + 1] & ((1u << n1) - 1)) << n0 |
                               uint64_t(symbols[s + 2] & ((1u << n2) - 1)) << (n0 + n1);
            acc |= v << bits;
            bits += int(n0 + n1 + n2);
            const uint32_t low = uint32_t(acc);
            // Two words are stored whether complete or not, low half first, as on a little-endian
            // host. w advances only past the full ones, and the next step overwrites the rest.
            std::memcpy(staged + w, &low, 4);
            const int full = bits >> 4;
            w += full;
            acc >>= 16 * full;
            bits -= 16 * full;
        }
        const int take = std::min(w, words - written);
        std::memcpy(out + written, staged, std::size_t(take) * 2);
        written += take;
    }
    // Fewer than 16 bits can be left, so this runs at most once. The unused high bits of that word
    // are 0; whole words after it are 0xFFFF.
    while (bits > 0 && written < words) {
        out[written++] = uint16_t(acc);
        acc >>= 16;
        bits -= 16;
    }
    std::fill(out + written, out + words, uint16_t(0xFFFF));
    // The frame is not repaired in place, so reading the same chunks again counts their errors
    // again.
    addCorrected(errors);
    return uncorrectable ? Uncorrectable : Ok;
}

int SdiMetadataCodec::chunksForBytes(const uint8_t* data, std::size_t size)
{
    if (!data || !size)
        return 0;
    // The byte count alone does not settle the answer, since a symbol takes 9 or 10 bits. 1200
    // bytes fit one chunk if every symbol takes 10, but 1200 bytes of 0xFF need 1067 symbols and
    // so two chunks.
    StreamSymbols stream(data, size);
    uint64_t symbols = 0;
    while (!stream.atEnd()) {
        stream.next();
        ++symbols;
    }
    return int((symbols + chunkSymbols - 1) / chunkSymbols);
}

int SdiMetadataCodec::encodeFrame(uint32_t* frame, std::size_t byteCount, const SdiMetadata& record,
                                  const std::vector<SdiCodedPart>& parts, const uint32_t* headerWords)
{
    if (!frame || byteCount != frameBytes)
        return InvalidArgument;
    // Which part fills each data chunk; -1 for filler.
    std::vector<int> owner(dataChunkCount, -1);
    // All parts are checked before the first write, so a rejected call leaves the frame buffer
    // untouched.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const SdiCodedPart& part = parts[i];
        if (part.firstChunk < metadataChunkCount || part.chunkCount < 0 ||
            part.firstChunk > dataChunkCount - part.chunkCount || (part.size && !part.data))
            return InvalidArgument;
        if (chunksForBytes(part.data, part.size) > part.chunkCount)
            return InvalidArgument;
        for (int c = part.firstChunk; c < part.firstChunk + part.chunkCount; ++c) {
            if (owner[c] != -1)
                return InvalidArgument;
            owner[c] = int(i);
        }
    }

    for (int r = 0; r < headerRows; ++r)
        for (int w = 0; w < headerWordsPerRow; ++w)
            frame[rowWords * r + w] = headerWords ? headerWords[headerWordsPerRow * r + w] : fillerWord;

    std::vector<uint16_t> checks(checkSymbolCount, placeholderSymbol);
    uint16_t symbols[chunkSymbols];
    uint32_t chunk[chunkWords];
    auto writeChunk = [&](int c) {
        encodeChunk(symbols, chunk);
        const int first = chunkWords * c;
        // Chunk 74 starts at payload word 25,234 and runs from row 19 into row 20, so it still
        // goes word by word. From chunk 75 on, a chunk is contiguous in the frame.
        if (first >= compactedPayloadWords) {
            std::memcpy(frame + uncompactedPayloadWord(first), chunk, sizeof(chunk));
            return;
        }
        // rows 0-19 interleave header words, so these chunks are placed word by word
        for (int w = 0; w < chunkWords; ++w)
            frame[uncompactedPayloadWord(first + w)] = chunk[w];
    };

    // Metadata: 9 data bits per symbol from the area's bytes, most significant first.
    const uint8_t* area = reinterpret_cast<const uint8_t*>(record.area());
    for (int c = 0; c < metadataChunkCount; ++c) {
        uint32_t acc = 0;
        int bits = 0;
        int s = 0;
        for (int b = 0; b < metadataBytesPerChunk; ++b) {
            acc = (acc << 8) | area[metadataBytesPerChunk * c + b];
            bits += 8;
            // Inverse of the unpacking in decodeMetadataChunks. At most 8 bits wait before a byte
            // is added, so one symbol per byte is enough, and 1080 bytes fill exactly 960 symbols.
            if (bits >= 9) {
                symbols[s++] = legalise(acc >> (bits - 9));
                bits -= 9;
            }
            acc &= (1u << bits) - 1;
        }
        writeChunk(c);
        checkPairSymbols(checkValues(symbols), checks.data() + 4 * c);
    }

    // One reader per part, kept across the chunk loop, so that each chunk continues where the
    // part's previous one stopped. A part without data is at its end from the start.
    std::vector<StreamSymbols> streams;
    streams.reserve(parts.size());
    for (const SdiCodedPart& part : parts)
        streams.emplace_back(part.data, part.size);
    for (int c = metadataChunkCount; c < dataChunkCount; ++c) {
        if (owner[c] >= 0) {
            StreamSymbols& stream = streams[std::size_t(owner[c])];
            for (int s = 0; s < chunkSymbols; ++s)
                symbols[s] = stream.atEnd() ? fillerSymbol : stream.next();
        } else {
            std::fill(std::begin(symbols), std::end(symbols), fillerSymbol);
        }
        writeChunk(c);
        checkPairSymbols(checkValues(symbols), checks.data() + 4 * c);
    }

    // Check region: chunk 4036 + k carries entries 960k on; chunks 4036-4051 go first, since
    // their own check values land in chunk 4052, whose own entries stay placeholders.
    for (int k = 0; k < chunkCount - checkRegionChunk; ++k) {
        const int c = checkRegionChunk + k;
        // The first 16 of these chunks hold the pairs of chunks 0-3839, 240 each, all known by
        // now. The last holds those from chunk 3840 on, including the pairs this loop has just
        // added.
        std::copy(checks.begin() + chunkSymbols * k, checks.begin() + chunkSymbols * (k + 1), symbols);
        writeChunk(c);
        const CheckPair pair = checkValues(symbols);
        // No chunk is left to carry the last pair, so it goes into the check words, from which
        // openFrame starts.
        if (c == chunkCount - 1)
            encodeCheckWords(pair, frame + checkWordsIndex);
        else
            checkPairSymbols(pair, checks.data() + 4 * c);
    }

    for (int i = 0; i < 3; ++i)
        frame[signatureIndex + i] = signatureWords[i];
    return Ok;
}

QByteArray SdiMetadataCodec::encodeFrame(const SdiMetadata& record, const std::vector<SdiCodedPart>& parts,
                                         const uint32_t* headerWords)
{
    // Needs no clearing, because encodeFrame writes every word: 320 header words, 4053 x 341 chunk
    // words, 4 check words and 3 signature words make 1,382,400.
    QByteArray bytes(int(frameBytes), Qt::Uninitialized);
    if (encodeFrame(reinterpret_cast<uint32_t*>(bytes.data()), frameBytes, record, parts, headerWords) != Ok)
        return QByteArray();
    return bytes;
}
