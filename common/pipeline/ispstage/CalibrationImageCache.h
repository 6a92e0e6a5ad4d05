#pragma once

#include <QMutex>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace IxaIsp {
class Image;
}

// Library images an adapter built from a camera's calibration (lookup tables, maps, pixel lists),
// kept by a text key so that they are built once per camera and sensor, not on every frame. A
// bounded map that forgets the oldest stored entry first, in the order of put, not of use.
// Called from the renderer threads; `mutex` guards every member for the whole of each operation,
// so any thread may use it.
class CalibrationImageCache
{
public:
    CalibrationImageCache();
    ~CalibrationImageCache();
    CalibrationImageCache(const CalibrationImageCache&) = delete;
    CalibrationImageCache& operator=(const CalibrationImageCache&) = delete;

    // The image stored under key, or an empty pointer; does not change what is evicted next.
    std::shared_ptr<IxaIsp::Image> get(const std::string& key) const;
    // Stores the image under key, replacing one stored there, then evicts down to the capacity.
    void put(const std::string& key, const std::shared_ptr<IxaIsp::Image>& image);
    // A negative capacity never evicts; 0, the default, keeps nothing.
    void setCapacity(int capacity);
    // Forgets every image whose key starts with prefix.
    void removeKeysStartingWith(const std::string& prefix);

private:
    void evict();

    mutable QMutex mutex;
    std::map<std::string, std::shared_ptr<IxaIsp::Image>> images;
    // One key per put, oldest first. A key put twice is here twice, and its older entry evicts
    // the newer image; only the keys are kept, so a replaced image is released at once.
    std::deque<std::string> order;
    int capacity = 0;
};
