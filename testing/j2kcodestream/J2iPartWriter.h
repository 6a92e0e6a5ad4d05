#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

// Camera parts in the camera's J2I coding, for tests and benchmarks: a 1024 x 1024 10-bit Bayer
// plane is coded by OpenJPEG with the camera's code-block coding (9-7 wavelet, three levels,
// 128 x 32 code-blocks, every pass terminated), and the passes of its code-blocks are taken out of
// the code-stream's packets and written as the camera's pass records (a 3-byte header per pass,
// three zero bytes at the end).
//
// The camera's quantiser steps are twice the ones OpenJPEG picks for the same coding, so the
// plane is coded at half its amplitude about mid-grey: the steps the code-stream rebuilder writes
// bring it back to full amplitude when the plane is decoded.
class J2iPartWriter
{
public:
    static constexpr int PlaneSide = 1024;
    static constexpr int Precision = 10;
    static constexpr int MaxPassBytes = 1023;

    // codingMode as the camera block carries it: 6 or more lifts the passes of code-blocks 0-3
    // by one bit-plane, as the camera's encoder does for them.
    explicit J2iPartWriter(int codingMode = 5);

    // The pass records of the plane (PlaneSide x PlaneSide samples, row by row, 0 .. 1023), at most
    // maxBytes long with the end mark: the least significant passes are left out first where the
    // coded plane does not fit. Empty, with error() saying why, when the plane cannot be coded.
    QByteArray write(const std::vector<uint16_t>& samples, int maxBytes);
    const QString& error() const { return lastError; }

private:
    int codingMode;
    QString lastError;
};
