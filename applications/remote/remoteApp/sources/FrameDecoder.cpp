/*
 * Turns queued raw frames into tickets for the preview pipe and samples for the audio buffer. Back
 * ends push with enqueueFrame; one thread sits in startDecoding, pops a frame, decodes its
 * embedded metadata, settles the streaming status, gives it a running pts and submits a ticket for
 * each selected source. Other threads steer this through atomic flags that the next frame picks
 * up. An epoch counter, raised when a stream is declared over, keeps a frame already being decoded
 * from reviving the signal. stop must end the loop before the provider is shut down.
 */
#include "FrameDecoder.h"

#include "AudioChannelMetadata.h"
#include "CalibrationDatabase.h"
#include "ColorMatrixTicketSection.h"
#include "FrameMetadataReader.h"
#include "PreviewPipe.h"
#include "Runtime.h"
#include "SDITicketSection.h"
#include "SdiMetadataCodec.h"
#include "SdiProvider.h"
#include "SourcesLogging.h"
#include "TextureFrameDispatcherTicketSection.h"

#include <QDebug>
#include <QSettings>
#include <QThread>
#include <mutex>
#include <utility>

namespace {

void deleteOnItsThread(SdiProvider* provider)
{
    // An item belongs to the GUI thread; whoever drops the decoder elsewhere leaves it to that
    // thread's event loop.
    if (!provider) {
        return;
    }
    if (provider->thread() == QThread::currentThread()) {
        delete provider;
    } else {
        provider->deleteLater();
    }
}

} // namespace

FrameDecoder::FrameDecoder(int pipeFlags, int frameCap)
    : QObject(nullptr)
    , runtime(std::make_unique<Runtime>())
    , sdiProvider(nullptr, deleteOnItsThread)
{
    // Queued connections can carry these argument types only once they are registered by name.
    qRegisterMetaType<StreamingStatus>("StreamingStatus");
    qRegisterMetaType<uint64_t>("uint64_t");
    setObjectName(QStringLiteral("FrameDecoder"));
    const int quality = QSettings().value(QStringLiteral("commonSettings/quality"), 1).toInt();
    sdiProvider.reset(new SdiProvider(quality, pipeFlags));
    if (frameCap > 0) {
        sdiProvider->setPipeFrameCap(frameCap);
    }
    // Direct, so the handler runs in the emitting thread without waiting for an event loop; it may
    // do so because it only sets a flag.
    connect(sdiProvider.get(), &PreviewProvider::selectedSourcesChanged, this,
            &FrameDecoder::handleSelectedSourcesChanged, Qt::DirectConnection);
}

FrameDecoder::~FrameDecoder()
{
    stop();
    {
        std::lock_guard<std::mutex> locker(queueMutex);
        queue.clear();
    }
    // Off the GUI thread the provider is deleted there, maybe while this object's own QObject part
    // is still going; disconnected first, that part no longer reaches into a provider being
    // destroyed.
    if (sdiProvider) {
        // This also cuts the selectedSourcesChanged connection, so a provider deleted later cannot
        // call into a decoder that is gone.
        disconnect(sdiProvider.get(), nullptr, this, nullptr);
    }
    sdiProvider.reset();
    runtime.reset();
}

// Takes ownership and never blocks on a slow decoder: when the queue is full the oldest frames are
// dropped, so what is shown stays close to live. A null frame is ignored.
void FrameDecoder::enqueueFrame(std::unique_ptr<CapturedFrame> frame)
{
    if (!frame) {
        return;
    }
    if (enqueueObserver) {
        enqueueObserver(*frame);
    }
    std::lock_guard<std::mutex> locker(queueMutex);
    while (queue.size() >= std::size_t(QueueLength)) {
        queue.pop_front();
    }
    queue.push_back(std::move(frame));
    frameAvailable.notify_one();
}

// A value of 0 or more is put on the camera tickets, while -1 leaves them without a colour
// section. A positive value lasts until acceptDeviceBlock sees another camera or stream and resets
// it to -1.
void FrameDecoder::setColorTemperatureOverride(int kelvin)
{
    temperatureOverride = kelvin;
    newGenerationRequested = true;
}

// Served by the next frame that reaches submitCameraTickets; several calls before that count as
// one.
void FrameDecoder::requestSaveImages()
{
    saveRequested = true;
}

// While set, camera tickets are of kind MovPreview instead of MovQuarterPreview. BMSource clears
// it when one of its devices is activated.
void FrameDecoder::setWifiSourceActive(bool active)
{
    wifiFrames = active;
}

void FrameDecoder::setStreamingStatus(StreamingStatus status)
{
    bool changed = false;
    {
        // Held over both the discarding and the status change, so takeFrameStatus sees either the
        // old epoch with the old status or the new epoch with the new one. The lock order is
        // statusMutex, then queueMutex.
        std::lock_guard<std::mutex> locker(statusMutex);
        if (status == MetadataUndecodable) {
            // No signal (the source changed, started or lost its stream): what is still queued here
            // and in the pipe belongs to a stream that is over, and would only keep the machine busy.
            discardQueuedFrames();
        }
        changed = streamingStatus.exchange(status) != status;
    }
    // Outside statusMutex: a receiver on this thread runs at once and may report again.
    if (changed) {
        emit streamingStatusChanged(status);
    }
}

void FrameDecoder::discardQueuedFrames()
{
    {
        // The epoch rises under the same lock as the clearing, and startDecoding notes it under
        // that lock as it pops. A frame therefore belongs either to the old stream with the old
        // number or to the new one.
        std::lock_guard<std::mutex> locker(queueMutex);
        queue.clear();
        // The frame being decoded now, if any, is of the stream that is over too.
        ++streamEpoch;
    }
    if (PreviewPipe* pipe = sdiProvider->pipe()) {
        pipe->discardQueuedWork();
    }
}

bool FrameDecoder::takeFrameStatus(StreamingStatus status, StreamingStatus& previous)
{
    bool changed = false;
    {
        std::lock_guard<std::mutex> locker(statusMutex);
        // If a frame was taken at epoch 4 and the stream was then declared over, streamEpoch is 5
        // and the frame is refused. The status and previous stay untouched in that case.
        if (takenEpoch != streamEpoch.load()) {
            // Decoded after its stream was declared over: such a frame would show the signal back.
            return false;
        }
        previous = StreamingStatus(streamingStatus.exchange(status));
        changed = previous != status;
    }
    if (changed) {
        emit streamingStatusChanged(status);
    }
    return true;
}

void FrameDecoder::invalidateCacheForDevice(QString deviceId)
{
    if (CalibrationDatabase* database = Runtime::calibrationDatabase()) {
        database->removeDevice(deviceId);
    }
    sdiProvider->requestMetadataUpdate();
}

void FrameDecoder::handleSelectedSourcesChanged()
{
    newGenerationRequested = true;
}

qint64 FrameDecoder::startPtsGeneration()
{
    std::lock_guard<std::mutex> locker(ptsMutex);
    return ++ptsGeneration;
}

void FrameDecoder::startDecoding()
{
    qCDebug(lcSources) << "Starting decoding";
    // Held for the whole life of the loop, which is how stop knows that it has ended. A second
    // caller would wait here until then.
    std::lock_guard<std::mutex> running(runMutex);
    for (;;) {
        std::unique_ptr<CapturedFrame> frame;
        {
            std::unique_lock<std::mutex> locker(queueMutex);
            frameAvailable.wait(locker, [this] { return !queue.empty() || stopping; });
            // Tested before the pop, so frames still queued at the stop are not decoded; the
            // destructor clears them.
            if (stopping) {
                break;
            }
            frame = std::move(queue.front());
            queue.pop_front();
            takenEpoch = streamEpoch.load();
        }
        if (takenObserver) {
            takenObserver(*frame);
        }
        if (sdiProvider->pipe()) {
            decodeFrame(*frame);
        } else {
            qCDebug(lcSources) << "Pipe not ready, ignoring frame pts =" << frame->ticket.pts;
        }
        // Destroyed before the observer is told, so the observer finds this frame's own hold on
        // its buffers already gone.
        frame.reset();
        if (handledObserver) {
            handledObserver();
        }
    }
}

void FrameDecoder::decodeFrame(CapturedFrame& frame)
{
    const QList<int> sources = sdiProvider->selectedSourceIds();
    if (sources.isEmpty()) {
        return;
    }
    // Added before the tickets are copied, so that submitCameraTickets can read the source list
    // back from it and the copies carry it too.
    frame.ticket.addSection(std::make_shared<TextureFrameDispatcherTicketSection>(sources, sdiProvider.get()));

    QSharedPointer<SdiMetadataCodec> codec;
    const SdiMetadata* metadata = decodeMetadata(frame, codec);
    CameraBlocks cameras;
    bool identityChanged = false;
    StreamingStatus previous = MetadataUndecodable;
    if (metadata && metadata->checkCameraBlocks()) {
        if (!takeFrameStatus(MetadataValid, previous)) {
            return;
        }
        const SdiMetadataBlock* device = readMetadataBlocks(*metadata, cameras);
        // Without a device block there is no identity or clock to follow.
        if (!device || !acceptDeviceBlock(frame, *device, cameras, identityChanged)) {
            return;
        }
    } else {
        if (!takeFrameStatus(metadata ? CameraBlockInvalid : MetadataUndecodable, previous)) {
            return;
        }
        // After a valid frame, a first bad one finds MetadataValid here and is shown. A second
        // finds the status the first one left and is dropped, so a lost signal yields a single
        // placeholder frame.
        if (previous != MetadataValid) {
            return;
        }
        // One bad frame after good ones still shows, as placeholders with silence.
        startPtsGeneration();
        // A null array makes writeAudio write silence, and the camera map, still empty, turns
        // every ticket into a solid colour.
        frame.audio = QByteArray();
    }
    {
        std::lock_guard<std::mutex> locker(ptsMutex);
        // Replaces the back end's pts, so dropped frames leave no gap: with runningPts at 300 and
        // a duration of 100 this frame gets 300 and the next accepted one 400, whatever the card
        // had stamped.
        frame.ticket.pts = runningPts;
        runningPts += frame.ticket.duration;
        frame.ticket.ptsGeneration = ptsGeneration;
    }
    submitCameraTickets(frame, cameras);
    writeAudio(frame, identityChanged ? metadata : nullptr);
}

// Returns null when the metadata cannot be read. Otherwise the result points into the codec, which
// the caller has to keep alive through the out parameter while using it.
const SdiMetadata* FrameDecoder::decodeMetadata(CapturedFrame& frame, QSharedPointer<SdiMetadataCodec>& codec)
{
    codec = QSharedPointer<SdiMetadataCodec>::create();
    // The back ends hand over frames they no longer share, so data() does not copy; the codec
    // rewrites the metadata rows in place and keeps pointers into the bytes.
    auto* words = reinterpret_cast<uint32_t*>(frame.video.data());
    const int result = codec->decodeFrame(words, std::size_t(frame.video.size()), SdiMetadataCodec::frameWidth,
                                          SdiMetadataCodec::frameHeight);
    if (result == SdiMetadataCodec::Ok || result == SdiMetadataCodec::Corrected) {
        unrecognizedReported = false;
        auto section = std::make_shared<SDITicketSection>();
        section->codec = codec;
        // The section shares the bytes with the frame and holds the codec beside them, so the
        // codec's pointers stay valid for as long as a ticket carries the section.
        section->frame = frame.video;
        frame.ticket.addSection(section);
        return &codec->metadata();
    }
    if (result == SdiMetadataCodec::SignatureMismatch) {
        // Reported once for a run of such frames; the next readable frame arms the report again.
        // Other decoding errors are signalled for each frame.
        if (!unrecognizedReported) {
            unrecognizedReported = true;
            qCDebug(lcSources) << "Got unrecognizable sdi frame at" << frame.ticket.pts << ". No SDI stream?";
            newGenerationRequested = true;
            emit unrecognizableSdiFrame(frame.ticket.pts);
        }
        return nullptr;
    }
    emit badFrameMetadataReceived();
    return nullptr;
}

const SdiMetadataBlock* FrameDecoder::readMetadataBlocks(const SdiMetadata& metadata, CameraBlocks& cameras)
{
    FrameMetadataReader::Blocks blocks = metadataReader.readMetadataBlocks(metadata);
    cameras = std::move(blocks.cameras);
    if (blocks.motionChanged) {
        emit motionDataChanged(metadataReader.roll(), metadataReader.pitch());
    }
    return blocks.device;
}

bool FrameDecoder::acceptDeviceBlock(CapturedFrame& frame, const SdiMetadataBlock& block, const CameraBlocks& cameras,
                                     bool& identityChanged)
{
    const FrameMetadataReader::Verdict verdict =
        metadataReader.acceptDeviceBlock(block, newGenerationRequested.load(), frame.discontinuity);
    identityChanged = verdict.identityChanged;
    if (verdict.identityChanged || verdict.streamChanged) {
        int current = temperatureOverride.load();
        // An override of 0 is the operator's choice for every camera and survives.
        if (current != -1 && current != 0) {
            // Resets only the value read above. If that was 5600 and the operator sets 4800 in
            // between, the exchange fails and 4800 stays.
            temperatureOverride.compare_exchange_strong(current, -1);
        }
    }
    if (verdict.newGeneration) {
        // Also reaches the audio buffer through writeAudio, so sound and picture break at the same
        // frame.
        frame.discontinuity = true;
        qCDebug(lcSources) << "starting new pts generation";
        startPtsGeneration();
    }
    newGenerationRequested = false;
    // A refused frame gets no pts, tickets or audio, but the generation and override changes made
    // above stay in force.
    if (!verdict.accepted) {
        return false;
    }
    emit timestampChanged(uint64_t(verdict.cameraTimeUs));
    if (!cameras.isEmpty()) {
        sdiProvider->updateExposure(static_cast<const SdiDeviceBlock*>(&block), cameras.first());
    }
    return true;
}

void FrameDecoder::submitCameraTickets(CapturedFrame& frame, const CameraBlocks& cameras)
{
    const auto dispatch = frame.ticket.get<TextureFrameDispatcherTicketSection>();
    const QList<int> sources = dispatch ? dispatch->sources : QList<int>();
    // Read and cleared in one step, and outside the loop, so the cameras of one frame are saved
    // together and the following frames return to the preview kinds.
    const bool save = saveRequested.exchange(false);
    const int override = temperatureOverride.load();
    std::vector<Ticket> batch;
    batch.reserve(std::size_t(sources.size()));
    for (int source : sources) {
        Ticket ticket = frame.ticket;
        ticket.sourceId = source;
        ticket.errorHandler = sdiProvider.get();
        // A selected source without a camera block still gets its ticket, as a solid colour, so
        // the batch has one ticket for each selected source.
        if (cameras.contains(source)) {
            if (save) {
                ticket.inputKind = InputKind::Mov;
                ticket.frameNumber = -2;
            } else if (metadataReader.repeatedFrame() || wifiFrames.load()) {
                ticket.inputKind = InputKind::MovPreview;
            } else {
                ticket.inputKind = InputKind::MovQuarterPreview;
            }
            if (override >= 0) {
                auto colour = std::make_shared<ColorMatrixTicketSection>();
                colour->colorTemperature = override;
                ticket.addSection(colour);
            }
        } else {
            ticket.inputKind = InputKind::SolidColor;
        }
        batch.push_back(std::move(ticket));
    }
    // The tickets go in as one batch; if the pipe has gone since startDecoding checked for it,
    // they are simply dropped.
    if (PreviewPipe* pipe = sdiProvider->pipe()) {
        pipe->pushTickets(std::move(batch), 2, false);
    }
}

void FrameDecoder::writeAudio(CapturedFrame& frame, const SdiMetadata* metadata)
{
    AudioSourceBuffer& buffer = sdiProvider->audioBuffer;
    const int channels = buffer.channelCount();
    if (channels <= 0) {
        return;
    }
    std::unique_ptr<AudioChannelMetadata[]> records;
    if (metadata) {
        records = FrameMetadataReader::audioMetadata(*metadata, channels);
    }
    if (frame.audio.isNull()) {
        // The buffer owns the records from here, hence the release; they go in ahead of the
        // silence they describe.
        if (records) {
            buffer.addMetadata(records.release());
        }
        buffer.writeSilence(quint64(channels) * AudioSamplesPerChannel, 0);
        return;
    }
    const auto* samples = reinterpret_cast<const qint32*>(frame.audio.constData());
    // The count covers all channels together: 51,200 bytes are 12,800 samples, or 1,600 for each
    // of eight channels. If the call returns false, the records still belong to the unique_ptr and
    // are freed with it.
    if (buffer.writeInt32(samples, quint64(frame.audio.size() / 4), records.get(), frame.discontinuity, 0)) {
        // The buffer took the records.
        records.release();
    }
}

void FrameDecoder::setStillImageRequested(bool requested)
{
    std::unique_ptr<std::vector<Ticket>> tickets = sdiProvider->requestStill(requested);
    if (!tickets || tickets->empty()) {
        return;
    }
    const auto firstSection = tickets->front().get<TextureFrameDispatcherTicketSection>();
    auto dispatch = std::make_shared<TextureFrameDispatcherTicketSection>(
        firstSection ? firstSection->sources : QList<int>(), sdiProvider.get());
    qint64 generation = 0;
    qint64 pts = 0;
    {
        // The still set takes its place on the same time line as live frames. Advancing runningPts
        // by one duration keeps the next live frame from getting the same pts, and that frame
        // carries the new generation as well.
        std::lock_guard<std::mutex> locker(ptsMutex);
        generation = ++ptsGeneration;
        pts = runningPts;
        runningPts += tickets->front().duration;
    }
    for (Ticket& ticket : *tickets) {
        ticket.inputKind = InputKind::Mov;
        ticket.sequenceNumber = -1;
        ticket.poolSequenceNumber = -1;
        ticket.ptsGeneration = generation;
        ticket.pts = pts;
        ticket.addSection(dispatch);
    }
    // Announced before the push, so the provider already knows which generation and pts to expect
    // when the pipe starts on these tickets.
    sdiProvider->setStillFrameSet(generation, pts);
    if (PreviewPipe* pipe = sdiProvider->pipe()) {
        pipe->pushTickets(std::move(*tickets), 1, true);
    }
}

// Must not be called from within the decoding loop, such as by an observer or a directly connected
// receiver: that thread holds runMutex and would wait for itself. A second caller waits for the
// first to finish and then returns.
void FrameDecoder::stop()
{
    std::lock_guard<std::mutex> stopLocker(stopMutex);
    if (stopping) {
        return;
    }
    {
        // Set under the queue's lock, so the loop cannot test the flag, miss the notification and
        // then go to sleep for good.
        std::lock_guard<std::mutex> locker(queueMutex);
        stopping = true;
        frameAvailable.notify_all();
    }
    {
        // Waits for the loop's end; with stopping set it cannot start again.
        std::lock_guard<std::mutex> running(runMutex);
    }
    // Comes after the loop has ended, because decodeFrame uses the provider and its pipe
    // throughout.
    sdiProvider->shutdown();
}
