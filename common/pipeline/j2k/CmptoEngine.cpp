/*
 * Sets up one shared decoder context on a chosen device and passes jobs through it. The
 * constructor puts the device into contextConfig before it creates the context. decode() counts a
 * job, gives it to the loader and makes sure the reader thread runs; jobReleased() lowers the
 * count again. The destructor waits for that count to reach zero before it stops the context.
 */
#include "CmptoEngine.h"

#include "CmptoDecodeJob.h"
#include "CmptoLoaderThread.h"
#include "CmptoPlaneCheck.h"
#include "CmptoReaderThread.h"
#include "ComputingDeviceInfo.h"
#include "ComputingDeviceSelection.h"
#include "J2kDecoder.h"
#include "J2kLogging.h"

#include <QDebug>
#include <QMutexLocker>
#include <QWeakPointer>
#include <algorithm>
#include <exception>
#include <functional>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t deviceMemoryLimit = 1073741824;
// Each worker holds one image of some megabytes while it decodes: the bound keeps them few.
constexpr int maxCpuThreads = 16;

QMutex instanceMutex;
// Weak, so the engine goes with its last user and a later instance() call builds a new one.
QWeakPointer<CmptoEngine> sharedEngine;

// The key of the first preferred headless device, highest score first, that the decoder lists;
// else the decoder's first device.
template <class Key>
Key pickDevice(const std::vector<Key>& listed, const ComputingDeviceList& preferred,
               const std::function<Key(const ComputingDeviceInfo&)>& keyOf,
               const std::function<void(const QString&)>& say)
{
    for (const auto& device : preferred.headless().sortedByScore()) {
        const Key key = keyOf(*device);
        if (std::find(listed.begin(), listed.end(), key) != listed.end()) {
            say(QStringLiteral("    Using GPU at pci bus: ") + QString::fromStdString(device->pciBusId));
            return key;
        }
    }
    // listed must not be empty, since front() of an empty vector is undefined; both callers check
    // that first. This fallback logs no bus line.
    return listed.front();
}

} // namespace

CmptoEngine::CmptoEngine()
    : loader(std::make_unique<CmptoLoaderThread>(this))
    , reader(std::make_unique<CmptoReaderThread>(this))
{
    // A failure here or at context creation leaves context null, which decode() and the destructor
    // test before they use the reader or the context.
    if (cmpto_j2k_dec_ctx_cfg_create(&contextConfig) != 0) {
        contextConfig = nullptr;
        return;
    }
    version = std::make_unique<cmpto_j2k_dec_version_info>(*cmpto_j2k_dec_get_version());
    chooseDevice();
    if (cmpto_j2k_dec_ctx_cfg_set_img_limit(contextConfig, 0) != 0 ||
        cmpto_j2k_dec_ctx_create(contextConfig, &context) != 0) {
        context = nullptr;
        return;
    }
    // The second argument is 0 for full and 1 for half resolution. The half plane takes a quarter
    // of the bytes, 2097152 / 4 = 524288, as both sides are halved.
    loader->fullConfig = CmptoPlaneCheck::createDecodeConfig(context, 0);
    loader->fullPlaneBytes = 2097152;
    loader->halfConfig = CmptoPlaneCheck::createDecodeConfig(context, 1);
    loader->halfPlaneBytes = 524288;
}

CmptoEngine::~CmptoEngine()
{
    {
        // Frames handed to the engine are completed before it goes, or their consumers would
        // wait for them for ever.
        QMutexLocker lock(&jobsMutex);
        // Jobs may still be out after the reader's loop has ended; without a restart nothing would
        // bring the count down and the wait below would not end.
        if (jobsInFlight > 0 && context) {
            if (reader->loopEnded) {
                reader->wait();
                reader->loopEnded = false;
            }
            if (!reader->isRunning()) {
                reader->start(QThread::InheritPriority);
            }
        }
        while (jobsInFlight > 0) {
            // Waiting gives up jobsMutex, so that jobReleased() can get in; the loop checks the
            // count again after each wake-up.
            jobsDone.wait(&jobsMutex);
        }
    }
    if (context) {
        cmpto_j2k_dec_ctx_stop(context);
    }
    if (verbosity >= 2) {
        qCDebug(lcJ2k) << "CMPTO Context Stopped.";
    }
    // The reader thread must have ended before anything it could be using is destroyed. The decode
    // configs then go before the context they were made from, and the context's own config goes
    // last.
    reader->wait();
    if (loader->fullConfig) {
        cmpto_j2k_dec_cfg_destroy(loader->fullConfig);
    }
    if (loader->halfConfig) {
        cmpto_j2k_dec_cfg_destroy(loader->halfConfig);
    }
    if (context) {
        cmpto_j2k_dec_ctx_destroy(context);
    }
    if (contextConfig) {
        cmpto_j2k_dec_ctx_cfg_destroy(contextConfig);
    }
}

QSharedPointer<CmptoEngine> CmptoEngine::instance()
{
    // Held over both lookup and creation, or two threads could each find no engine and build one.
    QMutexLocker lock(&instanceMutex);
    QSharedPointer<CmptoEngine> engine = sharedEngine.toStrongRef();
    if (!engine) {
        engine = QSharedPointer<CmptoEngine>(new CmptoEngine);
        sharedEngine = engine;
    }
    return engine;
}

void CmptoEngine::decode(std::unique_ptr<CmptoDecodeJob> job)
{
    if (!job) {
        return;
    }
    QMutexLocker lock(&mutex);
    {
        QMutexLocker count(&jobsMutex);
        // Counted before loading, because the job may be finished and released before loadJob()
        // returns; counting afterwards could take the number from 0 to -1.
        ++jobsInFlight;
    }
    // Set before the job is handed over, since it may already be deleted when loadJob() returns.
    job->engine = this;
    loader->loadJob(std::move(job));
    if (!context) {
        return;
    }
    // A thread that is still winding down counts as running, so the start below would be skipped
    // and the new job left without a reader.
    if (reader->loopEnded) {
        // The loop has ended (or is ending): let it go before starting it again.
        reader->wait();
        reader->loopEnded = false;
    }
    if (!reader->isRunning()) {
        reader->start(QThread::InheritPriority);
    }
}

void CmptoEngine::jobReleased()
{
    QMutexLocker lock(&jobsMutex);
    --jobsInFlight;
    // Going from 2 to 1 wakes nobody; going from 1 to 0 releases the waiting destructor.
    if (jobsInFlight == 0) {
        jobsDone.wakeAll();
    }
}

void CmptoEngine::chooseDevice()
{
    const bool cpuAllowed = version && (reinterpret_cast<const uint8_t*>(version.get())[52] & 1u);
    chooseDevice(contextConfig, cpuAllowed, machineDeviceFacts());
}

CmptoEngine::DeviceFacts CmptoEngine::machineDeviceFacts()
{
    DeviceFacts facts;
    try {
        // If this throws, both facts keep their defaults; if the next line throws, the flag set
        // here stays.
        facts.separateComputeDevice = ComputingDeviceSelection::instance()->hasSeparateComputeDevice();
        facts.preferred = ComputingDeviceInfo::preferredDevices();
    } catch (const std::exception& error) {
        // Without a usable OpenCL platform there is no GPU to prefer.
        qCDebug(lcJ2k) << "Comprimato decoder: no compute devices:" << error.what();
    }
    return facts;
}

int CmptoEngine::cpuThreadsFor(int cores)
{
    // 0 cores give 1 thread, 8 give 8 and 64 give 16.
    return std::clamp(cores, 1, maxCpuThreads);
}

int CmptoEngine::coresPresent()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the CPUs this thread may run on, so a process pinned to 4 of 32 gets 4. The fallback
    // may return 0, which cpuThreadsFor() raises to 1.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        return CPU_COUNT(&set);
    }
    return int(std::thread::hardware_concurrency());
}

// Adds at most one device to cfg: the CPU if it is allowed and there is no separate compute
// device, else OpenCL, else CUDA, else the CPU if allowed. log may be null.
void CmptoEngine::chooseDevice(cmpto_j2k_dec_ctx_cfg* cfg, bool cpuAllowed, const DeviceFacts& facts, QStringList* log)
{
    const int cpuThreads = cpuThreadsFor(coresPresent());
    const std::function<void(const QString&)> say = [log](const QString& line) {
        qCDebug(lcJ2k).noquote() << line;
        if (log) {
            log->append(line);
        }
    };
    const QString cpuLine = QStringLiteral("Comprimato decoder: CPU, dedicated GPU is NOT found");
    if (!facts.separateComputeDevice && cpuAllowed) {
        say(cpuLine);
        cmpto_j2k_dec_ctx_cfg_add_cpu(cfg, cpuThreads, 0, 0);
        return;
    }

    std::vector<void*> openCl;
    int platforms = 0;
    if (cmpto_j2k_dec_opencl_get_platform_count(&platforms) != 0) {
        // A failed count is treated as no platforms, which leads on to CUDA.
        platforms = 0;
    }
    bool listing = true;
    for (int p = 0; p < platforms && listing; ++p) {
        cmpto_j2k_dec_opencl_platform_info platform{};
        if (cmpto_j2k_dec_opencl_get_platform_info(p, &platform) != 0) {
            break;
        }
        for (int d = 0; d < platform.device_count; ++d) {
            cmpto_j2k_dec_opencl_device_info device{};
            if (cmpto_j2k_dec_opencl_get_device_info(p, d, &device) != 0) {
                // Ends the listing for the remaining platforms too; devices found so far stay
                // candidates.
                listing = false;
                break;
            }
            if (device.usable) {
                openCl.push_back(device.device_id);
            }
        }
    }
    if (!openCl.empty()) {
        say(QStringLiteral("Comprimato decoder: OpenCL, dedicated GPU found"));
        void* device = pickDevice<void*>(
            openCl, facts.preferred, [](const ComputingDeviceInfo& info) { return static_cast<void*>(info.deviceId); },
            say);
        // The list mixes devices of several platforms and keeps only their handles, so the chosen
        // device is asked for its platform.
        cl_platform_id platform = nullptr;
        clGetDeviceInfo(static_cast<cl_device_id>(device), CL_DEVICE_PLATFORM, sizeof(platform), &platform, nullptr);
        cmpto_j2k_dec_ctx_cfg_add_opencl_device(cfg, platform, device, deviceMemoryLimit, 0);
        return;
    }

    std::vector<int> cuda;
    cmpto_j2k_dec_cuda_info info{};
    if (cmpto_j2k_dec_cuda_get_info(&info) == 0) {
        for (int d = 0; d < info.device_count; ++d) {
            cmpto_j2k_dec_cuda_device_info device{};
            if (cmpto_j2k_dec_cuda_get_device_info(d, &device) != 0) {
                break;
            }
            if (device.usable) {
                cuda.push_back(device.device_number);
            }
        }
    }
    if (!cuda.empty()) {
        say(QStringLiteral("Comprimato decoder: Cuda, dedicated GPU found"));
        // Matched by device number, where OpenCL devices are matched by handle.
        const int number = pickDevice<int>(
            cuda, facts.preferred, [](const ComputingDeviceInfo& device) { return int(device.cudaIndex); }, say);
        cmpto_j2k_dec_ctx_cfg_add_cuda_device(cfg, number, deviceMemoryLimit, 0);
        return;
    }
    // Reached when neither OpenCL nor CUDA listed a usable device. If the CPU is not allowed
    // either, cfg is left without a device.
    if (cpuAllowed) {
        say(cpuLine);
        cmpto_j2k_dec_ctx_cfg_add_cpu(cfg, cpuThreads, 0, 0);
    }
}
