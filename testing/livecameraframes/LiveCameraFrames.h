#pragma once

#include "LiveFrameTestSupport.h"

#include <QByteArray>
#include <vector>

// The frames of a live camera with a picture in every camera: each of the eight cameras carries
// four J2I coded parts (its four Bayer planes, a picture of its own for every plane), coded once
// by OpenJPEG on a thread per camera; a frame is then written for any device block (the camera's
// model, serial, clock and counter), so that a stream can stamp each frame as it sends it.
// Made on one thread; afterwards frame() and frames() may run on several threads at once.
class LiveCameraFrames
{
public:
    static constexpr int Cameras = 8;
    static constexpr int PartsPerCamera = 4;

    // Parts of at most partBytes each (the end mark included), in the camera's coding of
    // LiveTest::FrameSpec.
    explicit LiveCameraFrames(int partBytes);

    // Every part could be coded.
    bool ready() const { return partsMade; }
    const std::vector<QByteArray>& parts() const { return codedParts; }

    // The frame of spec's device block and camera blocks, every camera carrying its parts; empty
    // when the frame cannot be written.
    QByteArray frame(const LiveTest::FrameSpec& spec) const;
    // One frame per description, written on several threads (a frame is 5.5 MB with its checks).
    std::vector<QByteArray> frames(const std::vector<LiveTest::FrameSpec>& specs) const;

private:
    std::vector<QByteArray> codedParts;
    bool partsMade = false;
};
