#pragma once

#include "FrameIoTestSupport.h"

#include "CalibrationDatabase.h"
#include "ClContextRecord.h"
#include "Dimensions.h"
#include "FramePool.h"
#include "IspWrapper.h"
#include "ReadableFrame.h"
#include "SDITicketSection.h"
#include "Ticket.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the end-to-end tests of the ISP wrapper share: the camera their frames come from, wrappers
// made with and without a published calibration store, and one frame's way through a pipe.
namespace EndToEndTest {

using IspStageTest::Pixels;

// The camera: the coding mode, black sample and white offset its metadata carries, the scene
// temperature its device block reports, and the sensor its calibration packages are for.
constexpr int CodingMode = 6;
constexpr int BlackSample = 64 * 256;
constexpr int WhiteOffset = 23;
constexpr int Kelvin = 5000;
constexpr uint32_t SensorId = 0x0000A0A0;

// The camera frame's metadata as the codec writes and the decoder reads it; the device block
// reports the scene temperature when one is given.
std::shared_ptr<SDITicketSection> cameraMetadata(std::optional<int> kelvin);

// A live camera ticket of its own clip, so that no temporal history carries over between cases;
// with the metadata's sections when a section is given.
Ticket cameraTicket(int frameNumber, const std::shared_ptr<SDITicketSection>& sdi);

// The list a package's "pixdefect" holds: the words of the dead pixels of sensor 0.
QByteArray pixdefect(const std::vector<int>& words);

// Stuck pixels of the half-size planes of a 64 x 32 sensor, by column and row in a plane, and the
// "pixdefect" list of them: each pixel's word is row ^ 1 times 2048 plus column, in the sensor's
// full-resolution mosaic, whose 2048 columns are 64 of ours.
extern const std::vector<std::pair<int, int>> PlaneDeadPixels;
QByteArray planeDeadPixelList();

// A wrapper on the library's default factory and built-in source with one pipe per mode (-1 where
// the pipe could not be made).
struct ModeWrapper
{
    std::shared_ptr<IspWrapper> wrapper;
    std::vector<int> pipes;

    void make(const std::vector<std::string>& modes);
};

// A calibration store over a directory of its own, and the suite's wrappers: one made while the
// store is published and, when asked, one made before (the adapters take the store that is
// published when a wrapper is made).
class CalibratedWrappers
{
public:
    CalibratedWrappers(const std::vector<std::string>& modes, bool alsoUncalibrated);

    // Writes the device's package with these members of sensor 0 and makes the store read it again.
    void writePackage(const std::string& deviceId, const std::vector<std::pair<QString, QByteArray>>& members);

    QTemporaryDir directory;
    CalibrationDatabase database;
    ModeWrapper uncalibrated;
    ModeWrapper calibrated;
};

// A packed buffer frame of unsigned samples, as many bits as they are deep.
Dimensions packedBuffer(int width, int height, int channels, int bits);

// An RGBA8 buffer frame of the given size.
Dimensions rgbaBuffer(int width, int height);

// Input and output frame pools for one pair of frame forms.
struct Road
{
    Dimensions input;
    Dimensions output;
    std::shared_ptr<FramePool> inputPool;
    std::shared_ptr<FramePool> outputPool;

    static Road make(const Dimensions& input, const Dimensions& output, int frames, const char* inputName,
                     const char* outputName);
};

// Writes size bytes into a free input frame under the ticket; the frame as the pipe gets it, null
// when the pool had none free.
std::shared_ptr<ReadableFrame> submitInput(ClContextRecord& record, FramePool& pool, const Ticket& ticket,
                                           const void* bytes, size_t size);

// Runs the input frame through the pipe into a free output frame whose ticket starts as
// outputTicket, expecting no error; the output frame as it came back.
std::shared_ptr<ReadableFrame> processExpectingSuccess(IspWrapper& wrapper, int pipe,
                                                       const std::shared_ptr<ReadableFrame>& ready, Road& road,
                                                       const Ticket& outputTicket, const QVariantMap& overrides);

// The picture of an output frame that came back (empty for a history frame, or when none came),
// handing the frame back to its pool.
Pixels pictureOf(ClContextRecord& record, const std::shared_ptr<ReadableFrame>& result);

// The largest difference between two lists of samples, and where.
template <class T>
std::pair<int, size_t> worstDifference(const std::vector<T>& a, const std::vector<T>& b)
{
    std::pair<int, size_t> worst{0, 0};
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const int d = std::abs(int(a[i]) - int(b[i]));
        if (d > worst.first) {
            worst = {d, i};
        }
    }
    return worst;
}

inline std::pair<int, size_t> worstByte(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    return worstDifference(a, b);
}

// How many bytes of two lists differ by more than beyond codes.
size_t differingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int beyond);

// A comparison says little of a clipped picture: at least half of the colour samples of the RGBA
// bytes must lie strictly inside the range.
void expectMostlyUnclipped(const std::vector<uint8_t>& bytes, const char* what);

// A suite of end-to-end tests over wrappers of the given modes made once for the suite, with a
// calibration store and, when asked, an uncalibrated wrapper too. Its tests skip on a machine
// without OpenCL.
class CalibratedEndToEnd : public ::testing::Test
{
protected:
    // From the suite's SetUpTestSuite.
    static void makeWrappers(const std::vector<std::string>& modes, bool alsoUncalibrated);
    static void TearDownTestSuite();

    // Skips without OpenCL; otherwise asks for the wrappers and the camera's metadata (its device
    // block reporting the scene temperature when one is given). A derived SetUp goes on only when
    // this one neither skipped nor failed.
    void setUpCamera(std::optional<int> kelvin);

    // A live camera ticket of the next frame number; with the camera's metadata when asked.
    Ticket cameraTicket(bool withMetadata);

    static ClContextRecord* record;
    static CalibratedWrappers* wrappers;
    static int frameNumber;
    std::shared_ptr<SDITicketSection> sdi;
};

} // namespace EndToEndTest
