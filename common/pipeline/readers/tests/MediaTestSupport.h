#pragma once

#include "SdiMetadata.h"
#include "SdiMetadataCodec.h"
#include "SdiTestFrame.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <vector>

// Camera frames and folders for the tests of the file readers: frames of one camera without
// code-streams, told apart by their device serial, encoded once per process.
namespace mediatest {

// Frame i of every test clip: device model 2, serial 1000 + i, one camera.
inline QByteArray sdiFrame(int i)
{
    static std::map<int, QByteArray> frames;
    auto it = frames.find(i);
    if (it == frames.end()) {
        SdiTestFrame frame(2, uint32_t(1000 + i));
        frame.addCamera();
        it = frames.emplace(i, frame.bytes()).first;
        EXPECT_EQ(it->second.size(), int(SdiMetadataCodec::frameBytes));
    }
    return it->second;
}

inline std::vector<QByteArray> sdiFrames(int count)
{
    std::vector<QByteArray> frames;
    for (int i = 0; i < count; ++i) {
        frames.push_back(sdiFrame(i));
    }
    return frames;
}

// The serial of the device block of an opened record: which test frame it came from.
inline int frameOfRecord(const SdiMetadata& record)
{
    const SdiMetadataBlock* device = record.block(0);
    return device ? int(static_cast<const SdiDeviceBlock*>(device)->serialNumber()) - 1000 : -1;
}

inline int frameOfCodec(const QSharedPointer<SdiMetadataCodec>& codec)
{
    return codec ? frameOfRecord(codec->metadata()) : -1;
}

// Frame word of payload word k of a frame as sent (the header rows carry 16 words each).
inline int sentFrameWord(int k)
{
    return k < 20 * 1264 ? (k / 1264) * 1280 + 16 + k % 1264 : 320 + k;
}

// Two errors in one metadata chunk's symbols: beyond what the chunk's parity corrects.
inline QByteArray uncorrectable(QByteArray frame)
{
    auto* words = reinterpret_cast<uint32_t*>(frame.data());
    for (int j : {2 + 8 * 5, 2 + 8 * 9}) {
        words[sentFrameWord(341 * 3 + j / 3)] ^= 1u << (10 * (j % 3) + 3);
    }
    return frame;
}

// Every bit of the 12-byte signature inverted: the frame is not a camera frame.
inline QByteArray withoutSignature(QByteArray frame)
{
    auto* words = reinterpret_cast<uint32_t*>(frame.data());
    for (int i = 0; i < 3; ++i) {
        words[SdiMetadataCodec::signatureIndex + i] ^= 0xFFFFFFFFu;
    }
    return frame;
}

struct TempFolder
{
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QByteArray bytes(const QString& name) const { return path(name).toUtf8(); }
};

} // namespace mediatest
