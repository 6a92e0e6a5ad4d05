/*
 * Checks how clips are opened, probed, read and verified, against small files the suite writes for
 * itself. The fixture writes them once before its first test and its tests open them by path, so a
 * test must leave them as they are. An opened clip keeps a read position: each frame read moves it
 * on, and a seek to the start brings it back. Failures come back as text next to the value, empty
 * on success, which is why the tests compare whole messages.
 */
#include "ClipProbe.h"
#include "MediaTestSupport.h"
#include "MovClipWriter.h"
#include "OpenedClip.h"
#include "RecordFileWriter.h"

#include <QFile>
#include <cstring>

using namespace mediatest;

namespace {

// The clips every case here reads, written once through libavformat.
struct Clips : ::testing::Test
{
    static void SetUpTestSuite()
    {
        // Kept in a static pointer, since the test framework builds a new fixture object for each
        // test while the clips must outlast all of them; TearDownTestSuite frees it.
        folder = new TempFolder;
        const std::vector<QByteArray> frames = sdiFrames(3);
        ASSERT_TRUE(RecordFileWriter::writeCapture(folder->path("take.ixaraw"), frames, 100).isEmpty());

        MovClipWriter camera;
        camera.timecode = QStringLiteral("01:00:00:00");
        ASSERT_TRUE(camera.write(folder->path("camera.mov"), frames).isEmpty());

        // Without audio and without a timecode only the video stream is left, which gives the
        // stream count of 1 that checkCameraMov refuses.
        MovClipWriter one;
        one.audio = MovClipWriter::Audio::None;
        ASSERT_TRUE(one.write(folder->path("one.mov"), frames).isEmpty());

        // Six channels in place of the writer's usual eight: the audio stream is there, so the
        // refusal must come from its channel count.
        MovClipWriter six;
        six.audioChannels = 6;
        ASSERT_TRUE(six.write(folder->path("six.mov"), frames).isEmpty());

        MovClipWriter other;
        other.video = MovClipWriter::Video::RawRgb24;
        other.audio = MovClipWriter::Audio::S16le;
        other.audioChannels = 2;
        ASSERT_TRUE(other.write(folder->path("other.mov"), {QByteArray(64 * 64 * 3, 'x')}).isEmpty());

        MovClipWriter small;
        // A 1920 x 1080 V210 picture takes 5120 bytes a line, 5529600 in all, so a packet of
        // 4000000 bytes cannot be a whole SDI frame.
        ASSERT_TRUE(small.write(folder->path("small.mov"), {QByteArray(4000000, 'y')}).isEmpty());

        // Frame 0 has no signature, frame 1 has it but its metadata is beyond repair, frame 2 is whole.
        const std::vector<QByteArray> mixed = {withoutSignature(frames[0]), uncorrectable(frames[1]), frames[2]};
        // The writer that made camera.mov is used again with its timecode, so mixed.mov and
        // blank.mov have the same kinds of stream and differ from it in their frames.
        ASSERT_TRUE(camera.write(folder->path("mixed.mov"), mixed).isEmpty());
        ASSERT_TRUE(camera.write(folder->path("blank.mov"), {withoutSignature(frames[0])}).isEmpty());
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    static QByteArray path(const char* name) { return folder->bytes(QString::fromUtf8(name)); }
    static TempFolder* folder;
};
TempFolder* Clips::folder = nullptr;

TEST(ClipAccess, KnowsRawCapturesByTheirExactExtension)
{
    // The ending is compared with its case and must be the last one: take.ixaraw.mov is not a raw
    // capture, and a bare ixaraw without a dot has no extension.
    const struct
    {
        const char* name;
        bool raw;
    } rows[] = {{"/c/take.ixaraw", true},   {"take.ixaexb", true}, {"CLIP.IXARAW", false},
                {"take.ixaraw.mov", false}, {"take.mov", false},   {"ixaraw", false}};
    for (const auto& row : rows) {
        EXPECT_EQ(isRawSdiFile(row.name), row.raw) << row.name;
    }
}

TEST_F(Clips, CountsWholeFramesOfARawCapture)
{
    const OpenedClip clip = openClip(path("take.ixaraw"));
    ASSERT_TRUE(clip.error.isEmpty()) << clip.error.toStdString();
    EXPECT_EQ(clipStreamLength(clip, AVMEDIA_TYPE_VIDEO, -1).value, 3) << "100 bytes more are no frame";
    // A capture has one stream, whatever type is asked for.
    const auto audio = findStream(clip, AVMEDIA_TYPE_AUDIO, -1);
    EXPECT_TRUE(audio.first.isEmpty());
    EXPECT_EQ(audio.second, clip.context->streams[0]);
    // Its packets are whole SDI frames.
    const ClipFrame frame = readFirstVideoFrame(clip);
    ASSERT_TRUE(frame.bytes);
    EXPECT_EQ(std::memcmp(frame.bytes.get(), sdiFrame(0).constData(), sdiFrameBytes), 0);
}

TEST_F(Clips, FindsStreamsOrSaysWhichIsMissing)
{
    const OpenedClip camera = openClip(path("camera.mov"));
    ASSERT_TRUE(camera.error.isEmpty());
    ASSERT_EQ(camera.context->nb_streams, 3u) << "video, audio and the timecode track";
    // An index of -1 leaves the choice to the type; the 5 in the next check asks for one stream by
    // number, and the file has only 0 to 2.
    EXPECT_EQ(findStream(camera, AVMEDIA_TYPE_AUDIO, -1).second->codecpar->codec_id, AV_CODEC_ID_PCM_S24LE);
    EXPECT_EQ(findStream(camera, AVMEDIA_TYPE_VIDEO, 5).first,
              QStringLiteral("No stream 5 found in file %1").arg(QString::fromUtf8(path("camera.mov"))));
    const OpenedClip one = openClip(path("one.mov"));
    EXPECT_EQ(findStream(one, AVMEDIA_TYPE_AUDIO, -1).first,
              QStringLiteral("Did not find audio stream in file %1").arg(QString::fromUtf8(path("one.mov"))));
    EXPECT_EQ(findStream(one, AVMEDIA_TYPE_SUBTITLE, -1).first,
              QStringLiteral("Did not find stream of type %1 in file %1").arg(QString::fromUtf8(path("one.mov"))));
    const OpenedClip missing = openClip(path("none.mov"));
    EXPECT_TRUE(
        missing.error.startsWith(QStringLiteral("Could not open file '%1': ").arg(QString::fromUtf8(path("none.mov")))))
        << missing.error.toStdString();
    // With no context, the findStream call below has to answer from the error alone.
    EXPECT_FALSE(missing.context);
    EXPECT_EQ(findStream(missing, AVMEDIA_TYPE_VIDEO, -1).first, missing.error) << "an open failure passes on";
}

TEST_F(Clips, ProbesRatesSizesAndChannels)
{
    const Probed<AVRational> video = clipRate(path("camera.mov"), AVMEDIA_TYPE_VIDEO, -1);
    EXPECT_EQ(video.value.num, 30);
    EXPECT_EQ(video.value.den, 1);
    EXPECT_EQ(clipRateValue(path("camera.mov"), AVMEDIA_TYPE_AUDIO, -1).value, 48000.0);
    const Probed<FrameSize> size = clipFrameSize(path("camera.mov"), AVMEDIA_TYPE_VIDEO, -1);
    EXPECT_EQ(size.value.width, 1920);
    EXPECT_EQ(size.value.height, 1080);
    EXPECT_EQ(clipFrameSize(path("camera.mov"), AVMEDIA_TYPE_AUDIO, -1).error,
              QStringLiteral("Cannot read frame size from stream"));
    EXPECT_EQ(clipAudioChannelCount(path("camera.mov")).value, 8);
    EXPECT_EQ(clipAudioChannelCount(path("six.mov")).value, 6);
    EXPECT_EQ(clipStreamLength(path("camera.mov"), AVMEDIA_TYPE_VIDEO, -1).value, 3);
    // Audio length counts sampling instants: 48000 / 30 = 1600 for each video frame, 4800 for
    // three. The eight channels do not multiply it.
    EXPECT_EQ(clipStreamLength(path("camera.mov"), AVMEDIA_TYPE_AUDIO, -1).value, 3 * 1600);
}

TEST_F(Clips, AcceptsCameraClipsByTheirV210AndS24leStreamsOnly)
{
    const struct
    {
        const char* clip;
        const char* error;
    } rows[] = {
        {"camera.mov", ""},
        // Neither stream is V210 or 24-bit PCM, so neither is examined.
        {"other.mov", ""},
        {"one.mov", "Not a IXA mov. Wrong number of streams: 1"},
        {"six.mov", "Not a IXA mov. Wrong number of audio channels."},
    };
    for (const auto& row : rows) {
        const OpenedClip clip = openClip(path(row.clip));
        ASSERT_TRUE(clip.error.isEmpty()) << row.clip;
        const Probed<bool> check = checkCameraMov(clip.context);
        EXPECT_EQ(check.error, QString::fromUtf8(row.error)) << row.clip;
        // The value must be true exactly when the expected error text is empty, that is when its
        // first character is the terminator.
        EXPECT_EQ(check.value, *row.error == '\0') << row.clip;
    }
}

TEST_F(Clips, ReadsOnlyWholeSdiFramesUntilTheEnd)
{
    const OpenedClip small = openClip(path("small.mov"));
    EXPECT_EQ(readFirstVideoFrame(small).error, QStringLiteral("Invalid video packet size found in frame 0 in file %1")
                                                    .arg(QString::fromUtf8(path("small.mov"))));
    const OpenedClip camera = openClip(path("camera.mov"));
    for (int i = 0; i < 3; ++i) {
        // Despite its name the call takes the next frame from the read position, so three calls on
        // one clip give frames 0, 1 and 2.
        const ClipFrame frame = readFirstVideoFrame(camera);
        ASSERT_TRUE(frame.bytes) << i;
        EXPECT_EQ(std::memcmp(frame.bytes.get(), sdiFrame(i).constData(), sdiFrameBytes), 0) << i;
    }
    EXPECT_EQ(readFirstVideoFrame(camera).error, QStringLiteral("No more frames in file, reached end of file"));
    // The clip has run into its end by now, so this also shows that seeking makes it readable
    // again.
    EXPECT_TRUE(seekToStart(camera).isEmpty());
    const ClipFrame again = readFirstVideoFrame(camera);
    ASSERT_TRUE(again.bytes);
    EXPECT_EQ(std::memcmp(again.bytes.get(), sdiFrame(0).constData(), sdiFrameBytes), 0);
}

TEST_F(Clips, FindsTheFirstFrameWhoseMetadataOpens)
{
    const OpenedClip mixed = openClip(path("mixed.mov"));
    // Frames 0 and 1 are passed over, one for its missing signature and one for metadata that
    // cannot be repaired, which leaves frame 2.
    const ClipFrame frame = firstMetadataFrame(mixed);
    EXPECT_TRUE(frame.error.isEmpty());
    ASSERT_TRUE(frame.bytes);
    EXPECT_EQ(std::memcmp(frame.bytes.get(), sdiFrame(2).constData(), sdiFrameBytes), 0)
        << "the frame as the clip holds it, before opening";
    const OpenedClip blank = openClip(path("blank.mov"));
    const ClipFrame none = firstMetadataFrame(blank);
    // Running out of frames is no error here, so a caller has to look at bytes to learn that
    // nothing was found; verifyCameraClip does report it.
    EXPECT_TRUE(none.error.isEmpty());
    EXPECT_FALSE(none.bytes);
}

TEST_F(Clips, VerifiesCameraClipsPassingOnlyFramesWithoutSignature)
{
    // The second frame is uncorrectable but signed: that is a camera clip.
    EXPECT_EQ(verifyCameraClip(path("mixed.mov")), QString());
    EXPECT_EQ(verifyCameraClip(path("take.ixaraw")), QString());
    // The only frame has no signature and is passed over; the next read then hits the end, and
    // that read's message is what stands in the brackets.
    EXPECT_EQ(verifyCameraClip(path("blank.mov")),
              QStringLiteral("No IXA metadata found from %1 (No more frames in file, reached end of file)")
                  .arg(QString::fromUtf8(path("blank.mov"))));
    EXPECT_EQ(verifyCameraClip(path("one.mov")), QStringLiteral("Not a IXA mov. Wrong number of streams: 1"));
    EXPECT_EQ(ffmpegErrorText(AVERROR_EOF), QStringLiteral("End of file"));
}

} // namespace
