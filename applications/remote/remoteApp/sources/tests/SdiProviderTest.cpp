/*
 * Drives the live provider without its pipe: sets of pool frames are handed over on another
 * thread, prepareFrame() picks what is shown, and the tests read the result from signals, frame
 * times, textures and files on disk. The fixture first brings the provider to the running state
 * with one long set, then each show() moves on by one millisecond, so the order of calls decides
 * which set is due. Later tests cover still requests, discarded frames and save requests. The last
 * ones call SaveFrame directly, two of them with no provider or GL context.
 */
#include "SdiProvider.h"
#include "CameraFeaturesLoader.h"
#include "ColorMatrixTicketSection.h"
#include "PreviewPipe.h"
#include "ProviderTestSupport.h"
#include "SaveFrame.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace ProviderTest;

namespace {

// The live provider without its pipe (these tests feed it sets) and with a player attached, so
// that its clock holds still instead of following wall time.
class TestSdiProvider : public SdiProvider
{
public:
    // Both calls take the same token, so the player that is reported ready is the one attached.
    TestSdiProvider()
        : SdiProvider(1)
    {
        audioBuffer.setPlayer(playerToken());
        audioBuffer.setPlayerReady(playerToken(), true);
    }

protected:
    // Reached from the first prepareFrame() in SetUp(), which is expected to return false because
    // this does.
    bool configurePipe(PreviewPipe* pipe) override
    {
        // The flags the live provider would build its pipe with; the graph itself is not built.
        pipe->setPipeFlags(pipeFlags);
        configuredFlags = pipe->flags();
        return false;
    }

public:
    // Stays at -1 until configurePipe() has run, so the check for 6 in SetUp() also proves that
    // the override was called.
    int configuredFlags = -1;
};

// One emission of SDIMedataChanged, with the enum stored as an int so that ofKind() can compare it
// with any enumerator.
struct Emitted
{
    int kind;
    QVariant value;
};

// Owns a running provider and the record of what it emitted. Frame times in the tests are values
// of ms: the set of SetUp() has time 0, so the first show() of a test is at 1.
class SdiProviderTest : public GlPoolFixture
{
protected:
    void SetUp() override
    {
        GlPoolFixture::SetUp();
        // A skip in the base SetUp() only returns from that function, so it has to be looked at
        // again here before the pool is used.
        if (IsSkipped()) {
            return;
        }
        provider = std::make_unique<TestSdiProvider>();
        connections.append(QObject::connect(provider.get(), &SdiProvider::SDIMedataChanged,
                                            [this](SdiProvider::SDIMetadata kind, const QVariant& value) {
                                                // With no context object the lambda runs directly in
                                                // the emitting thread. deliverFromThread() joins its
                                                // thread before a test reads the vector, so the two
                                                // do not overlap.
                                                emitted.push_back({int(kind), value});
                                            }));
        // The order matters: this call configures the pipe, the set delivered next makes the
        // provider run, and the prepareFrame() after it takes that set before the base count is
        // read.
        ASSERT_FALSE(provider->prepareFrame());
        EXPECT_EQ(provider->configuredFlags, 6);
        // One long set ends the buffering; the provider then runs.
        deliverFromThread(*provider, makeSet(0, {{0}}, 1, 1000));
        ASSERT_TRUE(provider->running());
        provider->prepareFrame();
        frameCountBase = provider->frameCount();
    }
    void TearDown() override
    {
        // The lambda writes to a member of this fixture, so it is cut off before the provider is
        // destroyed.
        for (const auto& c : connections) {
            QObject::disconnect(c);
        }
        // The provider still holds the frames of the picture it shows. It has to go before the
        // lent frames are counted and before the base class releases the pool's GL resources.
        provider.reset();
        if (pool) {
            EXPECT_EQ(lentFrames(), 0) << "every frame is back in its pool";
        }
        GlPoolFixture::TearDown();
    }

    // Shows a set at the next millisecond; the held clock and the look-ahead make it due.
    void show(std::vector<FrameSpec> frames, InputKind kind = InputKind::MovPreview, qint64 generation = 1)
    {
        // The new time also seeds the bytes of the frames, so successive sets differ in content.
        // The duration is 1 ms, which makes each set end where the next begins.
        deliverFromThread(*provider, makeSet(++ms, std::move(frames), generation, 1, kind));
        provider->prepareFrame();
        QCoreApplication::processEvents();
    }

    // Keeps the order of emission, so a test can compare the whole sequence of values or take the
    // latest with back().
    std::vector<Emitted> ofKind(int kind) const
    {
        std::vector<Emitted> out;
        for (const Emitted& e : emitted) {
            if (e.kind == kind) {
                out.push_back(e);
            }
        }
        return out;
    }

    std::unique_ptr<TestSdiProvider> provider;
    std::vector<Emitted> emitted;
    QList<QMetaObject::Connection> connections;
    qint64 ms = 0;
    int frameCountBase = 0;
};

// Model 2 is written at offset 4, the same field that deviceOfType() sets, so the exposure test
// and the shown sets use the same kind of device.
std::shared_ptr<SdiMetadataTicketSection> liveMetadata(int camera, uint32_t serial, int32_t kelvin)
{
    auto section = cameraMetadata(camera, 2, serial);
    section->liftedDeviceBlock->setI32(28, kelvin);
    return section;
}

SdiCameraBlock exposureBlock(int version, uint32_t word116)
{
    // The block is created with layout 1 when 0 is asked for, and the header written next puts the
    // requested version in place.
    SdiCameraBlock block = SdiCameraBlock::create(0, version == 0 ? 1 : version);
    block.setHeader(120, SdiMetadataBlock::TypeCamera, version);
    // The fields start after 4 bytes, so word 116 lies at byte 4 + 116 * 4 = 468.
    block.setU32(4 + 116 * 4, word116);
    return block;
}

SdiDeviceBlock deviceOfType(uint32_t type)
{
    SdiDeviceBlock device = SdiDeviceBlock::create();
    device.setU32(4, type);
    return device;
}

} // namespace

TEST_F(SdiProviderTest, ExposureFollowsTheCameraBlockAndIsSentOnlyOnAChange)
{
    const SdiDeviceBlock device = deviceOfType(2);
    struct Case
    {
        uint32_t word116;
        int exposure;
    };
    // 0 and anything above 65534 microseconds carry no value.
    const Case cases[] = {{0, 0}, {65535, 0}, {1000, 1000}, {1000, 1000}, {3125, 320}, {70000, 0}};
    std::vector<int> expectedSends;
    int last = 0;
    for (const Case& c : cases) {
        const SdiCameraBlock camera = exposureBlock(2, c.word116);
        provider->updateExposure(&device, &camera);
        EXPECT_EQ(provider->exposure(), c.exposure) << c.word116;
        if (c.exposure != last) {
            expectedSends.push_back(c.exposure);
        }
        last = c.exposure;
    }
    std::vector<int> sent;
    for (const Emitted& e : ofKind(SdiProvider::Exposure)) {
        sent.push_back(e.value.toInt());
    }
    EXPECT_EQ(sent, expectedSends);

    // Layout 0 reads the sensor timing bytes, and only a change of them is looked at again.
    SdiCameraBlock timing = exposureBlock(0, 0);
    // Bytes 126 to 128 are one little-endian number: 0x40, 0x01, 0x00 give 0x140, the second
    // argument below. The offsets count from the same 4-byte start as in exposureBlock().
    timing.setU8(4 + 157, 10);
    timing.setU8(4 + 126, 0x40);
    timing.setU8(4 + 127, 0x01);
    timing.setU8(4 + 128, 0x00);
    const int expected = CameraFeaturesLoader::exposureFromSensorTiming(10, 0x140, 2);
    emitted.clear();
    provider->updateExposure(&device, &timing);
    provider->updateExposure(&device, &timing);
    EXPECT_EQ(provider->exposure(), expected);
    // The last case above left the exposure at 0. An expected value of 0 is therefore no change
    // and sends nothing, while any other value is sent by the first call and not by the second.
    EXPECT_EQ(ofKind(SdiProvider::Exposure).size(), expected == 0 ? 0u : 1u);

    // Other camera types are not handled.
    const SdiDeviceBlock other = deviceOfType(3);
    // The same block would give an exposure of 1000 with device type 2, so the silence comes from
    // the type alone.
    const SdiCameraBlock camera = exposureBlock(2, 1000);
    emitted.clear();
    provider->updateExposure(&other, &camera);
    EXPECT_TRUE(ofKind(SdiProvider::Exposure).empty());
}

TEST_F(SdiProviderTest, ShownSetsReportSerialColourTemperatureOverrideAndHighResolution)
{
    QSignalSpy hiRes(provider.get(), &SdiProvider::hiResImageShownChanged);
    QSignalSpy frames(provider.get(), &SdiProvider::frameCountChanged);
    show({{0, {}, false, liveMetadata(0, 1234, 5600)}});
    const auto serials = ofKind(SdiProvider::DeviceSerial);
    ASSERT_FALSE(serials.empty());
    // The serial is padded with zeros to six digits: 1234 becomes 001234 behind the prefix.
    EXPECT_EQ(serials.back().value.toString(), "PC01001234");
    auto kelvins = ofKind(SdiProvider::SceneColorTemperature);
    ASSERT_EQ(kelvins.size(), 1u);
    EXPECT_EQ(kelvins[0].value.toUInt(), 5600u);

    // A colour temperature override on the ticket, then none.
    auto withOverride = liveMetadata(0, 1234, 5600);
    // Built by hand instead of with show(), because the colour matrix section has to be added to
    // the first camera's ticket before the set is delivered.
    FrameSet set = makeSet(++ms, {{0, {}, false, withOverride}});
    auto matrix = std::make_shared<ColorMatrixTicketSection>();
    matrix->colorTemperature = 4300;
    set.first()->ticket().addSection(matrix);
    deliverFromThread(*provider, set);
    provider->prepareFrame();
    // Two sets without an override follow, yet -1 is expected once: the end of the override is
    // sent as a change, not with each set.
    show({{0, {}, false, liveMetadata(0, 1234, 5600)}});
    show({{0, {}, false, liveMetadata(0, 1234, 5600)}});
    std::vector<int> overrides;
    for (const Emitted& e : ofKind(SdiProvider::ColorTemperatureOverride)) {
        overrides.push_back(e.value.toInt());
    }
    EXPECT_EQ(overrides, (std::vector<int>{4300, -1}));
    EXPECT_EQ(ofKind(SdiProvider::SceneColorTemperature).size(), 1u) << "the same temperature is not sent again";

    // A serial of 0 never sends a scene colour temperature.
    emitted.clear();
    // 3200 differs from the 5600 sent before, so a missing signal cannot be explained by an
    // unchanged value.
    show({{0, {}, false, liveMetadata(0, 0, 3200)}});
    EXPECT_TRUE(ofKind(SdiProvider::SceneColorTemperature).empty());

    show({{0, {}, false, liveMetadata(0, 0, 3200)}}, InputKind::Mov);
    ASSERT_EQ(hiRes.count(), 1);
    EXPECT_TRUE(hiRes.at(0).at(0).toBool());
    EXPECT_EQ(provider->frameCount(), frameCountBase + frames.count());
    // Six sets were shown since the spy was made: five through show() and the one with the
    // override.
    EXPECT_EQ(frames.count(), 6);
}

// Two cameras whose tickets carry the live metadata, which the high-resolution state is read with.
std::vector<FrameSpec> camerasWithMetadata()
{
    return {{0, {}, false, liveMetadata(0, 1234, 5600)}, {1, {}, false, liveMetadata(1, 1234, 5600)}};
}

TEST_F(SdiProviderTest, AStillHoldsThePictureUntilItsFullResolutionAnswerArrives)
{
    show(camerasWithMetadata());
    const quint64 live = provider->lastRenderedFrameTime();
    auto tickets = provider->requestStill(true);
    ASSERT_TRUE(tickets);
    ASSERT_EQ(tickets->size(), 2u);
    EXPECT_FALSE(provider->requestStill(true)) << "already requested";
    // The awaited set is named by generation and time. With ms at 1 this is generation 2 at time
    // 3: the quarter preview below takes time 2, and the full-resolution set after it takes 3.
    provider->setStillFrameSet(2, ms + 2);

    show(camerasWithMetadata(), InputKind::MovQuarterPreview);
    EXPECT_EQ(provider->lastRenderedFrameTime(), live) << "a live set does not replace the held picture";
    show(camerasWithMetadata(), InputKind::Mov, 2);
    EXPECT_EQ(provider->lastRenderedFrameTime(), quint64(ms)) << "the answer is shown";
    EXPECT_TRUE(provider->hiResImageShown());

    // While the answer is shown a new request is refused, but recorded.
    provider->requestStill(false);
    EXPECT_FALSE(provider->requestStill(true));
    EXPECT_FALSE(provider->requestStill(true));
    // The request is withdrawn again before the next live set, which can then replace the still at
    // time 4.
    provider->requestStill(false);
    show(camerasWithMetadata(), InputKind::MovPreview, 3);
    EXPECT_EQ(provider->lastRenderedFrameTime(), quint64(ms)) << "live sets are shown again";
    EXPECT_FALSE(provider->hiResImageShown());
}

// The stream stops while a set is on its way: the pipe discards the work still waiting, so that
// part of the set's cameras arrive discarded and the rest developed. That part of a picture is
// not shown: the whole last picture stays, every camera of it, until the stream's next picture.
TEST_F(SdiProviderTest, ASetWithDiscardedCamerasLeavesTheWholeLastPictureShown)
{
    const std::vector<FrameSpec> ring = {{0}, {1}, {2}, {3}};
    show(ring);
    const quint64 last = provider->lastRenderedFrameTime();
    // A copy of the map, taken before the partial set arrives, to compare the textures camera by
    // camera afterwards.
    const QMap<quint8, SourceTexture> whole = provider->textures();
    ASSERT_EQ(whole.size(), 4);
    for (const SourceTexture& texture : whole) {
        ASSERT_NE(texture.texture, 0u);
    }

    FrameSet partial = makeSet(++ms, ring, 1, 1);
    // Camera 3 is left intact, so the set holds both discarded and finished frames. The provider
    // is the error handler, so the failures are reported to it.
    for (int camera : {0, 1, 2}) {
        Ticket& ticket = partial[camera]->ticket();
        ticket.errorHandler = provider.get();
        ticket.fail(Ticket::Discarded, "discarded in FramePool");
    }
    deliverFromThread(*provider, partial);
    // The test gives up its own references to the set, leaving the provider's handling to decide
    // what stays lent.
    partial.clear();
    provider->prepareFrame();

    EXPECT_EQ(provider->lastRenderedFrameTime(), last) << "the part of a picture is shown";
    const QMap<quint8, SourceTexture> shown = provider->textures();
    EXPECT_EQ(shown.keys(), whole.keys());
    for (auto it = whole.cbegin(); it != whole.cend(); ++it) {
        EXPECT_EQ(shown.value(it.key()).texture, it.value().texture) << "camera " << int(it.key());
    }
    EXPECT_EQ(lentFrames(), 4) << "the discarded set's frames go back; the shown set's stay";

    show(ring);
    EXPECT_GT(provider->lastRenderedFrameTime(), last) << "the next whole picture";
}

// The still takes longer than the live frames that follow it: their sets come first, and are due
// by the time it comes. They are refused while it is awaited, so they do not push it out unseen.
TEST_F(SdiProviderTest, AStillThatComesAfterLaterLiveSetsIsShownAllTheSame)
{
    show(camerasWithMetadata());
    const quint64 live = provider->lastRenderedFrameTime();
    ASSERT_TRUE(provider->requestStill(true));
    // The still gets time 2 and the live sets after it 3 and 4. They share generation 2 with it,
    // so the generation alone does not tell them apart.
    const qint64 still = ++ms;
    provider->setStillFrameSet(2, still);
    show(camerasWithMetadata(), InputKind::MovPreview, 2);
    show(camerasWithMetadata(), InputKind::MovPreview, 2);
    EXPECT_EQ(provider->lastRenderedFrameTime(), live) << "the picture is held";

    deliverFromThread(*provider, makeSet(still, camerasWithMetadata(), 2, 1, InputKind::Mov));
    // Both sets are delivered before prepareFrame() runs. The live set at time 5 is newer, and the
    // still at time 2 has to be the one shown.
    deliverFromThread(*provider, makeSet(++ms, camerasWithMetadata(), 2, 1, InputKind::MovPreview));
    provider->prepareFrame();
    EXPECT_EQ(provider->lastRenderedFrameTime(), quint64(still)) << "the still is shown";
    EXPECT_TRUE(provider->hiResImageShown());
    provider->requestStill(false);
    show(camerasWithMetadata(), InputKind::MovPreview, 2);
    EXPECT_EQ(provider->lastRenderedFrameTime(), quint64(ms)) << "live sets are shown again";
}

// Points the home folder at a temporary one, so the PNG files land in a Desktop folder that does
// not exist until the first save.
class SdiProviderSaveTest : public SdiProviderTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        previousHome = qgetenv("HOME");
        // The environment is changed before the provider is made, and TearDown() puts HOME back
        // after the provider is gone.
        qputenv("HOME", home.path().toLocal8Bit());
        qunsetenv("XDG_DESKTOP_DIR");
        SdiProviderTest::SetUp();
    }
    void TearDown() override
    {
        SdiProviderTest::TearDown();
        qputenv("HOME", previousHome);
    }

    FrameSet saveRequest(InputKind firstKind = InputKind::Mov)
    {
        std::vector<FrameSpec> frames;
        for (int camera = 0; camera < 8; ++camera) {
            frames.push_back({camera});
        }
        FrameSet set = makeSet(++ms, frames, 1, 1, InputKind::Mov);
        for (auto& frame : set) {
            // The frame number and the device text are what makeSet() leaves unset; the device
            // text becomes the start of the file name.
            frame->ticket().frameNumber = -2;
            frame->ticket().deviceId = "PC01001234";
        }
        // Changes one camera of eight. The first camera's kind is enough to turn the request into
        // a set that is shown.
        set.first()->ticket().inputKind = firstKind;
        return set;
    }

    QStringList savedFiles() const
    {
        // A folder that does not exist gives an empty list, so this can be asked before any save.
        return QDir(home.path() + "/Desktop").entryList({"*.png"}, QDir::Files, QDir::Name);
    }

    QTemporaryDir home;
    QByteArray previousHome;
};

TEST_F(SdiProviderSaveTest, ASaveRequestWritesOnePngPerCameraAndIsNotShownOrCounted)
{
    ASSERT_FALSE(QDir(home.path() + "/Desktop").exists());
    const quint64 shown = provider->lastRenderedFrameTime();
    const int counted = provider->frameCount();
    FrameSet set = saveRequest();
    const int width = set.first()->width();
    const int height = set.first()->height();
    deliverFromThread(*provider, set);
    // The files and this count are checked with no prepareFrame() in between: saving is done
    // within deliver(). The test still holds the set here, so the frames went back without their
    // last reference being dropped.
    EXPECT_EQ(lentFrames(), 1) << "the saved frames went back; only the shown set is held";
    const QStringList files = savedFiles();
    ASSERT_EQ(files.size(), 8) << "the missing Desktop folder was made";
    // Everything from the third field on, less the ".png": PC01001234_sensor0_20260101_120000.png
    // gives 20260101_120000. The loop then requires the same time in each of the eight names.
    const QString time = files.first().section('_', 2).chopped(4);
    for (int camera = 0; camera < 8; ++camera) {
        const QString name = QStringLiteral("PC01001234_sensor%1_%2.png").arg(camera).arg(time);
        ASSERT_TRUE(files.contains(name)) << name.toStdString();
        QImage image(home.path() + "/Desktop/" + name);
        ASSERT_EQ(image.size(), QSize(width, height));
        // The same inputs as in makeSet() give the same bytes. At time 1, byte 4 of camera 2 is 4
        // * 5 + 17 + 2 * 3 = 43, the red of the second pixel. Alpha is masked out of the
        // comparison.
        const auto bytes = pattern(size_t(width * height * 4), int(ms), camera);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t i = size_t((y * width + x) * 4);
                ASSERT_EQ(image.pixel(x, y) & 0xffffff, qRgb(bytes[i], bytes[i + 1], bytes[i + 2]) & 0xffffff)
                    << camera << " at " << x << "," << y;
            }
        }
    }
    provider->prepareFrame();
    EXPECT_EQ(provider->lastRenderedFrameTime(), shown);
    EXPECT_EQ(provider->frameCount(), counted);

    // A second save keeps the first files beside its own.
    deliverFromThread(*provider, saveRequest());
    // The count is 16 whether or not both saves fall in the same second, since a name already
    // taken gets a suffix.
    EXPECT_EQ(savedFiles().size(), 16);
}

TEST_F(SdiProviderSaveTest, ASaveWhoseFirstCameraIsASolidColourIsShownLikeALiveSet)
{
    const int counted = provider->frameCount();
    deliverFromThread(*provider, saveRequest(InputKind::SolidColor));
    EXPECT_TRUE(savedFiles().isEmpty());
    // Counted on delivery, before prepareFrame() shows the set.
    EXPECT_EQ(provider->frameCount(), counted + 1);
    provider->prepareFrame();
    EXPECT_EQ(provider->lastRenderedFrameTime(), quint64(ms));
}

TEST_F(SdiProviderSaveTest, AnExistingFileIsNeverOverwrittenAndAFailedWriteIsReported)
{
    FrameSet set = saveRequest();
    // The reference stays valid because the set keeps its own pointer to the frame until the end
    // of the test.
    ReadableFrame& frame = *set.value(3);
    const QString folder = home.path() + "/Desktop";
    QString first;
    QString second;
    ASSERT_EQ(SaveFrame::save(frame, folder, "20260101_120000", &first), QString());
    // The same frame and time ask for the same name again; the second file gets "_1" before its
    // extension. An empty result means success.
    ASSERT_EQ(SaveFrame::save(frame, folder, "20260101_120000", &second), QString());
    EXPECT_EQ(QFileInfo(first).fileName(), "PC01001234_sensor3_20260101_120000.png");
    EXPECT_EQ(QFileInfo(second).fileName(), "PC01001234_sensor3_20260101_120000_1.png");
    EXPECT_FALSE(QImage(second).isNull());

    // A plain file stands where a folder would be needed, so no Desktop folder can be made beneath
    // it and the write has to fail.
    QFile blocker(home.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_NE(SaveFrame::save(frame, home.path() + "/file/Desktop", "20260101_120000", nullptr), QString());
    // This set never went to a provider, so the test returns its frames itself; TearDown() expects
    // none to be lent.
    for (auto& f : set) {
        f->readDone();
    }
}

// A grey frame holds a quarter of the bytes its RGBA lines would need: reading them would run past
// its memory, so nothing is written and the reason names the lines.
TEST(SaveFrame, AFrameTooSmallForItsLinesIsNotSaved)
{
    auto pool = FramePool::create("Grey");
    Dimensions grey = packedRgba8(8, 4);
    // With one channel the whole frame is 8 * 4 = 32 bytes, as much as a single RGBA line of 8
    // pixels. Four such lines would need 128.
    grey.channels = 1;
    pool->setDimensions(grey);
    pool->setup(1, -2, false, false);
    std::shared_ptr<WritableFrame> writable = pool->getFreeFrame(0);
    ASSERT_TRUE(writable);
    ASSERT_EQ(writable->byteSize(), size_t(32));
    writable->ticket().deviceId = "PC01001234";
    writable->writeDone(true);
    std::shared_ptr<ReadableFrame> frame = pool->getReadyFrame();
    ASSERT_TRUE(frame);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString written;
    const QString failure = SaveFrame::save(*frame, folder.path(), "20260101_120000", &written);
    EXPECT_EQ(failure, "the frame of 8 x 4 does not hold 32 bytes per line");
    EXPECT_TRUE(written.isEmpty());
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty()) << "no file is left behind";
    frame->readDone();
    pool->abort();
}

TEST(SaveFrame, OnlyALetterAndDigitDeviceTextNamesAFile)
{
    struct Case
    {
        const char* device;
        const char* path;
    };
    // One character other than a letter or digit drops the whole device text, not just that
    // character. The name then starts at "_sensor", as it does for an empty text, and no separator
    // from the text reaches the path.
    const Case cases[] = {
        {"PC01001234", "/d/PC01001234_sensor2_t.png"},
        {"../../etc", "/d/_sensor2_t.png"},
        {"PC01 0012", "/d/_sensor2_t.png"},
        {"", "/d/_sensor2_t.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SaveFrame::pathFor("/d", c.device, 2, "t"), c.path) << c.device;
    }
}
