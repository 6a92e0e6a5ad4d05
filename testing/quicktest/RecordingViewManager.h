#pragma once

#include "MultiCameraViewManager.h"

#include <QPointer>
#include <QVariantList>
#include <QVector>

// The real view manager for the QML tests, as the type RecordingViewManager of the module
// IxaTesting: every registration and refresh a document asks for is recorded in order and then
// handed to the manager itself, so that a test sees whom a view registered, in which order, and
// that the manager really holds it. QML reaches these slots before the manager's own of the same
// name. GUI thread.
class RecordingViewManager : public MultiCameraViewManager
{
    Q_OBJECT
    // How many forceRefresh() calls since the last clearRecord().
    Q_PROPERTY(int refreshCount READ refreshCount NOTIFY recorded)
    // How many setCameraView() calls since the last clearRecord().
    Q_PROPERTY(int registrationCount READ registrationCount NOTIFY recorded)

public:
    explicit RecordingViewManager(QQuickItem* parent = nullptr);

    int refreshCount() const;
    int registrationCount() const;

    // The calls in order, each a map: {call: "setCameraView", sourceId, view} or {call: "forceRefresh"};
    // a view destroyed since reads null.
    Q_INVOKABLE QVariantList calls() const;
    // The source ids of the registrations in order.
    Q_INVOKABLE QVariantList registeredSourceIds() const;
    Q_INVOKABLE void clearRecord();

public slots:
    void setCameraView(uint sourceId, CameraView* view);
    void forceRefresh();

signals:
    void recorded();

private:
    struct Call
    {
        bool refresh = false;
        uint sourceId = 0;
        QPointer<QObject> view;
    };
    QVector<Call> record;
};
