#pragma once

#include "SDITicketSection.h"
#include "SdiMetadata.h"

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// A camera frame made by the codec's writer from a device block, camera blocks and code-stream
// parts of the test's choosing, opened as the frame decoder opens it.
class SdiTestFrame
{
public:
    // Part locations of a camera block.
    enum Location
    {
        A = 0,
        B = 1,
        C = 2,
        D = 3
    };

    SdiTestFrame(uint32_t modelCode, uint32_t serial);

    // Appends a camera block (sensor index = its position) and returns its index.
    int addCamera(int codingMode = 0);
    // Carries bytes as the camera's part at location, in the next free chunks: chunkCount of them,
    // or as many as the bytes need when that is more.
    void setPart(int camera, Location location, const QByteArray& bytes, int chunkCount = 0);
    // Points a location at chunks that carry none of the test's parts.
    void setLocation(int camera, Location location, int firstChunk, int chunkCount);
    const SdiCameraBlock& camera(int index) const { return cameras.at(std::size_t(index)); }
    // The blocks as the test wants them written: fields beyond what the constructor and addCamera set.
    SdiCameraBlock& cameraBlock(int index) { return cameras.at(std::size_t(index)); }
    SdiDeviceBlock& deviceBlock() { return device; }
    // Appends a further block (audio channel, motion, ...) behind the camera blocks.
    void addBlock(const SdiMetadataBlock& block) { extraBlocks.push_back(block); }

    // Encodes and opens the frame. damage, when given, changes the opened (compacted) frame words
    // before the section takes the bytes. Null, with a test failure, when encoding or opening fails.
    std::shared_ptr<SDITicketSection> open(const std::function<void(uint32_t*)>& damage = {}) const;
    // The frame as a recorded file holds it: encoded, not opened.
    QByteArray bytes() const { return encode(); }
    // The same frame opened for its metadata only.
    std::shared_ptr<SDITicketSection> openMetadataOnly() const;

    // Made-up code-stream bytes: a JPEG 2000 start marker, then bytes that vary with seed and hold
    // runs of 0x00 and 0xFF (which the frame carries as 9-bit symbols).
    static QByteArray codeStream(int seed, int size);

private:
    QByteArray encode() const;

    SdiDeviceBlock device;
    std::vector<SdiCameraBlock> cameras;
    std::vector<SdiMetadataBlock> extraBlocks;
    std::map<std::pair<int, int>, QByteArray> parts;
    std::map<std::pair<int, int>, std::pair<int, int>> runs;
    int nextChunk = 4; // chunks 0-3 carry the metadata
};
