#pragma once

#include "J2kEncoder.h"

#include <QRunnable>
#include <QSharedPointer>
#include <cstddef>
#include <cstdint>

class SdiMetadataCodec;

// Converts one J2I part of a camera frame: reads its chunks through the frame's codec into the work
// buffer (the pass records) and writes their code-stream into the part's buffer. Reused for every
// conversion (auto-deletion off).
//
// Threads: set up by the converting thread under the engine's mutex, then run on one pool thread;
// the converting thread reads result only after the pool has finished. Nothing is shared with the
// other runnables but the codec, whose readSubFrame may run on several threads at once.
class J2kEncodeRunnable : public QRunnable
{
public:
    J2kEncodeRunnable();
    ~J2kEncodeRunnable() override;

    void run() override;

    void setWorkBuffer(uint16_t* buffer, std::size_t byteSize);
    // The part of the next run; the codec is held until that run ends.
    void setPart(uint8_t* destination, std::size_t capacity, int firstChunk, int chunkCount,
                 const QSharedPointer<SdiMetadataCodec>& codec);
    void setResult(int value) { partResult = value; }
    // 0 or -2: the part's code-stream is in its buffer; anything else: the part failed.
    int result() const { return partResult; }
    J2kEncoder& encoder() { return partEncoder; }

private:
    uint16_t* workBuffer = nullptr;
    uint8_t* destination = nullptr;
    std::size_t workBufferSize = 0;
    std::size_t capacity = 0;
    int firstChunk = 0;
    int chunkCount = 0;
    QSharedPointer<SdiMetadataCodec> codec;
    int partResult = 0;
    J2kEncoder partEncoder;
};
