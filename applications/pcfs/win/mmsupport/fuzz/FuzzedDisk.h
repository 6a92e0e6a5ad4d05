#pragma once

#include "PCFilesystemBackend.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// A media module made of a fuzzer's input, held in memory: the magic, the table region's bytes from the
// header on, and frame heads of FrameHeadBytes from frame 0 on. Behind each head given lies the rest of a
// camera frame, so that a full decode of the frame can pass; frames without a head are zeros. Writes lie
// over everything; reads may stop after a number of them (a failing device). The heads are not copied:
// they must outlive the disk.
class FuzzedDisk : public PCFilesystem::Backend
{
public:
    // readsLeft -1: the device never fails.
    FuzzedDisk(const std::uint8_t* table, std::size_t tableBytes, const std::uint8_t* heads, std::size_t headBytes,
               std::uint64_t sectors, std::uint32_t sectorBytes, int readsLeft = -1);

    std::uint64_t read(void* buffer, std::uint64_t length, std::uint64_t position) override;
    std::uint64_t write(const void* buffer, std::uint64_t length, std::uint64_t position) override;
    std::uint64_t sectorCount() override { return sectors; }
    std::uint32_t sectorSize() override { return sectorBytes; }

    // The camera frame whose bytes behind the head stand behind every given head; made once.
    static const QByteArray& cameraFrame();

private:
    std::uint64_t diskEnd() const;
    void copyFrames(char* out, std::uint64_t position, std::uint64_t n) const;

    std::vector<char> table;
    const std::uint8_t* heads;
    std::size_t headBytes;
    std::uint64_t sectors;
    std::uint32_t sectorBytes;
    int readsLeft;
    std::map<std::uint64_t, QByteArray> written;
};
