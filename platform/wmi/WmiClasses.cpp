/*
 * Builds the rows of four management classes from text files under /proc, /sys and /etc. A class
 * name selects one builder, which reads its sources through readFile and entries; both pass their
 * paths through WmiSystem::path, so the same code serves the real system and a test tree. Numbers
 * go through parseUnsigned, which copes with the line feed that ends kernel files. Nothing is
 * cached: a call reads the files anew, and a source that cannot be opened leads to a fallback or
 * to fewer rows, not to an error.
 */
#include "WmiClasses.h"

#include "WmiSystem.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Reads to the end of the stream instead of asking for a size, since files in /proc report a size
// of 0. An empty file succeeds with empty content; if opening fails, content stays as it was.
bool readFile(const std::string& absolute, std::string& content)
{
    std::ifstream in(WmiSystem::path(absolute), std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    content = buffer.str();
    return true;
}

std::string trimmed(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    // isspace is undefined for negative values, which a plain char can hold, hence the cast.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// The whole trimmed text has to be the number. When stoull throws, because there are no digits or
// the number is too large, value keeps what the caller put there; with trailing characters, as in
// "12x", it is already 12 although the result is false.
bool parseUnsigned(const std::string& text, int base, std::uint64_t& value)
{
    const std::string t = trimmed(text);
    if (t.empty()) {
        return false;
    }
    try {
        size_t used = 0;
        value = std::stoull(t, &used, base);
        // stoull accepts a minus sign and wraps the number around, so "-1" has to be turned down
        // here.
        return used == t.size() && t[0] != '-';
    } catch (const std::exception&) {
        return false;
    }
}

// A directory that cannot be opened gives the same empty list as an empty one.
std::vector<std::string> entries(const std::string& absolute)
{
    std::vector<std::string> names;
    DIR* dir = opendir(WmiSystem::path(absolute).c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    // readdir promises no order; sorting keeps the row order the same from query to query. The
    // order is that of text, so memory10 comes before memory2.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<WmiRow> processors()
{
    std::string text;
    if (!readFile("/proc/cpuinfo", text)) {
        return {};
    }
    struct Package
    {
        std::string name;
        std::uint64_t cores = 0;
        std::uint64_t logical = 0;
        double mhz = 0;
        // -1 marks a package whose details have not been filled in yet.
        int firstCpu = -1;
    };
    // Keyed by physical id, so the rows come out in ascending order of id.
    std::map<std::uint64_t, Package> packages;
    // The added line feeds guarantee a blank line after the last block, without which that block
    // would not be flushed.
    std::istringstream lines(text + "\n\n");
    std::map<std::string, std::string> block;
    std::string line;
    const auto flush = [&]() {
        // Repeated blank lines and blocks that describe no processor end here without being
        // counted.
        if (block.count("processor") == 0) {
            block.clear();
            return;
        }
        std::uint64_t id = 0;
        // Without a "physical id" line the id stays 0, so all such processors fall into one
        // package.
        parseUnsigned(block["physical id"], 10, id);
        Package& package = packages[id];
        // Only the first block of a package supplies its name, core count and speed; later blocks
        // just raise the logical count. Eight blocks with id 0 and "cpu cores" 4 give one row with
        // 4 cores.
        if (package.firstCpu < 0) {
            std::uint64_t cpu = 0;
            parseUnsigned(block["processor"], 10, cpu);
            package.firstCpu = int(cpu);
            package.name = block["model name"];
            parseUnsigned(block["cpu cores"], 10, package.cores);
            try {
                package.mhz = block.count("cpu MHz") ? std::stod(block["cpu MHz"]) : 0.0;
            } catch (const std::exception&) {
                package.mhz = 0.0;
            }
        }
        ++package.logical;
        block.clear();
    };
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        if (trimmed(line).empty()) {
            flush();
        } else if (colon != std::string::npos) {
            // Splits at the first colon, so a value may contain further colons.
            block[trimmed(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
        }
    }
    std::vector<WmiRow> rows;
    for (const auto& entry : packages) {
        const Package& package = entry.second;
        std::uint64_t maxKhz = 0;
        std::string freq;
        std::uint32_t mhz = std::uint32_t(package.mhz);
        // The maximum frequency is given in kHz: 3600000 becomes 3600 MHz. It is preferred because
        // the "cpu MHz" figure may be the momentary speed; that figure remains where there is no
        // cpufreq file.
        if (readFile("/sys/devices/system/cpu/cpu" + std::to_string(package.firstCpu) + "/cpufreq/cpuinfo_max_freq",
                     freq) &&
            parseUnsigned(freq, 10, maxKhz)) {
            mhz = std::uint32_t(maxKhz / 1000);
        }
        WmiRow row;
        row.set("Name", WmiValue::ofText(package.name));
        row.set("MaxClockSpeed", WmiValue::ofUInt32(mhz));
        // Without "cpu cores" (some virtual machines) every logical processor counts as a core.
        row.set("NumberOfCores", WmiValue::ofUInt32(std::uint32_t(package.cores ? package.cores : package.logical)));
        rows.push_back(row);
    }
    return rows;
}

std::vector<WmiRow> physicalMemory()
{
    std::string text;
    std::uint64_t blockSize = 0;
    std::uint64_t capacity = 0;
    bool listed = false;
    // The block size is hexadecimal without a prefix: 8000000 means 134217728 bytes, so two online
    // blocks add up to 268435456.
    if (readFile("/sys/devices/system/memory/block_size_bytes", text) && parseUnsigned(text, 16, blockSize)) {
        for (const std::string& name : entries("/sys/devices/system/memory")) {
            std::string online;
            if (name.rfind("memory", 0) == 0 && name.size() > 6 &&
                readFile("/sys/devices/system/memory/" + name + "/online", online)) {
                // Set for offline blocks too: if the kernel lists blocks, their sum counts, and
                // MemTotal is not consulted.
                listed = true;
                if (trimmed(online) == "1") {
                    capacity += blockSize;
                }
            }
        }
    }
    if (!listed) {
        if (!readFile("/proc/meminfo", text)) {
            return {};
        }
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::uint64_t kib = 0;
            if (line.rfind("MemTotal:", 0) == 0) {
                // Skips the 9 characters of "MemTotal:" and cuts the unit off: "16384 kB" becomes
                // 16384, times 1024 is 16777216 bytes.
                std::string number = trimmed(line.substr(9));
                number = number.substr(0, number.find(' '));
                if (parseUnsigned(number, 10, kib)) {
                    capacity = kib * 1024;
                }
            }
        }
    }
    WmiRow row;
    row.set("Capacity", WmiValue::ofText(std::to_string(capacity)));
    return {row};
}

std::vector<WmiRow> userProfiles()
{
    std::string text;
    if (!readFile("/etc/passwd", text)) {
        return {};
    }
    // These limits apply where login.defs is absent or does not name them.
    std::uint64_t uidMin = 1000;
    std::uint64_t uidMax = 60000;
    std::string defs;
    if (readFile("/etc/login.defs", defs)) {
        std::istringstream lines(defs);
        std::string line;
        while (std::getline(lines, line)) {
            // Splitting at blanks also passes over comments, since their first word begins with #.
            std::istringstream words(line);
            std::string key;
            std::string value;
            words >> key >> value;
            if (key == "UID_MIN") {
                parseUnsigned(value, 10, uidMin);
            } else if (key == "UID_MAX") {
                parseUnsigned(value, 10, uidMax);
            }
        }
    }
    std::vector<WmiRow> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // name:password:uid:gid:gecos:home:shell
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ':')) {
            fields.push_back(field);
        }
        std::uint64_t uid = 0;
        // The home at index 5 is the last field needed. An empty shell at the end of the line
        // yields no seventh field, so six must be enough.
        if (fields.size() < 6 || !parseUnsigned(fields[2], 10, uid)) {
            continue;
        }
        WmiRow row;
        row.set("SID", WmiValue::ofText(fields[2]));
        row.set("LocalPath", WmiValue::ofText(fields[5]));
        // Both limits belong to the ordinary accounts: with the defaults 1000 and 60000 are not
        // special, while 0 and 65534 are.
        row.set("Special", WmiValue::ofBoolean(uid < uidMin || uid > uidMax));
        rows.push_back(row);
    }
    return rows;
}

std::vector<WmiRow> diskDrives()
{
    std::vector<WmiRow> rows;
    for (const std::string& name : entries("/sys/block")) {
        const std::string base = "/sys/block/" + name;
        std::string text;
        std::uint64_t sectors = 0; // always counted in 512-byte units by the kernel
        // Size 0 means a device without a medium, such as a loop device with nothing attached.
        if (!readFile(base + "/size", text) || !parseUnsigned(text, 10, sectors) || sectors == 0) {
            continue;
        }
        std::uint64_t logical = 512;
        if (readFile(base + "/queue/logical_block_size", text)) {
            parseUnsigned(text, 10, logical);
        }
        // The size is a divisor below and has to fit the 32-bit BytesPerSector.
        if (logical == 0 || logical > 0xFFFFFFFFu) {
            continue;
        }
        WmiRow row;
        row.set("DeviceID", WmiValue::ofText(WmiSystem::path("/dev/" + name)));
        row.set("BytesPerSector", WmiValue::ofUInt32(std::uint32_t(logical)));
        // Converts the kernel's 512-byte units to logical sectors: 8000 units at 4096 bytes per
        // sector are 8000 * 512 / 4096 = 1000.
        row.set("TotalSectors", WmiValue::ofText(std::to_string(sectors * 512 / logical)));
        std::string serial;
        // device/serial is tried only when serial cannot be opened; a blank serial becomes null.
        if ((readFile(base + "/serial", serial) || readFile(base + "/device/serial", serial)) &&
            !trimmed(serial).empty()) {
            row.set("SerialNumber", WmiValue::ofText(trimmed(serial)));
        } else {
            row.set("SerialNumber", WmiValue::null());
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

// True means that the class is known, even if its sources gave no rows. For an unknown class the
// caller's vector is left untouched.
bool WmiClasses::rows(const std::string& className, std::vector<WmiRow>& rows)
{
    if (equalsIgnoringCase(className, "Win32_Processor")) {
        rows = processors();
    } else if (equalsIgnoringCase(className, "Win32_PhysicalMemory")) {
        rows = physicalMemory();
    } else if (equalsIgnoringCase(className, "Win32_UserProfile")) {
        rows = userProfiles();
    } else if (equalsIgnoringCase(className, "Win32_DiskDrive")) {
        rows = diskDrives();
    } else {
        return false;
    }
    return true;
}
