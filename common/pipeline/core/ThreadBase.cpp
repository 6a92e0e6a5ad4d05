/*
 * Calls the derived hook before launching or joining the thread, so onStart can prepare what the
 * loop reads, and onStop must make the loop return or stop waits forever.
 */
#include "ThreadBase.h"

#include "ProcessCalibrationDatabase.h"

ThreadBase::ThreadBase(const std::string& name)
    : QThread(nullptr)
    , name(name.empty() ? std::string("unkownThread") : name)
    , calibrationDatabase(ProcessCalibrationDatabase::get())
{
    setObjectName(QString::fromStdString(this->name));
}

ThreadBase::~ThreadBase() = default;

QString ThreadBase::start()
{
    onStart();
    QThread::start(QThread::InheritPriority);
    return QString();
}

QString ThreadBase::stop()
{
    onStop();
    QThread::wait();
    return QString();
}

void ThreadBase::onStart() {}

void ThreadBase::onStop() {}
