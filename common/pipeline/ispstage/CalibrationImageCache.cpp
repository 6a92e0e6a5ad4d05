/*
 * Pairs a map of images with a queue of their keys in storing order; eviction takes keys from the
 * front of the queue until the map fits the capacity.
 */
#include "CalibrationImageCache.h"

#include <QMutexLocker>
#include <algorithm>
#include <cstdint>
#include <iterator>

CalibrationImageCache::CalibrationImageCache() = default;

CalibrationImageCache::~CalibrationImageCache() = default;

std::shared_ptr<IxaIsp::Image> CalibrationImageCache::get(const std::string& key) const
{
    QMutexLocker lock(&mutex);
    const auto found = images.find(key);
    return found == images.end() ? nullptr : found->second;
}

void CalibrationImageCache::put(const std::string& key, const std::shared_ptr<IxaIsp::Image>& image)
{
    QMutexLocker lock(&mutex);
    images[key] = image;
    order.push_back(key);
    evict();
}

void CalibrationImageCache::setCapacity(int newCapacity)
{
    QMutexLocker lock(&mutex);
    capacity = newCapacity;
    evict();
}

// The caller holds the mutex, which is not recursive. With capacity 2, storing a, b, a, c drops a
// and leaves b and c. A queued key whose image is already gone erases nothing, and the loop goes
// on.
void CalibrationImageCache::evict()
{
    // The capacity is widened with its sign, so a negative one is larger than any count.
    const auto limit = static_cast<std::uint64_t>(static_cast<std::int64_t>(capacity));
    while (static_cast<std::uint64_t>(images.size()) > limit && !order.empty()) {
        images.erase(order.front());
        order.pop_front();
    }
}

void CalibrationImageCache::removeKeysStartingWith(const std::string& prefix)
{
    QMutexLocker lock(&mutex);
    const auto matches = [&](const std::string& key) { return key.compare(0, prefix.size(), prefix) == 0; };
    for (auto it = images.begin(); it != images.end();) {
        it = matches(it->first) ? images.erase(it) : std::next(it);
    }
    // A key left in the queue would later evict an image newly stored under it.
    order.erase(std::remove_if(order.begin(), order.end(), matches), order.end());
}
