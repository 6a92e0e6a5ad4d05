/*
 * Drives an image cache through puts, gets and capacity changes and checks which images it still
 * hands out. A table of step scripts covers eviction, a second test watches a replaced image
 * through a weak pointer, and a third has several threads put and get at once. Images are compared
 * by pointer, so the identity of the stored object counts and not its pixel.
 */
#include "CalibrationImageCache.h"

#include "Context.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ItemFactory.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

std::shared_ptr<IxaIsp::Image> imageOf(IxaIsp::Handle& handle, float value)
{
    return handle.getContext("Cpu")->createImage(IxaIsp::Format::packed2d(1, 1, IxaIsp::DataType::R32_FLOAT), &value,
                                                 0);
}

class CalibrationImageCacheTest : public ::testing::Test
{
protected:
    std::shared_ptr<IxaIsp::Handle> handle = IxaIsp::createHandle(IxaIsp::createDefaultFactory());
};

// "+A" stores a new image under A, "=n" sets the capacity to n; the cache starts at capacity 0.
struct Case
{
    const char* what;
    // The first character picks the operation and the rest is its argument. Whatever is neither +
    // nor = runs as a get, so "?A" reads A.
    std::vector<std::string> steps;
    // Key -> index of the step whose image it holds, or -1 for none.
    std::map<std::string, int> expected;
};

// Where a key is stored twice at capacity 2, the puts are A, B, A, C. A keeps the place of its
// first put, so C pushes A out and B stays, although A's image is newer than B's.
const Case cases[] = {
    {"capacity 0 keeps nothing", {"+A"}, {{"A", -1}}},
    {"oldest goes first", {"=2", "+A", "+B", "+C"}, {{"A", -1}, {"B", 2}, {"C", 3}}},
    {"eviction follows puts, not use", {"=2", "+A", "+B", "?A", "+C"}, {{"A", -1}, {"B", 2}, {"C", 4}}},
    {"storing a key again replaces its image", {"=2", "+A", "+A"}, {{"A", 2}}},
    {"the first put of a key stored twice evicts it", {"=2", "+A", "+B", "+A", "+C"}, {{"A", -1}, {"B", 2}, {"C", 4}}},
    {"lowering the capacity evicts at once", {"=2", "+A", "+B", "=1"}, {{"A", -1}, {"B", 2}}},
    {"raising the capacity brings nothing back", {"+A", "=2"}, {{"A", -1}}},
    {"negative capacity keeps every image",
     {"=-1", "+A", "+B", "+C", "+D", "+E"},
     {{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}, {"E", 5}}},
    {"missing key", {"=2", "+A"}, {{"B", -1}}},
};

TEST_F(CalibrationImageCacheTest, KeepsTheNewestPutsUpToItsCapacity)
{
    for (const Case& c : cases) {
        CalibrationImageCache cache;
        // One slot for each step, so the indices in expected address it directly. Slots of steps
        // that are not puts stay null.
        std::vector<std::shared_ptr<IxaIsp::Image>> stored(c.steps.size());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const std::string& step = c.steps[i];
            const std::string argument = step.substr(1);
            if (step[0] == '+') {
                stored[i] = imageOf(*handle, float(i));
                cache.put(argument, stored[i]);
            } else if (step[0] == '=') {
                cache.setCapacity(std::stoi(argument));
            } else {
                // The result is dropped, because the get only matters for what it might do to the
                // eviction order. A is read just before C arrives and must still be the one to go.
                cache.get(argument);
            }
        }
        for (const auto& [key, step] : c.expected) {
            EXPECT_EQ(cache.get(key), step < 0 ? nullptr : stored[size_t(step)]) << c.what << ": " << key;
        }
    }
}

TEST_F(CalibrationImageCacheTest, ReplacedImagesAreReleasedAtOnce)
{
    // Neither capacity forces an eviction here: -1 has no limit and 2 has room for both puts. A
    // release can therefore only come from the replacement.
    for (const int capacity : {-1, 2}) {
        CalibrationImageCache cache;
        cache.setCapacity(capacity);
        auto first = imageOf(*handle, 1.0f);
        const std::weak_ptr<IxaIsp::Image> watched = first;
        cache.put("A", first);
        // Gives up the test's own reference. While it lived, the weak pointer could not expire
        // whatever the cache did.
        first.reset();
        const auto second = imageOf(*handle, 2.0f);
        cache.put("A", second);
        // The key's older entry is still waiting in the order, but not with the old image.
        EXPECT_TRUE(watched.expired()) << "capacity " << capacity;
        EXPECT_EQ(cache.get("A"), second) << "capacity " << capacity;
    }
}

TEST_F(CalibrationImageCacheTest, ThreadsPuttingAtOnceLoseNothingAndStayWithinTheCapacity)
{
    constexpr int threads = 4;
    constexpr int perThread = 200;
    std::vector<std::vector<std::shared_ptr<IxaIsp::Image>>> images(threads);
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < perThread; ++i) {
            images[size_t(t)].push_back(imageOf(*handle, float(t * perThread + i)));
        }
    }
    // Each pair gets a key of its own, such as "1/5", so no thread replaces another's image and
    // the images held can be counted by key.
    auto key = [](int t, int i) { return std::to_string(t) + "/" + std::to_string(i); };

    for (const int capacity : {-1, 8}) {
        CalibrationImageCache cache;
        cache.setCapacity(capacity);
        std::vector<std::future<void>> running;
        for (int t = 0; t < threads; ++t) {
            // t is captured by value because the loop changes it. The references stay valid even
            // if an assertion returns early: running is destroyed before cache, and a future from
            // std::async waits for its thread.
            running.push_back(std::async(std::launch::async, [&, t] {
                for (int i = 0; i < perThread; ++i) {
                    cache.put(key(t, i), images[size_t(t)][size_t(i)]);
                    // The neighbour's key may not be there yet, so the result is not checked. The
                    // call only makes gets overlap with puts.
                    cache.get(key((t + 1) % threads, i));
                }
            }));
        }
        for (auto& thread : running) {
            ASSERT_EQ(thread.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        }
        int held = 0;
        for (int t = 0; t < threads; ++t) {
            for (int i = 0; i < perThread; ++i) {
                const auto image = cache.get(key(t, i));
                if (image) {
                    ++held;
                    EXPECT_EQ(image, images[size_t(t)][size_t(i)]) << key(t, i);
                }
            }
        }
        // 800 different keys were put, so without a limit all 800 remain, and with capacity 8
        // exactly 8 do, whichever thread came last.
        EXPECT_EQ(held, capacity < 0 ? threads * perThread : capacity) << "capacity " << capacity;
    }
}

} // namespace
