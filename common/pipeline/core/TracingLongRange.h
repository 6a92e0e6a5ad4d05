#pragma once

#include <mutex>
#include <unordered_map>

// Trace ranges that outlive one call, one open range per key (the stitcher keys them by camera
// pair). Any thread may call; mutex guards the key table and is held while calling into tracing.
template <class Key, class Id>
class TracingLongRange
{
public:
    virtual ~TracingLongRange() = default;

    // Closes the range still open under key, then opens a new one there.
    void begin(Key key, const char* name, Id argument)
    {
        std::lock_guard<std::mutex> lock(mutex);
        endLocked(key);
        openRanges[key] = beginRange(name, argument);
    }

    // Closes the range open under key; an unknown key does nothing.
    void end(Key key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        endLocked(key);
    }

protected:
    virtual Id beginRange(const char* name, Id argument) = 0;
    virtual void endRange(Id id) = 0;

private:
    void endLocked(Key key)
    {
        const auto it = openRanges.find(key);
        if (it == openRanges.end()) {
            return;
        }
        const Id id = it->second;
        openRanges.erase(it);
        endRange(id);
    }

    std::unordered_map<Key, Id> openRanges;
    std::mutex mutex;
};
