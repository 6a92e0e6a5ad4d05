/*
 * Runs one part in two steps, codec read and then encoding, and folds both outcomes into
 * partResult. setWorkBuffer and setPart must come before run.
 */
#include "J2kEncodeRunnable.h"

#include "SdiMetadataCodec.h"

J2kEncodeRunnable::J2kEncodeRunnable()
{
    // The engine owns its runnables through unique_ptr, so the pool must not delete them.
    setAutoDelete(false);
}

J2kEncodeRunnable::~J2kEncodeRunnable() = default;

void J2kEncodeRunnable::setWorkBuffer(uint16_t* buffer, std::size_t byteSize)
{
    workBuffer = buffer;
    workBufferSize = byteSize;
}

void J2kEncodeRunnable::setPart(uint8_t* partDestination, std::size_t partCapacity, int first, int count,
                                const QSharedPointer<SdiMetadataCodec>& frameCodec)
{
    destination = partDestination;
    capacity = partCapacity;
    firstChunk = first;
    chunkCount = count;
    codec = frameCodec;
    partResult = 0;
}

void J2kEncodeRunnable::run()
{
    int result = SdiMetadataCodec::InvalidArgument;
    if (codec && workBuffer) {
        result = codec->readSubFrame(workBuffer, int(workBufferSize), firstChunk, chunkCount);
    }
    // Encoding gets the whole buffer size, as the records mark their own end; its failure becomes
    // -3.
    if (result == 0 || result == -2) {
        if (partEncoder.encode(reinterpret_cast<const uint8_t*>(workBuffer), workBufferSize, destination, capacity) !=
            0) {
            result = -3;
        }
    }
    partResult = result;
    codec.reset();
}
