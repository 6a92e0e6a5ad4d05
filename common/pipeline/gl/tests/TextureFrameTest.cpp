/*
 * Checks how a frame's pixels reach an OpenGL texture and how the cache that hands out those
 * textures keeps and drops them. The usual round is to write into the frame's mapped buffer, copy
 * it to a cached texture, unbind, then call readDone, which returns the frame to its pool and maps
 * the buffer again. Tests on the GL fixture need a current context and free textures and buffers
 * before it goes; the plain tests at the end check formats, error names and the OpenCL frame
 * without one.
 */
#include "GlErrors.h"
#include "OffscreenGlTest.h"
#include "TestFrames.h"
#include "TextureCache.h"
#include "TextureFrameHost.h"
#include "TextureFrameOpenCL.h"

#include "ClContextRecord.h"
#include "OpenCLContext.h"
#include "OpenClTestSupport.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLFunctions_4_4_Core>
#include <QStringList>
#include <QtGlobal>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Adds a recording pool to the GL fixture. Frames from makeFrame go back to that pool on readDone,
// so a test can ask whether and how often a frame was returned.
class GlContextTest : public OffscreenGlTest
{
protected:
    void SetUp() override
    {
        OffscreenGlTest::SetUp();
        // ASSERT and GTEST_SKIP leave only the function they stand in, so after a failed or
        // skipped base SetUp control still comes back here and has to be stopped by hand.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        pool = std::make_shared<RecordingPool>();
    }

    std::shared_ptr<TextureFrameHost> makeFrame(int width, int height, const char* name = "Preview#0")
    {
        return std::make_shared<TextureFrameHost>(pool, rgbaDimensions(width, height), name, false);
    }

    // Reads level 0 back as four bytes per pixel with no padding between rows, so the result can
    // be compared byte for byte with what was written to the frame. Needs the context current and
    // leaves no texture bound.
    std::vector<uint8_t> readTexture(GLuint texture, int width, int height)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        return pixels;
    }

    // Writes a pattern that depends on position: seed 3 gives 3, 10, 17, 24 and so on, wrapping at
    // 256. The same call on a plain vector gives the expected picture.
    static void fill(void* host, size_t bytes, uint8_t seed)
    {
        auto* p = static_cast<uint8_t*>(host);
        for (size_t i = 0; i < bytes; ++i) {
            p[i] = static_cast<uint8_t>(i * 7 + seed);
        }
    }

    std::shared_ptr<RecordingPool> pool;
};

TEST_F(GlContextTest, PixelBufferCycleUploadsWhatWasWrittenIntoTheMapping)
{
    // An uneven size makes layout mistakes visible. A row is 37 * 4 = 148 bytes, and 148 * 7 =
    // 1036 leaves 12 modulo 256, so each row's pattern is shifted by 12 against the one above, and
    // a wrong row length would not compare equal.
    const int w = 37, h = 19;
    auto frame = makeFrame(w, h);
    ASSERT_TRUE(frame->createGlResources());
    EXPECT_NE(frame->pixelBufferName(), 0u);
    EXPECT_FALSE(frame->isUnmapped());
    ASSERT_NE(frame->hostData(), nullptr);

    TextureCache cache;
    std::shared_ptr<ReadableTextureFrame> readable = frame;
    // The second seed proves that the buffer mapped again by readDone really feeds the next
    // upload. With one round, or the same seed twice, a texture still holding the old picture
    // would pass.
    for (uint8_t seed : {uint8_t(3), uint8_t(101)}) {
        ASSERT_NE(frame->hostData(), nullptr);
        fill(frame->hostData(), frame->byteSize(), seed);
        CachedTexture& texture = cache.texture(0, readable);
        ASSERT_TRUE(frame->copyToTexture(texture));
        EXPECT_TRUE(frame->isUnmapped());
        EXPECT_EQ(frame->hostData(), nullptr);
        frame->unbindAfterUpload();

        std::vector<uint8_t> expected(frame->byteSize());
        fill(expected.data(), expected.size(), seed);
        EXPECT_EQ(readTexture(texture.texture, w, h), expected) << "seed " << int(seed);

        // The pool's count runs on over the rounds, so only the difference shows that this one
        // readDone returned the frame exactly once.
        const size_t returned = pool->doneCount();
        frame->readDone();
        EXPECT_FALSE(frame->isUnmapped()) << "mapped again for the next producer";
        EXPECT_EQ(pool->doneCount(), returned + 1);
    }
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(cache.deleteTextures());
    EXPECT_TRUE(frame->releaseGlResources());
}

TEST_F(GlContextTest, PixelBufferCarriesTheFrameNameAsItsLabel)
{
    auto frame = makeFrame(4, 4, "Preview#7");
    ASSERT_TRUE(frame->createGlResources());
    auto* gl44 = context.versionFunctions<QOpenGLFunctions_4_4_Core>();
    // The label can only be read back through the 4.4 functions, but the check for a leftover GL
    // error applies to older contexts too. The skip therefore comes last: it returns from the
    // test, and before the release it would leave the buffer behind.
    if (gl44) {
        char label[64] = {};
        GLsizei length = 0;
        gl44->glGetObjectLabel(GL_BUFFER, frame->pixelBufferName(), sizeof label, &length, label);
        EXPECT_STREQ(label, "pbo Preview#7");
    }
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR)) << "labelling never leaves an error behind";
    frame->releaseGlResources();
    if (!gl44) {
        GTEST_SKIP() << "the context has no OpenGL 4.4 functions: buffers stay unlabelled";
    }
}

// The first release deletes the buffer and sets its name to 0. The second must see that nothing is
// left and report success without calling GL, which is why it runs with no current context.
TEST_F(GlContextTest, ReleasingTwiceDeletesTheBufferOnce)
{
    auto frame = makeFrame(8, 8);
    ASSERT_TRUE(frame->createGlResources());
    const GLuint buffer = frame->pixelBufferName();
    ASSERT_TRUE(gl->glIsBuffer(buffer));
    EXPECT_TRUE(frame->releaseGlResources());
    EXPECT_FALSE(gl->glIsBuffer(buffer));
    EXPECT_EQ(frame->pixelBufferName(), 0u);
    EXPECT_EQ(frame->hostData(), nullptr);

    // Without a current context any further GL call would throw.
    context.doneCurrent();
    EXPECT_TRUE(frame->releaseGlResources());
}

// Returning a frame needs GL only when its buffer has to be mapped again. One frame here has no
// buffer and the other is still mapped, so both reach the pool without a context; deleting a real
// buffer does need one.
TEST_F(GlContextTest, FramesWithoutGlObjectsOrStillMappedNeedNoGlContext)
{
    auto bare = makeFrame(4, 4, "Preview#1");
    auto mapped = makeFrame(4, 4, "Preview#2");
    ASSERT_TRUE(mapped->createGlResources());
    context.doneCurrent();

    EXPECT_TRUE(bare->releaseGlResources());
    bare->readDone();
    mapped->readDone();
    EXPECT_TRUE(pool->wasReturned(bare.get()));
    EXPECT_TRUE(pool->wasReturned(mapped.get()));
    EXPECT_THROW(mapped->releaseGlResources(), std::runtime_error);

    // The release that threw must not have forgotten the buffer, so with the context current again
    // the same call has to succeed.
    ASSERT_TRUE(context.makeCurrent(&surface));
    EXPECT_TRUE(mapped->releaseGlResources());
}

// After an upload the buffer is unmapped, and mapping it again takes a current context. Without
// one, readDone still has to return the frame, or the pool would lose it, and the frame stays
// unmapped with no host pointer.
TEST_F(GlContextTest, UploadedFrameReturnedOffTheGlThreadStillReachesItsPool)
{
    auto frame = makeFrame(4, 4);
    ASSERT_TRUE(frame->createGlResources());
    TextureCache cache;
    std::shared_ptr<ReadableTextureFrame> readable = frame;
    ASSERT_TRUE(frame->copyToTexture(cache.texture(2, readable)));
    frame->unbindAfterUpload();
    context.doneCurrent();

    frame->readDone();
    EXPECT_TRUE(pool->wasReturned(frame.get()));
    EXPECT_TRUE(frame->isUnmapped());
    EXPECT_EQ(frame->hostData(), nullptr) << "no plain memory may stand in for the mapping";

    ASSERT_TRUE(context.makeCurrent(&surface));
    // Called a second time only for the mapping: with the context back, the same call makes the
    // frame writable again.
    frame->readDone();
    EXPECT_FALSE(frame->isUnmapped());
    cache.deleteTextures();
    frame->releaseGlResources();
}

// A still shows each camera at its full size for a while; back at the live size, the still's
// textures go once a second live set is shown (a view may still draw the first set's textures),
// and another camera's textures are not touched.
TEST_F(GlContextTest, CacheLetsGoOfASizeTwoShownSetsNoLongerShow)
{
    TextureCache cache;
    std::shared_ptr<ReadableTextureFrame> live = makeFrame(16, 8);
    std::shared_ptr<ReadableTextureFrame> still = makeFrame(32, 16);
    const QPair<int, int> liveSize(16, 8);
    const QPair<int, int> stillSize(32, 16);
    // Stands for one shown set: it looks up camera 0's texture for the frame, then tells the cache
    // that the set showed camera 0 at that size. The plain GL name is returned because the cache's
    // record may be gone when the test asks about it.
    const auto show = [&](const std::shared_ptr<ReadableTextureFrame>& frame, const QPair<int, int>& size) {
        const GLuint name = cache.texture(0, frame).texture;
        cache.keepShownSizes({{0, size}});
        return name;
    };
    // Camera 1 appears in none of the shown sets, so this texture must outlive each size change
    // below.
    const GLuint other = cache.texture(1, still).texture;
    const GLuint liveTexture = show(live, liveSize);
    const GLuint stillTexture = show(still, stillSize);
    show(still, stillSize);
    // The last two sets were both at the still's size, so the live texture is gone. This is asked
    // before the next lookup creates a texture, since GL may give a deleted name out again.
    EXPECT_FALSE(gl->glIsTexture(liveTexture)) << "two sets at the still's size";
    show(live, liveSize);
    EXPECT_TRUE(gl->glIsTexture(stillTexture)) << "the set before still shows it";
    // Three are left: camera 1's texture, the still's, and a new live one. The next live set makes
    // two in a row without the still, which brings the count to 2.
    EXPECT_EQ(cache.size(), 3);
    show(live, liveSize);
    EXPECT_FALSE(gl->glIsTexture(stillTexture));
    EXPECT_EQ(cache.size(), 2);
    EXPECT_TRUE(gl->glIsTexture(other));
    EXPECT_TRUE(cache.deleteTextures());
}

TEST_F(GlContextTest, CacheKeepsOneTexturePerCameraAndSize)
{
    TextureCache cache;
    std::shared_ptr<ReadableTextureFrame> small = makeFrame(16, 8);
    std::shared_ptr<ReadableTextureFrame> large = makeFrame(32, 16);

    const GLuint a = cache.texture(0, small).texture;
    const GLuint b = cache.texture(0, large).texture;
    const GLuint c = cache.texture(1, small).texture;
    EXPECT_EQ(cache.texture(0, small).texture, a);
    EXPECT_EQ(cache.size(), 3);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(b, c);
    for (GLuint name : {a, b, c}) {
        EXPECT_TRUE(gl->glIsTexture(name));
    }
    const CachedTexture& record = cache.texture(0, large);
    EXPECT_EQ(record.width, 32);
    EXPECT_EQ(record.height, 16);
    EXPECT_EQ(record.format, GLenum(GL_RGBA));
    EXPECT_EQ(record.type, GLenum(GL_UNSIGNED_INT_8_8_8_8_REV));
    // A host frame does not copy with OpenCL, so its texture gets no OpenCL image or queue.
    EXPECT_EQ(record.clImage, nullptr);
    EXPECT_EQ(record.clQueue, nullptr);

    EXPECT_TRUE(cache.deleteTextures());
    EXPECT_EQ(cache.size(), 0);
    for (GLuint name : {a, b, c}) {
        EXPECT_FALSE(gl->glIsTexture(name));
    }
    // Deleting the textures empties the cache but does not end its use: the next lookup creates a
    // texture as on a first call.
    const GLuint again = cache.texture(0, small).texture;
    EXPECT_TRUE(gl->glIsTexture(again));
    EXPECT_EQ(cache.size(), 1);
    EXPECT_TRUE(cache.deleteTextures());
    EXPECT_TRUE(cache.deleteTextures()) << "an empty cache deletes nothing";
}

// Collects the debug lines logged while it exists.
class DebugLines
{
public:
    DebugLines() { previous = qInstallMessageHandler(&DebugLines::collect); }
    ~DebugLines() { qInstallMessageHandler(previous); }
    // Static because a Qt message handler is a plain function pointer and carries no object. The
    // lines outlive the capture, so a test clears the list before it counts on its content.
    static QStringList lines;

private:
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtDebugMsg) {
            lines.append(message);
        }
    }
    QtMessageHandler previous = nullptr;
};
QStringList DebugLines::lines;

TEST_F(GlContextTest, GlErrorsAreLoggedWithTheStepLabelCodeAndName)
{
    DebugLines::lines.clear();
    DebugLines capture;
    EXPECT_TRUE(checkGlError(gl, "map pre")) << "no pending error";
    // 0x1234 is no buffer target, so GL records GL_INVALID_ENUM, 0x0500, which is logged in
    // decimal as 1280. The list is compared whole, so the clean check before it must have logged
    // nothing.
    gl->glBindBuffer(0x1234, 0);
    EXPECT_FALSE(checkGlError(gl, "map 2"));
    EXPECT_EQ(DebugLines::lines, QStringList{"map 2 error 1280 : GL_INVALID_ENUM"});

    // A failed upload says which step failed and leaves the frame's caller to go on.
    auto frame = makeFrame(4, 4);
    ASSERT_TRUE(frame->createGlResources());
    TextureCache cache;
    std::shared_ptr<ReadableTextureFrame> readable = frame;
    // A copy, so that the wrong type set next does not reach the cache's own record.
    CachedTexture broken = cache.texture(0, readable);
    broken.type = GL_RGBA; // no pixel type
    DebugLines::lines.clear();
    EXPECT_FALSE(frame->copyToTexture(broken));
    EXPECT_EQ(DebugLines::lines, QStringList{"copyToTexture 3 error 1280 : GL_INVALID_ENUM"});
    // A failed upload is closed with the same two calls as a good one, and they must leave the
    // buffer mapped for the next producer.
    frame->unbindAfterUpload();
    frame->readDone();
    EXPECT_FALSE(frame->isUnmapped());
    cache.deleteTextures();
    frame->releaseGlResources();
}

TEST(TextureFrameFormat, FollowsTheSampleSize)
{
    struct Case
    {
        int bytes;
        GLint internalFormat;
        GLenum type;
    };
    // Two-byte samples have no texture format here: internal format and type are both 0, while
    // glFormat stays GL_RGBA for each size.
    const Case cases[] = {{1, GL_RGBA8, GL_UNSIGNED_INT_8_8_8_8_REV}, {4, GL_RGBA, GL_FLOAT}, {2, 0, 0}};
    auto pool = std::make_shared<RecordingPool>();
    for (const Case& c : cases) {
        TextureFrameHost frame(pool, rgbaDimensions(4, 4, c.bytes), "F", false);
        EXPECT_EQ(frame.glInternalFormat(), c.internalFormat) << c.bytes;
        EXPECT_EQ(frame.glType(), c.type) << c.bytes;
        EXPECT_EQ(frame.glFormat(), GLenum(GL_RGBA));
        EXPECT_FALSE(frame.copiesWithOpenCl());
    }
}

TEST(GlErrorName, NamesTheKnownCodes)
{
    EXPECT_STREQ(glErrorName(0x0500), "GL_INVALID_ENUM");
    EXPECT_STREQ(glErrorName(0x0501), "GL_INVALID_VALUE");
    EXPECT_STREQ(glErrorName(0x0502), "GL_INVALID_OPERATION");
    EXPECT_STREQ(glErrorName(0x0505), "GL_OUT_OF_MEMORY");
    EXPECT_STREQ(glErrorName(0x0506), "GL_INVALID_FRAMEBUFFER_OPERATION");
    // 0x0503 is a real GL code outside the named set, and 0 means no error; both get the fallback
    // text, not a null pointer.
    EXPECT_STREQ(glErrorName(0x0503), "Unknown error");
    EXPECT_STREQ(glErrorName(0), "Unknown error");
}

TEST(TextureFrameOpenCLTest, HasNoHostMemoryAndLeavesUnsharedTexturesAlone)
{
    auto pool = std::make_shared<RecordingPool>();
    TextureFrameOpenCL frame(pool, rgbaDimensions(4, 4), "Cl#0", false);
    EXPECT_EQ(frame.hostData(), nullptr);
    EXPECT_TRUE(frame.isUnmapped());
    EXPECT_TRUE(frame.copiesWithOpenCl());
    EXPECT_TRUE(frame.createGlResources());
    EXPECT_TRUE(frame.releaseGlResources());
    CachedTexture texture;
    // No GL context made this name. The copy must report success without using it, because the
    // texture is not shared with OpenCL.
    texture.texture = 5;
    EXPECT_TRUE(frame.copyToTexture(texture));
}

TEST_F(GlContextTest, SharedTextureNeedsGlSharingOnTheDevice)
{
    ClContextRecord* record = sharedRecord();
    if (!record) {
        GTEST_SKIP() << "no OpenCL context";
    }
    if (!TextureFrameOpenCL::isSupported(record)) {
        GTEST_SKIP() << "the OpenCL device has no cl_khr_gl_sharing";
    }
    auto frame = std::make_shared<TextureFrameOpenCL>(pool, rgbaDimensions(16, 16), "Cl#1", false);
    // The frame gets its device memory before the copy, which has nothing to read from otherwise.
    // Unlike a host frame, this one makes the cache attach an OpenCL image to the texture.
    ASSERT_EQ(frame->allocateDevice(std::make_unique<FrameEvents>(record), false, false), CL_SUCCESS);
    TextureCache cache;
    std::shared_ptr<ReadableTextureFrame> readable = frame;
    CachedTexture& texture = cache.texture(0, readable);
    EXPECT_NE(texture.clImage, nullptr);
    EXPECT_TRUE(frame->copyToTexture(texture));
    cache.deleteTextures();
}

} // namespace
