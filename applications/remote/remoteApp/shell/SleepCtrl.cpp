/*
 * Maps sleep requests onto SetThreadExecutionState and keeps the latest choice in a flag.
 */
#include "SleepCtrl.h"

#include "ExecutionState.h"

SleepCtrl::SleepCtrl(QObject* parent)
    : QObject(parent)
{
}

void SleepCtrl::preventSleep(QString reason)
{
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED, reason);
    m_canSleep = false;
}

void SleepCtrl::allowSleep()
{
    // ES_CONTINUOUS alone drops the requirements placed by preventSleep.
    SetThreadExecutionState(ES_CONTINUOUS);
    m_canSleep = true;
}

bool SleepCtrl::canSleep()
{
    return m_canSleep;
}
