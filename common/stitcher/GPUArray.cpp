/*
 * Chooses the devices to stitch on, keeps an OpenCL context and a Kernels set for each under the
 * same index, and copies images between them through host memory. Index 0 is the main device and
 * works in the caller's shared context; the others get contexts of their own. initialize first
 * releases what an earlier call left, then fills both lists, and createCopyImage2D takes its GPU
 * numbers as indexes into them.
 */
#include "GPUArray.h"

#include "ComputingDeviceInfo.h"
#include "ImageFormatMapping.h"
#include "ResourceManager.h"
#include "StitcherException.h"
#include "StitcherLogging.h"
#include "StitcherParameters.h"

#include <QDebug>
#include <QElapsedTimer>
#include <algorithm>
#include <vector>

namespace {

// Compares ids rather than list entries, as one device can come from two separate queries. A
// device id belongs to its platform, so both have to match.
bool sameDevice(const ComputingDeviceList::Device& a, const ComputingDeviceList::Device& b)
{
    return a->deviceId == b->deviceId && a->platformId == b->platformId;
}

// A rough rank, widened to 64 bits before the multiplication so the product is not cut at 32. 40
// units at a clock of 1500 give 60000 and rank above 16 units at 2500 with 40000.
uint64_t power(const ComputingDeviceList::Device& device)
{
    return static_cast<uint64_t>(device->computeUnits) * device->clock;
}

std::vector<ComputingDeviceList::Device> byPower(std::vector<ComputingDeviceList::Device> devices)
{
    // The stable sort keeps devices of equal rank in the order of their list.
    std::stable_sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) { return power(a) > power(b); });
    return devices;
}

std::vector<ComputingDeviceList::Device> entries(const ComputingDeviceList& list)
{
    std::vector<ComputingDeviceList::Device> result;
    for (const auto& device : list) {
        result.push_back(device);
    }
    return result;
}

} // namespace

ComputingDeviceList GPUArray::chooseDevices(const ComputingDeviceList& contextDevices,
                                            const ComputingDeviceList& preferred, const StitcherParameters& parameters)
{
    const std::vector<ComputingDeviceList::Device> known = entries(contextDevices);
    // The shared context must hold a device the list knows; the main GPU works in it.
    checkStitcherCondition(!known.empty(), QStringLiteral("GPUArray::initialize"));
    // The first device with a display wins; without one, the context's first device is main.
    ComputingDeviceList::Device main = known.front();
    for (const auto& device : known) {
        if (device->displayConnected) {
            main = device;
            break;
        }
    }
    std::vector<ComputingDeviceList::Device> candidates;
    if (parameters.useContextDevices) {
        candidates = known;
    } else {
        // The shift by 30 drops fractions of a GiB, so a device that reports 7.9 GiB counts as 7
        // and misses the floor of 8. The floor applies only to the preferred list: context devices
        // and the main one are taken whatever their memory.
        const uint64_t leastGiB = parameters.smoothseams ? 8 : 1;
        for (const auto& device : entries(preferred)) {
            if ((device->globalMemSize >> 30) >= leastGiB) {
                candidates.push_back(device);
            }
        }
        candidates = byPower(candidates);
    }
    candidates = byPower(candidates);
    // The main device leads whatever its rank, and is skipped among the candidates so that it does
    // not get a second context and kernel set.
    std::vector<ComputingDeviceList::Device> chosen{main};
    for (const auto& device : candidates) {
        if (!sameDevice(device, main)) {
            chosen.push_back(device);
        }
    }
    // A maxgpus below 1 counts as 1, so the main device remains in any case. The cut takes the
    // weakest first: with four devices and a maxgpus of 2, the main one and the strongest other
    // stay.
    chosen.resize(std::min<size_t>(chosen.size(), static_cast<size_t>(std::max(parameters.maxgpus, 1))));
    return ComputingDeviceList(chosen);
}

void GPUArray::initialize(cl_context sharedContext, StitcherParameters* parameters)
{
    // Without this, a second call would append behind the old entries and index 0 would still be
    // the earlier main device.
    release();
    // The preferred devices are not queried when the context's own are to be used, since
    // chooseDevices does not read that list then.
    const ComputingDeviceList chosen = chooseDevices(
        ComputingDeviceInfo::devicesOfContext(sharedContext),
        parameters->useContextDevices ? ComputingDeviceList() : ComputingDeviceInfo::preferredDevices(), *parameters);
    if (parameters->debug) {
        printDevices(chosen);
    }
    int index = 0;
    for (const auto& device : chosen) {
        cl_context context = nullptr;
        if (index == 0) {
            // The extra reference lets release drop each context in the same way while the
            // caller's own reference stays intact.
            clRetainContext(sharedContext);
            context = sharedContext;
        } else {
            context = Kernels::createContext(device->deviceId);
        }
        contexts.append(context);
        ResourceManager::setMemoryLimit(context, device->deviceId);
        ++index;
    }
    index = 0;
    for (const auto& device : chosen) {
        // Appended before init, so that release frees a set whose build failed.
        kernels.append(new Kernels());
        kernels.last()->init(contexts[index], device->deviceId, parameters->debug, nullptr);
        ++index;
    }
}

void GPUArray::release()
{
    // The sets go before the contexts they were built in. Both lists are cleared afterwards, so a
    // repeated call finds nothing to release twice.
    for (Kernels* set : kernels) {
        delete set;
    }
    kernels.clear();
    for (cl_context context : contexts) {
        clReleaseContext(context);
    }
    contexts.clear();
}

void GPUArray::finish()
{
    for (Kernels* set : kernels) {
        set->finish();
    }
}

bool GPUArray::hasMultipleContexts() const
{
    // With no sets the loop body does not run, so first() is not called on an empty list and the
    // answer is false.
    for (Kernels* set : kernels) {
        if (set->context != kernels.first()->context) {
            return true;
        }
    }
    return false;
}

// Reads the image into host memory, repacks it if the two contexts hold the format differently,
// and writes it to a new image in the target's context. The new image belongs to the caller. Both
// GPU numbers are checked before they index the list.
cl_mem GPUArray::createCopyImage2D(int fromGpu, int toGpu, cl_mem image, cl_image_format format, size_t width,
                                   size_t height, void* hostBuffer)
{
    QElapsedTimer timer;
    timer.start();
    checkStitcherCondition(fromGpu >= 0 && fromGpu < kernels.size() && toGpu >= 0 && toGpu < kernels.size(),
                           QStringLiteral("GPUArray::createCopyImage2D"));
    Kernels* from = kernels[fromGpu];
    Kernels* to = kernels[toGpu];
    // A copy within one context is only logged, not refused; the caller still gets a separate
    // image.
    if (from->context == to->context) {
        qCDebug(lcStitcher) << "WARNING: copying image between same context, unnecessary copy ?";
    }
    cl_int status = CL_SUCCESS;
    cl_mem copy = ResourceManager::createImage2D(to->context, CL_MEM_READ_WRITE, &format, width, height, 0, nullptr,
                                                 &status, QStringLiteral("GPUArray::createCopyImage2D"));
    // A format the device lacks is held wider than the caller's count of bytes, so the caller's
    // staging memory is used only when the image is held as asked.
    const cl_image_format sourceMade = ImageFormatMapping::madeFormat(from->context, format);
    const cl_image_format targetMade = ImageFormatMapping::madeFormat(to->context, format);
    const auto same = [](const cl_image_format& a, const cl_image_format& b) {
        return a.image_channel_order == b.image_channel_order && a.image_channel_data_type == b.image_channel_data_type;
    };
    const bool asAsked = same(sourceMade, format) && same(targetMade, format);
    std::vector<uint8_t> own;
    void* staging = hostBuffer;
    if (staging == nullptr || !asAsked) {
        // Sized by the format the source is really held in, since that is what the read delivers.
        // If a 100 x 50 image asked for as two half floats were held as four, the read would fill
        // 40000 bytes where the caller reckoned with 20000.
        own.resize(ResourceManager::imageBytes(width, height, &sourceMade));
        staging = own.data();
    }
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {width, height, 1};
    checkStitcherError(
        clEnqueueReadImage(from->transferQueue, image, CL_TRUE, origin, region, 0, 0, staging, 0, nullptr, nullptr),
        QStringLiteral("GPUArray::createCopyImage2D"), QString());
    // Declared outside the block because staging may point into it until the write is done. The
    // requested format is the middle step: unpack leads from the source's layout to it, pack from
    // there to the target's. When both sides hold the image alike, even if wider than asked, the
    // bytes pass through unchanged.
    std::vector<uint8_t> repacked;
    if (!same(sourceMade, targetMade)) {
        const std::vector<uint8_t> plain = ImageFormatMapping::unpack(format, sourceMade, width, height, staging);
        repacked = ImageFormatMapping::pack(format, targetMade, width, height, 0, plain.data());
        staging = repacked.data();
    }
    // Blocking, as the local staging vectors are freed on return.
    checkStitcherError(
        clEnqueueWriteImage(to->transferQueue, copy, CL_TRUE, origin, region, 0, 0, staging, 0, nullptr, nullptr),
        QStringLiteral("GPUArray::createCopyImage2D"), QString());
    qCDebug(lcStitcher) << "GPUArray::createCopyImage2D took: " << timer.elapsed() << " ms "
                        << "width: " << width << " , height: " << height;
    return copy;
}

void GPUArray::printDevices(const ComputingDeviceList& devices)
{
    qCDebug(lcStitcher).noquote() << "Stitcher will use following GPUs (first is the main):";
    for (const auto& device : devices) {
        qCDebug(lcStitcher).noquote() << QStringLiteral("  - %1, OpenCL: 0x%2, display: %3, pci: %4")
                                             .arg(QString::fromStdString(device->deviceName))
                                             .arg(reinterpret_cast<quintptr>(device->deviceId), 0, 16)
                                             .arg(device->displayConnected ? 1 : 0)
                                             .arg(QString::fromStdString(device->pciBusId));
    }
}

bool GPUArray::largeMemoryDeviceAvailable(bool required, bool useContextDevices)
{
    // Tested here as well as in the overload, so that the devices are not queried when the answer
    // does not depend on them.
    if (!required || useContextDevices) {
        return true;
    }
    return largeMemoryDeviceAvailable(required, useContextDevices, ComputingDeviceInfo::preferredDevices());
}

bool GPUArray::largeMemoryDeviceAvailable(bool required, bool useContextDevices, const ComputingDeviceList& preferred)
{
    if (!required || useContextDevices) {
        return true;
    }
    for (const auto& device : preferred) {
        // The same floor and rounding as in chooseDevices with smoothseams set, so true means that
        // at least one preferred device would pass there. An empty list gives false.
        if ((device->globalMemSize >> 30) >= 8) {
            return true;
        }
    }
    return false;
}
