/*
 * Holds a flag that a dismissal lowers and counts, even when already down; one signal announces
 * both values.
 */
#include "NoticeOvrDevice.h"

NoticeOvrDevice::NoticeOvrDevice(QQuickItem* parent)
    : OculusHMD(parent)
{
}

void NoticeOvrDevice::setNoticeShown(bool value)
{
    if (shown == value)
        return;
    shown = value;
    emit noticeShownChanged();
}

void NoticeOvrDevice::dismissHSWDisplay()
{
    ++dismissCount;
    shown = false;
    emit noticeShownChanged();
}
