/*
 * Takes finished frame sets from the pipe's dispatcher threads, files them by start time in
 * nanoseconds and turns the due one into textures on a render tick. deliver refuses or files a set
 * and decides when enough is waiting to end buffering; prepareFrame builds the pipe when there is
 * none, then shows a set through showDueFrameSet and showNextFrameSet. Filed frames leave by way
 * of retireFrameSet, which queues them, and releasePendingFrames, which hands them back once the
 * thread allows it. Geometry is published only when checkFrameSetMetadata finds a change or an
 * update was requested.
 */
#include "PreviewProvider.h"

#include "CalibrationDatabase.h"
#include "ComputingDeviceSelection.h"
#include "FreedMemory.h"
#include "GlCallQueue.h"
#include "PreviewPipe.h"
#include "Runtime.h"
#include "SdiMetadataTicketSection.h"
#include "SourcesLogging.h"
#include "SphericalPanoramaTicketSection.h"
#include "Tracing.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QMutexLocker>
#include <algorithm>
#include <cmath>

namespace {

// How far ahead of the clock a running preview looks: two frames at 30 frames per second.
constexpr qint64 LookAheadNs = 66666666;

// Ticket errors are counted and rate-limited for the whole process, whichever provider or stage
// thread reports them; errorMutex guards both.
QMutex errorMutex;
// Stops at 51: the first 51 errors are each logged, later ones at most once per 500 ms.
int errorCount = 0;
// Stays invalid until the first error past that count, so isValid is asked before elapsed.
QElapsedTimer errorTimer;

bool differs(float a, float b)
{
    // A NaN differs from everything, itself included.
    return !(a == b);
}

// Compares what calibratedGeometry reads from a camera block: byte 4, which becomes lensVariant,
// and fifteen floats. A field added there belongs here too, or a change in it goes unnoticed. A
// NaN makes even two identical blocks differ.
bool lensDiffers(const SdiCameraBlock& a, const SdiCameraBlock& b)
{
    if (a.u8(4) != b.u8(4)) {
        return true;
    }
    const float left[] = {a.yaw(),         a.pitch(),          a.roll(),           a.positionX(),    a.positionY(),
                          a.positionZ(),   a.opticalCenterX(), a.opticalCenterY(), a.focalLengthX(), a.focalLengthY(),
                          a.distortion(0), a.distortion(1),    a.distortion(2),    a.distortion(3),  a.fieldOfView()};
    // Elements are paired by index, so both arrays must keep the same order and length.
    const float right[] = {b.yaw(),         b.pitch(),          b.roll(),           b.positionX(),    b.positionY(),
                           b.positionZ(),   b.opticalCenterX(), b.opticalCenterY(), b.focalLengthX(), b.focalLengthY(),
                           b.distortion(0), b.distortion(1),    b.distortion(2),    b.distortion(3),  b.fieldOfView()};
    for (size_t i = 0; i < sizeof(left) / sizeof(left[0]); ++i) {
        if (differs(left[i], right[i])) {
            return true;
        }
    }
    return false;
}

// The calibration database is asked for each value with the camera block's own value as the
// fallback; without a database the block's values stand.
CameraGeometry calibratedGeometry(quint8 sourceId, const Ticket& ticket, const SdiCameraBlock& camera)
{
    CalibrationDatabase* database = Runtime::calibrationDatabase();
    auto value = [&](CalibrationKey key, float fallback) {
        return database ? database->getSensorParameter(ticket, key, fallback) : fallback;
    };
    CameraGeometry g;
    g.reserved = 0;
    g.sourceId = sourceId;
    g.lensModel = 0;
    g.lensVariant = camera.u8(4);
    g.yaw = value(CalibrationKey::yaw, camera.yaw());
    g.pitch = value(CalibrationKey::pitch, camera.pitch());
    g.roll = value(CalibrationKey::roll, camera.roll());
    g.positionX = value(CalibrationKey::extrinsic_x, camera.positionX());
    g.positionY = value(CalibrationKey::extrinsic_y, camera.positionY());
    g.positionZ = value(CalibrationKey::extrinsic_z, camera.positionZ());
    g.rectX = 0;
    g.rectY = 0;
    g.rectWidth = 1;
    g.rectHeight = 1;
    g.cx = value(CalibrationKey::cx, camera.opticalCenterX());
    g.cy = value(CalibrationKey::cy, camera.opticalCenterY());
    g.fx = value(CalibrationKey::fx, camera.focalLengthX());
    g.fy = value(CalibrationKey::fy, camera.focalLengthY());
    g.k1 = value(CalibrationKey::K1, camera.distortion(0));
    g.k2 = value(CalibrationKey::K2, camera.distortion(1));
    g.k3 = value(CalibrationKey::K3, camera.distortion(2));
    g.k4 = value(CalibrationKey::K4, camera.distortion(3));
    // Fixed, whatever the frame measures: the real texture size travels in the SourceTexture that
    // showNextFrameSet fills.
    g.imageWidth = 2048;
    g.imageHeight = 2048;
    g.fieldOfView = value(CalibrationKey::fieldofview, camera.fieldOfView());
    g.tag = 255;
    return g;
}

} // namespace

PreviewProvider::PreviewProvider(int flags, int quality, QQuickItem* parent)
    : SorvantaProvider(parent)
    , pipeFlags(flags)
    , qualityLevel(quality)
{
    // Together with resyncPending, which starts true, this lets one early set be shown as a still
    // while the others collect.
    setBuffering(true);
}

// The order matters. The wake-up goes first, so that no posted call signals a dying object, then
// the pipe, whose dispatchers could still deliver. Only then are the held frames returned; a frame
// is either waiting, shown or pending, so none is returned twice.
PreviewProvider::~PreviewProvider()
{
    GlCallQueue::instance().clearWakeup(this);
    releasePipe();
    QMutexLocker locker(&frameMutex);
    for (const FrameSetEntry& entry : qAsConst(frameSets)) {
        returnFrames(entry.set);
    }
    frameSets.clear();
    returnFrames(activeFrameSet);
    activeFrameSet.clear();
    for (const auto& frame : qAsConst(pendingRelease)) {
        frame->readDone();
    }
    pendingRelease.clear();
    framesToUnmap.clear();
}

// The pointer must be exactly the PreviewProvider pointer that prepareFrame registers: with
// several base classes, another base's address would not survive the trip through void. The posted
// call itself runs later, in prepareFrame.
void PreviewProvider::glCallPosted(void* provider)
{
    emit static_cast<PreviewProvider*>(provider)->requestUpdate();
}

// The exchange makes other threads see null before the deletion starts, and a second call deletes
// nothing. A later prepareFrame builds a new pipe.
void PreviewProvider::releasePipe()
{
    delete previewPipe.exchange(nullptr);
}

// In seconds; 0.5 until prepareFrame has built a pipe and chosen the value.
double PreviewProvider::bufferingReadyThreshold() const
{
    return readyThreshold.load();
}

// The setup hook comes after the standard settings, so it can replace them, and before init, which
// it can prevent. prepareFrame keeps the pipe whatever this returns.
bool PreviewProvider::configurePipe(PreviewPipe* pipe)
{
    pipe->setPipeFlags(pipeFlags);
    pipe->setQualityLevel(qualityLevel);
    // This provider runs the posted GL calls on its render ticks and is woken for them.
    pipe->setOutputFramesOnDemand(true);
    if (pipeFrameCap > 0) {
        pipe->setFrameCap(pipeFrameCap);
    }
    if (pipeSetup && !pipeSetup(*pipe)) {
        return false;
    }
    return pipe->init(-1);
}

// An override that returns true makes deliver empty the waiting sets, and also lets a set of an
// older generation in. It is asked before frameMutex is taken.
bool PreviewProvider::requiresResync(const FrameSet&)
{
    return false;
}

// One frame with an error text consumes the whole set, so no partial picture is shown. deliver
// calls this without frameMutex; an override that needs the stored device reads it through
// storedDeviceIdentity.
bool PreviewProvider::processFrameSet(const FrameSet& set)
{
    for (const auto& frame : set) {
        if (!frame->ticket().errorText.empty()) {
            return true;
        }
    }
    return false;
}

// An override runs with frameMutex held, and that mutex is not recursive: calling activeTickets,
// requestMetadataUpdate or storedDeviceIdentity from it would deadlock.
void PreviewProvider::updateMetadata(const Ticket&, const SdiDeviceBlock*) {}

// An override may be asked several times about one set, from dropSetsBefore on a delivery or a
// tick and again from showNextFrameSet, so its answer should not depend on how often it is called.
// frameMutex is held each time.
bool PreviewProvider::confirmActiveFrameSet(const FrameSet&)
{
    return true;
}

// Start or end of a ticket in nanoseconds, rounded down. With pts 3, duration 1 and time scale 30,
// the start is 100000000 and the end 133333333. The time scale must be above zero, which deliver
// checks first.
quint64 PreviewProvider::timeOf(const Ticket& ticket, bool end)
{
    const auto pts = static_cast<unsigned __int128>(static_cast<quint64>(ticket.pts));
    const auto duration = static_cast<unsigned __int128>(static_cast<quint64>(ticket.duration));
    const auto base = static_cast<quint64>(ticket.timeScale);
    // In 128 bits, so that a long-running stream's pts times 10^9 cannot wrap.
    const unsigned __int128 ns = ((end ? pts + duration : pts) * 1000000000u) / base;
    return static_cast<quint64>(ns);
}

// Bypasses pendingRelease. In deliver this suits refused sets, which were never filed and so never
// queued for unmapping.
void PreviewProvider::returnFrames(const FrameSet& set)
{
    for (const auto& frame : set) {
        frame->readDone();
    }
}

// Each set ends up either filed in frameSets or returned at once; a path that did neither would
// keep its frames from the pool for good.
void PreviewProvider::deliver(FrameSet& set)
{
    if (set.isEmpty()) {
        return;
    }
    if (deliveryObserver) {
        deliveryObserver(set);
    }
    bool resync = requiresResync(set);
    // A frame discarded on its way belongs to a stream that is over (or to work called off): the
    // set is at most a part of a picture, and the one shown stays whole.
    const bool discarded = std::any_of(
        set.cbegin(), set.cend(), [](const auto& frame) { return frame->ticket().errorCode == Ticket::Discarded; });
    // processFrameSet stands first so that its override sees discarded sets as well.
    const bool consumed = processFrameSet(set) || discarded;
    QMutexLocker locker(&frameMutex);
    for (const auto& frame : set) {
        frame->ticket().latencyCheckpoint("texture delivered");
    }
    const Ticket& first = set.first()->ticket();
    // timeOf divides by the time scale, so this check has to precede it.
    if (first.timeScale <= 0) {
        qCWarning(lcSources) << "PreviewProvider: a frame set without a time base goes back unseen:" << first;
        returnFrames(set);
        return;
    }
    const quint64 time = timeOf(first, false);
    const quint64 end = timeOf(first, true);
    // With generation 5 current, a set of generation 4 is a leftover and goes back, unless
    // requiresResync claimed it.
    if (consumed || (first.ptsGeneration < currentGeneration && !resync)) {
        returnFrames(set);
        return;
    }
    // A newer generation empties the waiting sets only during buffering or when requiresResync
    // asked for it; otherwise its sets join those already waiting.
    if (lastGeneration == -1 || first.ptsGeneration > lastGeneration) {
        resync = resync || buffering();
        lastGeneration = currentGeneration = first.ptsGeneration;
    }
    // Sound is moved to the start of this set so that it matches the picture, and resyncPending
    // allows one set to be shown although buffering goes on.
    if (resync) {
        dropAllFrameSets();
        audioBuffer.skipTo(time);
        resyncPending = true;
    }
    // Uses the plain clock without the look-ahead, and runs before the new set is filed, so the
    // new set cannot be dropped here.
    dropSetsBefore(clockTime());
    const auto key = static_cast<qint64>(time);
    auto existing = frameSets.find(key);
    if (existing != frameSets.end()) {
        // One set per time: the one waiting there goes back before the new one takes its place.
        retireFrameSet(existing->set);
        frameSets.erase(existing);
    }
    // Not forced, because this is a dispatcher thread. It comes after the replacement above so
    // that those frames can return to their pool now.
    releasePendingFrames(false);
    frameSets.insert(key, {set, end});
    // Bare pointers are enough: the frames are kept alive by frameSets, and retireFrameSet takes
    // them out of here before they are let go.
    for (const auto& frame : set) {
        framesToUnmap.insert(frame.get());
    }
    if (buffering()) {
        const auto threshold = static_cast<quint64>(readyThreshold.load() * 1e9);
        // The span runs from the earliest waiting start to the end of this set. At 30 frames per
        // second and a threshold of 0.8 s, 24 sets span exactly 800000000 ns and wait on; the 25th
        // reaches 833333333 and ends buffering. The new set is already filed, so the first key is
        // not after its start.
        if (end - static_cast<quint64>(frameSets.firstKey()) > threshold || outputExhausted(set)) {
            setBuffering(false);
        }
    }
    emit requestUpdate();
}

// Returns true when new camera geometry was published, not whenever a picture was shown. Posted GL
// calls run first, and outside frameMutex, so deliveries are not held up by them.
bool PreviewProvider::prepareFrame()
{
    GlCallQueue::instance().runAll();
    if (!pipe()) {
        auto* made = new PreviewPipe();
        // The pipe's output frames get their GL objects on this thread when first wanted: a call
        // posted for them asks for the render tick that runs it.
        GlCallQueue::instance().setWakeup(&PreviewProvider::glCallPosted, this);
        configurePipe(made);
        // Stored only after configuration: until then other threads see null, which
        // outputExhausted answers with false.
        previewPipe.store(made);
        const auto display = ComputingDeviceSelection::instance()->displayDevice();
        const bool d700 = display && ComputingDeviceInfo::fireProModelOf(display->deviceName) == 0;
        // An override of 0 counts, since only a negative one means none.
        readyThreshold = thresholdOverride >= 0 ? thresholdOverride : d700 ? 0.4 : 0.8;
        qCDebug(lcSources) << "PreviewProvider::m_bufferingReadyThreshold:" << readyThreshold.load();
    }
    const bool published = showDueFrameSet();
    if (texturesLetGo) {
        texturesLetGo = false;
        // Trimmed on the worker, once the frame mutex, which every tick and delivery takes, is free.
        FreedMemory::returnSoon();
    }
    return published;
}

// Decides between keeping the picture, showing one still during buffering, and moving on to the
// newest due set. Each path that reaches a forced release relies on this being the GL thread.
bool PreviewProvider::showDueFrameSet()
{
    QMutexLocker locker(&frameMutex);
    // Retired frames go back even when nothing waits; otherwise unmapped ones would stay out of
    // the pool until another set arrived.
    if (frameSets.isEmpty()) {
        releasePendingFrames(true);
        return false;
    }
    if (buffering()) {
        bool result = false;
        // One set per resync, so that the new position is visible while the rest collect.
        if (resyncPending) {
            resyncPending = false;
            result = showNextFrameSet();
        }
        releasePendingFrames(true);
        unmapDeliveredFrames();
        return result;
    }
    const bool isRunning = running();
    // A paused preview looks exactly at its clock. Running at 1.000 s it looks at 1.0667 s, so a
    // set at 1.050 s is due and one at 1.070 s is not.
    const qint64 now = clockTime() + (isRunning ? LookAheadNs : 0);
    // The shown picture stays until the next set is due; with nothing shown yet, the first set
    // goes up early. A running clock needs another tick requested here, or nothing might wake the
    // provider when the set falls due.
    if (now < frameSets.firstKey() && !activeFrameSet.isEmpty()) {
        if (isRunning) {
            emit requestUpdate();
        }
        return false;
    }
    dropSetsBefore(now);
    const bool result = showNextFrameSet();
    // Follows showNextFrameSet so that the set it replaced is returned on the same tick.
    releasePendingFrames(true);
    unmapDeliveredFrames();
    if (!frameSets.isEmpty()) {
        emit requestUpdate();
    } else if (isRunning && ComputingDeviceSelection::instance()->hasSeparateComputeDevice()) {
        // Playback has run dry. resyncPending is left alone, so the last picture stays up while
        // sets collect again.
        setBuffering(true);
    }
    return result;
}

// Tells whether waiting longer is pointless because the held frames block the next set. If a set
// takes 4 frames from a pool of 12, two held sets leave room (8 + 4 = 12), while three do not (12
// + 4 = 16). The newest set counts as held, since deliver files it before asking.
bool PreviewProvider::outputExhausted(const FrameSet& newest) const
{
    // Read without a lock: the pipe's supplies are fixed before its stages start, and a pipe being
    // released stops its dispatchers, and so this delivery, before it goes.
    const PreviewPipe* previewPipeNow = pipe();
    if (!previewPipeNow) {
        return false;
    }
    // Per output pool: the frames a set like the newest takes from it, and what the pool can hold.
    QHash<int, int> needed;
    QHash<int, int> capacity;
    auto poolOf = [&](const std::shared_ptr<ReadableTextureFrame>& frame) {
        return previewPipeNow->outputSupply(frame->ticket().inputKind);
    };
    for (const auto& frame : newest) {
        const PreviewPipe::OutputSupply supply = poolOf(frame);
        // A negative pool sets no limit and is left out; a set with only such frames never counts
        // as exhausted.
        if (supply.pool >= 0) {
            ++needed[supply.pool];
            capacity[supply.pool] = supply.frames;
        }
    }
    if (needed.isEmpty()) {
        return false;
    }
    // The provider holds the frames of every waiting set and of the shown one, whether or not a
    // render tick has shown a set since buffering began.
    QHash<int, int> held;
    auto count = [&](const FrameSet& set) {
        for (const auto& frame : set) {
            const int pool = poolOf(frame).pool;
            // Frames in pools that the newest set does not draw on cannot hold up a set like it.
            if (needed.contains(pool)) {
                ++held[pool];
            }
        }
    };
    count(activeFrameSet);
    for (const FrameSetEntry& entry : frameSets) {
        count(entry.set);
    }
    // When the pool cannot also supply the next set, that set never comes while the provider
    // waits for it: buffering has to end with what is there.
    for (auto it = needed.constBegin(); it != needed.constEnd(); ++it) {
        if (held.value(it.key()) + it.value() > capacity.value(it.key())) {
            return true;
        }
    }
    return false;
}

// Leaves the newest due set in front, and at least one set in any case. With sets at 0, 33 and 66
// ms, a time of 50 drops the first, and a time of 70 drops the first two.
void PreviewProvider::dropSetsBefore(qint64 now)
{
    while (frameSets.size() >= 2 && std::next(frameSets.begin()).key() <= now) {
        auto oldest = frameSets.begin();
        auto later = std::next(oldest);
        // A set that would be refused does not push out one that would be shown: a still comes
        // later than the live sets made after it, which are refused while it is awaited.
        auto retired = !confirmActiveFrameSet(later->set) && confirmActiveFrameSet(oldest->set) ? later : oldest;
        retireFrameSet(retired->set);
        frameSets.erase(retired);
    }
}

// Only queues the frames; the caller must also remove the set from where it was, or its frames
// would be returned twice. Leaving framesToUnmap is essential: its bare pointers could outlive the
// frame or unmap one already handed back.
void PreviewProvider::retireFrameSet(const FrameSet& set)
{
    for (const auto& frame : set) {
        pendingRelease.append(frame);
        framesToUnmap.remove(frame.get());
    }
}

// The shown set is untouched, so the picture stays. The requested tick lets the GL thread return
// what the unforced release had to leave.
void PreviewProvider::dropAllFrameSets()
{
    for (const FrameSetEntry& entry : qAsConst(frameSets)) {
        retireFrameSet(entry.set);
    }
    frameSets.clear();
    releasePendingFrames(false);
    emit requestUpdate();
}

// Force is for the GL thread alone.
void PreviewProvider::releasePendingFrames(bool force)
{
    // A shared pointer, because erasing the list entry may drop the last other reference before
    // the unbind below.
    std::shared_ptr<ReadableTextureFrame> last;
    for (auto it = pendingRelease.begin(); it != pendingRelease.end();) {
        // Frames still mapped may go back from any thread; unmapped ones only from the GL thread.
        if (force || !(*it)->isUnmapped()) {
            (*it)->readDone();
            last = *it;
            it = pendingRelease.erase(it);
        } else {
            ++it;
        }
    }
    if (force && last) {
        last->unbindPixelBuffer();
    }
}

// Prepares waiting sets for their later upload. One unbind after the loop is enough, because the
// pixel buffer binding belongs to the GL context and not to each frame.
void PreviewProvider::unmapDeliveredFrames()
{
    ReadableTextureFrame* last = nullptr;
    for (ReadableTextureFrame* frame : qAsConst(framesToUnmap)) {
        frame->unmapForTexture();
        last = frame;
    }
    if (last) {
        last->unbindPixelBuffer();
    }
    framesToUnmap.clear();
}

// Needs at least one waiting set and frameMutex held. A refused set leaves the old picture up; an
// accepted one replaces it even when this returns false, which only says that no geometry was
// published.
bool PreviewProvider::showNextFrameSet()
{
    auto oldest = frameSets.begin();
    // A copy, since the map entry it comes from is erased before the set is used.
    const FrameSet set = oldest->set;
    const qint64 time = oldest.key();
    frameSets.erase(oldest);
    if (!confirmActiveFrameSet(set)) {
        retireFrameSet(set);
        return false;
    }
    // Retired but not yet returned: the forced release in showDueFrameSet follows after the new
    // textures are filled.
    retireFrameSet(activeFrameSet);
    activeFrameSet = set;
    setLastRenderedFrameTime(static_cast<quint64>(time));

    const int range = Tracing::instance()->begin("copyToText");
    QMap<quint8, SourceTexture> shown;
    QSet<quint8> ids;
    QHash<int, QPair<int, int>> shownSizes;
    for (auto it = activeFrameSet.begin(); it != activeFrameSet.end(); ++it) {
        const auto id = static_cast<quint8>(it.key());
        const auto& frame = it.value();
        Ticket& ticket = frame->ticket();
        SourceTexture entry;
        if (ticket.errorText.empty() && !ticket.frameMissing) {
            shownSizes.insert(it.key(), qMakePair(frame->width(), frame->height()));
            CachedTexture& texture = textureCache.texture(it.key(), frame);
            // A failed upload would show whatever the cached texture held before.
            if (frame->copyToTexture(texture)) {
                entry.size = QSize(texture.width, texture.height);
                entry.sourceSize = entry.size;
                entry.texture = texture.texture;
            }
        }
        // A failed or missing frame still gets an entry, without a texture, so its source stays
        // among the active ones.
        shown[id] = entry;
        ids.insert(id);
        ticket.latencyCheckpoint("texture active");
        ticket.latencyCheckpoint("Total", true);
    }
    Tracing::instance()->end(range);
    // The picture has gone back to its usual size after one of another (a still at full
    // resolution), whose frames, working images and textures have been freed by now.
    if (textureCache.keepShownSizes(shownSizes) > 0) {
        texturesLetGo = true;
    }
    activeFrameSet.first()->unbindAfterUpload();
    setTextures(shown);
    setActiveSources(ids);

    const bool changed = checkFrameSetMetadata(activeFrameSet);
    if (!changed && !metadataUpdateRequested) {
        return false;
    }
    metadataUpdateRequested = false;
    QMap<quint8, CameraGeometry> geometry;
    for (auto it = activeFrameSet.begin(); it != activeFrameSet.end(); ++it) {
        const Ticket& ticket = it.value()->ticket();
        // A missing frame has no geometry entry; its changed mark in checkFrameSetMetadata brings
        // the entry back once the frame returns.
        if (ticket.frameMissing) {
            continue;
        }
        const auto id = static_cast<quint8>(it.key());
        const auto sdi = ticket.get<SdiMetadataTicketSection>();
        const auto spherical = ticket.get<SphericalPanoramaTicketSection>();
        if (sdi && sdi->cameraBlock) {
            geometry[id] = calibratedGeometry(id, ticket, *sdi->cameraBlock);
        } else if (spherical) {
            geometry[id] = spherical->renderParameters(255, it.key());
        } else {
            // One frame with neither kind of metadata keeps the previous geometry for all sources,
            // rather than publishing a partial map.
            return false;
        }
    }
    setCameraGeometry(geometry);
    return true;
}

// Tells whether the geometry must be rebuilt, and updates the stored state for the next comparison
// as it goes.
bool PreviewProvider::checkFrameSetMetadata(const FrameSet& set)
{
    if (set.isEmpty()) {
        return false;
    }
    for (const auto& frame : set) {
        if (!frame->ticket().errorText.empty()) {
            // Remembered so that the next set without an error counts as changed. The stored
            // blocks and marks are left as they were.
            errorSeen = true;
            updateMetadata(frame->ticket(), nullptr);
            return false;
        }
    }
    bool changed = false;
    for (auto it = set.begin(); it != set.end(); ++it) {
        const auto id = static_cast<quint8>(it.key());
        const bool mark = it.value()->ticket().frameMissing;
        // A source seen for the first time counts as changed, as does one that goes missing or
        // comes back.
        const auto stored = missingMarks.constFind(id);
        if (stored == missingMarks.constEnd() || stored.value() != mark) {
            changed = true;
        }
        missingMarks[id] = mark;
    }
    if (errorSeen) {
        errorSeen = false;
        changed = true;
    }
    const Ticket& first = set.first()->ticket();
    if (first.has<SphericalPanoramaTicketSection>()) {
        // Forgetting the camera blocks makes a later return to camera frames count as a new
        // device.
        if (deviceBlock) {
            deviceBlock.reset();
            cameraBlock.reset();
            changed = true;
        }
        updateMetadata(first, nullptr);
        QList<int> layouts;
        for (const auto& frame : set) {
            const auto section = frame->ticket().get<SphericalPanoramaTicketSection>();
            // The 0 keeps one list entry per frame, so that positions stay comparable between
            // sets.
            layouts.append(section ? section->values[0] : 0);
        }
        if (layouts != sphericalLayouts) {
            sphericalLayouts = layouts;
            changed = true;
        }
        return changed;
    }
    // Cleared so that the next panorama differs from the stored list and triggers new geometry.
    sphericalLayouts.clear();
    const auto section = first.get<SdiMetadataTicketSection>();
    if (!section || !section->deviceBlock) {
        return changed;
    }
    const SdiDeviceBlock& device = *section->deviceBlock;
    const bool deviceDiffers = !deviceBlock || deviceBlock->u32(4) != device.u32(4) ||
                               deviceBlock->u32(8) != device.u32(8) || deviceBlock->u32(12) != device.u32(12);
    updateMetadata(first, &device);
    if (deviceDiffers) {
        // Stand for no stored device: a first device with serial number 0 therefore emits no
        // serial signal.
        const uint32_t oldModel = deviceBlock ? deviceBlock->modelCode() : 0xFFFFFFFFu;
        const uint32_t oldSerial = deviceBlock ? deviceBlock->serialNumber() : 0u;
        if (!deviceBlock) {
            deviceBlock = std::make_unique<SdiDeviceBlock>();
        }
        *deviceBlock = device;
        if (device.modelCode() != oldModel) {
            // The new block is already stored, but frameMutex is still held: a directly connected
            // slot must not call a member that locks it.
            emit deviceModelChanged();
        }
        if (device.serialNumber() != oldSerial) {
            emit deviceSerialNumberChanged();
        }
        if (cameraBlock) {
            if (section->cameraBlock && lensDiffers(*cameraBlock, *section->cameraBlock)) {
                changed = true;
            }
        } else {
            cameraBlock = std::make_unique<SdiCameraBlock>();
            changed = true;
        }
    }
    if (changed && section->cameraBlock) {
        if (!cameraBlock) {
            cameraBlock = std::make_unique<SdiCameraBlock>();
        }
        *cameraBlock = *section->cameraBlock;
    }
    return changed;
}

// Takes only errorMutex, so a failing stage does not wait for a render tick. Discarded tickets are
// neither logged nor signalled.
bool PreviewProvider::ticketFailed(Ticket& ticket, int code, std::string message)
{
    if (code == Ticket::Discarded) {
        return true;
    }
    {
        QMutexLocker locker(&errorMutex);
        bool log = false;
        if (errorCount <= 50) {
            ++errorCount;
            log = true;
        } else if (!errorTimer.isValid() || errorTimer.elapsed() >= 500) {
            errorTimer.start();
            log = true;
        }
        if (log) {
            qCDebug(lcSources).nospace() << "Ticket error: " << errorCount << " "
                                         << (errorTimer.isValid() ? errorTimer.elapsed() : qint64(0)) << " " << code
                                         << " " << message.c_str() << " " << ticket.clipName.c_str() << " "
                                         << ticket.frameNumber << " " << ticket.sourceId << " "
                                         << static_cast<int>(ticket.inputKind);
        }
    }
    // Outside the lock and not rate-limited: listeners get each error, including those the log
    // skips.
    emit error(QString::fromStdString(message));
    return true;
}

void PreviewProvider::setSelectedSources(SelectedSources sources)
{
    QMutexLocker locker(&selectionMutex);
    if (sources != selected) {
        selected = sources;
        // Emitted under selectionMutex, so a directly connected slot must not call
        // selectedSourceIds.
        emit selectedSourcesChanged();
    }
}

// Primary sources come before further ones, and a source in both is listed once: primary 2 and 3
// with further 3 and 5 give 2, 3 and 5.
QList<int> PreviewProvider::selectedSourceIds() const
{
    QMutexLocker locker(&selectionMutex);
    QList<int> ids;
    for (quint8 id : selected.primary) {
        ids.append(id);
    }
    for (quint8 id : selected.further) {
        if (!ids.contains(id)) {
            ids.append(id);
        }
    }
    return ids;
}

// Asks for no tick itself; the request is met when the next set is shown.
void PreviewProvider::requestMetadataUpdate()
{
    QMutexLocker locker(&frameMutex);
    metadataUpdateRequested = true;
}

// Copied under the lock, so the caller can read the tickets while the shown set changes. With
// nothing shown the vector is empty, not null.
std::unique_ptr<std::vector<Ticket>> PreviewProvider::activeTickets() const
{
    QMutexLocker locker(&frameMutex);
    auto tickets = std::make_unique<std::vector<Ticket>>();
    for (const auto& frame : activeFrameSet) {
        tickets->push_back(frame->ticket());
    }
    return tickets;
}

// Leaves both arguments untouched when it returns false.
bool PreviewProvider::storedDeviceIdentity(uint32_t& model, uint32_t& serial) const
{
    QMutexLocker locker(&frameMutex);
    if (!deviceBlock) {
        return false;
    }
    model = deviceBlock->modelCode();
    serial = deviceBlock->serialNumber();
    return true;
}
