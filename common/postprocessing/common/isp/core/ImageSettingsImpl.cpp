/*
 * Holds a global settings pool and named algorithm pools, and moves them to and from one JSON
 * document. Export collects the non-empty pools and the format in a temporary pool and saves that.
 * Import loads the document into a temporary pool and keeps clones of its parts. Getters and
 * setters share the pools with the caller, whereas clone copies each of them.
 */
#include "ImageSettingsImpl.h"

#include "Exception.h"
#include "Handle.h"
#include "ImageJson.h"
#include "SettingsPoolImpl.h"

namespace IxaIsp {

ImageSettings::~ImageSettings() = default;

ImageSettingsImpl::ImageSettingsImpl(Handle* handle)
    : handle(handle)
    , global(handle->createSettingsPool())
{
}

ImageSettingsImpl::~ImageSettingsImpl() = default;

bool ImageSettingsImpl::hasAlgorithmSettings(const std::string& name)
{
    return algorithmSettings.count(name) != 0;
}

std::shared_ptr<SettingsPool> ImageSettingsImpl::getAlgorithmSettings(const std::string& name)
{
    auto found = algorithmSettings.find(name);
    if (found == algorithmSettings.end()) {
        // A missing name is an error, not an empty pool; hasAlgorithmSettings lets a caller check
        // first.
        throw Exceptions::NotFound();
    }
    return found->second;
}

void ImageSettingsImpl::setAlgorithmSettings(const std::string& name, const std::shared_ptr<SettingsPool>& pool)
{
    // Null is refused here because exportJson and clone dereference every stored pool without
    // checking.
    if (!pool) {
        throw Exceptions::InvalidArg("Empty settings pool for %s", name.c_str());
    }
    algorithmSettings[name] = pool;
}

std::shared_ptr<SettingsPool> ImageSettingsImpl::getGlobal()
{
    return global;
}

void ImageSettingsImpl::setGlobal(const std::shared_ptr<SettingsPool>& pool)
{
    if (!pool) {
        throw Exceptions::InvalidArg("Empty global settings pool");
    }
    global = pool;
}

void ImageSettingsImpl::exportJson(const Format& format, uint32_t flags, std::ostream& stream)
{
    std::shared_ptr<SettingsPool> output = handle->createSettingsPool();
    // Empty pools are left out of the document; importJson accepts a missing "global" or
    // "algorithms" member.
    if (global->size() != 0) {
        global->getImpl().exportImages();
        output->setPool("global", global);
    }
    // Written directly into the document under the key that importJson reads the format from.
    writeFormatJson(format, flags, (*output->getImpl().getDocument())["format"]);
    std::shared_ptr<SettingsPool> algorithms = handle->createSettingsPool();
    for (const auto& entry : algorithmSettings) {
        if (entry.second->size() != 0) {
            entry.second->getImpl().exportImages();
            algorithms->setPool(entry.first, entry.second);
        }
    }
    if (algorithms->size() != 0) {
        output->setPool("algorithms", algorithms);
    }
    output->save(stream);
}

void ImageSettingsImpl::importJson(std::istream& stream, Format& format, uint32_t& flags)
{
    SettingsPoolImpl input(handle, nullptr, true);
    input.load(stream);

    std::shared_ptr<SettingsPoolImpl> view;
    if (input.tryGetPoolImpl("global", view)) {
        // The input pool lives only for this call, so a clone is what gets kept.
        global = view->clone();
    } else {
        // A document without global settings resets them to an empty pool, so earlier values do
        // not linger.
        global = handle->createSettingsPool();
    }
    view.reset();

    readFormatJson((*input.getDocument())["format"], format, flags);

    std::shared_ptr<SettingsPoolImpl> algorithms;
    if (input.tryGetPoolImpl("algorithms", algorithms)) {
        for (const auto& member : algorithms->getDocument()->items()) {
            std::shared_ptr<SettingsPoolImpl> pool = algorithms->getPoolImpl(member.key());
            // Replaces the pool of the same name; algorithm pools that the document does not
            // mention stay as they are.
            setAlgorithmSettings(member.key(), pool->clone());
        }
    }
}

std::shared_ptr<ImageSettings> ImageSettingsImpl::clone()
{
    auto copy = std::make_shared<ImageSettingsImpl>(handle);
    // Takes the place of the empty global pool that the constructor has just made.
    copy->global = global->clone();
    for (const auto& entry : algorithmSettings) {
        copy->algorithmSettings[entry.first] = entry.second->clone();
    }
    return copy;
}

} // namespace IxaIsp
