#pragma once

#include "ComputingDeviceList.h"

#include <QMutex>
#include <QSharedPointer>
#include <QStringList>
#include <QWaitCondition>
#include <memory>

class CmptoDecodeJob;
class CmptoLoaderThread;
class CmptoReaderThread;
struct cmpto_j2k_dec_cfg;
struct cmpto_j2k_dec_ctx;
struct cmpto_j2k_dec_ctx_cfg;
struct cmpto_j2k_dec_version_info;

// The process-wide JPEG 2000 decode engine: one decoder context, a full- and a half-resolution
// decode configuration, the loader that starts jobs and the reader thread that completes them.
// decode may be called from any reader thread; mutex makes submissions take turns. Everything
// else is set at construction and only read afterwards.
class CmptoEngine
{
public:
    CmptoEngine();
    virtual ~CmptoEngine();
    CmptoEngine(const CmptoEngine&) = delete;
    CmptoEngine& operator=(const CmptoEngine&) = delete;

    // The shared engine, made on the first call after the last holder let go.
    static QSharedPointer<CmptoEngine> instance();
    // The start-up's call: makes the engine (and runs the device choice) before anything decodes.
    static QSharedPointer<CmptoEngine> preload() { return instance(); }

    // Starts the job's parts and takes it over; the frame is completed later, its ticket failed
    // (-3) for a part that cannot be decoded.
    void decode(std::unique_ptr<CmptoDecodeJob> job);

    // Adds the decoding device to the context configuration.
    void chooseDevice();

    // Called once for every submitted job after its frame has been completed.
    void jobReleased();

    // What the device choice needs of the machine's compute devices.
    struct DeviceFacts
    {
        // A compute device other than the display device exists.
        bool separateComputeDevice = false;
        // The program's preferred OpenCL devices (not yet filtered for displays).
        ComputingDeviceList preferred;
    };
    static DeviceFacts machineDeviceFacts();
    // The choice itself, on a context configuration; its log lines are also added to log.
    static void chooseDevice(cmpto_j2k_dec_ctx_cfg* cfg, bool cpuAllowed, const DeviceFacts& facts,
                             QStringList* log = nullptr);

    // The CPU device's worker threads for a count of cores: without a GPU the decode has no other
    // device, so one worker a core (the workers run behind development and take the cores it leaves
    // idle), never fewer than one and at most a bound on the images being decoded at once.
    static int cpuThreadsFor(int cores);
    // The cores this process may run on (its affinity mask); 0 when the system cannot say.
    static int coresPresent();

    int verbosity = 1;
    cmpto_j2k_dec_ctx* context = nullptr;
    cmpto_j2k_dec_ctx_cfg* contextConfig = nullptr;
    std::unique_ptr<CmptoLoaderThread> loader;
    std::unique_ptr<CmptoReaderThread> reader;
    std::unique_ptr<cmpto_j2k_dec_version_info> version;
    QMutex mutex;

private:
    // Jobs submitted and not yet released, so that the last holder's release completes their
    // frames before the context stops; guarded by jobsMutex.
    QMutex jobsMutex;
    QWaitCondition jobsDone;
    int jobsInFlight = 0;
};
