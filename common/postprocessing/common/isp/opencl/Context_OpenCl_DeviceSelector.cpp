/*
 * Turns ordered preferences into one platform index and a set of device indices. Both selections
 * walk their preferences from the most wanted down and stop at the first that matches; if none
 * does, they print a line and fall back to index 0. Devices are narrowed by type first and then by
 * name within that group.
 */
#include "Context_OpenCl_DeviceSelector.h"

#include "Exception.h"

#include <iostream>

namespace IxaIsp {

namespace {

std::string lowerAscii(std::string text)
{
    for (char& c : text) {
        // Only A to Z change, whatever the locale, so bytes of multi-byte characters pass through
        // untouched.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

cl_device_type maskOf(int preference)
{
    if (preference == -1) {
        return CL_DEVICE_TYPE_ALL;
    }
    // A preference of 3 accepts GPUs and CPUs alike; 0 leaves the mask empty and matches no
    // device.
    cl_device_type mask = 0;
    if ((preference & 1) != 0) {
        mask |= CL_DEVICE_TYPE_GPU;
    }
    if ((preference & 2) != 0) {
        mask |= CL_DEVICE_TYPE_CPU;
    }
    return mask;
}

} // namespace

Context_OpenCl_DeviceSelector::~Context_OpenCl_DeviceSelector() = default;

bool Context_OpenCl_DeviceSelector::containsIgnoreCase(const std::string& text, const std::string& needle)
{
    if (needle.empty()) {
        return true;
    }
    return lowerAscii(text).find(lowerAscii(needle)) != std::string::npos;
}

uint32_t Context_OpenCl_DeviceSelector::selectPlatform(const std::vector<std::string>& available)
{
    if (available.empty()) {
        throw Exceptions::InternalError("No OpenCL platforms found");
    }
    // The one empty name matches anything, so the first platform is taken.
    if (platformNames.empty()) {
        platformNames.emplace_back();
    }
    for (const std::string& wanted : platformNames) {
        for (size_t i = 0; i < available.size(); ++i) {
            if (containsIgnoreCase(available[i], wanted)) {
                return static_cast<uint32_t>(i);
            }
        }
    }
    std::cout << "No matching platforms found, falling back to first" << std::endl;
    return 0;
}

std::set<uint32_t> Context_OpenCl_DeviceSelector::selectDevices(const std::vector<DeviceInfo>& available)
{
    if (available.empty()) {
        throw Exceptions::InternalError("No OpenCL devices found");
    }
    if (deviceTypes.empty()) {
        // GPUs first, and devices of any type only when there is no GPU.
        deviceTypes = {1, -1};
    }
    std::vector<uint32_t> candidates;
    for (int preference : deviceTypes) {
        const cl_device_type mask = maskOf(preference);
        for (size_t i = 0; i < available.size(); ++i) {
            if ((available[i].type & mask) != 0) {
                candidates.push_back(static_cast<uint32_t>(i));
            }
        }
        // Types are not mixed: once one preference has candidates, later ones are not looked at.
        if (!candidates.empty()) {
            break;
        }
    }
    if (deviceNames.empty()) {
        deviceNames.emplace_back();
    }
    std::set<uint32_t> selected;
    for (const std::string& wanted : deviceNames) {
        bool selectedThisName = false;
        for (uint32_t index : candidates) {
            if (containsIgnoreCase(available[index].name, wanted)) {
                selected.insert(index);
                selectedThisName = true;
            }
            // Checked after every candidate, so a limit of 0 still looks at the first one.
            if (selected.size() >= maxDevices) {
                break;
            }
        }
        // The first name that matches settles the choice and takes all its matches up to the
        // limit. With GPUs 0 and 2 both matching, maxDevices 1 gives {0} and no limit gives {0,
        // 2}.
        if (selectedThisName || selected.size() >= maxDevices) {
            break;
        }
    }
    if (selected.empty()) {
        std::cout << "No matching devices found, falling back to first" << std::flush;
        // Index 0 refers to the full list, so this device may be of a type that was not asked for.
        selected.insert(0);
    }
    return selected;
}

} // namespace IxaIsp
