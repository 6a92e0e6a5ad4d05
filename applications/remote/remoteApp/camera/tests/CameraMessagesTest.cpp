// Decoding and encoding of single messages, with fixtures worked out by hand.
#include "CameraMessages.h"

#include <QDataStream>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace CameraProtocol;
using namespace CameraMessages;

TEST(CameraMessages, FpgaVersionIsTwoZeroPaddedLowerCaseHexGroups)
{
    struct Case
    {
        qint32 first, second;
        const char* text;
    };
    const Case cases[] = {
        {18, 11259375, "00000012 00abcdef"}, {0, 0, "00000000 00000000"}, {-1, 0x7FFFFFFF, "ffffffff 7fffffff"}};
    for (const Case& c : cases)
        EXPECT_EQ(formatVersionWords(c.first, c.second), QString::fromLatin1(c.text));
}

TEST(CameraMessages, StorageStatusBitsAreTestedInTheirOrder)
{
    struct Case
    {
        quint32 word;
        bool present;
        int status;
        int progress;
    };
    const Case cases[] = {
        {0xA0F, true, 1, 160},  // bit 1 wins over 2 and 3
        {0x1001, true, 4, 0},   // initialising only
        {0x00C, false, 2, 0},   // bit 3 wins over bit 2
        {0x004, false, 3, 0},   // repairing
        {0xFF0, false, 0, 255}, // progress alone
        {0x000, false, 0, 0},
    };
    for (const Case& c : cases) {
        SsdInfoNotification m;
        m.status = c.word;
        EXPECT_EQ(m.ssdPresent(), c.present) << std::hex << c.word;
        EXPECT_EQ(m.ssdStatus(), c.status) << std::hex << c.word;
        EXPECT_EQ(m.progress(), c.progress) << std::hex << c.word;
    }
}

TEST(CameraMessages, StorageFieldsAreTotalThenFree)
{
    QByteArray body(52, '\0');
    body[3] = char(0x03);
    body[11] = char(100); // total = 100
    body[19] = char(40);  // free = 40
    QDataStream s(body);
    SsdInfoNotification m;
    m.read(s);
    EXPECT_EQ(m.totalBytes, 100u);
    EXPECT_EQ(m.freeBytes, 40u);
    EXPECT_EQ(s.status(), QDataStream::Ok);
}

TEST(CameraMessages, FrameSamplesLandOnTheirBayerPositions)
{
    std::vector<uchar> data(size_t(kFrameDataLength), 0);
    // Plane 2, row 1, word 0, sample 4 (bits 42-51) = 0x155: image row 3, column 8.
    const size_t word = size_t(2) * kFramePlaneLength + size_t(1) * kFrameRowWords * 8;
    const quint64 bits = quint64(0x155) << 42;
    for (int b = 0; b < 8; ++b)
        data[word + size_t(b)] = uchar(bits >> (8 * b));
    // Plane 1, row 0, last word, sample 3 (bits 32-41) = 1023: image row 0, column 2*1023+1.
    const size_t last = size_t(1) * kFramePlaneLength + size_t(170) * 8;
    const quint64 lastBits = quint64(0x3FF) << 32 | (quint64(0x3FF) << 52); // bits 52+ are no sample there
    for (int b = 0; b < 8; ++b)
        data[last + size_t(b)] = uchar(lastBits >> (8 * b));

    std::vector<quint16> image(size_t(kImageSide) * kImageSide, 0xFFFF);
    const FrameStatistics stats = unpackFrame(data.data(), image.data());
    EXPECT_EQ(image[size_t(3) * kImageSide + 8], quint16(0x155 << 6));
    EXPECT_EQ(image[size_t(0) * kImageSide + 2047], quint16(1023 << 6));
    EXPECT_EQ(image[size_t(0) * kImageSide + 2045], 0);
    EXPECT_EQ(stats.minDn, 0);
    EXPECT_EQ(stats.maxDn, 1023);
    EXPECT_EQ(stats.meanDn, 0);
    size_t written = 0;
    for (quint16 v : image)
        written += v != 0xFFFF ? 1 : 0;
    EXPECT_EQ(written, image.size()); // every pixel is filled exactly by the four planes
}

TEST(CameraMessages, HistogramValuesAreLittleEndianSignedAtTheirOffsets)
{
    QByteArray block(kHistogramLength, '\0');
    auto put = [&](int offset, qint32 v) {
        for (int b = 0; b < 4; ++b)
            block[offset + b] = char(quint32(v) >> (8 * b));
    };
    put(3072, 0x01020304);                 // camera 1, component 2, bin 0
    put(2048 * 7 + 512 * 3 + 4 * 127, -5); // the very last bin
    const QList<CameraHistogram> h = decodeHistograms(reinterpret_cast<const uchar*>(block.constData()));
    ASSERT_EQ(h.size(), 8);
    EXPECT_EQ(h.at(1)[2].at(0).toInt(), 0x01020304);
    EXPECT_EQ(h.at(7)[3].at(127).toInt(), -5);
    EXPECT_EQ(h.at(0)[0].size(), 128);
}

TEST(CameraMessages, TextFieldsStopAtTheFirstZeroOrFillTheField)
{
    QByteArray body = QByteArray("abc\0def", 7) + QByteArray(9, '\0') + QByteArray(16, 'x');
    QDataStream s(body);
    EXPECT_EQ(readText(s, 16), QStringLiteral("abc"));
    EXPECT_EQ(readText(s, 16), QString(16, 'x'));
    EXPECT_EQ(textField(QString(40, 'y'), 32).size(), 32);
}

TEST(CameraMessages, RequestsCarryTheirFormsHeader)
{
    // Bare: identifier only; sized: identifier and whole length; big-endian.
    EXPECT_EQ(EmptyRequest{1001}.encode().toHex(), QByteArray("000003e9"));
    EXPECT_EQ(EmptyRequest{1026}.encode().toHex(), QByteArray("0000040200000008"));
    EXPECT_EQ((Int32Request{1030, 7}.encode().toHex()), QByteArray("000004060000000c00000007"));
    EXPECT_EQ((SetTimeRequest{QStringLiteral("1970-01-01T00:00:00Z")}.encode().size()), 36);
    const QByteArray variant = EmptyRequest{1040}.encode();
    // identifier, size 16, payload version 1, empty list
    EXPECT_EQ(variant.toHex(), QByteArray("00000410000000100000000100000000"));
    EXPECT_EQ(variant.size(), 16);
}

TEST(CameraMessages, TemperatureMapSkipsShortElementsAndKeepsTheLastName)
{
    const QVariantList payload{
        QVariantList{QStringLiteral("Core"), QVariantList{QStringLiteral("a"), 1, 40.0, 0.0, 0.0}},
        QVariantList{QStringLiteral("lonely")},
        QVariantList{QStringLiteral("Surface"), QVariantList{QStringLiteral("b"), 2}},
        QVariantList{QStringLiteral("Core"), QVariantList{QStringLiteral("c"), 3, 42.5, 1.0, 2.0}},
    };
    const QMap<QString, TemperatureData0> map = temperatureMapFromPayload(payload);
    ASSERT_EQ(map.size(), 2);
    EXPECT_EQ(map.value(QStringLiteral("Core")).label, QStringLiteral("c"));
    EXPECT_DOUBLE_EQ(map.value(QStringLiteral("Core")).temperature, 42.5);
    EXPECT_EQ(map.value(QStringLiteral("Surface")), TemperatureData0());
    EXPECT_EQ(temperatureMapFromPayload(temperatureMapToPayload(map)), map);
}

// A variant answer's list as the reader sees it: the bytes the socket holds from the answer's
// identifier on (the answer, perhaps cut short, perhaps with the next message behind it) and the
// span its size field declares. Counts are bounded by the bytes that are there, not by a size
// field that may claim 4 GiB.
struct VariantPayloadCase
{
    const char* name;
    const char* held; // hex, from the identifier on
    VariantRead result;
    qint64 consumed; // bytes after the size field taken by the list (or its readable part)
    int elements;
};

class VariantPayloadTest : public ::testing::TestWithParam<VariantPayloadCase>
{
};

TEST_P(VariantPayloadTest, BoundsEveryCountByTheBytesThatAreThere)
{
    const VariantPayloadCase& c = GetParam();
    const QByteArray held = QByteArray::fromHex(c.held);
    ASSERT_GE(held.size(), 8);
    QDataStream header(held);
    quint32 id = 0, size = 0;
    header >> id >> size;
    const qint64 bodyLength = std::max<qint64>(0, qint64(size) - kHeaderLength);
    const QByteArray data = held.mid(8, int(std::min<qint64>(held.size() - 8, bodyLength)));
    qint32 payloadVersion = 0;
    QVariantList list{QStringLiteral("stale")};
    qint64 consumed = -1;
    EXPECT_EQ(readVariantPayload(data, bodyLength, &payloadVersion, &list, &consumed), c.result);
    if (c.result != VariantRead::Incomplete) {
        EXPECT_EQ(consumed, c.consumed);
    }
    if (c.result == VariantRead::Complete) {
        EXPECT_EQ(list.size(), c.elements);
    }
}

// 000007e20000a21c: a camera temperature answer (2018) behind the list.
const VariantPayloadCase kVariantPayloadCases[] = {
    {"ExactList", "000007f700000019000000010000000100000002000000000c", VariantRead::Complete, 17, 1},
    {"ListEndingBeforeAFalseSize", "000007f7ffffffff000000010000000100000002000000000c000007e20000a21c",
     VariantRead::Complete, 17, 1},
    // 2^28 elements in 4 GiB: the size allows them, the bytes are not there.
    {"HugeCountBehindAFalseSize", "000007f4ffffffff0000000110000000", VariantRead::Incomplete, 0, 0},
    {"HugeCountThenTheNextMessage", "000007f4ffffffff0000000110000000000007e20000a21c", VariantRead::Malformed, 8, 0},
    {"NestedHugeCountBehindAFalseSize", "000007f4ffffffff0000000100000001000000090010000000", VariantRead::Incomplete,
     0, 0},
    {"NestedHugeCountThenTheNextMessage", "000007f4ffffffff0000000100000001000000090010000000000007e20000a21c",
     VariantRead::Malformed, 17, 0},
    {"SomeElementsThenTheNextMessage", "000007f7ffffffff0000000100000003000000020000000007000007e20000a21c",
     VariantRead::Malformed, 17, 0},
    // Even 4 GiB cannot hold 2^32 - 1 elements.
    {"CountBeyondAFalseSize", "000007f4ffffffff00000001ffffffff", VariantRead::Malformed, 8, 0},
    {"CountBeyondATrueSize", "000007f700000018000000017fffffff0000000200000000", VariantRead::Malformed, 8, 0},
    {"UnknownElementType", "000007f400000019000000010000000100000400000000000c", VariantRead::Malformed, 8, 0},
    {"CountBeyondAnExactSize", "000007f700000019000000010000000200000002000000000c", VariantRead::Malformed, 8, 0},
    {"ListStillArriving", "000007f70000001900000001000000010000000200", VariantRead::Incomplete, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Lists, VariantPayloadTest, ::testing::ValuesIn(kVariantPayloadCases),
                         [](const ::testing::TestParamInfo<VariantPayloadCase>& info) {
                             return std::string(info.param.name);
                         });
