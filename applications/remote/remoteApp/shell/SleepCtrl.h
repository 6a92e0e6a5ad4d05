#pragma once

#include <QObject>
#include <QString>

// Keeps the computer out of idle sleep while the live preview runs: the start-up prevents sleep
// for the whole run and allows it again at quit. The screen may still turn off. GUI thread only;
// the requirement belongs to the thread that placed it.
class SleepCtrl : public QObject
{
    Q_OBJECT

public:
    explicit SleepCtrl(QObject* parent = nullptr);

public slots:
    // reason: shown by the system as the purpose of the inhibitor.
    void preventSleep(QString reason);
    void allowSleep();
    // Follows the last call; a request the system refused is not noticed.
    bool canSleep();

private:
    bool m_canSleep = true;
};
