// The firmware image header read from images built byte by byte at the offsets of the camera's files.
#include "FirmwareImageHeader.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <limits>

namespace {

constexpr int kFlagsOffset = 12;
constexpr int kPayloadSizeOffset = 60;

const char kTooShort[] = "firmware image shorter than its header";
const char kNegative[] = "firmware image with a negative payload size";
const char kDisagrees[] = "firmware image whose size disagrees with its header";

// Most significant byte first, written byte by byte.
void putBigEndian(QByteArray& bytes, int offset, quint64 value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = char(value >> (8 * (width - 1 - i)));
}

// A header declaring `declared` payload bytes with the given flags, then `payload` bytes. Every other byte
// differs from its neighbours, so that a field taken from a wrong offset reads another value.
QByteArray image(quint32 flags, qint64 declared, int payload)
{
    QByteArray bytes(68 + payload, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 1);
    putBigEndian(bytes, kFlagsOffset, flags, 4);
    putBigEndian(bytes, kPayloadSizeOffset, quint64(declared), 8);
    return bytes;
}

struct HeaderCase
{
    const char* name;
    quint32 flags;
    qint64 declared;
    int payload;
    int length;          // of the file, when it is cut short; -1 for header plus payload
    const char* problem; // empty for a whole image
    bool encrypted;
};

class FirmwareImageHeaderTest : public ::testing::TestWithParam<HeaderCase>
{
};

TEST_P(FirmwareImageHeaderTest, ReadsTheFieldsAndChecksThePayloadAgainstTheFile)
{
    const HeaderCase& c = GetParam();
    QByteArray bytes = image(c.flags, c.declared, c.payload);
    if (c.length >= 0)
        bytes.truncate(c.length);
    QBuffer file(&bytes);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));

    FirmwareImageHeader header;
    header.imageFlags = 0x5a5a5a5au;
    header.payloadSize = 4242;
    const QString problem = FirmwareImageHeader::read(file, header);
    EXPECT_EQ(problem.toStdString(), c.problem);
    if (*c.problem == '\0') {
        EXPECT_EQ(header.bytes, bytes.left(68));
        EXPECT_EQ(header.imageFlags, c.flags);
        EXPECT_EQ(header.payloadSize, c.declared);
        EXPECT_EQ(header.encryptedImage(), c.encrypted);
        EXPECT_EQ(file.pos(), 68);
    } else {
        EXPECT_TRUE(header.bytes.isEmpty());
        EXPECT_EQ(header.imageFlags, 0x5a5a5a5au);
        EXPECT_EQ(header.payloadSize, 4242);
    }

    // The fields alone need only a whole header, whatever follows it.
    const std::optional<FirmwareImageHeader> parsed = FirmwareImageHeader::parse(bytes);
    ASSERT_EQ(parsed.has_value(), bytes.size() >= 68);
    if (parsed) {
        EXPECT_EQ(parsed->bytes, bytes.left(68));
        EXPECT_EQ(parsed->imageFlags, c.flags);
        EXPECT_EQ(parsed->payloadSize, c.declared);
        EXPECT_EQ(parsed->encryptedImage(), c.encrypted);
    }
}

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

INSTANTIATE_TEST_SUITE_P(
    Images, FirmwareImageHeaderTest,
    ::testing::Values(HeaderCase{"Whole", 0xdeadbeefu, 100, 100, -1, "", true},
                      HeaderCase{"EmptyPayload", 0u, 0, 0, -1, "", false},
                      HeaderCase{"NoBytesAtAll", 0u, 0, 0, 0, kTooShort, false},
                      HeaderCase{"OneByteShortOfAHeader", 0u, 0, 0, 67, kTooShort, false},
                      HeaderCase{"PayloadSizeTooBig", 0u, 101, 100, -1, kDisagrees, false},
                      HeaderCase{"PayloadSizeTooSmall", 0u, 99, 100, -1, kDisagrees, false},
                      HeaderCase{"PayloadSizeOfAFileCutShort", 0u, 100, 100, 167, kDisagrees, false},
                      HeaderCase{"PayloadThatWouldOverflowIntoAMatch", 0u, kMax - 10, 10, -1, kDisagrees, false},
                      HeaderCase{"NegativePayloadSize", 0u, -1, 0, -1, kNegative, false},
                      HeaderCase{"MostNegativePayloadSize", 0u, kMin, 0, -1, kNegative, false},
                      // Bits 16 to 23 mark an encrypted image; any one of them is enough, the others do not count.
                      HeaderCase{"LowestEncryptionBit", 0x00010000u, 5, 5, -1, "", true},
                      HeaderCase{"HighestEncryptionBit", 0x00800000u, 5, 5, -1, "", true},
                      HeaderCase{"AllEncryptionBits", 0x00ff0000u, 5, 5, -1, "", true},
                      HeaderCase{"EverythingButTheEncryptionBits", 0xff00ffffu, 5, 5, -1, "", false},
                      HeaderCase{"BitBelowTheEncryptionBits", 0x00008000u, 5, 5, -1, "", false},
                      HeaderCase{"BitAboveTheEncryptionBits", 0x01000000u, 5, 5, -1, "", false}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

} // namespace
