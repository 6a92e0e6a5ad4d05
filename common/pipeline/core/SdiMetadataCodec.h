#pragma once

#include "SdiMetadata.h"

#include <QByteArray>
#include <QMutex>
#include <cstddef>
#include <cstdint>
#include <vector>

// One camera part to be written into a frame: its code-stream bytes and the run of data chunks
// that carries them.
struct SdiCodedPart
{
    int firstChunk = 0;
    int chunkCount = 0;
    const uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Decoder (and writer) of the data that every camera frame carries in place of a picture: a
// 1920 x 1080 v210 frame whose payload is cut into 341-word chunks of 960 legal 10-bit symbols
// with bit-sliced Hamming parity and two check values per chunk, a check region that carries
// the check values, four check words and a 12-byte signature.
//
// Threads: opening (decodeFrame, openMetadataOnly) runs on one thread before the codec is
// shared; afterwards metadata, readSubFrame and correctedErrorCount may run on several threads
// at once. They only read the frame and checkSymbols; mutex guards the corrected total.
class SdiMetadataCodec
{
public:
    enum Result
    {
        Ok = 0,
        Corrected = -2,
        Uncorrectable = -3,
        SignatureMismatch = -4,
        InvalidDirectory = -5,
        // The buffer is not a 1920 x 1080 frame, the codec is not open, or a chunk range lies
        // outside the frame's data chunks.
        InvalidArgument = -6,
    };

    enum State
    {
        Idle = 0,
        OpenForReading = 1,
        OpenMetadataOnly = 3,
    };

    static constexpr int frameWidth = 1920;
    static constexpr int frameHeight = 1080;
    static constexpr int rowWords = 1280;
    static constexpr int frameWords = rowWords * frameHeight; // 1,382,400
    static constexpr std::size_t frameBytes = std::size_t(frameWords) * 4;
    // Row 0 and the first 100 payload words of row 1 (behind its header words): the metadata chunks.
    static constexpr std::size_t headBytes = std::size_t(rowWords + 16 + 100) * 4; // 5584
    static constexpr int headerRows = 20;
    static constexpr int headerWordsPerRow = 16;
    static constexpr int headerWords = headerRows * headerWordsPerRow; // 320
    static constexpr int chunkWords = 341;
    static constexpr int chunkDataWords = 320;
    static constexpr int chunkSymbols = 960;
    static constexpr int chunkCount = 4053;
    static constexpr int dataChunkCount = 4036;   // chunks 0-4035 carry data
    static constexpr int checkRegionChunk = 4036; // chunks 4036-4052 carry check symbols
    static constexpr int metadataChunkCount = 4;
    // 4 per chunk, padded to the 17 chunks of the check region
    static constexpr int checkSymbolCount = (chunkCount - checkRegionChunk) * chunkSymbols; // 16,320
    static_assert(checkSymbolCount >= 4 * chunkCount, "every chunk has its check symbols");
    static constexpr int checkWordsIndex = 1382393;
    static constexpr int signatureIndex = 1382397;
    static constexpr uint32_t modulus = 131071; // 2^17 - 1
    static constexpr uint16_t placeholderSymbol = 0x200;
    // Most bytes a chunk can carry of a camera part (960 symbols of 10 bits).
    static constexpr int maxChunkBytes = 1200;

    struct CheckPair
    {
        uint32_t s0 = 0;
        uint32_t s1 = 0;
        bool operator==(const CheckPair& o) const { return s0 == o.s0 && s1 == o.s1; }
        bool operator!=(const CheckPair& o) const { return !(*this == o); }
        bool unknown() const { return s0 == 0 && s1 == 0; }
    };

    SdiMetadataCodec();
    ~SdiMetadataCodec();
    SdiMetadataCodec(const SdiMetadataCodec&) = delete;
    SdiMetadataCodec& operator=(const SdiMetadataCodec&) = delete;

    // True when the signature words differ from "Qu3lmPC/1.00" in more than 30 of their 96 bits.
    static bool signatureMismatch(const uint32_t* frame);
    // As above, and true for any buffer that is not exactly one frame.
    static bool signatureMismatch(const void* frame, std::size_t byteCount);

    // Opens a frame: signature, check region, compaction of rows 0-19, metadata record. The buffer
    // must hold width x height v210 words; any geometry but 1920 x 1080 gives InvalidArgument.
    int decodeFrame(uint32_t* frame, int width, int height);
    // As above for a buffer of byteCount bytes: any size but 5,529,600 gives InvalidArgument.
    int decodeFrame(uint32_t* frame, std::size_t byteCount, int width, int height);
    // Opens only the metadata (Hamming correction alone); signature and check region are not read.
    int openMetadataOnly(uint32_t* frame, int width, int height);
    int openMetadataOnly(uint32_t* frame, std::size_t byteCount, int width, int height);
    // The same decode for a caller that holds only a frame's head: byteCount may be anything from
    // headBytes on (a whole frame included); only the first headBytes are read and rewritten.
    // Shorter buffers give InvalidArgument.
    int decodeHead(uint32_t* frame, std::size_t byteCount, int width, int height);

    // Unpacks the code-stream carried by chunks firstChunk .. firstChunk + count - 1 into byteCount / 2
    // 16-bit words, padding with 0xFFFF. 0, -3 when a chunk was uncorrectable, InvalidArgument when
    // the codec is not open for reading or the chunks are not data chunks (then out is all 0xFFFF).
    int readSubFrame(uint16_t* out, int byteCount, int firstChunk, int count);

    const SdiMetadata& metadata() const { return record; }
    uint32_t correctedErrorCount() const;
    bool isOpenForReading() const { return state == OpenForReading; }
    void close() { state = Idle; }

    // One chunk: 0 when it verifies unchanged, -2 when it verifies after correction (or the check
    // values are unknown and something was corrected), -3 when it stays wrong. symbols receives
    // the 960 corrected symbols, detectedErrors the number of non-zero syndromes.
    static int decodeChunk(const uint32_t* chunk, CheckPair check, uint16_t* symbols, int& detectedErrors);

    // Writing. The check values of 960 symbols, and the 341 words of one chunk with its parity.
    static CheckPair checkValues(const uint16_t* symbols);
    static void encodeChunk(const uint16_t* symbols, uint32_t* chunk);
    // Symbols of a check value as stored in checkSymbols (low legalised, high with bit 9 set).
    static void checkPairSymbols(CheckPair pair, uint16_t* fourSymbols);
    static CheckPair checkPairFromSymbols(const uint16_t* fourSymbols);
    // Chunk 4052's check values in the four check words (each value stored three times), and
    // back: a value whose first copy agrees with neither other copy makes both unknown.
    static void encodeCheckWords(CheckPair pair, uint32_t* fourWords);
    static CheckPair decodeCheckWords(const uint32_t* fourWords);

    // Chunks needed to carry size bytes of a camera part.
    static int chunksForBytes(const uint8_t* data, std::size_t size);

    // Writes a whole frame: headerWords (320 words for the 16 header words of rows 0-19, or null
    // for filler), the record's area in chunks 0-3, each part in its chunks (the rest carry filler),
    // the check region, the check words and the signature. 0, or InvalidArgument when the buffer is
    // not one frame, a part lies outside chunks 4-4035, overlaps another or does not fit its chunks.
    static int encodeFrame(uint32_t* frame, std::size_t byteCount, const SdiMetadata& record,
                           const std::vector<SdiCodedPart>& parts, const uint32_t* headerWords = nullptr);
    // The same into a new buffer; empty on failure.
    static QByteArray encodeFrame(const SdiMetadata& record, const std::vector<SdiCodedPart>& parts,
                                  const uint32_t* headerWords = nullptr);

private:
    int openFrame(uint32_t* frame, int width, int height, bool metadataOnly);
    int decodeMetadataChunks(const uint32_t* firstChunk, bool withCheckValues, uint32_t& errors);
    int decodeCheckRegionRun(uint32_t& errors);
    CheckPair storedCheckPair(int chunk) const;
    void storeCheckPair(int chunk, CheckPair pair);
    void addCorrected(uint32_t count);

    int state = Idle;
    uint32_t* frame = nullptr;
    const uint32_t* payloadStart = nullptr;
    int width = 0;
    int height = 0;
    uint16_t checkSymbols[checkSymbolCount];
    uint32_t corrected = 0;
    mutable QMutex mutex;
    SdiMetadata record;
};
