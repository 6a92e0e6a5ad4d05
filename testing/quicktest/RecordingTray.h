#pragma once

#include "FakeTrayBackend.h"

#include <QObject>
#include <QString>

// The QML type RecordingTray of the module IxaTesting: while one exists, the desktop notifications
// put their balloons up in a recording tray instead of the system's, and a test reads them back in
// the order they were shown. GUI thread.
class RecordingTray : public QObject
{
    Q_OBJECT

public:
    explicit RecordingTray(QObject* parent = nullptr);

    // Every balloon shown since the tray was made, over all its icons, oldest first.
    Q_INVOKABLE int balloonCount() const;
    Q_INVOKABLE QString balloonTitle(int index) const;
    Q_INVOKABLE QString balloonText(int index) const;

private:
    const FakeTrayMessage* balloon(int index) const;

    FakeTrayBackend backend;
};
