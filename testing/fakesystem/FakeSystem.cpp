/*
 * Builds the Linux files that describe processors, memory, users and disks under a unique
 * temporary folder. Each setter turns its arguments into file text and hands it to writeFile,
 * which makes the parent folders and replaces the file. Files that a call does not write stay as
 * earlier calls left them until the destructor removes the folder.
 */
#include "FakeSystem.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

FakeSystem::FakeSystem()
{
    std::string pattern = (fs::temp_directory_path() / "fakesystem-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern must be writable and holds the real
    // folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    folder = pattern;
}

FakeSystem::~FakeSystem()
{
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(folder, ignored);
}

void FakeSystem::writeFile(const std::string& relative, const std::string& content) const
{
    // relative must not start with a slash: joining an absolute path would drop the folder.
    const fs::path path = fs::path(folder) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void FakeSystem::setProcessors(const std::vector<Processor>& processors)
{
    std::ostringstream info;
    int cpu = 0;
    for (size_t package = 0; package < processors.size(); ++package) {
        const Processor& p = processors[package];
        // cpu is still the package's first number here: packages of 4 and 2 logical processors
        // write to cpu0 and cpu4.
        if (p.maxKhz > 0) {
            writeFile("sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/cpuinfo_max_freq",
                      std::to_string(p.maxKhz) + "\n");
        }
        for (int i = 0; i < p.logicalCount; ++i, ++cpu) {
            info << "processor\t: " << cpu << "\nvendor_id\t: GenuineTest\nmodel name\t: " << p.name
                 << "\ncpu MHz\t\t: " << p.mhz << "\nphysical id\t: " << package << "\n";
            if (p.cores > 0) {
                info << "cpu cores\t: " << p.cores << "\n";
            }
            info << "\n";
        }
    }
    writeFile("proc/cpuinfo", info.str());
}

void FakeSystem::setMemoryBlocks(std::uint64_t blockBytes, int online, int offline)
{
    std::ostringstream hex;
    // Hexadecimal without a prefix: 134217728 bytes become "8000000".
    hex << std::hex << blockBytes << "\n";
    writeFile("sys/devices/system/memory/block_size_bytes", hex.str());
    for (int i = 0; i < online + offline; ++i) {
        // Online blocks come first: with 2 online and 1 offline, memory0 and memory1 hold 1 and
        // memory2 holds 0.
        writeFile("sys/devices/system/memory/memory" + std::to_string(i) + "/online", i < online ? "1\n" : "0\n");
    }
}

void FakeSystem::setMemTotal(std::uint64_t kib)
{
    writeFile("proc/meminfo", "MemTotal:       " + std::to_string(kib) + " kB\nMemFree:         1000 kB\n");
}

void FakeSystem::setUsers(const std::vector<User>& users, unsigned uidMin, unsigned uidMax)
{
    std::ostringstream passwd;
    for (const User& user : users) {
        // The user id also serves as the group id.
        passwd << user.name << ":x:" << user.uid << ":" << user.uid << "::" << user.home << ":/bin/sh\n";
    }
    writeFile("etc/passwd", passwd.str());
    writeFile("etc/login.defs",
              "# test\nUID_MIN\t\t\t " + std::to_string(uidMin) + "\nUID_MAX\t\t\t" + std::to_string(uidMax) + "\n");
}

void FakeSystem::addDisk(const Disk& disk)
{
    const std::string base = "sys/block/" + disk.name;
    writeFile(base + "/size", std::to_string(disk.sectors512) + "\n");
    writeFile(base + "/queue/logical_block_size", std::to_string(disk.logicalBlockSize) + "\n");
    if (!disk.serial.empty()) {
        writeFile(base + "/device/serial", disk.serial + "\n");
    }
    if (disk.imageBytes > 0) {
        // resize_file needs an existing file, so an empty one is made first and then grown.
        writeFile("dev/" + disk.name, "");
        fs::resize_file(fs::path(folder) / "dev" / disk.name, disk.imageBytes);
    }
}

std::string FakeSystem::devicePath(const std::string& name) const
{
    return folder + "/dev/" + name;
}
