#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes a system root (proc/, sys/, etc/, dev/) in a folder, as the management-query layer reads
// one, so that processor, memory, user and disk facts can be set at will. The folder is removed
// with the object.
class FakeSystem
{
public:
    // A fresh folder under the temporary directory.
    FakeSystem();
    ~FakeSystem();
    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;

    const std::string& root() const { return folder; }

    struct Processor
    {
        std::string name;
        int logicalCount; // entries in cpuinfo
        int cores;        // "cpu cores"; 0 leaves the line out
        double mhz;
        int maxKhz; // cpufreq's cpuinfo_max_freq of the package's first cpu; 0 leaves it out
    };
    // proc/cpuinfo with one package per processor, ids in order.
    void setProcessors(const std::vector<Processor>& processors);

    // sys/devices/system/memory: online and offline blocks of blockBytes each.
    void setMemoryBlocks(std::uint64_t blockBytes, int online, int offline);
    // proc/meminfo with this MemTotal.
    void setMemTotal(std::uint64_t kib);

    struct User
    {
        std::string name;
        unsigned uid;
        std::string home;
    };
    void setUsers(const std::vector<User>& users, unsigned uidMin = 1000, unsigned uidMax = 60000);

    struct Disk
    {
        std::string name;          // sys/block/<name>
        std::uint64_t sectors512;  // sys/block/<name>/size
        unsigned logicalBlockSize; // queue/logical_block_size
        std::string serial;        // empty: no serial file
        std::uint64_t imageBytes;  // > 0: dev/<name> is a sparse image file of this size
    };
    void addDisk(const Disk& disk);
    // The device path the disk query reports for a disk of this name.
    std::string devicePath(const std::string& name) const;

    void writeFile(const std::string& relative, const std::string& content) const;

private:
    std::string folder;
};
