#pragma once

#include "FramePoolGL.h"
#include "OffscreenGlTest.h"
#include "OpenClTestSupport.h"
#include "PackedRgba8.h"
#include "PreviewProvider.h"
#include "SdiMetadataTicketSection.h"
#include "SphericalPanoramaTicketSection.h"
#include "TextureFrameHost.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace ProviderTest {

using FrameSet = TextureFrameDispatcherTicketSection::FrameSet;

// Stands in for the audio player, which only identifies itself to the buffer.
inline AudioSourcePlayer* playerToken()
{
    static int token;
    return reinterpret_cast<AudioSourcePlayer*>(&token);
}

// The bytes a test frame carries: distinct per picture and camera.
inline std::vector<uint8_t> pattern(size_t size, int picture, int camera)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 5 + static_cast<size_t>(picture) * 17 + static_cast<size_t>(camera) * 3);
    }
    return bytes;
}

// What a frame of a set is described by.
struct FrameSpec
{
    FrameSpec(int camera, std::string error = {}, bool missing = false,
              std::shared_ptr<TicketSectionBase> metadata = nullptr)
        : camera(camera)
        , error(std::move(error))
        , missing(missing)
        , metadata(std::move(metadata))
    {
    }
    int camera = 0;
    std::string error;
    bool missing = false;
    std::shared_ptr<TicketSectionBase> metadata;
};

// A live camera's metadata for one camera: a device block and its camera block.
inline std::shared_ptr<SdiMetadataTicketSection> cameraMetadata(int camera, uint32_t model, uint32_t serial)
{
    auto section = std::make_shared<SdiMetadataTicketSection>();
    section->liftedDeviceBlock.reset(new SdiDeviceBlock(SdiDeviceBlock::create()));
    section->liftedDeviceBlock->setU32(4, model);
    section->liftedDeviceBlock->setU32(8, serial);
    section->liftedCameraBlock.reset(new SdiCameraBlock(SdiCameraBlock::create(camera)));
    section->deviceBlock = section->liftedDeviceBlock.data();
    section->cameraBlock = section->liftedCameraBlock.data();
    return section;
}

inline std::shared_ptr<SphericalPanoramaTicketSection> panorama(int layout)
{
    auto section = std::make_shared<SphericalPanoramaTicketSection>();
    section->values[0] = layout;
    return section;
}

// A real GL frame pool of small frames with a current offscreen context; the test is skipped
// without a context or an OpenCL device.
class GlPoolFixture : public OffscreenGlTest
{
protected:
    void SetUp() override
    {
        OffscreenGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (!sharedRecord()) {
            GTEST_SKIP() << "no OpenCL device for the frames' device memory";
        }
        pool = FramePoolGL::create("MovMedPreview");
        pool->setOpenClInterop(false);
        pool->setDimensions(packedRgba8(8, 4));
        pool->setup(32, 0, false, true);
        pool->initializeGlFrames();
        ASSERT_TRUE(pool->isGlReady());
    }
    void TearDown() override
    {
        if (pool) {
            pool->releaseGlResources();
            pool->abort();
        }
        OffscreenGlTest::TearDown();
    }

    // A set of finished frames from the pool, as a dispatcher hands them on.
    FrameSet makeSet(qint64 ptsMs, std::vector<FrameSpec> frames, qint64 generation = 1, qint64 durationMs = 33,
                     InputKind kind = InputKind::MovPreview)
    {
        FrameSet set;
        for (const FrameSpec& spec : frames) {
            std::shared_ptr<WritableFrame> writable = pool->getFreeFrame(request++);
            EXPECT_TRUE(writable);
            if (!writable) {
                return set;
            }
            const auto bytes = pattern(writable->byteSize(), int(ptsMs), spec.camera);
            std::memcpy(writable->hostData(), bytes.data(), bytes.size());
            Ticket& ticket = writable->ticket();
            ticket = Ticket();
            ticket.sourceId = spec.camera;
            ticket.pts = ptsMs;
            ticket.duration = durationMs;
            ticket.timeScale = 1000;
            ticket.ptsGeneration = generation;
            ticket.inputKind = kind;
            ticket.errorText = spec.error;
            ticket.frameMissing = spec.missing;
            ticket.sequenceNumber = sequence++;
            if (spec.metadata) {
                ticket.addSection(spec.metadata);
            }
            writable->writeDone(true);
            auto readable = std::dynamic_pointer_cast<ReadableTextureFrame>(pool->getReadyFrame());
            EXPECT_TRUE(readable);
            set.insert(spec.camera, readable);
        }
        return set;
    }

    // Hands the set over on a thread of its own, as a dispatcher does.
    static void deliverFromThread(PreviewProvider& provider, FrameSet set)
    {
        std::thread dispatcher([&] { provider.deliver(set); });
        dispatcher.join();
    }

    // The frames of the pool lent out and not yet returned.
    int lentFrames() const { return pool->occupancy().readingCount; }

    // The bytes of a GL texture as the views would sample them.
    std::vector<uint8_t> readBack(GLuint texture, int width, int height)
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(width * height * 4));
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        return bytes;
    }

    std::shared_ptr<FramePoolGL> pool;
    int request = 0;
    int sequence = 0;
};

} // namespace ProviderTest
