/*
 * Filters and orders lists of shared device records without touching the records. The methods that
 * select by a property go through filtered, which keeps the source order, and the sorting methods
 * copy the pointers and sort the copy stably, so calls can be chained and an earlier order
 * survives as the tie-break of a later one.
 */
#include "ComputingDeviceList.h"

#include "ComputingDeviceInfo.h"

#include <CL/cl.h>
#include <algorithm>
#include <cctype>
#include <exception>

namespace {

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

ComputingDeviceList::ComputingDeviceList(std::initializer_list<Device> devices)
    : devices(devices)
{
}

ComputingDeviceList::ComputingDeviceList(std::vector<Device> devices)
    : devices(std::move(devices))
{
}

ComputingDeviceList ComputingDeviceList::filtered(const Predicate& predicate) const
{
    std::vector<Device> kept;
    std::copy_if(devices.begin(), devices.end(), std::back_inserter(kept), predicate);
    return ComputingDeviceList(std::move(kept));
}

// An empty word is found in each name, so it would drop every device.
ComputingDeviceList ComputingDeviceList::withoutName(const std::string& word) const
{
    const std::string lowerWord = lowerCase(word);
    return filtered(
        [&](const Device& device) { return lowerCase(device->deviceName).find(lowerWord) == std::string::npos; });
}

ComputingDeviceList ComputingDeviceList::gpus() const
{
    return filtered([](const Device& device) { return device->deviceType == CL_DEVICE_TYPE_GPU; });
}

ComputingDeviceList ComputingDeviceList::headless() const
{
    return filtered([](const Device& device) { return !device->displayConnected; });
}

ComputingDeviceList ComputingDeviceList::displayAttached() const
{
    return filtered([](const Device& device) { return device->displayConnected; });
}

ComputingDeviceList ComputingDeviceList::sortedByScore() const
{
    std::vector<Device> sorted = devices;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Device& a, const Device& b) { return a->score() > b->score(); });
    return ComputingDeviceList(std::move(sorted));
}

ComputingDeviceList ComputingDeviceList::sortedByDisplay() const
{
    std::vector<Device> sorted = devices;
    // True only when a has no display and b has one; two devices alike in this are equal and keep
    // their order, for instance one set by sortedByScore.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Device& a, const Device& b) { return !a->displayConnected && b->displayConnected; });
    return ComputingDeviceList(std::move(sorted));
}

ComputingDeviceList ComputingDeviceList::truncated(size_t n) const
{
    // The minimum keeps the end iterator inside the vector: asking for 5 of 3 devices gives all 3.
    return ComputingDeviceList(std::vector<Device>(devices.begin(), devices.begin() + std::min(n, devices.size())));
}

ComputingDeviceList::Device ComputingDeviceList::front() const
{
    if (devices.empty()) {
        throw std::exception();
    }
    return devices.front();
}

// The fallback is returned as it is, even when null.
ComputingDeviceList::Device ComputingDeviceList::frontOr(const Device& fallback) const
{
    return devices.empty() ? fallback : devices.front();
}
