#include "SdiProvider.h"

#include "CameraFeaturesLoader.h"
#include "CancellationTicketSection.h"
#include "ColorMatrixTicketSection.h"
#include "PreviewPipe.h"
#include "SaveFrame.h"

#include <QDateTime>
#include <QSemaphore>
#include <QThreadPool>

namespace {

bool isHighResolution(const Ticket& ticket)
{
    return ticket.inputKind == InputKind::Mov || ticket.inputKind == InputKind::SphericalDpx;
}

} // namespace

SdiProvider::SdiProvider(int quality, int flags, QQuickItem* parent)
    : PreviewProvider(flags, quality, parent)
{
    qRegisterMetaType<SdiProvider::SDIMetadata>("SDIMetadata");
    audioBuffer.initialize(8, 48000, 6000, true);
    // Queued even when the render thread is the provider's: the change is announced under the
    // frame mutex, which reading the serial takes.
    connect(this, &PreviewProvider::deviceModelChanged, this, &SdiProvider::updateDeviceSerial, Qt::QueuedConnection);
    connect(this, &PreviewProvider::deviceSerialNumberChanged, this, &SdiProvider::updateDeviceSerial,
            Qt::QueuedConnection);
    connect(this, &SorvantaProvider::bufferingChanged, this, &SdiProvider::updateRunning, Qt::DirectConnection);
}

void SdiProvider::updateDeviceSerial()
{
    uint32_t model = 0;
    uint32_t serial = 0;
    if (storedDeviceIdentity(model, serial)) {
        emit SDIMedataChanged(DeviceSerial, CameraFeaturesLoader::formatSerial(int(model), serial));
    }
}

void SdiProvider::updateRunning()
{
    setRunning(!buffering());
}

void SdiProvider::updateExposure(const SdiDeviceBlock* device, const SdiCameraBlock* camera)
{
    if (metadataExposure.update(device, camera)) {
        emit SDIMedataChanged(Exposure, metadataExposure.value());
    }
}

void SdiProvider::updateMetadata(const Ticket& ticket, const SdiDeviceBlock* device)
{
    if (device && device->serialNumber() != 0) {
        const SdiDeviceBlock* held = storedDeviceBlock();
        if (!held || held->u32(28) != device->u32(28)) {
            emit SDIMedataChanged(SceneColorTemperature, uint(device->u32(28)));
        }
    }
    const auto matrix = ticket.get<ColorMatrixTicketSection>();
    const int override = matrix ? matrix->colorTemperature : -1;
    if (shownOverride.exchange(override) != override) {
        emit SDIMedataChanged(ColorTemperatureOverride, override);
    }
    const bool hiRes = isHighResolution(ticket);
    if (hiResShown.exchange(hiRes) != hiRes) {
        emit hiResImageShownChanged(hiRes);
    }
}

bool SdiProvider::confirmActiveFrameSet(const FrameSet& set)
{
    if (!stillRequested) {
        return true;
    }
    if (set.isEmpty() || !set.first()) {
        return false;
    }
    const Ticket& ticket = set.first()->ticket();
    return isHighResolution(ticket) && ticket.ptsGeneration == stillGeneration.load() && ticket.pts == stillPts.load();
}

std::unique_ptr<std::vector<Ticket>> SdiProvider::requestStill(bool requested)
{
    // Held throughout, so that a request and its withdrawal on another thread do not cross; the
    // frame mutex is taken inside it.
    std::lock_guard<std::mutex> lock(stillMutex);
    if (stillRequested.exchange(requested) == requested) {
        return nullptr;
    }
    if (!requested) {
        // Unfrozen: nobody waits for the still any more, however far it has come.
        if (stillWork) {
            stillWork->cancel();
            stillWork.reset();
        }
        return nullptr;
    }
    if (hiResShown) {
        return nullptr;
    }
    auto tickets = activeTickets();
    if (tickets->empty()) {
        return nullptr;
    }
    stillWork = std::make_shared<CancellationTicketSection>();
    for (Ticket& ticket : *tickets) {
        ticket.addSection(stillWork);
    }
    return tickets;
}

void SdiProvider::setStillFrameSet(qint64 ptsGeneration, qint64 pts)
{
    stillGeneration = ptsGeneration;
    stillPts = pts;
}

void SdiProvider::shutdown()
{
    releasePipe();
    emit audioBuffer.shutdown();
}

bool SdiProvider::configurePipe(PreviewPipe* pipe)
{
    pipe->setOneShot(InputKind::Mov);
    return PreviewProvider::configurePipe(pipe);
}

bool SdiProvider::processFrameSet(const FrameSet& set)
{
    if (!set.isEmpty()) {
        const Ticket& first = set.first()->ticket();
        if (first.inputKind == InputKind::Mov) {
            // Every frame of the set has been developed (or passed on undone): the working images
            // of that are not needed until the next still or save request.
            if (PreviewPipe* shown = pipe()) {
                shown->releaseOneShotMemory();
            }
            // A still withdrawn on its way is for nobody: neither shown nor counted.
            if (CancellationTicketSection::isCancelled(first)) {
                return true;
            }
        }
        // The decoder marks the frame of a save request with frame index -2.
        if (first.inputKind == InputKind::Mov && first.frameNumber == -2) {
            saveFrameSet(set);
            return true;
        }
    }
    emit frameCountChanged(++frames);
    return false;
}

void SdiProvider::saveFrameSet(const FrameSet& set)
{
    // One time text for the whole set, so that its files belong together even across a second.
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QSemaphore done(0);
    for (const auto& frame : set) {
        QThreadPool::globalInstance()->start(new SaveFrame(frame, &done, time));
    }
    done.acquire(set.size());
}
