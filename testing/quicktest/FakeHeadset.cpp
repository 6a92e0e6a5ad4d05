/*
 * Switches a fake headset's runtime on and off, with the installed flag keeping installs and
 * uninstalls paired.
 */
#include "FakeHeadset.h"

#include "FakeHmd.h"

#include <QQuaternion>

FakeHeadset::FakeHeadset(QObject* parent)
    : QObject(parent)
    , hmd(FakeHmd::create())
{
    hmd->setEyeSize(QSize(16, 16));
}

FakeHeadset::~FakeHeadset()
{
    if (installed)
        FakeHmd::uninstall();
}

void FakeHeadset::setRuntimeInstalled(bool value)
{
    if (value == installed)
        return;
    installed = value;
    if (installed)
        hmd->install(FakeHmd::Shape::Oculus);
    else
        FakeHmd::uninstall();
    emit runtimeInstalledChanged();
}

void FakeHeadset::setHeadTurn(double yawDegrees, double pitchDegrees, double rollDegrees)
{
    // Qt takes pitch, yaw, roll, so the first two swap: a head turn of (90, 0, 0) is passed as (0,
    // 90, 0).
    hmd->setOrientation(QQuaternion::fromEulerAngles(float(pitchDegrees), float(yawDegrees), float(rollDegrees)));
}
