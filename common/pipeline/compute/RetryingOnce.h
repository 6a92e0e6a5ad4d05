#pragma once

#include <memory>
#include <mutex>

// Thread-safe one-time construction that is tried again after a construction that threw.
// (std::call_once is not used: libstdc++ before GCC 14 can deadlock when its callable throws.)
// The mutex guards value; callers serialise on it only until the value exists.
template <typename T>
class RetryingOnce
{
public:
    // make returns std::unique_ptr<T>; its exception reaches the caller and leaves no value.
    template <typename Make>
    T& get(Make&& make)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!value) {
            value = make();
        }
        return *value;
    }

private:
    std::mutex mutex;
    std::unique_ptr<T> value;
};
