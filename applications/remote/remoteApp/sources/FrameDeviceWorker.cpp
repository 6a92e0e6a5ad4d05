/*
 * Creates the decoder on its own thread and the selector beside it, then forwards device requests
 * to them, setting the status to no signal before a deactivation or a start. The order of
 * construction and teardown matters, because the back ends use the decoder.
 */
#include "FrameDeviceWorker.h"

#include "FrameDecoder.h"
#include "SourcesLogging.h"

#include <QDebug>
#include <QMetaObject>

FrameDeviceWorker::FrameDeviceWorker(QObject* parent)
    : QObject(parent)
{
    // Made without a parent, since Qt refuses to move an object that has one, and before the
    // selector, whose back ends are handed this worker.
    m_decoder = new FrameDecoder();
    m_decoder->moveToThread(&decoderThread);
    decoderThread.start(QThread::InheritPriority);
    QMetaObject::invokeMethod(m_decoder, "startDecoding", Qt::QueuedConnection);

    m_selector = new FrameDeviceSelector(this, nullptr);
    connect(m_selector, &FrameDeviceSelector::deviceArrived, this, &FrameDeviceWorker::deviceArrived);
    connect(m_selector, &FrameDeviceSelector::deviceRemoved, this, &FrameDeviceWorker::deviceRemoved);
    connect(m_selector, &FrameDeviceSelector::deviceInitializingError, this,
            &FrameDeviceWorker::deviceInitializingError);
    // Reported once the event loop runs, when the control's connections exist.
    QMetaObject::invokeMethod(m_selector, "reportInitProblems", Qt::QueuedConnection);
}

FrameDeviceWorker::~FrameDeviceWorker()
{
    m_selector->stopAllSources();
    // startDecoding occupies the decoder thread, so its loop has to end before quit can take
    // effect and wait can return.
    m_decoder->stop();
    decoderThread.quit();
    decoderThread.wait();
    // The back ends hold the decoder: they go first.
    delete m_selector;
    m_selector = nullptr;
    delete m_decoder;
    m_decoder = nullptr;
}

void FrameDeviceWorker::setActiveDevice(int id)
{
    if (id == m_selector->activeDeviceId()) {
        qCDebug(lcSources) << "Prevent reseting the same device..";
        return;
    }
    if (id == -1) {
        // Sent while the old device is still connected, so that it hears the signal go.
        m_decoder->setStreamingStatus(MetadataUndecodable);
    }
    emit activeDeviceChanged(id, m_selector->setActiveDevice(id));
}

void FrameDeviceWorker::startStreaming(int id)
{
    m_decoder->setStreamingStatus(MetadataUndecodable);
    m_selector->startStreaming(id);
}

void FrameDeviceWorker::stopStreaming(int id)
{
    m_selector->stopStreaming(id);
}

void FrameDeviceWorker::invalidateCacheForDevice(QString deviceId)
{
    m_decoder->invalidateCacheForDevice(deviceId);
}
