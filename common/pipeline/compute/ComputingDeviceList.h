#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ComputingDeviceInfo;

// An ordered list of device records. Every operation returns a new list and leaves its source
// unchanged; the records themselves are shared and never changed after discovery.
class ComputingDeviceList
{
public:
    using Device = std::shared_ptr<ComputingDeviceInfo>;
    using Predicate = std::function<bool(const Device&)>;

    ComputingDeviceList() = default;
    ComputingDeviceList(std::initializer_list<Device> devices);
    explicit ComputingDeviceList(std::vector<Device> devices);

    ComputingDeviceList filtered(const Predicate& predicate) const;
    // Case-insensitive.
    ComputingDeviceList withoutName(const std::string& word) const;
    ComputingDeviceList gpus() const;
    ComputingDeviceList headless() const;
    ComputingDeviceList displayAttached() const;
    // Stable: higher score first.
    ComputingDeviceList sortedByScore() const;
    // Stable: devices without a display first.
    ComputingDeviceList sortedByDisplay() const;
    ComputingDeviceList truncated(size_t n) const;
    // Throws std::exception on an empty list.
    Device front() const;
    Device frontOr(const Device& fallback) const;

    void push_back(const Device& device) { devices.push_back(device); }
    size_t size() const { return devices.size(); }
    bool empty() const { return devices.empty(); }
    const Device& operator[](size_t index) const { return devices[index]; }
    std::vector<Device>::const_iterator begin() const { return devices.begin(); }
    std::vector<Device>::const_iterator end() const { return devices.end(); }

private:
    std::vector<Device> devices;
};
