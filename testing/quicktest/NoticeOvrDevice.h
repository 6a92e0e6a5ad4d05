#pragma once

#include "OculusHMD.h"

// The real headset device as the QML type NoticeOvrDevice of IxaTesting, behind a runtime that shows
// its health-and-safety notice in the headset until the user dismisses it: the runtimes here show
// none. shown sets the notice up again; the dismissals are counted. GUI thread.
class NoticeOvrDevice : public OculusHMD
{
    Q_OBJECT
    // Found by QML ahead of the device's own, which never shows the notice.
    Q_PROPERTY(bool hswShouldBeDisplayed READ noticeShown WRITE setNoticeShown NOTIFY noticeShownChanged)
    Q_PROPERTY(int dismissals READ dismissals NOTIFY noticeShownChanged)

public:
    explicit NoticeOvrDevice(QQuickItem* parent = nullptr);

    bool noticeShown() const { return shown; }
    void setNoticeShown(bool value);
    int dismissals() const { return dismissCount; }

    Q_INVOKABLE void dismissHSWDisplay();

signals:
    void noticeShownChanged();

private:
    bool shown = true;
    int dismissCount = 0;
};
