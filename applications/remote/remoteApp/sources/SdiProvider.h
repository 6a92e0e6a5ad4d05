#pragma once

#include "MetadataExposure.h"
#include "PreviewProvider.h"

#include <QVariant>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CancellationTicketSection;

// The provider of the live picture: on top of showing the pipe's sets it reports the camera's
// metadata to the user interface, counts frames, saves a set as PNG files and holds a still.
// processFrameSet runs on dispatcher threads, updateMetadata and confirmActiveFrameSet on the render
// thread under the frame mutex, updateExposure, requestStill and setStillFrameSet on the decoder
// and GUI threads; the values they share are atomics, each written from one place, but for the
// still's work, which stillMutex guards.
class SdiProvider : public PreviewProvider
{
    Q_OBJECT

public:
    enum SDIMetadata
    {
        DeviceSerial = 0,
        SceneColorTemperature = 2,
        Exposure = 3,
        ColorTemperatureOverride = 4,
    };
    Q_ENUM(SDIMetadata)

    explicit SdiProvider(int qualityLevel, int pipeFlags = 6, QQuickItem* parent = nullptr);

    // Exposure from a frame's device and camera blocks; SDIMedataChanged(Exposure) on a change.
    void updateExposure(const SdiDeviceBlock* device, const SdiCameraBlock* camera);
    // Records the request; the shown set's tickets when a still is to be made, else null. The
    // tickets share a CancellationTicketSection: withdrawing the request calls off whatever of
    // the still is still to be done, and the still's set, when it comes, is for nobody.
    std::unique_ptr<std::vector<Ticket>> requestStill(bool requested);
    void setStillFrameSet(qint64 ptsGeneration, qint64 pts);
    // Deletes the pipe and tells the audio player that the source goes.
    void shutdown();

    int frameCount() const { return frames.load(); }
    bool hiResImageShown() const { return hiResShown.load(); }
    int exposure() const { return metadataExposure.value(); }

signals:
    void frameCountChanged(int frameCount);
    void SDIMedataChanged(SdiProvider::SDIMetadata dataType, QVariant payload);
    void hiResImageShownChanged(bool hiResImageShown);

protected:
    // Its pipe's full-resolution branch serves stills and save requests only: it keeps none of its
    // working memory once a set of it is done.
    bool configurePipe(PreviewPipe* pipe) override;
    bool processFrameSet(const FrameSet& set) override;
    void updateMetadata(const Ticket& ticket, const SdiDeviceBlock* deviceBlock) override;

protected slots:
    bool confirmActiveFrameSet(const FrameSet& set) override;

private slots:
    void updateDeviceSerial();
    void updateRunning();

private:
    void saveFrameSet(const FrameSet& set);

    std::atomic<int> shownOverride{-1};
    MetadataExposure metadataExposure;
    std::atomic<int> frames{0};
    std::atomic<bool> stillRequested{false};
    std::atomic<qint64> stillPts{-1};
    std::atomic<qint64> stillGeneration{-1};
    std::atomic<bool> hiResShown{false};
    std::mutex stillMutex;
    // The work of the still being made, until the request is withdrawn; under stillMutex, which
    // requestStill holds throughout (the frame mutex inside it).
    std::shared_ptr<CancellationTicketSection> stillWork;
};

Q_DECLARE_METATYPE(SdiProvider::SDIMetadata)
