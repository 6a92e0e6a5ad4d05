/*
 * Defines the interface through which processing settings are stored and read under string keys.
 * Values go in through the overloaded set or through setters that name the type. They come out
 * through tryGet, which reports by its result whether it succeeded, or through typed getters with
 * or without a default. Callers work on this abstract type, while getImpl opens the way to the
 * concrete class.
 */
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace IxaIsp {

class Handle;
class Format;
class Image;
class SettingsPoolImpl;

// Typed key/value store of processing settings: plain values in one JSON document, images and
// formats, untyped pointers and shared objects beside it. Keys are flat member names.
class SettingsPool
{
public:
    virtual ~SettingsPool();

    // The argument's static type picks the overload. A class that declares its own set hides all
    // of these for calls through its own type, including the inline one for const char*; calls
    // through SettingsPool still find them.
    virtual void set(const std::string& key, const std::shared_ptr<SettingsPool>& value) = 0;
    // Also takes a shared_ptr to an unrelated class, by conversion. The static type is lost, so
    // the reader must cast back to the same type that was stored.
    virtual void set(const std::string& key, const std::shared_ptr<void>& value) = 0;
    // A plain pointer carries no ownership, so the pointee must outlive its use through the pool.
    virtual void set(const std::string& key, void* value) = 0;
    virtual void set(const std::string& key, bool value) = 0;
    virtual void set(const std::string& key, const std::string& value) = 0;
    virtual void set(const std::string& key, const Format& value) = 0;
    virtual void set(const std::string& key, const std::shared_ptr<Image>& value) = 0;
    // A double such as 1.5 converts equally well to float, int and bool, so the call is ambiguous
    // and does not compile; write 1.5f or use setFloat.
    virtual void set(const std::string& key, float value) = 0;
    virtual void set(const std::string& key, int value) = 0;
    // A string literal would otherwise pick the bool overload.
    void set(const std::string& key, const char* value) { set(key, std::string(value)); }

    // The name fixes the type here, so ordinary conversions apply: setFloat accepts a double and
    // narrows it.
    virtual void setInt(const std::string& key, int value) = 0;
    virtual void setFloat(const std::string& key, float value) = 0;
    virtual void setImage(const std::string& key, const std::shared_ptr<Image>& value) = 0;
    virtual void setFormat(const std::string& key, const Format& value) = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual void setBool(const std::string& key, bool value) = 0;
    virtual void setPointer(const std::string& key, void* value) = 0;
    virtual void setObject(const std::string& key, const std::shared_ptr<void>& value) = 0;
    virtual void setPool(const std::string& key, const std::shared_ptr<SettingsPool>& value) = 0;

    // The output is a non-const reference, so the variable must have exactly one of these types. A
    // shared_ptr to some other class does not bind; read it as shared_ptr<void> and cast.
    virtual bool tryGet(const std::string& key, std::shared_ptr<SettingsPool>& value) = 0;
    virtual bool tryGet(const std::string& key, std::shared_ptr<void>& value) = 0;
    virtual bool tryGet(const std::string& key, void*& value) = 0;
    virtual bool tryGet(const std::string& key, bool& value) = 0;
    virtual bool tryGet(const std::string& key, std::string& value) = 0;
    virtual bool tryGet(const std::string& key, std::shared_ptr<Image>& value) = 0;
    virtual bool tryGet(const std::string& key, float& value) = 0;
    virtual bool tryGet(const std::string& key, int& value) = 0;

    // The caller chooses by argument count whether it supplies a fallback value.
    virtual int getInt(const std::string& key, int defaultValue) = 0;
    virtual int getInt(const std::string& key) = 0;
    virtual float getFloat(const std::string& key, float defaultValue) = 0;
    virtual float getFloat(const std::string& key) = 0;
    virtual std::shared_ptr<Image> getImage(const std::string& key, const std::shared_ptr<Image>& defaultValue) = 0;
    virtual std::shared_ptr<Image> getImage(const std::string& key) = 0;
    virtual std::string getString(const std::string& key, const std::string& defaultValue) = 0;
    virtual std::string getString(const std::string& key) = 0;
    virtual bool getBool(const std::string& key, bool defaultValue) = 0;
    virtual bool getBool(const std::string& key) = 0;
    virtual void* getPointer(const std::string& key, void* defaultValue) = 0;
    virtual void* getPointer(const std::string& key) = 0;
    virtual std::shared_ptr<void> getObject(const std::string& key, const std::shared_ptr<void>& defaultValue) = 0;
    virtual std::shared_ptr<void> getObject(const std::string& key) = 0;
    virtual std::shared_ptr<SettingsPool> getPool(const std::string& key,
                                                  const std::shared_ptr<SettingsPool>& defaultValue) = 0;
    virtual std::shared_ptr<SettingsPool> getPool(const std::string& key) = 0;

    virtual bool contains(const std::string& key) = 0;
    virtual bool hasValue(const std::string& key) = 0;
    virtual bool remove(const std::string& key) = 0;
    virtual Handle* getHandle() = 0;
    virtual uint64_t size() = 0;
    // Works on a stream the caller has opened, so the target may be a file or memory.
    virtual void save(std::ostream& stream) = 0;
    virtual void load(std::istream& stream) = 0;
    virtual void clear() = 0;
    virtual std::shared_ptr<SettingsPool> clone() = 0;
    // SettingsPoolImpl is only named in this header; using the reference takes its full
    // definition.
    virtual SettingsPoolImpl& getImpl() = 0;
    virtual const SettingsPoolImpl& getImpl() const = 0;
};

} // namespace IxaIsp
