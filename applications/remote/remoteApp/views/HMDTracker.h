#pragma once

#include <QQuaternion>
#include <QQuickItem>

// The interface of a head tracker item a view may be given. Only its meta-object exists: no class
// implements it, so a view's tracker property keeps its initial value.
class HMDTracker : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(double yaw READ yaw NOTIFY yawChanged)
    Q_PROPERTY(double pitch READ pitch NOTIFY pitchChanged)
    Q_PROPERTY(double roll READ roll NOTIFY rollChanged)
    Q_PROPERTY(QQuaternion rotation READ rotation NOTIFY rotationChanged)
    Q_PROPERTY(bool hswShouldBeDisplayed READ hswShouldBeDisplayed NOTIFY hswShouldBeDisplayedChanged)

public:
    using QQuickItem::QQuickItem;

    virtual double yaw() const = 0;
    virtual double pitch() const = 0;
    virtual double roll() const = 0;
    virtual QQuaternion rotation() const = 0;
    // The two operations without names of their own: attach to a view, detach from it.
    virtual void attach() = 0;
    virtual void detach() = 0;
    virtual bool hswShouldBeDisplayed() const = 0;
    Q_INVOKABLE virtual void dismissHSWDisplay() = 0;

public slots:
    virtual void update() = 0;
    virtual void recenterPose() = 0;

signals:
    void yawChanged();
    void pitchChanged();
    void rollChanged();
    void rotationChanged();
    void hswShouldBeDisplayedChanged();
};
