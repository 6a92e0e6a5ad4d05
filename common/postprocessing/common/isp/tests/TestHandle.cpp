/*
 * Keeps "Dev" images in plain host memory and counts the transfers into them. The device context
 * gives each image context it creates a pointer to its own counter, and copyFrom raises that
 * counter once the source has filled the byte buffer. Direct writes, clones and initial data leave
 * the count alone. The handle builds its contexts, pool and R&D object once and returns the same
 * ones on every request, while its calls for algorithms, pipes and configurers throw.
 */
#include "TestHandle.h"

#include "AlgorithmContainerImpl.h"
#include "Context_CpuImpl.h"
#include "Exception.h"
#include "Format.h"
#include "ImageImpl.h"
#include "ImagePoolImpl.h"
#include "ImageSettingsImpl.h"
#include "RndFeaturesImpl.h"
#include "SettingsPoolImpl.h"
#include "TicketImpl.h"

#include <cstring>

using namespace IxaIsp;

namespace IxaIspTest {

// The byte vector starts zero-filled at the size the format reports, so a context created without
// data reads back as zeros.
DeviceImageContext::DeviceImageContext(const Format& format, uint32_t flags, int* uploads)
    : format(std::make_unique<Format>(format))
    , flags(flags)
    , bytes(format.byteSize())
    , uploads(uploads)
{
}

bool DeviceImageContext::canCopyFrom(const ImageContext& other) const
{
    // Another "Dev" context is refused too; clone and copyInto cover copies that start from one.
    return other.getTypeName() == "Cpu";
}

void DeviceImageContext::copyFrom(ImageContext& source)
{
    // The source writes through a raw pointer with no size check, so it must not deliver more than
    // format.byteSize() bytes. Counting comes last, so a read that throws is not counted.
    source.read(bytes.data());
    ++*uploads;
}

void DeviceImageContext::copyTo(ImageContext&)
{
    throw Exceptions::NotSupported();
}

void DeviceImageContext::read(void* destination)
{
    std::memcpy(destination, bytes.data(), bytes.size());
}

void DeviceImageContext::write(const void* source)
{
    std::memcpy(bytes.data(), source, bytes.size());
}

const Format& DeviceImageContext::getFormat() const
{
    return *format;
}

std::shared_ptr<ImageContext> DeviceImageContext::clone()
{
    // The copy gets its own format and pixels but shares the counter, so uploads into either one
    // add to the same total.
    auto copy = std::make_shared<DeviceImageContext>(*format, flags, uploads);
    copy->bytes = bytes;
    return copy;
}

void DeviceImageContext::copyInto(const std::shared_ptr<ImageContext>& target)
{
    // This goes through the target's write, so it works although copyTo throws, and it leaves the
    // upload count unchanged. The buffer must hold as many bytes as the target's write takes.
    target->write(bytes.data());
}

void DeviceImageContext::clear()
{
    std::fill(bytes.begin(), bytes.end(), 0);
}

std::shared_ptr<Image> DeviceContext::createImage(const Format&, const void*, uint32_t)
{
    throw Exceptions::NotImplemented();
}

std::shared_ptr<ImageContext> DeviceContext::createImageContext(const Format& format, const void* data, uint32_t flags)
{
    // Checked before construction, because the constructor sizes its buffer from the format.
    if (!format.isValid()) {
        throw Exceptions::InvalidArg("Invalid image format");
    }
    auto context = std::make_shared<DeviceImageContext>(format, flags, &uploads);
    // Initial data goes through write, so creating a context with data and then calling copyFrom
    // once gives a count of 1, not 2.
    if (data != nullptr) {
        context->write(data);
    }
    return context;
}

std::shared_ptr<DataTransfer> DeviceContext::getDataTransfer()
{
    throw Exceptions::NotSupported();
}

std::shared_ptr<Compiler> DeviceContext::getCompiler()
{
    throw Exceptions::NotSupported();
}

void DeviceContext::setPrecompiledSource(const char*, size_t)
{
    throw Exceptions::NotSupported();
}

TestHandle::TestHandle()
    : device(std::make_shared<DeviceContext>(this))
    , pool(std::make_shared<ImagePoolImpl>(this))
    , rnd(std::make_shared<RndFeaturesImpl>())
{
    contexts["Cpu"] = std::make_shared<Context_CpuImpl>(this);
    // The map and the device member share one object, so uploads made through getContext("Dev")
    // show up in device->uploads.
    contexts["Dev"] = device;
}

TestHandle::~TestHandle() = default;

std::shared_ptr<Context> TestHandle::getContext(const std::string& typeName)
{
    auto found = contexts.find(typeName);
    if (found == contexts.end()) {
        throw Exceptions::NotFound("Context %s not found", typeName.c_str());
    }
    return found->second;
}

std::shared_ptr<PipeConfigurer> TestHandle::getPipeConfigurer(const std::string&)
{
    throw Exceptions::NotImplemented();
}

std::shared_ptr<ImagePool> TestHandle::getImagePool()
{
    return pool;
}

std::shared_ptr<RndFeatures> TestHandle::getRndFeatures()
{
    return rnd;
}

std::shared_ptr<Algorithm> TestHandle::createAlgorithm(const std::string&)
{
    throw Exceptions::NotImplemented();
}

std::shared_ptr<Pipe> TestHandle::createPipe(const std::string&)
{
    throw Exceptions::NotImplemented();
}

std::shared_ptr<PipeConfigurer> TestHandle::createPipeConfigurer(const std::string&)
{
    throw Exceptions::NotImplemented();
}

std::shared_ptr<Image> TestHandle::createImage(bool pooled)
{
    auto image = std::make_shared<ImageImpl>(this);
    if (!pooled) {
        return image;
    }
    // Callers get whatever the pool returns for the new image, so use this result rather than
    // assuming it is the plain image.
    return pool->add(image);
}

std::shared_ptr<SettingsPool> TestHandle::createSettingsPool()
{
    return std::make_shared<SettingsPoolImpl>(this);
}

std::shared_ptr<ImageSettings> TestHandle::createImageSettings()
{
    return std::make_shared<ImageSettingsImpl>(this);
}

std::shared_ptr<Ticket> TestHandle::createTicket()
{
    return std::make_shared<TicketImpl>();
}

std::shared_ptr<AlgorithmContainer> TestHandle::createAlgorithmContainer()
{
    return std::make_shared<AlgorithmContainerImpl>();
}

} // namespace IxaIspTest
