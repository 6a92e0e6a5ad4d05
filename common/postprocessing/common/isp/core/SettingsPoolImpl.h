/*
 * A settings container that joins JSON data with values JSON cannot hold. It owns its document or
 * works on a borrowed one, and the methods go through the same pointer in both cases. Callers
 * write with set, read with tryGet or the getters, and turn the pool into text and back with save
 * and load. Nested pools are also available under the concrete type, which lets a caller reach
 * their JSON without a cast.
 */
#pragma once

#include "Format.h"
#include "SettingsPool.h"

#include <map>
#include <nlohmann/json.hpp>

namespace IxaIsp {

// One pool or a view on a member of another pool's document. No lock: a pool and its views are
// used by one thread at a time; a view must not outlive the pool whose document it points into.
class SettingsPoolImpl : public SettingsPool
{
public:
    // A null document makes the pool create its own. A borrowed one must stay at the same address
    // for as long as the pool exists.
    explicit SettingsPoolImpl(Handle* handle, nlohmann::json* document = nullptr, bool releaseImagesOnDestroy = false);
    ~SettingsPoolImpl() override;
    // A memberwise copy would leave `document` pointing at JSON that the source owns; clone gives
    // an independent pool instead.
    SettingsPoolImpl(const SettingsPoolImpl&) = delete;
    SettingsPoolImpl& operator=(const SettingsPoolImpl&) = delete;

    using SettingsPool::set;
    void set(const std::string& key, const std::shared_ptr<SettingsPool>& value) override;
    void set(const std::string& key, const std::shared_ptr<void>& value) override;
    void set(const std::string& key, void* value) override;
    void set(const std::string& key, bool value) override;
    void set(const std::string& key, const std::string& value) override;
    void set(const std::string& key, const Format& value) override;
    void set(const std::string& key, const std::shared_ptr<Image>& value) override;
    void set(const std::string& key, float value) override;
    void set(const std::string& key, int value) override;

    void setInt(const std::string& key, int value) override;
    void setFloat(const std::string& key, float value) override;
    void setImage(const std::string& key, const std::shared_ptr<Image>& value) override;
    void setFormat(const std::string& key, const Format& value) override;
    void setString(const std::string& key, const std::string& value) override;
    void setBool(const std::string& key, bool value) override;
    void setPointer(const std::string& key, void* value) override;
    void setObject(const std::string& key, const std::shared_ptr<void>& value) override;
    void setPool(const std::string& key, const std::shared_ptr<SettingsPool>& value) override;

    // The type of value picks the store: void* searches pointers, shared_ptr<void> objects, Image
    // images, and the others the document. When the result is false, value is unchanged.
    bool tryGet(const std::string& key, std::shared_ptr<SettingsPool>& value) override;
    bool tryGet(const std::string& key, std::shared_ptr<void>& value) override;
    bool tryGet(const std::string& key, void*& value) override;
    bool tryGet(const std::string& key, bool& value) override;
    bool tryGet(const std::string& key, std::string& value) override;
    bool tryGet(const std::string& key, std::shared_ptr<Image>& value) override;
    bool tryGet(const std::string& key, float& value) override;
    bool tryGet(const std::string& key, int& value) override;

    // For each type, the form without a default throws NotFound where the other returns the
    // default.
    int getInt(const std::string& key, int defaultValue) override;
    int getInt(const std::string& key) override;
    float getFloat(const std::string& key, float defaultValue) override;
    float getFloat(const std::string& key) override;
    std::shared_ptr<Image> getImage(const std::string& key, const std::shared_ptr<Image>& defaultValue) override;
    std::shared_ptr<Image> getImage(const std::string& key) override;
    std::string getString(const std::string& key, const std::string& defaultValue) override;
    std::string getString(const std::string& key) override;
    bool getBool(const std::string& key, bool defaultValue) override;
    bool getBool(const std::string& key) override;
    void* getPointer(const std::string& key, void* defaultValue) override;
    void* getPointer(const std::string& key) override;
    std::shared_ptr<void> getObject(const std::string& key, const std::shared_ptr<void>& defaultValue) override;
    std::shared_ptr<void> getObject(const std::string& key) override;
    std::shared_ptr<SettingsPool> getPool(const std::string& key,
                                          const std::shared_ptr<SettingsPool>& defaultValue) override;
    std::shared_ptr<SettingsPool> getPool(const std::string& key) override;

    bool contains(const std::string& key) override;
    bool hasValue(const std::string& key) override;
    bool remove(const std::string& key) override;
    Handle* getHandle() override;
    uint64_t size() override;
    void save(std::ostream& stream) override;
    void load(std::istream& stream) override;
    void clear() override;
    std::shared_ptr<SettingsPool> clone() override;
    SettingsPoolImpl& getImpl() override;
    const SettingsPoolImpl& getImpl() const override;

    void exportImages();
    void importImages();
    // The JSON lacks images that were set since the last exportImages, so call that first if they
    // matter.
    nlohmann::json* getDocument() const;
    bool tryGetPoolImpl(const std::string& key, std::shared_ptr<SettingsPoolImpl>& value);
    std::shared_ptr<SettingsPoolImpl> getPoolImpl(const std::string& key);

private:
    struct ImageEntry
    {
        // Null when only a format was set for the key.
        std::shared_ptr<Image> image;
        Format format;
    };

    const nlohmann::json* member(const std::string& key) const;
    // Defined in the .cpp, so only code there can instantiate it.
    template <class T>
    T getOrThrow(const std::string& key);

    // Not owned. It has to outlive the pool, because decoding images and creating them from a
    // format go through it.
    Handle* handle;
    // Empty when the document is borrowed.
    std::unique_ptr<nlohmann::json> ownedDocument;
    // Points at ownedDocument's JSON or at the borrowed one, and is not null once the constructor
    // is done.
    nlohmann::json* document;
    bool ownsDocument;
    // Handed on to the views made from this pool, but not to its clones.
    bool releaseImagesOnDestroy;
    // An imported image is here and in the document; one passed to set is only here until an
    // export.
    std::map<std::string, ImageEntry> images;
    std::map<std::string, void*> pointers;
    // Shares ownership, unlike pointers, whose targets the pool never deletes.
    std::map<std::string, std::shared_ptr<void>> objects;
};

} // namespace IxaIsp
