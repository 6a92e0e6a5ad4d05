/*
 * Codes one set of camera parts up front and then places those same parts in every frame it
 * builds. The constructor fills codedParts from one thread per camera and joins them before it
 * sets partsMade; after that the parts are only read. frames() spreads its calls of frame() over
 * several threads on that basis.
 */
#include "LiveCameraFrames.h"

#include "J2iPartWriter.h"
#include "J2kTestCodestream.h"

#include <algorithm>
#include <thread>

namespace {

// Parts 0-3 of a four-plane camera image.
constexpr SdiTestFrame::Location PartLocations[LiveCameraFrames::PartsPerCamera] = {SdiTestFrame::C, SdiTestFrame::D,
                                                                                    SdiTestFrame::A, SdiTestFrame::B};

} // namespace

LiveCameraFrames::LiveCameraFrames(int partBytes)
    : codedParts(Cameras * PartsPerCamera)
{
    std::vector<std::thread> coders;
    for (int camera = 0; camera < Cameras; ++camera) {
        coders.emplace_back([this, camera, partBytes] {
            J2iPartWriter writer(LiveTest::FrameSpec().codingMode);
            for (int p = 0; p < PartsPerCamera; ++p) {
                // The index is both the slot and the picture's seed: camera 2, part 3 gives 11.
                // Slots are distinct and the vector is already at full size, so the threads need
                // no lock.
                const int index = PartsPerCamera * camera + p;
                const auto picture = j2ktest::testPlane(J2iPartWriter::PlaneSide, J2iPartWriter::PlaneSide, index);
                codedParts[size_t(index)] = writer.write(picture.samples, partBytes);
            }
        });
    }
    for (std::thread& coder : coders) {
        coder.join();
    }
    partsMade =
        std::none_of(codedParts.begin(), codedParts.end(), [](const QByteArray& part) { return part.isEmpty(); });
}

QByteArray LiveCameraFrames::frame(const LiveTest::FrameSpec& spec) const
{
    SdiTestFrame frame = LiveTest::testFrame(spec);
    // A description with fewer cameras gets parts only for those it has.
    const int cameras = std::min(int(spec.cameras.size()), Cameras);
    for (int camera = 0; camera < cameras; ++camera) {
        for (int p = 0; p < PartsPerCamera; ++p) {
            frame.setPart(camera, PartLocations[p], codedParts[size_t(PartsPerCamera * camera + p)]);
        }
    }
    return frame.bytes();
}

std::vector<QByteArray> LiveCameraFrames::frames(const std::vector<LiveTest::FrameSpec>& specs) const
{
    std::vector<QByteArray> made(specs.size());
    std::vector<std::thread> coders;
    // hardware_concurrency may return 0, hence the lower bound of 1.
    const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    for (int t = 0; t < threads; ++t) {
        coders.emplace_back([&, t] {
            // Each thread strides through its own indices: with 4 threads and 10 descriptions,
            // thread 1 writes 1, 5 and 9.
            for (size_t i = size_t(t); i < specs.size(); i += size_t(threads)) {
                made[i] = frame(specs[i]);
            }
        });
    }
    for (std::thread& coder : coders) {
        coder.join();
    }
    return made;
}
