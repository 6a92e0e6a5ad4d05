#pragma once

#include <QByteArray>
#include <cstdint>

// The 44-byte head of a capture-metadata export file, which the readers' export and the
// stitcher's camera store both write: the magic with its zero byte, version, camera count, frame
// rate and frame count, all little-endian, followed by one 4580-byte metadata record per frame.
struct CaptureMetadataExportHeader
{
    static constexpr char magic[] = "SorvantaCaptureMetadataExport";
    static constexpr int magicBytes = 30; // 29 letters and a zero byte
    static constexpr int versionOffset = 30;
    static constexpr int cameraCountOffset = 31;
    static constexpr int rateOffset = 32;
    static constexpr int frameCountOffset = 40;
    static constexpr int size = 44;
    static constexpr uint8_t currentVersion = 0;

    uint8_t version = currentVersion;
    uint8_t cameraCount = 0;
    uint32_t rateNumerator = 0;
    uint32_t rateDenominator = 0;
    uint32_t frameCount = 0;

    // The 44 bytes of the head.
    QByteArray bytes() const;
    // The magic as the file holds it, zero byte included.
    static QByteArray magicField();
    static QByteArray uint32Field(uint32_t value);
};

static_assert(sizeof(CaptureMetadataExportHeader::magic) == CaptureMetadataExportHeader::magicBytes,
              "the magic is 29 letters and a zero byte");
