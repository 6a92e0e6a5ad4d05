/*
 * Turns GPU names, edition names and system figures into the pass, fail or warning code of the
 * specs check. checkSpecs collects the facts first, sorts each device into a class from 0 to 5
 * through gpuClassOf, and then compares the counts per class, the memory and the cores with limits
 * picked by the minimum flag or the edition.
 */
#include "HelperChecks.h"

#include "ComputingDeviceInfo.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <stdexcept>

const char* const HelperChecks::EditionKeywords[3] = {"studio", "basic", "broadcast"};

// Only text is lowered, so a keyword with a capital letter would not be found. The cast matters
// because tolower is undefined for negative char values.
bool HelperChecks::containsIgnoreCase(const std::string& text, const std::string& lowerKeyword)
{
    std::string lower = text;
    for (char& c : lower) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower.find(lowerKeyword) != std::string::npos;
}

bool HelperChecks::containsModelNumber(const std::string& name, int number)
{
    const std::string wanted = std::to_string(number);
    size_t i = 0;
    while (i < name.size()) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) {
            ++end;
        }
        // A whole run compared as a number: "01080" is 1080, "10800" is not.
        std::string run = name.substr(i, end - i);
        const size_t firstNonZero = run.find_first_not_of('0');
        run = firstNonZero == std::string::npos ? "0" : run.substr(firstNonZero);
        if (run == wanted) {
            return true;
        }
        // Jumping past the whole run keeps "10800" from being tried again from its second digit.
        i = end;
    }
    return false;
}

bool HelperChecks::containsAnyModelNumber(const std::string& name, const std::vector<int>& numbers)
{
    for (int number : numbers) {
        if (containsModelNumber(name, number)) {
            return true;
        }
    }
    return false;
}

int HelperChecks::editionIndex(const std::string& edition)
{
    // The order decides when two keywords occur: "broadcast basic" gives 2 and "studio basic"
    // gives 0.
    for (int index : {0, 2, 1}) {
        if (containsIgnoreCase(edition, EditionKeywords[index])) {
            return index;
        }
    }
    return 3;
}

int HelperChecks::classifyNvidiaGpu(const std::string& name)
{
    // Tested before "gtx" because a name such as "TITAN X" does not hold it.
    if (containsIgnoreCase(name, "titan")) {
        return 3;
    }
    if (!containsIgnoreCase(name, "gtx")) {
        return 5;
    }
    if (containsModelNumber(name, 1080)) {
        return 3;
    }
    if (containsModelNumber(name, 1070)) {
        return 2;
    }
    if (containsAnyModelNumber(name, {980, 1060})) {
        return 1;
    }
    if (containsModelNumber(name, 970)) {
        return 0;
    }
    return 5;
}

int HelperChecks::classifyAmdGpu(const std::string& name)
{
    // The match is on "ellesmere", so "Radeon RX 480" gives 5.
    return containsIgnoreCase(name, "ellesmere") ? 4 : 5;
}

int HelperChecks::gpuClassOf(const ComputingDeviceInfo& device)
{
    if (device.vendor == ComputingDeviceInfo::Nvidia) {
        return classifyNvidiaGpu(device.deviceName);
    }
    if (device.vendor == ComputingDeviceInfo::Amd) {
        return classifyAmdGpu(device.deviceName);
    }
    return 5;
}

int HelperChecks::checkSpecs(bool minimum, const std::string& edition, HelperFacts& facts, std::ostream& out)
{
    ComputingDeviceList devices;
    SystemInfo info;
    try {
        devices = facts.devices();
    } catch (const std::exception& error) {
        // devices stays empty, so each count below is 0.
        out << error.what() << "\n";
    }
    try {
        info = facts.systemInfo();
    } catch (const std::exception& error) {
        out << error.what() << "\n";
    }
    const int index = editionIndex(edition);
    // One slot for each class; gpuClassOf answers 0 to 5, which keeps the index in range.
    std::array<int, 6> count{};
    for (const auto& device : devices) {
        if (device) {
            ++count[size_t(gpuClassOf(*device))];
        }
    }
    int result = 0;
    int memoryThreshold = 0;
    if (minimum) {
        memoryThreshold = 8192;
        if (count[0] + count[1] + count[2] + count[3] < 1) {
            out << "At least one NVIDIA GTX 970 is required.\n";
            result = 1;
        }
    } else if (index == 0) {
        memoryThreshold = 16384;
        // Two of one class are needed: a GTX 1080 beside one class 4 card does not pass.
        if (!(count[3] >= 2 || count[4] >= 2)) {
            out << "At least two NVIDIA GTX 1080 or two AMD Radeon RX480 are recommended.\n";
            result = 1;
        }
    } else if (index == 1) {
        memoryThreshold = 8192;
        if (count[0] + count[1] + count[2] + count[3] + count[4] < 1) {
            out << "At least one NVIDIA GTX 970 or AMD Radeon RX480 is recommended.\n";
            result = 1;
        }
    } else if (index == 2) {
        memoryThreshold = 16384;
        // Exactly one card in a class is enough for the warning: two GTX 1080 with one GTX 1070
        // make count[2] 1 and the result 2.
        if (count[2] == 1 || count[3] == 1 || count[4] == 1) {
            out << "At least two NVIDIA GTX 1080 or two AMD Radeon RX480 are recommended for \n"
                   "optimal monitoring performance.\n";
            result = 2;
        } else if (count[2] + count[3] + count[4] == 0) {
            out << "At least one NVIDIA GTX 1070, one NVIDIA GTX 1080 or one AMD Radeon RX480 is \nrecommended.\n";
            result = 1;
        }
    }
    // The threshold stays 0 for an unknown edition without the minimum flag, and memory is then
    // not tested. A shortfall turns an earlier 2 into 1.
    if (memoryThreshold > 0 && info.installedMemory < memoryThreshold) {
        char line[64];
        std::snprintf(line, sizeof line, "At least %d GB of system memory is required.\n", memoryThreshold / 1024);
        out << line;
        result = 1;
    }
    if (info.numberOfCores < 4 && index != 1) {
        out << "At least 4-core CPU is required (recommended: Intel Core i7-6700K).\n";
        result = 1;
    }
    return result;
}
