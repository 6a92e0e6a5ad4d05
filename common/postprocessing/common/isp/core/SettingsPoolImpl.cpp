/*
 * Keeps keyed values in two kinds of store: numbers, strings, booleans and nested pools go into a
 * JSON document, while images, raw pointers and shared objects go into maps beside it. A set
 * overload removes the key before storing, so a value can change its kind. The tryGet overloads
 * check the stored type and write their output only on success; the getters build on them and
 * either return a default or throw NotFound. Images cross between the stores in importImages,
 * which runs on load and over a borrowed document, and in exportImages, which save runs before
 * writing.
 */
#include "SettingsPoolImpl.h"

#include "Context.h"
#include "Context_Cpu.h"
#include "Exception.h"
#include "Handle.h"
#include "Image.h"
#include "ImageJson.h"

#include <cmath>

namespace IxaIsp {

SettingsPool::~SettingsPool() = default;

// Without a borrowed document the pool creates its own, which starts as JSON null and becomes an
// object at the first write through operator[]. A borrowed document has its image members decoded
// at once, so building a view costs work for each image directly inside it.
SettingsPoolImpl::SettingsPoolImpl(Handle* handle, nlohmann::json* borrowed, bool releaseImagesOnDestroy)
    : handle(handle)
    , document(borrowed)
    , ownsDocument(borrowed == nullptr)
    , releaseImagesOnDestroy(releaseImagesOnDestroy)
{
    if (ownsDocument) {
        ownedDocument = std::make_unique<nlohmann::json>();
        document = ownedDocument.get();
    } else {
        importImages();
    }
}

SettingsPoolImpl::~SettingsPoolImpl()
{
    if (releaseImagesOnDestroy) {
        // This reaches each image still held, even one that other shared_ptr owners are using.
        // Format-only entries have no image and are skipped.
        for (auto& entry : images) {
            if (entry.second.image) {
                entry.second.image->releaseContexts();
            }
        }
        clear();
    }
}

// Null means that the key is absent or that the document is not an object. A member holding JSON
// null still gives a non-null result, so the tryGet overloads check the type themselves.
const nlohmann::json* SettingsPoolImpl::member(const std::string& key) const
{
    if (!document->is_object()) {
        return nullptr;
    }
    auto found = document->find(key);
    return found == document->end() ? nullptr : &*found;
}

// ---- set ----

void SettingsPoolImpl::set(const std::string& key, const std::shared_ptr<SettingsPool>& value)
{
    remove(key);
    // The JSON is deep-copied, so later changes to the source pool do not show up here. A null
    // pool is stored as JSON null, which contains reports but tryGetPoolImpl rejects.
    nlohmann::json copy = value ? *value->getImpl().getDocument() : nlohmann::json();
    (*document)[key] = std::move(copy);
}

// The pool becomes a co-owner of the object. Its type is lost here, so a reader has to cast back
// to the type that was stored.
void SettingsPoolImpl::set(const std::string& key, const std::shared_ptr<void>& value)
{
    remove(key);
    objects[key] = value;
}

// Stores the bare address, so the caller keeps the target alive. Null is stored too: tryGet then
// succeeds with null, while hasValue returns false.
void SettingsPoolImpl::set(const std::string& key, void* value)
{
    remove(key);
    pointers[key] = value;
}

void SettingsPoolImpl::set(const std::string& key, bool value)
{
    remove(key);
    (*document)[key] = value;
}

void SettingsPoolImpl::set(const std::string& key, const std::string& value)
{
    remove(key);
    (*document)[key] = value;
}

void SettingsPoolImpl::set(const std::string& key, const Format& value)
{
    remove(key);
    images[key] = ImageEntry{nullptr, value};
}

void SettingsPoolImpl::set(const std::string& key, const std::shared_ptr<Image>& value)
{
    // Checking before remove leaves the key's earlier value in place when the call is rejected.
    if (!value) {
        throw Exceptions::InvalidArg("Empty image for key %s", key.c_str());
    }
    remove(key);
    images[key] = ImageEntry{value, value->getFormat()};
}

void SettingsPoolImpl::set(const std::string& key, float value)
{
    remove(key);
    // JSON has no notation for infinity or NaN, so these become null; tryGet then fails on the key
    // and getFloat returns the caller's default.
    if (std::isfinite(value)) {
        (*document)[key] = static_cast<double>(value);
    } else {
        (*document)[key] = nullptr;
    }
}

void SettingsPoolImpl::set(const std::string& key, int value)
{
    remove(key);
    (*document)[key] = value;
}

// The named setters fix the stored type, whereas set leaves it to overload resolution:
// setFloat(key, 1) stores 1.0, but set(key, 1) stores an integer.
void SettingsPoolImpl::setInt(const std::string& key, int value)
{
    set(key, value);
}

void SettingsPoolImpl::setFloat(const std::string& key, float value)
{
    set(key, value);
}

void SettingsPoolImpl::setImage(const std::string& key, const std::shared_ptr<Image>& value)
{
    set(key, value);
}

void SettingsPoolImpl::setFormat(const std::string& key, const Format& value)
{
    set(key, value);
}

void SettingsPoolImpl::setString(const std::string& key, const std::string& value)
{
    set(key, value);
}

void SettingsPoolImpl::setBool(const std::string& key, bool value)
{
    set(key, value);
}

void SettingsPoolImpl::setPointer(const std::string& key, void* value)
{
    set(key, value);
}

void SettingsPoolImpl::setObject(const std::string& key, const std::shared_ptr<void>& value)
{
    set(key, value);
}

void SettingsPoolImpl::setPool(const std::string& key, const std::shared_ptr<SettingsPool>& value)
{
    set(key, value);
}

// ---- tryGet ----

bool SettingsPoolImpl::tryGetPoolImpl(const std::string& key, std::shared_ptr<SettingsPoolImpl>& value)
{
    if (!document->is_object()) {
        return false;
    }
    auto found = document->find(key);
    if (found == document->end() || !found->is_object()) {
        return false;
    }
    // The view points at the member itself, so scalars written through it land in this pool's
    // document at once. Images set on it stay in the view's own map until its exportImages or save
    // runs, and pointers and objects never leave the view.
    value = std::make_shared<SettingsPoolImpl>(handle, &*found, releaseImagesOnDestroy);
    return true;
}

std::shared_ptr<SettingsPoolImpl> SettingsPoolImpl::getPoolImpl(const std::string& key)
{
    std::shared_ptr<SettingsPoolImpl> view;
    if (!tryGetPoolImpl(key, view)) {
        throw Exceptions::NotFound("Key not found: %s", key.c_str());
    }
    return view;
}

bool SettingsPoolImpl::tryGet(const std::string& key, std::shared_ptr<SettingsPool>& value)
{
    // A shared_ptr to the base type cannot bind to tryGetPoolImpl's output parameter, hence the
    // local.
    std::shared_ptr<SettingsPoolImpl> view;
    if (!tryGetPoolImpl(key, view)) {
        return false;
    }
    value = view;
    return true;
}

bool SettingsPoolImpl::tryGet(const std::string& key, std::shared_ptr<void>& value)
{
    auto found = objects.find(key);
    if (found == objects.end()) {
        return false;
    }
    value = found->second;
    return true;
}

bool SettingsPoolImpl::tryGet(const std::string& key, void*& value)
{
    auto found = pointers.find(key);
    if (found == pointers.end()) {
        return false;
    }
    value = found->second;
    return true;
}

bool SettingsPoolImpl::tryGet(const std::string& key, bool& value)
{
    const nlohmann::json* m = member(key);
    // Nothing is converted: a stored 1 is not a boolean, and the call fails.
    if (m == nullptr || !m->is_boolean()) {
        return false;
    }
    value = m->get<bool>();
    return true;
}

bool SettingsPoolImpl::tryGet(const std::string& key, std::string& value)
{
    const nlohmann::json* m = member(key);
    if (m == nullptr || !m->is_string()) {
        return false;
    }
    value = m->get<std::string>();
    return true;
}

bool SettingsPoolImpl::tryGet(const std::string& key, std::shared_ptr<Image>& value)
{
    auto found = images.find(key);
    if (found == images.end()) {
        return false;
    }
    if (found->second.image) {
        value = found->second.image;
        return true;
    }
    if (!found->second.format.isValid()) {
        return false;
    }
    // The result is not kept in the entry, so createImage runs again on each call for a key that
    // has only a format.
    value = handle->getContext(Context_Cpu::typeName())->createImage(found->second.format, nullptr, 0);
    return true;
}

bool SettingsPoolImpl::tryGet(const std::string& key, float& value)
{
    const nlohmann::json* m = member(key);
    // Integers count as numbers, so a stored 3 reads as 3.0f. The reverse fails: the int overload
    // rejects a stored 3.0.
    if (m == nullptr || !m->is_number()) {
        return false;
    }
    value = m->get<float>();
    return true;
}

bool SettingsPoolImpl::tryGet(const std::string& key, int& value)
{
    const nlohmann::json* m = member(key);
    if (m == nullptr || !m->is_number_integer()) {
        return false;
    }
    // The JSON parser stores non-negative integers as unsigned, so both forms occur. Only the low
    // 32 bits survive, without an error: 4294967295 reads as -1 and 4294967296 as 0.
    value = m->is_number_unsigned() ? static_cast<int>(static_cast<int32_t>(m->get<uint64_t>()))
                                    : static_cast<int>(static_cast<int32_t>(m->get<int64_t>()));
    return true;
}

// ---- getters ----

template <class T>
T SettingsPoolImpl::getOrThrow(const std::string& key)
{
    T value{};
    // T selects the tryGet overload. A member of the wrong type fails just like an absent one, so
    // both give the same message.
    if (!tryGet(key, value)) {
        throw Exceptions::NotFound("Key not found: %s", key.c_str());
    }
    return value;
}

int SettingsPoolImpl::getInt(const std::string& key, int defaultValue)
{
    // The default doubles as the output, and a failed tryGet leaves it alone, so the result need
    // not be checked.
    tryGet(key, defaultValue);
    return defaultValue;
}

int SettingsPoolImpl::getInt(const std::string& key)
{
    return getOrThrow<int>(key);
}

float SettingsPoolImpl::getFloat(const std::string& key, float defaultValue)
{
    tryGet(key, defaultValue);
    return defaultValue;
}

float SettingsPoolImpl::getFloat(const std::string& key)
{
    return getOrThrow<float>(key);
}

std::shared_ptr<Image> SettingsPoolImpl::getImage(const std::string& key, const std::shared_ptr<Image>& defaultValue)
{
    std::shared_ptr<Image> value = defaultValue;
    tryGet(key, value);
    return value;
}

std::shared_ptr<Image> SettingsPoolImpl::getImage(const std::string& key)
{
    return getOrThrow<std::shared_ptr<Image>>(key);
}

std::string SettingsPoolImpl::getString(const std::string& key, const std::string& defaultValue)
{
    std::string value = defaultValue;
    tryGet(key, value);
    return value;
}

std::string SettingsPoolImpl::getString(const std::string& key)
{
    return getOrThrow<std::string>(key);
}

bool SettingsPoolImpl::getBool(const std::string& key, bool defaultValue)
{
    tryGet(key, defaultValue);
    return defaultValue;
}

bool SettingsPoolImpl::getBool(const std::string& key)
{
    return getOrThrow<bool>(key);
}

void* SettingsPoolImpl::getPointer(const std::string& key, void* defaultValue)
{
    tryGet(key, defaultValue);
    return defaultValue;
}

void* SettingsPoolImpl::getPointer(const std::string& key)
{
    return getOrThrow<void*>(key);
}

std::shared_ptr<void> SettingsPoolImpl::getObject(const std::string& key, const std::shared_ptr<void>& defaultValue)
{
    std::shared_ptr<void> value = defaultValue;
    tryGet(key, value);
    return value;
}

std::shared_ptr<void> SettingsPoolImpl::getObject(const std::string& key)
{
    return getOrThrow<std::shared_ptr<void>>(key);
}

// A found pool comes back as a live view, while the default is returned as given and is not stored
// under the key.
std::shared_ptr<SettingsPool> SettingsPoolImpl::getPool(const std::string& key,
                                                        const std::shared_ptr<SettingsPool>& defaultValue)
{
    std::shared_ptr<SettingsPool> value = defaultValue;
    tryGet(key, value);
    return value;
}

std::shared_ptr<SettingsPool> SettingsPoolImpl::getPool(const std::string& key)
{
    return getOrThrow<std::shared_ptr<SettingsPool>>(key);
}

// ---- keys ----

bool SettingsPoolImpl::contains(const std::string& key)
{
    return member(key) != nullptr || images.count(key) != 0 || pointers.count(key) != 0 || objects.count(key) != 0;
}

// The maps are asked before the document because an imported image is in both, and its map entry
// has to decide.
bool SettingsPoolImpl::hasValue(const std::string& key)
{
    auto pointer = pointers.find(key);
    if (pointer != pointers.end()) {
        return pointer->second != nullptr;
    }
    auto object = objects.find(key);
    if (object != objects.end()) {
        return object->second != nullptr;
    }
    auto image = images.find(key);
    if (image != images.end()) {
        return image->second.image && image->second.format.isValid();
    }
    return member(key) != nullptr;
}

bool SettingsPoolImpl::remove(const std::string& key)
{
    bool erased = false;
    // Erasing by key throws on JSON that is not an object, such as the null document of a new
    // pool. The maps are still tried afterwards, since an imported image has to leave both stores.
    if (document->is_object()) {
        erased = document->erase(key) != 0;
    }
    if (images.erase(key) != 0 || pointers.erase(key) != 0 || objects.erase(key) != 0) {
        return true;
    }
    return erased;
}

Handle* SettingsPoolImpl::getHandle()
{
    return handle;
}

uint64_t SettingsPoolImpl::size()
{
    uint64_t count = 0;
    if (document->is_null()) {
        count = 0;
    } else if (document->is_object() || document->is_array()) {
        count = document->size();
    } else {
        count = 1;
    }
    return count + images.size() + pointers.size();
}

void SettingsPoolImpl::save(std::ostream& stream)
{
    // Without this step, images set since the last export would be missing from the text. Pointers
    // and objects are not written.
    exportImages();
    stream << document->dump(4) << '\n';
    stream.flush();
}

void SettingsPoolImpl::load(std::istream& stream)
{
    // Parsing into a local first means that malformed input throws while the old document is still
    // whole. On a view, the assignment replaces the member inside the parent's document.
    nlohmann::json parsed = nlohmann::json::parse(stream);
    *document = std::move(parsed);
    importImages();
}

void SettingsPoolImpl::clear()
{
    document->clear();
    images.clear();
    pointers.clear();
}

std::shared_ptr<SettingsPool> SettingsPoolImpl::clone()
{
    // The copy owns its document even when this pool is a view, and its release flag stays false.
    auto copy = std::make_shared<SettingsPoolImpl>(handle);
    *copy->document = *document;
    copy->pointers = pointers;
    copy->objects = objects;
    // Images are cloned, unlike the pointers and objects above, which both pools then share.
    for (const auto& entry : images) {
        ImageEntry cloned{entry.second.image ? entry.second.image->clone() : nullptr, entry.second.format};
        copy->images.emplace(entry.first, std::move(cloned));
    }
    return copy;
}

SettingsPoolImpl& SettingsPoolImpl::getImpl()
{
    return *this;
}

const SettingsPoolImpl& SettingsPoolImpl::getImpl() const
{
    return *this;
}

void SettingsPoolImpl::exportImages()
{
    // operator[] adds a missing member and turns a null document into an object, but throws if the
    // document is an array or a scalar.
    for (const auto& entry : images) {
        writeImageJson(entry.second.image, entry.second.format, (*document)[entry.first]);
    }
}

void SettingsPoolImpl::importImages()
{
    if (!document->is_object() && !document->is_array()) {
        return;
    }
    std::shared_ptr<Context> host;
    for (auto it = document->begin(); it != document->end(); ++it) {
        nlohmann::json& value = it.value();
        // Having both members marks an object as a serialized image. Only direct members are
        // examined; deeper images are decoded once a view is built on the pool that holds them.
        if (!value.is_object() || !value.contains("format") || !value.contains("data")) {
            continue;
        }
        // Array elements have no key: key() raises the JSON library's iterator error.
        const std::string key = it.key();
        if (images.count(key) != 0) {
            continue;
        }
        // The context is fetched once, and only if there is an image to decode.
        if (!host) {
            host = handle->getContext(Context_Cpu::typeName());
        }
        std::shared_ptr<Image> image;
        Format format;
        readImageJson(host, value, image, format);
        // The JSON member stays in the document, so the same key can also be opened as a pool.
        images[key] = ImageEntry{image, format};
    }
}

nlohmann::json* SettingsPoolImpl::getDocument() const
{
    return document;
}

} // namespace IxaIsp
