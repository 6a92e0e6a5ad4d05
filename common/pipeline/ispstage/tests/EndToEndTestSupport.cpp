/*
 * Carries a synthetic camera frame through an ISP wrapper and back to host bytes. A suite makes
 * its wrappers once with makeWrappers, and each test calls setUpCamera for the metadata and takes
 * tickets from cameraTicket. A frame then goes through submitInput, processExpectingSuccess and
 * pictureOf, in that order, with a Road holding the pools on both sides. The comparison helpers at
 * the end judge the resulting bytes.
 */
#include "EndToEndTestSupport.h"

#include "CalibrationPackage.h"
#include "InputKind.h"
#include "OpenClTestSupport.h"
#include "ProcessCalibrationDatabase.h"
#include "SdiMetadataTicketSection.h"
#include "SdiTestFrame.h"
#include "WritableFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace EndToEndTest {

std::shared_ptr<SDITicketSection> cameraMetadata(std::optional<int> kelvin)
{
    SdiTestFrame frame(2, 42);
    // Without a temperature the device block's field is left as SdiTestFrame made it, which lets a
    // test cover a camera that reports none.
    if (kelvin) {
        frame.deviceBlock().setI32(28, *kelvin);
    }
    const int camera = frame.addCamera(CodingMode);
    frame.cameraBlock(camera).setU16(462, uint16_t(BlackSample));
    frame.cameraBlock(camera).setU16(460, uint16_t(WhiteOffset));
    return frame.open();
}

Ticket cameraTicket(int frameNumber, const std::shared_ptr<SDITicketSection>& sdi)
{
    Ticket ticket;
    ticket.sourceId = 0;
    ticket.inputKind = InputKind::MovPreview;
    ticket.frameNumber = frameNumber;
    ticket.clipName = "clip" + std::to_string(frameNumber);
    ticket.deviceId = "NOCAMERA";
    if (sdi) {
        QString error;
        ticket.addSection(sdi);
        // The ticket already carries the device id and the SDI section when the parser receives
        // it; the parsed metadata is added as a section of its own.
        const auto metadata = sdi->parseMetadata(ticket, error);
        EXPECT_TRUE(metadata) << error.toStdString();
        ticket.addSection(metadata);
    }
    return ticket;
}

QByteArray pixdefect(const std::vector<int>& words)
{
    // In Lua the explicit [0] places the first word at index 0 and the rest follow from 1, so the
    // words 5 and 9 become {[0]=5, 9}.
    QByteArray list = "{[0]=";
    for (size_t i = 0; i < words.size(); ++i) {
        list += (i ? ", " : "") + QByteArray::number(words[i]);
    }
    list += "}";
    return list;
}

const std::vector<std::pair<int, int>> PlaneDeadPixels = {{10, 8}, {20, 5}};

QByteArray planeDeadPixelList()
{
    std::vector<int> words;
    for (const auto& at : PlaneDeadPixels) {
        // One sensor column stands for 2048 / 64 = 32 mosaic columns and a plane pixel spans two
        // of them, hence 64. Pixel (10, 8) gives column 640 and row 512, so its word is 513 * 2048
        // + 640 = 1051264. Columns must stay below 2048 or they would spill into the row.
        const int column = at.first * 64;
        const int row = at.second * 64;
        words.push_back((row ^ 1) * 2048 + column);
    }
    return pixdefect(words);
}

void ModeWrapper::make(const std::vector<std::string>& modes)
{
    wrapper = IspWrapper::create();
    // Filled with -1 before the wrapper is checked, so pipes has one entry per mode even when no
    // wrapper could be created.
    pipes.assign(modes.size(), -1);
    if (!wrapper) {
        return;
    }
    for (size_t i = 0; i < modes.size(); ++i) {
        pipes[i] = wrapper->createPipe(modes[i]);
    }
}

// The order decides which wrapper sees the store: the uncalibrated one is made before publishing,
// the calibrated one between publish and unpublish. The store is opened on the path of directory,
// which therefore has to be declared first; on destruction the wrappers go before the store, and
// the store before its directory.
CalibratedWrappers::CalibratedWrappers(const std::vector<std::string>& modes, bool alsoUncalibrated)
    : database(directory.path().toLocal8Bit().toStdString())
{
    if (alsoUncalibrated) {
        uncalibrated.make(modes);
    }
    ProcessCalibrationDatabase::publish(&database);
    calibrated.make(modes);
    ProcessCalibrationDatabase::unpublish(&database);
}

void CalibratedWrappers::writePackage(const std::string& deviceId,
                                      const std::vector<std::pair<QString, QByteArray>>& members)
{
    CalibrationPackage package;
    package.addSensorIds({{0, SensorId}});
    for (const auto& member : members) {
        package.addSensorMember(SensorId, member.first, member.second);
    }
    // An empty result means the package was not written. The assertion leaves just this function,
    // so the caller carries on unless it checks for a fatal failure.
    ASSERT_FALSE(
        package
            .writeInto(directory.path(), CalibrationPackage::fileName(7, QString::fromStdString(deviceId), "00000001"))
            .isEmpty());
    // Comes after the write, so that the store's next read of this device finds the new package.
    database.removeDevice(QString::fromStdString(deviceId));
}

Dimensions packedBuffer(int width, int height, int channels, int bits)
{
    Dimensions d;
    d.width = width;
    d.height = height;
    d.channels = channels;
    d.layout = Dimensions::Packed;
    d.sampleType = Dimensions::UInt;
    d.image = 0;
    // Container and depth are the same number, so bits should be a size that samples are stored
    // in, such as 8 or 16.
    d.containerBits = bits;
    d.bitDepth = bits;
    return d;
}

Dimensions rgbaBuffer(int width, int height)
{
    return packedBuffer(width, height, 4, 8);
}

Road Road::make(const Dimensions& input, const Dimensions& output, int frames, const char* inputName,
                const char* outputName)
{
    return Road{input, output, IspStageTest::framePool(inputName, input, frames),
                IspStageTest::framePool(outputName, output, frames)};
}

std::shared_ptr<ReadableFrame> submitInput(ClContextRecord& record, FramePool& pool, const Ticket& ticket,
                                           const void* bytes, size_t size)
{
    std::shared_ptr<WritableFrame> in = pool.getFreeFrame(ticket.frameNumber);
    EXPECT_TRUE(in) << "no input frame";
    // EXPECT_TRUE does not stop the function, so the null case has to return here before the frame
    // is used.
    if (!in) {
        return nullptr;
    }
    EXPECT_EQ(in->byteSize(), size);
    EXPECT_EQ(IspStageTest::writeFrame(record, *in, bytes, size), CL_SUCCESS);
    // The ticket must be in place before writeDone, which ends the writing and lets getReadyFrame
    // hand the frame out for reading.
    in->ticket() = ticket;
    in->writeDone(true);
    return pool.getReadyFrame();
}

std::shared_ptr<ReadableFrame> processExpectingSuccess(IspWrapper& wrapper, int pipe,
                                                       const std::shared_ptr<ReadableFrame>& ready, Road& road,
                                                       const Ticket& outputTicket, const QVariantMap& overrides)
{
    // Needs a free output frame, so earlier results have to go back to the pool through pictureOf.
    std::shared_ptr<WritableFrame> out = road.outputPool->getFreeFrame(outputTicket.frameNumber);
    out->ticket() = outputTicket;
    const bool processed = wrapper.process(ready, road.input, out, road.output, pipe, overrides);
    EXPECT_TRUE(processed) << out->ticket().errorText;
    // Checked apart from the return value, so that an error text left on the ticket fails the test
    // even when process returns true.
    EXPECT_TRUE(out->ticket().errorText.empty()) << out->ticket().errorText;
    return road.outputPool->getReadyFrame();
}

Pixels pictureOf(ClContextRecord& record, const std::shared_ptr<ReadableFrame>& result)
{
    Pixels bytes;
    if (result && !result->ticket().isHistoryFrame) {
        bytes = IspStageTest::readBack(record, *result);
    }
    // A history frame is handed back too, though its bytes are not read; keeping it would use up
    // the output pool. The read-back above has to finish before this release.
    if (result) {
        result->readDone();
    }
    return bytes;
}

// Compares the common length alone, so a size mismatch needs its own check and an empty list gives
// 0. A difference equal to beyond does not count: with beyond 3, differences of 0, 3 and 6 give 1.
size_t differingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int beyond)
{
    size_t count = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        count += std::abs(int(a[i]) - int(b[i])) > beyond ? 1 : 0;
    }
    return count;
}

void expectMostlyUnclipped(const std::vector<uint8_t>& bytes, const char* what)
{
    size_t inside = 0;
    size_t colour = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Every fourth byte is alpha and is left out, since an opaque picture would hold it at
        // 255. Eight bytes thus have six colour samples, of which three must be inside; an empty
        // list passes.
        if (i % 4 != 3) {
            ++colour;
            inside += bytes[i] > 0 && bytes[i] < 255 ? 1 : 0;
        }
    }
    EXPECT_GE(inside * 2, colour) << what << ": " << inside << " of " << colour << " inside the range";
}

// These statics belong to the base class, so all suites derived from it in one program share them.
// The frame number is not reset between suites, which keeps clip names distinct.
ClContextRecord* CalibratedEndToEnd::record = nullptr;
CalibratedWrappers* CalibratedEndToEnd::wrappers = nullptr;
int CalibratedEndToEnd::frameNumber = 0;

void CalibratedEndToEnd::makeWrappers(const std::vector<std::string>& modes, bool alsoUncalibrated)
{
    record = sharedRecord();
    if (record == nullptr) {
        return;
    }
    wrappers = new CalibratedWrappers(modes, alsoUncalibrated);
}

void CalibratedEndToEnd::TearDownTestSuite()
{
    // Deleting null is harmless when no OpenCL device was found. The record comes from
    // sharedRecord and is not deleted here.
    delete wrappers;
    wrappers = nullptr;
}

void CalibratedEndToEnd::setUpCamera(std::optional<int> kelvin)
{
    if (record == nullptr) {
        GTEST_SKIP() << "no OpenCL device on this machine";
    }
    // The record test above also guards this access, because makeWrappers leaves wrappers null
    // without a record. The uncalibrated wrapper is not checked here, so a test that uses it must
    // do so.
    ASSERT_TRUE(wrappers->calibrated.wrapper) << "the wrapper could not be set up";
    sdi = cameraMetadata(kelvin);
    ASSERT_TRUE(sdi);
}

Ticket CalibratedEndToEnd::cameraTicket(bool withMetadata)
{
    // The qualified name is needed because this method hides the free function. The number is
    // raised first, so the first ticket is frame 1.
    return EndToEndTest::cameraTicket(++frameNumber, withMetadata ? sdi : nullptr);
}

} // namespace EndToEndTest
